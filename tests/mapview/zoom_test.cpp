// The map view at its four zoom levels and on larger screens: the transform between the screen and
// the map agrees with what is drawn, every zoom shows the zoom 1 picture taken at its points, the
// zoom follows the keys' and the pointer's rules and is kept for each mode, the view is as large as
// the screen (and -view_w / -view_h as far as they fit), and a crowded square draws exactly what
// drawing every one of its objects draws.
#include "tests/mapview/fixture.h"

#include <string>
#include <vector>

#include "edit/edit.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/resources.h"
#include "world/object.h"
#include "world/world.h"

namespace {

// A pattern of colours (no mask pixel) and a comb: every other column of it transparent.
class ZoomTest : public MapViewTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MapViewTest::SetUp());
        edtest::write_file("tst/ramp.cel", edtest::cel_picture(32, 32, 1, 61));
        edtest::write_file("tst/comb.cel", edtest::cel_picture(32, 48, 0, 2));
        ASSERT_NO_FATAL_FAILURE(reload_with(
            {{"SECTION: sprites", "ramp ramp.cel\ncomb comb.cel\n"},
             {"SECTION: sequences", "quickname ramp_s ramp\nquickname comb_s comb\n"},
             {"SECTION: tiles", "name ramp\nsequence ramp_s\n"},
             {"SECTION: characters", edtest::template_text("comb", "comb_s") + edtest::template_text("ramp", "ramp_s")}},
            24, 24));
    }
    void TearDown() override {
        kob_screen_w = 640, kob_screen_h = 480;
        MapViewTest::TearDown();
    }

    // The view laid out for the 640 x 480 screen, with the Objects mode's zoom.
    void lay_out() {
        MV_Layout();
        MV_EnterZoom(FOCUS_OBJECTS);
    }
    void zoom_to(int level) { MV_ZoomAt(level - MV_Zoom(), VIEW_X, VIEW_Y); }

    // A scene of every kind of thing the view draws, the view at (0, 0).
    void scene() {
        for (int yy = 0; yy < 24; yy++)
            for (int xx = 0; xx < 24; xx++) set_tile(xx, yy, (xx + yy) % 3 == 0 ? tile_number("ramp") : tile_number("grass"));
        set_tile(1, 0, NO_TILE);
        set_tile(2, 0, TItot);
        put("comb", 1, 1);
        put("ramp", 2, 1)->flags |= IS_TRANSLUCENT;
        put("ramp", 3, 1)->flags |= IS_SHADOW;
        put("lamp", 4, 1);
        put("post", 5, 1);
        put("comb", 5, 1);
        put("big", 6, 2);
        OBJECT* owned = put("ramp", 1, 3);
        owned->stats->owner = put("box", 0, 5);
        ow_proj = 1;
        curmap->roof[2 + ytab[2]] = 1;
        curmap->roof[3 + ytab[4]] = 1;
        for (int i : {0, 3, 9, 30, 50, 75, 100}) curmap->light[i] = (unsigned char)(1 + i % 2);
    }
    // The view canvas's w x h top-left pixels.
    std::vector<int> canvas(int w, int h) const {
        std::vector<int> px;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) px.push_back(at(i, j));
        return px;
    }
};

}  // namespace

TEST_F(ZoomTest, EveryZoomShowsTheZoomOnePictureTakenAtItsPoints) {
    for (int depth : {16, 32}) {
        load_at(depth, 24, 24);
        lay_out();
        scene();
        for (int preview : {0, 1}) {
            preview_light = preview;
            zoom_to(ZOOM_ONE);
            DrawMap(0, 0, 1, 1, 1);
            std::vector<int> one = canvas(256, 256);
            // Zoom 1/2 and 1/4: pixel (i, j) shows pixel (2i, 2j), (4i, 4j) of zoom 1, over the
            // squares both show; zoom 2: pixel (i, j) shows (i / 2, j / 2).
            struct Case {
                int level, num, den, w;
            } cases[] = {{ZOOM_HALF, 2, 1, 128}, {ZOOM_QUARTER, 4, 1, 64}, {ZOOM_TWO, 1, 2, 256}};
            for (const Case& c : cases) {
                zoom_to(c.level);
                DrawMap(0, 0, 1, 1, 1);
                int differ = 0, first_i = -1, first_j = -1;
                for (int j = 0; j < c.w; j++)
                    for (int i = 0; i < c.w; i++)
                        if (at(i, j) != one[(j * c.num / c.den) * 256 + i * c.num / c.den] && differ++ == 0)
                            first_i = i, first_j = j;
                EXPECT_EQ(differ, 0) << depth << " bits, preview " << preview << ", zoom " << MV_ZoomText(c.level)
                                     << ": first at " << first_i << "," << first_j;
            }
        }
    }
}

