// Painting strokes: a repeating view region samples the pointer once a dispatch step, so a fast
// movement jumps several squares between two samples. A stroke remembers the square painted last
// and, while the same press goes on, paints every square of the line from there to the new one.
#pragma once

#include <cstdlib>

#include "media/gui/igui.h"

struct Stroke {
    unsigned long step = 0;  // the dispatch step of the last sample; 0 before any
    int button = 0;          // the toolkit's button state of that sample
    int x = 0, y = 0;        // the square of that sample
};

// Calls paint(x, y) for each square from the stroke's last one (left out) to (x, y) along a line,
// when this sample continues the stroke: taken with the same buttons in the dispatch step right
// after the previous sample. Otherwise (a new press), and when the pointer stayed on its square,
// only (x, y) is painted. Then (x, y) is the stroke's last square.
template <class Paint> void Stroke_To(Stroke& s, int button, int x, int y, Paint paint) {
    unsigned long now = IG_Step();
    bool goes_on = s.step != 0 && s.step + 1 == now && s.button == button;
    int x0 = s.x, y0 = s.y;
    s.step = now;
    s.button = button;
    s.x = x;
    s.y = y;
    if (!goes_on || (x0 == x && y0 == y)) {
        paint(x, y);
        return;
    }
    // Bresenham's walk from (x0, y0) to (x, y), every square after the first.
    int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    while (x0 != x || y0 != y) {
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
        paint(x0, y0);
    }
}

// Ends the stroke: the next sample starts a new one.
inline void Stroke_Break(Stroke& s) { s.step = 0; }
