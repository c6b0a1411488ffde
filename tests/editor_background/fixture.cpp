/*
 * Builds extra tile-table text, reloads with it and checks the tile count.
 */
#include "tests/editor_background/fixture.h"

#include <string>

#include "resources/resources.h"

void BackgroundTest::reload(int tiles, int w, int h) {
    std::string extra;
    // A count of 5 adds t3 and t4; 3 adds none.
    for (int i = 3; i < tiles; i++) extra += "name t" + std::to_string(i) + "\nsequence sand_s\n";
    ASSERT_NO_FATAL_FAILURE(reload_with({{"SECTION: tiles\n", extra}}, w, h));
    ASSERT_EQ(TItot, tiles);
}
