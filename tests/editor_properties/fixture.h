// Fixture of the property screen tests: a project "tst" loaded for real (sprites, templates and a
// script file with activities, a private function and ordinary ones), a 20 x 20 map, the GUI
// toolkit on a memory back buffer, keys for the drawn dialogs through the keyboard hooks, and
// scripted stand-ins for the dialog kit's alerts, list picker and file selector.
#pragma once

#include <allegro.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/common/files.h"
#include "tests/common/stops.h"

struct OBJECT;

class PropertiesTest : public ::testing::Test {
public:
    // Scripted answers of the kit dialogs. A list answer of "" cancels.
    static std::deque<int> confirms;
    static std::deque<std::string> picks;
    static std::deque<std::string> files;
    // What the kit dialogs were asked: "confirm: l1 / l2", "notify: l1 / l2",
    // "pick: prompt [start] a,b,c", "file: prompt [start]".
    static std::vector<std::string> asked;

protected:
    void SetUp() override;
    void TearDown() override;

    // An object of a template placed on square (sx, sy) (the end of that square's chain).
    OBJECT* put(const char* type, int sx, int sy);
    // An object of a template put into the container's pocket.
    OBJECT* put_in(const char* type, OBJECT* container);

    // Keys for the drawn dialogs (readkey), in order; characters are typed as they are.
    void type(const std::string& text);
    // A click of the toolkit's pointer at (px, py): the first control there with a callback for the
    // button runs, as a dispatch step finds it (without waiting for the button to be released).
    // False when no control takes it.
    bool click(int px, int py, int button = 1);
    // The label of the control whose top-left corner is (px, py) ("?" when there is none).
    std::string label_at(int px, int py);
    // Pixels of colour c in the rectangle of the back buffer.
    int count(int x0, int y0, int w, int h, int c);

    edtest::ScratchDir scratch;
};
