// The resource script's error report: the offending line and the four after it, the detail, and a
// key press before the program ends.
#include <allegro.h>

#include <cstdio>

#include "media/console.h"
#include "media/media.h"
#include "resources/resources.h"
#include "support/support.h"

void ResourceError(long line, const char* message, const char* detail) {
    if (!message) message = "";
    const TEXTFILE* tf = ResourceFile();
    // Lines are counted from 0 here, from 1 in a fault line.
    if (fault_hook) Fault(ResourceFileName(), line + 1, message, detail, 1);
    ilog_printf("\n\n");
    kobcon_colour(0, 200, 0);
    ilog_printf("Error in %s at line %ld: %s\r\n", ResourceFileName(), line, message);
    kobcon_colour(200, 0, 0);
    for (long l = line; l <= line + 4 && l >= 0 && l < tf->lines; l++)
        ilog_printf("%6ld: %s\r\n", l, tf->line[l]);
    kobcon_colour(0, 200, 0);
    if (detail) ilog_printf("\r\n%s\r\n", detail);
    ilog_printf("\n");
    kobcon_colour(200, 200, 200);
    if (fault_keep_going) vash_exit(1, message, detail);  // the check goes on: no key to press
    ilog_printf("Press a key to exit\n");
    // Without a keyboard (no display, as in a batch run) there is nobody to press a key.
    if (keyboard_driver) WaitForAscii();
    vash_exit(1, message, detail);
}
