// The light layer of the real editor at every colour depth: the Lights mode's "Off" shows exactly
// what the Background mode shows, "1/2" and "On" lay the lights' glow over the scene without
// leaving ghosts of earlier frames when the view scrolls, and at 8 bits a pixel the view looks like
// the grey of the truecolour one (translucent objects see-through, lights as glows).
#include <cstdlib>
#include <map>

#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

constexpr int VX = 32, VY = 72, VS = 256;  // the view on the screen

// The view's pixels, row by row.
using View = std::vector<edh::Rgb>;

// The views of one run at one depth.
struct Views {
    View background, off, half, half_scrolled, on, on_scrolled;
    View strip_glow;  // the strip's picture of light 3, the glow (32 x 32)
    edh::Rgb panel;   // a point of the panel's face, on the About page
};

bool same(const View& a, const View& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b) return false;
    return true;
}

// Mean absolute difference between the grey of a and b over the square (x0, y0, s, s) of the view.
double grey_distance(const View& a, const View& b, int x0, int y0, int s) {
    double sum = 0;
    for (int yy = y0; yy < y0 + s; yy++)
        for (int xx = x0; xx < x0 + s; xx++) {
            const edh::Rgb &p = a[yy * VS + xx], &q = b[yy * VS + xx];
            sum += std::abs((p.r + p.g + p.b) / 3.0 - (q.r + q.g + q.b) / 3.0);
        }
    return sum / (s * s);
}

class LightsDepthGui : public EditorGui {
protected:
    View view(int x0 = VX, int y0 = VY, int s = VS) {
        edh::Image img = screenshot();
        View v;
        for (int yy = 0; yy < s; yy++)
            for (int xx = 0; xx < s; xx++) v.push_back(pixel(img, x0 + xx, y0 + yy));
        return v;
    }
    // Asks a new view position through the read-out at (bx, 40).
    void ask_position(int bx, const char* value) {
        ASSERT_TRUE(click_opens_dialog(bx + 30, 40 + 10)) << "no number dialog";
        type(value);
        answer("Return");
    }
    // Clicks a display tab; the view once `shown` holds for it (up to 30 s: a display that never
    // comes fails the checks below).
    View tab(int tx, int ty, std::function<bool(const View&)> shown) {
        click_at(tx + 12, ty + 10);
        View v;
        wait_until([&] { return shown(v = view()); });
        return v;
    }
    void scroll_and_back() {
        ASSERT_TRUE(changes([&] { key("Right"); }, VX, VY, VS, VS)) << "no scroll";
        ASSERT_TRUE(changes([&] { key("Left"); }, VX, VY, VS, VS)) << "no scroll back";
    }

    // The view on the fire imp (translucent, on the glow light at (40, 41)) and the smoke (a
    // shadow) in the Background mode, then in the Lights mode's displays.
    void capture(int depth, Views* v) { capture_with({"-VideoMode", std::to_string(depth)}, v); }
    void capture_with(const std::vector<std::string>& options, Views* v) {
        ASSERT_NO_FATAL_FAILURE(start_editor(options));
        v->panel = pixel(screenshot(), 600, 300);
        ASSERT_TRUE(changes([&] { key("2"); }, VX, VY, VS, VS)) << "no Background mode";
        ASSERT_NO_FATAL_FAILURE(ask_position(24, "36"));
        ASSERT_NO_FATAL_FAILURE(ask_position(112, "37"));
        v->background = view();
        ASSERT_TRUE(changes([&] { key("5"); }, 32, 400, 576, 32)) << "no Lights mode";
        v->strip_glow = view(33 + 34 * 3, 401, 32);
        v->off = tab(486, 104, [&](const View& now) { return same(now, v->background); });
        v->half = tab(526, 104, [&](const View& now) { return !same(now, v->off); });
        ASSERT_NO_FATAL_FAILURE(scroll_and_back());
        v->half_scrolled = view();
        v->on = tab(566, 104, [&](const View& now) { return !same(now, v->half); });
        ASSERT_NO_FATAL_FAILURE(scroll_and_back());
        v->on_scrolled = view();
        quit("Escape");
    }
};

class LightsAtDepth : public LightsDepthGui, public ::testing::WithParamInterface<int> {};

