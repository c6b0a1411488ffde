// Media start-up and shutdown, the screen and back buffer, the clock and the key ring.
#include "media/media.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <xalleg.h>
#include <allegro/platform/aintunix.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <string>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <strings.h>

#include "media/modes.h"
#include "platform/bgui/bgui.h"
#include "platform/sound/sound.h"
#include "support/options.h"
#include "support/support.h"

BITMAP* swapscreen = nullptr;
BITMAP* kob_saveback = nullptr;
int kob_scale = 1;
int kob_screen_w = 640, kob_screen_h = 480;
int kob_bpp = 0;
int kob_transparent = 0;
int kob_black = 0;
PALETTE kob_palette;
RGB_MAP kob_rgb_table;
COLOR_MAP light_table;
volatile int32_t kob_clock = 0;
volatile int kob_animflag = 0;
BITMAP* (*kob_picture_loader)(const char* path) = nullptr;

namespace {

int active = 0;
int clock_installed = 0;
BITMAP* library_screen = nullptr;  // the library's own screen handle, replaced by the video bitmap
BITMAP* enlarged = nullptr;        // the back buffer enlarged to the window's size, on its way
BITMAP* big_pointer = nullptr;     // the library's arrow enlarged to the window's scale
BITMAP* shown = nullptr;           // what the screen shows of the back buffer
bool shown_whole = false;          // `shown` holds the whole screen (not only rectangles of it)
unsigned long copies = 0;          // copies to the screen so far
int wake_fd = -1;                  // written whenever something happens that the main loop awaits
volatile int ticks_awaited = 0;    // the clock's ticks wake the main loop too
volatile int library_passes = 0;   // rounds of the library's background thread so far
volatile int passes_awaited = 0;   // such a round wakes the main loop too
int library_hooked = 0;            // library_pass is among the background thread's work
int wanted_scale = 1;              // the scale the mode is asked for

// Progress output before and while the console is up; plain standard output when no log exists.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (ilog_printf)
        ilog_printf("%s", text);
    else {
        fputs(text, stdout);
        fflush(stdout);
    }
}

void tick() {
    kob_animflag = 1;
    kob_clock = kob_clock + 1;
    if (ticks_awaited) kob_wake();
}
END_OF_STATIC_FUNCTION(tick)

// Run by the library's background thread after each round of its work (reading the X server's
// events, sending the drawing).
void library_pass(int) {
    library_passes = library_passes + 1;
    if (passes_awaited) kob_wake();
}

// ---------------------------------------------------------------- the input queue

constexpr int kQueue = 512;
KobEvent events[kQueue];
int ev_first = 0, ev_count = 0;
int modal = 0;                     // dialogs reading the mouse themselves
unsigned long modals_ended = 0;
int queue_on = 0;
pthread_mutex_t queue_lock = PTHREAD_MUTEX_INITIALIZER;

KobEvent& event_at(int i) { return events[(ev_first + i) % kQueue]; }

// With the lock held. A full queue takes nothing more.
void push_event(const KobEvent& e) {
    if (ev_count == kQueue) return;
    event_at(ev_count) = e;
    ev_count++;
}

// With the lock held: removes the i-th waiting event.
void remove_event(int i) {
    for (int j = i; j > 0; j--) event_at(j) = event_at(j - 1);
    ev_first = (ev_first + 1) % kQueue;
    ev_count--;
}

// The library's input handlers (its own thread): every press, release and key goes into the
// queue, and whatever the mouse or the keyboard does wakes the main loop.
int wheel_seen = 0;  // mouse_z as last queued
void mouse_moved(int flags) {
    if (queue_on && (flags & MOUSE_FLAG_MOVE_Z)) {
        int notches = mouse_z - wheel_seen;
        wheel_seen = mouse_z;
        KobEvent e = {KOB_WHEEL, notches, 0, mouse_x / kob_scale, mouse_y / kob_scale, key_shifts};
        pthread_mutex_lock(&queue_lock);
        if (!modal && notches) push_event(e);
        pthread_mutex_unlock(&queue_lock);
    }
    const int changes = MOUSE_FLAG_LEFT_DOWN | MOUSE_FLAG_LEFT_UP | MOUSE_FLAG_RIGHT_DOWN |
                        MOUSE_FLAG_RIGHT_UP | MOUSE_FLAG_MIDDLE_DOWN | MOUSE_FLAG_MIDDLE_UP;
    if (queue_on && (flags & changes)) {
        int down = flags & (MOUSE_FLAG_LEFT_DOWN | MOUSE_FLAG_RIGHT_DOWN | MOUSE_FLAG_MIDDLE_DOWN);
        KobEvent e = {down ? KOB_PRESS : KOB_RELEASE, 0, mouse_b, mouse_x / kob_scale,
                      mouse_y / kob_scale, key_shifts};
        pthread_mutex_lock(&queue_lock);
        if (!modal) push_event(e);
        pthread_mutex_unlock(&queue_lock);
    }
    kob_wake();
}
int key_typed(int key, int* scancode) {
    if (!queue_on) {
        kob_wake();
        return key;
    }
    // The modifiers as they are now, while the key is typed: the library has taken in every
    // modifier key pressed or let go before this key.
    KobEvent e = {KOB_KEY, (key <= 0xff ? key : '^') | (*scancode << 8), 0, 0, 0, key_shifts};
    pthread_mutex_lock(&queue_lock);
    push_event(e);
    pthread_mutex_unlock(&queue_lock);
    kob_wake();
    *scancode = 0;  // kept in the queue, not in the library's buffer
    return 0;
}

// The library's readkey and keypressed read the queue's keys (its own buffer stays empty).
int first_key() {
    for (int i = 0; i < ev_count; i++)
        if (event_at(i).kind == KOB_KEY) return i;
    return -1;
}
// The modifiers of the key read last from the queue.
int last_key_shifts = 0;

