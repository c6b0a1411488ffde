// The property screens of the Objects mode: pockets, schedule (with its target map screen),
// statistics, behaviour (two pages) and owner.
#include "editor/properties.h"

#include <allegro.h>

#include <cstdio>
#include <cstring>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "edit/ops.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/objects.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/resources.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"

// Draws the screens on which one selected object, objsel, is edited, and writes the answers
// straight into that object's records. An OB_ entry point checks the selection, clears the GUI,
// draws its fields and keeps their ids in file-level variables; button callbacks then change the
// record and call a refresh function that rewrites those texts. Changes to existing records are
// announced with OB_Changing before the write. Screens end in back(), which rebuilds the Objects
// mode, while the target map returns to the schedule screen instead. The function chooser and the
// owner-name helpers at the end serve several of these screens.
int editpocket = 0;
// Number of pocket objects scrolled off the top of the list. pocket_list and pocket_click must
// both apply it, or a click would highlight a different row from the one drawn there.
int offset = 0;
// Borrowed pointer to the highlighted pocket object. Go through hilited() before acting on it,
// since that checks it is still in the pocket.
OBJECT* pocket_hilite = nullptr;
// Index of the timetable row being edited, or -1 for none. entry() returns null for -1, so the
// field buttons do nothing until a row has been clicked.
int sched_entry = -1;
// Last owner name given to a whole screen, in upper case and at most 32 characters. It is the
// starting name the next time OB_OwnerForScreen opens the picker.
char screen_owner[33] = "";

// Dialogs are called through this table so that tests can put their own functions in it;
// properties_reset_for_tests restores the same four.
PropertyDialogs prop_dialogs = {Confirm, Notify, InputNameFromListWithFunc, InputFileName};

