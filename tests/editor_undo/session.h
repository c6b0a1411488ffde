// A random editing session on the demo map for the undo and journal tests: designer actions of
// every kind, and helpers to compare saved files.
#pragma once

#include <allegro.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "edit/clip.h"
#include "edit/edit.h"
#include "edit/select.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/objects.h"
#include "edit/undo.h"
#include "mapfiles/mapfiles.h"
#include "media/gui/igui.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "tests/editor_undo/fixture.h"
#include "world/world.h"

namespace session {

// Live objects of the map (not in the cut-and-paste buffer), in MasterList order.
inline std::vector<OBJECT*> on_map_objects(bool top_only) {
    // The list is returned by value, so a caller may move, delete or create objects while it walks
    // the result without disturbing a walk of MasterList.
    std::vector<OBJECT*> v;
    for (OBJLIST* n = MasterList; n; n = n->next) {
        OBJECT* o = n->ptr;
        if (!o || !(o->flags & IS_ON)) continue;
        // Contents can be nested, so climb to the outermost holder. A thing in a bag in the buffer
        // has limbo at the end of its chain, though its direct parent is the bag.
        OBJECT* top = o;
        while (top->parent) top = top->parent;
        if (top == &limbo) continue;
        if (top_only && o->parent) continue;
        // A loose object must lie on a square for which GetRawObjectBase gives something. An
        // object in a container skips this test and is accepted on its chain of parents alone.
        if (!o->parent && !GetRawObjectBase(o->x, o->y)) continue;
        v.push_back(o);
    }
    return v;
}

// A random editing session: `steps` designer actions of every kind on the demo map.
class Session {
public:
    // `type` hands key presses to the fixture for the item editor. It gets `t` back as its first
    // argument, so the two must fit together: UndoProperty::typer needs `t` to be an UndoProperty.
    Session(UndoTest* t, unsigned seed, void (*type)(UndoTest*, const std::vector<int>&)) : t_(t), rng_(seed), type_(type) {}

    // Gives 0 to n - 1, so r(4) is 0, 1, 2 or 3. For n of zero or less it gives 0 without drawing
    // a number, which avoids a modulo by zero for an empty list or a map no larger than the view.
    int r(int n) { return n > 0 ? (int)(rng_() % (unsigned)n) : 0; }
    int rx() { return r(curmap->width); }
    int ry() { return r(curmap->height); }
    // Null when nothing qualifies, so the result has to be tested before use.
    OBJECT* any(bool top_only = false) {
        std::vector<OBJECT*> v = on_map_objects(top_only);
        return v.empty() ? nullptr : v[r((int)v.size())];
    }
    void view_somewhere() {
        // The whole view stays on a map larger than it: with a width of 100 and a view of 20, mapx
        // is 0 to 79 and the rightmost square seen is 98. A smaller map gives 0.
        mapx = r(curmap->width - VSW);
        mapy = r(curmap->height - VSH);
    }
    const char* any_type() { return CHlist[r(CHtot)].name; }