int queue_keypressed() {
    pthread_mutex_lock(&queue_lock);
    int i = first_key();
    pthread_mutex_unlock(&queue_lock);
    return i >= 0;
}
int queue_readkey() {
    for (;;) {
        pthread_mutex_lock(&queue_lock);
        int i = first_key();
        int key = i >= 0 ? event_at(i).key : 0;
        if (i >= 0) {
            last_key_shifts = event_at(i).shifts;
            remove_event(i);
        }
        pthread_mutex_unlock(&queue_lock);
        if (i >= 0) return key;
        kob_wait(0);
    }
}

// The library frees its video bitmaps (ours included) and its own screen whenever the mode goes
// (a mode change, allegro_exit at exit or on a signal): hand its screen handle back first and free
// ours, so nothing is freed twice. Registered with the library's own exit list, which runs before
// the graphics driver is shut down.
void restore_library_screen() {
    _remove_exit_func(restore_library_screen);
    show_mouse(nullptr);
    if (library_screen) {
        BITMAP* video = screen;
        screen = library_screen;
        if (video && video != library_screen) destroy_bitmap(video);
    }
    library_screen = nullptr;
    // Back buffers in video memory go with the mode as well.
    if (swapscreen && is_video_bitmap(swapscreen)) {
        destroy_bitmap(swapscreen);
        swapscreen = nullptr;
    }
    if (kob_saveback && is_video_bitmap(kob_saveback)) {
        destroy_bitmap(kob_saveback);
        kob_saveback = nullptr;
    }
    bgui_set_surface(nullptr, nullptr);
}

void text_mode_hook() {
    restore_library_screen();
    set_gfx_mode(GFX_TEXT, 80, 25, 0, 0);
}

[[noreturn]] void fail_library(const char* what) {
    say("FAILED\n");
    say("%s\n", allegro_error);
    vash_exit(1, what, allegro_error);
}

// Fatal display-surface failures: library down, the message to the log and to standard output.
[[noreturn]] void fail_surface(const char* message) {
    allegro_exit();
    ilog_quiet("%s", message);
    fputs(message, stdout);
    fflush(stdout);
    vash_exit(1, message, nullptr);
}

void select_332() {
    PALETTE pal;
    generate_332_palette(pal);
    set_palette(pal);
}

int wanted_w = 640, wanted_h = 480;  // the screen the mode is asked for

// The mode at the wanted scale and screen size. A screen that cannot be had that large falls back
// to 640 x 480, and a window that cannot be that large is opened at scale 1; each says so.
int try_mode(int card, int depth) {
    set_color_depth(depth);
    set_color_conversion(COLORCONV_TOTAL);
    int n = wanted_scale, w = wanted_w, h = wanted_h;
    if (set_gfx_mode(card, w * n, h * n, 0, 0) == 0) {
        kob_scale = n;
        kob_screen_w = w, kob_screen_h = h;
        return 1;
    }
    if (w != 640 || h != 480) {
        say("  Screen: %d x %d could not be set, 640 x 480 instead\n", w, h);
        w = 640, h = 480;
        if (set_gfx_mode(card, w * n, h * n, 0, 0) == 0) {
            kob_scale = n;
            kob_screen_w = w, kob_screen_h = h;
            return 1;
        }
    }
    if (n == 1 || set_gfx_mode(card, w, h, 0, 0) != 0) return 0;
    say("  Window: %d x %d could not be opened, %d x %d instead\n", w * n, h * n, w, h);
    kob_scale = 1;
    kob_screen_w = w, kob_screen_h = h;
    return 1;
}

// -scale n asks for n; -scale 0, or a window (-vx) without the option, takes the largest scale
// that fits the desktop; full-screen modes keep scale 1 unless asked, and so does -screen auto.
int scale_for_mode(int vm) {
    if (window_scale >= 1 && window_scale <= 4) return window_scale;
    if (window_scale != 0 && (vm != -2 || screen_w < 0)) return 1;
    int w = 0, h = 0;
    if (get_desktop_resolution(&w, &h) != 0) return 1;
    if (screen_w > 0) return kob_fit_scale_for(w, h, screen_w, screen_h);
    return kob_fit_scale(w, h);
}

// The screen asked for: -screen W x H, the largest that fits the desktop at the scale (auto), or
// 640 x 480.
void screen_for_mode(int n) {
    wanted_w = 640, wanted_h = 480;
    if (screen_w > 0) {
        wanted_w = screen_w, wanted_h = screen_h;
    } else if (screen_w < 0) {
        int w = 0, h = 0;
        if (get_desktop_resolution(&w, &h) == 0) kob_fit_screen(w, h, n, &wanted_w, &wanted_h);
    }
}

void interactive_mode() {
    kob_bpp = desktop_color_depth();
    if (kob_bpp < 0) kob_bpp = 0;
    set_color_depth(8);
    set_gfx_mode(GFX_SAFE, 320, 200, 0, 0);
    select_332();
    int card = 0;
    for (;;) {
        int depth = kob_bpp;
        if (!gfx_mode_select_kob(&card, &depth)) {
            allegro_exit();
            vash_exit(1, "Mode selection cancelled", nullptr);
        }
        if (try_mode(card, depth)) {
            kob_bpp = depth;
            return;
        }
        set_color_depth(8);
        set_gfx_mode(GFX_SAFE, 320, 200, 0, 0);
        select_332();
        kob_alert_mode();
    }
}

void choose_mode() {
    int vm = VideoMode;
    int ok = 0;
    wanted_scale = scale_for_mode(vm);
    screen_for_mode(wanted_scale);
    kob_scale = 1;
    kob_screen_w = 640, kob_screen_h = 480;
    if (vm == 8 || vm == 15 || vm == 16 || vm == 24 || vm == 32) {
        kob_bpp = vm;
        ok = try_mode(GFX_AUTODETECT, vm);
    } else if (vm == -2) {
        kob_bpp = desktop_color_depth();
        if (kob_bpp < 0) kob_bpp = 0;
        // A desktop whose depth cannot be read gives 0: no mode can be asked for at that depth,
        // so the user chooses one.
        if (kob_bpp > 0) ok = try_mode(GFX_AUTODETECT_WINDOWED, kob_bpp);
    } else {
        interactive_mode();
        ok = 1;
    }
    if (!ok) interactive_mode();
    set_window_title(KOB_WINDOW_TITLE);
    if (kob_screen_w != 640 || kob_screen_h != 480) say("  Screen: %d x %d\n", kob_screen_w, kob_screen_h);
    if (kob_scale > 1)
        say("  Window: %d x %d (scale %d)\n", kob_screen_w * kob_scale, kob_screen_h * kob_scale, kob_scale);
}

