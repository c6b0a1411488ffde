// Immediate-mode GUI toolkit: the control table, the key bindings and the dispatch step.
#include "media/gui/igui.h"

#include <allegro.h>

#include <cstdio>
#include <cstring>

#include "media/dialogs.h"
#include "media/media.h"
#include "support/support.h"

int x = 0, y = 0, z = 0;
int didkill = 0;
void (*IG_WheelHook)(int notches, int shifts) = nullptr;
void (*IG_MiddleHook)(int pressed) = nullptr;
unsigned char running = 0;
int dragflag = 0;

namespace {
unsigned long dispatch_steps = 0;  // IG_Dispatch calls so far
int last_buttons = 0;              // the buttons of the step before
int held = 0;                      // the buttons held as far as the input queue has been read
unsigned long modals_seen = 0;     // dialogs that had the mouse, as last counted
int step_shifts = 0;               // the modifiers of the step's input (IG_Shifts)
int press_shifts = 0;              // those of the last press taken from the queue
bool new_press = false;            // the step's buttons came with a press in it
IG_GrabFn grab = nullptr;
int wheel_notches = 0, wheel_shifts = 0;  // the wheel's turn this step took
int middle_pressed = 0;            // this step took a press of the middle button
int wheel_seen = 0;                // mouse_z as last read (without the input queue)

// The buttons as the queue tells them. After a dialog that read the mouse itself, a button held
// then counts as none (its release comes later and is no click).
int queue_held() {
    if (kob_modal_count() != modals_seen) {
        modals_seen = kob_modal_count();
        held = 0;
    }
    return held;
}

// One event of the queue for this step: x, y and z the press's own (z its buttons; presses that
// came together, such as both buttons, are one), 0 for a release; a key in *key. Nothing waiting:
// z is the buttons held (a region repeats its callback), the pointer where it is now.
// Returns 1 when an event was taken.
int take_event(int* key) {
    *key = 0;
    z = queue_held();
    step_shifts = press_shifts;
    KobEvent e;
    if (!kob_next_event(&e)) return 0;
    if (e.kind == KOB_KEY) {
        *key = e.key;
        step_shifts = e.shifts;
        z = 0;
        return 1;
    }
    if (e.kind == KOB_WHEEL) {
        wheel_notches = e.key;
        wheel_shifts = e.shifts;
        x = e.x;
        y = e.y;
        z = 0;
        return 1;
    }
    if (e.kind == KOB_PRESS && (e.buttons & 4) && !(held & 4)) middle_pressed = 1;
    held = e.buttons;
    if (e.kind == KOB_RELEASE) {
        z = 0;
        return 1;
    }
    KobEvent next;
    while (kob_peek_event(&next) && next.kind == KOB_PRESS && kob_next_event(&next)) {
        if ((next.buttons & 4) && !(held & 4)) middle_pressed = 1;
        e = next;
        held = e.buttons;
    }
    z = held;
    x = e.x;
    y = e.y;
    step_shifts = press_shifts = e.shifts;
    new_press = true;
    return 1;
}
}

int VHG_LIGHTGRAY = 0, VHG_DARKGRAY = 0, VHG_YELLOW = 0, VHG_RED = 0, VHG_LIGHTGREEN = 0,
    VHG_BLUE = 0, VHG_BLACK = 0, VHG_WHITE = 0, VHG_DARKRED = 0;

