// The recovery journal with the real editor: seeded random painting runs (with undo and redo)
// killed with SIGKILL at random moments, each restart restoring every change made up to a second
// before the kill; the question answered no (the journal set aside, never deleted); SIGTERM and
// SIGHUP (the journal written, the map files untouched); the window's close button asking as
// Quit does.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <random>

#include "tests/editor_gui/fixture.h"

using namespace edgui;
namespace fs = std::filesystem;

namespace {

constexpr int W = 64;   // the demo map
int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int STRIP_Y = 416;
constexpr int LEFT_TILE = 2, RIGHT_TILE = 3;


class RecoveryGui : public EditorGui {
protected:
    const std::string question = "Unsaved changes to map 1 were found. Restore them?";

    std::string recovery_dir() { return home + "/.kob/recovery"; }
    std::vector<std::string> recovery_files(const std::string& suffix) {
        std::vector<std::string> v;
        if (!fs::exists(recovery_dir())) return v;
        for (auto& e : fs::directory_iterator(recovery_dir())) {
            std::string n = e.path().filename().string();
            if (n.size() >= suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                v.push_back(e.path().string());
        }
        return v;
    }

    // Does `act`, then waits (up to 30 s) until the rectangle looks different; no waiting for it
    // to settle (the demo's water is animated), so that a kill cycle stays short.
    bool quick_change(std::function<void()> act, int x0, int y0, int w, int h) {
        return changes(act, x0, y0, w, h, false);
    }
    // F2 and Enter: map 1 saved (the journal then goes), up to the boot log's word that it is.
    void quick_save() {
        int before = occurrences(boot_log(), "Map 1 saved\n");
        ASSERT_TRUE(quick_change([&] { key("F2"); }, 200, 200, 240, 60)) << "no save question";
        key("Return");
        ASSERT_TRUE(wait_log_count("Map 1 saved\n", before)) << boot_log();
    }

    // Starts the editor; when a journal waits, answers the question with `answer`.
    void start_answering(char answer) {
        fs::remove(home + "/.kob/bootlog.txt");
        start_ed({"-vx"});
        if (!recovery_files(".journal").empty()) {
            ASSERT_TRUE(wait_log(question, 60)) << boot_log() << out() << err();
            // (The answer is read from the keys typed since the question was asked.)
            ASSERT_TRUE(wait_window(20)) << boot_log();
            key(std::string(1, answer));
        }
        ASSERT_TRUE(wait_log("Init Random Number Generator\n", 60)) << boot_log() << out() << err();
        // (Restored changes are unsaved: the title ends in " *".)
        ASSERT_TRUE(wait_window(20, "Kob World Editor( - map 1)?( \\*)?")) << boot_log();
    }

    // Background mode with tile 2 on the left button and 3 on the right.
    void background_mode() {
        ASSERT_TRUE(quick_change([&] { key("2"); }, 32, 400, 576, 32)) << "no tile strip";
        ASSERT_TRUE(quick_change([&] { click_at(strip_x(LEFT_TILE), STRIP_Y, 1); }, 400, 192, 32, 32));
        ASSERT_TRUE(quick_change([&] { click_at(strip_x(RIGHT_TILE), STRIP_Y, 3); }, 448, 192, 32, 32));
    }
};

// The view's 8 x 8 tiles of a map file.
std::vector<int> view_tiles(const std::string& map) {
    std::vector<int> v;
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) v.push_back(tile_at(map, c, r));
    return v;
}

// One designer action of the run and when the editor had surely done it.
struct Action {
    int kind;      // 0 paint, 1 undo, 2 redo
    int cell;      // 0..63
    int tile;
    double done;   // time the input was sent completely
};

// The view's tiles after the first k actions, from `base`, with this run's undo history.
std::vector<int> after(const std::vector<int>& base, const std::vector<Action>& acts, size_t k) {
    std::vector<int> v = base;
    std::vector<std::pair<int, int>> done, undone;   // (cell, old tile)
    for (size_t i = 0; i < k; i++) {
        const Action& a = acts[i];
        if (a.kind == 0) {
            if (v[a.cell] == a.tile) continue;   // no change, no step
            done.push_back({a.cell, v[a.cell]});
            v[a.cell] = a.tile;
            undone.clear();
        } else if (a.kind == 1 && !done.empty()) {
            auto s = done.back();
            done.pop_back();
            undone.push_back({s.first, v[s.first]});
            v[s.first] = s.second;
        } else if (a.kind == 2 && !undone.empty()) {
            auto s = undone.back();
            undone.pop_back();
            done.push_back({s.first, v[s.first]});
            v[s.first] = s.second;
        }
    }
    return v;
}

}  // namespace

