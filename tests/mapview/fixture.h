// Fixture of the map-view tests: a project "tst" in a scratch directory whose resource script
// (coloured tiles, an animated tile, objects of several sizes, overlays, roof tiles and light maps)
// is loaded for real at a chosen colour depth, the view canvases and a back buffer as memory
// bitmaps, and a small map to draw.
#pragma once

#include <allegro.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/common/files.h"
#include "tests/common/stops.h"

struct OBJECT;

class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the project at bpp bits a pixel (resources, canvases, markers, darkening routine) and
    // makes a w x h map of grass tiles. May be called again for another depth.
    void load_at(int bpp, int w = 20, int h = 20);
    // An object of a template placed on square (x, y) (the end of that square's chain).
    OBJECT* put(const char* type, int x, int y);

    // Colour of the top-left pixel of a sprite's picture at the current depth.
    int sprite_colour(const char* sprite) const;
    int roof_colour() const;   // the same for roof tile 1
    // The canvas pixel at (px, py) and the pixel at the middle of view cell (c, r).
    int at(int px, int py) const;
    int cell(int c, int r) const { return at(32 * c + 16, 32 * r + 16); }
    int tile_number(const char* name) const;
    void set_tile(int x, int y, int tile);

    std::string out() const;   // everything written through ilog_printf

    int eyesore_colour = 0, warning_colour = 0, panel_colour = 0;
    edtest::ScratchDir scratch;
};

// Sprites of the fixture: grass, sand, water1..3 (the frames of the animated tile "water", speed
// 2), box, crate (32 x 32), big (70 x 40), long (360 x 32), dot (8 x 8, the overlay of lamp and
// post), roof. Templates: box, crate, big, long, lamp (overlay), post (overlay drawn after every
// object). Roof tile 1 is "roof". Light maps: 1 = 32 x 32 of level 100, 2 = 16 x 16 of level 30.
extern const char* kViewResources;
