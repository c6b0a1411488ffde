/*
 * Builds a small project from text and generated pictures, loads it and puts the focus on objects,
 * then lets tests compare text on the back buffer with a fresh rendering.
 */
#include "tests/editor_properties/fixture.h"

#include "compiler/compiler.h"
#include "editor/modes.h"
#include "media/media.h"
#include "tests/common/files.h"

namespace {

// The script path and picture names must match the files SetUp passes to make_project.
const char* kResources =
    "SECTION: sprites\n"
    "grass grass.cel\n"
    "box box.cel\n"
    "SECTION: sequences\n"
    "quickname grass_s grass\n"
    "quickname box_s box\n"
    "SECTION: tiles\n"
    "name grass\n"
    "sequence grass_s\n"
    "SECTION: scripts\n"
    "scripts/a.pe\n"
    "SECTION: characters\n"
    "name chest\ndown box_s\nup box_s\nleft box_s\nright box_s\n"
    "name guard\ndown box_s\nup box_s\nleft box_s\nright box_s\n"
    "name coin\ndown box_s\nup box_s\nleft box_s\nright box_s\n"
    "name rock\ndown box_s\nup box_s\nleft box_s\nright box_s\nhp 12\nIfUsed opendoor\ndecorative\n";

// Functions in file order: wander (activity), opendoor, secret (private), Sleep (activity), greet.
const char* kScript =
    "function wander\n  activity\nend\n"
    "function opendoor\nend\n"
    "function secret\n  private\nend\n"
    "function Sleep\n  activity\nend\n"
    "function greet\nend\n";

}  // namespace

void PropertiesTest::SetUp() {
    // A fatal failure in a helper returns only from that helper; the wrapper stops SetUp too.
    ASSERT_NO_FATAL_FAILURE(EditorTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(make_project("ed_props", "tst", kResources,
                                         {{"scripts/a.pe", kScript},
                                          {"grass.cel", edtest::cel_picture(32, 32, 60)},
                                          {"box.cel", edtest::cel_picture(32, 32, 100)}}));
    ASSERT_NO_FATAL_FAILURE(load_at(16));
    // One entry per function in kScript; tests rely on that order, with index 3 being Sleep.
    ASSERT_EQ(PEtot, 5);
    focus = FOCUS_OBJECTS;
}

// Pixels are compared only as c or not c, and nothing outside the text's box is checked.
bool PropertiesTest::shows(int x, int y, const char* text, int c) {
    int w = text_length(font, text), h = text_height(font);
    BITMAP* want = create_bitmap_ex(bitmap_color_depth(swapscreen), w, h);
    // The background must differ from c, or every pixel would count as text: 1 for c = 0,
    // otherwise 0.
    clear_to_color(want, c == 0 ? 1 : 0);
    textout_ex(want, font, text, 0, 0, c, -1);
    bool same = true;
    for (int j = 0; j < h && same; j++)
        for (int i = 0; i < w && same; i++)
            same = (getpixel(want, i, j) == c) == (getpixel(swapscreen, x + i, y + j) == c);
    destroy_bitmap(want);
    return same;
}