namespace {

// ---------------------------------------------------------------- shared pieces

char* copy_of(const char* text) {
    // One extra byte for the terminator. The copy belongs to the caller, who releases it with
    // M_free.
    char* c = (char*)M_get((long)strlen(text) + 1, 1);
    strcpy(c, text);
    return c;
}

void no_sprite() {
    // Shared refusal for entry points that need a selected object; the caller must still return by
    // itself.
    prop_dialogs.notify(-1, -1, "No sprite has been selected.",
                        "You must pick a sprite before you can modify it.");
}

// Takes the whole GUI for a property screen; `refresh` shows the screen again when an undo or a
// redo (Ctrl+Z, Ctrl+Y, which work here as on every screen) changed the map under it.
void take_screen(bool snap, void (*refresh)()) {
    IG_KillAll();
    focus = PROPERTY_FOCUS;
    LeaveModes(refresh);
    EdUpdateFunc = nullptr;
    SetColor(VHG_BLACK);
    if (snap) IG_AddKey(KEY_F10, Snap);
    UN_AddKeys();
}

// Back to the Objects mode's main screen, rebuilt even when the mode still held the focus (the
// owner list is also opened straight from the main screen).
void back() {
    focus = PROPERTY_FOCUS;
    OB_GoFocal();
}

// A text padded with spaces (or cut) to exactly w characters.
const char* padded(const char* text, int w) {
    // The buffer is shared by all calls, so a result is good only until the next one: use it
    // before calling again, and never hold two at once. The width serves both as minimum and as
    // precision, so padded("Bob", 5) gives "Bob" and two spaces, and padded("Barrel", 5) gives
    // "Barre". A null text gives all spaces.
    static char buf[300];
    snprintf(buf, sizeof buf, "%-*.*s", w, w, text ? text : "");
    return buf;
}

// A text padded with spaces to at least `least` characters and cut in its middle to at most
// `most` (its well's width), so that long names that differ at the end still look different.
const char* fitted(const char* text, int least, int most) {
    static char buf[300];
    char cut[300];
    strmiddle(cut, sizeof cut, text ? text : "", most);
    snprintf(buf, sizeof buf, "%-*s", least, cut);
    return buf;
}

bool has_pname(const OBJECT* o) {
    // A personal name of "-" means no name, just like a null or empty one. A null object is
    // accepted and has no name.
    return o && o->personalname && o->personalname[0] && istricmp(o->personalname, "-") != 0;
}

const char* function_name(int number) {
    // Numbers outside the table, among them the -1 that ChooseFunction returns for no function,
    // read as "-", so callers can pass a stored number unchecked.
    if (number < 0 || number >= PEtot || !PElist || !PElist[number].name) return "-";
    return PElist[number].name;
}

// Copies src into a name slot of n bytes, cut to fit.
void set_slot(char* slot, size_t n, const char* src) {
    // The slot keeps at most n - 1 characters and is always terminated: a 32-byte slot holds 31. A
    // null src empties it. n must be at least 1, because n - 1 is unsigned and would wrap at 0.
    size_t len = src ? strnlen(src, n - 1) : 0;
    // memmove rather than memcpy, so src may overlap the slot it is copied into.
    memmove(slot, src ? src : "", len);
    slot[len] = 0;
}

OBJECT** cell(int cx, int cy) {
    // Cells off the map give null instead of an address outside the array, which lets callers walk
    // a view that reaches past the map edge.
    if (!curmap || !curmap->objects || cx < 0 || cy < 0 || cx >= curmap->width || cy >= curmap->height)
        return nullptr;
    // Points at the head of the cell's object list, not at the first object, so a valid cell can
    // still hold null.
    return &curmap->objects[cx + ytab[cy]];
}

// The object under the pointer on a map screen, as the main screen's pick finds it.
OBJECT* pick_under_pointer() {
    int cx, cy;
    MV_ScreenToSquare(x, y, &cx, &cy);
    World_WindowCurrent();
    return GetObject(cx, cy);
}

void draw_view() { DrawMap(mapx, mapy, 1, l_proj, 0); }

// The map screen shared by the target and owner pickers: panels, the map region, the position
// read-outs, the scroll buttons and keys (no F10); laid out as the Objects mode's screen, whose
// zoom it has.
void map_screen(const char* title, const char* hint, IG_Callback click, void (*refresh)()) {
    take_screen(false, refresh);
    MV_EnterZoom(FOCUS_OBJECTS);
    IG_Panel(0, 32, kob_screen_w, kob_screen_h - 32);
    MV_ViewPanel(click, nullptr, nullptr);
    IG_Text(LX(300), 64, title, VHG_WHITE);
    IG_Text(LX(300), 72, hint, VHG_WHITE);
    MV_ReadOuts(draw_view);
    MV_Controls(draw_view);
}

// The name buffer of a list picker: room for the longest name and for the starting name.
std::vector<char> picker_buffer(char* const* names, int count, const char* start) {
    // The buffer is sized for whichever is longer, because the dialog writes the chosen name over
    // the starting one. With "-" as start and a longest name of 6 characters it is 8 bytes. Null
    // names are skipped.
    size_t m = strlen(start);
    for (int i = 0; i < count; i++)
        if (names[i] && strlen(names[i]) > m) m = strlen(names[i]);
    std::vector<char> buf(m + 2, 0);
    // The terminator is not copied; the buffer was filled with zeros, so the text ends properly
    // anyway.
    memcpy(buf.data(), start, strlen(start));
    return buf;
}

// ---------------------------------------------------------------- pockets

void pocket_list() {
    if (!objsel) return;
    // Wipes the old rows, since a list that has become shorter would otherwise leave its last
    // lines on screen.
    DrawScreenBoxHollow(144, 80, 288, 368);
    OBJECT* o = objsel->pocket;
    // Passes over the scrolled-off objects and stops early if the pocket holds fewer than offset.
    for (int skip = 0; o && skip < offset; skip++) o = o->next;
    int k = 0;
    // 34 rows of 8 pixels fit: the last starts at 88 + 8 * 33 = 352 and ends at 360, inside the
    // box. pocket_click uses the same limit.
    for (; o && k < 34; o = o->next, k++) {
        const char* name = o->name ? o->name : "";
        IG_Text(152, 88 + 8 * k, name, VHG_WHITE);
        if (o == pocket_hilite) IG_Text(152, 88 + 8 * k, name, VHG_RED);
    }
    // "EMPTY" appears only when the list is unscrolled, so a list scrolled past its end is not
    // mistaken for an empty pocket.
    if (k == 0 && offset == 0) IG_Text(152, 88, "EMPTY", VHG_WHITE);
}

// The pocket list again after an undo or redo; without its container, the main screen.
void pockets_refresh() {
    if (!objsel) {
        back();
        return;
    }
    pocket_list();
}

// The highlighted object, when it is still in the selected container's pocket.
OBJECT* hilited() {
    // Checked on each use, because the highlight is a bare pointer that does not follow changes to
    // the pocket. Callers treat null as nothing highlighted.
    if (!objsel || !pocket_hilite || !objsel->pocket) return nullptr;
    return LL_Query(&objsel->pocket, pocket_hilite) ? pocket_hilite : nullptr;
}

void pocket_click() {
    if (!objsel) return;
    // Dropped first, so a click above the first row or below the last object clears the highlight.
    pocket_hilite = nullptr;
    // Rows are drawn from y 88, so taking off 8 lines them up with the box top at 80. A click at y
    // 104 gives v = 96 and k = 2, the row drawn at 88 + 16 = 104.
    int v = y - 8;
    if (v >= 80) {
        int k = (v - 80) / 8;
        OBJECT* o = objsel->pocket;
        // Walks offset + k links from the head, the same object pocket_list drew in row k.
        for (int i = 0; o && i < offset + k; i++) o = o->next;
        if (o && k < 34) pocket_hilite = o;
    }
    pocket_list();
}

void pocket_up() {
    if (offset > 0) offset--;
    pocket_list();
}
void pocket_down() {
    offset++;
    pocket_list();
}

void pocket_create() {
    if (!objsel) {
        prop_dialogs.notify(-1, -1, "System error", "This should not be able to happen");
        return;
    }
    if (objsel->flags & IS_SYSTEM || CHtot <= 0) return;
    // The new object is made once its type is chosen: a cancelled chooser leaves the pocket as it
    // was.
    char name[128];
    if (OB_ChooseType(CHlist[0].name, name, sizeof name)) {
        OB_PocketCreate(objsel, name);
        snprintf(ob_curtype, sizeof ob_curtype, "%s", name);
    }
    pocket_list();
}

void pocket_remove() {
    OBJECT* o = hilited();
    if (!o) {
        prop_dialogs.notify(-1, -1, "No object has been selected",
                            "First highlight the object you want to remove.");
        return;
    }
    // Taken out of the world altogether: with it go its contents and every reference to it.
    OB_Remove(o);
    pocket_hilite = nullptr;
    pocket_list();
}

void pocket_out() {
    OBJECT* o = hilited();
    if (!o) {
        prop_dialogs.notify(-1, -1, "No object has been selected",
                            "First highlight the object you want to leave the container.");
        return;
    }
    OB_PocketOut(o, objsel);
    pocket_hilite = nullptr;
    pocket_list();
}

void pocket_in() {
    if (!objsel) return;
    if (!prop_dialogs.confirm(-1, -1, "This will get the object UNDERNEATH the container.",
                              "Do you wish to proceed?"))
        return;
    OBJECT* container = objsel;
    OBJECT** head = container->parent ? nullptr : cell(container->x, container->y);
    if (head && *head == container) {
        prop_dialogs.notify(-1, -1, "There are no objects beneath the container to pick up!", nullptr);
        return;
    }
    OBJECT* before = nullptr;
    if (head)
        for (OBJECT* o = *head; o && o->next; o = o->next)
            if (o->next == container) {
                before = o;
                break;
            }
    if (!before) {
        prop_dialogs.notify(-1, -1, "Something went wrong.", nullptr);
        return;
    }
    OB_PocketIn(before, container);
    pocket_hilite = nullptr;
    pocket_list();
}

// ---------------------------------------------------------------- schedule

int time_id = -1, vrm_id = -1, target_id = -1, location_id = -1;

bool is_compact(const OBJECT* o) { return o && o->user && o->user->decor_state == 2; }

// The timetable shown: the object's own, or for a compact decoration its template's, which may be
// none (then a free one is shown). Written only through the core's schedule functions.
SCHEDULE* timetable() {
    if (!objsel) return nullptr;
    if (objsel->schedule) return objsel->schedule;
    if (!is_compact(objsel)) return nullptr;
    static SCHEDULE free_table[SCHEDULE_ENTRIES];
    for (SCHEDULE& e : free_table) e = SCHEDULE{0, SCHEDULE_FREE, 0, "", -1, nullptr};
    return free_table;
}

// The selected entry as it stands, or null.
SCHEDULE* entry() {
    SCHEDULE* table = timetable();
    if (!table || sched_entry < 0 || sched_entry >= SCHEDULE_ENTRIES) return nullptr;
    return &table[sched_entry];
}
bool is_empty(const SCHEDULE* e) { return (signed char)e->hour == -1; }

// The widths of the schedule's fields: a time of any two bytes (" -128:-128 "), and names up to
// the screen's edge (a location's 31 characters; longer names cut in their middle). The entry
// list holds 24 characters a line.
const int kTimeWell = 11, kNameWell = 31, kEntryChars = 24;

void sched_list() {
    const SCHEDULE* table = timetable();
    if (!table) return;
    DrawScreenBoxHollow(144, 80, 352, 384);
    char line[64], cut[64];
    for (int n = 0; n < SCHEDULE_ENTRIES; n++) {
        const SCHEDULE* e = &table[n];
        if (is_empty(e))
            snprintf(line, sizeof line, "-");
        else
            snprintf(line, sizeof line, "%2d:%2d %8s", (signed char)e->hour, (signed char)e->minute, e->vrm);
        IG_Text(152, 88 + 12 * n, strmiddle(cut, sizeof cut, line, kEntryChars), n == sched_entry ? VHG_RED : VHG_WHITE);
    }
}

// A free entry that is shown holds no function and no target: selecting one (or freeing one)
// resets them. (A free entry that holds nothing needs no reset: a compact decoration's free
// entries are empty texts.)
void sched_settle() {
    SCHEDULE* e = entry();
    if (!e || !is_empty(e)) return;
    if ((e->vrm[0] && strcmp(e->vrm, "-") != 0) || e->target || (!e->vrm[0] && !is_compact(objsel)))
        OB_ScheduleBlank(objsel, sched_entry);
}

// The selected entry's fields, as it stands (nothing is changed).
void sched_fields() {
    SCHEDULE* e = entry();
    if (!e) return;
    char text[32];
    if (is_empty(e))
        snprintf(text, sizeof text, " 00:00 ");
    else
        snprintf(text, sizeof text, " %02d:%02d ", (signed char)e->hour, (signed char)e->minute);
    IG_UpdateText(time_id, text);
    IG_UpdateText(vrm_id, fitted(e->vrm[0] || !is_empty(e) ? e->vrm : "-", 16, kNameWell));
    IG_UpdateText(target_id, fitted(e->target ? e->target->name : "Nothing", 16, kNameWell));
    const char* loc = e->target && e->target->labels ? e->target->labels->location : nullptr;
    IG_UpdateText(location_id, fitted(loc ? loc : "-", 16, kNameWell));
}

// The screen again after a change of its own.
void sched_redraw() {
    sched_settle();
    sched_list();
    sched_fields();
}

// The screen again after an undo or redo: the entries and fields as they now stand.
void sched_refresh() {
    if (!objsel || !timetable()) {
        back();
        return;
    }
    sched_list();
    sched_fields();
}

void sched_click() {
    // Clicks beside the rows are ignored and keep the current selection.
    if (x < 153 || x > 343) return;
    for (int n = 0; n < SCHEDULE_ENTRIES; n++)
        if (y > 88 + 12 * n && y < 100 + 12 * n) {
            sched_entry = n;
            sched_redraw();
            return;
        }
}

void sched_clear() {
    SCHEDULE* e = entry();
    if (!e) return;
    if (!is_empty(e)) OB_ScheduleFree(objsel, sched_entry);
    sched_redraw();
}

void sched_time() {
    SCHEDULE* e = entry();
    if (!e) return;
    char text[16];
    snprintf(text, sizeof text, "%02d:%02d", is_empty(e) ? 0 : (signed char)e->hour, (signed char)e->minute);
    text[5] = 0;
    InputString(-1, -1, "Enter the time (HH:MM)", 6, text);
    int h, m;
    // A text that is not two numbers around ":" leaves the time as it was (an empty entry gets
    // hour 0); the same time again changes nothing.
    bool read = sscanf(text, "%d:%d", &h, &m) == 2;
    if (!is_empty(e) && (!read || ((unsigned char)h == e->hour && (unsigned char)m == e->minute))) {
        sched_redraw();
        return;
    }
    // An empty entry that is given no time starts at hour 0.
    OB_ScheduleTime(objsel, sched_entry, read ? h : is_empty(e) ? 0 : e->hour, read ? m : e->minute);
    sched_redraw();
}

void sched_vrm() {
    SCHEDULE* e = entry();
    if (!e) return;
    OB_ScheduleCall(objsel, sched_entry, ChooseFunction(e->vrm, 'A', "P"));
    sched_redraw();
}

// Callback for the Location field, which is for display only.
void nothing() {}

// ---------------------------------------------------------------- target

void target_clear() {
    SCHEDULE* e = entry();
    if (e && e->target) OB_ScheduleTarget(objsel, sched_entry, nullptr);
    schsel = nullptr;
    draw_view();
}

void back_to_schedule();

void target_click() {
    SCHEDULE* e = entry();
    OBJECT* o = pick_under_pointer();
    if (e && e->target != o) OB_ScheduleTarget(objsel, sched_entry, o);
    IG_WaitForRelease();  // the held button must not reach the schedule screen
    // The entry stays selected, showing its new target.
    back_to_schedule();
}

// ---------------------------------------------------------------- statistics

struct StatField {
    const char* label;
    // Pixel positions: lx, ly for the label and fx, fy for the input button.
    int lx, ly, fx, fy;
    bool max;                 // in maxstats
    // Names the field inside STATS without saying which record. "Health" and "Max Health" both use
    // hp; the max flag picks stats or maxstats.
    int32_t STATS::*member;
    // Limits handed to the number dialog.
    int lo, hi;
};

const StatField kStats[] = {
    {"Health", 48, 160, 128, 152, false, &STATS::hp, 0, 2147483647},
    {"Dexterity", 48, 192, 128, 184, false, &STATS::dex, 0, 2147483647},
    {"Strength", 48, 224, 128, 216, false, &STATS::str, 0, 2147483647},
    {"Intellig.", 48, 256, 128, 248, false, &STATS::intel, 0, 2147483647},
    {"Weight", 232, 160, 320, 152, false, &STATS::weight, -1, 2147483647},
    {"Damage", 232, 192, 320, 184, false, &STATS::damage, -2147483647, 2147483647},
    {"Quantity", 232, 224, 320, 216, false, &STATS::quantity, -2147483647, 2147483647},
    {"Karma", 232, 256, 320, 248, false, &STATS::karma, -2147483647, 2147483647},
    {"Max Health", 48, 320, 128, 312, true, &STATS::hp, 0, 2147483647},
    {"Max Str.", 232, 320, 320, 312, true, &STATS::str, 0, 2147483647},
    {"Max Dext.", 48, 352, 128, 344, true, &STATS::dex, 0, 2147483647},
    {"Max Intel.", 232, 352, 320, 344, true, &STATS::intel, 0, 2147483647},
};
constexpr int kStatCount = sizeof kStats / sizeof kStats[0];
const char kMaxNotSaved[] = "Max values are not saved: they always come from the template.";
int stat_ids[kStatCount];

// The record a field edits, or null when it is not shown.
STATS* stat_record(int i) {
    if (!objsel) return nullptr;
    // A system object has no editable maxima. In both cases the record itself may be null too, and
    // the field is then left blank.
    if (kStats[i].max) return (objsel->flags & IS_SYSTEM) ? nullptr : objsel->maxstats;
    return objsel->stats;
}

void stats_refresh() {
    char text[32];
    for (int i = 0; i < kStatCount; i++) {
        STATS* s = stat_record(i);
        if (!s) continue;
        // Left-aligned in ten characters, the width of the blank text the button was created with.
        snprintf(text, sizeof text, "%-10d", (int)(s->*kStats[i].member));
        IG_UpdateText(stat_ids[i], text);
    }
}

// The statistics again after an undo or redo.
void stats_screen_refresh() {
    if (!objsel) {
        back();
        return;
    }
    stats_refresh();
}

template <int I> void stat_edit() {
    STATS* s = stat_record(I);
    if (!s) return;
    int v = InputIntegerValue(-1, -1, kStats[I].lo, kStats[I].hi, s->*kStats[I].member);
    if (v != s->*kStats[I].member) {
        static const STATS probe{};
        int field = (int)((const char*)&(probe.*kStats[I].member) - (const char*)&probe);
        OB_SetStat(objsel, kStats[I].max, field, v);
    }
    stats_refresh();
}

// Must list one instance for each row of kStats, in order. A new row without one here would leave
// its callback null.
const IG_Callback kStatEdit[kStatCount] = {stat_edit<0>, stat_edit<1>, stat_edit<2>,  stat_edit<3>,
                                           stat_edit<4>, stat_edit<5>, stat_edit<6>,  stat_edit<7>,
                                           stat_edit<8>, stat_edit<9>, stat_edit<10>, stat_edit<11>};

// ---------------------------------------------------------------- behaviour

const char kBlank32[] = "                                ";
const char kUserNotSaved[] = "User strings are not saved: they always come from the template.";

struct EventField {
    const char* label;
    // Offsets into FUNCS let one function handle all the events. name and cache in a row must
    // belong to the same event, or a choice would overwrite another event's number.
    size_t name;   // offset of the stored name in FUNCS
    size_t cache;  // offset of its function number
};

// Drawn top to bottom in this order. Adding a row also means extending page1_ids, kPage1Edit and
// the loops that count to 6.
const EventField kPage1[] = {
    {"When used:", offsetof(FUNCS, use), offsetof(FUNCS, ucache)},
    {"When killed:", offsetof(FUNCS, kill), offsetof(FUNCS, kcache)},
    {"When looked at:", offsetof(FUNCS, look), offsetof(FUNCS, lcache)},
    {"When stood on:", offsetof(FUNCS, stand), offsetof(FUNCS, scache)},
    {"When hurt:", offsetof(FUNCS, hurt), offsetof(FUNCS, hcache)},
    {"When created:", offsetof(FUNCS, init), offsetof(FUNCS, icache)},
};
// The second page's events, tied in the same way to page2_ids, kPage2Edit and the loops that count
// to 2.
const EventField kPage2[] = {
    {"When wielded:", offsetof(FUNCS, wield), offsetof(FUNCS, wcache)},
    {"Attack script:", offsetof(FUNCS, attack), offsetof(FUNCS, acache)},
};

// This and slot_cache add the byte offset to objsel->funcs without a check, so callers must first
// make sure that neither objsel nor funcs is null.
char* slot_name(const EventField& f) { return (char*)objsel->funcs + f.name; }
int32_t* slot_cache(const EventField& f) { return (int32_t*)((char*)objsel->funcs + f.cache); }

int activity_id = -1;
// Valid only while their page is shown; both page functions fill them anew.
int page1_ids[6], page2_ids[2], user1_id = -1, user2_id = -1, talk_id = -1;

void page1_refresh() {
    if (!objsel || !objsel->funcs) return;
    IG_UpdateText(activity_id, fitted(function_name(objsel->activity), 32, 32));
    for (int i = 0; i < 6; i++) IG_UpdateText(page1_ids[i], fitted(function_name(*slot_cache(kPage1[i])), 32, 32));
}

void page2_refresh() {
    if (!objsel || !objsel->funcs) return;
    FUNCS* f = objsel->funcs;
    for (int i = 0; i < 2; i++) IG_UpdateText(page2_ids[i], fitted(function_name(*slot_cache(kPage2[i])), 32, 32));
    IG_UpdateText(user1_id, fitted(f->user1, 32, 32));
    IG_UpdateText(user2_id, fitted(f->user2, 32, 32));
    IG_UpdateText(talk_id, fitted(f->talk, 32, 32));
}

// The pages again after an undo or redo (the object, or its behaviours, may have gone).
void page1_screen_refresh() {
    if (!objsel || !objsel->funcs) {
        back();
        return;
    }
    page1_refresh();
}
void page2_screen_refresh() {
    if (!objsel || !objsel->funcs) {
        back();
        return;
    }
    page2_refresh();
}

// An event field: an ordinary function, its name stored; "-" is none, stored as the empty name
// (saved as none: it binds to no function when the map is loaded again, as it does now).
void choose_event(const EventField& f) {
    if (!objsel || !objsel->funcs) return;
    int r = ChooseFunction(slot_name(f), 0, "AP");
    const char* chosen = r >= 0 ? PElist[r].name : "";
    // The function it has already: nothing changes (a compact decoration's name is its
    // template's, which says what the object does whatever the number kept beside it).
    if (!istricmp(slot_name(f), chosen) && (r == *slot_cache(f) || is_compact(objsel))) return;
    OB_SetEvent(objsel, (int)f.name, (int)f.cache, r, chosen);
}

void choose_activity() {
    if (!objsel) return;
    int r = ChooseFunction(function_name(objsel->activity), 'A', "P");
    OB_SetActivity(objsel, r);
    page1_refresh();
}

template <int I> void page1_event() {
    choose_event(kPage1[I]);
    page1_refresh();
}
template <int I> void page2_event() {
    choose_event(kPage2[I]);
    page2_refresh();
}
const IG_Callback kPage1Edit[6] = {page1_event<0>, page1_event<1>, page1_event<2>,
                                   page1_event<3>, page1_event<4>, page1_event<5>};
const IG_Callback kPage2Edit[2] = {page2_event<0>, page2_event<1>};

void edit_user(char* text) {
    char copy[32];
    set_slot(copy, sizeof copy, text);
    InputIString(-1, -1, "Enter the user string:", 32, copy);
    if (istricmp(copy, text) != 0) {
        // A compact decoration's functions are its template's: the same field of its own record.
        OB_SetFuncsText(objsel, (int)(text - (char*)objsel->funcs), copy);
    }
    page2_refresh();
}
void edit_user1() {
    if (objsel && objsel->funcs) edit_user(objsel->funcs->user1);
}
void edit_user2() {
    if (objsel && objsel->funcs) edit_user(objsel->funcs->user2);
}

// Why a chosen conversation file cannot be stored as the object file's "funcs->talk" word, or
// null when it can; `stored` is then the name to keep: the form in which the game, which reads
// every name in lower case, finds that very file.
const char* talk_refusal(const char* chosen, char* stored, size_t size) {
    if (strlen(chosen) > sizeof(((FUNCS*)nullptr)->talk) - 1) return "the name is longer than 127 characters.";
    for (const char* p = chosen; *p; p++)
        if (isspace((unsigned char)*p)) return "the object file keeps a name without spaces.";
    char found[1024];
    if (!loadfile(chosen, found)) {
        if (iexist(chosen)) return "the game reads names in lower case: rename the file.";
        return "there is no such file.";
    }
    // The lower-case name is another file than the one chosen (both exist).
    if (strcmp(found, chosen) != 0 && iexist(chosen)) return "the game reads names in lower case: rename the file.";
    size_t len = strlen(found);
    if (len >= size) return "the name is longer than 127 characters.";
    memcpy(stored, found, len + 1);
    return nullptr;
}

void edit_talk() {
    if (!objsel || !objsel->funcs) return;
    FUNCS* f = objsel->funcs;
    char name[1024];
    set_slot(name, sizeof f->talk, f->talk);
    prop_dialogs.file(-1, -1, "Pick a conversation file", (int)sizeof name - 1, name);
    if (name[0]) {  // an empty answer (cancelled) keeps the name
        char stored[sizeof f->talk];
        const char* why = nullptr;
        if (!istricmp(name, "-"))
            snprintf(stored, sizeof stored, "-");
        else
            why = talk_refusal(name, stored, sizeof stored);
        if (why) {
            // Refused, never replaced: the name stays as it was.
            char line[96];
            size_t len = strlen(name);
            if (len > 48)
                snprintf(line, sizeof line, "...%s cannot be stored:", name + len - 45);
            else
                snprintf(line, sizeof line, "%.48s cannot be stored:", name);
            prop_dialogs.notify(-1, -1, line, why);
        } else if (strcmp(stored, f->talk) != 0) {  // the same name changes nothing
            OB_SetTalk(objsel, stored);
        }
    }
    page2_refresh();
}

void behaviour_frame(void (*refresh)()) {
    take_screen(true, refresh);
    DrawScreenBox3D(32, 128, 608, 400);
    IG_AddKey(KEY_ESC, back);
    IG_TextButton(512, 152, "Finish", back, nullptr, nullptr);
}

// ---------------------------------------------------------------- owner

// Gives obj a new owner (a decoration becomes an ordinary object first).
void set_owner(OBJECT* obj, OBJECT* owner) { OB_GiveOwner(obj, owner); }

// The owner's map screen again after an undo or redo.
void owner_refresh() {
    if (!objsel) {
        back();
        return;
    }
    draw_view();
}

void owner_public() {
    set_owner(objsel, nullptr);
    back();
}

void owner_click() {
    OBJECT* o = pick_under_pointer();
    IG_WaitForRelease();  // the held button must not reach the main screen
    if (o && objsel && objsel->stats) {
        if (has_pname(o) || prop_dialogs.confirm(-1, -1, "The chosen object doesn't have an individual name!",
                                                 "Are you sure you want to do this?"))
            set_owner(objsel, o);
    }
    back();
}

// The owner picker: the list of persons, starting at start; the result in out ("" when
// cancelled).
std::vector<char> pick_owner(const char* start) {
    int count = 0;
    char** list = GetOwnerList(&count);
    // The result is copied into a buffer of its own, so the list can be freed before returning.
    // start must not be null.
    std::vector<char> name = picker_buffer(list, count, start);
    prop_dialogs.pick(-1, -1, "Choose the being who owns the object:", count - 1, list, 5, name.data(), 0, 0,
                      nullptr);
    FreeOwnerList(list, count);
    return name;
}

}  // namespace

