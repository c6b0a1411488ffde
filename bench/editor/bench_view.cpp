// The map view of the editing modes.
//
// The whole view: the screen 1920 x 1080 at 32 bits a pixel, the view as large as the screen
// lets it be (48 x 26 squares at zoom 1), a 2,048 x 2,048 map of four tiles with roofs on a
// tenth of its squares and lights on a fiftieth, and 200,000 objects (coins, potions, trees and
// translucent ghosts) spread over it, drawn with every layer on (objects, lights at half strength,
// roofs) at each zoom level, the view in the middle of the map: full redraws a second (processor
// time, the better of three runs of 60 redraws). Target: at least 120 at every zoom.
//
// Crowded squares: the default 8 x 8 view at 32 bits a pixel on a 256 x 256 map, eight of its
// squares (row 3) holding 25,000 objects each (coins 32 x 32, potions 16 x 16 and trees 32 x 64
// in turn), 200,000 in all, against the same squares holding 25 each. The redraw of the
// Objects mode's view (the fastest of 20, after a first drawing), and a click (press and
// release, with the redraw and the panel it brings) on each crowded square in the Objects mode,
// the slowest of them; and the first drawing of the crowded view, which finds what its squares
// draw. Target: the crowded redraw within 3 times the sparse one, every click within 16 ms
// (processor time).
//
// Usage: bench_view
#include "bench/common/bench.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/objects.h"
#include "media/gui/igui.h"

#include <cstring>

namespace {

const int kMap = 256;
const int kCrowdedRow = 3;

// An 8-bit CEL light map of size x size: light levels falling from 200 at the middle to 0.
std::string light_cel(int size) {
    std::string d = bench::cel(size, size);
    for (int j = 0; j < size; j++)
        for (int i = 0; i < size; i++) {
            int dx = i - size / 2, dy = j - size / 2;
            int v = 200 - 400 * (dx * dx + dy * dy) / (size * size);
            d[800 + j * size + i] = (char)(v > 0 ? v : 0);
        }
    return d;
}

void setup(const std::string& dir) {
    static const bench::Picture pictures[] = {
        {"coin.cel", 32, 32}, {"potion.cel", 16, 16}, {"tree.cel", 32, 64}, {"grass.cel", 32, 32},
        {"sand.cel", 32, 32}, {"water.cel", 32, 32}, {"rock.cel", 32, 32}, {"roof.cel", 32, 32}};
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/bench").c_str(), 0700);
    bench::write_file(dir + "/bench/lamp.cel", light_cel(96));
    std::string script =
        "SECTION: sprites\ncoin coin.cel\npotion potion.cel\ntree tree.cel\ngrass grass.cel\n"
        "sand sand.cel\nwater water.cel\nrock rock.cel\n"
        "SECTION: sequences\nquickname coin_s coin\nquickname potion_s potion\nquickname tree_s tree\n"
        "quickname grass_s grass\nquickname sand_s sand\nquickname water_s water\nquickname rock_s rock\n"
        "SECTION: tiles\nname grass\nsequence grass_s\nname sand\nsequence sand_s\n"
        "name water\nsequence water_s\nname rock\nsequence rock_s\n"
        "SECTION: rooftiles\nroof.cel\n"
        "SECTION: lightmaps\nlamp.cel\n"
        "SECTION: characters\n";
    script += bench::templ("coin", "coin_s") + bench::templ("potion", "potion_s") + bench::templ("tree", "tree_s") +
              bench::templ("ghost", "tree_s", "translucent\n");
    bench::setup_project(dir, pictures, 8, script);
}

// The editor's screen at 32 bits a pixel as memory bitmaps, the view at the top left.
void editor_screen() {
    gamewin = create_bitmap(256, 256);
    lightsmap = create_bitmap(256, 256);
    darkmap = create_bitmap_ex(8, 256, 256);
    swapscreen = create_bitmap(640, 480);
    eyesore = create_bitmap(32, 32);
    warning = create_bitmap(32, 32);
    darken_init(32);
    IG_Init(256);
    memset(&limbo, 0, sizeof limbo);
    limbo.flags = IS_ON;
    cutbag = &limbo;
    mapx = mapy = 0;
}

// The whole view at each zoom level: redraws a second.
std::vector<double> whole_view_figures() {
    const int size = 2048;
    bench::make_map(size, size);
    bench::Random rng;
    for (long i = 0; i < (long)size * size; i++) {
        curmap->tiles[i] = (uint16_t)rng.below(4);
        if (rng.below(10) == 0) curmap->roof[i] = 1;
        if (rng.below(50) == 0) curmap->light[i] = 1;
    }
    static const char* const types[] = {"coin", "potion", "tree", "ghost"};
    window_hold_begin();
    for (int i = 0; i < 200000; i++) MoveToMap(rng.below(size), rng.below(size), bench::make(types[i % 4]));
    window_hold_end();

    kob_screen_w = 1920, kob_screen_h = 1080;
    destroy_bitmap(swapscreen);
    swapscreen = create_bitmap(1920, 1080);
    for (BITMAP* b : {gamewin, lightsmap, darkmap}) destroy_bitmap(b);
    MV_Layout();
    MV_MakeCanvases();
    lightdepth = 128;
    preview_light = 0;
    std::vector<double> rates;
    MV_EnterZoom(FOCUS_OBJECTS);
    MV_ZoomAt(ZOOM_QUARTER - MV_Zoom(), VIEW_X, VIEW_Y);
    for (int level = ZOOM_QUARTER; level <= ZOOM_TWO; level++) {
        if (level > ZOOM_QUARTER) MV_ZoomAt(1, VIEW_X, VIEW_Y);
        MV_CentreOn(size / 2, size / 2);
        DrawMap(mapx, mapy, 1, 1, 1);   // the zoomed pictures are made
        const int n = 60;
        bench::Timer t;
        for (int i = 0; i < n; i++) DrawMap(mapx, mapy, 1, 1, 1);
        rates.push_back(n / t.seconds());
        rates.push_back(VSW);
        rates.push_back(VSH);
    }
    return rates;
}

// `each` objects on each of the eight squares of the view's row 3.
void crowd(int each) {
    static const char* const types[] = {"coin", "potion", "tree"};
    window_hold_begin();
    for (int c = 0; c < 8; c++)
        for (int i = 0; i < each; i++) MoveToMap(c, kCrowdedRow, bench::make(types[i % 3]));
    window_hold_end();
}

// One dispatch step with the left button pressed over the middle of view square (c, r), then one
// with it released.
void click(int c, int r) {
    mouse_x = 32 + 32 * c + 16;
    mouse_y = 72 + 32 * r + 16;
    mouse_b = 1;
    IG_Dispatch();
    mouse_b = 0;
    IG_Dispatch();
}

// The fastest of 20 redraws of the Objects mode's view after a first one, and the slowest click on
// the eight crowded squares (seconds).
std::vector<double> crowded_figures(int each) {
    bench::make_map(kMap, kMap);
    crowd(each);
    double first;
    {
        bench::Timer t;
        DrawMap(0, 0, 1, 0, 0);
        first = t.seconds();
    }
    focus = FOCUS_NONE;
    OB_GoFocal();
    OB_Redraw();
    double best = 1e30;
    for (int i = 0; i < 20; i++) {
        bench::Timer t;
        OB_Redraw();
        best = std::min(best, t.seconds());
    }
    double slowest = 0;
    for (int c = 0; c < 8; c++) {
        bench::Timer t;
        click(c, kCrowdedRow);
        slowest = std::max(slowest, t.seconds());
        dragflag = 0;
    }
    return {best, slowest, first};
}

}  // namespace

