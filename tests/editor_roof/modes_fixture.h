// Fixture of the mode tests: the map-view fixture's project loaded for real (16 bits a pixel), the
// GUI toolkit on the memory back buffer, keys typed through the library's keyboard hooks and clicks
// through the library's mouse words, dispatched by the real toolkit.
#pragma once

#include <string>
#include <vector>

#include "media/media.h"
#include "tests/mapview/fixture.h"

class ModeTest : public MapViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Reloads the project with extra lines added to the end of its resource script's rooftiles and
    // lightmaps sections and its characters section, and a w x h map.
    void reload(const std::string& rooftiles, const std::string& lightmaps, const std::string& characters,
                int w = 20, int h = 20);

    // One dispatch step with the toolkit's pointer at (px, py) and the buttons held (1 left, 2 right,
    // 3 both). Nothing can release the library's buttons here, so the control's wait for the release
    // is skipped: the click is otherwise dispatched as usual.
    void click(int px, int py, int buttons = 1);
    // Clicks the control showing `label` (the n-th of them, from 0; a toggle shows its alternate
    // text while its value is non-zero).
    void press(const std::string& label, int buttons = 1, int n = 0);
    // One dispatch step with the key (a scan code) waiting.
    void key(int scancode);
    // Keys that dialogs read with readkey (readkey values), in order.
    void type(const std::vector<int>& keys);

    int control(const std::string& label, int n = 0);    // index, or -1 (as press)
    int back(int px, int py) const { return getpixel(swapscreen, px, py); }
    // Dispatch point of view cell (c, r) of the map view.
    static int cell_x(int c) { return 32 * c + 40; }
    static int cell_y(int r) { return 32 * r + 80; }

    int keys_left() const;
};

// readkey values.
int key_of(char c);
extern const int kEnterKey, kEscKey;
