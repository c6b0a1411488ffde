// Fatal stops in tests: vash_exit throws a Stop, which the test catches.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace edtest {

struct Stop {
    int status;
    std::string message;
    std::string detail;       // the stand-in given to throw_stops when there was none
    bool has_detail = false;  // whether vash_exit was given a detail
};

// From now on vash_exit throws a Stop; `no_detail` is its detail when vash_exit had none.
void throw_stops(const char* no_detail = "");

// Runs f, expecting it to stop; returns how it stopped.
template <class F> Stop stop_of(F f) {
    try {
        f();
    } catch (const Stop& s) {
        return s;
    }
    ADD_FAILURE() << "did not stop";
    return Stop{0, "", ""};
}

}  // namespace edtest