int main() {
    bench::start_allegro();
    ilog_printf = bench::quiet;
    set_color_depth(32);  // the pictures are loaded at the screen's depth
    kob_bpp = 32;
    kob_transparent = makecol(255, 0, 255);
    kob_black = makecol(0, 0, 0);
    std::string dir = "/tmp/bench_view_" + std::to_string(getpid());
    setup(dir);
    editor_screen();

    int failed = 0;
    std::vector<double> rates(3 * ZOOM_LEVELS, 0);
    for (int run = 0; run < 3; run++) {
        std::vector<double> r = bench::in_child_figures(whole_view_figures);
        for (int k = 0; k < 3 * ZOOM_LEVELS; k++) rates[k] = std::max(rates[k], r[k]);
    }
    printf("The whole view at 1920 x 1080, 32 bits, every layer, 200,000 objects on 2,048 x 2,048:\n");
    for (int k = 0; k < ZOOM_LEVELS; k++) {
        double rate = rates[3 * k];
        printf("  zoom %-4s %3.0f x %-3.0f squares %8.0f redraws a second%s\n", MV_ZoomText(k), rates[3 * k + 1],
               rates[3 * k + 2], rate, rate < 120 ? "   under the target" : "");
        if (rate < 120) failed = 1;
    }

    std::vector<double> sparse(3, 1e30), crowded(3, 1e30);
    for (int run = 0; run < 3; run++) {  // the best of three runs, each in a fresh process
        std::vector<double> s = bench::in_child_figures([] { return crowded_figures(25); });
        std::vector<double> c = bench::in_child_figures([] { return crowded_figures(25000); });
        for (int k = 0; k < 3; k++) {
            sparse[k] = std::min(sparse[k], s[k]);
            crowded[k] = std::min(crowded[k], c[k]);
        }
    }
    double ratio = crowded[0] / sparse[0];
    printf("Crowded squares (8 x 8 view, 32 bits, processor time):\n");
    printf("  redraw, 8 squares of 25 objects (200):          %8.3f ms\n", sparse[0] * 1e3);
    printf("  redraw, 8 squares of 25,000 objects (200,000):  %8.3f ms  (%.1f times)%s\n", crowded[0] * 1e3,
           ratio, ratio > 3 ? "   over the target" : "");
    printf("  first drawing of those (what they draw found):  %8.3f ms\n", crowded[2] * 1e3);
    printf("  slowest click on a square of 25,000 objects:    %8.3f ms%s\n", crowded[1] * 1e3,
           crowded[1] > 0.016 ? "   over the target" : "");
    if (ratio > 3 || crowded[1] > 0.016) failed = 1;

    bench::remove_project(dir);
    printf(failed ? "FAIL: a target was missed\n" : "OK: every target met\n");
    return failed;
}