namespace {

constexpr int kKeys = 128;
constexpr int kWaitLine = 564;  // reported in the time-out message

struct KeyBinding {
    signed char scancode;  // 0: free
    unsigned char mods;    // 0: plain; else the IG_ modifiers of the combination
    IG_Callback fn;
};

constexpr int kModifiers = IG_SHIFT | IG_CTRL | IG_ALT;

// Whether a key typed with the modifiers `shifts` (key_shifts bits) runs the binding.
bool binding_fits(const KeyBinding& k, int scan, int shifts) {
    if (k.scancode == 0 || (int)k.scancode != scan || !k.fn) return false;
    int held = shifts & kModifiers;
    if (k.mods == 0) return !(held & (IG_CTRL | IG_ALT));
    return held == k.mods;
}

IG_BUTTON* table = nullptr;
int table_size = 0;
bool initialised = false;
KeyBinding keys[kKeys];

void draw_button(IG_BUTTON* b) {
    switch (b->kind) {
    case IG_TEXT:
    case IG_TAB:
        // The sunk look swaps in alt and moves the text 2 pixels right and down, so it appears to
        // go in with the button.
        if (b->state == IG_SELECTED) {
            DrawSunkBox3D(b->x, b->y, b->x2, b->y2);
            SetColor(VHG_BLACK);
            DrawScreenText(b->x + 6, b->y + 10, "%s", b->alt);
        } else {
            DrawScreenBox3D(b->x, b->y, b->x2, b->y2);
            SetColor(VHG_BLACK);
            DrawScreenText(b->x + 4, b->y + 8, "%s", b->label);
        }
        break;
    case IG_TOGGLE:
        if (!b->toggle) vash_panic("draw_button: Toggle Button has a NULL toggle pointer!", b->label);
        DrawScreenBoxHollow(b->x, b->y, b->x2, b->y2);
        SetColor(VHG_WHITE);
        DrawScreenText(b->x + 4, b->y + 8, "%s", *b->toggle ? b->alt : b->label);
        break;
    case IG_INPUT:
        DrawScreenBoxHollow(b->x, b->y, b->x2, b->y2);
        // An input field with no callback at all is drawn grey, since a click cannot edit it.
        SetColor(b->left || b->right || b->both ? VHG_WHITE : VHG_LIGHTGRAY);
        DrawScreenText(b->x + 4, b->y + 8, "%s", b->label);
        break;
    default:
        break;
    }
    SetColor(VHG_WHITE);
}

int free_slot() {
    // The lowest free index wins, and that index also decides which of two overlapping controls is
    // hit first.
    for (int i = 0; i < table_size; i++)
        if (!(table[i].flags & IG_INUSE)) return i;
    return -1;
}

// Fills the first free slot; -1 when the table is full.
int make(signed char kind, unsigned char state, int bx, int by, const char* label,
         IG_Callback left, IG_Callback both, IG_Callback right, int* toggle) {
    int i = free_slot();
    if (i < 0) return -1;
    IG_BUTTON* b = &table[i];
    memset(b, 0, sizeof *b);
    if (!label) label = "";
    size_t len = strlen(label);
    // 255 characters leave room for the final zero, which the memset above supplies, and still fit
    // the unsigned char len.
    if (len > 255) len = 255;
    b->len = (unsigned char)len;
    memcpy(b->label, label, len);
    memcpy(b->alt, label, len);
    b->x = bx;
    b->y = by;
    // A label of 4 characters at x = 10 gives w = 40 and x2 = 50.
    b->w = 8 * (int)len + 8;
    b->h = 24;
    b->x2 = b->x + b->w;
    b->y2 = b->y + b->h;
    b->flags = IG_INUSE;
    b->kind = kind;
    b->state = state;
    b->toggle = toggle;
    b->left = left;
    b->right = right;
    b->both = both;
    draw_button(b);
    return i;
}

IG_BUTTON* control(int i) {
    if (i < 0 || i >= table_size || !(table[i].flags & IG_INUSE)) return nullptr;
    return &table[i];
}

void set_text(char* dst, const IG_BUTTON* b, const char* text) {
    if (!text) text = "";
    size_t n = strlen(text);
    // The box keeps its creation width, so longer text is cut: a control made with 4 characters
    // shows "Cancel" as "Canc".
    if (n > b->len) n = b->len;
    memmove(dst, text, n);  // the text may be one of the control's own
    dst[n] = 0;
}

IG_Callback callback_for(const IG_BUTTON* b, int buttons) {
    switch (buttons) {
    case 1: return b->left;
    case 2: return b->right;
    case 3: return b->both;
    default: return nullptr;
    }
}

void read_mouse() {
    // Once poll_mouse has been called (IG_WaitForRelease does) the library only updates the mouse
    // when it is polled.
    if (mouse_needs_poll()) poll_mouse();
    x = kob_mouse_x();
    y = kob_mouse_y();
    z = mouse_b;
}

}  // namespace

void IG_Init(int n) {
    // A repeated call changes nothing, even with another n; IG_Term must come first to resize the
    // table.
    if (initialised) return;
    initialised = true;
    InitGfx();
    // makecol packs for the current colour depth, so the graphics mode must be set before this.
    VHG_LIGHTGRAY = makecol(128, 128, 128);
    VHG_DARKGRAY = makecol(96, 96, 96);
    VHG_YELLOW = makecol(255, 255, 0);
    VHG_RED = makecol(200, 0, 0);
    VHG_LIGHTGREEN = makecol(0, 200, 0);
    VHG_BLUE = makecol(0, 0, 200);
    VHG_BLACK = makecol(0, 0, 0);
    VHG_WHITE = makecol(255, 255, 255);
    VHG_DARKRED = makecol(160, 0, 0);
    SetColor(VHG_BLACK);
    if (n < 0) n = 0;
    table_size = n;
    table = static_cast<IG_BUTTON*>(M_get(n, sizeof(IG_BUTTON)));
    memset(keys, 0, sizeof keys);
    running = 1;
    x = 100;
    y = 300;
}

