// The real `ed -render` without a display, on a copy of the demo project: the picture's size,
// channels and pixels for each option, the exit statuses and messages, the comparison of two
// versions of a map, and nothing written into the project.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/files.h"
#include "tests/render/png_read.h"

namespace {

using edtest::read_file;
using edtest::write_file;
using rendertest::Picture;

struct RenderRun {
    int status;
    std::string out, err;
};

// Every file below dir with its bytes (the per-user folder left out).
std::map<std::string, std::string> files_of(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().string()] = read_file(e.path().string());
    return files;
}

class Render : public ::testing::Test {
protected:
    std::string root, home, demo;

    void SetUp() override {
        char tmpl[] = "/tmp/ed_render_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        home = root + "/home";
        demo = root + "/demo";
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        std::filesystem::copy(std::string(ED_SOURCE_DIR) + "/demo", demo, std::filesystem::copy_options::recursive);
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0); }

    // `ed -render` and the words, run in the demo project's folder (or `dir`), without a display.
    RenderRun render(const std::vector<std::string>& words, const std::string& dir = "") {
        std::string out = root + "/out.txt", err = root + "/err.txt";
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir((dir.empty() ? demo : dir).c_str()) != 0) _exit(127);
            freopen(out.c_str(), "w", stdout);
            freopen(err.c_str(), "w", stderr);
            freopen("/dev/null", "r", stdin);
            unsetenv("DISPLAY");
            setenv("HOME", home.c_str(), 1);
            std::vector<std::string> all = {"ed", "-render"};
            all.insert(all.end(), words.begin(), words.end());
            std::vector<char*> argv;
            for (auto& w : all) argv.push_back(&w[0]);
            argv.push_back(nullptr);
            execv(ED_BINARY_DIR "/ed", argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return RenderRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
    }
    Picture picture(const std::string& path) {
        Picture p;
        EXPECT_TRUE(rendertest::read_png(path, &p)) << path;
        return p;
    }
};

TEST_F(Render, TheOptionsGiveThePictureTheyAskFor) {
    struct Case {
        std::vector<std::string> words;
        int w, h;
        bool alpha;
    } cases[] = {
        {{}, 2048, 2048, false},
        {{"-zoom", "1/4"}, 512, 512, false},
        {{"-zoom", "1/2"}, 1024, 1024, false},
        {{"-zoom", "2", "-region", "0", "0", "10", "5"}, 640, 320, false},
        {{"-region", "10", "10", "12", "10"}, 384, 320, false},
        // Squares off the map are nothing: transparent.
        {{"-region", "60", "60", "8", "8"}, 256, 256, true},
        // Without tiles only the objects are drawn.
        {{"-layers", "objects"}, 2048, 2048, true},
        {{"-layers", "tiles,objects,roofs,lights,dark", "-frame", "2"}, 2048, 2048, false},
    };
    const auto before = files_of(demo);
    for (const Case& c : cases) {
        std::string desc;
        for (const auto& w : c.words) desc += w + " ";
        SCOPED_TRACE(desc);
        std::vector<std::string> words = {"1", root + "/p.png"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        RenderRun r = render(words);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Picture p = picture(root + "/p.png");
        EXPECT_EQ(p.w, c.w);
        EXPECT_EQ(p.h, c.h);
        EXPECT_EQ(p.alpha, c.alpha);
        if (c.alpha && c.words[0] == "-region") {
            EXPECT_EQ(p.at(0, 0) >> 24, 255u);        // square 60,60 is on the map
            EXPECT_EQ(p.at(4 * 32, 4 * 32) >> 24, 0u);  // 64,64 is not
        }
    }
    // Nothing was written into the project, nor an image cache into the per-user folder.
    EXPECT_EQ(files_of(demo), before);
    EXPECT_FALSE(std::filesystem::exists(home + "/.kob/cache"));
    // No temporary file is left beside the picture.
    for (const auto& e : std::filesystem::directory_iterator(root))
        EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
}

// The picture is drawn in bands of rows; what a light casts across a band's top is there as in
// one view: a region starting at another row is the same pixels as that part of the whole map.
// (A glow, two squares high, is put on the last row of the first band.)
TEST_F(Render, ARegionIsThatPartOfTheWholePicture) {
    std::string lights = read_file(demo + "/demo0001.mz3");
    ASSERT_GT(lights.size(), 4096u);
    lights[lights.size() - 4096 + 7 * 64 + 20] = 3;
    write_file(demo + "/demo0001.mz3", lights);
    const std::vector<std::string> layers = {"-zoom", "1/4", "-layers", "tiles,objects,roofs,lights,dark"};
    std::vector<std::string> whole = {"1", root + "/whole.png"}, part = {"1", root + "/part.png", "-region", "0", "6", "64", "20"};
    whole.insert(whole.end(), layers.begin(), layers.end());
    part.insert(part.end(), layers.begin(), layers.end());
    ASSERT_EQ(render(whole).status, 0);
    ASSERT_EQ(render(part).status, 0);
    Picture w = picture(root + "/whole.png"), p = picture(root + "/part.png");
    ASSERT_EQ(p.w, w.w);
    ASSERT_EQ(p.h, 20 * 8);
    long differ = 0;
    int first = -1;
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++)
            if (p.at(x, y) != w.at(x, y + 6 * 8)) {
                if (first < 0) first = y;
                differ++;
            }
    EXPECT_EQ(differ, 0) << "first at row " << first << " of the region";
}

