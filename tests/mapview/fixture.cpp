/*
 * Builds the project that each map-view test draws from: a resource script held as text and a set
 * of generated pictures, one for each file the script names. The script refers to its parts by
 * name in a chain, from template or tile to sequence to sprite to picture file, so a renamed entry
 * must be changed at each link. Setup runs base fixture, project, then load, and a fatal failure
 * in one step skips the rest.
 */
#include "tests/mapview/fixture.h"

#include <string>

#include "tests/common/files.h"

namespace {

std::string resources_text() {
    std::string t =
        "SECTION: sprites\n"
        "grass grass.cel\n"
        "sand sand.cel\n"
        "water1 water1.cel\n"
        "water2 water2.cel\n"
        "water3 water3.cel\n"
        "box box.cel\n"
        "crate crate.cel\n"
        "big big.cel\n"
        "long long.cel\n"
        "dot dot.cel\n"
        "SECTION: sequences\n"
        "quickname grass_s grass\n"
        "quickname sand_s sand\n"
        "name water_s\n"
        "speed 2\n"
        "framelist:\n"
        "water1\n"
        "water2\n"
        "water3\n"
        "end\n"
        "quickname box_s box\n"
        "quickname crate_s crate\n"
        "quickname big_s big\n"
        "quickname long_s long\n"
        "name lamp_s\n"
        "overlay dot\n"
        "translucency 128\n"
        "framelist:\n"
        "box\n"
        "end\n"
        "name post_s\n"
        "overlay dot\n"
        "post_overlay\n"
        "framelist:\n"
        "box\n"
        "end\n"
        "SECTION: tiles\n"
        "name grass\n"
        "sequence grass_s\n"
        "name sand\n"
        "sequence sand_s\n"
        "name water\n"
        "sequence water_s\n"
        "SECTION: rooftiles\n"
        "roof.cel\n"
        "SECTION: lightmaps\n"
        "light1.cel\n"
        "light2.cel\n"
        "SECTION: characters\n";
    // These templates land in the characters section because its heading ends the text above. Each
    // takes the sequence named after it, so "lamp" needs "lamp_s".
    for (const char* name : {"box", "crate", "big", "long", "lamp", "post"})
        t += edtest::template_text(name, (std::string(name) + "_s").c_str());
    return t;
}

}  // namespace

void MapViewTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(EditorTest::SetUp());
    using edtest::cel_colour;
    // The tests tell sprites apart by colour, so the colours must stay distinct. Sizes matter too:
    // "big", 70 pixels wide and anchored two 32-pixel squares left of the view, shows 70 - 64 = 6
    // columns; "long" anchored ten squares left shows 360 - 320 = 40.
    ASSERT_NO_FATAL_FAILURE(make_project("ed_mapview", "tst", resources_text(),
                                         {{"grass.cel", cel_colour(32, 32, 0, 40, 0)},
                                          {"sand.cel", cel_colour(32, 32, 63, 63, 0)},
                                          {"water1.cel", cel_colour(32, 32, 0, 0, 63)},
                                          {"water2.cel", cel_colour(32, 32, 0, 63, 63)},
                                          {"water3.cel", cel_colour(32, 32, 63, 63, 63)},
                                          {"box.cel", cel_colour(32, 32, 63, 0, 0)},
                                          {"crate.cel", cel_colour(32, 32, 40, 0, 63)},
                                          {"big.cel", cel_colour(70, 40, 63, 32, 0)},
                                          {"long.cel", cel_colour(360, 32, 32, 32, 63)},
                                          {"dot.cel", cel_colour(8, 8, 63, 63, 32)},
                                          {"roof.cel", cel_colour(32, 32, 32, 0, 32)},
                                          {"light1.cel", edtest::cel_picture(32, 32, 100)},
                                          {"light2.cel", edtest::cel_picture(16, 16, 30)}}));
    // Comes last because it loads the project made above; 16 bits matches the 5-6-5 colour
    // comparisons in the tests.
    ASSERT_NO_FATAL_FAILURE(load_at(16));
}
