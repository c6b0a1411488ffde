// The editor's entry point: start-up in its fixed order, the main loop and shutdown.
#include <allegro.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "edit/edit.h"
#include "edit/journal.h"
#include "editor/editor.h"
#include "editor/area.h"
#include "editor/check.h"
#include "editor/render.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/objects.h"
#include "media/gui/igui.h"
#include "media/console.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"
#include "mapfiles/mapfiles.h"

namespace {
const char kKernelVersion[] = "0.81";

// The window's close button (called from the library's own thread): the main loop asks as Quit does.
volatile int close_requested = 0;
void close_button() {
    close_requested = 1;
    kob_wake();
}

void no_display() {
    ilog_quiet("allegro_init: %s\n", allegro_error);
    vash_panic("Could not start the display: no X display is available",
               "Set DISPLAY to a running X server (allegro_init failed).");
}
}  // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit fails (EFBIG) and is reported like any failed write, instead
    // of the signal ending the editor with the designer's changes still only in memory.
    signal(SIGXFSZ, SIG_IGN);
    // The project check runs without a display: it starts the graphics library its own way.
    if (check_requested(argc, argv)) return ED_Check(argc, argv);
    // So does the picture of a map.
    if (render_requested(argc, argv)) return ED_Render(argc, argv);
    // 1
    editarea[0] = 0;
    allegro_up = (allegro_init() == 0) ? 1 : 0;
    if (allegro_up) media_take_signals();  // a signal ends the process at once, see media.h
    // 2 to 10
    StartConfiguration(argc, argv, 0, nullptr);
    ilog_printf("Kob World Editor\n");
    ilog_printf("=============================================\n");
    ilog_printf("\n");
    ilog_printf("Kob Kernel version %s\n", kKernelVersion);
    ilog_printf("\n");
    ilog_printf("Loading project: %s\n", projectname);
    ilog_printf("\n");
    // One editor per map: the map's lock is taken before anything is loaded, and a map that
    // another editor has open stops this one here (the lock goes with the process that holds it,
    // however it ends, so one left by a process that died is no obstacle).
    if (!editarea[0]) {
        int number = default_mapnumber ? default_mapnumber : 1, holder = 0;
        if (!MapLock(number, &holder)) {
            const char* why = MapInOtherEditor(number, holder);
            ilog_printf("%s\n", why);
            vash_exit(1, why, nullptr);
        }
    }
    // 11
    if (!editarea[0]) sleep(1);
    // 12
    ilog_quiet("objsize = %d bytes\n", (int)sizeof(OBJECT));
    ilog_quiet("Map requested: %d\n", default_mapnumber);
    StartWorld();
    // 13
    if (!allegro_up) no_display();
    kob_picture_loader = iload_bitmap;  // -loadingpic pictures in any of the project's formats
    init_media(0);
    // The cache of each project stays one directory inside the cache, whatever the name says.
    char cachename[sizeof projectname + 16];
    project_dir_name(projectname, cachename, sizeof cachename);
    if (snprintf(imgcachedir, sizeof imgcachedir, "%s/cache/%s.%d/", StartHome(), cachename, kob_bpp) >=
        (int)sizeof imgcachedir)
        vash_panic("The home directory's path is too long", StartHome());
    // 14: the view laid out for the screen, its canvases the frame's size
    MV_Layout();
    MV_MakeCanvases();
    // 15
    darken_init(kob_bpp);
    // 16
    {
        char path[1024];
        if (!loadfile("eyesore.cel", path)) vash_panic("Could not find file", "eyesore.cel");
        eyesore = iload_bitmap(path);
        if (!eyesore) vash_panic("Could not load file", "eyesore.cel");
        if (!loadfile("warning.cel", path)) vash_panic("Could not find file", "warning.cel");
        warning = iload_bitmap(path);
        if (!warning) vash_panic("Could not load file", "warning.cel");
    }
    // 17
    ilog_printf("Console started\n");
    // 18
    if (!fileexists("resource.txt"))
        vash_panic("Resource file 'resource.txt' not found..",
                   "Run the editor in the directory containing your .map files");
    // 19
    ilog_printf("Load Resources\n");
    LoadResources("resource.txt");
    // 20
    if (editarea[0]) {
        EditArea(editarea);
        // The area editor ends the process itself; should it come back, leave text mode first.
        term_media();
        vash_exit(1, "Area editor finished", nullptr);
    }
    // 21
    if (TItot < 1) vash_panic("No tiles were defined", "Check 'section: tiles' in resource.txt");
    // 22
    ilog_printf("VRM fixups\n");
    Init_Funcs();
    // 24
    ilog_printf("Load Map\n");
    // 25
    mapnumber = default_mapnumber;
    if (mapnumber == 0) mapnumber = 1;
    LoadMap(mapnumber);
    // 26
    DOC_Prepare();
    // Changes a killed run left in its recovery journal, then the journal of this run; from here
    // on every change to the map is recorded for undo and journaled.
    DOC_Open(mapnumber);
    set_close_button_callback(close_button);
    // What the World view's overlays show is gathered now, with the load, not at their first drawing.
    BM_GatherOverlays();
    // 27
    ilog_printf("Init Random Number Generator\n");
    srand((unsigned)time(nullptr));
    kobcon_term();
    ilog_break = 0;
    // 28
    IG_Init(128);
    Toolbar();
    show_mouse(nullptr);
    AB_GoFocal();
    kob_show_pointer();
    // 29
    EdUpdateFunc = nullptr;
    // The objects the object file could not place were kept elsewhere: say so once.
    OB_ShowMoved(mapnumber);

    // A pass that had no input and changed nothing on screen is followed by a wait for the next
    // key, mouse movement or button (or tick of the clock, for a mode that animates), so the
    // editor left alone takes next to no processor time. A dispatch step is left out when there
    // is nothing for it to handle (it would only show the screen again), and the mode draws when
    // there is something new: a dispatch step, or a tick of the clock that moved its animation.
    int input = 0;
    int32_t seen_clock = kob_clock;
    int seen_x = -1, seen_y = -1;
    do {
        unsigned long copies = kob_screen_copies();
        bool moved = kob_mouse_x() != seen_x || kob_mouse_y() != seen_y;
        bool ticked = kob_clock != seen_clock;
        seen_x = kob_mouse_x();
        seen_y = kob_mouse_y();
        seen_clock = kob_clock;
        bool step = input || moved || dragflag || IG_Pending();
        input = 0;
        JN_Busy(1);
        if (step) input = IG_Dispatch();
        DOC_Step();
        JN_Busy(0);
        // A change the mode did not draw itself (an undo) is drawn now.
        if (RefreshView()) Show();
        ShowTitle();
        MV_PointerReadOut();
        JN_CheckSignal();
        if (close_requested) {
            close_requested = 0;
            input = 1;
            Quit();
        }
        // When only the clock ticked, what the mode draws changes only when an animated tile
        // moves on to its next frame, and then only where it shows.
        const EditMode* shown_mode = ShownMode();
        if (EdUpdateFunc && (step || input)) {
            EdUpdateFunc();
            Show();
        } else if (EdUpdateFunc && ticked && MV_AnimateTiles()) {
            if (shown_mode && shown_mode->animate) {
                shown_mode->animate();
            } else {
                EdUpdateFunc();
                Show();
            }
        }
        // The save notice goes by itself (every wait ends within a tick of the clock).
        SaveNotice_Tick();
        // The countdown of a drag runs out in steps of its own.
        if (running && !input && !dragflag && kob_screen_copies() == copies)
            kob_wait(ShownMode() && ShownMode()->animates);
    } while (running);

    SaveAtExit();
    DOC_Close();
    IG_Term();
    ilog_printf("Stop Editor\n");
    term_media();
    if (buggy) {
        printf("There were bugs!\n");
        printf("Check 'bootlog.txt' and search for 'BUG:'\n");
    }
    printf("Thankyou for using the Kob World Editor.\n");
    return 0;
}
END_OF_MAIN()
