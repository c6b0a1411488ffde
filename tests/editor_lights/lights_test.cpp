// The Lights mode on the real toolkit and map view: the display tabs, choosing and painting light
// maps, erasing, and the strip's scroll buttons.
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/sections.h"
#include "tests/editor_roof/modes_fixture.h"
#include "world/world.h"

namespace {

int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int kStripY = 410;

class Lights : public ModeTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ModeTest::SetUp());
        mapx = mapy = 0;
        LT_GoFocal();
    }
    // Which display tab is drawn selected ("" for none, "+" between several).
    std::string selected_tab() {
        std::string s;
        for (const char* t : {"Off", "1/2", "On ", "Preview Light"}) {
            IG_BUTTON* b = IG_Control(control(t));
            if (b && b->state == IG_SELECTED) s += s.empty() ? t : std::string("+") + t;
        }
        return s;
    }
};

TEST_F(Lights, OpensOnTheHalfStrengthDisplayWithTheLightLayer) {
    EXPECT_EQ(focus, FOCUS_LIGHTS);
    EXPECT_EQ(IG_Control(LT_Id)->state, IG_SELECTED);
    EXPECT_EQ(EdUpdateFunc, nullptr);
    EXPECT_EQ(lightdepth, 128);
    EXPECT_EQ(preview_light, 0);
    EXPECT_EQ(selected_tab(), "1/2");
}

TEST_F(Lights, TheTabsSetTheDisplayAndThePreviewOutlivesAModeChange) {
    WriteLight(0, 0, 1);
    struct Case {
        const char* tab;
        int depth, preview;
    } cases[] = {{"On ", 255, 0}, {"Off", 0, 0}, {"1/2", 128, 0}, {"Preview Light", 0, 1}};
    int grass = sprite_colour("grass");
    for (const Case& c : cases) {
        press(c.tab);
        EXPECT_EQ(lightdepth, c.depth) << c.tab;
        EXPECT_EQ(preview_light, c.preview) << c.tab;
        EXPECT_EQ(selected_tab(), c.tab);
        if (c.depth == 0 && !c.preview) {
            EXPECT_EQ(cell(0, 0), grass) << "no light drawn";
        }
        if (c.depth == 255) {
            EXPECT_NE(cell(0, 0), grass) << "the light shows";
        }
        if (c.preview) {
            EXPECT_NE(cell(1, 1), grass) << "an unlit cell is darkened";
            EXPECT_NE(cell(0, 0), cell(1, 1)) << "the light lightens its cell";
        }
    }
    TL_GoFocal();
    LT_GoFocal();
    EXPECT_EQ(preview_light, 1);
    EXPECT_EQ(selected_tab(), "Preview Light");
    // A strength no tab stands for shows as half, and becomes it.
    preview_light = 0;
    lightdepth = 77;
    TL_GoFocal();
    LT_GoFocal();
    EXPECT_EQ(selected_tab(), "1/2");
    EXPECT_EQ(lightdepth, 128);
}

TEST_F(Lights, TheStripChoosesLightsAndLightZeroErases) {
    click(strip_x(2), kStripY, 1);
    EXPECT_NE(back(404, 196), 0) << "light 2's picture in the L well";
    click(cell_x(3), cell_y(4), 1);
    EXPECT_EQ(ReadLight(3, 4), 2);
    click(strip_x(1), kStripY, 2);
    press("Fill R tile");
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) ASSERT_EQ(ReadLight(c, r), 1) << c << "," << r;
    EXPECT_EQ(ReadLight(8, 0), 0);
    click(strip_x(0), kStripY, 1);
    EXPECT_EQ(back(404, 196), 0) << "light 0 blackens the L well";
    EXPECT_EQ(back(400, 192), 0);
    click(cell_x(7), cell_y(7), 1);
    EXPECT_EQ(ReadLight(7, 7), 0);
    // Cut and paste carry the lights to another place.
    key(KEY_C);
    key(KEY_RIGHT);
    key(KEY_RIGHT);
    key(KEY_V);
    EXPECT_EQ(ReadLight(9, 7), 0);
    EXPECT_EQ(ReadLight(9, 6), 1);
    EXPECT_EQ(ReadLight(2, 7), 1) << "pasted over the old cells too";
}

TEST_F(Lights, TheStripScrollsOnLeftClicksOnly) {
    // Two light maps: everything fits, and the strip stays at 0.
    for (const char* b : {">", ">>"}) {
        press(b, 1);
        press(b, 2);
    }
    click(strip_x(0), kStripY, 1);
    click(cell_x(0), cell_y(0), 1);
    EXPECT_EQ(ReadLight(0, 0), 0);
    // A third entry does not exist: choosing it keeps the previous light.
    click(strip_x(1), kStripY, 1);
    click(strip_x(3), kStripY, 1);
    click(cell_x(0), cell_y(0), 1);
    EXPECT_EQ(ReadLight(0, 0), 1);
}

}  // namespace
