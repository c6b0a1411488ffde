// The editor in memory, for the in-process tests of its modes and operations: a project in a
// scratch directory (written from a resource script and files, or the demo copied), its resources
// loaded for real at a chosen colour depth, a map (w x h squares of tile 0, or one of the project's
// maps read from its files), the view canvases and the back buffer as memory bitmaps, the toolkit on
// the back buffer, keys typed through the library's keyboard hooks and clicks through its mouse
// words, dispatched by the real toolkit. The dialogs answer from scripts where a test asks for it,
// and the undo history watches when a test starts it.
//
// A test program links ed_test_editor (tests/common/CMakeLists.txt); one whose alert boxes answer
// from a script links ed_test_alerts as well.
#pragma once

#include <allegro.h>
#include <gtest/gtest.h>

#include <deque>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/files.h"

struct IG_BUTTON;
struct OBJECT;

namespace edtest {

// readkey values (scan code in bits 8..15, the character in bits 0..7).
constexpr int kEnter = (KEY_ENTER << 8) | 13;
constexpr int kEsc = (KEY_ESC << 8) | 27;
// The key of a character: letters of either case, digits, space, ':', '-' and '_' (the minus key);
// '\n' is Enter and '\b' Backspace.
int key_of(char c);

// An alert box of the toolkit's dialog kit as it was shown.
struct Alert {
    std::string title, line1, line2;
    bool operator==(const Alert& o) const {
        return title == o.title && line1 == o.line1 && line2 == o.line2;
    }
};
std::ostream& operator<<(std::ostream& os, const Alert& a);
Alert confirm(const char* line1, const char* line2 = "");  // title "Confirm:"
Alert notice(const char* line1, const char* line2 = "");   // title "Alert:"

// The lines of a template (resource script, characters section) drawn by one sequence in every
// direction, followed by `extra` lines.
std::string template_text(const char* name, const char* sequence, const char* extra = "");

// Inserts `extra` at the end of the section that starts with the line `section` (just before the
// next "SECTION:" line, or at the end of the text).
std::string add_to_section(std::string text, const std::string& section, const std::string& extra);

class EditorTest : public ::testing::Test {
public:
    // Scripted answers of the property screens' dialogs (with scripted_dialogs set): confirmations
    // (1 yes, 0 no), list choices ("" cancels) and file names ("" cancels), taken in order; what
    // each dialog was asked: "confirm: l1 / l2", "notify: l1 / l2", "pick: prompt [start] a,b,c",
    // "file: prompt [start]". A confirmation, list or file name asked for without an answer fails
    // the test.
    static std::deque<int> confirms;
    static std::deque<std::string> picks;
    static std::deque<std::string> files;
    static std::vector<std::string> asked;

protected:
    // Choices of the fixture, made in its constructor.
    bool scripted_dialogs = false;  // the property screens' dialogs answer from the scripts above
    // Whether keypressed() says so while typed keys wait, as a console question and the editor's
    // own loop want (the drawn dialogs then drop them, as they drop keys typed before they opened).
    // It may be changed at any time.
    bool keys_show_as_pressed = false;
    // Whether reading more keys than were typed (readkey then gives Esc) is no fault.
    bool reading_past_keys_allowed = false;

    // Allegro without a display, the keyboard hooks, the editor's state as at start-up, nothing
    // loaded. The fixture's own SetUp then makes a project and loads it.
    void SetUp() override;
    // Frees everything and leaves the scratch directory. Fails the test for keys typed but never
    // read, keys read beyond those typed, and alert or dialog answers left unused or missing.
    void TearDown() override;

    // ---------------------------------------------------------------- the project

    // Enters a fresh scratch directory (/tmp/<prefix>_...; HOME points there until TearDown)
    // holding the project folder `project`: the resource script "resource.txt" and the files,
    // named inside the project folder. Fatal stops throw (see edtest::Stop), the boot log starts
    // there and the progress output is captured.
    void make_project(const char* prefix, const char* project, const std::string& resources,
                      const std::vector<std::pair<std::string, std::string>>& files = {});
    // The same with a copy of the demo project of the repository.
    void copy_demo(const char* prefix);
    // Writes the resource script again (it is read at the next load).
    void write_resources(const std::string& text);

    // A fresh run on the written project at bpp bits a pixel: the world, the resource tables and
    // the modes' state forgotten; the resource script loaded; the view canvases, the back buffer
    // (filled with panel_colour) and the markers (eyesore_colour, warning_colour) made; the
    // darkening routine chosen; a w x h map of tile 0 with the view at 0, 0; the toolkit started
    // again with no mode on screen; the progress output emptied. May be called again.
    void load_at(int bpp, int w = 20, int h = 20);
    // The same at 16 bits with the project's map `number` read from its files (the script
    // functions bound first, as the editor does); the map must ask no question.
    void load_map(int number);
    // The project's resource script as it was made, with `extra` added at the end of sections
    // (pairs of section line and lines), written and loaded at 16 bits with a w x h map.
    void reload_with(const std::vector<std::pair<std::string, std::string>>& extra, int w = 20, int h = 20);

