// Background mode internals: the prefab file and the mode state, for the mode's tests.
#pragma once

#include <cstdint>

// Reads a 128-byte prefab file (64 little-endian tile numbers, element [row + 8 x column]) into
// the prefab buffer: 1 when read; a missing or short file leaves the buffer as it was, 0.
int bg_read_prefab(const char* path);
// Writes the prefab buffer; 0 when the file could not be written.
int bg_write_prefab(const char* path);

// Mode state back to its starting values (tests).
void bg_reset_for_tests();
int bg_left_tile();
int bg_right_tile();
int bg_strip_start();
int* bg_cycling();
const uint16_t* bg_prefab();
