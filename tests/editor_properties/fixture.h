// Fixture of the property screen tests: the in-memory editor on a project "tst" loaded for real
// (sprites, templates and a script file with activities, a private function and ordinary ones),
// a 20 x 20 map, the Sprites mode's focus, and the dialog kit's alerts, list picker and file
// selector answered from scripts (confirms, picks, files; what they were asked in asked).
#pragma once

#include <string>

#include "tests/common/editor_fixture.h"

class PropertiesTest : public edtest::EditorTest {
protected:
    PropertiesTest() { scripted_dialogs = true; }
    void SetUp() override;

    // Keys for the drawn dialogs (readkey), in order; characters are typed as they are.
    void type(const std::string& text) { type_text(text); }
    // A click of the toolkit's pointer at (px, py): the first control there with a callback for the
    // button runs, as a dispatch step finds it (without waiting for the button to be released).
    // False when no control takes it.
    bool click(int px, int py, int button = 1) { return call_at(px, py, button); }
    // True when the back buffer shows exactly `text` in colour c at (x, y): the pixels of colour c
    // in the text's box are the ones the font draws for it, no more and no fewer.
    bool shows(int x, int y, const char* text, int c);
};