// ---------------------------------------------------------------- function chooser

int ChooseFunction(const char* current_name, int kind, const char* excluded) {
    // The list shows upper-case copies: the functions' own names are what objects store and the
    // object file is written with, so they keep the script's spelling.
    std::vector<std::string> shown;
    shown.reserve((size_t)(PEtot > 0 ? PEtot : 0));
    for (int i = 0; i < PEtot; i++) {
        PEFUNC* f = &PElist[i];
        if (!f->name) continue;
        if (kind != 0 && f->kind != kind) continue;
        if (excluded && f->kind != 0 && strchr(excluded, f->kind)) continue;
        shown.push_back(f->name);
        for (char& c : shown.back()) c = (char)toupper((unsigned char)c);
    }
    std::vector<char*> list;
    list.push_back((char*)"-");
    for (std::string& n : shown) list.push_back(n.data());
    qsort(list.data(), list.size(), sizeof(char*), CMP);

    const char* start = current_name && current_name[0] ? current_name : "-";
    std::vector<char> name = picker_buffer(list.data(), (int)list.size(), start);
    for (char* c = name.data(); *c; c++) *c = (char)toupper((unsigned char)*c);
    std::vector<char> first = name;
    prop_dialogs.pick(-1, -1, "Choose a function to call:", (int)list.size() - 1, list.data(), 5, name.data(), 0,
                      0, nullptr);
    if (!name[0]) name = first;

    for (int i = 0; i < PEtot; i++) {
        PEFUNC* f = &PElist[i];
        if (!f->name || istricmp(f->name, name.data()) != 0) continue;
        if (kind != 0 && f->kind != kind) continue;
        return i;
    }
    return -1;
}

