// The real editor on the demo map in Xvfb: the Objects mode places an object through the type
// chooser, the save writes it to the object file, and a picked object is deleted again.
#include <string>
#include <vector>

#include "tests/harness/editor_gui.h"

namespace {

using edh::occurrences;
using edh::slurp;

class ObjectsGui : public edh::EditorGuiTest {
protected:
    // F2 and Enter: map 1 is saved (the boot log says when all of it is).
    void save() {
        int before = occurrences(boot_log(), "Map 1 saved\n");
        ASSERT_TRUE(changes([&] { key("F2"); }, 160, 200, 320, 80)) << "no save question";
        key("Return");
        ASSERT_TRUE(wait_log_count("Map 1 saved\n", before)) << boot_log();
    }
    // The "type" lines of an object file, in order.
    static std::vector<std::string> types(const std::string& mz1) {
        std::vector<std::string> lines;
        for (size_t p = mz1.find("\ttype "); p != std::string::npos; p = mz1.find("\ttype ", p + 1))
            lines.push_back(mz1.substr(p, mz1.find('\n', p) + 1 - p));
        return lines;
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
    // Every object keeps its template's own spelling although the chooser lists names in capitals.
    EXPECT_EQ(occurrences(saved, "type barrel\n"), barrels + 1) << saved;
    EXPECT_NE(saved.find("type barrel\n\t\tat 4 4\n"), std::string::npos) << saved;
    EXPECT_EQ(types(saved).size(), types(before).size() + 1) << saved;
    for (const std::string& t : types(before)) EXPECT_NE(saved.find(t), std::string::npos) << t << saved;

    // Insert again places the current type under the pointer without asking.
    point(32 + 32 + 16, 72 + 16);
    ASSERT_TRUE(changes([&] { key("Insert"); }, 64, 72, 32, 32)) << "nothing inserted";
    // Pick the one at the centre (the panel shows where it is) and delete it.
    point(32 + 4 * 32 + 16, 72 + 4 * 32 + 16);
    ASSERT_TRUE(changes([&] { click(1); }, 290, 250, 350, 220)) << "not picked";
    ASSERT_TRUE(changes([&] { key("Delete"); }, 32, 72, 256, 256)) << "not deleted";
    save();
    saved = slurp(demo + "0001.mz1");
    EXPECT_EQ(saved.find("at 4 4\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("type barrel\n\t\tat 1 0\n"), std::string::npos) << saved;
    EXPECT_NE(boot_log().find("(Type: barrel)\n"), std::string::npos) << boot_log();

    ASSERT_TRUE(changes([&] { key("Escape"); }, 160, 200, 320, 80)) << "no quit question";
    ASSERT_TRUE(changes([&] { key("y"); }, 160, 200, 320, 80)) << "no save question";
    key("Escape");
    EXPECT_EQ(wait_exit(20), 0) << boot_log() << out() << err();
}

}  // namespace
