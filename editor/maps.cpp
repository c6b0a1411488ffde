// Working across the maps of a project (editor/maps.h).
#include "editor/maps.h"

#include <allegro.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "edit/journal.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/objects.h"
#include "editor/properties.h"
#include "mapfiles/mapfiles.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "support/options.h"
#include "support/support.h"
#include "world/world.h"

namespace {

// ---------------------------------------------------------------- the loader's questions

// What the map loader prints while a map is opened from inside the editor is gathered, and a key
// it waits for is asked in a dialog showing its last lines.
std::vector<std::string> said;
// Holds the text since the last newline. A prompt printed without a newline stays here, and
// last_line still counts it as the newest line.
std::string partial;
bool creating = false;   // the designer asked for a new map: the loader's "create it?" is yes

void gui_cls() {
    said.clear();
    partial.clear();
}

// Splits the text at newlines and drops empty lines, so last_line counts only lines with text.
// Printing "one\n\ntwo" adds "one" to `said` and leaves "two" in `partial`.
void gui_print(const char* text) {
    for (const char* p = text; *p; p++) {
        if (*p == '\n') {
            if (!partial.empty()) said.push_back(partial);
            partial.clear();
        } else {
            partial += *p;
        }
    }
}

// With `back` 0 this gives the newest line, with 1 the one before it, and an empty string when
// fewer lines were printed.
std::string last_line(int back) {
    std::vector<std::string> lines = said;
    if (!partial.empty()) lines.push_back(partial);
    return (int)lines.size() > back ? lines[lines.size() - 1 - back] : std::string();
}

// The loader passes no question, only a wait for a key, so the question is recognised by the text
// of its last line. The strings searched for here must match what the loader prints; a prompt that
// matches neither becomes a plain yes/no dialog answering 'y' or 'n'.
int gui_waitkey() {
    std::string last = last_line(0), before = last_line(1);
    if (last.find("Hit Y to create a new file") != std::string::npos) {
        if (creating) return 'y';
        return Confirm(-1, -1, before.c_str(), "Create it empty?") ? 'y' : 'n';
    }
    if (last.find("2. Quit") == 0) {
        const char* buttons[2] = {"Set them to 0", "Don't open"};
        const int keys[2] = {'1', '2'};
        // Ask returns the button's position counted from 1, so only the first button gives '1';
        // every other result declines.
        return Ask("Invalid tiles detected in the map.", "Set all unknown tiles to 0?", 2, buttons, keys, 1) == 1
                   ? '1'
                   : '2';
    }
    return Confirm(-1, -1, before.c_str(), last.c_str()) ? 'y' : 'n';
}

int gui_getinput(char* buffer, int size) {
    std::string prompt = last_line(0);
    while (!prompt.empty() && (prompt.back() == ':' || prompt.back() == ' ')) prompt.pop_back();
    // The word "height" in the prompt picks map_H as the value offered, and any other prompt gets
    // map_W. A negative result means the dialog was cancelled, which is passed on as 0 with the
    // buffer untouched.
    int n = InputIntegerValueP(-1, -1, 1, MAP_MAXROWS, prompt.find("height") != std::string::npos ? map_H : map_W,
                               prompt.c_str());
    if (n < 0) return 0;
    snprintf(buffer, (size_t)size, "%d", n);
    return 1;
}

// A stop of the loader (a file it cannot use, a question declined) while a map is opened.
struct Refused {
    std::string why;
};
// Called in place of the loader's fatal stop. It throws instead of returning, so the loader's code
// after the stop does not run, and load_here catches the reason.
void refuse(const char* message, const char* detail) {
    std::string why = message;
    while (!why.empty() && why.back() == '\n') why.pop_back();
    if (detail && detail[0]) why += std::string(": ") + detail;
    throw Refused{why};
}

// Set by load_here and used up by show_opened, so the notice about moved objects appears only
// after a load from files.
bool loaded_fresh = false;

// The loader callback for DOC_OpenMap. The console and the stop hook are replaced only around
// LoadMap and put back after success and refusal alike; left in place, a later fatal stop would
// throw with nothing here to catch it.
int load_here(int number) {
    MapfilesConsole was = mapfiles_console;
    mapfiles_console = MapfilesConsole{gui_cls, gui_print, gui_waitkey, gui_getinput};
    vash_stop_hook = refuse;
    gui_cls();
    int ok = 1;
    try {
        LoadMap(number);
    } catch (const Refused& r) {
        ilog_printf("Map %d was not opened: %s\n", number, r.why.c_str());
        // Kept so that MP_GoToMap can show the reason through DOC_OpenError.
        DOC_SetOpenError(r.why.c_str());
        ok = 0;
    }
    vash_stop_hook = nullptr;
    mapfiles_console = was;
    loaded_fresh = ok;
    return ok;
}

// ---------------------------------------------------------------- the journal's questions

int dialog_ask(const char* line1, const char* line2) { return Confirm(-1, -1, line1, line2); }
void dialog_tell(const char* line1, const char* line2) { Notify(-1, -1, line1, line2); }
const JN_Talk kDialogs = {dialog_ask, dialog_tell};

// ---------------------------------------------------------------- after a switch

void show_opened(int number) {
    // These pointers may refer to objects of the map just left, so they are cleared before
    // anything is gathered or drawn for the new one.
    objsel = schsel = nullptr;
    pocket_hilite = nullptr;
    ob_dx = ob_dy = 0;
    BM_GatherOverlays();
    MV_ClampView();
    MV_Stale();
    ShowTitle();
    // The mode on screen is built again for the map now open.
    const EditMode* m = ShownMode();
    // The mode was fetched above, before the focus is reset, and is then entered afresh; without
    // one, the focal mode is started.
    focus = FOCUS_NONE;
    if (m)
        m->enter();
    else
        AB_GoFocal();
    if (loaded_fresh) OB_ShowMoved(number);
    loaded_fresh = false;
}

// The newest set-aside journal of the map that fits its files, or none (when: 0).
time_t set_aside_when(int number) {
    for (const JN_Aside& a : JN_SetAsideList(number))
        if (JN_Restorable(number, a.path.c_str())) return a.when;
    return 0;
}

std::string link_text(int32_t n) { return n ? std::to_string(n) : std::string("-"); }

// The order matters: each pair of opposites differs only in the lowest bit, which MP_OfferLinkBack
// uses, and its `links` array follows the same order.
const char* const kSides[4] = {"north", "south", "east", "west"};

}  // namespace

