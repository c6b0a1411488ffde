// The toolbar, the focus protocol, the global keys, the About page, quitting, screenshots, saving
// and the grid accessors.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "editor/editor.h"
#include "editor/maps.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/objects.h"
#include "editor/properties.h"
#include "editor/selview.h"
#include "edit/journal.h"
#include "edit/undo.h"
#include "mapfiles/mapfiles.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "support/support.h"
#include "world/world.h"

// "Map N saved." in the toolbar for a few seconds after a save, over what it covers; it goes by
// itself (the main loop calls SaveNotice_Tick), no key needed.
namespace {
const int kNoticeY = 6, kNoticeW = 140, kNoticeH = 21;
int notice_x() { return 392 + MV_ExtraW(); }   // beside the right-hand tabs
const double kNoticeSeconds = 3.0;
BITMAP* notice_under = nullptr;  // the toolbar's pixels under the notice while it is shown
double notice_until = 0;

double seconds_now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}
}  // namespace

int focus = FOCUS_NONE;
void (*EdUpdateFunc)() = nullptr;
int AB_Id = -1, BM_Id = -1, BG_Id = -1, OB_Id = -1, TL_Id = -1, LT_Id = -1;

// The tabs in the order the toolbar makes them (About first, at the right).
const EditMode kEditModes[] = {
    {FOCUS_ABOUT, "About", 540, KEY_0, AB_GoFocal, nullptr, 0, 0, &AB_Id, nullptr},
    {FOCUS_WORLDVIEW, "World view", 4, KEY_1, BM_GoFocal, BM_Redraw, 1, 0, &BM_Id, nullptr},
    {FOCUS_BACKGROUND, "Background", 100, KEY_2, BG_GoFocal, BG_Redraw, 1, 1, &BG_Id, BG_Animate},
    {FOCUS_OBJECTS, "Sprites", 196, KEY_3, OB_GoFocal, OB_Redraw, 1, 0, &OB_Id, nullptr},
    {FOCUS_ROOF, "Roof", 268, KEY_4, TL_GoFocal, TL_Redraw, 1, 0, &TL_Id, nullptr},
    {FOCUS_LIGHTS, "Lights", 320, KEY_5, LT_GoFocal, LT_Redraw, 0, 0, &LT_Id, nullptr},
};
const int kEditModeCount = (int)(sizeof kEditModes / sizeof kEditModes[0]);

namespace {
const EditMode* shown = nullptr;
void (*other_refresh)() = nullptr;  // shows the screen that is not a mode again (LeaveModes)
}  // namespace

const EditMode* FindMode(int focus_value) {
    for (const EditMode& m : kEditModes)
        if (m.focus == focus_value) return &m;
    return nullptr;
}

const EditMode* ShownMode() { return shown; }

void LeaveModes(void (*refresh)()) {
    shown = nullptr;
    other_refresh = refresh;
}

void UN_AddKeys() {
    IG_AddKeyWith(IG_CTRL, KEY_Z, UN_KeyZ);
    IG_AddKeyWith(IG_CTRL | IG_SHIFT, KEY_Z, UN_KeyY);
    IG_AddKeyWith(IG_CTRL, KEY_Y, UN_KeyY);
}

void Toolbar() {
    notice_until = 0;  // the new toolbar covers a save notice
    setcolor(VHG_BLACK);
    IG_KillAll();
    MapXpos_Id = MapYpos_Id = -1;  // the read-outs went with the controls; a panel makes its own
    IG_AddKey(KEY_ESC, Quit);
    IG_AddKey(KEY_F10, Snap);
    // On a larger screen the panels fill it and the right-hand tabs (About, Quit) keep to its
    // right edge.
    const int w = kob_screen_w, h = kob_screen_h;
    IG_Panel(0, 0, w, 32);
    IG_Panel(0, 32, w, h - 32);
    for (const EditMode& m : kEditModes) {
        int tx = m.focus == FOCUS_ABOUT ? m.tab_x + MV_ExtraW() : m.tab_x;
        *m.tab_id = IG_Tab(tx, 4, m.tab, m.enter, nullptr, nullptr);
    }
    IG_TextButton(594 + MV_ExtraW(), 4, "Quit", Quit, nullptr, nullptr);
    MV_ToolbarAnew();
    for (const EditMode& m : kEditModes) IG_AddKey(m.key, m.enter);
    IG_AddKey(KEY_F2, SaveThings);
    UN_AddKeys();
    IG_AddKeyWith(IG_CTRL, KEY_O, MP_KeyO);   // another map
}