// ---------------------------------------------------------------- pockets

void OB_Pockets() {
    if (!objsel) {
        no_sprite();
        return;
    }
    if (objsel->flags & IS_SYSTEM) return;
    take_screen(true, pockets_refresh);
    DrawScreenBox3D(128, 64, 512, 416);
    offset = 0;  // every container's list starts at its own top
    pocket_hilite = nullptr;
    editpocket = 1;
    pocket_list();
    IG_Region(144, 80, 128, 288, pocket_click, nullptr, nullptr);
    IG_TextButton(304, 80, "^", pocket_up, nullptr, nullptr);
    IG_TextButton(304, 344, "v", pocket_down, nullptr, nullptr);
    IG_TextButton(384, 80, "Create object", pocket_create, nullptr, nullptr);
    IG_TextButton(384, 112, "Remove object", pocket_remove, nullptr, nullptr);
    IG_TextButton(384, 144, "Move outside ", pocket_out, nullptr, nullptr);
    IG_TextButton(384, 176, "Bring inside ", pocket_in, nullptr, nullptr);
    IG_TextButton(384, 384, "Finish", back, nullptr, nullptr);
    IG_AddKey(KEY_ESC, back);
}

// ---------------------------------------------------------------- schedule

namespace {

// The schedule screen with `selected` as its selected entry (-1 for none). It fills the panel
// below the toolbar, so that nothing of the screen before it (the target screen's map and texts)
// is left; its fields reach the screen's right edge, wide enough for a location's 31 characters.
void schedule_screen(int selected) {
    take_screen(true, sched_refresh);
    IG_Panel(0, 32, kob_screen_w, kob_screen_h - 32);
    sched_entry = selected;
    sched_list();
    IG_Region(144, 80, 192, 288, sched_click, nullptr, nullptr);
    IG_TextButton(384, 112, "Finish", back, nullptr, nullptr);
    DrawSunkBox3D(368, 160, 636, 360);
    IG_TextButton(376, 168, "Clear entry", sched_clear, nullptr, nullptr);
    IG_Text(376, 200, "Time:", VHG_WHITE);
    time_id = IG_InputButton(376, 208, padded("", kTimeWell), sched_time, nullptr, nullptr);
    IG_UpdateText(time_id, " 00:00 ");
    IG_Text(376, 240, "VRM called:", VHG_WHITE);
    vrm_id = IG_InputButton(376, 248, padded("", kNameWell), sched_vrm, nullptr, nullptr);
    IG_Text(376, 280, "Target:", VHG_WHITE);
    target_id = IG_InputButton(376, 288, padded("", kNameWell), OB_SetTarget, nullptr, nullptr);
    IG_Text(376, 320, "Location:", VHG_WHITE);
    location_id = IG_InputButton(376, 328, padded("", kNameWell), nothing, nullptr, nullptr);
    for (int id : {vrm_id, target_id, location_id}) IG_UpdateText(id, padded("", 16));
    IG_AddKey(KEY_ESC, back);
    editpocket = 1;
    sched_fields();
}

// Back from the target screen: the schedule screen with the same entry selected.
void back_to_schedule() {
    schsel = nullptr;
    if (!objsel || !timetable()) {
        back();
        return;
    }
    schedule_screen(sched_entry);
}

// The target screen again after an undo or redo (its entry, or its object, may have gone).
void target_refresh() {
    if (!entry()) {
        back_to_schedule();
        return;
    }
    schsel = entry()->target;
    draw_view();
}

}  // namespace