int scaled_mouse_x() { return kob_mouse_x(); }
int scaled_mouse_y() { return kob_mouse_y(); }

// The pointer at the window's scale: the library's arrow enlarged, its hot spot with it; the
// dialog engine reads the mouse in the back buffer's coordinates.
void scale_pointer() {
    gui_mouse_x = scaled_mouse_x;
    gui_mouse_y = scaled_mouse_y;
    if (!mouse_driver || kob_scale == 1) return;
    BITMAP* arrow = mouse_sprite;  // the library's arrow as the mode made it (as at scale 1)
    if (!arrow) return;
    int fx = mouse_x_focus, fy = mouse_y_focus;
    big_pointer = create_bitmap(arrow->w * kob_scale, arrow->h * kob_scale);
    if (!big_pointer) return;
    kob_enlarge(arrow, big_pointer, 0, 0, arrow->w, arrow->h, kob_scale);
    set_mouse_sprite(big_pointer);
    set_mouse_sprite_focus(fx * kob_scale, fy * kob_scale);
}

void show_for_kit() { Show(); }

// ---------------------------------------------------------------- a desktop of 256 colours

// On a desktop of 256 colours (an 8-bit PseudoColor visual) the library gives its window a colour
// map of its own, which shows only while it is installed: anything that shows the screen through
// the desktop's own map (a window manager that installs none, a picture of the screen) sees the
// palette's numbers in the desktop's colours - black panels, lights as blue and cyan rings. So the
// window takes the desktop's map instead: cells of it are given the palette's colours, and every
// copy to the screen turns palette numbers into those cells (`desktop_cell`).
bool desktop_cells = false;          // the window draws in cells of the desktop's colour map
unsigned char desktop_cell[256];     // palette number -> cell
BITMAP* in_cells = nullptr;          // the back buffer in those cells, on its way (scale 1)

void share_desktop_colours() {
    if (!system_driver || system_driver->id != SYSTEM_XWINDOWS || !_xwin.display || !screen) return;
    if (bitmap_color_depth(screen) != 8 || !_xwin.visual) return;
    if (_xwin.visual->c_class != PseudoColor && _xwin.visual->c_class != GrayScale) return;
    // The palette's distinct colours, each in the form the library shows it at other depths.
    int distinct = 0, of[256];
    XColor colours[256];
    for (int i = 0; i < 256; i++) {
        unsigned short r = (unsigned short)(_rgb_scale_6[kob_palette[i].r & 63] * 257);
        unsigned short g = (unsigned short)(_rgb_scale_6[kob_palette[i].g & 63] * 257);
        unsigned short b = (unsigned short)(_rgb_scale_6[kob_palette[i].b & 63] * 257);
        int k = 0;
        while (k < distinct && !(colours[k].red == r && colours[k].green == g && colours[k].blue == b)) k++;
        if (k == distinct) {
            colours[k].red = r;
            colours[k].green = g;
            colours[k].blue = b;
            colours[k].flags = DoRed | DoGreen | DoBlue;
            distinct++;
        }
        of[i] = k;
    }
    XLOCK();
    Display* d = _xwin.display;
    Colormap desktop = DefaultColormap(d, _xwin.screen);
    unsigned long cells[256];
    bool ok = _xwin.visual == DefaultVisual(d, _xwin.screen) &&
              XAllocColorCells(d, desktop, False, nullptr, 0, cells, (unsigned)distinct);
    if (ok) {
        for (int k = 0; k < distinct; k++) colours[k].pixel = cells[k];
        XStoreColors(d, desktop, colours, distinct);
        // The same cells of the window's own map, for whenever that one is installed again.
        if (_xwin.colormap != None && _xwin.colormap != desktop) XStoreColors(d, _xwin.colormap, colours, distinct);
        for (Window w : {_xwin.window, _xwin.wm_window}) {
            XWindowAttributes a;
            if (w != None && XGetWindowAttributes(d, w, &a) && a.visual == _xwin.visual)
                XSetWindowColormap(d, w, desktop);
        }
        XInstallColormap(d, desktop);
        XFlush(d);
        for (int i = 0; i < 256; i++) desktop_cell[i] = (unsigned char)cells[of[i]];
    }
    XUNLOCK();
    if (ok) {
        desktop_cells = true;
        ilog_quiet("  Colours: %d cells of the desktop's colour map\n", distinct);
    } else {
        say("  Colours: the desktop's colour map has no room for %d colours; the window shows them only "
            "while its own colour map is installed\n", distinct);
    }
}

// The pointer in the desktop's cells (the library draws it onto the screen itself).
void pointer_in_cells() {
    if (!desktop_cells || !mouse_driver || !mouse_sprite || bitmap_color_depth(mouse_sprite) != 8) return;
    BITMAP* from = mouse_sprite;
    int fx = mouse_x_focus, fy = mouse_y_focus;
    BITMAP* p = create_bitmap_ex(8, from->w, from->h);
    if (!p) return;
    for (int yy = 0; yy < from->h; yy++)
        for (int xx = 0; xx < from->w; xx++) {
            int c = getpixel(from, xx, yy);
            putpixel(p, xx, yy, c == 0 ? 0 : desktop_cell[c]);  // 0 stays the see-through colour
        }
    set_mouse_sprite(p);
    set_mouse_sprite_focus(fx, fy);
}

