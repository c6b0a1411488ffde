// The Objects mode: the panel, the map clicks and every operation on the objects of the map.
#include "editor/objects.h"

#include <allegro.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "edit/ops.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/properties.h"
#include "editor/selview.h"
#include "edit/undo.h"
#include "mapfiles/mapfiles.h"
#include "media/dialogs.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/resources.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"

// Name of the template that the next insert, random fill or retype starts from. Empty until an
// object is picked or a type chosen, so code that inserts from it tests it with is_template first.
// ob_curdir goes with it and is kept within 0 to 3.
char ob_curtype[128];
int ob_curdir = 0;
void (*OB_MeterHook)(double fraction) = nullptr;
// Distance from the clicked square to the selected object's own square, added back when the object
// is moved so that it does not jump under the pointer. A large object at (12, 9) picked at (10, 8)
// gives (2, 1); moving it to the pointer at (20, 20) then puts it on (22, 21).
int ob_dx = 0, ob_dy = 0;

// Each buffer holds its field's greatest width plus the closing zero: 11 + 1 for the tag, 6 + 1
// for X and Y, 23 + 1 for the type, 32 + 1 for the rest. pad writes width + 1 bytes without
// knowing the buffer's size, so a wider field needs a larger buffer here.
char obj_tag_str[12], obj_x_str[7], obj_y_str[7], obj_name_str[24];
char obj_pname_str[33], obj_oname_str[33], obj_loc_str[33];