TEST_F(ZoomTest, TheTransformAgreesWithTheDrawingAndTheClicks) {
    lay_out();
    focus = FOCUS_NONE;
    BG_GoFocal();
    for (int level : {ZOOM_QUARTER, ZOOM_HALF, ZOOM_ONE, ZOOM_TWO}) {
        zoom_to(level);
        const int sp = MV_SquarePixels();
        ASSERT_EQ(sp, 8 << level);
        for (auto [sx, sy] : {std::pair{0, 0}, {3, 2}, {VSW - 1, VSH - 1}}) {
            fill_map(tile_number("grass"));
            set_tile(sx, sy, tile_number("sand"));
            DrawMap(0, 0, 0, 0, 0);
            int px, py;
            MV_SquareToScreen(sx, sy, &px, &py);
            EXPECT_EQ(px, VIEW_X + sx * sp);
            EXPECT_EQ(py, VIEW_Y + sy * sp);
            // The square's pixels on the back buffer, and nothing beside them.
            const int sand = sprite_colour("sand");
            EXPECT_EQ(back(px, py), sand);
            EXPECT_EQ(back(px + sp - 1, py + sp - 1), sand);
            if (sx > 0) {
                EXPECT_NE(back(px - 1, py), sand);
            }
            if (sx < VSW - 1) {
                EXPECT_NE(back(px + sp, py), sand);
            }
            // Each corner pixel is that square; the pixels beside it are not.
            for (auto [cx, cy] : {std::pair{px, py}, {px + sp - 1, py + sp - 1}}) {
                int qx, qy;
                EXPECT_EQ(MV_ScreenToSquare(cx, cy, &qx, &qy), 1);
                EXPECT_EQ(qx, sx);
                EXPECT_EQ(qy, sy);
            }
            int qx, qy;
            MV_ScreenToSquare(px - 1, py + sp, &qx, &qy);
            EXPECT_EQ(qx, sx - 1);
            EXPECT_EQ(qy, sy + 1);
            // A click on the square's last pixel paints that square (with the left tile, 0) and
            // no other.
            fill_map(tile_number("ramp"));
            click(px + sp - 1, py + sp - 1);
            IG_Dispatch();   // the release: the next click is a stroke of its own
            for (int yy = 0; yy < 24; yy++)
                for (int xx = 0; xx < 24; xx++)
                    ASSERT_EQ(tile(xx, yy) == 0, xx == sx && yy == sy)
                        << MV_ZoomText(level) << " square " << xx << "," << yy;
        }
        // Beyond the view's squares a pixel is on none.
        int qx, qy;
        EXPECT_EQ(MV_ScreenToSquare(VIEW_X - 1, VIEW_Y, &qx, &qy), 0);
        EXPECT_EQ(MV_ScreenToSquare(VIEW_X + VSW * sp, VIEW_Y, &qx, &qy), 0);
    }
}

TEST_F(ZoomTest, ZoomLevelsSquaresAndTheSquareThatStays) {
    load_at(16, 200, 100);
    lay_out();
    struct Case {
        int level, vsw, vsh;
    } cases[] = {{ZOOM_QUARTER, 32, 32}, {ZOOM_HALF, 16, 16}, {ZOOM_ONE, 8, 8}, {ZOOM_TWO, 4, 4}};
    for (const Case& c : cases) {
        zoom_to(c.level);
        EXPECT_EQ(VSW, c.vsw) << MV_ZoomText(c.level);
        EXPECT_EQ(VSH, c.vsh) << MV_ZoomText(c.level);
    }
    // The keys keep the square at the view's centre; no level beyond 1/4 and 2.
    zoom_to(ZOOM_ONE);
    mapx = 40, mapy = 30;   // centre square (44, 34)
    MV_ZoomOut();
    EXPECT_EQ(MV_Zoom(), ZOOM_HALF);
    EXPECT_EQ(mapx + VSW / 2, 44);
    EXPECT_EQ(mapy + VSH / 2, 34);
    MV_ZoomOut();
    MV_ZoomOut();
    EXPECT_EQ(MV_Zoom(), ZOOM_QUARTER);
    MV_ZoomIn();
    MV_ZoomIn();
    MV_ZoomIn();
    MV_ZoomIn();
    EXPECT_EQ(MV_Zoom(), ZOOM_TWO);
    EXPECT_EQ(mapx + VSW / 2, 44);
    // At the pointer: the square under it stays under it.
    zoom_to(ZOOM_ONE);
    mapx = 40, mapy = 30;
    int px = VIEW_X + 5 * 32 + 7, py = VIEW_Y + 2 * 32 + 20;   // square (45, 32)
    MV_ZoomAt(-1, px, py);
    int sx, sy;
    MV_ScreenToSquare(px, py, &sx, &sy);
    EXPECT_EQ(sx, 45);
    EXPECT_EQ(sy, 32);
    MV_ZoomAt(2, px, py);
    MV_ScreenToSquare(px, py, &sx, &sy);
    EXPECT_EQ(sx, 45);
    EXPECT_EQ(sy, 32);
    // Near the map's edge the view is held inside the map instead.
    mapx = 0, mapy = 0;
    zoom_to(ZOOM_ONE);
    MV_ZoomAt(-2, VIEW_X + 255, VIEW_Y + 255);
    EXPECT_EQ(mapx, 0);
    EXPECT_EQ(mapy, 0);

    // Each mode keeps its own zoom.
    MV_EnterZoom(FOCUS_BACKGROUND);
    EXPECT_EQ(MV_Zoom(), ZOOM_ONE);
    zoom_to(ZOOM_HALF);
    MV_EnterZoom(FOCUS_OBJECTS);
    EXPECT_EQ(MV_Zoom(), ZOOM_QUARTER);
    MV_EnterZoom(FOCUS_BACKGROUND);
    EXPECT_EQ(MV_Zoom(), ZOOM_HALF);
    EXPECT_EQ(VSW, 16);
}