// The rectangle (in the bitmap's own pixels) turned from palette numbers into desktop cells.
void into_cells(BITMAP* from, BITMAP* to, int x, int y, int w, int h) {
    for (int r = y; r < y + h; r++) {
        const unsigned char* in = from->line[r] + x;
        unsigned char* out = to->line[r] + x;
        for (int i = 0; i < w; i++) out[i] = desktop_cell[in[i]];
    }
}

void build_tables() {
    ilog_quiet("  Palette\n");
    if (kob_bpp == 8) {
        for (int i = 0; i < 256; i++) kob_palette[i].r = kob_palette[i].g = kob_palette[i].b = i / 4;
    } else {
        generate_332_palette(kob_palette);
    }
    set_palette(kob_palette);

    ilog_quiet("  RGBtab\n");
    if (kob_bpp == 8) {
        for (int r = 0; r < 32; r++)
            for (int g = 0; g < 32; g++)
                for (int b = 0; b < 32; b++)
                    kob_rgb_table.data[r][g][b] = (unsigned char)((r + g + b) * 8 / 3);
    } else {
        create_rgb_table(&kob_rgb_table, kob_palette, nullptr);
    }
    rgb_map = &kob_rgb_table;

    ilog_quiet("  Light tab\n");
    create_light_table(&light_table, kob_palette, 0, 0, 0, nullptr);
    color_map = &light_table;

    ilog_quiet("  Transparency\n");
    kob_transparent = kob_bpp == 8 ? 0 : makecol(255, 0, 255);
    kob_black = kob_bpp == 8 ? 1 : makecol(0, 0, 0);
}

void loading_picture() {
    if (!loadingpic[0]) {
        clear_to_color(swapscreen, kob_black);
        Show();
        return;
    }
    char path[1024];
    path[0] = 0;
    BITMAP* pic = nullptr;
    if (loadfile(loadingpic, path) && path[0]) {
        // Pictures are decoded by the image loader when start-up has wired it in; Allegro's own
        // loader (PCX, BMP, TGA) stands in otherwise.
        if (kob_picture_loader)
            pic = kob_picture_loader(path);
        else
            pic = load_bitmap(path, nullptr);
    }
    if (!pic) {
        ilog_quiet("  Oh dear\n");
        allegro_exit();
        const char* shown = path[0] ? path : loadingpic;
        ilog_quiet("Can't load backing picture '%s'\n", shown);
        printf("Can't load backing picture '%s'\n", shown);
        fflush(stdout);
        vash_exit(1, "Can't load backing picture", shown);
    }
    clear_to_color(swapscreen, kob_black);
    masked_blit(pic, swapscreen, 0, 0, 0, 0, 640, 480);
    Show();
    destroy_bitmap(pic);
}

int32_t ring[4];
int ring_read = 0, ring_write = 0;

int plot_step = 1, plot_count = 0;

}  // namespace

int media_active() { return active; }

namespace {

// The library's background thread (it reads the X server's events and sends the drawing) wakes
// every millisecond to see whether 10 ms have passed. Allowing the kernel to wake it up to 10 ms
// late lets it sleep that long in one go: it still does its work every 10 to 11 ms, for a
// fraction of the processor time. Every thread but the calling one (at this point: that one
// alone) is given the slack.
void relax_library_thread() {
    DIR* d = opendir("/proc/self/task");
    if (!d) return;
    std::string self = std::to_string((long)gettid());
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || self == e->d_name) continue;
        std::string path = std::string("/proc/") + e->d_name + "/timerslack_ns";
        if (FILE* f = fopen(path.c_str(), "w")) {
            fputs("10000000", f);
            fclose(f);
        }
    }
    closedir(d);
}

}  // namespace

void media_take_signals() {
    // Under X the library's own handlers for these signals shut the whole library down inside the
    // handler: exit functions, mode switch, bitmaps freed and X requests, whatever the interrupted
    // thread was doing (in malloc, holding the display lock, in the library's background thread).
    // That corrupts the heap ("double free or corruption") or deadlocks. The X server tidies up
    // after a client that is gone, so the default action (end at once) is the clean one. The
    // console drivers keep the library's handlers, which put the text console back.
    if (!system_driver || system_driver->id != SYSTEM_XWINDOWS) return;
    for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGFPE, SIGILL}) signal(sig, SIG_DFL);
}

