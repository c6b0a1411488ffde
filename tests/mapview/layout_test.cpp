// The layout rule on a larger screen: in every mode, every control of the 640 x 480 screen is
// there at 1280 x 800, moved right by 640 when its left edge lies right of the 640 x 480 view and
// down by 320 when its top lies below it, the toolbar's mode tabs where they were and its About and
// Quit at the right edge; the view's region is the larger frame and the strips are 640 wider.
#include "tests/mapview/fixture.h"

#include <string>
#include <vector>

#include "editor/mapview.h"
#include "editor/modes.h"
#include "media/gui/igui.h"
#include "media/media.h"

namespace {

struct Control {
    int kind;
    std::string label;
    int x, y, w, h;
};

std::vector<Control> controls() {
    std::vector<Control> all;
    for (int i = 0; i < IG_Size(); i++)
        if (IG_BUTTON* b = IG_Control(i)) all.push_back({b->kind, b->label, b->x, b->y, b->w, b->h});
    return all;
}

class Layout : public MapViewTest {
protected:
    void TearDown() override {
        kob_screen_w = 640, kob_screen_h = 480;
        MapViewTest::TearDown();
    }
    // The controls of a mode built on a screen of w x h.
    std::vector<Control> built(void (*enter)(), int w, int h) {
        kob_screen_w = w, kob_screen_h = h;
        destroy_bitmap(swapscreen);
        swapscreen = create_bitmap(w, h);
        focus = FOCUS_NONE;
        enter();
        return controls();
    }
};

}  // namespace

TEST_F(Layout, EveryModesControlsMoveByTheRule) {
    struct Case {
        const char* mode;
        void (*enter)();
        int right, below;   // where the mode's 640 x 480 view ends: controls from here on move
        int view_w, view_h; // its view region on the 640 x 480 screen
    } cases[] = {
        {"Background", BG_GoFocal, 290, 330, 256, 256}, {"Sprites", OB_GoFocal, 290, 330, 256, 256},
        {"Roof", TL_GoFocal, 290, 330, 256, 256},       {"Lights", LT_GoFocal, 290, 330, 256, 256},
        {"World view", BM_GoFocal, 449, 449, 384, 384},
    };
    for (const Case& c : cases) {
        std::vector<Control> small = built(c.enter, 640, 480);
        std::vector<Control> large = built(c.enter, 1280, 800);
        ASSERT_EQ(small.size(), large.size()) << c.mode;
        for (size_t i = 0; i < small.size(); i++) {
            const Control& s = small[i];
            const Control& l = large[i];
            std::string what = std::string(c.mode) + ": \"" + s.label + "\" at " + std::to_string(s.x) + "," +
                               std::to_string(s.y);
            EXPECT_EQ(l.kind, s.kind) << what;
            EXPECT_EQ(l.label, s.label) << what;
            int want_x = s.x >= c.right ? s.x + 640 : s.x, want_y = s.y >= c.below ? s.y + 320 : s.y;
            if (s.y < 32) want_x = s.label == "About" || s.label == "Quit" ? s.x + 640 : s.x;   // the toolbar
            EXPECT_EQ(l.x, want_x) << what;
            EXPECT_EQ(l.y, want_y) << what;
            int want_w = s.w, want_h = s.h;
            if (s.kind == IG_REGION && s.w == c.view_w && s.h == c.view_h)
                want_w = s.w + 640, want_h = s.h + 320;   // the view: 28 x 18 squares, the overview
            else if (s.kind == IG_REGION && s.w == 576)
                want_w = s.w + 640;                     // the strips
            EXPECT_EQ(l.w, want_w) << what;
            EXPECT_EQ(l.h, want_h) << what;
        }
    }
}