// Kill cycles: each start restores (y), the restored map is saved (which clears the journal) and
// checked against the actions of the run before, then a random run of painting, undo and redo is
// killed with SIGKILL at a random moment.
class RecoveryKills : public RecoveryGui {
protected:
    void run(unsigned seed, int cycles) {
        std::mt19937 rng(seed);
        std::vector<int> base = view_tiles(slurp(demo + "0001.map"));
        std::vector<Action> acts;
        double kill_time = 0;
        for (int cycle = 0; cycle <= cycles; cycle++) {
            SCOPED_TRACE("cycle " + std::to_string(cycle));
            ASSERT_NO_FATAL_FAILURE(start_answering('y'));
            if (cycle > 0) {
                // Saved as restored: the journal is cleared, the files hold what was restored.
                ASSERT_NO_FATAL_FAILURE(quick_save());
                std::vector<int> got = view_tiles(slurp(demo + "0001.map"));
                size_t least = 0;
                while (least < acts.size() && acts[least].done <= kill_time - 1.0) least++;
                bool found = false;
                for (size_t k = least; k <= acts.size() && !found; k++) found = after(base, acts, k) == got;
                ASSERT_TRUE(found) << "the restored map is not the map of any moment after " << least
                                   << " of " << acts.size() << " actions (a second before the kill)\n"
                                   << boot_log();
                EXPECT_TRUE(recovery_files(".journal").empty()) << "a save clears the journal";
                base = got;
            }
            if (cycle == cycles) break;
            ASSERT_NO_FATAL_FAILURE(background_mode());
            acts.clear();
            // How many actions is the seed's, never the clock's: a seed replays the same run.
            int count = 2 + (int)(rng() % 12);
            for (int k = 0; k < count; k++) {
                int r = rng() % 10;
                Action a{r < 7 ? 0 : r < 9 ? 1 : 2, (int)(rng() % 64), rng() % 2 ? LEFT_TILE : RIGHT_TILE, 0};
                if (a.kind == 0)
                    click_at(cell_x(a.cell % 8), cell_y(a.cell / 8), a.tile == LEFT_TILE ? 1 : 3);
                else
                    key(a.kind == 1 ? "ctrl+z" : "ctrl+y");
                a.done = now_s();
                acts.push_back(a);
            }
            // The kill comes at a random moment: right after the last action or a little later.
            usleep((rng() % 1200) * 1000);
            kill_time = now_s();
            send_signal(SIGKILL);
            EXPECT_EQ(wait_exit(10), 128 + SIGKILL);
            // A run that changed the map a second before the kill has left its journal (a run of
            // no changes, say undoing with nothing to undo, leaves none).
            size_t early = 0;
            while (early < acts.size() && acts[early].done <= kill_time - 1.0) early++;
            bool changed = false;
            for (size_t k = 1; k <= early && !changed; k++) changed = after(base, acts, k) != after(base, acts, k - 1);
            if (changed) {
                EXPECT_FALSE(recovery_files(".journal").empty()) << "no journal after the kill";
            }
        }
        quit("Return");
    }
};

