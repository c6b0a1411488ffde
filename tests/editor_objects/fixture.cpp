/*
 * Builds the small project that the Objects mode tests run on. SetUp runs the base fixture first,
 * then creates the project from the resource script assembled here and four generated pictures,
 * and loads it last, because loading needs those files. Each step is wrapped so that a fatal
 * failure in it ends SetUp before the next one starts.
 */
#include "tests/editor_objects/fixture.h"

#include <string>

#include "tests/common/files.h"

namespace {

std::string resources_text() {
    std::string t =
        "SECTION: sprites\n"
        "grass grass.cel\n"
        "box box.cel\n"
        "boxn boxn.cel\n"
        "big big.cel\n"
        "SECTION: sequences\n"
        "quickname grass_s grass\n"
        "quickname box_s box\n"
        "quickname boxn_s boxn\n"
        "quickname big_s big\n"
        "SECTION: tiles\n"
        "name grass\n"
        "sequence grass_s\n"
        "SECTION: characters\n";
    // Only up uses boxn_s, so a turn to the north shows as a change of sequence.
    t += "name barrel\ndown box_s\nup boxn_s\nleft box_s\nright box_s\nhp 7\n";
    using edtest::template_text;
    // The chest's contents are listed box first, then barrel; tests rely on that order.
    t += template_text("box", "box_s") + template_text("chest", "box_s", "container\ncontains box\ncontains barrel\n") +
         template_text("coin", "box_s", "quantity 5\n") + template_text("big", "big_s") +
         template_text("rock", "box_s", "solid\n") + template_text("marker", "box_s", "system\n") +
         template_text("vase", "box_s", "decorative\n");
    return t;
}

}  // namespace

void ObjectsTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(EditorTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(make_project("ed_objects", "obj", resources_text(),
                                         {{"grass.cel", edtest::cel_picture(32, 32, 20)},
                                          {"box.cel", edtest::cel_picture(32, 32, 60)},
                                          {"boxn.cel", edtest::cel_picture(32, 32, 90)},
                                          {"big.cel", edtest::cel_picture(70, 40, 120)}}));
    ASSERT_NO_FATAL_FAILURE(load_at(16));
}