void init_media(int sound) {
    if (active) return;
    if (!allegro_up)
        vash_panic("Cannot open the display: no X display could be reached",
                   "Set DISPLAY to a running X server (the graphics library failed to start)");
    media_take_signals();
    active = 1;
    if (wake_fd < 0) wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    relax_library_thread();
    say("Starting up:\n");

    say("  Keyboard: ");
    if (install_keyboard() != 0) fail_library("Keyboard");
    keyboard_ucallback = key_typed;
    say("OK\n");

    if (sound && !debug_nosound) {
        say("  Sound: ");
        say(S_Init() ? "OK\n" : "FAILED\n");
    }
    vash_sound_term_hook = S_Term;

    three_finger_flag = allow_breakout ? TRUE : FALSE;

    if (!kob_notimer) {
        say("  Timer: ");
        if (install_timer() != 0) fail_library("Timer");
        say("OK\n");
        say("  Mouse: ");
        if (install_mouse() < 0) fail_library("Mouse");
        mouse_callback = mouse_moved;
        say("OK\n");
    } else {
        say("TIMERS DISABLED BY USER\n");
    }

    say("  Video:\n");
    set_window_title(KOB_WINDOW_TITLE);
    choose_mode();
    vash_gfx_text_hook = text_mode_hook;

    build_tables();
    share_desktop_colours();

    ilog_quiet("  Text mode\n");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    text_mode(-1);  // the library's old text calls draw without a background too
#pragma GCC diagnostic pop

    ilog_quiet("  Video Bitmap\n");
    scale_pointer();
    pointer_in_cells();
    const int sw = kob_screen_w, sh = kob_screen_h;
    BITMAP* video = create_video_bitmap(sw * kob_scale, sh * kob_scale);
    if (!video) fail_surface("Can't create screen\n");
    library_screen = screen;
    screen = video;
    _add_exit_func(restore_library_screen, "restore_library_screen");
    clear_to_color(screen, desktop_cells ? desktop_cell[kob_black] : kob_black);

    swapscreen = MakeScreen(sw, sh);
    if (!swapscreen) fail_surface("Can't create swapscreen\n");
    kob_saveback = MakeScreen(sw, sh);
    if (!kob_saveback) fail_surface("Can't create save/restore bitmap\n");
    // What the screen shows, to copy only what changed (a back buffer in video memory is copied
    // whole each time).
    if (is_memory_bitmap(swapscreen)) shown = create_bitmap(sw, sh);
    shown_whole = false;
    if (kob_scale > 1) {
        enlarged = create_bitmap(sw * kob_scale, sh * kob_scale);
        if (!enlarged) fail_surface("Can't create the enlarged screen\n");
    }
    // The dialog kit draws into the back buffer too, and shows it as every drawing does.
    bgui_set_surface(swapscreen, show_for_kit);

    loading_picture();

    ilog_quiet("  Start console\n");
    kobcon_init(logx, logy, 80, loglen);

    set_trans_blender(0, 0, 0, 128);

    ilog_quiet("  Locks\n");
    if (!kob_notimer) {
        say("  Clock: ");
        LOCK_VARIABLE(kob_clock);
        LOCK_VARIABLE(kob_animflag);
        LOCK_FUNCTION(tick);
        if (install_int_ex(tick, BPS_TO_TIMER(35)) != 0) {
            say("Failed: %s\n", allegro_error);
            readkey();
            vash_exit(1, "Clock", allegro_error);
        }
        say("Ok\n");
        clock_installed = 1;
    }
    if (!kob_notimer && mouse_driver) {
        install_keyboard_hooks(queue_keypressed, queue_readkey);
        wheel_seen = mouse_z;
        queue_on = 1;
    }
    say("Media INIT successful\n");
}

void term_media() {
    if (!active) {
        ilog_quiet("Media not active, can't shut down\n");
        return;
    }
    active = 0;
    ilog_quiet("Shut down Media:\n");
    ilog_quiet("  Clock:\n");
    if (clock_installed) {
        remove_int(tick);
        clock_installed = 0;
    }
    ilog_quiet("  Gfx:\n");
    if (queue_on) install_keyboard_hooks(nullptr, nullptr);
    queue_on = 0;
    mouse_callback = nullptr;
    KillGFX();
    if (shown) destroy_bitmap(shown);
    shown = nullptr;
    shown_whole = false;
    ilog_quiet("  Keyboard:\n");
    keyboard_ucallback = nullptr;
    remove_keyboard();
    ilog_quiet("  Allegro:\n");
    S_Term();
    ilog_quiet("Media shutdown completed\n");
}

void (*kob_show_hook)() = nullptr;
namespace {

template <typename P, int N>
void enlarge_rows(BITMAP* src, BITMAP* dst, int x, int y, int w, int h, int n) {
    const int k = N ? N : n;
    for (int r = y; r < y + h; r++) {
        const P* in = reinterpret_cast<const P*>(src->line[r]) + x;
        P* first = reinterpret_cast<P*>(dst->line[r * k]) + x * k;
        P* out = first;
        for (int i = 0; i < w; i++)
            for (int j = 0; j < k; j++) *out++ = in[i];
        for (int j = 1; j < k; j++)
            memcpy(reinterpret_cast<P*>(dst->line[r * k + j]) + x * k, first, sizeof(P) * w * k);
    }
}

struct Pixel24 {
    unsigned char c[3];
};

template <typename P>
void enlarge_depth(BITMAP* src, BITMAP* dst, int x, int y, int w, int h, int n) {
    switch (n) {
    case 2: enlarge_rows<P, 2>(src, dst, x, y, w, h, n); break;
    case 3: enlarge_rows<P, 3>(src, dst, x, y, w, h, n); break;
    case 4: enlarge_rows<P, 4>(src, dst, x, y, w, h, n); break;
    default: enlarge_rows<P, 0>(src, dst, x, y, w, h, n); break;
    }
}

// Narrows the rectangle to the part of it where the back buffer differs from what the screen
// shows, and notes that the screen is going to show it. False when nothing in it differs. Without
// a record of the screen (or before the whole screen was copied once) the rectangle stays whole.
bool changed_part(int& cx, int& cy, int& cw, int& ch) {
    if (!shown || !swapscreen || bitmap_color_depth(shown) != bitmap_color_depth(swapscreen)) return true;
    const int bpp = (bitmap_color_depth(swapscreen) + 7) / 8;
    if (shown_whole) {
        int top = -1, bottom = -1, left = cx + cw, right = cx - 1;
        const size_t row = (size_t)cw * bpp, off = (size_t)cx * bpp;
        for (int r = cy; r < cy + ch; r++) {
            const unsigned char* a = swapscreen->line[r] + off;
            const unsigned char* b = shown->line[r] + off;
            if (memcmp(a, b, row) == 0) continue;
            if (top < 0) top = r;
            bottom = r;
            size_t i = 0, j = row;
            while (a[i] == b[i]) i++;
            while (a[j - 1] == b[j - 1]) j--;
            left = std::min(left, cx + (int)(i / bpp));
            right = std::max(right, cx + (int)((j - 1) / bpp));
        }
        if (top < 0) return false;
        cx = left;
        cw = right - left + 1;
        cy = top;
        ch = bottom - top + 1;
    } else if (cx == 0 && cy == 0 && cw == swapscreen->w && ch == swapscreen->h) {
        shown_whole = true;
    }
    blit(swapscreen, shown, cx, cy, cx, cy, cw, ch);
    return true;
}

// The one copy from the back buffer to the screen: the part that changed since the last copy.
void copy_to_screen(int cx, int cy, int cw, int ch) {
    if (cx < 0) {
        cw += cx;
        cx = 0;
    }
    if (cy < 0) {
        ch += cy;
        cy = 0;
    }
    cw = std::min(cw, swapscreen->w - cx);
    ch = std::min(ch, swapscreen->h - cy);
    if (cw <= 0 || ch <= 0) return;
    // The pointer lives on the screen (the library draws it there at the window's scale). One put
    // on the back buffer (to be carried along by the copy) is taken off it before the comparison,
    // so that the record of the screen never holds a pointer; one on the screen is taken off for a
    // copy that covers it (so that what the library keeps under it stays true) and put back.
    bool on_back = mouse_driver && _mouse_screen == swapscreen;
    bool pointer = mouse_driver && (_mouse_screen || (kob_scale == 1 && kobcon_pointer));
    if (on_back) show_mouse(nullptr);
    if (changed_part(cx, cy, cw, ch)) {
        copies++;
        int n = kob_scale > 1 && enlarged ? kob_scale : 1;
        bool scared = false;
        if (mouse_driver && _mouse_screen == screen) {
            scare_mouse_area(cx * n, cy * n, cw * n, ch * n);
            scared = true;
        }
        acquire_screen();
        bool cells = desktop_cells && is_memory_bitmap(swapscreen) && bitmap_color_depth(swapscreen) == 8;
        if (cells && n == 1 && !in_cells) in_cells = create_bitmap_ex(8, swapscreen->w, swapscreen->h);
        if (n == 1 && cells && in_cells) {
            into_cells(swapscreen, in_cells, cx, cy, cw, ch);
            blit(in_cells, screen, cx, cy, cx, cy, cw, ch);
        } else if (n == 1) {
            blit(swapscreen, screen, cx, cy, cx, cy, cw, ch);
        } else {
            kob_enlarge(swapscreen, enlarged, cx, cy, cw, ch, n);
            if (cells) into_cells(enlarged, enlarged, cx * n, cy * n, cw * n, ch * n);
            blit(enlarged, screen, cx * n, cy * n, cx * n, cy * n, cw * n, ch * n);
        }
        release_screen();
        if (scared) unscare_mouse();
    }
    if (pointer && _mouse_screen != screen) show_mouse(screen);
}

}  // namespace