TEST_F(ZoomTest, TheViewIsAsLargeAsTheScreenAndTheViewSizeOptionsWhereTheyFit) {
    struct Case {
        int w, h;          // the screen
        bool set_w, set_h;
        int vw, vh;        // -view_w, -view_h
        int want_w, want_h;
        const char* log;   // the boot log's line, or ""
    } cases[] = {
        {640, 480, false, false, 8, 8, 8, 8, ""},
        {1280, 800, false, false, 8, 8, 28, 18, ""},
        {1920, 1080, false, false, 8, 8, 48, 26, ""},
        {640, 480, true, true, 12, 12, 8, 8, "  View: 12 x 12 squares do not fit the screen; the view is 8 x 8 squares\n"},
        {640, 480, true, false, 5, 8, 5, 8, ""},
        {1280, 800, false, true, 8, 30, 28, 18, "  View: 28 x 30 squares do not fit the screen; the view is 28 x 18 squares\n"},
        {640, 480, true, true, 0, 3, 1, 3, "  View: 0 x 3 squares do not fit the screen; the view is 1 x 3 squares\n"},
    };
    load_at(16, 100, 100);
    for (const Case& c : cases) {
        kob_screen_w = c.w, kob_screen_h = c.h;
        view_w_set = c.set_w, view_h_set = c.set_h;
        VSW = c.vw, VSH = c.vh;
        std::string before = out();
        MV_Layout();
        EXPECT_EQ(VSW, c.want_w) << c.w << " x " << c.h;
        EXPECT_EQ(VSH, c.want_h) << c.w << " x " << c.h;
        EXPECT_EQ(out().substr(before.size()), c.log);
        EXPECT_EQ(MV_FrameW(), 32 * (8 + (c.w - 640) / 32));
        // The zoom keeps to the view's area: 1/4 gives four times the squares (the map has 100).
        MV_EnterZoom(FOCUS_ROOF);
        zoom_to(ZOOM_QUARTER);
        int quarter = 4 * c.want_w;
        EXPECT_EQ(VSW, quarter > 8 ? std::min(100, quarter) : quarter);
        zoom_to(ZOOM_ONE);
    }
    view_w_set = view_h_set = 0;
    // At 1/4 on a 1280 x 800 screen the view is 112 x 72 squares, held to the map's size.
    kob_screen_w = 1280, kob_screen_h = 800;
    load_at(16, 300, 60);
    MV_Layout();
    MV_EnterZoom(FOCUS_LIGHTS);
    zoom_to(ZOOM_QUARTER);
    EXPECT_EQ(VSW, 112);
    EXPECT_EQ(VSH, 60);
}