void IG_Term() {
    if (!initialised) return;
    initialised = false;
    TermGfx();
    M_free(table);
    table = nullptr;
    table_size = 0;
    running = 0;
}

void IG_KillAll() {
    if (table) memset(table, 0, sizeof(IG_BUTTON) * table_size);
    memset(keys, 0, sizeof keys);
    grab = nullptr;  // it belonged to the screen that goes
    IG_WheelHook = nullptr;
    IG_MiddleHook = nullptr;
    didkill = 1;
}

int IG_TextButton(int bx, int by, const char* label, IG_Callback left, IG_Callback both,
                  IG_Callback right) {
    return make(IG_TEXT, IG_NORMAL, bx, by, label, left, both, right, nullptr);
}

int IG_Tab(int bx, int by, const char* label, IG_Callback left, IG_Callback both,
           IG_Callback right) {
    return make(IG_TAB, IG_TABUP, bx, by, label, left, both, right, nullptr);
}

int IG_InputButton(int bx, int by, const char* label, IG_Callback left, IG_Callback both,
                   IG_Callback right) {
    return make(IG_INPUT, IG_NORMAL, bx, by, label, left, both, right, nullptr);
}

int IG_ToggleButton(int bx, int by, const char* label, IG_Callback left, IG_Callback both,
                    IG_Callback right, int* toggle) {
    return make(IG_TOGGLE, IG_NONE, bx, by, label, left, both, right, toggle);
}

int IG_Region(int bx, int by, int bw, int bh, IG_Callback left, IG_Callback both,
              IG_Callback right) {
    int i = make(IG_REGION, IG_NONE, bx, by, "", left, both, right, nullptr);
    if (i < 0) return -1;
    IG_BUTTON* b = &table[i];
    // make sized the region for an empty label, 8 by 24, so the real rectangle is put in
    // afterwards. IG_REPEAT makes the callback run on each step while the button is held over it.
    b->flags |= IG_REPEAT;
    b->w = bw;
    b->h = bh;
    b->x2 = bx + bw;
    b->y2 = by + bh;
    return i;
}

void IG_UpdateText(int i, const char* text) {
    IG_BUTTON* b = control(i);
    if (!b) return;
    // Only label changes; a text button or tab that is selected goes on showing alt.
    set_text(b->label, b, text);
    draw_button(b);
}

void IG_SetInText(int i, const char* text) {
    IG_BUTTON* b = control(i);
    if (!b) return;
    set_text(b->alt, b, text);
    draw_button(b);
}

void IG_SetFocus(int i) {
    IG_BUTTON* b = control(i);
    if (!b) return;
    b->state = IG_SELECTED;
    draw_button(b);
}

void IG_ResetFocus(int i) {
    IG_BUTTON* b = control(i);
    if (!b) return;
    b->state = IG_NORMAL;
    draw_button(b);
}

void IG_AddKey(int scancode, IG_Callback fn) { IG_AddKeyWith(0, scancode, fn); }

void IG_AddKeyWith(int mods, int scancode, IG_Callback fn) {
    for (KeyBinding& k : keys)
        if (k.scancode == 0) {
            k.scancode = (signed char)scancode;
            k.mods = (unsigned char)(mods & kModifiers);
            k.fn = fn;
            return;
        }
}

int IG_Shifts() { return step_shifts; }
int IG_NewPress() { return new_press ? 1 : 0; }
void IG_Grab(IG_GrabFn fn) { grab = fn; }
IG_GrabFn IG_Grabbed() { return grab; }

void IG_Panel(int px, int py, int pw, int ph) { DrawScreenBox3D(px, py, px + pw, py + ph); }

void IG_BlackPanel(int px, int py, int pw, int ph) {
    DrawScreenBoxHollow(px, py, px + pw, py + ph);
}

void IG_Text(int tx, int ty, const char* text, int colour) {
    int old = getcolor();
    SetColor(colour);
    DrawScreenText(tx, ty, "%s", text ? text : "");
    SetColor(old);
}

