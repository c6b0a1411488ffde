// The demo project's resource script: its sprites, sequences, tiles and tile links load cleanly.
#include <allegro.h>

#include "resources/resources.h"
#include "support/support.h"
#include "tests/resources/fixture.h"
#include "world/object.h"

using Demo = ResTest;

TEST_F(Demo, SpritesSequencesTilesAndTileLinksLoad) {
    // Static because ifile_prefix keeps pointing at it when FAIL leaves the test early; the next
    // SetUp clears the pointer.
    static char prefix[1024];
    snprintf(prefix, sizeof prefix, "%s/demo/", ED_SOURCE_DIR);
    ifile_prefix = prefix;
    try {
        LoadResources("resource.txt");
    } catch (const Exit& e) {
        FAIL() << e.message << " / " << e.detail << "\n" << out();
    }
    ifile_prefix = nullptr;
    EXPECT_EQ(buggy, 0) << bootlog();

    // Every picture format: CEL, PCX of both kinds, JPEG of both kinds.
    const SPRITE* ghost = find_spr("ghost");  // greyscale JPEG
    const SPRITE* rock = find_spr("rock");    // colour JPEG: black stays black
    const SPRITE* chest = find_spr("chest");  // 24-bit PCX: no transparency
    const SPRITE* barrel = find_spr("barrel");
    ASSERT_TRUE(ghost && rock && chest && barrel);
    // Magenta is Allegro's transparent colour at this depth, so a corner that differs from it
    // shows a picture loaded without a transparent corner, and the barrel's corner shows the
    // opposite.
    EXPECT_NE(rock->corner, makecol(255, 0, 255));
    EXPECT_NE(chest->corner, makecol(255, 0, 255));
    EXPECT_EQ(barrel->corner, makecol(255, 0, 255));
    EXPECT_EQ(find_spr("door")->h, 64);

    int water = getnum4sequence("water");
    // Checked first, since -1 for an unknown name would index before the start of SQlist.
    ASSERT_GE(water, 0);
    EXPECT_EQ(SQlist[water].frames, 3);
    EXPECT_EQ(SQlist[water].speed, 8);
    const SEQUENCE& hero = SQlist[getnum4sequence("hero")];
    ASSERT_TRUE(hero.flags & SEQ_JUMPTO);
    EXPECT_EQ(hero.jumpto, &SQlist[getnum4sequence("hero_walking")]);

    const TILE& wall = TIlist[getnum4tile("wall")];
    ASSERT_NE(wall.blanks, nullptr);
    EXPECT_EQ(wall.blanks[5], &SQlist[getnum4sequence("wall_lu")]);
    EXPECT_EQ(wall.blanks[10], &SQlist[getnum4sequence("wall_l")]);
    // An entry without a picture of its own holds the tile's normal form.
    EXPECT_EQ(wall.blanks[0], wall.form);
    const TILE& sea = TIlist[getnum4tile("water")];
    EXPECT_TRUE(sea.flags & IS_WATER);
    EXPECT_EQ(sea.sdx, 1);
    // Without this check the next comparison would also pass if both sides were -1.
    EXPECT_GE(sea.func, 0);
    EXPECT_EQ(sea.func, getnum4PE("splash"));
    // Entry 0 of the tile links has no name, so more than one entry means that a link was really
    // read.
    EXPECT_GT(TLtot, 1);
    EXPECT_EQ(TLlist[getnum4tilelink("water")].tile, getnum4tile("water"));
}