namespace {

const char* kNoSelection1 = "No sprite has been selected.";
const char* kNoSelection2 = "You must pick a sprite before you can modify it.";

// Control indices of the panel (-1 while the mode has no panel).
int dir_tab[4] = {-1, -1, -1, -1};
int tag_id = -1, x_id = -1, y_id = -1, name_id = -1, pname_id = -1, oname_id = -1, loc_id = -1;

// Upper-cases a copy in place (names shown by the type chooser).
void upper(char* text) {
    // The cast keeps characters above 127 from reaching toupper as negative values, for which its
    // result is undefined.
    for (; *text; text++) *text = (char)toupper((unsigned char)*text);
}

// Copies text into field (a buffer of width + 1 bytes), padded with spaces to width.
void pad(char* field, int width, const char* text) {
    // The first width pads and the second, as precision, cuts: with width 6, "12" becomes "12" and
    // four spaces, and an eight-character text loses its last two.
    snprintf(field, width + 1, "%-*.*s", width, width, text ? text : "");
}

// Copies text into field (a buffer of size bytes), padded with spaces to at least `least`
// characters, and cut in its middle to at most `most` (the width of its well).
void fit(char* field, size_t size, int least, int most, const char* text) {
    // Unlike pad, this has a lower and an upper limit: a short text is filled up to `least`, one
    // between the limits keeps its own length, and one beyond `most` loses its middle.
    strmiddle(field, size, text ? text : "", most);
    size_t len = strlen(field);
    while (len < (size_t)least && len + 1 < size) field[len++] = ' ';
    // The padding loop writes over the old closing zero, so the text must be ended again; the
    // loop's test against size keeps one byte free for it.
    field[len] = 0;
}

// The wells of the tag and the type: every tag (11 characters: -2100000000) and the type's name
// up to the direction tabs (longer names cut in their middle).
const int kTagWell = 11, kTypeWell = 23;

// The chains must exist as well as the square: a map without its object table has no square to
// place on.
bool on_map(int sx, int sy) { return curmap && curmap->objects && DOC_OnMap(sx, sy); }

// Null and objects without user data count as state 0, so callers may ask about any selection
// without testing it first.
int decor_state(const OBJECT* o) { return o && o->user ? o->user->decor_state : 0; }

// The empty name is turned away before the lookup; a negative number from getnum4char means that
// no template has the name.
bool is_template(const char* name) { return name && *name && getnum4char(name) >= 0; }

// The "Processing.." box of the long operations, with its meter empty.
void processing_box() {
    // Without a back buffer nothing is drawn, and the operation that follows still runs.
    if (!swapscreen) return;
    DrawScreenBox3D(96, 136, 224, 200);
    SetColor(VHG_WHITE);
    DrawScreenText(104, 144, "Processing..");
    DrawScreenMeter(98, 168, 222, 184, 0.0);
    Show();
}
void meter(double fraction) {
    // The hook hears of progress even when there is no screen to draw the meter on.
    if (OB_MeterHook) OB_MeterHook(fraction);
    if (swapscreen) DrawScreenMeter(98, 168, 222, 184, fraction);
}
// A total of 0 counts as finished, which also avoids dividing by zero; 3 of 12 gives 0.25.
void meter_progress(int done, int total) { meter(total > 0 ? (double)done / total : 1.0); }

// The slow insert's object once its type is chosen: a new object of template `type` on the view's
// centre square, selected, with its initial contents. Nothing is made before the type is chosen,
// so that a cancelled chooser leaves the map as it was.
void insert_at_centre(const char* type) {
    // The centre is counted in the squares now in view: with mapx 10 and VSW 8 the object goes to
    // column 14. When no object comes back, the selection and the current type stay as they were.
    OBJECT* o = OB_New(type, mapx + VSW / 2, mapy + VSH / 2);
    if (!o) return;
    objsel = o;
    ob_dx = ob_dy = 0;
    snprintf(ob_curtype, sizeof ob_curtype, "%s", type);
}

// Drops the selection when it is no longer a live object of MasterList.
bool selection_ok() { return objsel && (objsel->flags & IS_ON); }

// ---------------------------------------------------------------- panel callbacks

void redraw_map() { OB_Redraw(); }

void delete_item() { OB_Delete(); }
// Delete: the selected objects, or the object shown.
void delete_key() {
    // With no group of selected squares to delete, the key does the same as the "Delete Item"
    // button.
    if (!SV_DeleteSelected()) OB_Delete();
}
const SelMode select_objects = {FOCUS_OBJECTS, MC_OBJECTS, nullptr, redraw_map};
void turn_north() { OB_Turn(NORTH); }
void turn_south() { OB_Turn(SOUTH); }
void turn_west() { OB_Turn(WEST); }
void turn_east() { OB_Turn(EAST); }

void random_fill() {
    if (!is_template(ob_curtype)) {
        Notify(-1, -1, "There is no current object to copy.", "Pick or insert an object first.");
        return;
    }
    if (!Confirm(-1, -1, "This will copy the current object", "over all the random tiles on the map."))
        return;
    // A negative answer ends the operation before the map is touched; 0 is a valid density and
    // goes through.
    int density = InputIntegerValueP(-1, -1, 0, 100, 5, "Enter Density");
    if (density < 0) return;
    OB_RandomFillMap(density);
}

void show_tags() {
    // Each entry owns its text, because the chooser is given bare pointers that must stay valid
    // while it is open.
    struct Entry {
        int tag;
        OBJECT* obj;
        std::string text;
    };
    std::vector<Entry> entries;
    for (OBJLIST* n = MasterList; n; n = n->next) {
        OBJECT* o = n->ptr;
        // Tag 0 stands for an untagged object and is left out of the list.
        if (!o || !(o->flags & IS_ON) || o->tag == 0) continue;
        // Whole: the list shows a long one cut in its middle, so that the tag and the square
        // both show, and the entry chosen is told by its place in the list.
        char text[256];
        snprintf(text, sizeof text, "%d - %s (%d,%d)", o->tag, o->name ? o->name : "", o->x, o->y);
        entries.push_back({o->tag, o, text});
    }
    // The stable sort keeps objects that share a tag in their MasterList order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // The pointers are taken only after the last push_back and the sort. Both move the strings
    // about, and a pointer taken earlier could be left pointing at freed or reused memory.
    std::vector<const char*> names;
    for (const Entry& e : entries) names.push_back(e.text.c_str());
    // With no tagged objects the chooser is not opened, and -1 is handled like a cancelled choice.
    int chosen = names.empty() ? -1 : PickFromList32((int)names.size(), names.data(), 0);
    if (chosen >= 0) {
        const Entry& e = entries[chosen];
        // An object in a container has no square of its own to show, so the earlier selection is
        // kept.
        if (e.obj->parent) {
            Notify(-1, -1, "That item is inside a container.", nullptr);
        } else {
            objsel = e.obj;
            ob_dx = ob_dy = 0;
        }
    }
    // This also runs after a cancelled choice: the view then centres on whatever is still
    // selected.
    if (objsel) MV_CentreOn(objsel->x, objsel->y);
    OB_Update();
    OB_Redraw();
}

void set_tag() {
    if (!objsel) {
        Notify(-1, -1, "You need to select an object to do this", nullptr);
        return;
    }
    OB_SetTag(objsel, InputIntegerValue(-1, -1, -2100000000, 2100000000, objsel->tag));
    OB_Update();
    OB_Redraw();
}

void next_free_tag() {
    // This only reports the number; giving it to an object is left to set_tag.
    int tag = OB_FreeTag();
    if (tag < 0) {
        Notify(-1, -1, "Probable System Fault", "There are over 2 billion tags.  Are they really all used?");
        return;
    }
    char text[40];
    snprintf(text, sizeof text, "tag: %d", tag);
    Notify(-1, -1, "The next free tag is:", text);
}

void move_column() {
    if (objsel && curmap) {
        // The answer is limited to the map's columns, which is why a map is needed as well as a
        // selection. The row is passed on unchanged; move_row does the reverse.
        int nx = InputIntegerValue(-1, -1, 0, curmap->width - 1, objsel->x);
        OB_MoveTo(objsel, nx, objsel->y);
        OB_Update();
    }
    OB_Redraw();
}
void move_row() {
    if (objsel && curmap) {
        int ny = InputIntegerValue(-1, -1, 0, curmap->height - 1, objsel->y);
        OB_MoveTo(objsel, objsel->x, ny);
        OB_Update();
    }
    OB_Redraw();
}

void cut() { OB_CutView(); }
void copy() { OB_CopyView(); }
void paste() { OB_PasteView(); }

void clear_left() {
    // The left button only explains, so a plain click on "Clear" leaves the map alone; the right
    // button calls OB_ClearView.
    Notify(-1, -1, "To wipe the current screen of objects,", "click this control with the RIGHT mouse button.");
}
void clear_right() { OB_ClearView(); }

void uproot() {
    if (!Confirm(-1, -1, "This will destroy all objects above all Random Tiles", nullptr)) return;
    OB_UprootMap();
}

void individual_name() {
    if (!objsel) return;
    // A compact decoration's name is the fixed text all of them share: it has no name of its own.
    const char* old = decor_state(objsel) == 2 || !objsel->personalname ? "" : objsel->personalname;
    char name[32];
    snprintf(name, sizeof name, "%s", old);
    InputIString(-1, -1, "Enter the character's individual name:", 32, name);
    // Ends the text at the buffer's last byte whatever the input routine left there.
    name[31] = 0;
    // An unchanged name makes no call, so looking at the name and pressing Enter is not an edit.
    if (strcmp(name, old) != 0) OB_SetName(objsel, name);
    OB_Update();
}

void location() {
    if (!objsel) return;
    char** list = nullptr;
    int count = 0;
    GetLocationList(&list, &count);
    char name[40] = "";
    InputNameFromListWithAdd(-1, -1, "Enter a location name", count, list, name);
    // An empty answer leaves the object's location as it was. The choice is already in the local
    // buffer, so the list can be released afterwards.
    if (name[0]) OB_SetPlace(objsel, name);
    M_free(list);
    OB_Update();
}

}  // namespace

