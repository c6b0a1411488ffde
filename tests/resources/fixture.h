// Shared fixture of the resource reader tests: a fresh project directory per test, the exit hook
// that turns fatal errors into exceptions, captured progress output and boot log, and tiny CEL
// pictures written on the spot.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/files.h"
#include "tests/common/stops.h"

// The detail of a stop without one is "(null)".
using Exit = edtest::Stop;

class ResTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file below the test directory.
    void write(const std::string& name, const std::string& text);
    // Writes a CEL picture: every pixel palette index `index`, grey ramp palette.
    void cel(const std::string& name, int w, int h, int index = 80);
    // Writes resource.txt and loads it; fails the test if loading stops.
    void load(const std::string& script);
    // Writes resource.txt and loads it, expecting a fatal stop; returns how it stopped.
    Exit fail(const std::string& script);

    std::string out() const;   // everything written through ilog_printf
    std::string bootlog() const;

    std::string dir;
    edtest::ScratchDir scratch;
};

// Two sprites, "hero" (32 x 32) and "door" (40 x 70), for scripts that need frames.
extern const char* kSprites;
