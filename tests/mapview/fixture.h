// Fixture of the map-view tests: the in-memory editor on a project "tst" whose resource script
// (coloured tiles, an animated tile, objects of several sizes, overlays, roof tiles and light maps)
// is loaded for real at 16 bits a pixel (load_at gives another depth), with a 20 x 20 map of grass
// tiles to draw.
#pragma once

#include "tests/common/editor_fixture.h"

class MapViewTest : public edtest::EditorTest {
protected:
    void SetUp() override;
};

// Sprites of the fixture: grass, sand, water1..3 (the frames of the animated tile "water", speed
// 2), box, crate (32 x 32), big (70 x 40), long (360 x 32), dot (8 x 8, the overlay of lamp and
// post), roof. Templates: box, crate, big, long, lamp (overlay), post (overlay drawn after every
// object). Roof tile 1 is "roof". Light maps: 1 = 32 x 32 of level 100, 2 = 16 x 16 of level 30.