void OB_Find() {
    if (CHtot <= 0) return;
    char** list = OB_TypeList();
    char name[128];
    snprintf(name, sizeof name, "%s", CHlist[0].name ? CHlist[0].name : "");
    // The list's entries are upper case, so the starting name has to be as well. OB_FindType
    // ignores case, so the upper-case answer still finds objects that keep their template's
    // spelling.
    upper(name);
    GetOBFromList(-1, -1, "Choose a character:", CHtot - 1, list, name);
    M_free(list);
    if (!name[0]) return;
    OBJECT* found = OB_FindType(name);
    if (!found) {
        Notify(-1, -1, "Nothing found.", nullptr);
        return;
    }
    // The find is selected like a click on the object's own square, hence the zero offsets.
    objsel = found;
    ob_dx = ob_dy = 0;
    MV_CentreOn(found->x, found->y);
    OB_Update();
    OB_Redraw();
}

// Lists the objects that loading had to put elsewhere and, when one is chosen, goes to it in the
// Objects mode.
void OB_ShowMoved(int map) {
    int count = MZ1_MovedCount();
    if (count <= 0) return;
    std::vector<const char*> entries;
    for (int i = 0; i < count; i++) entries.push_back(MZ1_Moved(i)->text);
    char line1[100];
    snprintf(line1, sizeof line1, "%d object%s of map %d could not be put where the object file says:", count,
             count == 1 ? "" : "s", map);
    ilog_quiet("Shown on screen: %s\n", line1);
    int chosen = NotifyList(line1, "Off the map: put on the nearest square; the others: on square 0,0.",
                            count, entries.data());
    if (chosen < 0) return;
    OBJECT* obj = MZ1_Moved(chosen)->obj;
    // The object may have been deleted since the list was made, so its pointer is looked up in
    // MasterList before anything is read through it.
    if (!ML_InList(&MasterList, obj)) {
        Notify(-1, -1, "That object is no longer on the map.", nullptr);
        return;
    }
    // The panel is built before the selection is set, because OB_Update fills fields only while
    // this mode has the focus. When the mode is already on screen the call returns at once.
    OB_GoFocal();
    objsel = obj;
    ob_dx = ob_dy = 0;
    // Climbs to the outermost container, the one that lies on a map square: for a coin in a pouch
    // in a chest the view centres on the chest, while the coin itself stays selected.
    OBJECT* outer = obj;
    while (outer->parent) outer = outer->parent;
    MV_CentreOn(outer->x, outer->y);
    OB_Update();
    OB_Redraw();
    ilog_quiet("Went to %s at %d,%d\n", MZ1_Moved(chosen)->text, outer->x, outer->y);
}

namespace {

void owner_distance() {
    if (!objsel || !objsel->stats || !objsel->stats->owner) return;
    OBJECT* owner = objsel->stats->owner;
    char text[80];
    // The distances are taken for each axis without sign: an object at (10, 4) with its owner at
    // (7, 9) gives 3,5.
    snprintf(text, sizeof text, "X/Y distances to owner are %d,%d", abs(objsel->x - owner->x),
             abs(objsel->y - owner->y));
    Notify(-1, -1, text, nullptr);
}

void check_map() {
    int objects = 0, large = 0;
    if (OB_CheckMap(&objects, &large))
        Notify(-1, -1, "Map OK.", "All object locations consistent.");
    else
        Notify(-1, -1, "Map Consistency Failed.", "Some object locations inconsistent.");
    // Objects chained behind the map's anchor hang on no square, so OB_CheckMap's walk over the
    // squares does not meet them and they are reported separately.
    if (curmap && curmap->anchor && curmap->anchor->next) Notify(-1, -1, "Unlinked objects detected", nullptr);
    char l1[64], l2[64];
    snprintf(l1, sizeof l1, "There are %d objects", objects);
    snprintf(l2, sizeof l2, "Of these %d are large objects", large);
    Notify(-1, -1, l1, l2);
}

// Fits OB_Thumb to the chooser's callback, whose last argument is not needed here.
void preview(int px, int py, const char* name, int) { OB_Thumb(px, py, name); }

}  // namespace

// ---------------------------------------------------------------- the screen

void OB_Redraw() {
    // Objects are drawn, roofs follow the "Rooftops" toggle, and the light layer stays off in this
    // mode. Before a map with tiles is there, nothing is drawn.
    if (curmap && curmap->tiles) DrawMap(mapx, mapy, 1, l_proj, 0);
}

