// Fixture of the Objects mode tests: a project "obj" in a scratch directory whose resource script
// (plain items, a container with initial contents, a quantity item, a large object, a solid rock,
// a system marker, a decoration) is loaded for real; the view canvases and the back buffer as
// memory bitmaps; a 20 x 20 map of tile 0; keys for the dialogs typed through the keyboard hooks.
#pragma once

#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/files.h"

struct OBJECT;

class ObjectsTest : public ::testing::Test {
public:
    static int key(char c);     // the readkey value of a character
    static const int kEnter, kEsc;

protected:
    void SetUp() override;
    void TearDown() override;

    // An object of a template placed at the end of square (x, y)'s chain.
    OBJECT* put(const char* type, int x, int y);
    // An object of a template put into a container.
    OBJECT* put_in(const char* type, OBJECT* container);
    // The objects of square (x, y)'s chain and of a pocket, first to last.
    std::vector<OBJECT*> chain(int x, int y) const;
    std::vector<OBJECT*> pocket(const OBJECT* container) const;
    int live_objects() const;   // IS_ON objects of MasterList
    void set_tile(int x, int y, int tile);
    int tile(int x, int y) const;

    // Keys that the dialogs read from now on (readkey values); the test fails when more are read.
    void type(const std::vector<int>& keys);
    // The toolkit's pointer over view cell (c, r).
    void point_at(int c, int r);

    std::string log() const;    // the boot log so far

    edtest::ScratchDir scratch;
};
