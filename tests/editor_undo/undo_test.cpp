// Undo and redo on the demo map: random sequences of edits of every kind, undone all and saved
// (the four files are the originals byte for byte), then redone all and saved (the files saved
// before undoing); strokes as one step, the memory budget, the unsaved marker.
#include <allegro.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/objects.h"
#include "editor/undo.h"
#include "support/support.h"
#include "mapfiles/mapfiles.h"
#include "media/gui/igui.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "tests/editor_undo/fixture.h"
#include "world/world.h"

namespace {

// Live objects of the map (not in the cut-and-paste buffer), in MasterList order.
std::vector<OBJECT*> on_map_objects(bool top_only) {
    std::vector<OBJECT*> v;
    for (OBJLIST* n = MasterList; n; n = n->next) {
        OBJECT* o = n->ptr;
        if (!o || !(o->flags & IS_ON)) continue;
        OBJECT* top = o;
        while (top->parent) top = top->parent;
        if (top == &limbo) continue;
        if (top_only && o->parent) continue;
        if (!o->parent && !GetRawObjectBase(o->x, o->y)) continue;
        v.push_back(o);
    }
    return v;
}

// A random editing session: `steps` designer actions of every kind on the demo map.
class Session {
public:
    Session(UndoTest* t, unsigned seed, void (*type)(UndoTest*, const std::vector<int>&)) : t_(t), rng_(seed), type_(type) {}

    int r(int n) { return n > 0 ? (int)(rng_() % (unsigned)n) : 0; }
    int rx() { return r(curmap->width); }
    int ry() { return r(curmap->height); }
    OBJECT* any(bool top_only = false) {
        std::vector<OBJECT*> v = on_map_objects(top_only);
        return v.empty() ? nullptr : v[r((int)v.size())];
    }
    void view_somewhere() {
        mapx = r(curmap->width - VSW);
        mapy = r(curmap->height - VSH);
    }
    const char* any_type() { return CHlist[r(CHtot)].name; }