// The panel's fields, emptied: nothing is selected.
static void clear_fields() {
    // Emptied fields are still filled with spaces to their least width, so that they cover the
    // text shown before.
    fit(obj_tag_str, sizeof obj_tag_str, 9, kTagWell, "");
    pad(obj_x_str, 6, "");
    pad(obj_y_str, 6, "");
    fit(obj_name_str, sizeof obj_name_str, 16, kTypeWell, "");
    pad(obj_pname_str, 32, "");
    pad(obj_oname_str, 32, "");
    pad(obj_loc_str, 32, "");
}

static void show_fields() {
    // The buffers must already hold the new texts: clear_fields or OB_Update fills them first.
    IG_UpdateText(tag_id, obj_tag_str);
    IG_UpdateText(x_id, obj_x_str);
    IG_UpdateText(y_id, obj_y_str);
    IG_UpdateText(name_id, obj_name_str);
    IG_UpdateText(pname_id, obj_pname_str);
    IG_UpdateText(oname_id, obj_oname_str);
    IG_UpdateText(loc_id, obj_loc_str);
}

void OB_Update() {
    // Operations call this from other screens too. The control indices kept here belong to this
    // mode's panel, so they are used only while it has the focus.
    if (focus != FOCUS_OBJECTS) return;
    // All four tabs are released before one is set, so at most one direction is shown, and none
    // when nothing is selected.
    for (int i = 0; i < 4; i++) IG_ResetFocus(dir_tab[i]);
    if (!selection_ok()) {
        // After a delete or a click on an empty square the panel shows no object's values.
        clear_fields();
        show_fields();
        return;
    }
    OBJECT* o = objsel;
    // The mask keeps the index within the four tabs whatever the object holds.
    IG_SetFocus(dir_tab[o->curdir & 3]);
    char text[64];
    // Tag 42 becomes nine characters with its spaces, while -2100000000 takes all eleven of the
    // well; hence the two limits passed to fit.
    snprintf(text, sizeof text, "%-9d", o->tag);
    fit(obj_tag_str, sizeof obj_tag_str, 9, kTagWell, text);
    snprintf(text, sizeof text, "%-6d", o->x);
    pad(obj_x_str, 6, text);
    snprintf(text, sizeof text, "%-6d", o->y);
    pad(obj_y_str, 6, text);
    fit(obj_name_str, sizeof obj_name_str, 16, kTypeWell, o->name);
    pad(obj_pname_str, 32, o->personalname);
    // Three cases are told apart: no owner shows "everyone", an owner without a personal name
    // shows "nameless owner!", and any other shows its name.
    OBJECT* owner = o->stats ? o->stats->owner : nullptr;
    if (!owner)
        pad(obj_oname_str, 32, "everyone");
    else if (!owner->personalname || !owner->personalname[0])
        pad(obj_oname_str, 32, "nameless owner!");
    else
        pad(obj_oname_str, 32, owner->personalname);
    pad(obj_loc_str, 32, o->labels && o->labels->location ? o->labels->location : "-");
    show_fields();
}