void OB_Schedule() {
    schsel = nullptr;
    if (!objsel) {
        no_sprite();
        return;
    }
    if (objsel->flags & IS_SYSTEM) return;
    // A compact decoration shows its template's timetable; the first change makes it its own.
    if (!timetable()) return;
    schedule_screen(-1);
}

void OB_SetTarget() {
    SCHEDULE* e = entry();
    if (!e) return;
    map_screen("SET THE SCHEDULE ACTIVITY TARGET", "Click on the object they will focus on", target_click,
               target_refresh);
    schsel = e->target;
    if (e->target && curmap) MV_CentreOn(e->target->x, e->target->y);
    draw_view();
    IG_TextButton(LX(300), LY(300), "  Clear Target  ", target_clear, nullptr, nullptr);
    IG_TextButton(LX(300), LY(332), "Cancel and Abort", back_to_schedule, nullptr, nullptr);
    IG_AddKey(KEY_ESC, back_to_schedule);
}

// ---------------------------------------------------------------- statistics

void OB_Stats() {
    if (!objsel) {
        no_sprite();
        return;
    }
    // A compact decoration shows its template's statistics; the first change makes them its own.
    take_screen(true, stats_screen_refresh);
    DrawScreenBox3D(32, 128, 608, 384);
    for (int i = 0; i < kStatCount; i++) {
        const StatField& f = kStats[i];
        IG_Text(f.lx, f.ly, f.label, VHG_WHITE);
        bool shown = stat_record(i) != nullptr;
        // Wells for every value of the range (-2147483647: 11 characters), shown "%-10d".
        stat_ids[i] = IG_InputButton(f.fx, f.fy, padded("", 11), shown ? kStatEdit[i] : nullptr, nullptr, nullptr);
        IG_UpdateText(stat_ids[i], padded("", 10));
    }
    // The object file keeps no maximum values: say so rather than lose an edit on the next load.
    if (!(objsel->flags & IS_SYSTEM)) IG_Text(48, 288, kMaxNotSaved, VHG_RED);
    stats_refresh();
    IG_TextButton(512, 352, "Finish", back, nullptr, nullptr);
    IG_AddKey(KEY_ESC, back);
}

