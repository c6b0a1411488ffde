// The large-object area editor: one template's solid and active rectangles, per polarity.
#include "editor/area.h"

#include <allegro.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/modes.h"
#include "editor/objects.h"
#include "media/console.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/resources.h"
#include "support/support.h"
#include "world/object.h"

namespace {

int current = -1;         // the template (CHlist index)
int polarity = AREA_H;
int shown = WEST;         // the facing whose picture is shown
int tab_h = -1, tab_v = -1;
int field[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // solid x, y, w, h, then active x, y, w, h
std::vector<int> edited;  // the templates whose rectangles were changed, in the order first changed

OBJECT* tmpl() { return current >= 0 && current < CHtot ? &CHlist[current] : nullptr; }

// The rectangle a field edits: solid (0-3) or active (4-7) of the current polarity.
OBJAREA* rect(int f) {
    OBJECT* t = tmpl();
    if (!t) return nullptr;
    if (f < 4) return polarity == AREA_H ? &t->solid_h : &t->solid_v;
    return polarity == AREA_H ? &t->active_h : &t->active_v;
}

unsigned char* byte_of(int f) {
    OBJAREA* r = rect(f);
    if (!r) return nullptr;
    switch (f & 3) {
        case 0: return &r->x;
        case 1: return &r->y;
        case 2: return &r->w;
        default: return &r->h;
    }
}

void edit_field(int f) {
    unsigned char* b = byte_of(f);
    if (!b) return;
    unsigned char v = (unsigned char)InputIntegerValue(-1, -1, 0, 255, *b);
    if (v != *b && std::find(edited.begin(), edited.end(), current) == edited.end())
        edited.push_back(current);
    *b = v;
    AR_Redraw();
}
void edit0() { edit_field(0); }
void edit1() { edit_field(1); }
void edit2() { edit_field(2); }
void edit3() { edit_field(3); }
void edit4() { edit_field(4); }
void edit5() { edit_field(5); }
void edit6() { edit_field(6); }
void edit7() { edit_field(7); }
const IG_Callback kEdit[8] = {edit0, edit1, edit2, edit3, edit4, edit5, edit6, edit7};

void horizontal() {
    polarity = AREA_H;
    shown = WEST;
    AR_Redraw();
}

void vertical() {
    polarity = AREA_V;
    shown = SOUTH;
    AR_Redraw();
}

// North <-> south, west <-> east.
void flip() {
    shown ^= 1;
    AR_Redraw();
}

// Nothing is saved: the changed rectangles live on only in the lines printed at the end, so a
// stray Esc asks first once something was changed.
void quit() {
    if (!edited.empty() &&
        !Confirm(-1, -1, "Quit the area editor?", "The changed rectangles are printed, not saved."))
        return;
    running = 0;
}

// "New Object": the type chooser over every template's name, upper case, sorted.
void new_object() {
    OBJECT* t = tmpl();
    if (CHtot < 1) return;
    std::vector<char*> list(CHtot);
    size_t longest = 0;
    for (int i = 0; i < CHtot; i++) {
        const char* n = CHlist[i].name ? CHlist[i].name : "";
        size_t len = strlen(n);
        if (len > longest) longest = len;
        list[i] = static_cast<char*>(M_get(len + 1, 1));
        for (size_t k = 0; k < len; k++) list[i][k] = (char)toupper((unsigned char)n[k]);
    }
    qsort(list.data(), list.size(), sizeof(char*), CMP);
    std::vector<char> name(longest + 2, 0);  // the chooser edits up to max(longest, 1) letters
    if (t && t->name) {
        strncpy(name.data(), t->name, longest);
        for (char& c : name) c = (char)toupper((unsigned char)c);
    }
    GetOBFromList(-1, -1, "Choose a character:", CHtot - 1, list.data(), name.data());
    int chosen = name[0] ? getnum4char(name.data()) : -1;
    if (chosen >= 0) current = chosen;
    for (char* p : list) M_free(p);
    AR_Build();
}

// The four lines of a template.
void lines_of(const OBJECT* t, char lines[4][64]) {
    static const OBJAREA none = {0, 0, 0, 0};
    const OBJAREA* r[4] = {t ? &t->solid_h : &none, t ? &t->solid_v : &none,
                           t ? &t->active_h : &none, t ? &t->active_v : &none};
    static const char* const kind[4] = {"setsolid      H", "setsolid      V", "setactivearea H",
                                        "setactivearea V"};
    for (int i = 0; i < 4; i++)
        snprintf(lines[i], 64, "%s %d %d %d %d", kind[i], r[i]->x, r[i]->y, r[i]->w, r[i]->h);
}

// What the run prints when it ends: "Areas of <template>:" and its four lines, for every template
// changed in the run in the order first changed (or for the one shown, when nothing changed).
std::string result_text(const char* shown_name) {
    std::vector<int> print = edited.empty() ? std::vector<int>{current} : edited;
    std::string out;
    for (int index : print) {
        const OBJECT* t = index >= 0 && index < CHtot ? &CHlist[index] : nullptr;
        char lines[4][64];
        lines_of(t, lines);
        out += std::string("Areas of ") + (t && t->name ? t->name : shown_name) + ":\n";
        for (auto& l : lines) out += std::string(l) + "\n";
    }
    return out;
}

// The result kept ready after every change, for SIGTERM and SIGHUP, which may come at any moment
// (also while a dialog waits): the handler writes it to standard output and the boot log and
// ends the run. Two buffers, the one the handler reads switched only once the other is whole.
char ready[2][1 << 15];
volatile sig_atomic_t ready_len[2] = {0, 0};
volatile sig_atomic_t ready_which = 0;
char bootlog_path[1100] = "";

void keep_ready() {
    std::string text = result_text("?");
    int next = 1 - ready_which;
    size_t n = std::min(text.size(), sizeof ready[next]);
    memcpy(ready[next], text.data(), n);
    ready_len[next] = (sig_atomic_t)n;
    ready_which = next;
}

void write_fully(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= (size_t)w;
    }
}

void on_signal(int sig) {
    int w = ready_which;
    write_fully(1, ready[w], (size_t)ready_len[w]);
    if (bootlog_path[0]) {
        int fd = open(bootlog_path, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            write_fully(fd, ready[w], (size_t)ready_len[w]);
            close(fd);
        }
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// The window's close button (called from the library's own thread): the loop asks as Quit does.
volatile sig_atomic_t close_requested = 0;
void close_button() {
    close_requested = 1;
    kob_wake();
}

void set_field(int f, int value) {
    char text[16];
    snprintf(text, sizeof text, "%-3d", value);
    IG_UpdateText(field[f], text);
}

}  // namespace

int AR_Template() { return current; }
int AR_Polarity() { return polarity; }
int AR_Direction() { return shown; }

void AR_Lines(char lines[4][64]) { lines_of(tmpl(), lines); }

void AR_Redraw() {
    OBJECT* t = tmpl();
    if (!t) return;
    Init_Areas(t);

    if (polarity == AREA_H) {
        IG_SetFocus(tab_h);
        IG_ResetFocus(tab_v);
    } else {
        IG_SetFocus(tab_v);
        IG_ResetFocus(tab_h);
    }

    if (gamewin) {
        clear_to_color(gamewin, VHG_BLUE);
        int d = t->dir[shown];
        if (d >= 0 && d < SQtot) {
            SEQUENCE* s = &SQlist[d];
            if (s->frame && s->frame[0] && s->frame[0]->image)
                draw_rle_sprite(gamewin, s->frame[0]->image, 0, 0);
            if (s->overlay && s->overlay->image) draw_rle_sprite(gamewin, s->overlay->image, 0, 0);
        }
        const OBJAREA* so = rect(0);
        const OBJAREA* ac = rect(4);
        ClipBox(so->x * 32, so->y * 32, so->w * 32, so->h * 32, VHG_WHITE, gamewin);
        ClipBox(ac->x * 32 + 1, ac->y * 32 + 1, ac->w * 32 - 1, ac->h * 32 - 1, VHG_RED, gamewin);
    }

    for (int f = 0; f < 8; f++) set_field(f, *byte_of(f));

    if (gamewin && swapscreen) draw_sprite(swapscreen, gamewin, 64, 112);

    char lines[4][64];
    AR_Lines(lines);
    IG_BlackPanel(36, 416, 256, 44);
    for (int i = 0; i < 4; i++) IG_Text(40, 424 + 8 * i, lines[i], VHG_WHITE);
    keep_ready();
}

void AR_Build() {
    polarity = AREA_H;
    shown = WEST;
    IG_KillAll();
    IG_Panel(32, 32, 576, 368);
    tab_h = IG_Tab(48, 48, "Horizontal", horizontal, nullptr, nullptr);
    tab_v = IG_Tab(152, 48, "Vertical", vertical, nullptr, nullptr);
    IG_TextButton(240, 48, "Flip direction", flip, nullptr, nullptr);
    IG_AddKey(KEY_SPACE, flip);
    IG_TextButton(368, 352, "New Object", new_object, nullptr, nullptr);
    IG_TextButton(528, 352, "Quit", quit, nullptr, nullptr);
    IG_AddKey(KEY_ESC, quit);
    IG_BlackPanel(62, 110, 260, 260);

    static const char* const kSolid[4] = {"SOLID X offset:", "SOLID Y offset:", "SOLID Width:",
                                          "SOLID Height:"};
    static const char* const kActive[4] = {"ACTIVE X offset:", "ACTIVE Y offset:", "ACTIVE Width:",
                                           "ACTIVE Height:"};
    for (int i = 0; i < 4; i++) {
        IG_Text(384, 96 + 32 * i, kSolid[i], VHG_WHITE);
        field[i] = IG_InputButton(524, 88 + 32 * i, "0  ", kEdit[i], nullptr, nullptr);
    }
    for (int i = 0; i < 4; i++) {
        IG_Text(384, 224 + 32 * i, kActive[i], VHG_DARKRED);
        field[4 + i] = IG_InputButton(524, 216 + 32 * i, "0  ", kEdit[4 + i], nullptr, nullptr);
    }
    AR_Redraw();
}

void AR_Start(int index) {
    current = index;
    edited.clear();
    AR_Build();
}

void EditArea(const char* name) {
    int index = getnum4char(name);
    if (index < 0) vash_panic("Cannot find object called", name);

    kobcon_term();
    ilog_break = 0;
    IG_Init(128);
    focus = 0;
    SetColor(VHG_BLACK);
    IG_KillAll();
    show_mouse(nullptr);
    IG_Panel(0, 0, 640, 480);
    AR_Start(index);
    kob_show_pointer();

    // The result is the printed lines: SIGTERM and SIGHUP print them before the run ends, and the
    // close button asks as Esc and Quit do.
    snprintf(bootlog_path, sizeof bootlog_path, "%sbootlog.txt", StartHome());
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    set_close_button_callback(close_button);

    // A step that had no input and changed nothing on screen is followed by a wait for the next
    // key, mouse movement or button.
    while (running) {
        unsigned long copies = kob_screen_copies();
        int input = IG_Dispatch();
        if (close_requested) {
            close_requested = 0;
            input = 1;
            quit();
        }
        if (running && !input && kob_screen_copies() == copies) kob_wait(0);
    }

    // The lines go to standard output too, where the designer can copy them.
    std::string out = result_text(name);
    IG_Term();
    term_media();
    ilog_printf("%s", out.c_str());
    vash_exit(1, "Area editor finished", nullptr);
}