int IG_Dispatch() {
    dispatch_steps++;
    read_mouse();
    didkill = 0;
    // Input: a key, or buttons that went down or up since the step before. A button held down
    // still (painting, dragging) is no new input: each movement of the pointer is. With the input
    // queue, each step takes the oldest key, press or release that waits.
    int input, key = 0;
    bool queued = kob_queue_active();
    new_press = false;
    wheel_notches = wheel_shifts = middle_pressed = 0;
    if (queued) {
        input = take_event(&key);
    } else {
        middle_pressed = (z & 4) && !(last_buttons & 4);
        input = z != last_buttons;
        new_press = z && z != last_buttons;
        last_buttons = z;
        step_shifts = key_shifts;
        if (mouse_z != wheel_seen) {
            wheel_notches = mouse_z - wheel_seen;
            wheel_shifts = key_shifts;
            wheel_seen = mouse_z;
            input = 1;
        }
        if (keypressed()) {
            key = readkey();
            step_shifts = kob_key_shifts();
        }
    }

    if (grab) {
        // Everything of the step goes to the grab.
        if (key) input = 1;
        grab(key, step_shifts);
        Show();
        if (dragflag) dragflag--;
        return input;
    }

    if (key) {
        input = 1;
        int scan = (key >> 8) & 0xff;
        for (const KeyBinding& k : keys)
            if (binding_fits(k, scan, step_shifts)) {
                z = 0;
                k.fn();
                break;
            }
    }

    // The wheel and the middle button go to the screen's hooks, not to the controls.
    if (!key && wheel_notches && IG_WheelHook) IG_WheelHook(wheel_notches, wheel_shifts);
    if (!key && (z & 4) && IG_MiddleHook && running) IG_MiddleHook(middle_pressed);

    Show();

    bool clicked = false;
    if (z && running) {
        for (int i = 0; i < table_size; i++) {
            IG_BUTTON* b = &table[i];
            if (!(b->flags & IG_INUSE)) continue;
            if (x < b->x || x > b->x2 || y < b->y || y > b->y2) continue;
            // A control reacts only to the buttons it has a callback for (the middle button, for
            // one, none has): passed over, a later control may take the click.
            IG_Callback fn = callback_for(b, z);
            if (!fn) continue;

            if (b->kind == IG_TOGGLE) {
                if (b->toggle) *b->toggle = *b->toggle == 0 ? 1 : 0;
            } else {
                b->state = IG_SELECTED;
            }
            draw_button(b);
            Show();
            if (!(b->flags & IG_REPEAT)) IG_WaitForRelease();
            fn();
            if (!didkill && table) {  // not when the callback cleared (or closed) the table
                if (b->kind == IG_TEXT) b->state = IG_NORMAL;
                draw_button(b);
            }
            read_mouse();
            if (queued) z = queue_held();
            clicked = true;
            if (!(b->flags & IG_REPEAT)) input = 1;
            last_buttons = z;
            break;
        }
    }

    if (clicked) Show();  // nothing was drawn since the Show above otherwise
    if (dragflag) dragflag--;
    return input;
}

void IG_WaitForRelease() {
    if (kob_queue_active()) {
        // The presses and releases of the queue until every button is up; keys keep their place.
        // A press that comes after the release stays for the next step.
        double waited = 0;
        for (;;) {
            if (!queue_held()) return;
            KobEvent e;
            if (kob_next_mouse(&e)) {
                held = e.buttons;
                continue;
            }
            if (waited >= 254 * 0.05) break;
            rest(5);
            waited += 0.005;
        }
        fprintf(stderr, "Kob GUI: Timed out waiting for mouse to respond (gui/igui line %d)\n",
                kWaitLine);
        fprintf(stderr, "Mouse says %d\n", held);
        return;
    }
    for (int i = 0; i < 254; i++) {
        // The library keeps the mouse up to date by itself unless it was ever polled (it then
        // only updates it when polled, and tells nobody of a movement).
        if (mouse_needs_poll()) poll_mouse();
        if (!mouse_b) return;
        rest(50);
    }
    fprintf(stderr, "Kob GUI: Timed out waiting for mouse to respond (gui/igui line %d)\n",
            kWaitLine);
    fprintf(stderr, "Mouse says %d\n", (int)mouse_b);
}

void waitabit() { rest(50); }

int CMP(const void* a, const void* b) {
    // qsort passes pointers to the array elements, which are themselves string pointers, hence the
    // double indirection. Upper case sorts before lower: "Zoo" comes before "apple".
    return strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

IG_BUTTON* IG_Control(int i) { return control(i); }

int IG_Size() { return table_size; }

// The count rises at the start of IG_Dispatch, so a callback sees the number of its own step.
unsigned long IG_Step() { return dispatch_steps; }

int IG_Held() { return kob_queue_active() ? queue_held() : mouse_b; }

int IG_Pending() {
    if (kob_queue_active()) return kob_events_waiting() > 0 || queue_held();
    return keypressed() || mouse_b;
}