void kob_enlarge(BITMAP* src, BITMAP* dst, int x, int y, int w, int h, int n) {
    if (!src || !dst || n < 1 || bitmap_color_depth(src) != bitmap_color_depth(dst)) return;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    w = std::min({w, src->w - x, dst->w / n - x});
    h = std::min({h, src->h - y, dst->h / n - y});
    if (w <= 0 || h <= 0) return;
    if (!is_memory_bitmap(src) || !is_memory_bitmap(dst)) {
        stretch_blit(src, dst, x, y, w, h, x * n, y * n, w * n, h * n);
        return;
    }
    switch (bitmap_color_depth(src)) {
    case 8: enlarge_depth<uint8_t>(src, dst, x, y, w, h, n); break;
    case 15:
    case 16: enlarge_depth<uint16_t>(src, dst, x, y, w, h, n); break;
    case 24: enlarge_depth<Pixel24>(src, dst, x, y, w, h, n); break;
    default: enlarge_depth<uint32_t>(src, dst, x, y, w, h, n); break;
    }
}

namespace {
// Room for the window's frame and title bar, and for the desktop's own panels.
const int frame_w = 40, frame_h = 100;
}  // namespace

int kob_fit_scale(int w, int h) { return kob_fit_scale_for(w, h, 640, 480); }

int kob_fit_scale_for(int w, int h, int sw, int sh) {
    for (int n = 4; n > 1; n--)
        if ((long)sw * n + frame_w <= w && (long)sh * n + frame_h <= h) return n;
    return 1;
}

void kob_fit_screen(int w, int h, int n, int* sw, int* sh) {
    if (n < 1) n = 1;
    *sw = std::max(640, std::min(3840, (w - frame_w) / n));
    *sh = std::max(480, std::min(2160, (h - frame_h) / n));
}

int kob_mouse_x() { return mouse_x / kob_scale; }
int kob_mouse_y() { return mouse_y / kob_scale; }

void kob_show_pointer() { show_mouse(kob_scale > 1 ? screen : swapscreen); }

void Show() {
    if (kob_show_hook) kob_show_hook();
    if (!screen || !swapscreen) return;
    copy_to_screen(0, 0, swapscreen->w, swapscreen->h);
}

void ShowRect(int x, int y, int w, int h) {
    if (!screen || !swapscreen) return;
    copy_to_screen(x, y, w, h);
}

unsigned long kob_screen_copies() { return copies; }

int kob_queue_active() { return queue_on; }

int kob_next_event(KobEvent* e) {
    pthread_mutex_lock(&queue_lock);
    int got = ev_count > 0;
    if (got) {
        *e = event_at(0);
        if (e->kind == KOB_KEY) last_key_shifts = e->shifts;
        remove_event(0);
    }
    pthread_mutex_unlock(&queue_lock);
    return got;
}

int kob_key_shifts() {
    if (!queue_on) return key_shifts;
    pthread_mutex_lock(&queue_lock);
    int s = last_key_shifts;
    pthread_mutex_unlock(&queue_lock);
    return s;
}

int kob_next_mouse(KobEvent* e) {
    pthread_mutex_lock(&queue_lock);
    int got = 0;
    for (int i = 0; i < ev_count && !got; i++)
        if (event_at(i).kind == KOB_PRESS || event_at(i).kind == KOB_RELEASE) {
            *e = event_at(i);
            remove_event(i);
            got = 1;
        }
    pthread_mutex_unlock(&queue_lock);
    return got;
}

int kob_peek_event(KobEvent* e) {
    pthread_mutex_lock(&queue_lock);
    int got = ev_count > 0;
    if (got) *e = event_at(0);
    pthread_mutex_unlock(&queue_lock);
    return got;
}

int kob_events_waiting() {
    pthread_mutex_lock(&queue_lock);
    int n = ev_count;
    pthread_mutex_unlock(&queue_lock);
    return n;
}

