// The map file: its layout byte for byte, the header checks, malformed sizes, short files, the
// new-map dialogue, the tile check and the saver's failure reports.
#include "tests/mapfiles/fixture.h"

#include <unistd.h>

#include <cstring>

#include "editor/editor.h"
#include "mapfiles/mapfiles.h"
#include "resources/resources.h"
#include "support/support.h"
#include "world/world.h"

namespace {

std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[i] = (char)((v >> (8 * i)) & 0xFF);
    return s;
}

std::string cookie40(const char* text) { return std::string(text, 38) + "\x1a" + std::string(1, '\0'); }

// A map file as the format describes it, built independently of the saver.
std::string map_bytes(int w, int h, const std::vector<uint16_t>& tiles, uint32_t version = MAP_VERSION,
                      const std::string& cookie = cookie40(MAP_COOKIE)) {
    std::string s = cookie;
    s += (char)(version >> 24);
    s += (char)(version >> 16);
    s += (char)(version >> 8);
    s += (char)version;
    s += le32(w) + le32(h);
    s += std::string(24, '\0');
    s += le32(7) + le32(8) + le32(9) + le32(10);  // north, south, east, west
    for (int i = 0; i < 100; i++) s += (char)(i * 3);
    for (uint16_t t : tiles) s += std::string{(char)(t & 0xFF), (char)(t >> 8)};
    return s;
}

}  // namespace

TEST_F(MapTest, ThreeByTwoMapIsTwoHundredAndFourBytesAndRoundTrips) {
    write("tst/tst0001.map", map_bytes(3, 2, {0, 1, 0xFFFF, 1, 0, 1}));
    load_map(1);
    EXPECT_EQ(curmap->width, 3);
    EXPECT_EQ(curmap->height, 2);
    EXPECT_EQ(map_W, 3);
    EXPECT_EQ(map_H, 2);
    EXPECT_EQ(curmap->north, 7);
    EXPECT_EQ(curmap->west, 10);
    EXPECT_EQ(curmap->reserved[99], (unsigned char)(99 * 3));
    EXPECT_EQ(curmap->tiles[2 + ytab[1]], 1);
    EXPECT_EQ(curmap->tiles[2], 0xFFFF);
    EXPECT_STREQ(curmap->anchor->name, "Linkedlist entrypoint object");
    EXPECT_TRUE(curmap->anchor->flags & IS_ON);
    EXPECT_NE(out().find("Opening map: 0001\n"), std::string::npos);

    // Saved as map 2: the same bytes; the tile at (2, 1) is at offset 202.
    curmap->tiles[2 + ytab[1]] = 0x0102;
    ASSERT_EQ(save_map(2), 1);
    std::string saved = read("tst/tst0002.map");
    ASSERT_EQ(saved.size(), 204u);
    std::string want = map_bytes(3, 2, {0, 1, 0xFFFF, 1, 0, 0x0102});
    EXPECT_EQ(saved, want);
    EXPECT_EQ((unsigned char)saved[202], 0x02);
    EXPECT_EQ((unsigned char)saved[203], 0x01);
    EXPECT_EQ(saved.substr(40, 4), std::string("\xF1\x5E\x00\x05", 4));
    EXPECT_FALSE(exists("tst/tst0002.map.tmp"));
}

TEST_F(MapTest, CookieComparesThirtyNineBytes) {
    std::string c = cookie40(MAP_COOKIE);
    c[39] = 'Z';
    write("tst/tst0001.map", map_bytes(1, 1, {0}, MAP_VERSION, c));
    load_map(1);
    EXPECT_EQ(curmap->width, 1);

    c = cookie40(MAP_COOKIE);
    c[38] = 0;
    write("tst/tst0001.map", map_bytes(1, 1, {0}, MAP_VERSION, c));
    Stop s = stop_of([] { load_map(1); });
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.message, "load_map: file does not contain the right cookie");
    EXPECT_EQ(s.detail, "tst0001.map");
}

TEST_F(MapTest, VersionStoredLeastSignificantByteFirstIsRefused) {
    write("tst/tst0001.map", map_bytes(1, 1, {0}, 0x05005EF1));
    Stop s = stop_of([] { load_map(1); });
    EXPECT_EQ(s.message, "Current map version is 0xf15e0005, but this is 0x5005ef1\n");
    EXPECT_EQ(s.detail, "tst0001.map");
}

