// Lighting: the darkening routine of every colour depth on known pixels and mask values, and the
// darkness preview of a known light layer drawn through the map view at every depth.
#include "tests/mapview/fixture.h"

#include <algorithm>

#include "editor/editor.h"
#include "editor/mapview.h"
#include "media/media.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "tests/common/capture.h"
#include "world/world.h"

namespace {

const int kDepths[] = {8, 15, 16, 24, 32};

// Colour p of the given depth darkened by mask value m, by the rule of that depth: 8, 15 and 16
// bits lower each component by 8 x (m / 8) (and keep a non-black colour off 0 at 15 and 16 bits),
// 24 bits by m, 32 bits every byte of the pixel by m.
int lowered(int depth, int p, int m) {
    if (depth == 32) {
        unsigned v = 0;
        for (int shift = 0; shift < 32; shift += 8) v |= (unsigned)std::max(int((p >> shift) & 0xFF) - m, 0) << shift;
        return (int)v;
    }
    int by = depth == 24 ? m : 8 * (m / 8);
    int v = makecol_depth(depth, std::max(getr_depth(depth, p) - by, 0), std::max(getg_depth(depth, p) - by, 0),
                          std::max(getb_depth(depth, p) - by, 0));
    if ((depth == 15 || depth == 16) && v == 0 && p != 0) v = 1;
    return v;
}

}  // namespace

TEST_F(MapViewTest, DarkeningOfEveryDepth) {
    const int masks[] = {0, 7, 8, 25, 125, 200, 255};
    for (int depth : kDepths) {
        load_at(depth);
        const int colours[] = {makecol(200, 150, 100), makecol(10, 250, 5), makecol(255, 255, 255),
                               makecol(4, 4, 4), makecol(255, 0, 255)};
        // 37 x 3 pixels, so that the 32-bit routine's groups of four leave a remainder.
        BITMAP* b = create_bitmap(37, 3);
        BITMAP* m = create_bitmap_ex(8, 37, 3);
        for (int yy = 0; yy < 3; yy++)
            for (int xx = 0; xx < 37; xx++) {
                putpixel(b, xx, yy, colours[(xx + yy) % 5]);
                putpixel(m, xx, yy, masks[(xx + 2 * yy) % 7]);
            }
        ASSERT_NE(darken, nullptr);
        darken(b, m, 37, 2);   // the third row is left alone
        for (int yy = 0; yy < 3; yy++)
            for (int xx = 0; xx < 37; xx++) {
                int p = colours[(xx + yy) % 5], mv = masks[(xx + 2 * yy) % 7];
                int want = yy < 2 ? lowered(depth, p, mv) : p;
                ASSERT_EQ(getpixel(b, xx, yy), want)
                    << depth << " bpp, pixel " << xx << "," << yy << " mask " << mv << " colour " << std::hex << p;
            }
        destroy_bitmap(b);
        destroy_bitmap(m);
    }
    // A colour lowered to black stays distinct from black at 16 bits.
    load_at(16);
    EXPECT_EQ(lowered(16, makecol(4, 4, 4), 125), 1);
}

TEST_F(MapViewTest, DepthWarningsAndTheGeneralRoutine) {
    darken_init(24);
    EXPECT_EQ(out(), "WARNING: 24bpp not fully supported\n");
    edtest::clear_captured();
    darken_init(12);
    EXPECT_EQ(out(), "WARNING: unrecognised colour depth (12 bpp)\n");
    // The general routine lowers each component by the mask value at any depth.
    BITMAP* b = create_bitmap(2, 1);
    BITMAP* m = create_bitmap_ex(8, 2, 1);
    const int p = makecol(200, 100, 50);
    putpixel(b, 0, 0, p);
    putpixel(b, 1, 0, p);
    putpixel(m, 0, 0, 60);
    putpixel(m, 1, 0, 0);
    darken(b, m, 2, 1);
    EXPECT_EQ(getpixel(b, 0, 0), makecol(getr(p) - 60, getg(p) - 60, 0));
    EXPECT_EQ(getpixel(b, 1, 0), p);
    destroy_bitmap(b);
    destroy_bitmap(m);
    for (int a : {0, 10, 30, 255})
        for (int c : {0, 10, 30, 255}) EXPECT_EQ(light_cmap.data[a][c], std::max(c - a, 0)) << a << "," << c;
}

TEST_F(MapViewTest, DarknessPreviewOfAKnownLightLayerAtEveryDepth) {
    for (int depth : kDepths) {
        load_at(depth);
        int sand = getnum4tile("sand");
        for (int c = 0; c < 8; c++) curmap->tiles[c] = (uint16_t)sand;
        curmap->light[0] = 1;                        // 32 x 32 of level 100
        curmap->light[2] = 2;                        // 16 x 16 of level 30 in the cell's corner
        curmap->light[3] = (unsigned char)LTtot;     // no such light map
        curmap->light[5 + ytab[0]] = 1;
        preview_light = 1;
        lightdepth = 0;

        // Without the light layer the preview does not run.
        DrawMap(0, 0, 0, 0, 0);
        int lit = cell(0, 0), grass = cell(0, 1);
        ASSERT_EQ(lit, cell(1, 0)) << depth;

        DrawMap(0, 0, 0, 0, 1);
        EXPECT_EQ(getpixel(darkmap, 5, 5), 25) << depth;
        EXPECT_EQ(getpixel(darkmap, 64 + 15, 15), 95) << depth;
        EXPECT_EQ(getpixel(darkmap, 64 + 16, 16), 125) << depth;
        EXPECT_EQ(getpixel(darkmap, 96 + 5, 5), 125) << depth;
        EXPECT_EQ(cell(0, 0), lowered(depth, lit, 25)) << depth << " bpp";
        EXPECT_EQ(cell(1, 0), lowered(depth, lit, 125)) << depth << " bpp";
        EXPECT_EQ(at(64 + 3, 3), lowered(depth, lit, 95)) << depth << " bpp";
        EXPECT_EQ(at(64 + 20, 20), lowered(depth, lit, 125)) << depth << " bpp";
        EXPECT_EQ(cell(3, 0), lowered(depth, lit, 125)) << depth << " bpp";
        EXPECT_EQ(cell(5, 0), lowered(depth, lit, 25)) << depth << " bpp";
        EXPECT_EQ(cell(0, 1), lowered(depth, grass, 125)) << depth << " bpp";
        EXPECT_EQ(color_map, nullptr) << "the colour map is put back";
    }
}