TEST_F(ZoomTest, ACrowdedSquareDrawsExactlyWhatDrawingEveryObjectDraws) {
    load_at(16, 24, 24);
    static const char* const kinds[] = {"box", "comb", "crate", "lamp", "big", "ramp", "post", "comb"};
    std::vector<OBJECT*> all;
    srand(7);
    for (int sq = 0; sq < 4; sq++)
        for (int i = 0; i < 300; i++) {
            OBJECT* o = put(kinds[rand() % 8], 1 + sq % 2 * 3, 1 + sq / 2 * 3);
            int f = rand() % 10;
            if (f == 0) o->flags |= IS_TRANSLUCENT;
            if (f == 1) o->flags |= IS_SHADOW;
            all.push_back(o);
        }
    lay_out();
    auto same_as_every_object = [&](const char* what) {
        for (int level : {ZOOM_ONE, ZOOM_HALF}) {
            zoom_to(level);
            DrawMap(0, 0, 1, 0, 0);
            std::vector<int> crowded = canvas(256, 256);
            mapview_every_object_for_tests(1);
            DrawMap(0, 0, 1, 0, 0);
            mapview_every_object_for_tests(0);
            EXPECT_TRUE(crowded == canvas(256, 256)) << what << ", zoom " << MV_ZoomText(level);
        }
    };
    same_as_every_object("piles of 300");
    // The last object of a pile goes: what it covered shows.
    DestroyObject(all[299]);
    DestroyObject(all[599]);
    same_as_every_object("after a removal");
    // A selected object deep in a pile has its mark, its owner and the schedule's target theirs.
    objsel = all[10];
    all[10]->stats->owner = all[400];
    schsel = all[700];
    same_as_every_object("marks");
    // Only the objects named like the selection.
    sx_proj = 0;
    same_as_every_object("the name filter");
    objsel = all[20];
    same_as_every_object("another name");
    sx_proj = 1;
    objsel = schsel = nullptr;
    // Turned objects show other pictures.
    for (int i = 800; i < 900; i += 7) OB_SetDir(all[i], 2, 1);
    TransferObject(all[1000], 1, 1);
    same_as_every_object("turned and moved");
}

// After a tick of the clock only the squares whose tiles show another frame are drawn again, with
// everything over them, and the view is then exactly what a whole drawing gives; anything else
// changed since the last drawing draws it whole.
TEST_F(ZoomTest, ADrawingOfWhatTheClockMovedIsTheWholeDrawing) {
    lay_out();
    scene();
    for (int yy = 0; yy < 24; yy++) set_tile(4, yy, tile_number("water"));
    put("big", 3, 3);    // reaches over the water from the left
    put("box", 4, 6);    // stands on it
    curmap->roof[4 + ytab[2]] = 1;
    for (int level : {ZOOM_ONE, ZOOM_HALF}) {
        zoom_to(level);
        DrawMap(0, 0, 1, 1, 1);
        for (int tick = 0; tick < 4; tick++) {
            kob_animflag = 1;
            ASSERT_EQ(MV_AnimateTiles(), tick % 2);   // the water's frames are two ticks long
            clear_to_color(swapscreen, panel_colour);   // so that what is not drawn shows
            int rx, ry, rw, rh;
            int drew = MV_DrawAnimated(1, 1, 1, &rx, &ry, &rw, &rh);
            EXPECT_EQ(drew, tick % 2) << "tick " << tick;
            if (!drew) continue;
            // Only the water's column was drawn.
            const int sp = MV_SquarePixels();
            EXPECT_EQ(rx, VIEW_X + 4 * sp);
            EXPECT_EQ(rw, sp);
            std::vector<int> part = canvas(gamewin->w, gamewin->h);
            std::vector<int> shown;
            for (int j = 0; j < rh; j++)
                for (int i = 0; i < rw; i++) shown.push_back(back(rx + i, ry + j));
            DrawMap(0, 0, 1, 1, 1);
            EXPECT_TRUE(part == canvas(gamewin->w, gamewin->h)) << MV_ZoomText(level) << " tick " << tick;
            for (int j = 0, k = 0; j < rh; j++)
                for (int i = 0; i < rw; i++, k++) ASSERT_EQ(shown[k], back(rx + i, ry + j)) << i << "," << j;
        }
    }
    // A change since the last drawing (a tile painted, the selection) draws the whole view.
    set_tile(7, 7, tile_number("sand"));
    DOC_Changed(0, 7, 7);
    int rx, ry, rw, rh;
    ASSERT_EQ(MV_DrawAnimated(1, 1, 1, &rx, &ry, &rw, &rh), 1);
    EXPECT_EQ(rw, gamewin->w);
    EXPECT_EQ(at(7 * MV_SquarePixels() + 1, 7 * MV_SquarePixels() + 1), sprite_colour("sand"));
    objsel = put("box", 1, 1);
    ASSERT_EQ(MV_DrawAnimated(1, 1, 1, &rx, &ry, &rw, &rh), 1);
    EXPECT_EQ(rw, gamewin->w);
    objsel = nullptr;
}
