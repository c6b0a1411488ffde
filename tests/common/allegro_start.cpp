/*
 * Starts Allegro with no system driver, trying again on later calls after a failure.
 */
#include "tests/common/allegro_start.h"

#include <cerrno>
#include <cstdlib>

namespace edtest {

bool allegro_start() {
    static bool up = false;
    if (!up) up = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
    return up;
}

}  // namespace edtest
