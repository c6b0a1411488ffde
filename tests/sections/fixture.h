// Shared fixture of the section and character tests: a fresh project directory per test, fatal
// stops turned into exceptions, captured progress output and boot log, tiny CEL pictures, and a
// small resource script head (sprites, sequences, one template) that every loadable script needs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/common/files.h"
#include "tests/common/stops.h"

// The detail of a stop without one is "(null)".
using Stop = edtest::Stop;

class SectionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void write(const std::string& name, const std::string& text);
    // A CEL picture of w x h pixels, every pixel palette index `index`.
    void cel(const std::string& name, int w, int h, int index = 1);
    // Writes resource.txt and loads it; fails the test if loading stops.
    void load(const std::string& script);
    // Writes resource.txt and loads it, expecting a stop.
    Stop fail(const std::string& script);
    // Runs f, expecting a stop.
    template <class F> Stop stop_of(F f) { return edtest::stop_of(f); }

    // The line number of the last resource script error report, or -1.
    long error_line() const;
    std::string out() const;      // everything written through ilog_printf
    std::string bootlog() const;

    std::string dir;
    edtest::ScratchDir scratch;
};

// "SECTION: sprites" with hero (32 x 32) and big (70 x 40); "SECTION: sequences" with hero_s,
// hero_n, hero_w, hero_e (hero) and big_s (big). Append other sections after it.
extern const char* kHead;
// kHead plus a characters section with one template "dummy".
extern const char* kHeadDummy;
