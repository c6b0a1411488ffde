// The toolbar, the focus protocol, the global keys, the About page, quitting, screenshots, saving
// and the grid accessors.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/journal.h"
#include "editor/undo.h"
#include "mapfiles/mapfiles.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "support/support.h"
#include "world/world.h"

// "Map N saved." in the toolbar for a few seconds after a save, over what it covers; it goes by
// itself (the main loop calls SaveNotice_Tick), no key needed.
namespace {
const int kNoticeX = 392, kNoticeY = 6, kNoticeW = 140, kNoticeH = 21;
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
int AB_Id = -1, BM_Id = -1, BG_Id = -1, OB_Id = -1, TL_Id = -1, LT_Id = -1;

void Toolbar() {
    notice_until = 0;  // the new toolbar covers a save notice
    setcolor(VHG_BLACK);
    IG_KillAll();
    MapXpos_Id = MapYpos_Id = -1;  // the read-outs went with the controls; a panel makes its own
    IG_AddKey(KEY_ESC, Quit);
    IG_AddKey(KEY_F10, Snap);
    IG_Panel(0, 0, 640, 32);
    IG_Panel(0, 32, 640, 448);
    AB_Id = IG_Tab(540, 4, "About", AB_GoFocal, nullptr, nullptr);
    BM_Id = IG_Tab(4, 4, "World view", BM_GoFocal, nullptr, nullptr);
    BG_Id = IG_Tab(100, 4, "Background", BG_GoFocal, nullptr, nullptr);
    OB_Id = IG_Tab(196, 4, "Sprites", OB_GoFocal, nullptr, nullptr);
    TL_Id = IG_Tab(268, 4, "Roof", TL_GoFocal, nullptr, nullptr);
    LT_Id = IG_Tab(320, 4, "Lights", LT_GoFocal, nullptr, nullptr);
    IG_TextButton(594, 4, "Quit", Quit, nullptr, nullptr);
    IG_AddKey(KEY_1, BM_GoFocal);
    IG_AddKey(KEY_2, BG_GoFocal);
    IG_AddKey(KEY_3, OB_GoFocal);
    IG_AddKey(KEY_4, TL_GoFocal);
    IG_AddKey(KEY_5, LT_GoFocal);
    IG_AddKey(KEY_0, AB_GoFocal);
    IG_AddKey(KEY_F2, SaveThings);
    IG_AddKey(KEY_Z, UN_KeyZ);   // Ctrl+Z undo, Ctrl+Shift+Z redo
    IG_AddKey(KEY_Y, UN_KeyY);   // Ctrl+Y redo
}

int TakeFocus(int mode) {
    if (focus == mode) return 0;
    focus = mode;
    Toolbar();
    switch (mode) {
        case FOCUS_BACKGROUND: IG_SetFocus(BG_Id); break;
        case FOCUS_OBJECTS: IG_SetFocus(OB_Id); break;
        case FOCUS_ROOF: IG_SetFocus(TL_Id); break;
        case FOCUS_WORLDVIEW: IG_SetFocus(BM_Id); break;
        case FOCUS_LIGHTS: IG_SetFocus(LT_Id); break;
        case FOCUS_ABOUT: IG_SetFocus(AB_Id); break;
        default: break;
    }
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
    int was = focus;
    focus = FOCUS_NONE;
    switch (was) {
        case FOCUS_BACKGROUND: BG_GoFocal(); break;
        case FOCUS_OBJECTS: OB_GoFocal(); break;
        case FOCUS_ROOF: TL_GoFocal(); break;
        case FOCUS_WORLDVIEW: BM_GoFocal(); break;
        default: break;  // Lights and About: rebuilt by the next tab click
    }
}

void Quit() {
    if (Confirm(-1, -1, "Are you sure you want to quit?", nullptr)) running = 0;
}

void Snap() {
    char name[32];
    if (BMPshot(name, sizeof name)) return;
    char why[96];
    snprintf(why, sizeof why, "%s: %s", name[0] ? name : "kob*.bmp", strerror(errno));
    Notify(-1, -1, "The screenshot could not be written.", why);
}

int SaveMap() {
    for (;;) {
        int n = InputIntegerValueP(-1, -1, 1, 9999, mapnumber, "Save as map number ");
        if (n == -1) return 0;
        mapnumber = n;
        ilog_printf("Saving map %d\n", n);
        UN_Commit();
        if (SaveMapFiles(n)) {
            UN_Saved();
            JN_Saved(n);
            // The files are in place and the journal is cleared: the log says the save is done.
            ilog_printf("Map %d saved\n", n);
            return 1;
        }
        // All or nothing: the map's files on disk are as they were, but the edits are not saved.
        // Say which file failed and why, and offer the save again (another number, or after
        // freeing space); cancelling gives up.
        const char* outcome = MapSavePending() ? "the next start completes the save"
                                               : "its files are as they were";
        ilog_printf("Map %d was not saved (%s): %s\n", n, outcome, MapSaveError());
        char line[96];
        snprintf(line, sizeof line, "Map %d was not saved; %s.", n, outcome);
        Notify(-1, -1, line, MapSaveError());
    }
}

// ---------------------------------------------------------------- the save notice


void SaveNotice(int number) {
    if (!swapscreen) return;
    if (!notice_under) notice_under = create_bitmap(kNoticeW, kNoticeH);
    if (!notice_under) return;
    blit(swapscreen, notice_under, kNoticeX, kNoticeY, 0, 0, kNoticeW, kNoticeH);
    DrawSunkBox3D(kNoticeX, kNoticeY, kNoticeX + kNoticeW - 1, kNoticeY + kNoticeH - 1);
    char text[32];
    snprintf(text, sizeof text, "Map %d saved.", number);
    IG_Text(kNoticeX + (kNoticeW - 8 * (int)strlen(text)) / 2, kNoticeY + 7, text, VHG_BLACK);
    notice_until = seconds_now() + kNoticeSeconds;
    Show();
}

void SaveNotice_Tick() {
    if (notice_until == 0 || seconds_now() < notice_until) return;
    notice_until = 0;
    if (notice_under && swapscreen) blit(notice_under, swapscreen, 0, 0, kNoticeX, kNoticeY, kNoticeW, kNoticeH);
    Show();
}

void SaveThings() {
    int saved = SaveMap();
    RedrawWindow();
    if (saved) SaveNotice(mapnumber);
}

// ---------------------------------------------------------------- grid accessors

// The writers are the only way the editor changes the grids: each records what it replaces.
int ReadMap(int x, int y) { return curmap->tiles[x + y * curmap->width]; }
void WriteMap(int x, int y, int tile) {
    uint32_t i = (uint32_t)(x + y * curmap->width);
    UN_Cell_(UN_TILES, i, tile);
    curmap->tiles[i] = (uint16_t)tile;
}
int ReadRoof(int x, int y) { return curmap->roof[x + y * curmap->width]; }
void WriteRoof(int x, int y, int roof) {
    uint32_t i = (uint32_t)(x + y * curmap->width);
    UN_Cell_(UN_ROOF, i, roof);
    curmap->roof[i] = (unsigned char)roof;
}
int ReadLight(int x, int y) { return curmap->light[x + y * curmap->width]; }
void WriteLight(int x, int y, int light) {
    uint32_t i = (uint32_t)(x + y * curmap->width);
    UN_Cell_(UN_LIGHT, i, light);
    curmap->light[i] = (unsigned char)light;
}
