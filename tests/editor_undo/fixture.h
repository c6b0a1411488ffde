// Fixture of the undo tests: the in-memory editor on a copy of the demo project, its map 1 loaded
// with the demo's real resources and scripts, the history watching. Typed keys show as waiting, for
// the journal's question on the console; the drawn dialogs drop them as they open, and then read
// Esc. Saving writes map 9 beside map 1, so map 1's files stay the originals.
#pragma once

#include <map>
#include <string>

#include "tests/common/editor_fixture.h"

class UndoTest : public edtest::EditorTest {
public:
    // The four files of map 1 (the originals) and of map 9 after SaveMapFiles(9).
    std::map<std::string, std::string> originals() const;
    std::map<std::string, std::string> save9();

protected:
    UndoTest() { keys_show_as_pressed = reading_past_keys_allowed = true; }
    void SetUp() override;

    // The demo's resources and map 1 loaded afresh (the world before forgotten).
    void load_demo() { load_map(1); }
};
