// Shared helpers of the image loader tests: Allegro without a display, the colour depth globals,
// panics caught as exceptions, and a scratch project directory.
#pragma once

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/media.h"
#include "resources/images.h"
#include "support/support.h"
#include "tests/common/stops.h"
#include "tools/demogen/img_encode.h"

using Panic = edtest::Stop;

// Starts Allegro once (no display, no timer), installs the throwing exit hook.
void img_test_init();

// Sets the colour depth the loader works at: kob_bpp, Allegro's depth, kob_transparent.
void img_set_depth(int bpp);

// Runs f and returns the panic it ended in; fails the test if it returned normally.
Panic expect_panic(const std::function<void()>& f);

std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& data);
std::string hex_colour(int c);

// A fresh, empty directory (all lower case, so normalised names keep pointing at it).
std::string scratch_dir();
void remove_tree(const std::string& dir);
int run_command(const std::string& cmd);

// Colour of an 8-bit CEL palette entry (0 to 63 per component) at the current depth.
int cel_colour(int r6, int g6, int b6);

const int kDepths[] = {8, 15, 16, 24, 32};

class ImageTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        img_test_init();
        img_set_depth(GetParam());
        dir = scratch_dir();
    }
    void TearDown() override {
        remove_tree(dir);
        imgcachedir[0] = 0;
    }
    std::string dir;
};