void OB_GoFocal() {
    if (!TakeFocus(FOCUS_OBJECTS)) return;
    // The fields are filled with spaces before the controls are made, since the X, Y, name, owner
    // and location buttons take their room from these starting texts.
    clear_fields();
    // Sets VSW and VSH for this mode's zoom, so it comes before anything that draws or reads the
    // view.
    MV_EnterZoom(FOCUS_OBJECTS);

    int region = MV_ViewPanel(OB_Pick, nullptr, OB_MoveThere);
    // Repeated calls while the button is held are what make a drag: the first OB_Pick selects, and
    // the later ones move the object.
    if (IG_BUTTON* b = IG_Control(region)) b->flags |= IG_REPEAT;

    // Each toggle flips its own flag and redraws the view. The pressed text is set separately and
    // has the same length as the other, so neither leaves remains behind.
    int t = IG_ToggleButton(LX(486), LY(72), "Exclude ON ", redraw_map, nullptr, nullptr, &sx_proj);
    IG_SetInText(t, "Exclude OFF");
    t = IG_ToggleButton(LX(486), LY(100), "Rooftops OFF", redraw_map, nullptr, nullptr, &l_proj);
    IG_SetInText(t, "Rooftops ON ");
    t = IG_ToggleButton(LX(486), LY(128), "OwnedObj OFF", redraw_map, nullptr, nullptr, &ow_proj);
    IG_SetInText(t, "OwnedObj ON ");

    MV_ReadOuts(OB_Redraw);
    MV_Controls(OB_Redraw);

    IG_TextButton(LX(300), LY(400), "New Item", OB_SlowInsert, nullptr, nullptr);
    IG_TextButton(LX(380), LY(400), "Edit Item", OB_Edit, nullptr, nullptr);
    IG_TextButton(LX(468), LY(400), "Delete Item", delete_item, nullptr, nullptr);
    IG_TextButton(LX(572), LY(400), "Random", random_fill, nullptr, nullptr);
    IG_AddKey(KEY_ENTER, OB_Edit);
    IG_AddKey(KEY_DEL, delete_key);

    // The tabs are stored under the direction constants, so an object's curdir finds its tab
    // directly.
    dir_tab[NORTH] = IG_Tab(LX(598), LY(274), "^", turn_north, nullptr, nullptr);
    dir_tab[SOUTH] = IG_Tab(LX(598), LY(306), "v", turn_south, nullptr, nullptr);
    dir_tab[WEST] = IG_Tab(LX(580), LY(289), "<", turn_west, nullptr, nullptr);
    dir_tab[EAST] = IG_Tab(LX(616), LY(289), ">", turn_east, nullptr, nullptr);
    IG_Text(LX(492), LY(304), "DIRECTION:", VHG_WHITE);

    IG_TextButton(LX(300), LY(432), "Show tags", show_tags, nullptr, nullptr);
    IG_Text(LX(388), LY(440), "TAG:", VHG_WHITE);
    // Created with a text as wide as the well, not with obj_tag_str, which is padded to only nine
    // characters and would leave too little room for the longest tags. The type's button below is
    // made the same way.
    tag_id = IG_InputButton(LX(420), LY(432), std::string(kTagWell, ' ').c_str(), set_tag, nullptr, nullptr);
    IG_TextButton(LX(522), LY(432), "Next free tag", next_free_tag, nullptr, nullptr);

    IG_Text(LX(300), LY(304), "X:", VHG_WHITE);
    x_id = IG_InputButton(LX(324), LY(296), obj_x_str, move_column, nullptr, nullptr);
    IG_Text(LX(400), LY(304), "Y:", VHG_WHITE);
    y_id = IG_InputButton(LX(424), LY(296), obj_y_str, move_row, nullptr, nullptr);
    IG_Text(LX(300), LY(264), "Object type:", VHG_WHITE);
    name_id = IG_InputButton(LX(400), LY(256), std::string(kTypeWell, ' ').c_str(), OB_Edit, nullptr, nullptr);

    IG_TextButton(LX(300), LY(336), "Cut", cut, nullptr, nullptr);
    IG_TextButton(LX(340), LY(336), "Copy", copy, nullptr, nullptr);
    IG_TextButton(LX(388), LY(336), "Paste", paste, nullptr, nullptr);
    IG_TextButton(LX(444), LY(336), "Clear", clear_left, nullptr, clear_right);
    IG_TextButton(LX(500), LY(336), "Uproot", uproot, nullptr, nullptr);
    IG_TextButton(LX(564), LY(336), "Schedule", OB_Schedule, nullptr, nullptr);
    IG_TextButton(LX(300), LY(368), "Pockets", OB_Pockets, nullptr, nullptr);
    IG_TextButton(LX(372), LY(368), "Statistics", OB_Stats, nullptr, nullptr);
    IG_TextButton(LX(468), LY(368), "Behaviour", OB_Behaviour1, nullptr, nullptr);
    IG_TextButton(LX(556), LY(368), "RESET", OB_Reset, nullptr, nullptr);

    IG_Text(LX(32), LY(348), "Individual name:", VHG_WHITE);
    pname_id = IG_InputButton(LX(32), LY(360), obj_pname_str, individual_name, nullptr, nullptr);
    IG_Text(LX(32), LY(388), "Object is property of:", VHG_WHITE);
    // The left button asks for the owner through OB_SetOwner, the right one through
    // OB_OwnerFromList.
    oname_id = IG_InputButton(LX(32), LY(400), obj_oname_str, OB_SetOwner, nullptr, OB_OwnerFromList);
    IG_AddKey(KEY_P, OB_SetOwner);
    IG_Text(LX(32), LY(428), "Object location:", VHG_WHITE);
    loc_id = IG_InputButton(LX(32), LY(440), obj_loc_str, location, nullptr, nullptr);

    IG_AddKey(KEY_INSERT, OB_QuickInsert);
    // Each corner key of the keypad shares the direction of a neighbour: 7 goes with 8, 3 with 2,
    // 1 with 4 and 9 with 6.
    IG_AddKey(KEY_8_PAD, turn_north);
    IG_AddKey(KEY_7_PAD, turn_north);
    IG_AddKey(KEY_2_PAD, turn_south);
    IG_AddKey(KEY_3_PAD, turn_south);
    IG_AddKey(KEY_4_PAD, turn_west);
    IG_AddKey(KEY_1_PAD, turn_west);
    IG_AddKey(KEY_6_PAD, turn_east);
    IG_AddKey(KEY_9_PAD, turn_east);
    IG_AddKey(KEY_F3, OB_Find);
    IG_AddKey(KEY_F8, owner_distance);
    IG_AddKey(KEY_F9, check_map);
    SV_Bind(&select_objects);

    OB_Redraw();
    pocket_hilite = nullptr;
    // No container is being edited from here on; a nonzero value would keep OB_Edit and
    // OB_SlowInsert from refreshing this panel.
    editpocket = 0;
    // The selection outlives a change of mode, so the emptied fields are filled from it once the
    // controls exist.
    OB_Update();
    EdUpdateFunc = nullptr;
}

// ---------------------------------------------------------------- the map view

void OB_PointerSquare(int* sx, int* sy) { MV_ScreenToSquare(::x, ::y, sx, sy); }

