// The roof and light layers: 40-byte cookies compared in full, one byte per square, the
// create-or-exit question, short files.
#include "tests/mapfiles/fixture.h"

#include <unistd.h>

#include "mapfiles/mapfiles.h"
#include "support/support.h"
#include "world/world.h"

namespace {

// Takes exactly 38 characters, so text must have at least that many. The closing zero is added as
// a string of its own, because a zero inside a literal would end it.
std::string cookie40(const char* text) { return std::string(text, 38) + "\x1a" + std::string(1, '\0'); }

struct Layer {
    const char* ext;
    const char* cookie;
    // A pointer to member, not to a grid, because make_map allocates new grids. Each test applies
    // it to curmap after the map has been made.
    unsigned char* WORLD::*grid;
    void (*load)(int);
    int (*save)(int);
};
const Layer kLayers[] = {
    {"mz2", MZ2_COOKIE, &WORLD::roof, load_z2, save_z2},
    {"mz3", MZ3_COOKIE, &WORLD::light, load_z3, save_z3},
};

}  // namespace

TEST_F(MapTest, LayersOfAThreeByTwoMapAreFortySixBytes) {
    for (const Layer& l : kLayers) {
        fresh_world();
        make_map(3, 2);
        unsigned char* g = curmap->*l.grid;
        for (int i = 0; i < 6; i++) g[i] = (unsigned char)(10 + i);
        // Square (2, 1) is index 2 + 3 = 5, the last of the six. Behind the 40-byte cookie it
        // lands at file offset 45, which is checked below.
        g[2 + ytab[1]] = 0xEE;
        ASSERT_EQ(l.save(4), 1) << l.ext;
        std::string bytes = read(std::string("tst/tst0004.") + l.ext);
        EXPECT_EQ(bytes, cookie40(l.cookie) + std::string("\x0a\x0b\x0c\x0d\x0e\xee", 6)) << l.ext;
        EXPECT_EQ((unsigned char)bytes[45], 0xEE);

        // The new grids start zeroed, so matching bytes can only come from the load.
        fresh_world();
        make_map(3, 2);
        l.load(4);
        EXPECT_EQ(std::string((char*)(curmap->*l.grid), 6), bytes.substr(40)) << l.ext;
    }
    EXPECT_NE(out().find("  Rooftops\n"), std::string::npos);
}

TEST_F(MapTest, LayerCookiesAreComparedInFull) {
    std::string roof_bad_end = cookie40(MZ2_COOKIE);
    // Only the last cookie byte differs. The map file's own check accepts a change there, but the
    // layer loaders must refuse it.
    roof_bad_end[39] = 1;
    struct Case { const char* file; std::string bytes; void (*load)(int); } cases[] = {
        {"tst/tst0001.mz2", roof_bad_end + "abcdef", load_z2},
        {"tst/tst0001.mz3", cookie40(MZ2_COOKIE) + "abcdef", load_z3},   // roof cookie in a light file
        {"tst/tst0001.mz2", "short", load_z2},
    };
    for (auto& c : cases) {
        fresh_world();
        make_map(3, 2);
        write(c.file, c.bytes);
        Stop s = stop_of([&] { c.load(1); });
        EXPECT_EQ(s.status, 1) << c.file;
        // Drops the four characters "tst/", since the message names the file without the project
        // prefix.
        std::string name = std::string(c.file).substr(4);
        EXPECT_NE(said().find("File '" + name + "' is not a z2 map.. it does not contain the right cookie\n"),
                  std::string::npos)
            << said();
        recover();
        remove(c.file);
    }
}

TEST_F(MapTest, MissingLayerAsksToCreateIt) {
    make_map(3, 2);
    curmap->roof[0] = 5;
    keys() = {'y'};
    load_z2(1);
    // Answering Y leaves the grid as it was: the 5 is neither cleared nor overwritten.
    EXPECT_EQ(curmap->roof[0], 5);
    EXPECT_EQ(said(), "<cls>Could not find file 'tst0001.mz2'\nHit Y to create a new file, or any other key to exit.\n");

    keys() = {'q'};
    Stop s = stop_of([] { load_z3(1); });
    EXPECT_EQ(s.status, 1);
}

TEST_F(MapTest, ShortLayerKeepsTheRestOfTheGrid) {
    make_map(3, 2);
    for (int i = 0; i < 6; i++) curmap->light[i] = 9;
    // Two of the six squares are in the file; the other four must keep their 9.
    write("tst/tst0001.mz3", cookie40(MZ3_COOKIE) + "\x01\x02");
    load_z3(1);
    EXPECT_EQ(std::string((char*)curmap->light, 6), std::string("\x01\x02\x09\x09\x09\x09"));
}

TEST_F(MapTest, LayerSaverReportsFailure) {
    make_map(3, 2);
    ASSERT_EQ(save_z2(1), 1);
    std::string before = read("tst/tst0001.mz2");
    curmap->roof[0] = 3;
    // The saver writes to the .tmp name first. Linked to /dev/full, that write fails for lack of
    // space, and the finished file from the first save must stay unchanged.
    ASSERT_EQ(symlink("/dev/full", "tst/tst0001.mz2.tmp"), 0);
    EXPECT_EQ(save_z2(1), 0);
    EXPECT_EQ(read("tst/tst0001.mz2"), before);
}
