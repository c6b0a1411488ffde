// The recovery journal belongs to one map and one editor, with the real editor: a journal made
// from the folder above the project is the one the editor finds inside it, and the other way
// round, until the map's files change (then it is set aside, never replayed); a second editor on
// the same map stops before loading; saving over a map sets that map's journal aside; a prefab
// that a read-only folder cannot take is reported and kept.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/editor_gui/fixture.h"

using namespace edgui;
namespace fs = std::filesystem;

namespace {

int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int STRIP_Y = 416;

class OneMapGui : public EditorGui {
protected:
    const std::string question = "Unsaved changes to map 1 were found. Restore them?";

    std::vector<std::string> recovery_files(const std::string& suffix) {
        std::vector<std::string> v;
        std::string dir = home + "/.kob/recovery";
        if (!fs::exists(dir)) return v;
        for (auto& e : fs::directory_iterator(dir)) {
            std::string n = e.path().filename().string();
            if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                v.push_back(e.path().string());
        }
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string journal_of(int map) {
        char part[16];
        snprintf(part, sizeof part, ".%04d.", map);
        for (const std::string& j : recovery_files(".journal"))
            if (j.find(part) != std::string::npos) return j;
        return "";
    }

    // The editor started in the project folder itself (as scripts/open-demo.sh does) instead of
    // the folder above it.
    void start_inside(const std::vector<std::string>& args = {"-vx"}) {
        std::string command = "cd demo && exec '" + std::string(ED_BINARY_DIR) + "/ed'";
        for (const std::string& a : args) command += " " + a;
        pointed_x = pointed_y = -1;
        start("/bin/sh", {"-c", command});
    }
    // Up to the editor's window once start-up is done.
    void started() {
        ASSERT_TRUE(wait_log("Init Random Number Generator\n", 60)) << boot_log() << out() << err();
        ASSERT_TRUE(wait_window(20, "Kob World Editor - map [0-9]+( \\*)?")) << boot_log();
        wait_screen_still();
    }
    // Start-up with the journal question answered.
    void answering(char answer) {
        ASSERT_TRUE(wait_log(question, 60)) << boot_log() << out() << err();
        ASSERT_TRUE(wait_window(20)) << boot_log();
        key(std::string(1, answer));
        ASSERT_NO_FATAL_FAILURE(started());
    }

    // Background mode, tile `tile` on the left button, square (c, r) of the view painted with it;
    // waits until map `map`'s journal holds the change.
    void paint(int c, int r, int tile, int map = 1) {
        ASSERT_TRUE(changes([&] { key("2"); }, 32, 400, 576, 32, false)) << "no tile strip";
        changes([&] { click_at(strip_x(tile), STRIP_Y, 1); }, 400, 192, 32, 32, false);
        std::string before = journal_of(map).empty() ? "" : slurp(journal_of(map));
        click_at(cell_x(c), cell_y(r), 1);
        ASSERT_TRUE(wait_until([&] { return !journal_of(map).empty() && slurp(journal_of(map)) != before; }))
            << "the change was not journaled";
    }
    void kill_editor() {
        send_signal(SIGKILL);
        EXPECT_EQ(wait_exit(10), 128 + SIGKILL);
    }
};

// A journal made from the folder above the project is offered when the editor starts inside it
// (and the other way round) while the map's files are unchanged; once they changed, it is set
// aside from either folder, said on the screen and in the boot log, and never replayed.
TEST_F(OneMapGui, AJournalBelongsToTheMapsFilesFromEitherFolder) {
    std::string map = slurp(demo + "0001.map");
    int tile = tile_at(map, 1, 1) == 2 ? 3 : 2;
    start_editor();
    ASSERT_NO_FATAL_FAILURE(paint(1, 1, tile));
    kill_editor();

    // Inside the project: offered and restored; the journal goes on from there.
    start_inside();
    ASSERT_NO_FATAL_FAILURE(answering('y'));
    ASSERT_NO_FATAL_FAILURE(paint(2, 2, tile));
    kill_editor();
    ASSERT_EQ(recovery_files(".journal").size(), 1u) << "a second journal for the same map";

    // Above it again: offered again; "n" sets it aside.
    start_ed({"-vx"});
    ASSERT_NO_FATAL_FAILURE(answering('n'));
    EXPECT_EQ(recovery_files(".set-aside").size(), 1u);
    quit("Escape");
    EXPECT_EQ(slurp(demo + "0001.map"), map);

    // The files changed since: a journal made above them, then one made inside, each set aside
    // unasked at the next start, from the other folder.
    for (bool above : {true, false}) {
        SCOPED_TRACE(above ? "made above, started inside" : "made inside, started above");
        if (above)
            start_ed({"-vx"});
        else
            start_inside();
        ASSERT_NO_FATAL_FAILURE(started());
        ASSERT_NO_FATAL_FAILURE(paint(3, 3, tile));
        kill_editor();
        std::string journal = slurp(journal_of(1));
        spit(demo + "0001.mz1", slurp(demo + "0001.mz1") + "\n");
        size_t aside = recovery_files(".set-aside").size();
        if (above)
            start_inside();
        else
            start_ed({"-vx"});
        ASSERT_TRUE(wait_log("were made to other files", 60)) << boot_log() << out() << err();
        ASSERT_TRUE(wait_window(20)) << boot_log();
        ASSERT_TRUE(comes_up("Press any key to go on.")) << "not said on the screen";
        EXPECT_EQ(boot_log().find(question), std::string::npos) << "asked";
        key("y");
        ASSERT_NO_FATAL_FAILURE(started());
        EXPECT_EQ(boot_log().find("Restored the unsaved changes"), std::string::npos) << "replayed";
        std::vector<std::string> now = recovery_files(".set-aside");
        ASSERT_EQ(now.size(), aside + 1);
        bool kept = false;
        for (const std::string& f : now) kept = kept || slurp(f) == journal;
        EXPECT_TRUE(kept) << "the journal was not set aside as it was";
        save();
        EXPECT_EQ(tile_at(slurp(demo + "0001.map"), 3, 3), tile_at(map, 3, 3)) << "the change came back";
        quit("Escape");
    }
}

// One editor per map: a second one stops before loading, with the first one's process number on
// the console and in the boot log, and status 1; the first goes on. Once the first is killed, a
// new one starts and offers what it left.
TEST_F(OneMapGui, ASecondEditorOnTheSameMapStops) {
    std::string map = slurp(demo + "0001.map");
    int tile = tile_at(map, 4, 4) == 2 ? 3 : 2;
    start_editor();
    ASSERT_NO_FATAL_FAILURE(paint(4, 4, tile));
    std::string journal = slurp(journal_of(1));
    std::string output;
    int status = edh::run_shell("cd '" + work + "' && HOME='" + home + "' DISPLAY=" + display + " '" +
                                    ED_BINARY_DIR + "/ed' -vx",
                                60, &output);
    const std::string message = "Map 1 is open in another editor (process " + std::to_string(pid()) + ").";
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find(message), std::string::npos) << output;
    EXPECT_NE(boot_log().find(message), std::string::npos) << boot_log();
    EXPECT_EQ(boot_log().find("Opening map"), std::string::npos) << "it loaded the map";
    EXPECT_EQ(output.find(question), std::string::npos) << "it offered the first one's journal";
    ASSERT_TRUE(running());
    EXPECT_EQ(slurp(journal_of(1)), journal) << "the journal was touched";
    kill_editor();
    // The lock went with the killed process.
    start_ed({"-vx"});
    ASSERT_NO_FATAL_FAILURE(answering('y'));
    save();
    EXPECT_EQ(tile_at(slurp(demo + "0001.map"), 4, 4), tile);
    quit("Escape");
}

// Saving as map 2 when map 2 has a journal of unsaved changes (a killed run of its own) sets that
// journal aside first, with a notice and a boot-log line: it is never cut down or written into.
TEST_F(OneMapGui, SavingAsAMapThatHasAJournalSetsItAside) {
    start_editor({"-vx", "-map", "2"});
    ASSERT_NO_FATAL_FAILURE(paint(1, 1, 2, 2));
    kill_editor();
    std::string journal2 = slurp(journal_of(2));
    start_editor();
    ASSERT_NO_FATAL_FAILURE(paint(5, 5, 3));
    ASSERT_TRUE(key_opens_dialog("F2")) << "no save question";
    type("2");
    key("Return");
    ASSERT_TRUE(comes_up("Map 2 exists. Replace its four files?")) << "not asked";
    answer("y");
    ASSERT_TRUE(comes_up("Map 2 had unsaved changes from another run.")) << "no notice";
    answer("Return");
    ASSERT_TRUE(wait_log("Map 2 saved\n")) << boot_log();
    EXPECT_NE(boot_log().find("Map 2 has a journal of unsaved changes"), std::string::npos) << boot_log();
    // Editing map 2 now: its journal starts anew, the old one stays set aside as it was.
    ASSERT_NO_FATAL_FAILURE(paint(6, 6, 2, 2));
    bool kept = false;
    for (const std::string& f : recovery_files(".set-aside")) kept = kept || slurp(f) == journal2;
    EXPECT_TRUE(kept) << "map 2's journal was not kept as it was";
    EXPECT_NE(slurp(journal_of(2)).substr(0, 100), journal2.substr(0, 100));
    quit("Escape");
}

// A read-only bind mount of the work directory over itself, undone when the test ends.
struct ReadOnly {
    std::string dir;
    bool ok = false;
    explicit ReadOnly(const std::string& d) : dir(d) {
        ok = mount(d.c_str(), d.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (ok && mount(nullptr, d.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            umount2(d.c_str(), MNT_DETACH);
            ok = false;
        }
    }
    void undo() {
        if (ok) umount2(dir.c_str(), MNT_DETACH);
        ok = false;
    }
    ~ReadOnly() { undo(); }
};

// "Get prefab" in a folder that cannot take prefab.dat says so, naming the file and the reason, and
// the prefab stays in memory: "Put prefab" after a change of mode stamps it, not the old file.
TEST_F(OneMapGui, APrefabThatCannotBeWrittenIsReportedAndKept) {
    std::string map = slurp(demo + "0001.map");
    std::string old(128, '\0');
    for (int i = 0; i < 64; i++) old[2 * i] = 1;   // an old prefab of tile 1
    spit(work + "/prefab.dat", old);
    ReadOnly ro(work);
    if (!ro.ok) GTEST_SKIP() << "no read-only bind mount here (needs root)";
    start_editor();
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 400, 576, 32, false)) << "no tile strip";
    ASSERT_TRUE(key_opens_dialog("c")) << "Get prefab failed silently";
    point(630, 300);   // (the pointer off the notice's text)
    EXPECT_TRUE(comes_up("prefab.dat: Read-only file system")) << "the notice names neither the file nor why\n" << boot_log();
    answer("Return");
    // The view moved to 16, 16, through another mode and back; the prefab stamped there.
    ASSERT_TRUE(click_opens_dialog(24 + 20, 40 + 10)) << "no X dialog";
    type("16");
    answer("Return");
    ASSERT_TRUE(click_opens_dialog(112 + 20, 40 + 10)) << "no Y dialog";
    type("16");
    answer("Return");
    ASSERT_TRUE(changes([&] { key("4"); }, 32, 400, 576, 32, false));
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 400, 576, 32, false));
    ASSERT_TRUE(changes([&] { key("v"); }, 32, 72, 256, 256, false)) << "nothing stamped";
    // The journal keeps the change; the files are saved once the folder can be written again.
    ASSERT_TRUE(wait_until([&] { return !journal_of(1).empty(); }));
    send_signal(SIGTERM);
    EXPECT_EQ(wait_exit(10), 128 + SIGTERM);
    ro.undo();
    EXPECT_EQ(slurp(work + "/prefab.dat"), old);
    start_ed({"-vx"});
    ASSERT_NO_FATAL_FAILURE(answering('y'));
    save();
    std::string saved = slurp(demo + "0001.map");
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            ASSERT_EQ(tile_at(saved, 16 + c, 16 + r), tile_at(map, c, r)) << "square " << c << "," << r;
    quit("Escape");
}

}  // namespace