// ---------------------------------------------------------------- behaviour

void OB_Behaviour1() {
    if (!objsel) {
        no_sprite();
        return;
    }
    if (objsel->flags & IS_SYSTEM) return;
    // A compact decoration shows its template's functions; the first change makes them its own.
    if (!objsel->funcs) return;
    behaviour_frame(page1_screen_refresh);
    IG_Text(48, 160, "Initial behaviour:", VHG_WHITE);
    activity_id = IG_InputButton(224, 152, kBlank32, choose_activity, nullptr, nullptr);
    for (int i = 0; i < 6; i++) {
        int ly = 192 + 32 * i;
        IG_Text(48, ly, kPage1[i].label, VHG_WHITE);
        page1_ids[i] = IG_InputButton(224, ly - 8, kBlank32, kPage1Edit[i], nullptr, nullptr);
    }
    IG_TextButton(512, 344, "Page 2", OB_Behaviour2, nullptr, nullptr);
    page1_refresh();
}

void OB_Behaviour2() {
    if (!objsel || (objsel->flags & IS_SYSTEM) || !objsel->funcs) return;
    behaviour_frame(page2_screen_refresh);
    for (int i = 0; i < 2; i++) {
        int ly = 160 + 32 * i;
        IG_Text(48, ly, kPage2[i].label, VHG_WHITE);
        page2_ids[i] = IG_InputButton(224, ly - 8, kBlank32, kPage2Edit[i], nullptr, nullptr);
    }
    IG_Text(48, 224, "User string 1:", VHG_WHITE);
    user1_id = IG_InputButton(224, 216, kBlank32, edit_user1, nullptr, nullptr);
    IG_Text(48, 256, "User string 2:", VHG_WHITE);
    user2_id = IG_InputButton(224, 248, kBlank32, edit_user2, nullptr, nullptr);
    IG_Text(48, 288, kUserNotSaved, VHG_RED);  // the object file keeps no user strings
    IG_Text(48, 352, "Speech File:", VHG_WHITE);
    talk_id = IG_InputButton(224, 344, kBlank32, edit_talk, nullptr, nullptr);
    IG_TextButton(512, 344, "Page 1", OB_Behaviour1, nullptr, nullptr);
    page2_refresh();
}

