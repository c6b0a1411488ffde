/*
 * Collects progress output by pointing ilog_printf at a function that formats each message and
 * appends it to one shared string.
 */
#include "tests/common/capture.h"

#include <cstdarg>
#include <cstdio>

#include "support/support.h"

namespace edtest {

namespace {
std::string text;

void collect(const char* format, ...) {
    // A longer message is cut to 16383 characters.
    char buf[16384];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    text += buf;
}
}  // namespace

void start_capture() {
    text.clear();
    ilog_printf = collect;
}

void resume_capture() { ilog_printf = collect; }

void clear_captured() { text.clear(); }

const std::string& captured() { return text; }

}  // namespace edtest