    // Many editor functions take their input from globals, so a case first sets mapx and mapy,
    // ob_curtype, objsel or mouse_b and then calls the function. A case that finds no suitable
    // object leaves the map as it is.
    void act(int kind) {
        switch (kind) {
            case 0: {  // a painted stroke, several dispatch steps with the button held
                // While the button is down, UN_Settle leaves the stroke open, so the passes below
                // join into one step. The button must be released before the UN_Settle at the end
                // of act, which then closes it.
                mouse_b = 1;
                int x = rx(), y = ry(), t = r(TItot);
                // The limit is drawn anew on each pass, so a stroke has 1 to 6 squares and short
                // ones are more likely.
                for (int k = 0; k < 1 + r(6); k++) {
                    UN_Stroke(1);
                    WriteMap(std::min(x + k, curmap->width - 1), y, t);
                    UN_Settle();
                }
                mouse_b = 0;
                break;
            }
            case 1: WriteRoof(rx(), ry(), r(RTtot)); break;
            case 2: WriteLight(rx(), ry(), r(LTtot)); break;
            case 3: {
                int32_t* n[4] = {&curmap->north, &curmap->south, &curmap->east, &curmap->west};
                UN_SetNeighbour(n[r(4)], r(20));
                break;
            }
            case 4: {  // a fill of the view, or RANDOM markers for the randomisers and uprooting
                view_somewhere();
                int t = r(3) == 0 ? RANDOM_TILE : r(TItot);
                // r(3) is 0 for about a third of the squares, which keep their old tile, so the
                // fill has gaps.
                for (int yy = 0; yy < VSH; yy++)
                    for (int xx = 0; xx < VSW; xx++)
                        if (r(3)) WriteMap(mapx + xx, mapy + yy, t);
                break;
            }
            case 5: {  // quick insert of any type under the pointer
                view_somewhere();
                // The pointer is set in pixels: squares are 32 wide, the first starts at 32 across
                // and 72 down, and the 5 puts the pointer inside the square. Column 3 gives 32 +
                // 96 + 5 = 133.
                snprintf(ob_curtype, sizeof ob_curtype, "%s", any_type());
                ::x = 32 + 32 * r(VSW) + 5;
                ::y = 72 + 32 * r(VSH) + 5;
                OB_QuickInsert();
                break;
            }
            case 6: {
                OBJECT* o = any(true);
                if (!o) break;
                // Just the square is passed on, so where several objects share it the one selected
                // need not be `o`.
                SelectObj(o->x, o->y);
                OB_Delete();
                break;
            }
            case 7: {  // a drag: moves while the button is held
                OBJECT* o = any(true);
                if (!o) break;
                mouse_b = 1;
                for (int k = 0; k < 1 + r(4); k++) {
                    // The stroke kind differs from the 1 used for painting, as a change of kind
                    // starts a new step even with the button held.
                    UN_Stroke(7);
                    TransferObject(o, rx(), ry());
                    UN_Settle();
                }
                mouse_b = 0;
                break;
            }
            case 8:
                objsel = any();
                if (objsel) OB_Turn(r(4));
                break;
            case 9: view_somewhere(); OB_CutView(); break;
            case 10: view_somewhere(); OB_CopyView(); break;
            case 11: view_somewhere(); OB_PasteView(); break;
            case 12: view_somewhere(); OB_ClearView(); break;
            case 13: OB_UprootMap(); break;
            case 14:
                snprintf(ob_curtype, sizeof ob_curtype, "%s", any_type());
                objsel = any();
                OB_RandomFillMap(r(40));
                break;
            case 15: {
                OBJECT* o = any();
                if (!o) break;
                // The fields are written directly here, not through an editor function, so the
                // object must be announced before the write, while its old values are still there
                // to be kept for undo.
                OB_Changing(o);
                o->tag = r(50);
                break;
            }
            case 16: {  // owner: a person, or nobody
                OBJECT* o = any();
                // A decor_state of 2 marks a compact decoration, which has no records of its own
                // until ExpandDecor gives it some (case 27), so its fields must not be written
                // here.
                if (!o || !o->stats || (o->user && o->user->decor_state == 2)) break;
                std::vector<OBJECT*> people;
                for (OBJECT* p : on_map_objects(false))
                    if (p->flags & IS_PERSON) people.push_back(p);
                OB_Changing(o);
                o->stats->owner = people.empty() || r(4) == 0 ? nullptr : people[r((int)people.size())];
                break;
            }
            case 17: {  // a schedule entry with a target
                OBJECT* o = any();
                if (!o || !o->schedule || (o->user && o->user->decor_state == 2)) break;
                OB_Changing(o);
                // The entry is reached through OB_ScheduleToWrite and not through o->schedule,
                // which is just tested for null above.
                SCHEDULE& e = OB_ScheduleToWrite(o)[r(SCHEDULE_ENTRIES)];
                e.hour = (unsigned char)r(24);
                e.minute = (unsigned char)r(60);
                snprintf(e.vrm, sizeof e.vrm, "%s", PEtot > 0 ? PElist[r(PEtot)].name : "-");
                e.target = any();
                break;
            }
            case 18: {
                OBJECT* o = any();
                static const char* const names[] = {"-", "tavern", "market", "crypt"};
                if (o && !(o->user && o->user->decor_state == 2)) SetLocation(o, names[r(4)]);
                break;
            }
            case 19: {  // into a container
                OBJECT* c = any();
                OBJECT* o = any(true);
                if (c && o && c != o && !(o->flags & IS_DECOR)) MoveToPocket(o, c);
                break;
            }
            case 20: {  // out of a container
                OBJECT* o = any();
                if (o && o->parent) ForceFromPocket(o, o->parent, rx(), ry());
                break;
            }
            case 21: {  // the item editor: another type
                objsel = any(true);
                if (!objsel || (objsel->flags & IS_SYSTEM)) break;
                // The keys are handed over before OB_Edit is called, since this function gets no
                // control back until the editor returns.
                type_(t_, UndoTest_text(any_type()));
                OB_Edit();
                break;
            }
            case 22: {
                OBJECT* o = any();
                if (!o || !o->personalname || (o->user && o->user->decor_state == 2)) break;
                OB_Changing(o);
                // The longest name, Name99, takes 7 bytes with its end mark, well within the 32.
                snprintf(o->personalname, 32, "Name%d", r(100));
                break;
            }
            case 23: {
                OBJECT* o = any();
                if (!o || !o->stats || !o->maxstats || (o->user && o->user->decor_state == 2)) break;
                OB_Changing(o);
                o->stats->hp = r(1000);
                o->maxstats->speed = r(9);
                break;
            }
            case 24: {  // RESET
                OBJECT* o = any();
                if (o && o->user && o->user->decor_state == 0) OB_Init(o, o->name);
                break;
            }
            case 25: {  // a content removed
                OBJECT* o = any();
                if (o && o->parent) DestroyObject(o);
                break;
            }
            case 26:
                // This kind moves through the steps already made instead of adding one, so a
                // session may end with steps left to redo.
                if (r(2))
                    UN_Undo();
                else
                    UN_Redo();
                break;
            case 27: {  // a compact decoration given its own records and edited
                OBJECT* o = any();
                if (!o || !o->user || o->user->decor_state != 2) break;
                // The order matters: the decoration gets its own records first, and the tag is
                // written after OB_Changing. No UN_Settle comes between, so the whole belongs to
                // one step.
                ExpandDecor(o);
                OB_Init(o, o->name);
                OB_Changing(o);
                o->tag = 77;
                break;
            }
            case 28: {  // a flood fill of a layer, in the whole map or a rectangle
                static const unsigned layers[3] = {MC_TILES, MC_ROOF, MC_LIGHTS};
                int l = r(3);
                // The value's range must match the layer drawn: `l` picks both, so 1 gives the
                // roof and a value below RTtot.
                int value = r(l == 0 ? TItot : l == 1 ? RTtot : LTtot);
                // The rectangle is drawn apart from the starting square, which may lie outside it.
                // Its corner can be as low as -10, and on a map 100 wide its right edge can reach
                // 109, so clipping is exercised too.
                if (r(2))
                    FL_Flood(layers[l], rx(), ry(), value, 0, 0, curmap->width, curmap->height);
                else
                    FL_Flood(layers[l], rx(), ry(), value, rx() - 10, ry() - 10, 20, 20);
                break;
            }
            case 29: {  // a layer's rectangle, or some objects, moved by a square
                static const unsigned layers[4] = {MC_TILES, MC_ROOF, MC_LIGHTS, MC_OBJECTS};
                std::vector<OBJECT*> objs;
                // The draws are independent, so the same object can be in the list more than once.
                // The list is passed whichever layer is drawn below.
                for (int i = 0; i < 3; i++)
                    if (OBJECT* o = any(true)) objs.push_back(o);
                SL_Move(layers[r(4)], rx() - 2, ry() - 2, 1 + r(8), 1 + r(8), objs, r(3) - 1, r(3) - 1);
                break;
            }
            case 30: {  // a piece taken and pasted somewhere, some of its layers or all
                Clip c;
                std::vector<OBJECT*> objs;
                if (OBJECT* o = any(true)) objs.push_back(o);
                // The paste depends on CL_Take succeeding. Its last argument runs from 1 to 31, a
                // mix of five bits that is never empty, and half the takes pass no object list at
                // all.
                if (CL_Take(&c, rx() - 4, ry() - 4, 1 + r(12), 1 + r(12), r(2) ? &objs : nullptr))
                    CL_Paste(c, rx() - 4, ry() - 4, 1 + r(31));
                break;
            }
            case 31: {  // a layer cleared in a rectangle, or some objects deleted
                static const unsigned layers[4] = {MC_TILES, MC_ROOF, MC_LIGHTS, MC_OBJECTS};
                std::vector<OBJECT*> objs;
                if (OBJECT* o = any(true)) objs.push_back(o);
                SL_Clear(layers[r(4)], rx() - 3, ry() - 3, 1 + r(10), 1 + r(10), objs);
                break;
            }
        }
        // With the button up this closes the step, so an edit made above counts as one however
        // many writes it took.
        UN_Settle();
    }