void kob_modal_begin() {
    pthread_mutex_lock(&queue_lock);
    if (modal++ == 0)
        for (int i = ev_count - 1; i >= 0; i--)
            if (event_at(i).kind != KOB_KEY) remove_event(i);
    pthread_mutex_unlock(&queue_lock);
}

void kob_modal_end() {
    pthread_mutex_lock(&queue_lock);
    if (modal > 0 && --modal == 0) modals_ended++;
    pthread_mutex_unlock(&queue_lock);
}

unsigned long kob_modal_count() {
    pthread_mutex_lock(&queue_lock);
    unsigned long n = modals_ended;
    pthread_mutex_unlock(&queue_lock);
    return n;
}

void kob_wake() {
    if (wake_fd < 0) return;
    uint64_t one = 1;
    ssize_t r = write(wake_fd, &one, sizeof one);
    (void)r;
}

namespace {

// The X server's connection when the library runs under X with its background thread, else -1.
int x_connection() {
    if (!system_driver || system_driver->id != SYSTEM_XWINDOWS || !_xwin.display) return -1;
    if (!_unix_bg_man || !_unix_bg_man->multi_threaded) return -1;
    if (!library_hooked) {
        if (_unix_bg_man->register_func(library_pass) != 0) return -1;
        library_hooked = 1;
    }
    return ConnectionNumber(_xwin.display);
}

// Sleeps on the wake-up descriptor (and the X server's connection, when given) for at most
// timeout milliseconds. True when the X server sent something.
bool sleep_on(int xfd, int timeout) {
    struct pollfd p[2] = {{wake_fd, POLLIN, 0}, {xfd, POLLIN, 0}};
    int r = poll(p, xfd >= 0 ? 2 : 1, timeout);
    if (r > 0 && (p[0].revents & POLLIN)) {
        uint64_t n;
        ssize_t got = read(wake_fd, &n, sizeof n);
        (void)got;
    }
    return r > 0 && xfd >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR));
}

}  // namespace

void kob_wait(int ticks) {
    if (wake_fd < 0) return;
    // At most one tick of the clock in any case: whatever might come without waking the wait is
    // then seen no later than a tick would show it.
    int timeout = 28;
    ticks_awaited = ticks;
    int xfd = x_connection();
    // The library counts its rounds to leave the mode in which it reads the mouse's movements
    // relative to the window's centre (after the pointer was placed): it must not be held then.
    if (xfd < 0 || _xwin.mouse_warped) {
        sleep_on(-1, timeout);
        ticks_awaited = 0;
        return;
    }
    // The library's background thread wakes every millisecond and asks the X server for a reply
    // every 10: while the editor waits it is held (it stops at its next round), and the wait
    // watches the X server's connection itself. Whatever the drawing asked of the X server goes
    // out first, and nothing that came in stays unread in the library's queue.
    _unix_bg_man->disable_interrupts();
    XLOCK();
    XFlush(_xwin.display);
    int queued = XEventsQueued(_xwin.display, QueuedAfterReading);
    XUNLOCK();
    bool x_input = queued > 0 || sleep_on(xfd, timeout);
    ticks_awaited = 0;
    // What the X server sent (input above all) is handled by the background thread's next round,
    // which the loop waits for, so that the next pass sees it.
    int before = library_passes;
    passes_awaited = x_input;
    _unix_bg_man->enable_interrupts();
    for (int i = 0; x_input && i < 4 && library_passes == before; i++) sleep_on(-1, 10);
    passes_awaited = 0;
}

BITMAP* MakeScreen(int w, int h) {
    if (use_hw_video && (gfx_capabilities & 0x20000)) return create_video_bitmap(w, h);
    return create_bitmap(w, h);
}

namespace {

// A packfile over a stdio stream, so that the picture goes to a file this program created itself.
int shot_close(void* f) { return fclose(static_cast<FILE*>(f)) == 0 ? 0 : EOF; }
int shot_getc(void*) { return EOF; }
int shot_ungetc(int, void*) { return EOF; }
long shot_read(void*, long, void*) { return 0; }
int shot_putc(int c, void* f) { return fputc(c, static_cast<FILE*>(f)); }
long shot_write(const void* p, long n, void* f) { return (long)fwrite(p, 1, (size_t)n, static_cast<FILE*>(f)); }
int shot_seek(void*, int) { return -1; }
int shot_eof(void*) { return 0; }
int shot_error(void* f) { return ferror(static_cast<FILE*>(f)); }
const PACKFILE_VTABLE shot_vtable = {shot_close, shot_getc, shot_ungetc, shot_read, shot_putc,
                                     shot_write, shot_seek, shot_eof, shot_error};

}  // namespace

int BMPshot(char* name, int size) {
    char tried[32] = "";
    int saved = 0;
    errno = 0;
    if (swapscreen)
        for (int i = 0; i < 10000000; i++) {
            snprintf(tried, sizeof tried, "kob%05d.bmp", i);
            // Created here or not at all: a name that is taken in any way (a file, a symbolic link
            // pointing anywhere, even to nothing) is never written through; the next number is.
            int fd = open(tried, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) break;
            FILE* f = fdopen(fd, "wb");
            PACKFILE* pf = f ? pack_fopen_vtable(&shot_vtable, f) : nullptr;
            if (!pf) {
                if (f) fclose(f);
                else close(fd);
            } else {
                PALETTE pal;
                get_palette(pal);
                errno = 0;
                bool written = save_bmp_pf(pf, swapscreen, pal) == 0 && !ferror(f);
                int e = errno;
                saved = pack_fclose(pf) == 0 && written;
                if (!saved && e) errno = e;
            }
            if (!saved) {
                if (!errno) errno = EIO;
                int e = errno;
                remove(tried);  // nothing half-written is left behind
                errno = e;
            }
            break;
        }
    if (name && size > 0) snprintf(name, size, "%s", tried);
    return saved;
}

