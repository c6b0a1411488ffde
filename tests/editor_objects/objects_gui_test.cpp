// The real editor on the demo map in Xvfb: the Objects mode places an object through the type
// chooser, the save writes it to the object file, and a picked object is deleted again.
#include <string>

#include "tests/harness/editor_gui.h"

namespace {

using edh::occurrences;
using edh::slurp;

class ObjectsGui : public edh::EditorGuiTest {
protected:
    // F2 and Enter: map 1 is saved.
    void save() {
        ASSERT_TRUE(changes([&] { key("F2"); }, 160, 200, 320, 80)) << "no save question";
        key("Return");
        ASSERT_TRUE(wait_log("Saving map 1\n")) << boot_log();
        wait_screen_still();
    }
};

TEST_F(ObjectsGui, InsertThroughTheChooserSaveAndDelete) {
    std::string before = slurp(demo + "0001.mz1");
    int barrels = occurrences(before, "type barrel\n");
    start_editor();
    ASSERT_TRUE(changes([&] { key("3"); }, 300, 380, 340, 80)) << "no Objects panel";

    // Insert with no current type: a new object at the view's centre and the type chooser.
    point(32 + 16, 72 + 16);
    ASSERT_TRUE(changes([&] { key("Insert"); }, 160, 140, 320, 200)) << "no type chooser";
    for (const char* k : {"b", "a", "r", "r", "e", "l"}) key(k);
    ASSERT_TRUE(changes([&] { key("Return"); }, 160, 140, 320, 200)) << "the chooser stayed";
    save();
    std::string saved = slurp(demo + "0001.mz1");
    EXPECT_EQ(slurp(demo + "0001.bak"), before);
    EXPECT_EQ(occurrences(saved, "type BARREL\n"), barrels + 1) << saved;
    EXPECT_NE(saved.find("type BARREL\n\t\tat 4 4\n"), std::string::npos) << saved;

    // Insert again places the current type under the pointer without asking.
    point(32 + 32 + 16, 72 + 16);
    key("Insert");
    wait_screen_still();
    // Pick the one at the centre and delete it.
    point(32 + 4 * 32 + 16, 72 + 4 * 32 + 16);
    click(1);
    wait_screen_still();
    key("Delete");
    wait_screen_still();
    save();
    saved = slurp(demo + "0001.mz1");
    EXPECT_EQ(saved.find("at 4 4\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("type BARREL\n\t\tat 1 0\n"), std::string::npos) << saved;
    EXPECT_NE(boot_log().find("(Type: BARREL)\n"), std::string::npos) << boot_log();

    key("Escape");
    wait_screen_still();
    key("y");
    wait_screen_still();
    key("Escape");
    EXPECT_EQ(wait_exit(20), 0) << boot_log() << out() << err();
}

}  // namespace
