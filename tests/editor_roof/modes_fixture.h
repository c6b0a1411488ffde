// Fixture of the mode tests (Roof, Lights, World view): the map-view fixture's project on the
// in-memory editor, reloaded with more roof tiles, light maps or templates.
#pragma once

#include <string>

#include "tests/mapview/fixture.h"

using edtest::key_of;
constexpr int kEnterKey = edtest::kEnter, kEscKey = edtest::kEsc;

class ModeTest : public MapViewTest {
protected:

    // Reloads the project with extra lines added to the end of its resource script's rooftiles and
    // lightmaps sections and its characters section, and a w x h map.
    void reload(const std::string& rooftiles, const std::string& lightmaps, const std::string& characters,
                int w = 20, int h = 20) {
        ASSERT_NO_FATAL_FAILURE(reload_with({{"SECTION: rooftiles\n", rooftiles},
                                             {"SECTION: lightmaps\n", lightmaps},
                                             {"SECTION: characters\n", characters}},
                                            w, h));
    }
};
