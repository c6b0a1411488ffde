/*
 * Turns vash_exit into a C++ exception by way of its hook, with one shared text filling in for a
 * missing detail.
 */
#include "tests/common/stops.h"

#include "support/support.h"

namespace edtest {

namespace {
std::string none;

void throwing_exit(int status, const char* message, const char* detail) {
    throw Stop{status, message ? message : "", detail ? detail : none, detail != nullptr};
}
}  // namespace

void throw_stops(const char* no_detail) {
    none = no_detail ? no_detail : "";
    vash_exit_hook = throwing_exit;
}

}  // namespace edtest