    static std::vector<int> UndoTest_text(const char* name);

private:
    UndoTest* t_;
    // The one source of chance, also used by the test to choose kinds. One more or one fewer draw
    // in a case changes everything after it for the same seed.
    std::mt19937 rng_;
    void (*type_)(UndoTest*, const std::vector<int>&);
};

// Builds key codes in the form of Allegro's readkey, scancode above the low byte and character in
// it: 'b' becomes (KEY_A + 1) << 8 | 66. Characters other than letters and digits keep their own
// code but share the scancode of the minus key. Enter ends the entry.
inline std::vector<int> Session::UndoTest_text(const char* name) {
    std::vector<int> v;
    for (const char* c = name; *c; c++) {
        char ch = (char)toupper((unsigned char)*c);
        int sc = ch >= 'A' && ch <= 'Z' ? KEY_A + (ch - 'A') : ch >= '0' && ch <= '9' ? KEY_0 + (ch - '0') : KEY_MINUS;
        v.push_back(sc << 8 | (unsigned char)ch);
    }
    v.push_back(KEY_ENTER << 8 | 13);
    return v;
}

// Must stay one above the highest case in act, as the tests draw or count kinds below it. A case
// added without raising it would not be run.
constexpr int kKinds = 32;

// Where two sets of map files first differ ("" when they are the same).
inline std::string difference(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    for (const auto& f : a) {
        const std::string& x = f.second;
        // `b` must hold each file name of `a`, since at() throws for a missing one.
        const std::string& y = b.at(f.first);
        if (x == y) continue;
        // When one file is the beginning of the other, this stops at the shorter one's length,
        // which the sizes in the message make plain.
        size_t i = 0;
        while (i < x.size() && i < y.size() && x[i] == y[i]) i++;
        // Starts the excerpt up to 80 bytes before the difference: byte 200 gives 120, and byte 50
        // gives 0, as the unsigned subtraction would wrap. It cannot pass the end of either
        // string, so substr does not throw.
        size_t from = i > 80 ? i - 80 : 0;
        return f.first + " differs at byte " + std::to_string(i) + " (sizes " + std::to_string(x.size()) + ", " +
               std::to_string(y.size()) + "):\n[" + x.substr(from, 200) + "]\n[" + y.substr(from, 200) + "]";
    }
    return "";
}

}  // namespace session
using namespace session;

class UndoProperty : public UndoTest {
public:
    // Static, so that it fits the plain function pointer Session keeps. The cast is valid just for
    // tests declared with UndoProperty as their fixture.
    static void typer(UndoTest* t, const std::vector<int>& keys) { static_cast<UndoProperty*>(t)->type(keys); }
};

// The map as loaded, saved. (The type chooser's list is built first: it changes no name, so the
// baseline is the same either way.)
inline std::map<std::string, std::string> baseline(UndoTest* t, std::map<std::string, std::string> (UndoTest::*save)()) {
    // The list itself is not wanted, so it is freed at once; building it is what counts.
    M_free(OB_TypeList());
    return (t->*save)();
}

