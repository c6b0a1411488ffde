// Starts the media layer and the GUI toolkit the way the editor does, then runs one dialog or a
// small toolkit screen, so they can be driven with real keys and clicks in Xvfb.
//   dialog_probe <scenario> [editor options...]
#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/editor.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "platform/bgui/bgui.h"
#include "support/support.h"

namespace {

void say(const char* format, const char* text) {
    printf(format, text);
    fflush(stdout);
}

void clicked() {
    printf("= clicked %d %d %d\n", x, y, z);
    fflush(stdout);
}
void stop() { running = 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: dialog_probe scenario [options]\n");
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
    kobcon_term();
    IG_Init(128);
    // The editor's screen behind the dialogs: dark blue, drawn with the pointer hidden as the
    // editor does.
    show_mouse(nullptr);
    clear_to_color(swapscreen, makecol(0, 0, 128));
    show_mouse(swapscreen);
    Show();

    const char* names[] = {"APPLE", "BANANA", "CHERRY"};
    char name[64] = "banana";
    if (!strcmp(scenario, "toolkit")) {
        IG_TextButton(100, 100, "Click me", clicked, nullptr, nullptr);
        IG_AddKey(KEY_ESC, stop);
        say("= %s\n", "READY");
        while (running) IG_Dispatch();
        say("= %s\n", "done");
    } else if (!strcmp(scenario, "confirm")) {
        say("= %s\n", "READY");
        printf("= confirm %d\n", Confirm(-1, -1, "Are you sure you want to quit?", nullptr));
    } else if (!strcmp(scenario, "ask3")) {
        say("= %s\n", "READY");
        printf("= ask3 %d\n", Ask3(-1, -1, "Save the changes to map 1 before quitting?", nullptr, "Save",
                                   "Don't save", "Cancel"));
    } else if (!strcmp(scenario, "notify")) {
        say("= %s\n", "READY");
        Notify(-1, -1, "That item is inside a container.", nullptr);
        say("= %s\n", "notified");
    } else if (!strcmp(scenario, "list")) {
        say("= %s\n", "READY");
        InputNameFromList(-1, -1, "Pick", 3, names, name);
        say("= name %s\n", name);
    } else if (!strcmp(scenario, "add")) {
        say("= %s\n", "READY");
        InputNameFromListWithAdd(-1, -1, "Enter a location name", 3, names, name);
        say("= name %s\n", name);
    } else if (!strcmp(scenario, "string")) {
        strcpy(name, "OLD");
        say("= %s\n", "READY");
        InputString(-1, -1, "Enter the time (HH:MM)", 6, name);
        say("= name %s\n", name);
    } else if (!strcmp(scenario, "number")) {
        say("= %s\n", "READY");
        printf("= number %d\n", InputIntegerValueP(-1, -1, 1, 99, 5, "Map number"));
    } else if (!strcmp(scenario, "int")) {
        // The whole range of a statistic, the field starting at 5.
        say("= %s\n", "READY");
        printf("= number %d\n", InputIntegerValue(-1, -1, -2147483647, 2147483647, 5));
    } else if (!strcmp(scenario, "file")) {
        // The chosen path relative to the project, given room for 11 characters.
        char file[64] = "maps/town.map";
        say("= %s\n", "READY");
        InputFileName(-1, -1, "Pick a file", 12, file);
        say("= file %s\n", file);
    } else if (!strcmp(scenario, "browse")) {
        // The selector opened on the project's folder, for a path of up to 63 characters.
        char file[64] = "";
        say("= %s\n", "READY");
        InputFileName(-1, -1, "Pick a file", 64, file);
        say("= file %s\n", file);
    } else if (!strcmp(scenario, "short")) {
        say("= %s\n", "READY");
        Notify(-1, -1, "No items in list!", "Ooops, my bad");
        say("= %s\n", "notified");
    } else if (!strcmp(scenario, "select")) {
        // The kit's file selector on the folder PROBE_FOLDER with the extension filter PROBE_EXT,
        // opened again after every file chosen until it is cancelled: each chosen file's name.
        const char* folder = getenv("PROBE_FOLDER");
        const char* ext = getenv("PROBE_EXT");
        say("= %s\n", "READY");
        for (;;) {
            char file[1024];
            snprintf(file, sizeof file, "%s/", folder ? folder : ".");
            if (!bgui_file_select("Pick a file", file, ext, sizeof file)) break;
            const char* slash = strrchr(file, '/');
            say("= chose %s\n", slash ? slash + 1 : file);
        }
        say("= %s\n", "cancelled");
    } else {
        fprintf(stderr, "unknown scenario %s\n", scenario);
        return 2;
    }
    // Leaves the restored screen up until a key is pressed.
    Show();
    say("= %s\n", "AFTER");
    WaitForAscii();
    IG_Term();
    term_media();
    return 0;
}
