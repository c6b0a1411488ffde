// The enlargement on its way to the screen, on memory bitmaps, and the choice of the largest
// scale that fits a desktop.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "media/media.h"

namespace {

class Enlarge : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { install_allegro(SYSTEM_NONE, &errno, atexit); }
};

// A picture in which every pixel differs from its neighbours (and keeps its own value at 8 bits).
int colour_at(int depth, int x, int y) {
    if (depth == 8) return (x * 7 + y * 13) & 0xff;
    return makecol_depth(depth, (x * 37) & 0xff, (y * 53) & 0xff, (x * y * 11) & 0xff);
}

TEST_P(Enlarge, EveryPixelBecomesASquareAndNothingElseIsTouched) {
    const int depth = GetParam();
    const int w = 37, h = 23;
    BITMAP* src = create_bitmap_ex(depth, w, h);
    ASSERT_NE(src, nullptr);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) putpixel(src, x, y, colour_at(depth, x, y));
    const int marker = depth == 8 ? 251 : makecol_depth(depth, 1, 2, 3);
    for (int n = 1; n <= 4; n++) {
        BITMAP* dst = create_bitmap_ex(depth, w * n, h * n);
        ASSERT_NE(dst, nullptr);
        // The whole picture.
        clear_to_color(dst, marker);
        kob_enlarge(src, dst, 0, 0, w, h, n);
        int wrong = 0;
        for (int y = 0; y < h * n; y++)
            for (int x = 0; x < w * n; x++) wrong += getpixel(dst, x, y) != colour_at(depth, x / n, y / n);
        EXPECT_EQ(wrong, 0) << "scale " << n << " at " << depth << " bpp";

        // A rectangle (as for a changed part of the screen) goes to its own square and no further;
        // one reaching past the picture is cut at its edge.
        clear_to_color(dst, marker);
        kob_enlarge(src, dst, 5, 3, 9, 4, n);
        kob_enlarge(src, dst, w - 2, h - 1, 10, 10, n);
        wrong = 0;
        for (int y = 0; y < h * n; y++)
            for (int x = 0; x < w * n; x++) {
                int sx = x / n, sy = y / n;
                bool inside = (sx >= 5 && sx < 14 && sy >= 3 && sy < 7) || (sx >= w - 2 && sy >= h - 1);
                wrong += getpixel(dst, x, y) != (inside ? colour_at(depth, sx, sy) : marker);
            }
        EXPECT_EQ(wrong, 0) << "rectangles at scale " << n << ", " << depth << " bpp";
        destroy_bitmap(dst);

        // A window smaller than the picture enlarged: only the squares that fit whole are drawn
        // (the bottom row of pixels, where no square of the picture fits, keeps the marker).
        BITMAP* small = create_bitmap_ex(depth, 15, 15);
        ASSERT_NE(small, nullptr);
        clear_to_color(small, marker);
        kob_enlarge(src, small, 0, 0, w, h, n);
        const int fit = 15 / n;
        wrong = 0;
        for (int y = 0; y < 15; y++)
            for (int x = 0; x < 15; x++) {
                bool inside = x / n < fit && y / n < fit;
                wrong += getpixel(small, x, y) != (inside ? colour_at(depth, x / n, y / n) : marker);
            }
        EXPECT_EQ(wrong, 0) << "into a smaller window at scale " << n << ", " << depth << " bpp";
        destroy_bitmap(small);
    }
    destroy_bitmap(src);
}

INSTANTIATE_TEST_SUITE_P(Depths, Enlarge, ::testing::Values(8, 15, 16, 24, 32),
                         [](const auto& info) { return "bpp" + std::to_string(info.param); });

TEST(FitScale, LargestWindowThatFitsWithItsFrame) {
    struct Case {
        int w, h, scale;
    } cases[] = {
        {640, 480, 1},   {1024, 768, 1},  {1280, 1024, 1},  // 1280 wide leaves no room for a frame
        {1366, 768, 1},  {1920, 1080, 2}, {1920, 1200, 2}, {2560, 1440, 2},
        {2560, 1600, 3}, {3840, 2160, 4}, {7680, 4320, 4},  {1320, 1060, 2},
        {1319, 1060, 1}, {1320, 1059, 1}, {0, 0, 1},        {-1, -1, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(kob_fit_scale(c.w, c.h), c.scale) << c.w << " x " << c.h;
}

}  // namespace