TEST_P(LightsAtDepth, OffIsTheBackgroundAndLightsLeaveNoGhosts) {
    Views v;
    ASSERT_NO_FATAL_FAILURE(capture(GetParam(), &v));
    EXPECT_TRUE(same(v.off, v.background)) << "\"Off\" differs from the Background mode";
    EXPECT_FALSE(same(v.half, v.off)) << "\"1/2\" shows no light";
    EXPECT_FALSE(same(v.on, v.half)) << "\"On\" is not stronger than \"1/2\"";
    EXPECT_TRUE(same(v.half_scrolled, v.half)) << "ghosts after scrolling at \"1/2\"";
    EXPECT_TRUE(same(v.on_scrolled, v.on)) << "ghosts after scrolling at \"On\"";
    // At full strength the light is the picture the strip shows: wherever the strip's picture of
    // the glow is lit, the view's cell under the light (4, 4) shows the same colour.
    int lit = 0, unlike = 0;
    for (int yy = 0; yy < 32; yy++)
        for (int xx = 0; xx < 32; xx++) {
            edh::Rgb s = v.strip_glow[yy * 32 + xx], p = v.on[(128 + yy) * VS + 128 + xx];
            if (s.r + s.g + s.b == 0) continue;
            lit++;
            if (std::abs(s.r - p.r) > 8 || std::abs(s.g - p.g) > 8 || std::abs(s.b - p.b) > 8) unlike++;
        }
    EXPECT_GT(lit, 500);
    EXPECT_EQ(unlike, 0) << "of " << lit << " lit pixels";
    // The top-left cell is beyond every light's reach: the lights change nothing there.
    EXPECT_LT(grey_distance(v.half, v.off, 0, 0, 32), 0.01);
    EXPECT_LT(grey_distance(v.on, v.off, 0, 0, 32), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Depths, LightsAtDepth, ::testing::Values(8, 15, 16, 24, 32),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "bpp"; });

// The 8-bit palette is a ramp of greys, so the 8-bit view is the grey of the 32-bit one, up to the
// rounding of a 256-grey palette: the translucent imp's cell (4, 4), the shadowy smoke's cell
// (4, 3) and the glow over them.
TEST_F(LightsDepthGui, EightBitsLooksLikeTheGreyOfTrueColour) {
    Views grey, colour;
    ASSERT_NO_FATAL_FAILURE(capture(8, &grey));
    ASSERT_NO_FATAL_FAILURE(capture(32, &colour));
    struct Case {
        const char* what;
        const View *a, *b;
        int x0, y0, s;
    } cases[] = {
        {"whole view, Background", &grey.background, &colour.background, 0, 0, VS},
        {"translucent imp", &grey.background, &colour.background, 128, 128, 32},
        {"shadowy smoke", &grey.background, &colour.background, 128, 96, 32},
        {"glow at 1/2", &grey.half, &colour.half, 128, 128, 64},
        {"glow at On", &grey.on, &colour.on, 128, 128, 64},
    };
    for (const Case& c : cases) EXPECT_LT(grey_distance(*c.a, *c.b, c.x0, c.y0, c.s), 12.0) << c.what;
}

// A window (-vx) on a desktop of 256 colours (an 8-bit PseudoColor X server) draws in the
// desktop's own colour map: seen through it, every view is exactly what 8 bits a pixel show on a
// truecolour desktop (not the palette's numbers in the desktop's colours: black panels, blue and
// cyan rings for lights).
TEST_F(LightsDepthGui, AWindowOnAnEightBitDesktopShowsTheEightBitPicture) {
    Views truecolour, desktop8;
    ASSERT_NO_FATAL_FAILURE(capture(8, &truecolour));
    restart_xvfb("1024x768x8");
    ASSERT_NO_FATAL_FAILURE(capture_with({"-vx"}, &desktop8));
    EXPECT_NE(boot_log().find("  Colours: 64 cells of the desktop's colour map\n"), std::string::npos) << boot_log();
    // The panels' grey (160, 160, 160 in the palette's steps of 4).
    EXPECT_NEAR(desktop8.panel.r, 160, 4);
    EXPECT_EQ(desktop8.panel.r, truecolour.panel.r);
    EXPECT_EQ(desktop8.panel.g, truecolour.panel.g);
    EXPECT_EQ(desktop8.panel.b, truecolour.panel.b);
    EXPECT_TRUE(same(desktop8.background, truecolour.background)) << "Background mode";
    EXPECT_TRUE(same(desktop8.strip_glow, truecolour.strip_glow)) << "the lights' strip";
    EXPECT_TRUE(same(desktop8.half, truecolour.half)) << "\"1/2\"";
    EXPECT_TRUE(same(desktop8.on, truecolour.on)) << "\"On\"";
}

}  // namespace