int TakeFocus(int mode) {
    if (focus == mode) return 0;
    focus = mode;
    shown = FindMode(mode);
    other_refresh = nullptr;
    ListenToMap();
    Toolbar();
    if (shown) IG_SetFocus(*shown->tab_id);
    return 1;
}

void AB_GoFocal() {
    if (!TakeFocus(FOCUS_ABOUT)) return;
    IG_Text(64, 64, "Kob Editor 1.4", VHG_RED);
    IG_Text(96, 96, "World editor of the Kob engine: maps, objects, roofs and lights.", VHG_BLACK);
    IG_Text(24, 256, "\"A journey of a thousand miles begins with a single step.\" - Lao Tzu",
            VHG_BLACK);
    EdUpdateFunc = nullptr;
    setcolor(VHG_BLACK);
}

void RedrawWindow() {
    const EditMode* was = FindMode(focus);
    focus = FOCUS_NONE;
    // Lights and About: rebuilt by the next tab click (their screen stays up meanwhile).
    if (was && was->redrawn) was->enter();
}

namespace {
// The save question comes on the way out (SaveAtExit) unless the quit question already dealt with
// the changes.
bool save_at_exit = true;
}  // namespace

void Quit() {
    if (!DOC_Unsaved()) {
        // Nothing to lose: the plain question, and the save offered on the way out as ever.
        if (Confirm(-1, -1, "Are you sure you want to quit?", nullptr)) {
            save_at_exit = true;
            running = 0;
        }
        return;
    }
    char line[80];
    snprintf(line, sizeof line, "Save the changes to map %d before quitting?", mapnumber);
    switch (Ask3(-1, -1, line, nullptr, "Save", "Don't save", "Cancel")) {
    case 1:
        // The number as F2 asks it; cancelled (or given up after a failed save), editing goes on.
        if (SaveMap()) {
            save_at_exit = false;
            running = 0;
        }
        break;
    case 2:
        // Quits at once: the changes are set aside from the recovery journal (DOC_Close).
        save_at_exit = false;
        running = 0;
        break;
    default:
        break;
    }
}

void SaveAtExit() {
    if (save_at_exit) SaveMap();
}

void Snap() {
    char name[32];
    if (BMPshot(name, sizeof name)) return;
    char why[96];
    snprintf(why, sizeof why, "%s: %s", name[0] ? name : "kob*.bmp", strerror(errno));
    Notify(-1, -1, "The screenshot could not be written.", why);
}

// Whether map n has files of its own (its map file is there).
bool map_exists(int n) {
    char found[1100];
    char* name = makemapname(n, 0, ".map");
    return name && loadfile(name, found);
}

int SaveMap() {
    int confirmed = -1;   // the other map whose files the designer chose to replace
    for (;;) {
        int n = InputIntegerValueP(-1, -1, 1, 9999, mapnumber, "Save as map number ");
        if (n == -1) return 0;
        if (n != DOC_Map() && n != confirmed && map_exists(n)) {
            char line[64];
            snprintf(line, sizeof line, "Map %d exists. Replace its four files?", n);
            if (!Confirm(-1, -1, line, nullptr)) continue;
            confirmed = n;
        }
        if (DOC_Save(n)) {
            ShowTitle();
            if (DOC_SaveNotice()[0]) {
                char line[64];
                snprintf(line, sizeof line, "Map %d had unsaved changes from another run.", n);
                Notify(-1, -1, line, DOC_SaveNotice());
            }
            return 1;
        }
        // All or nothing: the map's files on disk are as they were, but the edits are not saved.
        // Say which file failed and why, and offer the save again (another number, or after
        // freeing space); cancelling gives up.
        const char* outcome = DOC_SavePending() ? "the next start completes the save"
                                                : "its files are as they were";
        ilog_printf("Map %d was not saved (%s): %s\n", n, outcome, DOC_SaveError());
        char line[96];
        snprintf(line, sizeof line, "Map %d was not saved; %s.", n, outcome);
        Notify(-1, -1, line, DOC_SaveError());
    }
}