// ---------------------------------------------------------------- owner

void OB_SetOwner() {
    if (!objsel) {
        if (prop_dialogs.confirm(-1, -1, "No object selected.", "Set owner for entire screen?")) OB_OwnerForScreen();
        return;
    }
    map_screen("SET OWNER OF THE OBJECT", "Click on the character who will own it", owner_click, owner_refresh);
    draw_view();
    IG_TextButton(LX(300), LY(300), "Make Public Property", owner_public, nullptr, nullptr);
    IG_TextButton(LX(300), LY(332), " Choose from a list ", OB_OwnerFromList, nullptr, nullptr);
    IG_TextButton(LX(300), LY(364), "  Cancel and Abort  ", back, nullptr, nullptr);
    IG_AddKey(KEY_ESC, back);
}

void OB_OwnerFromList() {
    if (!objsel) {
        no_sprite();
        return;
    }
    if (!objsel->stats) return;
    OBJECT* owner = objsel->stats->owner;
    const char* start = has_pname(owner) ? owner->personalname : "-";
    std::vector<char> name = pick_owner(start);
    const char* chosen = name[0] ? name.data() : start;
    if (!istricmp(chosen, "-")) {
        set_owner(objsel, nullptr);
    } else {
        OBJECT* found = FindPersonByName(chosen, 0);
        set_owner(objsel, found);
        if (!found) prop_dialogs.notify(-1, -1, "Oh bugger!", nullptr);
    }
    back();
}

