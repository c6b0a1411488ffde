// Fixture of the Background mode and toolbar tests: the map-view fixture's project with a longer
// tile table (reload); the dialog kit's alert boxes answer from a list (the program links
// ed_test_alerts).
#pragma once

#include "tests/mapview/fixture.h"

using edtest::Alert;
using edtest::confirm;
using edtest::kEnter;
using edtest::kEsc;
using edtest::key_of;
using edtest::notice;

class BackgroundTest : public MapViewTest {
protected:
    // Reloads the project with `tiles` tiles (0 grass, 1 sand, 2 water, then t3, t4, ... drawn
    // like sand) and a w x h map of tile 0.
    void reload(int tiles, int w = 20, int h = 20);
};