// The open map is described from memory, so unsaved changes to its links show; other maps are read
// from their files. The result is empty when that read fails. A map with only a north link to 2
// reads "Map 3  64 x 48  N 2 S - E - W -".
std::string MP_Entry(int number) {
    MapInfo m;
    if (number == DOC_Map() && curmap) {
        m.number = number;
        m.width = curmap->width;
        m.height = curmap->height;
        m.north = curmap->north;
        m.south = curmap->south;
        m.east = curmap->east;
        m.west = curmap->west;
    } else if (!MapReadInfo(number, &m)) {
        return "";
    }
    char text[200];
    snprintf(text, sizeof text, "Map %d  %d x %d  N %s S %s E %s W %s", number, (int)m.width, (int)m.height,
             link_text(m.north).c_str(), link_text(m.south).c_str(), link_text(m.east).c_str(),
             link_text(m.west).c_str());
    std::string entry = text;
    if (number == DOC_Map()) entry += " (open)";
    if (time_t when = set_aside_when(number)) {
        char stamp[40];
        strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", localtime(&when));
        entry += std::string(" (changes set aside on ") + stamp + ")";
    }
    return entry;
}

bool MP_GoToMap(int number) {
    if (number == DOC_Map()) return true;
    // (Said before anything is asked about the open map.)
    int holder = 0;
    if (MapLockedElsewhere(number, &holder)) {
        char line[64];
        snprintf(line, sizeof line, "Map %d was not opened.", number);
        Notify(-1, -1, line, MapInOtherEditor(number, holder));
        return false;
    }
    if (DOC_Unsaved()) {
        char line[64];
        snprintf(line, sizeof line, "Save the changes to map %d?", DOC_Map());
        const char* buttons[3] = {"Save", "Don't save", "Cancel"};
        const int keys[3] = {'s', 'd', 'c'};
        int answer = Ask(line, nullptr, 3, buttons, keys, 2);
        if (answer == 3) return false;
        // A save that was cancelled or failed also ends the switch, so the changes stay open for
        // editing.
        if (answer == 1 && !SaveMap()) return false;
        // DOC_Map is asked again because saving can change the open map's number.
        if (number == DOC_Map()) {   // (saved as the map to open)
            show_opened(number);
            return true;
        }
    }
    if (!DOC_OpenMap(number, kDialogs, load_here)) {
        char line[64];
        snprintf(line, sizeof line, "Map %d was not opened.", number);
        Notify(-1, -1, line, DOC_OpenError());
        creating = false;
        RefreshView();
        return false;
    }
    creating = false;
    ilog_printf("Map %d is open\n", number);
    show_opened(number);
    return true;
}