TEST_F(MapTest, HeaderSizesOutsideTheGridsAreRefusedNamingTheFile) {
    struct Case { int32_t w, h; } cases[] = {
        {0, 5}, {5, 0}, {-1, 5}, {5, -2}, {4, 8193}, {65536, 8192}, {0x7FFFFFFF, 1}};
    for (const Case& c : cases) {
        write("tst/tst0001.map", map_bytes(c.w, c.h, {}));
        Stop s = stop_of([] { load_map(1); });
        EXPECT_EQ(s.status, 1) << c.w << "x" << c.h;
        EXPECT_NE(s.message.find("out of range"), std::string::npos) << s.message;
        EXPECT_EQ(s.detail, "tst0001.map");
        recover();
    }
    // The largest height ytab holds is fine.
    write("tst/tst0001.map", map_bytes(1, 8192, {}));
    load_map(1);
    EXPECT_EQ(curmap->height, 8192);
    EXPECT_EQ(ytab[8191], 8191);
}

TEST_F(MapTest, ShortFileKeepsTheRestOfTheGrid) {
    write("tst/tst0001.map", map_bytes(3, 2, {1, 1, 1, 1, 1, 1}));
    load_map(1);
    std::string shortfile = map_bytes(3, 2, {0, 0xFFFF});
    write("tst/tst0001.map", shortfile + "\x01");  // and half a tile
    load_map(1);
    EXPECT_EQ(curmap->tiles[0], 0);
    EXPECT_EQ(curmap->tiles[1], 0xFFFF);
    for (int i = 2; i < 6; i++) EXPECT_EQ(curmap->tiles[i], 1) << i;
}