// The large object whose picture covers square (sx, sy) and is drawn on top there (the view
// draws squares rows first, each square's chain in order), or null. Pictures reach at most as far
// as the view looks for them.
OBJECT* large_picture_at(int sx, int sy) {
    if (!curmap || !curmap->objects) return nullptr;
    // Pictures extend right and down from their object's square, so only squares up to 10 to the
    // left and above are searched, 11 x 11 at most.
    const int reach = 10;
    OBJECT* top = nullptr;
    for (int y = std::max(0, sy - reach); y <= sy && y < curmap->height; y++)
        for (int x = std::max(0, sx - reach); x <= sx && x < curmap->width; x++)
            for (OBJECT* o = curmap->objects[x + ytab[y]]; o; o = o->next) {
                if (!(o->flags & IS_ON) || !(o->flags & IS_LARGE)) continue;
                SEQUENCE* s = o->form;
                if (!s || !s->frame || s->frames <= 0) continue;
                // A frame number outside the sequence falls back to frame 0, so the lookup stays
                // within the array.
                SPRITE* sp = s->frame[o->sptr >= 0 && o->sptr < s->frames ? o->sptr : 0];
                if (!sp || !sp->image) continue;
                // Sizes are rounded up to whole squares: a picture 80 pixels wide covers (80 + 31)
                // / 32 = 3, so from column 5 it is hit on 5, 6 and 7. Later hits replace earlier
                // ones, which leaves the one drawn last.
                if (sx < x + (sp->image->w + 31) / 32 && sy < y + (sp->image->h + 31) / 32) top = o;
            }
    return top;
}

void SelectObj(int sx, int sy) {
    // Cleared first, so a click on an empty square ends with nothing selected.
    objsel = nullptr;
    ob_dx = ob_dy = 0;
    World_WindowCurrent();
    objsel = GetObject(sx, sy);
    // A large object reacts only on its active area, which may lie beside its picture or beyond
    // the map's edge: in the editor it is also picked on its picture.
    if (!objsel) objsel = large_picture_at(sx, sy);
    if (objsel && (objsel->flags & IS_LARGE)) {
        // Only a large object can be picked away from its own square; for the others the offsets
        // stay 0.
        ob_dx = objsel->x - sx;
        ob_dy = objsel->y - sy;
    }
}

void OB_Pick() {
    // A press that the square selection takes for itself goes no further, so it neither picks nor
    // drags.
    if (SV_ViewPress(1)) return;
    UN_Stroke(7);   // picking and dragging while the button is held: one undo step
    int sx, sy;
    OB_PointerSquare(&sx, &sy);
    // A nonzero dragflag means an earlier call already picked an object, so this one moves it to
    // the pointer's square.
    if (dragflag) {
        if (!objsel) {
            Notify(-1, -1, "Internal error in drag'n'drop code", nullptr);
        } else {
            // The offset can lead past the left or top edge: pointer column 1 with offset -3 gives
            // -2, which is held at 0.
            OB_MoveTo(objsel, std::max(0, sx + ob_dx), std::max(0, sy + ob_dy));
            dragflag = 2;
        }
    } else {
        SelectObj(sx, sy);
        if (objsel) {
            dragflag = 2;
            // The picked object becomes the pattern for the next insert, in type and direction, so
            // a click followed by Insert places another like it.
            snprintf(ob_curtype, sizeof ob_curtype, "%s", objsel->name ? objsel->name : "");
            ob_curdir = objsel->curdir & 3;
            OB_Reform(objsel, ob_curdir);
        }
    }
    OB_Redraw();
    OB_Update();
}

void OB_MoveThere() {
    // Uses a stroke number of its own, different from the 7 of picking and dragging.
    UN_Stroke(8);
    if (objsel) {
        int sx, sy;
        OB_PointerSquare(&sx, &sy);
        World_WindowCurrent();
        OB_MoveTo(objsel, std::max(0, sx + ob_dx), std::max(0, sy + ob_dy));
    }
    OB_Redraw();
    OB_Update();
}

// ---------------------------------------------------------------- placing and editing

void OB_Dir(OBJECT* obj) {
    if (obj) OB_SetDir(obj, ob_curdir, 1);
}

void OB_PlaceAt(int sx, int sy) {
    // Without a usable current type the chooser opens instead, and its object goes to the view's
    // centre, not to (sx, sy).
    if (!is_template(ob_curtype)) {
        OB_SlowInsert();
        return;
    }
    // The selected object is handed over along with the type and direction, so the selection is
    // changed only after the insert, and only when it succeeded.
    OBJECT* obj = OB_Insert(ob_curtype, sx, sy, ob_curdir, objsel);
    if (!obj) return;
    objsel = obj;
    ob_dx = ob_dy = 0;
    if (decor_state(obj) == 0) OB_Update();
}

void OB_QuickInsert() {
    if (!is_template(ob_curtype)) {
        OB_SlowInsert();
        return;
    }
    int sx, sy;
    // Both tests are needed: the pointer may be off the view, or over one of its black squares
    // beyond the map's edge.
    if (!MV_ScreenToSquare(::x, ::y, &sx, &sy) || !on_map(sx, sy)) return;
    OB_PlaceAt(sx, sy);
    OB_Redraw();
}

void OB_SlowInsert() {
    if (CHtot <= 0 || !curmap) return;
    char name[128];
    if (OB_ChooseType(CHlist[0].name, name, sizeof name)) insert_at_centre(name);
    // While a container's contents are being edited the map panel is not refreshed from here.
    if (!editpocket) {
        OB_Update();
        OB_Redraw();
    }
}

