// The resource script's error report: the offending line and the four after it, the detail, and a
// key press before the program ends.
#include <allegro.h>

#include <cstdarg>
#include <cstdio>

#include "media/console.h"
#include "media/media.h"
#include "resources/resources.h"
#include "support/support.h"

namespace {

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    if (!ilog_printf) return;
    char text[8192];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ilog_printf("%s", text);
}

}  // namespace

void ResourceError(long line, const char* message, const char* detail) {
    if (!message) message = "";
    const TEXTFILE* tf = ResourceFile();
    say("\n\n");
    kobcon_colour(0, 200, 0);
    say("Error in %s at line %ld: %s\r\n", ResourceFileName(), line, message);
    kobcon_colour(200, 0, 0);
    for (long l = line; l <= line + 4 && l >= 0 && l < tf->lines; l++)
        say("%6ld: %s\r\n", l, tf->line[l]);
    kobcon_colour(0, 200, 0);
    if (detail) say("\r\n%s\r\n", detail);
    say("\n");
    kobcon_colour(200, 200, 200);
    say("Press a key to exit\n");
    // Without a keyboard (no display, as in a batch run) there is nobody to press a key.
    if (keyboard_driver) WaitForAscii();
    vash_exit(1, message, detail);
}