void MP_ChooseMap() {
    std::vector<MapInfo> maps = MapList();
    bool listed = false;
    for (const MapInfo& m : maps) listed = listed || m.number == DOC_Map();
    if (!listed) {
        // (The open map has no map file yet: a new map not saved.)
        MapInfo open;
        open.number = DOC_Map();
        maps.insert(maps.begin(), open);
    }
    std::vector<std::string> texts;
    std::vector<const char*> entries;
    // `texts` and `entries` are filled in the order of `maps`, so the index chosen in the list
    // also selects from `maps`.
    int index = 0;
    for (const MapInfo& m : maps) {
        if (m.number == DOC_Map()) index = (int)texts.size();
        texts.push_back(MP_Entry(m.number));
        if (texts.back().empty()) texts.back() = "Map " + std::to_string(m.number) + " (open, not saved yet)";
    }
    // The pointers are taken only once `texts` is complete, since a later push_back could move the
    // strings and leave them dangling.
    for (const std::string& t : texts) entries.push_back(t.c_str());
    const char* buttons[3] = {"Open", "New map", "Cancel"};
    const int keys[3] = {'o', 'n', 'c'};
    int answer = ChooseInList("The maps of the project:", (int)entries.size(), entries.data(), &index, 3, buttons, keys);
    if (answer == 1 && index >= 0 && index < (int)maps.size()) {
        int number = maps[index].number;
        if (number == DOC_Map()) {
            if (set_aside_when(number)) {
                char line[80];
                snprintf(line, sizeof line, "Map %d is the map open.", number);
                Notify(-1, -1, line, "Its set-aside changes are offered when it is opened again from another map.");
            }
            RefreshView();
            return;
        }
        MP_GoToMap(number);
    } else if (answer == 2) {
        // Proposes one more than the highest number in use, not the first gap: maps 1, 2 and 5
        // give 6. The value offered is held to 9999.
        int next = 1;
        for (const MapInfo& m : maps)
            if (m.number >= next) next = m.number + 1;
        int number = InputIntegerValueP(-1, -1, 1, 9999, next > 9999 ? 9999 : next, "Open or create map number ");
        if (number < 0) return;
        MapInfo info;
        // Only a number whose map cannot be read counts as new; typing an existing one simply
        // opens it.
        creating = !MapReadInfo(number, &info);
        MP_GoToMap(number);
    }
}

void MP_KeyO() { MP_ChooseMap(); }

void MP_OfferLinkBack(int side, int number) {
    if (number <= 0 || number == DOC_Map()) return;
    MapInfo other;
    if (!MapReadInfo(number, &other)) return;
    // For example, side 2 (east) gives 3 (west), and 3 gives 2.
    int back = side ^ 1;   // north <-> south, east <-> west
    int32_t links[4] = {other.north, other.south, other.east, other.west};
    if (links[back] == DOC_Map()) return;
    char line[120];
    snprintf(line, sizeof line, "Map %d has no link back to map %d on its %s side. Add it?", number, DOC_Map(),
             kSides[back]);
    // Tells the designer which existing link a yes would replace; with no link there, the second
    // line is left out.
    std::string now = links[back] ? "It links to map " + std::to_string(links[back]) + " there now." : "";
    if (!Confirm(-1, -1, line, now.empty() ? nullptr : now.c_str())) return;
    if (!DOC_LinkBack(number, back, DOC_Map())) {
        snprintf(line, sizeof line, "The link back was not written into map %d.", number);
        Notify(-1, -1, line, DOC_OtherError());
    }
}
