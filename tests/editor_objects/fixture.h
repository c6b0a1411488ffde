// Fixture of the Objects mode tests: the in-memory editor on a project "obj" whose resource script
// (plain items, a container with initial contents, a quantity item, a large object, a solid rock,
// a system marker, a decoration) is loaded for real, with a 20 x 20 map of tile 0.
#pragma once

#include "tests/common/editor_fixture.h"

class ObjectsTest : public edtest::EditorTest {
public:
    static int key(char c) { return edtest::key_of(c); }  // the readkey value of a character
    static constexpr int kEnter = edtest::kEnter, kEsc = edtest::kEsc;

protected:
    void SetUp() override;

    std::string log() const { return boot_log(); }
};
