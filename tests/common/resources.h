// Loading a resource script in tests, with fatal stops caught.
#pragma once

#include <gtest/gtest.h>

#include "resources/resources.h"
#include "tests/common/capture.h"
#include "tests/common/stops.h"

namespace edtest {

// Loads the resource script `name`; a stop fails the test with what was printed.
inline void load_resources(const char* name) {
    try {
        LoadResources(name);
    } catch (const Stop& e) {
        FAIL() << "loading stopped: " << e.message << " / " << e.detail << "\n" << captured();
    }
}

// Loads the resource script `name`, expecting it to stop; returns how it stopped.
inline Stop resources_stop(const char* name) {
    return stop_of([name] { LoadResources(name); });
}

}  // namespace edtest