char** OB_TypeList() {
    // One block: the pointers, then upper-case copies of the names. The templates keep their own
    // spelling, which is what objects take and the object file writes.
    long count = CHtot > 0 ? CHtot : 1, bytes = 0;
    for (int i = 0; i < CHtot; i++)
        if (CHlist[i].name) bytes += (long)strlen(CHlist[i].name) + 1;
    // Pointers and texts share one block, so the caller releases everything with a single M_free.
    // For "Door" and "Key" it holds two pointers followed by 5 + 4 bytes of text.
    char** list = (char**)M_get(1, count * (long)sizeof(char*) + bytes);
    char* text = (char*)(list + count);
    int n = 0;
    for (int i = 0; i < CHtot; i++) {
        const char* name = CHlist[i].name;
        // Nameless templates are skipped here just as in the size count above; the two loops must
        // agree or the texts would overrun the block.
        if (!name) continue;
        list[n++] = text;
        for (const char* p = name; *p; p++) *text++ = (char)toupper((unsigned char)*p);
        *text++ = 0;
    }
    // Only the pointers are sorted; the texts stay where they were written.
    qsort(list, n, sizeof(char*), CMP);
    return list;
}

void OB_Thumb(int px, int py, const char* name) {
    if (!swapscreen) return;
    rectfill(swapscreen, px, py, px + 255, py + 255, VHG_BLUE);
    // A missing or unknown name leaves the blue square with "Not found" on it.
    int n = name && *name ? getnum4char(name) : -1;
    if (n < 0) {
        IG_Text(px + 4, py + 32, "Not found", VHG_WHITE);
        return;
    }
    if (!gamewin) return;
    // The view's canvas, 256 x 256 of it (it is larger on a larger screen).
    clear_to_color(gamewin, VHG_BLUE);
    // The picture is the first frame of the template's first direction; each link is tested, and a
    // gap leaves the square plain blue. Drawing it overwrites the map view's canvas, so the view
    // has to be drawn again after the chooser closes.
    int seq = CHlist[n].dir[0];
    if (seq >= 0 && seq < SQtot && SQlist[seq].frame && SQlist[seq].frame[0] && SQlist[seq].frame[0]->image)
        draw_rle_sprite(gamewin, SQlist[seq].frame[0]->image, 0, 0);
    masked_blit(gamewin, swapscreen, 0, 0, px, py, 256, 256);
}

void GetOBFromList(int px, int py, const char* prompt, int last, char** names, char* name) {
    InputNameFromListWithFunc(px, py, prompt, last, names, 5, name, 257, 257, preview);
}

int OB_ChooseType(const char* start, char* name, int size) {
    if (CHtot <= 0 || size < 2) return 0;
    char** list = OB_TypeList();
    char chosen[128];
    snprintf(chosen, sizeof chosen, "%s", start ? start : "");
    upper(chosen);   // the chooser's entries are upper case
    GetOBFromList(-1, -1, "Choose a character:", CHtot - 1, list, chosen);
    M_free(list);
    // A cancelled choice or an unknown name returns 0 with the caller's buffer untouched. On
    // success the name is the upper-case form shown in the list.
    if (!is_template(chosen)) return 0;
    snprintf(name, size, "%s", chosen);
    return 1;
}

void OB_Edit() {
    if (!objsel) {
        Notify(-1, -1, kNoSelection1, kNoSelection2);
        return;
    }
    if (objsel->flags & IS_SYSTEM) {
        if (!Confirm(-1, -1, "Can't modify system objects.", "Do you want to delete it and create a new object?"))
            return;
        // The system object goes only once its replacement's type is chosen.
        char name[128];
        if (curmap && OB_ChooseType(CHlist[0].name, name, sizeof name)) {
            // The replacement appears on the view's centre square, not where the system object
            // stood.
            OB_Remove(objsel);
            objsel = nullptr;
            insert_at_centre(name);
        }
        if (!editpocket) {
            OB_Update();
            OB_Redraw();
        }
        return;
    }
    // The map's anchor can be neither retyped here nor removed by OB_Delete.
    if (curmap && objsel == curmap->anchor) {
        Notify(-1, -1, "Not permitted.", nullptr);
        return;
    }
    if (CHtot <= 0) return;
    char name[128];
    if (OB_ChooseType(objsel->name, name, sizeof name)) {
        // The choice becomes the current type even when the retype below is declined, so the next
        // insert uses it.
        snprintf(ob_curtype, sizeof ob_curtype, "%s", name);
        // The object's own type again (Enter on the starting name) changes nothing. Another type
        // makes it anew from that template; its contents go only when the designer says so.
        bool retype = !objsel->name || istricmp(name, objsel->name) != 0;
        if (retype && objsel->pocket &&
            !Confirm(-1, -1, "The new type destroys everything inside this container.", "Do you wish to proceed?"))
            retype = false;
        if (retype) OB_Retype(objsel, name);
    }
    if (!editpocket) {
        OB_Update();
        OB_Redraw();
    }
}

void OB_Delete() {
    if (!objsel) return;
    if (curmap && objsel == curmap->anchor) {
        Notify(-1, -1, "Not Permitted", nullptr);
        return;
    }
    // The selection is cleared straight after the removal and before the redraw, which would
    // otherwise mark an object that is gone.
    OB_Remove(objsel);
    objsel = nullptr;
    ob_dx = ob_dy = 0;
    OB_Redraw();    OB_Update();
}

