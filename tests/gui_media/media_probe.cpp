// A small program that starts the media layer the way the editor does and then runs one scenario,
// so the display, console, clock and key ring can be checked in Xvfb.
//   media_probe <scenario> [editor options...]
#include <allegro.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "editor/editor.h"
#include "media/media.h"
#include "support/support.h"

namespace {

double seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void say(const char* text) {
    fputs(text, stdout);
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: media_probe scenario [options]\n");
        return 2;
    }
    const char* scenario = argv[1];
    allegro_up = allegro_init() == 0;
    M_init();
    char home[1024], cur[1100], prev[1100];
    ihome(home);
    snprintf(cur, sizeof cur, "%sbootlog.txt", home);
    snprintf(prev, sizeof prev, "%sbootlog.prv", home);
    if (argc > 2) OSCLI(argc - 2, argv + 2);
    ilog_start(cur, prev);
    init_media(0);

    if (!strcmp(scenario, "console")) {
        // One line in each colour the editor uses on the console: white (default), the red of
        // Bug and the green of the error reports.
        ilog_printf("WHITE WHITE WHITE WHITE\n");
        kobcon_colour(200, 0, 0);
        ilog_printf("RED RED RED RED RED RED\n");
        kobcon_colour(0, 200, 0);
        ilog_printf("GREEN GREEN GREEN GREEN\n");
        printf("= depth %d\n", kob_bpp);
        say("= READY\n");
        int c = WaitForAscii();
        printf("= key %d\n", c);
        term_media();
        return 0;
    }
    if (!strcmp(scenario, "keyring")) {
        kob_keyring_reset();
        printf("= ");
        const char* typed = "abcdef";
        for (const char* p = typed; *p; p++) simulate_keypress(*p);
        for (int i = 0; i < 6; i++) {
            int32_t k = kob_keyring_step();
            printf("%c", k ? (char)(k & 0xff) : '.');
        }
        printf("|");
        // The ring is empty again: a key typed now comes back at once, with its scan code.
        simulate_keypress((KEY_Q << 8) | 'q');
        int32_t k = kob_keyring_step();
        printf("%c %d %d\n", (char)(k & 0xff), (int)((k >> 8) & 0x7f), kob_keyring_step() == 0);
        term_media();
        return 0;
    }
    if (!strcmp(scenario, "fullqueue")) {
        // More keys than the input queue holds, then read back: how many, and whether they are the
        // first ones in the order typed.
        const int typed = 600;
        for (int i = 0; i < typed; i++) simulate_keypress('a' + i % 26);
        int n = 0;
        bool in_order = true;
        while (keypressed()) {
            in_order = in_order && (readkey() & 0xff) == 'a' + n % 26;
            n++;
        }
        printf("= read %d in order %d\n", n, in_order);
        term_media();
        return 0;
    }
    if (!strcmp(scenario, "queue")) {
        // Keys and mouse buttons typed in Xvfb (a, a click, Shift+b, a click): the key ring takes
        // the keys (a key with Shift flagged), then the queue gives the presses and releases that
        // were waiting in front of and between them, in order.
        say("= READY\n");
        double end = seconds() + 30;
        while (kob_events_waiting() < 6 && seconds() < end) usleep(10000);
        usleep(200000);  // anything more that comes would be wrong
        printf("= keys");
        for (int i = 0; i < 2; i++) {
            int32_t k = kob_keyring_step();
            printf(" %c:%d", k ? (char)(k & 0xff) : '.', (k & 0x8000) != 0);
        }
        printf(" events ");
        KobEvent e;
        while (kob_next_event(&e)) printf("%c", e.kind == KOB_PRESS ? 'P' : e.kind == KOB_RELEASE ? 'R' : 'K');
        printf("\n");
        term_media();
        return 0;
    }
    if (!strcmp(scenario, "shots")) {
        clear_to_color(swapscreen, makecol(0, 0, 255));
        BMPshot();
        BMPshot();
        term_media();
        return 0;
    }
    if (!strcmp(scenario, "clock")) {
        UpdateAnim();
        int32_t start = kob_clock;
        int frames = 0;
        double end = seconds() + 1.0;
        while (seconds() < end) {
            frames += UpdateAnim();
            usleep(1000);
        }
        printf("= ticks %d anim %d mouse %d\n", (int)(kob_clock - start), frames,
               mouse_driver != nullptr);
        term_media();
        return 0;
    }
    if (!strcmp(scenario, "scroll")) {
        // Start-up messages, printed until the user breaks with Esc.
        say("= READY\n");
        for (int i = 0; i < 100000; i++) {
            ilog_printf("Loading item %d\n", i);
            usleep(5000);
        }
        term_media();
        return 0;
    }
    if (!strcmp(scenario, "input")) {
        char buffer[16] = "ab";
        say("= READY\n");
        int r = kobcon_getinput(buffer, sizeof buffer);
        printf("= result %d text [%s]\n", r, buffer);
        term_media();
        return 0;
    }
    fprintf(stderr, "unknown scenario %s\n", scenario);
    return 2;
}
