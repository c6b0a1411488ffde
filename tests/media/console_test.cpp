// The start-up console's line handling and word wrap, on a memory back buffer (no display).
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/media.h"
#include "media/modes.h"
#include "support/support.h"

namespace {

// Each test prints to a console of 80 columns and 6 lines, opened afresh on a 16-bit memory bitmap
// that the whole suite shares, and reads the result back as held lines, cursor position, line
// colours or pixels. The console is closed after each test, so no text carries over to the next.
class Console : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_allegro(SYSTEM_NONE, &errno, atexit);
        // Set before the bitmap is made: create_bitmap and makecol both use the current colour
        // depth, so the colours compared later match the pixels.
        set_color_depth(16);
        swapscreen = create_bitmap(640, 480);
    }
    void SetUp() override { kobcon_init(0, 0, 80, 6); }
    void TearDown() override {
        kobcon_term();
        vash_reset_for_tests();
    }
    // The lines held, oldest first, without the empty ones before the first text.
    std::vector<std::string> lines() {
        std::vector<std::string> v;
        for (int i = 0; i < kobcon_lines(); i++) v.push_back(kobcon_line_text(i));
        while (!v.empty() && v.front().empty()) v.erase(v.begin());
        // Empty lines after the text stay in, so a closing "" in an expected list is the line a
        // line feed opened.
        return v;
    }
};

TEST_F(Console, PrintJoinsUntilALineFeedEndsTheLine) {
    kobcon_print("abc");
    EXPECT_EQ(kobcon_cursor(), 3);
    kobcon_print("def\n");
    EXPECT_EQ(lines(), (std::vector<std::string>{"abcdef ", ""}));
    EXPECT_EQ(kobcon_cursor(), 0);
    // Even an empty text moves on a line: the list grows from two entries to three.
    kobcon_print("");
    EXPECT_EQ(lines(), (std::vector<std::string>{"abcdef ", "", ""}));
}

TEST_F(Console, PrintfMarkupAndWordWrap) {
    std::string sentence;
    while (sentence.size() < 100) sentence += "word ";
    sentence.resize(100);
    std::string lastspace = sentence.substr(0, 80);
    // The 80th character (index 79) is a space, so cut is 79: the first line is 79 characters, the
    // space is dropped and the other 20 follow.
    size_t cut = lastspace.rfind(' ');
    struct Case {
        std::string text;
        std::vector<std::string> want;
    } cases[] = {
        {"one|two|three", {"one", "two", "three"}},
        {"say ~hi~", {"say \"hi\""}},
        {std::string(81, 'x'), {std::string(80, 'x'), "x"}},
        {std::string(80, 'w'), {std::string(80, 'w')}},   // exactly the width: one line
        {sentence, {sentence.substr(0, cut), sentence.substr(cut + 1)}},
        {"%d%%|", {"%d%%", ""}},
    };
    for (const Case& c : cases) {
        kobcon_cls();
        // The text goes in as an argument, so the percent signs of the last case come out
        // unchanged.
        kobcon_printf("%s", c.text.c_str());
        EXPECT_EQ(lines(), c.want) << c.text;
    }
}

TEST_F(Console, AWordThatDoesNotFitMovesToTheNextLine) {
    kobcon_print("0123456789");
    // 10 + 75 characters exceed the 80 columns, so the whole word moves down instead of being
    // split.
    kobcon_printf("%s", std::string(75, 'y').c_str());
    EXPECT_EQ(lines(), (std::vector<std::string>{"0123456789", std::string(75, 'y')}));
}

TEST_F(Console, LinesKeepTheColourTheyWereWrittenIn) {
    kobcon_colour(200, 0, 0);
    kobcon_print("red\n");
    kobcon_colour(0, 200, 0);
    kobcon_print("green\n");
    int n = kobcon_lines();
    // Line n - 1 is the empty one after the last line feed, which puts "green" at n - 2 and "red"
    // at n - 3.
    EXPECT_EQ(kobcon_line_colour(n - 3), makecol(200, 0, 0));
    EXPECT_EQ(kobcon_line_colour(n - 2), makecol(0, 200, 0));
}

TEST_F(Console, ClosedConsoleChangesNothing) {
    kobcon_print("kept\n");
    // Blackened before the console closes, so a pixel drawn by the closing itself would also fail
    // the check.
    clear_to_color(swapscreen, 0);
    kobcon_term();
    EXPECT_FALSE(kobcon_active());
    kobcon_print("lost\n");
    kobcon_printf("lost too\n");
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 640; x++) ASSERT_EQ(getpixel(swapscreen, x, y), 0);
    EXPECT_EQ(kobcon_line_text(0), nullptr);
}

TEST_F(Console, RedrawDrawsTheTextInItsColour) {
    clear_to_color(swapscreen, 0);
    kobcon_term();
    kobcon_init(0, 0, 80, 6);
    kobcon_colour(0, 200, 0);
    kobcon_print("####\n");
    int green = 0;
    // The line feed leaves the text on the fifth of the six lines, pixel rows 32 to 39; four
    // characters of 8 pixels span 32 columns.
    for (int y = 32; y < 40; y++)
        for (int x = 0; x < 32; x++) green += getpixel(swapscreen, x, y) == makecol(0, 200, 0);
    EXPECT_GT(green, 20);
}

TEST(ModeDrivers, AutodetectThenPreferredThenByName) {
    std::vector<ModeDriver> list = {{7, "xwin"}, {3, "VGA"}, {0, "Autodetect"}, {5, "Banked"},
                                    {2, "modex"}, {9, "alpha"}};
    kob_sort_drivers(list, {3, 2});
    std::vector<int> ids;
    for (const ModeDriver& d : list) ids.push_back(d.id);
    // After 0 and the preferred 3 and 2, the rest go by name regardless of case: alpha, Banked,
    // xwin.
    EXPECT_EQ(ids, (std::vector<int>{0, 3, 2, 9, 5, 7}));
}

TEST(FontRegistry, SlotsOneToSixteen) {
    kobcon_registerfont("a.fnt", 1);
    kobcon_registerfont("p.fnt", 16);
    kobcon_registerfont("zero.fnt", 0);
    testing::internal::CaptureStdout();
    kobcon_registerfont("big.fnt", 17);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error loading font 17 - max font no is \n");
    EXPECT_STREQ(kobcon_fontname(1), "a.fnt");
    EXPECT_STREQ(kobcon_fontname(16), "p.fnt");
    EXPECT_EQ(kobcon_fontname(0), nullptr);
    EXPECT_EQ(kobcon_fontname(17), nullptr);
}

}  // namespace

// A console asked for more columns than a line holds keeps to the line's length: a longer text
// goes on the next line, none of it lost.
TEST(ConsoleSize, ColumnsAreCutToTheLinesLength) {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    // This test runs without the fixture, so it makes the back buffer only if no earlier test has.
    if (!swapscreen) swapscreen = create_bitmap(640, 480);
    kobcon_init(0, 0, 100000, 6);
    kobcon_printf("%s", std::string(300, 'z').c_str());
    std::vector<std::string> written;
    for (int i = 0; i < kobcon_lines(); i++) {
        EXPECT_LE(strlen(kobcon_line_text(i)), 255u) << i;
        if (kobcon_line_text(i)[0]) written.push_back(kobcon_line_text(i));
    }
    // The 300 characters hold no space to break at, so they split at the 255 limit, leaving 45.
    EXPECT_EQ(written, (std::vector<std::string>{std::string(255, 'z'), std::string(45, 'z')}));
    kobcon_term();
    vash_reset_for_tests();
}
