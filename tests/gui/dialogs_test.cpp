// The drawing layer and the hand-drawn dialogs (string, number, preview picker), keys typed
// through the keyboard hooks, on a memory back buffer.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "platform/bgui/bgui.h"
#include "tests/gui/fixture.h"

namespace {

using gt::ch;
using gt::kBackspace;
using gt::kEnter;
using gt::kEsc;
using gt::kTab;
using gt::scan;

// Turns text into a key script, one readkey value per character, so a case can give a typed phrase
// as a plain string.
std::vector<int> chars(const std::string& s) {
    std::vector<int> v;
    for (char c : s) v.push_back(ch(c));
    return v;
}
// Joins two key scripts. The left list is taken by value and extended, so chars("a bcd") +
// {kEnter} gives six keys and leaves the operands alone. The right side has to be spelled
// std::vector<int>{...} because C++ takes no bare braced list as an operand.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pixels of two bitmaps that differ in the rectangle.
int differ(BITMAP* a, BITMAP* b, int x0, int y0, int w, int h) {
    int n = 0;
    for (int j = y0; j < y0 + h; j++)
        for (int i = x0; i < x0 + w; i++) n += getpixel(a, i, j) != getpixel(b, i, j);
    return n;
}

class Drawing : public gt::Gui {};

TEST_F(Drawing, HollowBoxHasADoubleRimOnlyWhenLargerThan20) {
    // The size is x2 - x1, so 20 is the largest box with a single rim and 21 the first with a
    // double one; 8 is well below the limit.
    struct Case {
        int size;
        bool double_rim;
    } cases[] = {{20, false}, {21, true}, {8, false}};
    for (const Case& c : cases) {
        clear_to_color(swapscreen, makecol(1, 2, 3));
        // Red is set first so that the white found after the call shows that the box leaves its
        // own drawing colour behind.
        SetColor(VHG_RED);
        int x1 = 50, y1 = 60, x2 = 50 + c.size, y2 = 60 + c.size;
        DrawScreenBoxHollow(x1, y1, x2, y2);
        EXPECT_EQ(getcolor(), VHG_WHITE);
        EXPECT_EQ(pixel(x1, y1 + 3), VHG_DARKGRAY);   // left edge
        EXPECT_EQ(pixel(x1 + 3, y1), VHG_DARKGRAY);   // top edge
        EXPECT_EQ(pixel(x2, y1 + 3), VHG_WHITE);      // right edge
        EXPECT_EQ(pixel(x1 + 3, y2), VHG_WHITE);      // bottom edge
        EXPECT_EQ(pixel(x1 + 3, y1 + 3), VHG_BLACK);  // inside
        // The second rim lies one pixel inside the first. In a single-rim box the same two
        // columns, x1 + 1 and x2 - 1, already belong to the black interior.
        EXPECT_EQ(pixel(x2 - 1, y1 + 3), c.double_rim ? VHG_WHITE : VHG_BLACK) << c.size;
        EXPECT_EQ(pixel(x1 + 1, y1 + 3), c.double_rim ? VHG_DARKGRAY : VHG_BLACK) << c.size;
        EXPECT_EQ(pixel(x2 + 1, y1 + 3), makecol(1, 2, 3));
    }
}

TEST_F(Drawing, MeterFillsTheClampedFractionInGreen) {
    // A fraction is cut down, not rounded: 0.999 of 100 pixels is 99.9 and fills 99. Values
    // outside 0 to 1 are held at the ends, and NAN, which compares false with everything, must
    // come out as an empty meter.
    struct Case {
        double fraction;
        int filled;
    } cases[] = {{-0.5, 0}, {0.5, 50}, {0.999, 99}, {1.7, 100}, {NAN, 0}};
    for (const Case& c : cases) {
        // Both strips beside the box are blackened before the call, so green found there
        // afterwards was drawn by this case.
        rectfill(swapscreen, 113, 10, 300, 20, VHG_BLACK);
        rectfill(swapscreen, 0, 10, 9, 20, VHG_BLACK);
        DrawScreenMeter(10, 10, 112, 20, c.fraction);  // inside: 100 pixels
        EXPECT_EQ(count(swapscreen, 113, 10, 188, 11, VHG_LIGHTGREEN), 0) << "drawn past the box at " << c.fraction;
        EXPECT_EQ(count(swapscreen, 0, 10, 10, 11, VHG_LIGHTGREEN), 0) << "drawn before the box at " << c.fraction;
        // The inside is 101 columns (11 to 111) by 9 rows (11 to 19), so dividing the pixels by 9
        // gives columns. At 0.5 that is 51 green and 50 black; the sum of 101 below shows that no
        // third colour is left inside.
        int green = count(swapscreen, 11, 11, 101, 9, VHG_LIGHTGREEN) / 9;
        int black = count(swapscreen, 11, 11, 101, 9, VHG_BLACK) / 9;
        EXPECT_EQ(green, c.filled + 1) << c.fraction;  // the column at x1 + 1 + filled included
        EXPECT_EQ(green + black, 101) << c.fraction;
    }
}

TEST_F(Drawing, TextContinuesOnTheNextLineAndIsNotFormattedTwice) {
    SetColor(VHG_WHITE);
    // The result is the row for the next line, 10 pixels further down: 40 gives 50. The argument
    // itself holds a %d, which would be replaced if the finished text were used as a format again.
    EXPECT_EQ(DrawScreenText(30, 40, "%s", "50%d"), 50);
    // With -1, -1 the text goes on where the last call ended, at the same left edge: x 30 and y
    // 50, so 60 comes back.
    EXPECT_EQ(DrawScreenText(-1, -1, "line %d", 2), 60);
    BITMAP* want = create_bitmap(640, 480);
    // The expected picture starts from the background colour of the back buffer. The whole screen
    // is compared, so a different colour here would count nearly all its pixels as different.
    clear_to_color(want, makecol(10, 20, 30));
    textout_ex(want, font, "50%d", 30, 40, VHG_WHITE, -1);
    textout_ex(want, font, "line 2", 30, 50, VHG_WHITE, -1);
    EXPECT_EQ(differ(want, swapscreen, 0, 0, 640, 480), 0);
    destroy_bitmap(want);
}

TEST_F(Drawing, ClipBoxClampsToTheScreen) {
    BITMAP* b = create_bitmap(640, 480);
    clear_to_color(b, 0);
    // The arguments are position and size: the right edge is -5 + 20 = 15 and the bottom edge -8 +
    // 20 = 12, while left and top are moved to 0. The size is therefore not kept, but the far
    // edges stay where they were.
    ClipBox(-5, -8, 20, 20, VHG_YELLOW, b);   // (0, 0)-(15, 12)
    EXPECT_EQ(getpixel(b, 0, 5), VHG_YELLOW);
    EXPECT_EQ(getpixel(b, 5, 0), VHG_YELLOW);
    EXPECT_EQ(getpixel(b, 15, 5), VHG_YELLOW);
    EXPECT_EQ(getpixel(b, 5, 12), VHG_YELLOW);
    EXPECT_EQ(getpixel(b, 5, 5), 0);
    // This box would reach x 680 and y 520, past 639 and 479. Its left and top edges must still be
    // drawn and its interior left at 0.
    ClipBox(630, 470, 50, 50, VHG_YELLOW, b);  // right and bottom edges beyond the screen
    EXPECT_EQ(getpixel(b, 630, 475), VHG_YELLOW);
    EXPECT_EQ(getpixel(b, 635, 470), VHG_YELLOW);
    EXPECT_EQ(getpixel(b, 635, 475), 0);
    destroy_bitmap(b);
}

// Each test of this fixture also checks that the dialog puts back what it covered: SetUp keeps a
// copy of the screen and TearDown compares it. A test here must therefore not draw on swapscreen
// itself without restoring it.
class Dialogs : public gt::Gui {
protected:
    void SetUp() override {
        Gui::SetUp();
        // A pattern the dialogs must leave exactly as it was.
        for (int j = 0; j < 480; j += 8)
            for (int i = 0; i < 640; i += 8) rectfill(swapscreen, i, j, i + 7, j + 7, makecol(i % 256, j % 256, 77));
        // Copied after the pattern is drawn and before a dialog opens. Neighbouring 8 x 8 blocks
        // differ in colour, so a background put back a few pixels off is noticed as well.
        before = create_bitmap(640, 480);
        blit(swapscreen, before, 0, 0, 0, 0, 640, 480);
    }
    void TearDown() override {
        // EXPECT rather than ASSERT, so that after a difference the copy is still freed and the
        // base TearDown still runs.
        EXPECT_EQ(differ(before, swapscreen, 0, 0, 640, 480), 0) << "the screen was not restored";
        destroy_bitmap(before);
        Gui::TearDown();
    }
    // Owned by the fixture: created in SetUp, destroyed in TearDown.
    BITMAP* before = nullptr;
};

// InputString turns letters to capitals and spaces to underscores, InputIString keeps both. The
// start text is replaced only when the first key is a character: after Backspace, or even after an
// ignored key such as Left, typing appends, so "AB", Left, c gives "ABC".
TEST_F(Dialogs, StringEntry) {
    struct Case {
        bool upper;
        const char* start;
        // Size of the buffer with its closing zero: with 4, "a bcd" stops at "A_B" and the last
        // two keys are dropped.
        int size;
        std::vector<int> keys;
        const char* want;
    } cases[] = {
        {true, "ABC", 10, {ch('x'), kEnter}, "X"},                         // typing replaces
        {true, "ABC", 10, {kBackspace, ch('d'), kEnter}, "ABD"},           // Backspace edits
        {true, "A", 10, {kBackspace, kEnter}, ""},                          // down to nothing
        {true, "ABC", 10, {ch('x'), ch('y'), kEsc}, "ABC"},                // Esc restores
        {true, "", 4, chars("a bcd") + std::vector<int>{kEnter}, "A_B"},   // 3 characters fit
        {true, "AB", 10, {scan(KEY_LEFT), ch('c'), kEnter}, "ABC"},        // other keys ignored
        {false, "", 10, chars("a Bc") + std::vector<int>{kEnter}, "a Bc"}, // any case, spaces
        {false, "Wolf", 10, {scan(KEY_DOWN), kBackspace, ch('F'), kEnter}, "WolF"},
    };
    for (const Case& c : cases) {
        char text[64];
        // The filler shows how far the dialog writes. Bytes from the end of the text up to size
        // must turn to zero, and the one at text[size] must still be Q; the array is larger than
        // the biggest size used, 10.
        memset(text, 'Q', sizeof text);
        strcpy(text, c.start);
        type(c.keys);
        if (c.upper)
            InputString(-1, -1, "Name:", c.size, text);
        else
            InputIString(-1, -1, "Name:", c.size, text);
        EXPECT_STREQ(text, c.want) << c.start;
        // The buffer is padded with zeros up to its end and never written beyond.
        for (int i = (int)strlen(text); i < c.size; i++) EXPECT_EQ(text[i], 0) << i;
        EXPECT_EQ(text[c.size], 'Q');
    }
}

// Of 25 letters the field shows the last 19 behind a "<" mark, 20 characters in all: A to F are
// dropped and G to Y remain.
TEST_F(Dialogs, ALongTextShowsItsTail) {
    char text[40] = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters, 20 visible
    // Centred: (20 x 8 + 26) x 50.
    int dx = (640 - 186) / 2, dy = (480 - 50) / 2;
    BITMAP* shown = create_bitmap(640, 480);
    // The dialog has to be copied while it is open, since it restores the screen before it
    // returns. The hook runs just before Enter is handed out, when the text is already drawn.
    on_read = [&] { blit(swapscreen, shown, 0, 0, 0, 0, 640, 480); };
    type({kEnter});
    InputString(-1, -1, "Name:", 40, text);
    // The hook refers to local variables, so it is removed before they go out of scope.
    on_read = nullptr;
    BITMAP* want = create_bitmap(640, 480);
    // Starting from the captured picture limits the comparison to the text field: it is blanked
    // and drawn anew as expected, and the rest agrees by construction.
    blit(shown, want, 0, 0, 0, 0, 640, 480);
    rectfill(want, dx + 11, dy + 29, dx + 174, dy + 40, VHG_BLACK);
    // The mark is expected twice, once alone at dx + 11 and once two pixels to the right as the
    // first of the 20 characters.
    textout_ex(want, font, "<", dx + 11, dy + 31, VHG_WHITE, -1);
    textout_ex(want, font, "<GHIJKLMNOPQRSTUVWXY", dx + 13, dy + 31, VHG_WHITE, -1);
    EXPECT_EQ(differ(want, shown, 0, 0, 640, 480), 0);
    EXPECT_GT(count(shown, dx + 11, dy + 29, 164, 12, VHG_WHITE), 100);
    destroy_bitmap(want);
    destroy_bitmap(shown);
}

// A number outside min to max is refused on Enter and the dialog stays open, as in the last case:
// -9 is refused, Backspace leaves the minus sign and 5 makes it -5. Of eleven ones the last is
// dropped, because 11111111111 does not fit an int. After Tab a digit starts a new number, so 4,
// Tab, 6 gives 6 and not 46.
TEST_F(Dialogs, NumberEntry) {
    struct Case {
        // Chooses InputIntegerValueP, which answers Esc with -1; InputIntegerValue answers it with
        // the default.
        bool with_prompt;
        int min, max, deflt;
        std::vector<int> keys;
        int want;
    } cases[] = {
        {true, 1, 10, 5, {ch('0'), kEnter, kEsc}, -1},        // 0 is refused, Esc cancels
        {true, 1, 10, 5, {ch('-'), kEsc}, -1},                // also after a minus sign
        {false, 1, 10, 5, {ch('7'), kEsc}, 5},                // cancelled: the default
        {false, 0, 99, 5, {ch('1'), ch('2'), kEnter}, 12},
        {false, 0, 99, 5, {kEnter}, 5},
        {false, -10, 10, 5, {ch('-'), ch('3'), kEnter}, -3},
        {false, -10, 10, 5, {ch('3'), kBackspace, kBackspace, ch('-'), kBackspace, ch('4'), kEnter}, 4},
        {false, 0, 2147483647, 0, chars("11111111111") + std::vector<int>{kEnter}, 1111111111},
        {false, 0, 99, 5, {ch('4'), scan(KEY_UP), kEnter}, 4},  // a leaving key keeps the value
        {false, 0, 99, 5, {ch('4'), kTab, ch('6'), kEnter}, 6},
        {false, 0, 99, 5, {ch('4'), ch('x'), kEnter}, 4},
        {true, -5, 5, 0, {ch('-'), ch('9'), kEnter, kBackspace, ch('5'), kEnter}, -5},
    };
    for (const Case& c : cases) {
        type(c.keys);
        int got = c.with_prompt ? InputIntegerValueP(-1, -1, c.min, c.max, c.deflt, "Save as map number ")
                                : InputIntegerValue(-1, -1, c.min, c.max, c.deflt);
        EXPECT_EQ(got, c.want) << c.keys.size() << " keys, range " << c.min << "-" << c.max;
    }
}

TEST_F(Dialogs, AnOutOfRangeNumberIsShownInTheFaceColour) {
    // "Save as map number  (1-9999):" is 29 characters: the dialog is 257 x 55.
    int fx = (640 - 257) / 2 + 10, fy = (480 - 55) / 2 + 28;
    std::vector<std::pair<int, int>> seen;  // (white, face) pixels of the number, per key read
    // The hook runs before each key is handed out, so the entries are the states after zero, one
    // and two keys: the default 3, then 0, then 7. The text is white while its value is in range
    // and takes the face colour otherwise.
    on_read = [&] {
        seen.push_back({count(swapscreen, fx + 1, fy + 1, 120, 12, VHG_WHITE),
                        count(swapscreen, fx + 1, fy + 1, 120, 12, bgui_face)});
    };
    type({ch('0'), ch('7'), kEnter});
    EXPECT_EQ(InputIntegerValueP(-1, -1, 1, 9999, 3, "Save as map number "), 7);
    on_read = nullptr;
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_GT(seen[0].first, 0);   // 3: valid
    EXPECT_EQ(seen[0].second, 0);
    EXPECT_EQ(seen[1].first, 0);   // 0: not valid
    EXPECT_GT(seen[1].second, 0);
    EXPECT_GT(seen[2].first, 0);   // 7
}

// One call of the preview callback. The name is kept as a copy, so later editing in the dialog
// cannot change what was recorded.
struct Preview {
    std::string name;
    int exact, px, py;
};
// The callback is a plain function without a context argument, so its record lives outside the
// tests; the picker test empties it before each case.
std::vector<Preview> previews;
void record_preview(int px, int py, const char* name, int exact) {
    previews.push_back({name, exact, px, py});
}

// Enter is taken only when the name is in the list. In the first case "B" is refused and drawn
// again, Tab completes it to BANANA, and the second Enter accepts that. Tab after "Z", which sorts
// behind all the names, picks the last one, CHERRY. Moving past the end stays on the last name,
// and Esc empties the result.
TEST_F(Dialogs, PreviewPicker) {
    const char* names[] = {"APPLE", "BANANA", "CHERRY"};
    struct Case {
        std::vector<int> keys;
        const char* want;
        // The first entry is the drawing before a key is read. The key that closes the dialog adds
        // none, so a case has as many entries as keys.
        std::vector<std::string> seen;  // name:exact at each redraw
        // Cases that give no start text begin at APPLE.
        const char* start = "APPLE";
    } cases[] = {
        {{ch('b'), kEnter, kTab, kEnter}, "BANANA", {"APPLE:1", "B:0", "B:0", "BANANA:1"}},
        {{scan(KEY_END), scan(KEY_UP), scan(KEY_DOWN), scan(KEY_DOWN), kEnter}, "CHERRY",
         {"APPLE:1", "CHERRY:1", "BANANA:1", "CHERRY:1", "CHERRY:1"}},
        {{scan(KEY_PGDN), scan(KEY_PGDN), scan(KEY_PGUP), scan(KEY_HOME), kEnter}, "APPLE",
         {"APPLE:1", "BANANA:1", "CHERRY:1", "BANANA:1", "APPLE:1"}},
        {{ch('c'), ch('h'), ch('e'), ch('r'), ch('r'), ch('y'), ch('s'), kEnter}, "CHERRY",
         {"APPLE:1", "C:0", "CH:0", "CHE:0", "CHER:0", "CHERR:0", "CHERRY:1", "CHERRY:1"}},
        {{ch('z'), kTab, kEsc}, "", {"APPLE:1", "Z:0", "CHERRY:1"}},
        {{kBackspace, kBackspace, kEnter, kEsc}, "", {"APPLE:1", "APPL:0", "APP:0", "APP:0"}},
        // A name longer than every name of the list is cut to the longest one's length.
        {{kBackspace, kEnter}, "APPLE", {"APPLES:0", "APPLE:1"}, "APPLESAUCE"},
    };
    // 6-letter names, a 5-letter prompt: the dialog is 6 x 8 + 158 + 40 + 10 = 256 x 112.
    int dx = (640 - 256) / 2, dy = (480 - 112) / 2;
    for (const Case& c : cases) {
        char name[16];
        strcpy(name, c.start);
        previews.clear();
        type(c.keys);
        // The 2 after the prompt is the index of the last name, not their number: the array holds
        // three and CHERRY can still be reached.
        InputNameFromListWithFunc(-1, -1, "Pick:", 2, names, 1, name, 40, 30, record_preview);
        EXPECT_STREQ(name, c.want);
        std::vector<std::string> seen;
        for (const Preview& p : previews) {
            seen.push_back(p.name + ":" + std::to_string(p.exact));
            // The preview stands to the right of the list, so its x depends on the longest name: 6
            // letters of 8 pixels, plus 161.
            EXPECT_EQ(p.px, dx + 6 * 8 + 161);
            EXPECT_EQ(p.py, dy + 11);
        }
        EXPECT_EQ(seen, c.seen);
    }
}

TEST_F(Dialogs, PreviewPickerListStartsAtTheFirstNameNotBelowTheTypedOne) {
    const char* names[] = {"APPLE", "BANANA", "CHERRY"};
    int dx = (640 - 256) / 2, dy = (480 - 112) / 2;
    BITMAP* shown = create_bitmap(640, 480);
    int reads = 0;
    on_read = [&] {
        // The second read comes after b has been handled and before Esc, when the list has already
        // moved to the typed letter.
        if (++reads == 2) blit(swapscreen, shown, 0, 0, 0, 0, 640, 480);
    };
    char name[16] = "";
    type({ch('b'), kEsc});
    InputNameFromListWithFunc(-1, -1, "Pick:", 2, names, 2, name, 40, 30, record_preview);
    on_read = nullptr;
    // As with the long text, only the list and the entry field are drawn anew on the copy. "APPLE"
    // sorts below "B", so the two rows must be BANANA and CHERRY.
    BITMAP* want = create_bitmap(640, 480);
    blit(shown, want, 0, 0, 0, 0, 640, 480);
    rectfill(want, dx + 10, dy + 48, dx + 58, dy + 68, bgui_face);
    textout_ex(want, font, "BANANA", dx + 10, dy + 48, VHG_BLACK, -1);
    textout_ex(want, font, "CHERRY", dx + 10, dy + 58, VHG_BLACK, -1);
    rectfill(want, dx + 11, dy + 29, dx + 240, dy + 40, VHG_BLACK);
    textout_ex(want, font, "B", dx + 13, dy + 31, bgui_face, -1);  // not exact: face colour
    EXPECT_EQ(differ(want, shown, 0, 0, 640, 480), 0);
    // Makes sure that the letter really left pixels in the face colour, so the comparison did not
    // pass on an empty field.
    EXPECT_GT(count(shown, dx + 13, dy + 31, 8, 8, bgui_face), 0);
    destroy_bitmap(want);
    destroy_bitmap(shown);
}

}  // namespace
