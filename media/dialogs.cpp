// Modal input dialogs. The string, number and preview-list dialogs are drawn here on the back
// buffer and read keys with readkey; the list, file and alert dialogs are the dialog kit's.
#include <allegro.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "platform/bgui/bgui.h"
#include "support/support.h"

namespace {

// Without the input queue the keys that were typed before a dialog are dropped; with it they are
// kept, so that keys typed quickly after the one that opened a dialog reach it, and keys typed
// after the one that ended it reach the editor.
void discard_keys() {
    if (kob_queue_active()) return;
    while (keypressed()) readkey();
}

// Saves the back buffer and draws the dialog's raised, face-filled box.
void begin_dialog(int dx, int dy, int dw, int dh) {
    discard_keys();
    // restore_screen puts this copy back when the dialog ends. Without a copy bitmap both steps
    // are skipped and the box stays in the back buffer.
    if (BITMAP* copy = gfx_copybitmap()) blit(swapscreen, copy, 0, 0, 0, 0, copy->w, copy->h);
    DrawScreenBox3D(dx, dy, dx + dw - 1, dy + dh - 1);
}

// Changes the back buffer only; the screen follows at the next Show.
void restore_screen() {
    if (BITMAP* copy = gfx_copybitmap()) blit(copy, swapscreen, 0, 0, 0, 0, copy->w, copy->h);
}

// A negative coordinate asks for centring, each axis on its own. With ScrMaxX 639 and a box 200
// wide, x becomes 219.
void place(int* dx, int* dy, int dw, int dh) {
    if (*dx < 0) *dx = (ScrMaxX - dw) / 2;
    if (*dy < 0) *dy = (ScrMaxY - dh) / 2;
}

// Codes from 128 to 255 count as printable too.
bool printable(int c) { return c >= 32 && c != 127; }

// Edits text in place, so the whole buffer of size bytes must be writable. Enter keeps what was
// typed, Esc puts the starting text back.
void string_dialog(int dx, int dy, const char* prompt, int size, char* text, bool upper) {
    if (!text || size < 1) return;
    if (!prompt) prompt = "";
    int cap = size - 1;
    // Ends the buffer before strlen runs, so an unterminated text is cut to cap characters instead
    // of being read past its end.
    text[cap] = 0;
    size_t have = strlen(text);
    // Zeroes everything behind the text; later edits can then rely on a clean tail.
    memset(text + have, 0, cap - have + 1);
    std::string start(text);

    // Width of the visible field in characters, which may be less than the text can hold: in upper
    // mode a size of 31 gives cap 30 but v 20.
    int v = cap < (upper ? 20 : 70) ? cap : (upper ? 20 : 70);
    int plen = (int)strlen(prompt);
    int dw = (v > plen ? v : plen) * 8 + 26, dh = 50;
    place(&dx, &dy, dw, dh);
    begin_dialog(dx, dy, dw, dh);
    DrawScreenBoxHollow(dx + 10, dy + 28, dx + v * 8 + 15, dy + 41);
    DrawScreenText(dx + 10, dy + 8, "%s", prompt);

    bool first = true;
    for (;;) {
        rectfill(swapscreen, dx + 11, dy + 29, dx + v * 8 + 14, dy + 40, VHG_BLACK);
        SetColor(VHG_WHITE);
        int len = (int)strlen(text);
        // A text too long for the field shows its tail behind a "<". With v 20 and 25 characters,
        // it starts at character 6 and shows the last 19.
        if (len > v) {
            DrawScreenText(dx + 11, dy + 31, "<");
            DrawScreenText(dx + 13, dy + 31, "<%s", text + len - (v - 1));
        } else {
            DrawScreenText(dx + 13, dy + 31, "%s", text);
        }
        Show();
        int key = readkey();
        int c = key & 0xff;
        // Typing at once replaces the offered text, while Backspace as the first key starts
        // editing it.
        if (first && printable(c)) {
            memset(text, 0, cap + 1);
            len = 0;
        }
        first = false;
        if (printable(c)) {
            if (len < cap) {
                // Upper mode stores names in one form: lower-case letters are raised and spaces
                // become underscores.
                if (upper && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
                if (upper && c == ' ') c = '_';
                text[len] = (char)c;
                text[len + 1] = 0;
            }
        } else if (c == 8) {
            if (len > 0) text[len - 1] = 0;
        } else if (c == 13) {
            break;
        } else if (c == 27) {
            // The start text is at most cap long, so after the clearing it is still followed by a
            // zero.
            memset(text, 0, cap + 1);
            memcpy(text, start.c_str(), start.size());
            break;
        }
    }
    restore_screen();
    Show();
    discard_keys();
}

bool leaving_key(int key) {
    int sc = (key >> 8) & 0x7f, c = key & 0xff;
    if (c == 9) return true;  // Tab and Shift+Tab
    // Arrow keys carry no character; a key that does is treated as text whatever its scan code.
    if (c) return false;
    return sc == KEY_UP || sc == KEY_DOWN || sc == KEY_LEFT || sc == KEY_RIGHT;
}

// Runs the number field until Enter or Esc and returns the number, or `cancelled` after Esc. The
// prompt must not be null, as its length sets the width of the box.
int number_dialog(int dx, int dy, int min, int max, int deflt, const char* prompt, int cancelled) {
    int plen = (int)strlen(prompt);
    int dw = plen * 8 + 25, dh = 55;
    place(&dx, &dy, dw, dh);
    begin_dialog(dx, dy, dw, dh);
    SetColor(VHG_WHITE);
    DrawScreenText(dx + 10, dy + 8, "%s", prompt);
    int value = deflt;
    for (;;) {
        // Tab and the arrows end the field too, but here there is nowhere to go, so it opens again
        // with the value reached. Being a fresh call, its next digit replaces that number.
        int key = InputInteger(dx + 10, dy + 28, &value, min, max);
        int c = key & 0xff;
        // Esc cancels; the marker's value itself (-2147483647) can be a number typed and entered.
        if (c == 27) {
            value = cancelled;
            break;
        }
        if (c == 13) break;
        Show();
    }
    restore_screen();
    discard_keys();
    return value;
}

// ---------------------------------------------------------------- kit list dialogs

const char* const* list_names = nullptr;
// The kit's getter receives only an index, so the list on show is handed over through this pair.
// It is set before run_kit_dialog, and the names must stay valid until the dialog ends.
int list_count = 0;

// A negative index is the kit's question for the number of entries, answered through count; other
// indexes ask for an entry's text.
const char* list_getter(int index, int* count) {
    if (index < 0) {
        if (count) *count = list_count;
        return nullptr;
    }
    return index < list_count ? list_names[index] : nullptr;
}

// The kit's dialogs run with the pointer on the visible screen; each call is paired with
// pointer_back afterwards.
void pointer_on_screen() {
    if (mouse_driver) show_mouse(screen);
}

void pointer_back() {
    if (!mouse_driver) return;
    // Returns to whichever mode kobcon_mouse last chose: the pointer shown by kob_show_pointer, or
    // none.
    if (kobcon_pointer)
        kob_show_pointer();
    else
        show_mouse(nullptr);
}

// Runs a dialog of the kit over the back buffer, which it puts back afterwards: the return of
// the kit's dialog runner.
int run_kit_dialog(DIALOG* dlg, int focus) {
    discard_keys();
    if (BITMAP* copy = gfx_copybitmap()) blit(swapscreen, copy, 0, 0, 0, 0, copy->w, copy->h);
    pointer_on_screen();
    // The kit leaves its results in dlg, so callers can read the list's d1 after this returns.
    int ret = bgui_do_dialog(dlg, focus);
    pointer_back();
    restore_screen();
    Show();
    discard_keys();
    return ret;
}

// The width of a kit list that shows every name whole (the list's margins and scroll bar
// around them), at least `lw` and at most what leaves room for the buttons on the screen; a name
// longer still is shown cut in its middle.
int list_width(int count, const char* const* names, int lw, int rows) {
    size_t longest = 0;
    for (int i = 0; i < count; i++)
        if (names[i]) longest = std::max(longest, strlen(names[i]));
    // Eight pixels a character, plus more room when the list has to scroll. A longest name of 40
    // among 20 entries with 11 rows needs 320 + 24 = 344; the cap is 492.
    int need = 8 * (int)longest + (count > rows ? 24 : 12);
    return std::min(std::max(lw, need), 632 - 140);
}

// The index of the entry chosen (-1 cancelled, -2 "Add New"), the list starting at entry `sel`.
int kit_list_index(int count, const char* const* names, int sel, bool wide, bool add) {
    int fg = bgui_fg, face = bgui_face, bg = bgui_bg;
    list_names = names;
    list_count = count > 0 ? count : 0;
    // An unknown start falls back to the first entry.
    if (sel < 0 || sel >= list_count) sel = 0;
    // The list (123 pixels high: 11 rows) grows to the longest name, and the buttons with it.
    int lw = list_width(list_count, names, wide ? 256 : 164, 11);
    // The buttons stand to the right of the list and the window ends after them: with lw 256 in
    // the wide form, bx is 288 and ww 394.
    int bx = 16 + lw + 16, ww = bx + (wide ? 106 : 108);
    // Six controls at most, counting "Add New", plus the closing entry.
    DIALOG dlg[7];
    memset(dlg, 0, sizeof dlg);
    int n = 0;
    dlg[n++] = {bgui_window_proc, 0, 8, ww, 166, fg, face, 0, 0, 0, 0, (void*)"", nullptr, nullptr};
    dlg[n++] = {bgui_text_proc, 0, 14, ww, 12, fg, face, 0, 0, 1, 0, (void*)"", nullptr, nullptr};
    int list = n;
    dlg[n++] = {bgui_list_proc, 16, 28, lw, 123, fg, bg, 0, 0, sel, 0, (void*)list_getter, nullptr, nullptr};
    int ok = n;
    dlg[n++] = {bgui_button_proc, bx, 113, 100, 16, fg, face, 13, 0, 0, 0, (void*)"OK", nullptr, nullptr};
    int cancel = n;
    dlg[n++] = {bgui_button_proc, bx, 135, 100, 16, fg, face, 0, 0, 0, 0, (void*)"Cancel", nullptr, nullptr};
    // No control has index -2, so without the button no control can be mistaken for it.
    int addnew = -2;
    if (add) {
        addnew = n;
        dlg[n++] = {bgui_button_proc, bx, 28, 100, 16, fg, face, 0, 0, 0, 0, (void*)"Add New", nullptr, nullptr};
    }
    // An entry without a procedure marks the end of the array for the kit.
    dlg[n] = {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};

    int ret = run_kit_dialog(dlg, list);
    if (ret == addnew) return -2;
    // OK and the list itself (an entry picked directly) both go on to read the selection.
    if (ret < 0 || ret == cancel) return -1;
    (void)ok;
    int chosen = dlg[list].d1;
    // A null entry counts as cancelled, so callers may copy names[chosen] without testing it.
    if (chosen < 0 || chosen >= list_count || !names[chosen]) return -1;
    return chosen;
}

// 0 cancelled, 1 a name was chosen (copied into name), 2 "Add New".
int kit_list(int count, const char* const* names, char* name, bool wide, bool add) {
    int sel = 0;
    for (int i = 0; i < count; i++)
        if (names[i] && !strcasecmp(names[i], name)) {
            sel = i;
            break;
        }
    int chosen = kit_list_index(count, names, sel, wide, add);
    if (chosen == -2) return 2;
    if (chosen < 0) return 0;
    strcpy(name, names[chosen]);
    return 1;
}

}  // namespace

// The upper-case form, for names; InputIString below keeps what is typed.
void InputString(int dx, int dy, const char* prompt, int size, char* text) {
    KobModal modal;
    string_dialog(dx, dy, prompt, size, text, true);
}

void InputIString(int dx, int dy, const char* prompt, int size, char* text) {
    KobModal modal;
    string_dialog(dx, dy, prompt, size, text, false);
}

// Edits a number in a field drawn at (fx, fy) and returns the key that ended it, so the caller can
// tell Enter, Esc, Tab and the arrows apart. The result goes into value.
int InputInteger(int fx, int fy, int* value, int min, int max) {
    KobModal modal;
    discard_keys();
    DrawScreenBoxHollow(fx, fy, fx + 121, fy + 13);
    // Held in 64 bits, so the lowest int can be negated. Sign and digits are kept apart, which
    // lets "-" be typed before any digit.
    long long v = *value;
    bool negative = v < 0;
    long long mag = negative ? -v : v;
    bool first = true;
    int key = 0;
    for (;;) {
        long long val = negative ? -mag : mag;
        // The range is checked on each pass but not forced, because a number may be out of range
        // while half typed: with a minimum of 10, the "1" of "15" is not valid yet.
        bool valid = val >= min && val <= max;
        rectfill(swapscreen, fx + 1, fy + 1, fx + 120, fy + 12, VHG_BLACK);
        SetColor(valid ? VHG_WHITE : bgui_face);
        if (negative)
            DrawScreenText(fx + 3, fy + 3, "-%lld", mag);
        else
            DrawScreenText(fx + 3, fy + 3, "%lld", mag);
        Show();
        key = readkey();
        int c = key & 0xff;
        // The first character typed clears the offered number. A "-" does so too and is then
        // applied below, so "-" and "5" give -5.
        if (first && c > 32) {
            mag = 0;
            negative = false;
        }
        first = false;
        if (c >= '0' && c <= '9') {
            // Every number of an int's range can be typed (2147483647 whole, and its negative).
            if (mag * 10 + (c - '0') <= 2147483647LL) mag = mag * 10 + (c - '0');
        } else if (c == 8) {
            if (mag > 0)
                mag /= 10;
            else
                negative = false;
        } else if (c == '-') {
            negative = !negative;
        } else if (c == 13) {
            // Enter is ignored while the number is out of range, and the field stays open.
            if (valid) {
                *value = (int)val;
                break;
            }
        } else if (c == 27) {
            *value = INPUT_CANCELLED;
            break;
        } else if (leaving_key(key)) {
            *value = (int)val;
            break;
        }
    }
    discard_keys();
    return key;
}

int InputIntegerValue(int dx, int dy, int min, int max, int deflt) {
    KobModal modal;
    char prompt[80];
    snprintf(prompt, sizeof prompt, "Enter a number (%d-%d):", min, max);
    // Esc gives the default back, so the caller cannot tell it from accepting the default.
    return number_dialog(dx, dy, min, max, deflt, prompt, deflt);
}

int InputIntegerValueP(int dx, int dy, int min, int max, int deflt, const char* prompt) {
    KobModal modal;
    char text[300];
    snprintf(text, sizeof text, "%s (%d-%d):", prompt ? prompt : "", min, max);
    // Esc gives -1, which tells a cancel apart only if the range leaves out -1.
    return number_dialog(dx, dy, min, max, deflt, text, -1);
}

// Position and prompt are ignored. On cancel the name stays unchanged.
void InputNameFromList(int, int, const char*, int count, const char* const* names, char* name) {
    KobModal modal;
    if (!names || !name) return;
    kit_list(count, names, name, false, false);
}

void InputNameFromList32(int, int, const char*, int count, const char* const* names, char* name) {
    KobModal modal;
    if (!names || !name) return;
    kit_list(count, names, name, true, false);
}

// Returns an index instead of a name, so entries with equal text can be told apart.
int PickFromList32(int count, const char* const* names, int start) {
    KobModal modal;
    if (!names || count <= 0) return -1;
    int chosen = kit_list_index(count, names, start, true, false);
    return chosen >= 0 ? chosen : -1;
}

void InputNameFromListWithAdd(int, int, const char* prompt, int count, const char* const* names,
                              char* name) {
    KobModal modal;
    if (!name) return;
    // Without a list the entry field opens directly. It is given a size of 31, so name must have
    // at least 31 bytes, and also room for the longest entry.
    if (!names || kit_list(count, names, name, true, true) == 2)
        InputIString(-1, -1, prompt, 31, name);
}

// A name is typed while the list follows it and the preview is redrawn. `last` is the index of the
// last entry, not the count. The names must be in strcmp order for the search, and name needs room
// for the longest of them and its terminator.
void InputNameFromListWithFunc(int dx, int dy, const char* prompt, int last,
                               const char* const* names, int shown, char* name, int pw, int ph,
                               InputPreviewFn preview) {
    KobModal modal;
    if (!name) return;
    if (!preview) {
        InputNameFromList(dx, dy, prompt, last + 1, names, name);
        return;
    }
    if (last < 0 || !names) {
        Notify(-1, -1, "No items in list!", "Ooops, my bad");
        name[0] = 0;
        return;
    }
    if (!prompt) prompt = "";
    discard_keys();
    int n = last + 1;
    int m = 1;
    for (int i = 0; i < n; i++)
        if ((int)strlen(names[i]) > m) m = (int)strlen(names[i]);
    // The name is cut to the longest entry and its tail zeroed, so the buffer is used up to m + 1
    // bytes and no further.
    if ((int)strlen(name) > m) name[m] = 0;
    memset(name + strlen(name), 0, m - strlen(name) + 1);
    int w = m;
    // The box is 158 pixels wider than the list, so only the part of the prompt beyond 13
    // characters has to widen it.
    if ((int)strlen(prompt) - 13 > w) w = (int)strlen(prompt) - 13;
    // The dialog fits the screen: longer names are shown cut in their middle in the list (and by
    // their tail in the name well), and can still be typed whole.
    int room = (ScrMaxX - 158 - (pw > 0 ? pw + 10 : 0)) / 8;
    if (w > room) w = room > 1 ? room : 1;
    int list_chars = m < w ? m : w;
    const int well_chars = 28;  // the name well holds 28 characters

    int dw = w * 8 + 158 + (pw > 0 ? pw + 10 : 0);
    int dh = ph > 65 ? ph + 20 : 112;
    place(&dx, &dy, dw, dh);
    int px = dx + w * 8 + 161, py = dy + 11;
    int px2 = px + pw - 1, py2 = py + ph - 1;
    // Keeps the preview's frame on the screen when the box reaches the edge.
    if (px > ScrMaxX) px = ScrMaxX;
    if (py > ScrMaxY) py = ScrMaxY;
    if (px2 > ScrMaxX) px2 = ScrMaxX;
    if (py2 > ScrMaxY) py2 = ScrMaxY;

    begin_dialog(dx, dy, dw, dh);
    DrawScreenBoxHollow(dx + 10, dy + 28, dx + 241, dy + 41);
    DrawScreenText(dx + 10, dy + 8, "%s", prompt);
    if (pw > 0) {
        // The second fill sits one pixel up and to the left, leaving an edge of the first colour
        // at the right and bottom.
        rectfill(swapscreen, px, py, px2 + 1, py2 + 1, CURCOL);
        rectfill(swapscreen, px - 1, py - 1, px2, py2, VHG_DARKGRAY);
    }

    if (shown < 1) shown = 1;
    bool first = true;
    for (;;) {
        // Finds the first entry not below the typed text, which becomes the top row. Among ALPHA,
        // BETA and GAMMA, "B" gives 1 and is not exact.
        int i = 0;
        while (i < n && strcmp(names[i], name) < 0) i++;
        int exact = i < n && !strcmp(names[i], name);
        // Text beyond the last entry, such as "Z", gives n; the last entry is then shown.
        // Exactness is decided before this, so it is not affected.
        if (i > n - 1) i = n - 1;

        rectfill(swapscreen, dx + 10, dy + 48, dx + 10 + list_chars * 8, dy + 48 + shown * 10, bgui_face);
        SetColor(VHG_BLACK);
        char cut[300];
        for (int k = 0; k < shown && i + k < n; k++)
            DrawScreenText(dx + 10, dy + 48 + k * 10, "%s", strmiddle(cut, sizeof cut, names[i + k], list_chars));
        rectfill(swapscreen, dx + 11, dy + 29, dx + 240, dy + 40, CURCOL);
        SetColor(exact ? VHG_WHITE : bgui_face);
        int len_now = (int)strlen(name);
        if (len_now > well_chars)
            DrawScreenText(dx + 13, dy + 31, "<%s", name + len_now - (well_chars - 1));
        else
            DrawScreenText(dx + 13, dy + 31, "%s", name);
        // Runs on each pass, also while the text matches no entry, so the preview function must
        // look at `exact` before relying on the name.
        preview(px, py, name, exact);
        Show();

        int key = readkey();
        int c = key & 0xff, sc = (key >> 8) & 0x7f;
        if (first && printable(c)) memset(name, 0, m + 1);
        first = false;
        int len = (int)strlen(name);
        const char* go = nullptr;
        if (printable(c)) {
            if (len < m) {
                if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
                name[len] = (char)c;
                name[len + 1] = 0;
            }
        } else if (c == 8) {
            if (len > 0) name[len - 1] = 0;
        } else if (c == 9) {
            // Tab completes to the entry in the top row: "B" becomes "BETA".
            go = names[i];
        } else if (c == 13) {
            // Enter counts only on a full match, so the dialog ends with an entry's name or, after
            // Esc, with an empty one.
            if (exact) break;
        } else if (c == 27) {
            // Unlike in the string dialog, Esc empties the name and does not bring the old one
            // back.
            name[0] = 0;
            break;
        } else if (c == 0) {
            // The keys only choose a name to copy; the search at the top of the loop then moves
            // the list to it. With 30 entries and 10 shown, Page Down at 5 goes to 15 and does
            // nothing from 20 on.
            if (sc == KEY_DOWN && i < n - 1) go = names[i + 1];
            else if (sc == KEY_UP && i > 0) go = names[i - 1];
            else if (sc == KEY_PGDN && i < n - shown) go = names[i + shown];
            else if (sc == KEY_PGUP && i > shown) go = names[i - shown];
            else if (sc == KEY_PGUP && i > 0) go = names[0];
            else if (sc == KEY_END) go = names[n - 1];
            else if (sc == KEY_HOME) go = names[0];
        }
        if (go) {
            // m is at least the length of each entry, so the copy fits and a zero follows it.
            memset(name, 0, m + 1);
            memcpy(name, go, strlen(go));
        }
    }
    restore_screen();
    Show();
    discard_keys();
}

namespace {

// The project's folder as the file layer finds its files: "<project>/" when there is such a
// folder (the editor started from the folder above the project), else the current directory
// (started from inside the project, as the demo command does); "" for the current directory.
std::string project_folder() {
    if (path_is_dir(projectname)) return std::string(projectname) + "/";
    return "";
}

}  // namespace

void InputFileName(int, int, const char* prompt, int size, char* name) {
    KobModal modal;
    if (!name || size < 1) return;
    const std::string folder = project_folder();
    char path[1024];
    snprintf(path, sizeof path, "%s%s", folder.c_str(), name);
    // A name whose folder is gone opens the project's folder itself.
    const char* slash = strrchr(path, '/');
    // The piece tested includes the slash itself. A path without a slash lies in the current
    // directory and is not tested.
    if (slash && !path_is_dir(std::string(path, (size_t)(slash + 1 - path)).c_str())) snprintf(path, sizeof path, "%s", folder.c_str());
    // The project's folder as the selector names it, for the path relative to it.
    char top[1024];
    canonicalize_filename(top, folder.empty() ? "./" : folder.c_str(), sizeof top);
    size_t n = strlen(top);
    // The closing slash makes the comparison below stop at a folder's end: "/work/game" would also
    // match "/work/game2/a".
    if (n && top[n - 1] != '/' && n + 1 < sizeof top) strcat(top, "/");
    discard_keys();
    if (BITMAP* copy = gfx_copybitmap()) blit(swapscreen, copy, 0, 0, 0, 0, copy->w, copy->h);
    pointer_on_screen();
    // path is both the starting point and the result.
    int ok = bgui_file_select(prompt ? prompt : "", path, nullptr, sizeof path);
    pointer_back();
    if (ok) {
        ilog_quiet("old filename = %s\n", path);
        size_t t = strlen(top);
        // A choice inside the project is made relative to it: with top "/work/game/",
        // "/work/game/maps/a" becomes "maps/a". A top of just "/" is left out, and paths elsewhere
        // go through clean_path.
        if (t > 1 && strncmp(path, top, t) == 0)
            memmove(path, path + t, strlen(path + t) + 1);
        else
            clean_path(path);
        ilog_quiet("new filename = %s\n", path);
        snprintf(name, size, "%s", path);
    } else {
        // Cancelling empties the name, so a caller that wants to keep the old one must save it
        // first.
        name[0] = 0;
    }
    restore_screen();
    Show();
    discard_keys();
}

int Confirm(int, int, const char* line1, const char* line2) {
    KobModal modal;
    discard_keys();
    pointer_on_screen();
    int r = bgui_alert("Confirm:", line1, line2, "Yes", "No", 'Y', 'N');
    pointer_back();
    // The back buffer is not saved or restored here as in run_kit_dialog; Show copies it over the
    // screen again.
    Show();
    // Only the second button gives 0.
    return r == 2 ? 0 : 1;
}

// The first character of each label is its shortcut, 0 for a null label. Enter stands for the
// third button, index 2 counted from 0.
int Ask3(int, int, const char* line1, const char* line2, const char* b1, const char* b2, const char* b3) {
    const char* labels[3] = {b1, b2, b3};
    const int keys[3] = {b1 ? b1[0] : 0, b2 ? b2[0] : 0, b3 ? b3[0] : 0};
    return Ask(line1, line2, 3, labels, keys, 2);
}

void Notify(int, int, const char* line1, const char* line2) {
    KobModal modal;
    discard_keys();
    pointer_on_screen();
    bgui_alert("Alert:", line1, line2, "OK", nullptr, 67, 0);
    pointer_back();
    Show();
}

int NotifyList(const char* line1, const char* line2, int count, const char* const* entries) {
    KobModal modal;
    int fg = bgui_fg, face = bgui_face, bg = bgui_bg;
    list_names = entries;
    // A null array gives an empty list, so the getter never reads through it.
    list_count = entries && count > 0 ? count : 0;
    const int w = 620, h = 236;
    // Six controls and the closing entry.
    DIALOG dlg[7];
    memset(dlg, 0, sizeof dlg);
    int n = 0;
    dlg[n++] = {bgui_window_proc, 0, 0, w, h, fg, face, 0, 0, 0, 0, (void*)"Alert:", nullptr, nullptr};
    dlg[n++] = {bgui_text_proc, 0, 28, w, 12, fg, face, 0, 0, 1, 0, (void*)(line1 ? line1 : ""), nullptr, nullptr};
    dlg[n++] = {bgui_text_proc, 0, 42, w, 12, fg, face, 0, 0, 1, 0, (void*)(line2 ? line2 : ""), nullptr, nullptr};
    int list = n;
    dlg[n++] = {bgui_list_proc, 12, 60, w - 24, 132, fg, bg, 0, 0, 0, 0, (void*)list_getter, nullptr, nullptr};
    int go = n;
    dlg[n++] = {bgui_button_proc, w / 2 - 110, h - 32, 100, 20, fg, face, 'g', 0, 0, 0, (void*)"Go to", nullptr, nullptr};
    int ok = n;
    dlg[n++] = {bgui_button_proc, w / 2 + 10, h - 32, 100, 20, fg, face, 13, 0, 0, 0, (void*)"OK", nullptr, nullptr};
    dlg[n] = {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};

    // The focus starts on OK, not on the list.
    int ret = run_kit_dialog(dlg, ok);
    int chosen = dlg[list].d1;
    // An index is returned only when "Go to" or the list itself ended the dialog; the selection is
    // ignored after OK or Esc.
    if ((ret == go || ret == list) && chosen >= 0 && chosen < list_count) return chosen;
    return -1;
}

int Ask(const char* line1, const char* line2, int count, const char* const* buttons, const int* keys, int enter) {
    KobModal modal;
    discard_keys();
    pointer_on_screen();
    // `enter` counts from 0 while the kit counts buttons from 1, hence the + 1.
    int r = bgui_question("Confirm:", line1, line2, count, buttons, keys, enter + 1);
    pointer_back();
    Show();
    return r;
}

int ChooseInList(const char* line1, int count, const char* const* entries, int* index, int buttons,
                 const char* const* labels, const int* keys) {
    KobModal modal;
    int fg = bgui_fg, face = bgui_face, bg = bgui_bg;
    list_names = entries;
    list_count = entries && count > 0 ? count : 0;
    // At least one button is always made, so labels needs at least one entry. Three is the most
    // that fits dlg with the window, text, list and closing entry.
    if (buttons < 1) buttons = 1;
    if (buttons > 3) buttons = 3;
    const int w = 636, h = 260;
    DIALOG dlg[8];
    memset(dlg, 0, sizeof dlg);
    int n = 0;
    dlg[n++] = {bgui_window_proc, 0, 0, w, h, fg, face, 0, 0, 0, 0, (void*)"", nullptr, nullptr};
    dlg[n++] = {bgui_text_proc, 0, 12, w, 12, fg, face, 0, 0, 1, 0, (void*)(line1 ? line1 : ""), nullptr, nullptr};
    int list = n;
    int sel = index && *index >= 0 && *index < list_count ? *index : 0;
    dlg[n++] = {bgui_list_proc, 8, 30, w - 16, 188, fg, bg, 0, 0, sel, 0, (void*)list_getter, nullptr, nullptr};
    int first = n;
    // Centres the row of buttons: three take 3 * 120 + 2 * 16 = 392 of 636 pixels, so the first
    // starts at 122 and the others follow 136 apart.
    const int bw = 120, gap = 16, bx = (w - buttons * bw - (buttons - 1) * gap) / 2;
    for (int i = 0; i < buttons; i++)
        dlg[n++] = {bgui_button_proc, bx + i * (bw + gap), h - 32, bw, 20, fg, face, keys ? keys[i] : 0, 0, 0, 0,
                    (void*)labels[i], nullptr, nullptr};
    dlg[n] = {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    int ret = run_kit_dialog(dlg, list);
    // Written back however the dialog ended, Esc included, so the caller can reopen the list at
    // the same entry.
    if (index) *index = dlg[list].d1;
    // Picking an entry in the list counts as the first button; with nothing to pick it counts as
    // the last, as Esc does.
    if (ret == list) return list_count > 0 ? 1 : buttons;
    // Buttons are numbered from 1 in the result.
    if (ret >= first && ret < first + buttons) return ret - first + 1;
    return buttons;   // Esc
}