void OB_Turn(int direction) {
    for (int i = 0; i < 4; i++) IG_ResetFocus(dir_tab[i]);
    if (!objsel) {
        Notify(-1, -1, kNoSelection1, kNoSelection2);
        return;
    }
    if (objsel->curdir != direction) {
        OB_TurnTo(objsel, direction);
        ob_curdir = objsel->curdir & 3;
        OB_Redraw();
    }
    // The tab is set from the object's direction after the turn, not from the one asked for, so it
    // shows what the object really holds.
    IG_SetFocus(dir_tab[objsel->curdir & 3]);
}

void OB_Reset() {
    // Objects with a nonzero decoration state are not reset, and no question is asked for them.
    if (!objsel || decor_state(objsel) != 0) return;
    if (!Confirm(-1, -1, "This will destroy any individual settings for this object.", "Do you wish to do this?"))
        return;
    OB_ResetToTemplate(objsel);
    OB_Update();
    OB_Redraw();
}

// ---------------------------------------------------------------- view and map operations

void OB_CutView() {
    if (!curmap || !cutbag) return;
    processing_box();
    OB_CutRect(mapx, mapy, VSW, VSH, meter);
    // Cut objects become contents of cutbag, so a selected object among them no longer lies on the
    // map and is dropped; a selection outside the view is kept.
    if (objsel && objsel->parent == cutbag) objsel = nullptr;
    OB_Redraw();
    OB_Update();
}

void OB_CopyView() {
    OB_CopyRect(mapx, mapy, VSW, VSH);
    OB_Redraw();
}

void OB_PasteView() {
    // The view's top-left square is the paste's origin, the same corner that cut and copy start
    // from.
    OB_PasteAt(mapx, mapy);
    OB_Redraw();
}

// The long operations over many objects: the "Processing.." box, the operation with its meter,
// the selection gone, the view drawn.
template <class Op> void processing(Op op) {
    if (!curmap) return;
    processing_box();
    op();
    // The operation may have removed the selected object, so the pointer is dropped before the
    // view is drawn.
    objsel = nullptr;
    ob_dx = ob_dy = 0;
    OB_Redraw();
    OB_Update();
}

void OB_ClearView() {
    processing([] {
        OB_ClearRect(mapx, mapy, VSW, VSH, meter_progress);
        // Leaves the meter full however far the progress calls took it.
        meter(1.0);
    });
}

void OB_UprootMap() {
    if (!curmap || !curmap->tiles) return;
    processing([] { OB_Uproot(meter_progress); });
}

void OB_RandomFillMap(int density) {
    if (!curmap || !curmap->tiles) return;
    if (!is_template(ob_curtype)) return;
    processing_box();
    OBJECT* last = OB_RandomFill(ob_curtype, ob_curdir, density, objsel, meter);
    // The offsets are reset only when the selection really changed; with the same object back, the
    // place where it was picked still holds.
    if (last != objsel) {
        objsel = last;
        ob_dx = ob_dy = 0;
    }
    OB_Update();
    OB_Redraw();
}

int OB_FreeTag() {
    std::vector<int> tags;
    for (OBJLIST* n = MasterList; n; n = n->next)
        if (n->ptr && n->ptr->tag >= 0) tags.push_back(n->ptr->tag);
    std::sort(tags.begin(), tags.end());
    long want = 0;
    // Walks the sorted tags and stops at the first gap. With 0, 1, 1, 3, want goes to 1, then 2,
    // the second 1 changes nothing, and 3 ends the loop with 2 as the answer. Without the sort a
    // gap could not be told from a tag still to come.
    for (int t : tags) {
        if (t > want) break;
        if (t == want) want++;
    }
    // Tags up to 2099999999 are handed out; beyond that -1 tells the caller that none is left.
    return want > 2099999999 ? -1 : (int)want;
}

OBJECT* OB_FindType(const char* name) {
    if (!curmap || !name) return nullptr;
    // Searches row by row from the top-left square and returns the first match, so repeated calls
    // on an unchanged map find the same object. Contents of containers are not searched.
    for (int sy = 0; sy < curmap->height; sy++)
        for (int sx = 0; sx < curmap->width; sx++)
            for (OBJECT* o = GetObjectBase(sx, sy); o; o = o->next)
                if (o->name && !istricmp(o->name, name)) return o;
    return nullptr;
}

int OB_CheckMap(int* objects, int* large) {
    int ok = 1, n = 0, big = 0;
    if (curmap && curmap->objects)
        for (int sy = 0; sy < curmap->height; sy++)
            for (int sx = 0; sx < curmap->width; sx++)
                for (OBJECT* o = curmap->objects[sx + ytab[sy]]; o; o = o->next) {
                    n++;
                    if (o->flags & IS_LARGE) big++;
                    // An object is consistent when its own coordinates name the square whose chain
                    // holds it; one mismatch fails the whole map, but the counting goes on.
                    // Without a map the counts are 0 and the result is 1.
                    if (o->x != sx || o->y != sy) ok = 0;
                }
    if (objects) *objects = n;
    if (large) *large = big;
    return ok;
}

void objects_reset_for_tests() {
    ob_curtype[0] = 0;
    ob_curdir = 0;
    ob_dx = ob_dy = 0;
    // Back to -1, the value for "no panel", so no index of an earlier panel is used again. The
    // selection itself is not touched here.
    for (int& t : dir_tab) t = -1;
    tag_id = x_id = y_id = name_id = pname_id = oname_id = loc_id = -1;
}
