// The editor left alone waits for input instead of running flat out: what it shows must still
// move on by itself where it animates, stand still where nothing changes, and answer the first
// click after a long rest at once.
#include <set>

#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

class IdleGui : public EditorGui {};

TEST_F(IdleGui, AnimatedTilesMoveOnAndTheFirstClickAfterARestIsHandled) {
    start_editor();
    // The About page changes nothing by itself.
    point(620, 300);
    wait_screen_still();
    std::vector<int> about = sample(0, 0, 640, 480);
    usleep(1500000);
    std::vector<int> later = sample(0, 0, 640, 480);
    size_t d = 0;
    while (d < about.size() && d < later.size() && about[d] == later[d]) d++;
    EXPECT_EQ(d, about.size()) << "the About page moved by itself, first at (" << d % 160 * 4
                               << ", " << d / 160 * 4 << ")";

    // The Background mode's strip shows the demo's water, whose frames follow the clock: left
    // alone, the strip shows several pictures in a few seconds.
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 400, 576, 32)) << "no tile strip";
    std::set<std::vector<int>> pictures;
    for (int i = 0; i < 30 && pictures.size() < 3; i++) {
        pictures.insert(sample(32, 400, 576, 32));
        usleep(100000);
    }
    EXPECT_GE(pictures.size(), 3u) << "the animated tiles stood still";

    // After two seconds of rest a click on the strip still reaches it.
    usleep(2000000);
    EXPECT_TRUE(changes([&] { click_at(33 + 34 * 3 + 16, 416); }, 400, 192, 32, 32))
        << "the click after a rest changed nothing";
}

}  // namespace
