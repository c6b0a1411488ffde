// Fixture of the Background mode and toolbar tests: the map-view fixture's project loaded for real
// (16 bits a pixel) with a longer tile table, the toolkit on the memory back buffer, keys typed
// through the library's keyboard hooks and clicks through its mouse words, dispatched by the real
// toolkit. The dialog kit's alert box is replaced for these programs (a link-time wrap): each
// alert is recorded and answered from a list.
#pragma once

#include <string>
#include <vector>

#include "tests/mapview/fixture.h"

// readkey values.
int key_of(char c);
extern const int kEnter, kEsc;

struct Alert {
    std::string title, line1, line2;
    bool operator==(const Alert& o) const {
        return title == o.title && line1 == o.line1 && line2 == o.line2;
    }
};
std::ostream& operator<<(std::ostream& os, const Alert& a);

class BackgroundTest : public MapViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Reloads the project with `tiles` tiles (0 grass, 1 sand, 2 water, then t3, t4, ... drawn
    // like sand) and a w x h map of tile 0.
    void reload(int tiles, int w = 20, int h = 20);

    // One dispatch step with the pointer at (px, py) in the toolkit's coordinates and the buttons
    // held (1 left, 2 right); `shifts` are the key_shifts bits held meanwhile. The buttons count
    // as released once the step has read them, so nothing waits for a release.
    void click(int px, int py, int buttons = 1, int shifts = 0);
    // Clicks the control showing `label` (the n-th of them).
    void press(const std::string& label, int buttons = 1, int n = 0);
    // One dispatch step with the key (a scan code) waiting.
    void key(int scancode);
    // Keys that the number dialogs read from now on, in order.
    void type(const std::vector<int>& keys);
    // Answers of the coming alert boxes, in order: true for the first button ("Yes", "OK").
    void answer(const std::vector<bool>& yes);
    // The alert boxes shown since the last call, which forgets them.
    std::vector<Alert> alerts();

    int control(const std::string& label, int n = 0);  // index, or -1

    // A view cell's dispatch point and a strip slot's.
    static int cell_x(int c) { return 32 * c + 40; }
    static int cell_y(int r) { return 32 * r + 80; }
    static int slot_x(int i) { return 33 + 34 * i + 16; }

    int tile(int x, int y) const;
    void fill_map(int t);
};

// The alerts of the Background mode.
Alert confirm(const char* line1, const char* line2 = "");
Alert notice(const char* line1, const char* line2 = "");