TEST_F(Render, TheSameMapGivesTheSamePictureAndTheFrameChoosesTheAnimation) {
    // The sea (east of column 56) is an animated tile of three frames.
    ASSERT_EQ(render({"1", root + "/a.png", "-region", "56", "0", "8", "8"}).status, 0);
    ASSERT_EQ(render({"1", root + "/b.png", "-region", "56", "0", "8", "8"}).status, 0);
    ASSERT_EQ(render({"1", root + "/c.png", "-region", "56", "0", "8", "8", "-frame", "1"}).status, 0);
    ASSERT_EQ(render({"1", root + "/d.png", "-region", "56", "0", "8", "8", "-frame", "3"}).status, 0);
    EXPECT_EQ(read_file(root + "/a.png"), read_file(root + "/b.png"));
    EXPECT_NE(picture(root + "/a.png").px, picture(root + "/c.png").px);
    EXPECT_EQ(picture(root + "/a.png").px, picture(root + "/d.png").px);
}

TEST_F(Render, ExitStatusesAndMessages) {
    const std::string usage = "Usage: ed -render <map> <file.png>";
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string err;   // what standard error holds
    } cases[] = {
        {{}, 2, usage},
        {{"1"}, 2, usage},
        {{"1", root + "/p.png", "-zoom", "3"}, 2, usage},
        {{"1", root + "/p.png", "-layers", "tiles,trees"}, 2, usage},
        {{"1", root + "/p.png", "-region", "0", "0", "0", "4"}, 2, usage},
        {{"99999999999", root + "/p.png"}, 2, usage},
        {{"7", root + "/p.png"}, 2, "map 7 could not be read"},
        {{"1", "/nonexistent/folder/p.png"}, 2, "cannot write /nonexistent/folder/p.png: No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string desc;
        for (const auto& w : c.words) desc += w + " ";
        SCOPED_TRACE(desc);
        RenderRun r = render(c.words);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(root + "/p.png"));
    }
    // No project here.
    RenderRun r = render({"1", root + "/p.png"}, root);
    EXPECT_EQ(r.status, 2);

    // A fault of the map is reported the way the project check reports it; the picture is drawn.
    std::string mz1 = read_file(demo + "/demo0001.mz1");
    size_t at = mz1.find("type barrel");
    ASSERT_NE(at, std::string::npos);
    write_file(demo + "/demo0001.mz1", mz1.replace(at, 11, "type barrow"));
    r = render({"1", root + "/p.png"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("demo0001.mz1:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("barrow"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(root + "/p.png"));
}

TEST_F(Render, APictureTooLargeIsRefusedWithAWayOut) {
    // A map 1,100 squares wide: 35,200 pixels across at 32 a square.
    std::string map = read_file(demo + "/demo0001.map");
    std::string header = map.substr(0, 192);
    auto le32 = [](uint32_t v) { return std::string{(char)(v & 255), (char)(v >> 8 & 255), (char)(v >> 16 & 255), (char)(v >> 24)}; };
    header.replace(44, 4, le32(1100));
    header.replace(48, 4, le32(2));
    write_file(demo + "/demo0005.map", header + std::string(2 * 1100 * 2, '\0'));
    RenderRun r = render({"5", root + "/big.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("-zoom"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("-region"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(root + "/big.png"));
    r = render({"5", root + "/big.png", "-zoom", "1/2"});
    EXPECT_LE(r.status, 1) << r.err;
    EXPECT_EQ(picture(root + "/big.png").w, 1100 * 16);
}

TEST_F(Render, TheDifferenceOfTwoVersionsIsCountedAndOutlined) {
    std::string old = root + "/old";
    std::filesystem::copy(demo, old, std::filesystem::copy_options::recursive);
    // Tiles at 12,4 and 30,19 changed; the barrel at 18,12 gone, a coin added at 5,5, the chest at
    // 12,12 turned.
    std::string map = read_file(demo + "/demo0001.map");
    auto poke = [&](int x, int y, int tile) {
        map[192 + 2 * (x + 64 * y)] = (char)tile;
        map[193 + 2 * (x + 64 * y)] = 0;
    };
    int t1 = (unsigned char)map[192 + 2 * (12 + 64 * 4)], t2 = (unsigned char)map[192 + 2 * (30 + 64 * 19)];
    poke(12, 4, t1 == 3 ? 2 : 3);
    poke(30, 19, t2 == 3 ? 2 : 3);
    write_file(demo + "/demo0001.map", map);
    std::string mz1 = read_file(demo + "/demo0001.mz1");
    size_t at = mz1.find("\tobject 6\n\t\ttype barrel\n\t\tat 18 12\n\t\tcurdir 1\n\n");
    ASSERT_NE(at, std::string::npos);
    mz1.erase(at, strlen("\tobject 6\n\t\ttype barrel\n\t\tat 18 12\n\t\tcurdir 1\n\n"));
    at = mz1.find("\t\ttype chest\n\t\tat 12 12\n\t\tcurdir 1\n");
    ASSERT_NE(at, std::string::npos);
    mz1.replace(at, strlen("\t\ttype chest\n\t\tat 12 12\n\t\tcurdir 1\n"), "\t\ttype chest\n\t\tat 12 12\n\t\tcurdir 2\n");
    mz1 += "\tobject 99\n\t\ttype coins\n\t\tat 5 5\n\t\tcurdir 0\n\n";
    write_file(demo + "/demo0001.mz1", mz1);

    RenderRun r = render({"-diff", old, "1", root + "/d.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "tiles: 2 squares changed in 12,4 - 30,19\n"
              "roofs: no squares changed\n"
              "lights: no squares changed\n"
              "objects: 1 added, 1 removed, 1 changed\n");
    Picture p = picture(root + "/d.png");
    const uint32_t red = 0xff0000;
    for (auto sq : std::vector<std::pair<int, int>>{{12, 4}, {30, 19}, {18, 12}, {5, 5}, {12, 12}}) {
        EXPECT_EQ(p.rgb(sq.first * 32, sq.second * 32), red) << sq.first << "," << sq.second;
        EXPECT_EQ(p.rgb(sq.first * 32 + 31, sq.second * 32 + 16), red) << sq.first << "," << sq.second;
    }
    EXPECT_NE(p.rgb(20 * 32, 20 * 32), red);
    // Against itself: nothing changed, nothing outlined.
    r = render({"-diff", demo, "1", root + "/same.png"});
    EXPECT_EQ(r.out,
              "tiles: no squares changed\nroofs: no squares changed\nlights: no squares changed\n"
              "objects: 0 added, 0 removed, 0 changed\n");
    // An old folder without the map.
    r = render({"-diff", root + "/home", "1", root + "/x.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no such map file"), std::string::npos);
}

}  // namespace
