// Sound layer without a sound library: starting always reports "unavailable", stopping is a no-op
// unless something was started (which never happens here).
#include "platform/sound/sound.h"

namespace {
int sound_running = 0;
}

int S_Init() {
    if (sound_running) return 1;
    // No sound library is available on this platform: the caller reports "FAILED" and goes on.
    return 0;
}

void S_Term() {
    sound_running = 0;
}
