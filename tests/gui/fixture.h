// The toolkit and the dialogs on a memory back buffer without a display: keys come from a script
// through the library's keyboard hooks, the mouse is the library's position and button words.
#pragma once

#include <allegro.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "media/media.h"

namespace gt {

// readkey() value of a character key and of a key without a character.
int ch(char c);
int scan(int scancode);
extern const int kEnter, kEsc, kBackspace, kTab;

class Gui : public ::testing::Test {
public:
    // Keys read after the script ran out (each answered with Esc); a test fails when any was read.
    static int overrun;

protected:
    void SetUp() override;
    void TearDown() override;

    // Keys read by readkey from now on, in order. While `pending` is set keypressed() reports
    // them as waiting; otherwise only a blocking readkey takes them (the dialogs' "discard pending
    // keys" then leaves them alone).
    void type(const std::vector<int>& keys, bool pending = false);
    // Called with the back buffer each time readkey is about to hand out a key.
    std::function<void()> on_read;

    void mouse(int mx, int my, int buttons) {
        mouse_x = mx;
        mouse_y = my;
        mouse_b = buttons;
    }
    int pixel(int px, int py) { return getpixel(swapscreen, px, py); }
    // Pixels of colour c in the rectangle of the back buffer.
    int count(BITMAP* b, int x0, int y0, int w, int h, int c);
};

}  // namespace gt
