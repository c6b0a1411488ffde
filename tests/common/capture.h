// Progress output in tests: ilog_printf collected into a string.
#pragma once

#include <string>

namespace edtest {

// Points ilog_printf at the collector, emptied first.
void start_capture();
// Points ilog_printf at the collector again (ilog_start points it back at ilog_text), keeping what
// it holds.
void resume_capture();
void clear_captured();
// Everything printed through the collector.
const std::string& captured();

}  // namespace edtest
