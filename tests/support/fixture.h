// Shared test fixture: fatal exits become exceptions, each test runs in its own empty directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/common/files.h"
#include "tests/common/stops.h"

// The detail of an exit without one is empty (has_detail tells the two apart).
using Exit = edtest::Stop;

// Runs in a fresh temporary directory (the current directory while the test runs) with the
// support library's exit hook throwing Exit. HOME points at the directory too.
class SupportTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string dir;  // the temporary directory, without a trailing "/"

    static void write_file(const std::string& path, const std::string& bytes) { edtest::write_file(path, bytes); }
    static std::string read_file(const std::string& path) { return edtest::read_file(path); }
    static bool exists(const std::string& path) { return edtest::file_exists(path); }

private:
    edtest::ScratchDir scratch;
    std::string old_home;
    bool had_home = false;
};

// Runs f, expects it to end through vash_exit, and returns what the exit carried.
template <typename F>
Exit expect_exit(F f) {
    return edtest::stop_of(f);
}
