// Loading a resource script in tests, with fatal stops caught.
#pragma once

#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "resources/object_record.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "tests/common/capture.h"
#include "tests/common/stops.h"

namespace edtest {

// Frees every table the resource loader made and forgets the others (a fixture's own, which that
// fixture frees): the tables as before a first load. Objects go first (world_reset_for_tests).
inline void forget_resources() {
    // A block of the tables that no table refers to any more is left to the leak checker.
    res_leave_strays = 1;
    FreeResources();
    SPlist = nullptr, SPtot = 0;
    SQlist = nullptr, SQtot = 0;
    TIlist = nullptr, TItot = 0;
    TLlist = nullptr, TLtot = 0;
    RTlist = nullptr, RTtot = 0;
    LTlist = nullptr, LTtot = 0;
    DTlist = nullptr, DTtot = 0;
    PElist = nullptr, PEtot = 0;
    CHlist = nullptr, CHtot = 0;
    wavtab = nullptr, Waves = 0;
    mustab = nullptr, Songs = 0;
    pe_files = nullptr, pe_filetot = 0;
}

// Loads the resource script `name`; a stop fails the test with what was printed.
inline void load_resources(const char* name) {
    res_leave_strays = 1;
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