int UpdateAnim() {
    if (kob_animflag) {
        kob_animflag = 0;
        return 1;
    }
    return 0;
}

int32_t kob_keyring_step() {
    // Polled only where the keyboard needs it: once polled, the library hands the keys over only
    // when polled again (so a loop that no longer polls would never see another key).
    if (keyboard_needs_poll()) poll_keyboard();
    if (keypressed()) {
        while (keypressed()) {
            if (keyboard_needs_poll()) poll_keyboard();
            if (ring[ring_write]) {  // full: whatever the library still holds is dropped
                clear_keybuf();
                break;
            }
            int32_t k = readkey();
            if (kob_key_shifts() & 0x67) k |= 0x8000;
            ring[ring_write] = k;
            ring_write = (ring_write + 1) & 3;
        }
    }
    int32_t k = ring[ring_read];
    if (!k) return 0;
    ring[ring_read] = 0;
    ring_read = (ring_read + 1) & 3;
    return k;
}

void kob_keyring_reset() {
    for (int32_t& e : ring) e = 0;
    ring_read = ring_write = 0;
}

int WaitForAscii() {
    KobModal modal;
    for (;;) {
        int32_t k = kob_keyring_step();
        if (k) return k & 0xff;
        usleep(2000);
    }
}

void Plot(int n) {
    if (n) {
        plot_step = n / 40;
        if (plot_step < 1) plot_step = 1;
        plot_count = 0;
        return;
    }
    if (++plot_count > plot_step) {
        say(".");
        plot_count = 0;
    }
}

// ---------------------------------------------------------------- the mode dialog

void kob_sort_drivers(std::vector<ModeDriver>& list, const std::vector<int>& preferred) {
    auto rank = [&](const ModeDriver& d) -> int {
        if (d.id == 0) return 0;
        for (size_t i = 0; i < preferred.size(); i++)
            if (preferred[i] == d.id) return 1 + (int)i;
        return 1 + (int)preferred.size();
    };
    std::stable_sort(list.begin(), list.end(), [&](const ModeDriver& a, const ModeDriver& b) {
        int ra = rank(a), rb = rank(b);
        if (ra != rb) return ra < rb;
        if (ra <= (int)preferred.size()) return false;
        return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
    });
}

std::vector<ModeDriver> kob_mode_drivers() {
    std::vector<ModeDriver> list;
    list.push_back({0, "Autodetect"});
    _DRIVER_INFO* info = nullptr;
    if (system_driver && system_driver->gfx_drivers) info = system_driver->gfx_drivers();
    if (!info) info = _gfx_driver_list;
    for (; info && info->driver; info++) {
        const GFX_DRIVER* drv = (const GFX_DRIVER*)info->driver;
        const char* name = drv->ascii_name ? drv->ascii_name : drv->name;
        list.push_back({info->id, name ? name : "?"});
    }
    std::vector<int> preferred;
#ifdef GFX_VBEAF
    preferred.push_back(GFX_VBEAF);
#endif
#ifdef GFX_VGA
    preferred.push_back(GFX_VGA);
#endif
#ifdef GFX_MODEX
    preferred.push_back(GFX_MODEX);
#endif
    kob_sort_drivers(list, preferred);
    return list;
}

namespace {

std::vector<ModeDriver> dialog_drivers;
const int kDepths[4] = {8, 15, 16, 32};
const char* kDepthNames[4] = {"8 bpp", "15 bpp", "16 bpp", "32 bpp"};

const char* driver_getter(int index, int* count) {
    if (index < 0) {
        *count = (int)dialog_drivers.size();
        return nullptr;
    }
    return index < (int)dialog_drivers.size() ? dialog_drivers[index].name.c_str() : nullptr;
}

const char* depth_getter(int index, int* count) {
    if (index < 0) {
        *count = 4;
        return nullptr;
    }
    return index < 4 ? kDepthNames[index] : nullptr;
}

}  // namespace

int gfx_mode_select_kob(int* card, int* depth) {
    dialog_drivers = kob_mode_drivers();
    bgui_init_colours();
    int black = makecol(0, 0, 0), white = makecol(255, 255, 255);

    int drv_sel = 0;
    for (size_t i = 0; i < dialog_drivers.size(); i++)
        if (dialog_drivers[i].id == *card) drv_sel = (int)i;
    int depth_sel = 0;
    for (int i = 0; i < 4; i++)
        if (kDepths[i] == *depth) depth_sel = i;

    DIALOG dlg[] = {
        {bgui_window_proc, 0, 0, 304, 166, black, white, 0, 0, 0, 0, (void*)"Graphics Mode", nullptr, nullptr},
        {bgui_list_proc, 16, 28, 164, 123, black, white, 0, 0, drv_sel, 0, (void*)driver_getter, nullptr, nullptr},
        {bgui_list_proc, 196, 28, 100, 75, black, white, 0, 0, depth_sel, 0, (void*)depth_getter, nullptr, nullptr},
        {bgui_button_proc, 196, 113, 100, 16, black, white, 13, 0, 0, 0, (void*)"OK", nullptr, nullptr},
        {bgui_button_proc, 196, 135, 100, 16, black, white, 0, 0, 0, 0, (void*)"Cancel", nullptr, nullptr},
        {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    };

    clear_keybuf();
    if (mouse_driver)
        while (mouse_b) {
            if (mouse_needs_poll()) poll_mouse();
            rest(10);
        }
    clear_to_color(screen, black);
    int ret = bgui_do_dialog(dlg, 1);
    if (ret == 4 || ret < 0) return 0;
    int chosen = dlg[1].d1;
    if (chosen < 0 || chosen >= (int)dialog_drivers.size()) chosen = 0;
    *card = dialog_drivers[chosen].id;
    *depth = kDepths[dlg[2].d1 & 3];
    return 1;
}

void kob_alert_mode() {
    clear_keybuf();
    bgui_alert("Graphics Mode", "Cannot set graphics mode", "Please try a different mode", "OK",
               nullptr, 0, 0);
}