// 100 kills in all, in ten runs of ten (each run well inside the time limit of one test). Run k
// takes seed k, or ED_RECOVERY_SEED + k - 1 when that is set: a failing run is replayed with its
// seed, e.g. ED_RECOVERY_SEED=7 ctest -R 'RecoveryKillRuns.*/0$' (the runs are numbered from 0).
class RecoveryKillRuns : public RecoveryKills, public ::testing::WithParamInterface<unsigned> {};
TEST_P(RecoveryKillRuns, RestoresEveryChangeUpToASecondBeforeTheKill) {
    unsigned seed = GetParam();
    if (const char* given = getenv("ED_RECOVERY_SEED")) seed = (unsigned)strtoul(given, nullptr, 10) + GetParam() - 1;
    printf("seed %u (replay: ED_RECOVERY_SEED=%u, run /0)\n", seed, seed);
    RecordProperty("seed", (int)seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    run(seed, 10);
}
INSTANTIATE_TEST_SUITE_P(TenKills, RecoveryKillRuns, ::testing::Range(1u, 11u));

// "n" sets the journal aside under another name; the map starts as its files are.
TEST_F(RecoveryGui, NoSetsTheJournalAside) {
    std::string map = slurp(demo + "0001.map");
    ASSERT_NO_FATAL_FAILURE(start_answering('y'));
    ASSERT_NO_FATAL_FAILURE(background_mode());
    click_at(cell_x(1), cell_y(1), 1);
    ASSERT_TRUE(wait_until([&] { return !recovery_files(".journal").empty(); })) << "no journal";
    ASSERT_EQ(recovery_files(".journal").size(), 1u);
    send_signal(SIGKILL);
    wait_exit(10);
    ASSERT_NO_FATAL_FAILURE(start_answering('n'));
    EXPECT_NE(boot_log().find(question), std::string::npos);
    EXPECT_TRUE(recovery_files(".journal").empty());
    ASSERT_EQ(recovery_files(".set-aside").size(), 1u);
    EXPECT_GT(fs::file_size(recovery_files(".set-aside")[0]), 28u);
    quit("Return");
    EXPECT_EQ(slurp(demo + "0001.map"), map);
}

// SIGTERM and SIGHUP: the journal is written out, the editor ends and the map files are as they
// were; the next start restores the change.
TEST_F(RecoveryGui, TermAndHangupWriteTheJournalAndLeaveTheFiles) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        std::string map = slurp(demo + "0001.map");
        ASSERT_NO_FATAL_FAILURE(start_answering('y'));
        ASSERT_NO_FATAL_FAILURE(background_mode());
        int cell = sig == SIGTERM ? 2 : 3;
        int tile = tile_at(map, cell, 2) == LEFT_TILE ? RIGHT_TILE : LEFT_TILE;
        ASSERT_TRUE(quick_change([&] { click_at(cell_x(cell), cell_y(2), tile == LEFT_TILE ? 1 : 3); },
                                 cell_x(cell) - 16, cell_y(2) - 16, 32, 32))
            << "not painted";
        send_signal(sig);
        EXPECT_EQ(wait_exit(10), 128 + sig);
        EXPECT_EQ(slurp(demo + "0001.map"), map) << "the map files were touched";
        ASSERT_EQ(recovery_files(".journal").size(), 1u);
        ASSERT_NO_FATAL_FAILURE(start_answering('y'));
        save();
        EXPECT_EQ(tile_at(slurp(demo + "0001.map"), cell, 2), tile);
        quit("Return");
    }
}

// The close button asks "Are you sure you want to quit?"; no keeps editing, yes offers the save.
TEST_F(RecoveryGui, TheCloseButtonAsksAsQuitDoes) {
    ASSERT_NO_FATAL_FAILURE(start_answering('y'));
    auto close_window = [&] {
        edh::run_shell(std::string("DISPLAY=") + display + " " + CLOSEWIN_BINARY + " " + window, 5);
    };
    ASSERT_TRUE(opens_dialog(close_window)) << "no question";
    ASSERT_TRUE(key_opens_dialog("n")) << "the question stayed";
    ASSERT_TRUE(running());
    ASSERT_TRUE(opens_dialog(close_window)) << "no question";
    ASSERT_TRUE(key_opens_dialog("y")) << "no save question";
    ASSERT_TRUE(running()) << "ended before the save question";
    key("Escape");
    EXPECT_EQ(wait_exit(20), 0);
}