    void act(int kind) {
        switch (kind) {
            case 0: {  // a painted stroke, several dispatch steps with the button held
                mouse_b = 1;
                int x = rx(), y = ry(), t = r(TItot);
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
                for (int yy = 0; yy < VSH; yy++)
                    for (int xx = 0; xx < VSW; xx++)
                        if (r(3)) WriteMap(mapx + xx, mapy + yy, t);
                break;
            }
            case 5: {  // quick insert of any type under the pointer
                view_somewhere();
                snprintf(ob_curtype, sizeof ob_curtype, "%s", any_type());
                ::x = 32 + 32 * r(VSW) + 5;
                ::y = 72 + 32 * r(VSH) + 5;
                OB_QuickInsert();
                break;
            }
            case 6: {
                OBJECT* o = any(true);
                if (!o) break;
                SelectObj(o->x, o->y);
                OB_Delete();
                break;
            }
            case 7: {  // a drag: moves while the button is held
                OBJECT* o = any(true);
                if (!o) break;
                mouse_b = 1;
                for (int k = 0; k < 1 + r(4); k++) {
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
                OB_Changing(o);
                o->tag = r(50);
                break;
            }
            case 16: {  // owner: a person, or nobody
                OBJECT* o = any();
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
                SCHEDULE& e = o->schedule[r(SCHEDULE_ENTRIES)];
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
                type_(t_, UndoTest_text(any_type()));
                OB_Edit();
                break;
            }
            case 22: {
                OBJECT* o = any();
                if (!o || !o->personalname || (o->user && o->user->decor_state == 2)) break;
                OB_Changing(o);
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
                if (r(2))
                    UN_Undo();
                else
                    UN_Redo();
                break;
            case 27: {  // a compact decoration given its own records and edited
                OBJECT* o = any();
                if (!o || !o->user || o->user->decor_state != 2) break;
                ExpandDecor(o);
                OB_Init(o, o->name);
                OB_Changing(o);
                o->tag = 77;
                break;
            }
        }
        UN_Settle();
    }

    static std::vector<int> UndoTest_text(const char* name);

private:
    UndoTest* t_;
    std::mt19937 rng_;
    void (*type_)(UndoTest*, const std::vector<int>&);
};

std::vector<int> Session::UndoTest_text(const char* name) {
    std::vector<int> v;
    for (const char* c = name; *c; c++) {
        char ch = (char)toupper((unsigned char)*c);
        int sc = ch >= 'A' && ch <= 'Z' ? KEY_A + (ch - 'A') : ch >= '0' && ch <= '9' ? KEY_0 + (ch - '0') : KEY_MINUS;
        v.push_back(sc << 8 | (unsigned char)ch);
    }
    v.push_back(KEY_ENTER << 8 | 13);
    return v;
}

constexpr int kKinds = 28;

// Where two sets of map files first differ ("" when they are the same).
std::string difference(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    for (const auto& f : a) {
        const std::string& x = f.second;
        const std::string& y = b.at(f.first);
        if (x == y) continue;
        size_t i = 0;
        while (i < x.size() && i < y.size() && x[i] == y[i]) i++;
        size_t from = i > 80 ? i - 80 : 0;
        return f.first + " differs at byte " + std::to_string(i) + " (sizes " + std::to_string(x.size()) + ", " +
               std::to_string(y.size()) + "):\n[" + x.substr(from, 200) + "]\n[" + y.substr(from, 200) + "]";
    }
    return "";
}

}  // namespace

class UndoProperty : public UndoTest {
public:
    static void typer(UndoTest* t, const std::vector<int>& keys) { static_cast<UndoProperty*>(t)->type(keys); }
};

// The map as loaded, saved. The item editor's type chooser turns the template names to upper case
// for good (also when cancelled), which the object file then shows: it is opened once first.
std::map<std::string, std::string> baseline(UndoTest* t, std::map<std::string, std::string> (UndoTest::*save)()) {
    M_free(OB_TypeList());
    return (t->*save)();
}

TEST_F(UndoProperty, UndoAllGivesTheOriginalFilesAndRedoAllTheEditedOnes) {
    EXPECT_EQ(difference(save9(), originals()), "");
    const auto original = baseline(this, &UndoProperty::save9);
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Session s(this, seed, typer);
        for (int k = 0; k < 150; k++) s.act(s.r(kKinds));
        UN_Commit();
        const auto edited = save9();
        ASSERT_NE(edited, original) << "the session changed nothing";
        // (A session that ended with undoing has steps left to redo beyond the edited state.)
        const int end = UN_UndoCount();
        while (UN_Undo()) {
        }
        EXPECT_EQ(difference(save9(), original), "");
        while (UN_UndoCount() < end && UN_Redo()) {
        }
        EXPECT_EQ(UN_UndoCount(), end);
        EXPECT_EQ(difference(save9(), edited), "");
        if (HasFailure()) return;
        // The next session goes on from the edited map: undo all again first.
        while (UN_Undo()) {
        }
        UN_Stop();
        UN_Start();
    }
}

// Every kind of edit on its own undoes to the files it started from, in one step.
TEST_F(UndoProperty, EveryKindOfEditIsOneStep) {
    const auto original = baseline(this, &UndoProperty::save9);
    for (int kind = 0; kind < kKinds; kind++) {
        if (kind == 26) continue;
        SCOPED_TRACE("kind " + std::to_string(kind));
        Session s(this, 100 + kind, typer);
        int changed = 0;
        for (int attempt = 0; attempt < 20 && !changed; attempt++) {
            int before = UN_UndoCount();
            s.act(kind);
            changed = UN_UndoCount() - before;
        }
        if (!changed) continue;   // nothing on the demo map for it to act on
        EXPECT_EQ(changed, 1);
        while (UN_Undo()) {
        }
        EXPECT_EQ(difference(save9(), original), "");
        UN_Stop();
        UN_Start();
    }
}

// A stroke is one step however many dispatch steps paint it, while the button is held; the next
// stroke is another step.
TEST_F(UndoTest, AStrokeIsOneStepWhileTheButtonIsHeld) {
    int before = ReadMap(3, 3);
    for (int stroke = 0; stroke < 2; stroke++) {
        mouse_b = 1;
        for (int k = 0; k < 5; k++) {
            UN_Stroke(1);
            WriteMap(3 + k, 3, 1 + stroke);
            UN_Settle();
        }
        EXPECT_EQ(UN_UndoCount(), stroke) << "the held stroke is still open";
        mouse_b = 0;
        UN_Settle();
        EXPECT_EQ(UN_UndoCount(), stroke + 1);
    }
    // Another action while a stroke is held ends the stroke first.
    mouse_b = 1;
    UN_Stroke(1);
    WriteMap(9, 9, 2);
    UN_Settle();
    WriteRoof(9, 9, 1);
    UN_Settle();
    mouse_b = 0;
    EXPECT_EQ(UN_UndoCount(), 4);
    ASSERT_EQ(UN_Undo(), 1);
    ASSERT_EQ(UN_Undo(), 1);
    ASSERT_EQ(UN_Undo(), 1);
    EXPECT_EQ(ReadMap(7, 3), 1);
    ASSERT_EQ(UN_Undo(), 1);
    EXPECT_EQ(ReadMap(3, 3), before);
    EXPECT_EQ(UN_Undo(), 0);
}

// Beyond the budget the oldest steps go; the last one always stays.
TEST_F(UndoTest, TheBudgetDropsTheOldestSteps) {
    undo_budget_mb = 0;
    int was[5];
    for (int k = 0; k < 5; k++) {
        was[k] = ReadMap(k, 0);
        WriteMap(k, 0, (was[k] + 1) % TItot);
        UN_Settle();
    }
    EXPECT_EQ(UN_UndoCount(), 1);
    EXPECT_EQ(UN_Undo(), 1);
    EXPECT_EQ(ReadMap(4, 0), was[4]);
    EXPECT_EQ(ReadMap(3, 0), (was[3] + 1) % TItot) << "that step was dropped: it stays done";
    EXPECT_EQ(UN_Undo(), 0);

    // A step of a million cells costs memory in proportion: about 8 bytes a cell.
    undo_budget_mb = 64;
    UN_Stop();
    UN_Start();
    for (int yy = 0; yy < curmap->height; yy++)
        for (int xx = 0; xx < curmap->width; xx++) WriteMap(xx, yy, 3);
    UN_Settle();
    long cells = (long)curmap->width * curmap->height;
    EXPECT_LE(UN_Bytes(), cells * 8 + 1024);
}

// The marker: changed after an edit, clean after a save, changed again when undoing past the save
// and clean when redoing back to it; copying into the cut-and-paste buffer is no change to the map.
TEST_F(UndoTest, TheUnsavedMarkerFollowsTheSavedState) {
    EXPECT_EQ(UN_Unsaved(), 0);
    WriteMap(1, 1, 3);
    EXPECT_EQ(UN_Unsaved(), 1) << "an open step counts";
    UN_Settle();
    EXPECT_EQ(UN_Unsaved(), 1);
    UN_Saved();
    EXPECT_EQ(UN_Unsaved(), 0);
    mapx = mapy = 10;
    OB_CopyView();
    UN_Settle();
    EXPECT_EQ(UN_Unsaved(), 0);
    EXPECT_EQ(UN_Undo(), 1);   // the copy and the tile
    EXPECT_EQ(UN_Unsaved(), 1);
    EXPECT_EQ(UN_Redo(), 1);
    EXPECT_EQ(UN_Unsaved(), 0);
    EXPECT_NE(limbo.pocket, nullptr) << "the copy is redone with the tile";
    UN_Undo();
    WriteMap(2, 2, 3);   // a new step: the saved state can no longer be reached
    UN_Settle();
    UN_Undo();
    EXPECT_EQ(UN_Unsaved(), 1);
}

