// Internals of the image loader shared by its source files.
#pragma once

#include <cstdint>

// Largest picture accepted, in pixels per side and in all: far beyond any sprite or screen-sized
// picture, small enough that a damaged size field cannot ask for gigabytes.
const long IMG_MAX_SIDE = 16384;
const long IMG_MAX_PIXELS = 4096L * 4096L;
// Largest picture file read (they are read whole): more than the largest picture takes in any of
// the formats.
const long IMG_MAX_FILE = 128L << 20;

// The largest picture accepted in all, IMG_MAX_PIXELS. The fuzz targets make it smaller: a few
// bytes can declare a picture of millions of pixels, and decoding it would cost them far more
// than every other input.
extern long img_max_pixels;

bool img_size_ok(long w, long h);

// Checks run-length sprite data of the given depth and size: every line made of runs covering
// exactly w pixels and ended by the depth's end-of-line mark, h lines, nothing left over.
bool img_rle_data_ok(const void* data, long size, int depth, int w, int h);