// ---------------------------------------------------------------- the save notice


void SaveNotice(int number) {
    if (!swapscreen) return;
    if (!notice_under) notice_under = create_bitmap(kNoticeW, kNoticeH);
    if (!notice_under) return;
    blit(swapscreen, notice_under, notice_x(), kNoticeY, 0, 0, kNoticeW, kNoticeH);
    DrawSunkBox3D(notice_x(), kNoticeY, notice_x() + kNoticeW - 1, kNoticeY + kNoticeH - 1);
    char text[32];
    snprintf(text, sizeof text, "Map %d saved.", number);
    IG_Text(notice_x() + (kNoticeW - 8 * (int)strlen(text)) / 2, kNoticeY + 7, text, VHG_BLACK);
    notice_until = seconds_now() + kNoticeSeconds;
    Show();
}

void SaveNotice_Tick() {
    if (notice_until == 0 || seconds_now() < notice_until) return;
    notice_until = 0;
    if (notice_under && swapscreen) blit(notice_under, swapscreen, 0, 0, notice_x(), kNoticeY, kNoticeW, kNoticeH);
    SV_ShowSize();       // the selection may have changed under the notice
    MV_ShowReadOuts();   // the notice may have covered them; they may have changed meanwhile
    Show();
}

int SaveNotice_Shown() { return notice_until != 0; }

int SaveNotice_Over(int x0, int x1) {
    return notice_until != 0 && notice_x() <= x1 && x0 < notice_x() + kNoticeW;
}

void SaveThings() {
    int saved = SaveMap();
    RedrawWindow();
    if (saved) SaveNotice(mapnumber);
}

// ---------------------------------------------------------------- undo, the title, the notice

namespace {
// An undo or redo of the link back that could not write the other map's file says so.
void tell_other_map() {
    if (!DOC_OtherError()[0]) return;
    std::string why = DOC_OtherError();
    DOC_ClearOtherError();
    Notify(-1, -1, "The link back in the other map's file was not changed.", why.c_str());
}
}  // namespace

void UN_KeyZ() {
    DOC_ClearOtherError();
    DOC_Undo();
    RefreshView();
    ShowTitle();
    tell_other_map();
}

void UN_KeyY() {
    DOC_ClearOtherError();
    DOC_Redo();
    RefreshView();
    ShowTitle();
    tell_other_map();
}

void ShowTitle() {
    char title[64];
    snprintf(title, sizeof title, KOB_WINDOW_TITLE " - map %d%s", mapnumber, DOC_Unsaved() ? " *" : "");
    static char shown_title[64] = "";
    if (!strcmp(title, shown_title)) return;
    snprintf(shown_title, sizeof shown_title, "%s", title);
    if (media_active()) set_window_title(title);
}

namespace {

// The selection may have gone with an undone creation or a redone deletion.
void forget_dead_selection() {
    if (objsel && !(objsel->flags & IS_ON)) objsel = nullptr;
    if (schsel && !(schsel->flags & IS_ON)) schsel = nullptr;
    if (pocket_hilite && !(pocket_hilite->flags & IS_ON)) pocket_hilite = nullptr;
    if (!objsel) ob_dx = ob_dy = 0;
}

// What shows the map is out of date until the mode draws it again (MV_Drawn).
void map_changed(const MapChange&) {
    forget_dead_selection();
    MV_Stale();
}

}  // namespace

void ListenToMap() { DOC_Listen(map_changed); }

namespace {
// The screens listen from the start, so that a selection never outlives its object.
const bool listening = (ListenToMap(), true);
}  // namespace

int RefreshView() {
    if (!MV_IsStale()) return 0;
    const EditMode* m = ShownMode();
    if (!m && other_refresh) {
        // A property screen or the connections panel: it shows its values again (or, when its
        // object went with the change, gives the screen back to its mode).
        MV_Drawn();
        other_refresh();
        return 1;
    }
    if (!m || !m->redraw || !gamewin) return 0;
    m->redraw();
    if (m->focus == FOCUS_OBJECTS) OB_Update();
    MV_Drawn();
    return 1;
}
