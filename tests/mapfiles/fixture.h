// Fixture of the map-file tests: a fresh project "tst" in a temporary directory with a small
// resource script (sprites, sequences, two tiles, a few templates) loaded for real, a few script
// functions, fatal stops turned into exceptions, captured progress and boot log, and the loaders'
// console questions answered from a script of keys and lines.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "tests/common/files.h"
#include "tests/common/stops.h"

struct OBJECT;

// The detail of a stop without one is "(null)".
using Stop = edtest::Stop;

class MapTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Files below the work directory (the project's files are "tst/...").
    void write(const std::string& name, const std::string& bytes);
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

    template <class F> Stop stop_of(F f) { return edtest::stop_of(f); }

    // After a caught stop: the support library forgets the stop, the log starts again (the old
    // one becomes bootlog.prv) and progress output is captured again.
    void recover();
    // Empties the world (objects, grids) as at start-up, keeping the resources.
    void fresh_world();
    // A w x h map in curmap, every grid allocated and zeroed, ytab filled.
    void make_map(int w, int h);
    // An object of a template, placed on (x, y) or put at the end of container's pocket.
    OBJECT* put(const char* type, int x, int y);
    OBJECT* put_in(const char* type, OBJECT* container);

    // Console answers: keys for waitkey, lines for getinput ("\x1b" answers Esc).
    std::deque<int>& keys();
    std::deque<std::string>& lines();
    std::string said() const;      // everything the loaders printed on the console
    std::string out() const;       // everything written through ilog_printf
    std::string bootlog() const;

    std::string dir;
    edtest::ScratchDir scratch;
};

// Template names of the fixture's resource script.
// chest: container; bag: container; coin: hp 3; guard: hp 10, speed 4; bush: decorative;
// sign: system.
extern const char* kResources;