void OB_OwnerForScreen() {
    std::vector<char> name = pick_owner(screen_owner);
    if (!name[0]) return;
    set_slot(screen_owner, sizeof screen_owner, name.data());
    for (char* c = screen_owner; *c; c++) *c = (char)toupper((unsigned char)*c);
    OBJECT* owner = istricmp(screen_owner, "-") ? FindPersonByName(screen_owner, 1) : nullptr;
    for (int cy = mapy; cy < mapy + VSH; cy++)
        for (int cx = mapx; cx < mapx + VSW; cx++) {
            OBJECT** head = cell(cx, cy);
            if (!head) continue;
            for (OBJECT* o = *head; o; o = o->next) set_owner(o, owner);
        }
    back();
}

// ---------------------------------------------------------------- helpers

char** GetOwnerList(int* count) {
    std::vector<char*> names;
    names.push_back(copy_of("-"));
    for (OBJLIST* n = MasterList; n; n = n->next) {
        OBJECT* o = n->ptr;
        // Names shorter than two characters are left out, which also drops the "-" that stands for
        // no name; the list has its own "-" entry.
        if (!o || !(o->flags & IS_PERSON) || !o->personalname || strlen(o->personalname) < 2) continue;
        char* copy = copy_of(o->personalname);
        // Upper-cases the copy, so the person's own name is untouched.
        for (char* c = copy; *c; c++) *c = (char)toupper((unsigned char)*c);
        names.push_back(copy);
    }
    qsort(names.data(), names.size(), sizeof(char*), CMP);
    // The array and each string in it are allocated separately and belong to the caller, who must
    // pass both list and count to FreeOwnerList.
    char** list = (char**)M_get((long)names.size(), sizeof(char*));
    for (size_t i = 0; i < names.size(); i++) list[i] = names[i];
    *count = (int)names.size();
    return list;
}

void FreeOwnerList(char** list, int count) {
    if (!list) return;
    // Strings first, then the array that holds their addresses.
    for (int i = 0; i < count; i++) M_free(list[i]);
    M_free(list);
}

OBJECT* FindPersonByName(const char* name, int last) {
    // Searches the map cells column by column, from bottom to top within a cell, ignoring case.
    // With last set the scan runs to the end and the final match wins. People inside pockets are
    // not visited.
    if (!name || !curmap || !curmap->objects) return nullptr;
    OBJECT* found = nullptr;
    for (int cx = 0; cx < curmap->width; cx++)
        for (int cy = 0; cy < curmap->height; cy++)
            for (OBJECT* o = curmap->objects[cx + ytab[cy]]; o; o = o->next) {
                if (!(o->flags & IS_PERSON) || !o->personalname || istricmp(o->personalname, name) != 0) continue;
                if (!last) return o;
                found = o;
            }
    return found;
}

void properties_reset_for_tests() {
    // Must match the initial values at the top of the file; a new piece of state that tests depend
    // on has to be reset here as well.
    editpocket = 0;
    offset = 0;
    pocket_hilite = nullptr;
    sched_entry = -1;
    screen_owner[0] = 0;
    prop_dialogs = {Confirm, Notify, InputNameFromListWithFunc, InputFileName};
}
