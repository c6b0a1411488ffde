// Shared set-up of the fuzz targets: Allegro without a display at 16 bits a pixel, fatal stops
// thrown back to the target as edtest::Stop, progress output discarded, a private work directory
// in memory, and the resource tables emptied between inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/common/stops.h"

namespace edfuzz {

// Once per process: Allegro, the exit hook, no boot log, an empty work directory
// /dev/shm/ed_fuzz_<tag>_<pid> made the current directory (with a copy of the demo project as
// "demo/" when with_demo) and removed when the process exits normally.
void start(const char* tag, bool with_demo);

// A file of the source tree (relative to its root), whole.
std::string source_file(const char* rel);

// Writes bytes to path (relative to the work directory).
void put_file(const char* path, const uint8_t* data, size_t size);

// Forgets a caught stop: the support library's one-shot flags, the script compiler's state.
void recover();

// After a caught stop: prints it when ED_FUZZ_VERBOSE is set (for looking at one input), then
// recovers.
void caught(const edtest::Stop& stop);

// Frees the world and every resource table, as before a first LoadResources.
void clear_resources();

// The console questions of the map loaders: the next one is answered `key`, every later one '1'
// (so that the invalid-tile question, which waits for 1 or 2, ends); every typed line is Esc.
void answer_keys(int key);

}  // namespace edfuzz
