// Shared test fixture: fatal exits become exceptions, each test runs in its own empty directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct Exit {
    int status;
    std::string message;
    std::string detail;  // empty when none was given
    bool has_detail;
};

// Runs in a fresh temporary directory (the current directory while the test runs) with the
// support library's exit hook throwing Exit. HOME points at the directory too.
class SupportTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string dir;  // the temporary directory, without a trailing "/"

    static void write_file(const std::string& path, const std::string& bytes);
    static std::string read_file(const std::string& path);
    static bool exists(const std::string& path);

private:
    std::string old_cwd;
    std::string old_home;
    bool had_home = false;
};

// Runs f, expects it to end through vash_exit, and returns what the exit carried.
template <typename F>
Exit expect_exit(F f) {
    try {
        f();
    } catch (const Exit& e) {
        return e;
    }
    ADD_FAILURE() << "expected a fatal exit";
    return Exit{-1, "", "", false};
}