    // The undo history watches from now on until TearDown.
    void watch_undo();

    // ---------------------------------------------------------------- input

    // One dispatch step with the pointer at (px, py) in the toolkit's coordinates and the buttons
    // pressed (1 left, 2 right, 3 both), `shifts` the key_shifts bits held meanwhile. A control that
    // repeats (the view, the strips) runs with the buttons held, as in a stroke; any other waits for
    // their release, and they are let go once the step has read them, so that the wait ends at once
    // and the dialogs its callback opens see them up.
    void click(int px, int py, int buttons = 1, int shifts = 0);
    // Clicks the control showing `label` (the n-th of them, from 0).
    void press(const std::string& label, int buttons = 1, int n = 0);
    // One dispatch step with the key (a scan code) waiting, typed with the key_shifts bits held.
    void key(int scancode, int shifts = 0);
    // One dispatch step with the pointer at (px, py) and no button held.
    void hover(int px, int py);
    // The callback of the control a dispatch step would give a click at (px, py) with the button
    // (the first in use there with a callback for it), called without a dispatch step: no drawing,
    // no wait for a release. False when no control takes the click.
    bool call_at(int px, int py, int button = 1);
    // The toolkit's pointer over view cell (c, r).
    void point_at(int c, int r);
    // Keys that readkey gives from now on, in order (readkey values), or the keys of a text.
    void type(const std::vector<int>& keys);
    void type_text(const std::string& text);
    int keys_left() const;
    std::deque<int>& typed_keys();  // the keys typed and not read yet, first to come first
    // Answers of the coming alert boxes, in order: true for the first button ("Yes", "OK"). An
    // alert nobody expected is answered with its last button, as Esc would, and fails the test.
    void answer(const std::vector<bool>& yes);
    // The alert boxes shown since the last call, which forgets them.
    std::vector<Alert> alerts();

    // ---------------------------------------------------------------- the toolkit and the screen

    // Index of the control showing `label` (the n-th of them; a toggle shows its alternate text
    // while its value is non-zero; regions do not count), or -1.
    int control(const std::string& label, int n = 0) const;
    // The label of the control whose top-left corner is (px, py) ("?" when there is none).
    std::string label_at(int px, int py) const;
    int back(int px, int py) const;                   // a pixel of the back buffer
    int count(int x0, int y0, int w, int h, int c) const;  // pixels of colour c in its rectangle
    int at(int px, int py) const;                     // a pixel of the view canvas
    int cell(int c, int r) const { return at(32 * c + 16, 32 * r + 16); }  // middle of cell (c, r)
    // Dispatch points of a view cell and of a slot of the tile strip.
    static int cell_x(int c) { return 32 * c + 40; }
    static int cell_y(int r) { return 32 * r + 80; }
    static int slot_x(int i) { return 33 + 34 * i + 16; }
    // Colour of the top-left pixel of a sprite's picture, and of roof tile 1's, at the current depth.
    int sprite_colour(const char* sprite) const;
    int roof_colour() const;

    // ---------------------------------------------------------------- the map and the world

    int tile(int x, int y) const;
    void set_tile(int x, int y, int tile);
    void fill_map(int tile);
    int tile_number(const char* name) const;
    // An object of a template placed at the end of square (x, y)'s chain, or put into a pocket.
    OBJECT* put(const char* type, int x, int y);
    OBJECT* put_in(const char* type, OBJECT* container);
    // The objects of square (x, y)'s chain and of a pocket, first to last.
    std::vector<OBJECT*> chain(int x, int y) const;
    std::vector<OBJECT*> pocket(const OBJECT* container) const;
    int live_objects() const;     // IS_ON objects of MasterList
    std::string out() const;      // the progress output since the load (or the last clearing)
    std::string boot_log() const; // the boot log file so far

    int eyesore_colour = 0, warning_colour = 0, panel_colour = 0;
    ScratchDir scratch;

private:
    IG_BUTTON* taker(int px, int py, int buttons) const;  // the control a click goes to, or null
    void enter(const char* prefix, const char* project);
    void use_depth_of_run(int bpp);
    void forget_world();
    void start_screen(int bpp);

    std::string resources_;
    std::string home_;
    bool entered_ = false;  // the scratch directory entered, HOME pointed there
    bool had_home_ = false;
    bool watching_ = false;
};

}  // namespace edtest