TEST_F(MapTest, UnknownTilesAreRepairedAfterOneQuestion) {
    ASSERT_EQ(TItot, 2);
    write("tst/tst0001.map", map_bytes(3, 2, {0, 2, 0xFFFF, 1, 700, 2}));
    keys() = {'x', '3', '1'};
    load_map(1);
    uint16_t want[] = {0, 0, 0xFFFF, 1, 0, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(curmap->tiles[i], want[i]) << i;
    EXPECT_EQ(said(),
              "Invalid tiles detected in the map.\nDo you want to:\n1. Set all unknown tiles to 0\n"
              "2. Quit so you can add the tile to resource.txt\n");
    EXPECT_TRUE(keys().empty());
    EXPECT_NE(bootlog().find("Check map integrity\n"), std::string::npos);
}

TEST_F(MapTest, UnknownTilesQuitOnTwo) {
    write("tst/tst0001.map", map_bytes(1, 1, {2}));
    keys() = {'2'};
    Stop s = stop_of([] { load_map(1); });
    EXPECT_EQ(s.status, 1);
}

TEST_F(MapTest, MissingMapAsksForTheSizeUntilItIsPositive) {
    keys() = {'y', 'n', 'Y'};
    lines() = {"0", "-3", "20", "abc", "10"};
    load_map(1);
    EXPECT_EQ(curmap->width, 20);
    EXPECT_EQ(curmap->height, 10);
    EXPECT_EQ(map_W, 20);
    EXPECT_EQ(map_H, 10);
    EXPECT_EQ(curmap->version, MAP_VERSION);
    for (int i = 0; i < 200; i++) ASSERT_EQ(curmap->tiles[i], 0);
    ASSERT_NE(curmap->objects, nullptr);
    ASSERT_NE(curmap->roof, nullptr);
    EXPECT_EQ(ytab[9], 180);
    EXPECT_EQ(said(),
              "Could not find file 'tst0001.map'\n"
              "Hit Y to create a new file, or any other key to exit.\n"
              "\n\n\nThe new map will be 512x512, and require 2304KB of memory.\n"
              "Is this okay? (Y/N)\n"
              "No.\n\n"
              "Enter the new width of the map:\n<0>\n"
              "Enter the new width of the map:\n<-3>\n"
              "Enter the new width of the map:\n<20>\n"
              "Enter the new height of the map:\n<abc>\n"
              "Enter the new height of the map:\n<10>\n"
              "\n\n\nThe new map will be 20x10, and require 1KB of memory.\n"
              "Is this okay? (Y/N)\n");
    // Nothing was written.
    EXPECT_FALSE(exists("tst/tst0001.map"));
    EXPECT_FALSE(exists("tst0001.map"));
}

TEST_F(MapTest, NewMapDialogueRefusals) {
    struct Case { std::deque<int> keys; std::deque<std::string> lines; } cases[] = {
        {{'n'}, {}},              // no new map
        {{'y', 'n'}, {"\x1b"}},   // Esc at the width
        {{'y', 'n'}, {"5", "\x1b"}},
    };
    for (auto& c : cases) {
        keys() = c.keys;
        lines() = c.lines;
        Stop s = stop_of([] { load_map(1); });
        EXPECT_EQ(s.status, 1) << s.message;
        EXPECT_TRUE(keys().empty());
        EXPECT_TRUE(lines().empty());
        recover();
    }
}

TEST_F(MapTest, NewMapOfAnImpossibleSizeIsNotAccepted) {
    map_W = 100;
    map_H = 9000;  // more rows than ytab holds
    keys() = {'y', 'y', 'y'};
    lines() = {"100", "50"};
    load_map(1);
    EXPECT_EQ(curmap->height, 50);
    EXPECT_NE(said().find("A map can be at most 8192 squares high"), std::string::npos);
}

TEST_F(MapTest, SaverReportsFailureAndLeavesTheOldFile) {
    make_map(2, 2);
    ASSERT_EQ(save_map(1), 1);
    std::string before = read("tst/tst0001.map");
    curmap->tiles[0] = 1;

    // The temporary name is taken by a directory: nothing can be created.
    ASSERT_EQ(mkdir("tst/tst0001.map.tmp", 0700), 0);
    EXPECT_EQ(save_map(1), 0);
    EXPECT_EQ(read("tst/tst0001.map"), before);
    rmdir("tst/tst0001.map.tmp");

    // A full disk: every write fails when it reaches the device.
    ASSERT_EQ(symlink("/dev/full", "tst/tst0001.map.tmp"), 0);
    EXPECT_EQ(save_map(1), 0);
    EXPECT_EQ(read("tst/tst0001.map"), before);
    EXPECT_FALSE(exists("tst/tst0001.map.tmp"));
}

// The editor runs either in the project directory itself or in the directory above it, with the
// project prefix "tst/" both times: each file is saved where the loader reads it the next time,
// the backup beside the object file, and a new map's files beside the project's resource script.
TEST_F(MapTest, FilesAreSavedWhereTheyWillBeReadAgain) {
    struct Case {
        const char* name;
        const char* run_in;   // below the work directory
        const char* files;    // where the map's files belong, seen from there
        const char* elsewhere;
        bool own_name_dir;    // a directory named like the project inside the project
    } cases[] = {
        {"run from the directory above the project", ".", "tst/", "", false},
        {"run in the project directory", "tst", "", "tst/", false},
        {"run in a project directory holding tst/", "tst", "", "tst/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_EQ(system("rm -rf tst/tst0* tst/tst"), 0);
        ASSERT_EQ(chdir(c.run_in), 0);
        if (c.own_name_dir) {
            ASSERT_EQ(system("mkdir tst"), 0);
        }
        std::string at = c.files, other = c.elsewhere;

        // A new map: the map file, then the object, roof and light files are created.
        fresh_world();
        map_W = 6;
        map_H = 4;
        keys() = {'y', 'y', 'y', 'Y', 'y'};
        LoadMap(1);
        EXPECT_TRUE(keys().empty());
        OBJECT* chest = put("chest", 2, 3);
        put_in("coin", chest);
        curmap->tiles[5] = 1;
        curmap->roof[1] = 4;
        ASSERT_EQ(SaveMapFiles(1), 1);
        for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"}) {
            EXPECT_TRUE(exists(at + "tst0001" + ext)) << ext;
            EXPECT_FALSE(exists(other + "tst0001" + ext)) << ext;
        }
        std::string first = read(at + "tst0001.mz1");

        // Loaded again without a question, changed and saved: the same files are replaced, and
        // the old object file becomes the backup beside them.
        fresh_world();
        LoadMap(1);
        EXPECT_EQ(curmap->tiles[5], 1);
        EXPECT_EQ(curmap->roof[1], 4);
        put("guard", 4, 1);
        ASSERT_EQ(SaveMapFiles(1), 1);
        EXPECT_EQ(read(at + "tst0001.bak"), first);
        EXPECT_NE(read(at + "tst0001.mz1").find("type guard"), std::string::npos);
        EXPECT_FALSE(exists(other + "tst0001.map"));
        EXPECT_FALSE(exists(other + "tst0001.bak"));
        EXPECT_FALSE(exists(at + "tst0001.mz1.new"));

        // Saved under another number, the new files go beside the loaded ones and load back.
        ASSERT_EQ(SaveMapFiles(3), 1);
        for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"})
            EXPECT_EQ(read(at + "tst0003" + ext), read(at + "tst0001" + ext)) << ext;
        fresh_world();
        LoadMap(3);
        EXPECT_STREQ(GetRawObjectBase(4, 1)->name, "guard");
        ASSERT_NE(GetRawObjectBase(2, 3)->pocket, nullptr);
        EXPECT_EQ(buggy, 0);
    }
    ASSERT_EQ(chdir(dir.c_str()), 0);
}
