// The file-size limit with the real editor: a change whose journal record would pass the limit
// neither ends the editor nor tears the journal; once the limit is lifted the change is saved.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "tests/editor_gui/fixture.h"

using namespace edgui;
namespace fs = std::filesystem;

namespace {

int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int STRIP_Y = 416;

class SizeLimitGui : public EditorGui {
protected:
    std::string journal() {
        std::string dir = home + "/.kob/recovery";
        if (!fs::exists(dir)) return "";
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".journal") return e.path().string();
        return "";
    }
    long size_of(const std::string& p) {
        struct stat st;
        return p.empty() || stat(p.c_str(), &st) != 0 ? -1 : (long)st.st_size;
    }
    void limit(const std::string& value) {
        ASSERT_EQ(edh::run_shell("prlimit --pid " + std::to_string(pid()) + " --fsize=" + value + ":", 5), 0);
    }
};

TEST_F(SizeLimitGui, AChangePastTheLimitKeepsTheEditorAndTheJournalWhole) {
    ASSERT_NO_FATAL_FAILURE(start_editor());
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 400, 576, 32)) << "no tile strip";
    ASSERT_TRUE(changes([&] { click_at(strip_x(2), STRIP_Y, 1); }, 400, 192, 32, 32)) << "no left tile";

    // One painted square: the journal holds its first group.
    std::string map = slurp(demo + "0001.map");
    int tile = tile_at(map, 0, 0) == 2 ? 3 : 2;
    if (tile == 3) { ASSERT_TRUE(changes([&] { click_at(strip_x(3), STRIP_Y, 1); }, 400, 192, 32, 32)); }
    ASSERT_TRUE(changes([&] { click_at(strip_x(5 - tile), STRIP_Y, 3); }, 448, 192, 32, 32)) << "no right tile";
    ASSERT_TRUE(changes([&] { click_at(cell_x(0), cell_y(0)); }, 32, 72, 32, 32)) << "nothing painted";
    std::string j;
    for (int i = 0; i < 100 && (j = journal()).empty(); i++) usleep(100000);
    ASSERT_FALSE(j.empty()) << "no journal";
    long whole = -1;
    for (int i = 0; i < 50; i++) {   // written at once, synced within a second
        long s = size_of(j);
        if (s > 0 && s == whole) break;
        whole = s;
        usleep(200000);
    }
    std::string before = slurp(j);

    // No file may grow past a few bytes more than the journal: filling the view (64 squares) is
    // a record far longer than that.
    limit(std::to_string(whole + 16));
    ASSERT_TRUE(changes([&] { click_at(300 + 40, 332 + 10); }, 32, 72, 256, 256)) << "the view was not filled";
    for (int i = 0; i < 30 && running(); i++) usleep(100000);
    ASSERT_TRUE(running()) << "the editor ended at the file-size limit";
    EXPECT_EQ(slurp(j), before) << "the journal holds a torn record";

    // The limit lifted, the fill goes to the journal with the next change, and F2 saves it all.
    limit("unlimited");
    ASSERT_TRUE(changes([&] { click_at(cell_x(7), cell_y(7), 3); }, 32 + 7 * 32, 72 + 7 * 32, 32, 32));
    for (int i = 0; i < 50 && size_of(j) <= (long)before.size(); i++) usleep(100000);
    EXPECT_GT(size_of(j), (long)before.size()) << "the pending changes were not written";
    save();
    std::string saved = slurp(demo + "0001.map");
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            if (r != 7 || c != 7) { EXPECT_EQ(tile_at(saved, c, r), tile) << c << "," << r; }
    quit("Escape");
}

}  // namespace
