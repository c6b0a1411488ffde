// Pieces of map (edit/clip.h): taking one, pasting it, its file format, the clipboard and the
// stamps.
#include "edit/clip.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "compiler/compiler.h"
#include "edit/edit.h"
#include "mapfiles/mapfiles.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/options.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"

namespace {

int map_w() { return curmap ? curmap->width : 0; }
// Rows beyond ytab have no offset to index the grids with, so the height ends where that table
// does.
int map_h() { return curmap ? std::min<int>(curmap->height, YTAB_ROWS) : 0; }

// True only for an object lying on a square itself: not one in a container, and not a shared
// decoration.
bool stands_on_map(const OBJECT* o) {
    return o && (o->flags & IS_ON) && !(o->flags & IS_DECOR) && !o->parent && DOC_OnMap(o->x, o->y);
}

// The head of the square's chain. There is no check here: the caller makes sure that the square is
// on the map and that the map has objects.
OBJECT** square(int x, int y) { return &curmap->objects[x + ytab[y]]; }

// Counts from 0 and gives -1 when the object is not in the chain; place_of builds its path from
// these numbers.
int chain_index(OBJECT* head, const OBJECT* o) {
    int n = 0;
    for (OBJECT* c = head; c; c = c->next, n++)
        if (c == o) return n;
    return -1;
}

// ---------------------------------------------------------------- taking

// The keys of the object file for an object, as its writer chooses them: what differs from the
// template, the direction always.
OBJECT blank_template;
STATS blank_stats;
FUNCS blank_funcs;

std::string one_line(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        if ((unsigned char)c < 32 || c == 127) c = ' ';
    return s;
}

// "-" stands for no function, also for a number outside the list.
const char* function_name(int number) {
    if (number < 0 || number >= PEtot || !PElist || !PElist[number].name) return "-";
    return PElist[number].name;
}

// Null and the empty text count as the same name, and case does not matter.
bool names_differ(const char* a, const char* b) { return istricmp(a ? a : "", b ? b : "") != 0; }

// Collects the keys in the order in which CL_Paste applies them. What equals the template is left
// out, so a pasted object takes those values from the template as it is at the time of the paste.
// References and the timetable are not handled here but in CL_Take.
void object_keys(OBJECT* obj, std::vector<std::pair<std::string, std::string>>* keys) {
    int n = getnum4char(obj->name);
    OBJECT* t = n >= 0 ? &CHlist[n] : &blank_template;
    STATS* ts = t->stats ? t->stats : &blank_stats;
    STATS* tm = t->maxstats ? t->maxstats : &blank_stats;
    FUNCS* tf = t->funcs ? t->funcs : &blank_funcs;
    STATS* s = obj->stats;
    FUNCS* fu = obj->funcs;
    auto num = [keys](const char* k, long v) { keys->push_back({k, std::to_string(v)}); };
    auto text = [keys](const char* k, const char* v) { keys->push_back({k, one_line(v)}); };

    num("curdir", obj->curdir);
    if (obj->z != t->z) num("z", obj->z);
    bool compact = obj->user && obj->user->decor_state == 2;
    // A name of "-" counts as no name.
    if (!compact && obj->personalname && obj->personalname[0] && istricmp(obj->personalname, "-") != 0) {
        // Cuts the name to 31 characters, the most that CL_Read accepts and that the paste's
        // 32-byte slot can hold.
        char name[32];
        snprintf(name, sizeof name, "%s", obj->personalname);
        text("name", name);
    }
    if (obj->tag) num("tag", obj->tag);
    if (obj->activity > 0)
        text("activity", function_name(obj->activity));
    else if (obj->activity < 0 && t->activity >= 0 && t != &blank_template)
        text("activity", "-");
    if (obj->labels && obj->labels->location && obj->labels->location[0])
        text("labels->location", obj->labels->location);
    if (obj->light != t->light) num("light", obj->light);
    if (s) {
        if (s->hp != ts->hp) num("stats->hp", s->hp);
        if (s->dex != ts->dex) num("stats->dex", s->dex);
        if (s->str != ts->str) num("stats->str", s->str);
        if (s->intel != ts->intel) num("stats->intel", s->intel);
        if (s->weight != ts->weight) num("stats->weight", s->weight);
        if (s->quantity != ts->quantity) num("stats->quantity", s->quantity);
        if (s->armour != ts->armour) num("stats->armour", s->armour);
        if (s->damage != ts->damage) num("stats->damage", s->damage);
        if (s->tick != ts->tick) num("stats->tick", s->tick);
        if (s->karma != ts->karma) num("stats->karma", s->karma);
        if (s->bulk != ts->bulk) num("stats->bulk", s->bulk);
        if (s->range != ts->range) num("stats->range", s->range);
    }
    // Speed alone is taken from maxstats, although its key begins with "stats->"; apply_key puts
    // it back there.
    if (obj->maxstats && obj->maxstats->speed != tm->speed) num("stats->speed", obj->maxstats->speed);
    if (s) {
        if (s->level != ts->level) num("stats->level", s->level);
        if (s->radius != ts->radius) num("stats->radius", s->radius);
    }
    // A function that the object lacks but its template has is written with an empty value, which
    // clears the slot when pasted.
    if (fu) {
        struct Slot {
            const char* key;
            const char* mine;
            const char* its;
        };
        const Slot slots[] = {
            {"funcs->use", fu->use, tf->use},       {"funcs->talk", fu->talk, tf->talk},
            {"funcs->kill", fu->kill, tf->kill},    {"funcs->look", fu->look, tf->look},
            {"funcs->stand", fu->stand, tf->stand}, {"funcs->hurt", fu->hurt, tf->hurt},
            {"funcs->init", fu->init, tf->init},    {"funcs->resurrect", fu->resurrect, tf->resurrect},
            {"funcs->wield", fu->wield, tf->wield}, {"funcs->horror", fu->horror, tf->horror},
            {"funcs->attack", fu->attack, tf->attack},
        };
        for (const Slot& sl : slots)
            if (names_differ(sl.mine, sl.its)) text(sl.key, sl.mine);
    }
}

// Whether a decoration is kept as one line: as the object file keeps it.
bool decorative_line(OBJECT* o, const std::unordered_set<OBJECT*>& referred) {
    if (!o->user || o->user->decor_state == 0 || o->parent) return false;
    // A decorative line holds only a type and a square. A tag, a turned direction, contents or a
    // reference to the object would be lost in it, so any of these asks for a full block.
    return o->tag == 0 && o->curdir == 0 && !o->pocket && !referred.count(o);
}

// The objects another refers to (what the object file writes of them).
void references(OBJECT* o, std::vector<OBJECT*>* out) {
    if (o->target) out->push_back(o->target);
    if (o->enemy) out->push_back(o->enemy);
    if (o->user && o->user->decor_state == 2) return;  // its records are its template's
    if (o->stats && o->stats->owner) out->push_back(o->stats->owner);
    // An entry whose hour is SCHEDULE_FREE is unused, and its target is not looked at.
    if (o->schedule)
        for (int i = 0; i < SCHEDULE_ENTRIES; i++)
            if (o->schedule[i].hour != SCHEDULE_FREE && o->schedule[i].target) out->push_back(o->schedule[i].target);
}

// Where an object is on the map: its outermost container's square and the indexes down to it.
bool place_of(OBJECT* o, ClipOutside* out) {
    if (!o || !(o->flags & IS_ON) || !curmap->objects) return false;
    std::vector<int> path;
    OBJECT* c = o;
    // Climbs from the object to its outermost container, noting the index at each level. The depth
    // limit ends the climb should the parents form a ring.
    for (int depth = 0; c->parent; depth++) {
        if (depth > 64) return false;
        int i = chain_index(c->parent->pocket, c);
        if (i < 0) return false;
        path.push_back(i);
        c = c->parent;
    }
    if (!DOC_OnMap(c->x, c->y)) return false;
    int i = chain_index(*square(c->x, c->y), c);
    if (i < 0) return false;
    path.push_back(i);
    // The indexes were collected from the inside out. The second thing in the pocket of the third
    // object of a square gives 1, 2, turned round to the path 2, 1.
    std::reverse(path.begin(), path.end());
    out->type = o->name ? o->name : "";
    out->x = c->x;
    out->y = c->y;
    out->path = path;
    return true;
}

// The object at a place of the map (of the type given), or null.
OBJECT* find_place(const ClipOutside& p) {
    if (!curmap->objects || !DOC_OnMap(p.x, p.y) || p.path.empty()) return nullptr;
    OBJECT* c = *square(p.x, p.y);
    // The first index counts along the square's chain; each later one first steps into the pocket
    // of the object just reached. Path 2, 1 is the third object of the square, then the second
    // thing in it.
    for (size_t k = 0; k < p.path.size(); k++) {
        if (k > 0) c = c ? c->pocket : nullptr;
        for (int i = 0; c && i < p.path[k]; i++) c = c->next;
        if (!c) return nullptr;
    }
    // The map may have changed since the copy, so an object of another type at that place is not
    // accepted.
    if (!(c->flags & IS_ON) || !c->name || istricmp(c->name, p.type.c_str()) != 0) return nullptr;
    return c;
}

std::string object_text(const OBJECT* o) {
    char t[96];
    if (o->tag)
        snprintf(t, sizeof t, "%s (tag %d)", o->name ? o->name : "?", o->tag);
    else
        snprintf(t, sizeof t, "%s", o->name ? o->name : "?");
    return t;
}

}  // namespace

// Copies a rectangle of the map into a Clip, the form that CL_Write, CL_Read and CL_Paste share.
// With a list given, only those objects are taken and the rectangle grows to hold them; without
// one, all objects on its squares are. Returns false without a map or when nothing of the
// rectangle lies on it, and then leaves *clip as it was.
bool CL_Take(Clip* clip, int x, int y, int w, int h, const std::vector<OBJECT*>* given) {
    if (!curmap) return false;
    std::vector<OBJECT*> tops;
    if (given)
        for (OBJECT* o : *given)
            if (stands_on_map(o) && std::find(tops.begin(), tops.end(), o) == tops.end()) tops.push_back(o);
    // The rectangle, grown to hold the objects given, clipped to the map.
    int x0 = x, y0 = y, x1 = x + w - 1, y1 = y + h - 1;
    // A 1 x 1 rectangle at 10,10 with an object at 12,9 becomes 3 x 2 squares from 10,9.
    for (OBJECT* o : tops) {
        x0 = std::min(x0, o->x);
        y0 = std::min(y0, o->y);
        x1 = std::max(x1, o->x);
        y1 = std::max(y1, o->y);
    }
    // A rectangle from x -2 with width 5 ends at x 2, so columns 0 to 2 remain.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, map_w() - 1);
    y1 = std::min(y1, map_h() - 1);
    if (x1 < x0 || y1 < y0) return false;
    Clip c;
    c.w = x1 - x0 + 1;
    c.h = y1 - y0 + 1;
    // Kept so that a paste can tell whether the places in c.outside belong to the map it is
    // pasting into.
    c.map = mapnumber;
    c.project = projectname;
    size_t n = (size_t)c.w * c.h;
    // All three grids get their full size even when the map lacks one; such a grid stays zero.
    c.tiles.assign(n, 0);
    c.roof.assign(n, 0);
    c.light.assign(n, 0);
    for (int r = 0; r < c.h; r++)
        for (int col = 0; col < c.w; col++) {
            size_t i = (size_t)r * c.w + col;
            // The map is indexed through ytab, the piece by rows of its own width.
            long m = (long)(x0 + col) + (long)ytab[y0 + r];
            if (curmap->tiles) c.tiles[i] = curmap->tiles[m];
            if (curmap->roof) c.roof[i] = curmap->roof[m];
            if (curmap->light) c.light[i] = curmap->light[m];
        }

    // The objects: those given in map order, or those of the rectangle's squares.
    if (curmap->objects) {
        if (given) {
            // The list is gathered again by walking the squares, so the order in the piece is that
            // of the map and not that in which the objects were given.
            std::unordered_set<OBJECT*> wanted(tops.begin(), tops.end());
            tops.clear();
            for (int yy = y0; yy <= y1; yy++)
                for (int xx = x0; xx <= x1; xx++)
                    for (OBJECT* o = *square(xx, yy); o; o = o->next)
                        if (wanted.count(o)) tops.push_back(o);
        } else {
            for (int yy = y0; yy <= y1; yy++)
                for (int xx = x0; xx <= x1; xx++)
                    for (OBJECT* o = *square(xx, yy); o; o = o->next)
                        if ((o->flags & IS_ON) && !(o->flags & IS_DECOR)) tops.push_back(o);
        }
    }
    // Each object with its contents after it, depth first, in pocket order.
    std::vector<OBJECT*> all;
    // For each object in all, the index of its container, or -1 for one that lies on a square. A
    // container comes before its contents, and CL_Paste depends on this: it must have made the
    // container first.
    std::vector<int> parent;
    for (OBJECT* top : tops) {
        struct Frame {
            OBJECT* obj;
            int index;
        };
        // A stack of its own instead of recursion. A chest holding a bag with a coin, then a key,
        // gives chest, bag, coin, key with the parents -1, 0, 1, 0.
        std::vector<Frame> stack;
        all.push_back(top);
        parent.push_back(-1);
        stack.push_back({top->pocket, (int)all.size() - 1});
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (!f.obj || stack.size() > 100000) {
                stack.pop_back();
                continue;
            }
            OBJECT* o = f.obj;
            // The frame moves on to the next object before the pocket is pushed. After the
            // push_back below f must not be used, because the stack may have moved its storage.
            f.obj = o->next;
            all.push_back(o);
            parent.push_back(f.index);
            stack.push_back({o->pocket, (int)all.size() - 1});
        }
    }
    std::unordered_map<OBJECT*, int> index;
    for (size_t i = 0; i < all.size(); i++) index[all[i]] = (int)i;
    // Collected for the whole piece before any object is recorded, since an object may be referred
    // to by one that comes later.
    std::unordered_set<OBJECT*> referred;
    for (OBJECT* o : all) {
        std::vector<OBJECT*> refs;
        references(o, &refs);
        referred.insert(refs.begin(), refs.end());
    }
    // The number in c.outside of each object already placed, so that one referred to several times
    // gets a single entry.
    std::unordered_map<OBJECT*, int> outside;
    // Looks first among the objects taken, then among the outside places already known, and only
    // then works out a new place. A null object gives the default reference.
    auto ref = [&](OBJECT* from, OBJECT* to, const char* role) {
        ClipRef r;
        if (!to) return r;
        auto in = index.find(to);
        if (in != index.end()) {
            r.kind = CR_INSIDE;
            r.index = in->second;
            return r;
        }
        auto out = outside.find(to);
        if (out != outside.end()) {
            r.kind = CR_OUTSIDE;
            r.index = out->second;
            return r;
        }
        ClipOutside place;
        // An object that cannot be traced to a square, for example one inside something that is
        // not on the map, cannot be named in the piece. The reference is dropped with a message.
        if (!place_of(to, &place)) {
            ilog_printf("Copy: the %s of %s is on no square of the map: not kept\n", role, object_text(from).c_str());
            return r;
        }
        outside[to] = (int)c.outside.size();
        r.kind = CR_OUTSIDE;
        r.index = (int)c.outside.size();
        c.outside.push_back(place);
        return r;
    };
    for (size_t i = 0; i < all.size(); i++) {
        OBJECT* o = all[i];
        ClipObject co;
        co.type = o->name ? o->name : "";
        co.parent = parent[i];
        // Only objects on squares have a position, counted from the piece's corner. Contents are
        // placed through their container.
        if (co.parent < 0) {
            co.x = o->x - x0;
            co.y = o->y - y0;
        }
        if (co.parent < 0 && decorative_line(o, referred)) {
            co.decorative = true;
            c.objects.push_back(co);
            continue;
        }
        object_keys(o, &co.keys);
        co.target = ref(o, o->target, "target");
        co.enemy = ref(o, o->enemy, "enemy");
        // A compact object's stats and timetable are its template's, so neither its owner nor its
        // schedule is recorded.
        bool compact = o->user && o->user->decor_state == 2;
        if (!compact && o->stats) co.owner = ref(o, o->stats->owner, "owner");
        int base = getnum4char(o->name);
        SCHEDULE* own = base >= 0 ? CHlist[base].schedule : nullptr;
        // A timetable that is the template's own record, the same pointer, is not the object's and
        // is not copied.
        if (!compact && o->schedule && o->schedule != own)
            for (int e = 0; e < SCHEDULE_ENTRIES; e++) {
                SCHEDULE* s = &o->schedule[e];
                if (s->hour == SCHEDULE_FREE) continue;
                ClipSchedule cs;
                cs.hour = s->hour;
                cs.minute = s->minute;
                // The schedule line is split at blanks and has room for one word, so blanks are
                // taken out: "open shop" becomes "openshop". If nothing remains, "-" keeps the
                // number of words right.
                cs.function = s->vrm[0] ? one_line(s->vrm) : "-";
                cs.function.erase(std::remove(cs.function.begin(), cs.function.end(), ' '), cs.function.end());
                if (cs.function.empty()) cs.function = "-";
                cs.target = ref(o, s->target, "schedule's target");
                co.schedule.push_back(cs);
            }
        c.objects.push_back(co);
    }
    *clip = std::move(c);
    return true;
}

// ---------------------------------------------------------------- pasting

namespace {

// Tests first, since several keys of one object may each ask for this.
void make_active(OBJECT* o) {
    if (!ML_InList(&ActiveList, o)) AL_Add(&ActiveList, o);
}

// Cuts the text to fit and always ends it with a zero: 40 characters into a 32-byte slot leave 31.
// The size must be at least 1.
void copy_slot(char* slot, size_t size, const std::string& v) {
    size_t l = std::min(v.size(), size - 1);
    memcpy(slot, v.data(), l);
    slot[l] = 0;
}

// The key's value given to a new object, as the object file's reader gives it. Returns true
// when a stand function is set to none.
bool apply_key(OBJECT* o, const std::string& key, const std::string& v) {
    // Worked out for every key; the branches that take text do not use it.
    long n = strtol(v.c_str(), nullptr, 10);
    if (key == "curdir") {
        OB_SetDir(o, (int)n, 1);
        CalcSize(o);
    } else if (key == "z") {
        o->z = (int)n;
    } else if (key == "name") {
        if (o->personalname) copy_slot(o->personalname, 32, v);
    } else if (key == "tag") {
        o->tag = (int)n;
    } else if (key == "light") {
        o->light = (int)n;
    } else if (key == "activity") {
        // The function is stored by its number in the current project, looked up by name, because
        // numbers may differ from those at the time of the copy.
        o->activity = getnum4PE(v.c_str());
        if (o->activity >= 0) make_active(o);
    } else if (key == "labels->location") {
        SetLocation(o, v.c_str());
    } else if (key.compare(0, 7, "stats->") == 0) {
        // (Records to write are taken through their ..._ToWrite function: one the object shares
        // is given to it as its own copy first.)
        std::string f = key.substr(7);
        // The counterpart of object_keys: the speed lives in maxstats, the other stats in stats.
        if (f == "speed") {
            if (o->maxstats) OB_MaxStatsToWrite(o)->speed = (int)n;
            return false;
        }
        if (!o->stats) return false;
        STATS* s = OB_StatsToWrite(o);
        int32_t* slot = f == "hp" ? &s->hp : f == "dex" ? &s->dex : f == "str" ? &s->str : f == "intel" ? &s->intel
                      : f == "weight" ? &s->weight : f == "quantity" ? &s->quantity : f == "armour" ? &s->armour
                      : f == "damage" ? &s->damage : f == "tick" ? &s->tick : f == "karma" ? &s->karma
                      : f == "bulk" ? &s->bulk : f == "range" ? &s->range : f == "level" ? &s->level
                      : f == "radius" ? &s->radius : nullptr;
        // A name not in the list above leaves slot null, and the key has no effect.
        if (slot) *slot = (int32_t)n;
        // oldhp is set together with hp, so the two agree in the new object.
        if (f == "hp" && o->user) OB_UserToWrite(o)->oldhp = (int)n;
        if (f == "radius") make_active(o);
    } else if (key.compare(0, 7, "funcs->") == 0) {
        if (!o->funcs) return false;
        FUNCS* fu = OB_FuncsToWrite(o);
        std::string f = key.substr(7);
        // "-" means none and is stored as an empty slot. talk and resurrect are the exceptions:
        // they store the text as it came.
        std::string name = v == "-" ? "" : v;
        if (f == "talk") {
            copy_slot(fu->talk, sizeof fu->talk, v);
            fu->tcache = 1;
        } else if (f == "resurrect") {
            copy_slot(fu->resurrect, sizeof fu->resurrect, v);
        } else {
            char* slot = f == "use" ? fu->use : f == "kill" ? fu->kill : f == "look" ? fu->look
                       : f == "stand" ? fu->stand : f == "hurt" ? fu->hurt : f == "init" ? fu->init
                       : f == "wield" ? fu->wield : f == "horror" ? fu->horror : f == "attack" ? fu->attack : nullptr;
            if (slot) copy_slot(slot, 32, name);
            if (f == "stand") {
                make_active(o);
                // Only an emptied stand function gives true. The caller remembers it and sets
                // scache once the functions have been set up.
                return name.empty();
            }
        }
    }
    return false;
}

// The tags of the objects now on the map (not those of the cut-and-paste buffer).
std::unordered_set<int> map_tags() {
    std::unordered_set<int> tags;
    for (OBJLIST* n = MasterList; n; n = n->next) {
        OBJECT* o = n->ptr;
        if (!o || !(o->flags & IS_ON) || !o->tag) continue;
        OBJECT* top = o;
        // Climbs to the outermost holder, with a limit on the steps; what hangs below limbo or
        // cutbag is not on the map and its tag is free.
        for (int d = 0; top->parent && d < 100000; d++) top = top->parent;
        if (top == &limbo || top == cutbag) continue;
        tags.insert(o->tag);
    }
    return tags;
}

}  // namespace

// Puts the piece with its upper left corner at x,y, only the layers asked for. Squares go first,
// then the objects in three steps: make and place them, join their references, set up their
// functions. Returns how many objects were made; shared decorations are not counted. Squares and
// objects past the map's edge are skipped.
int CL_Paste(const Clip& clip, int x, int y, unsigned layers) {
    if (!curmap || clip.empty()) return 0;
    if (layers & (MC_TILES | MC_ROOF | MC_LIGHTS)) {
        long lacking = 0;
        for (int r = 0; r < clip.h; r++)
            for (int c = 0; c < clip.w; c++) {
                int mx = x + c, my = y + r;
                if (!DOC_OnMap(mx, my)) continue;
                size_t i = (size_t)r * clip.w + c;
                if ((layers & MC_TILES) && curmap->tiles) {
                    int t = clip.tiles[i];
                    // RANDOM_TILE is accepted although it need not be a number within the tile
                    // table. Other numbers beyond the table leave the square as it was and are
                    // reported once, as a total.
                    if (t < TItot || t == RANDOM_TILE)
                        WriteMap(mx, my, t);
                    else
                        lacking++;
                }
                if ((layers & MC_ROOF) && curmap->roof) WriteRoof(mx, my, clip.roof[i]);
                if ((layers & MC_LIGHTS) && curmap->light) WriteLight(mx, my, clip.light[i]);
            }
        if (lacking)
            ilog_printf("Paste: %ld square%s name a tile the tile table lacks: left as %s\n", lacking,
                        lacking == 1 ? "" : "s", lacking == 1 ? "it was" : "they were");
    }
    int pasted = 0;
    if ((layers & MC_OBJECTS) && curmap->objects && !clip.objects.empty()) {
        const bool same_map = clip.map == mapnumber && clip.project == projectname;
        // Runs parallel to clip.objects, so that a container or a reference is found by its index.
        // An entry stays null when its object was left out, and the later loops skip it.
        std::vector<OBJECT*> made(clip.objects.size(), nullptr);
        std::vector<bool> no_stand(clip.objects.size(), false);
        // The timetable entry each schedule line of each object went into.
        std::vector<std::vector<int>> entries(clip.objects.size());
        // Taken before anything is pasted; the loop adds each tag it uses, so two objects of one
        // piece cannot keep the same tag either.
        std::unordered_set<int> tags = map_tags();
        // Must be matched by window_hold_end, so no return may be put between the two.
        window_hold_begin();
        for (size_t i = 0; i < clip.objects.size(); i++) {
            const ClipObject& co = clip.objects[i];
            if (co.parent >= 0) {
                // As containers come first, leaving one out leaves out everything in it, at any
                // depth.
                if (!made[co.parent]) continue;  // its container was left out
            } else if (!DOC_OnMap(x + co.x, y + co.y)) {
                continue;  // past the map's edge
            }
            int t = getnum4char(co.type.c_str());
            // The template table is the current project's, which may lack a type that the piece
            // names.
            if (t < 0) {
                ilog_printf("Paste: there is no template \"%s\": the object is left out, with its contents\n", co.type.c_str());
                continue;
            }
            if (co.decorative) {
                if (CHlist[t].flags & IS_DECOR) {
                    // The type is a shared decoration here: the shared object is dropped on the
                    // square, nothing is recorded in made and nothing is counted.
                    if (OBJECT* d = OB_Decor(co.type.c_str())) ForceDropObject(x + co.x, y + co.y, d);
                    continue;
                }
                OBJECT* o = OB_Alloc();
                OB_ChangingRecord(o);
                o->flags |= IS_ON;
                OB_Init(o, co.type.c_str());
                ShrinkDecor(o);
                MoveToMap(x + co.x, y + co.y, o);
                made[i] = o;
                pasted++;
                continue;
            }
            if (CHlist[t].flags & IS_DECOR) {
                ilog_printf("Paste: \"%s\" is a shared decoration, not an object: left out\n", co.type.c_str());
                continue;
            }
            OBJECT* o = OB_Alloc();
            OB_ChangingRecord(o);
            o->flags |= IS_ON;
            OB_Init(o, co.type.c_str());
            // An object block is an ordinary object, whatever its template.
            if (o->user) OB_UserToWrite(o)->decor_state = 0;
            make_active(o);
            for (const auto& kv : co.keys)
                if (apply_key(o, kv.first, kv.second)) no_stand[i] = true;
            for (const ClipSchedule& cs : co.schedule) {
                // Gives the object a timetable of its own to write in. Without one its schedule
                // lines are dropped.
                SCHEDULE* table = OB_ScheduleToWrite(o);
                if (!table) break;
                int used = -1;
                // Each line takes the first free entry, or -1 when none is left. One number is
                // noted for each line, so entries[i][k] goes with schedule line k.
                for (int e = 0; e < SCHEDULE_ENTRIES && used < 0; e++) {
                    SCHEDULE* s = &table[e];
                    if (s->hour != SCHEDULE_FREE) continue;
                    s->hour = (unsigned char)cs.hour;
                    s->minute = (unsigned char)cs.minute;
                    copy_slot(s->vrm, sizeof s->vrm, cs.function);
                    s->call = getnum4PE(s->vrm);
                    // Targets wait for the loop over the references, because the object meant may
                    // not be made yet.
                    s->target = nullptr;
                    used = e;
                }
                entries[i].push_back(used);
            }
            if (o->tag) {
                // A piece with tag 7 pasted on the map it came from loses the tag while the first
                // object still has it. Pasted on a map without a 7 it keeps it, and a second paste
                // there does not.
                if (tags.count(o->tag)) {
                    ilog_printf("Paste: the tag %d of %s is already on the map: cleared\n", o->tag, co.type.c_str());
                    o->tag = 0;
                } else {
                    tags.insert(o->tag);
                }
            }
            if (co.parent >= 0)
                MoveToPocketEnd(o, made[co.parent]);
            else
                MoveToMap(x + co.x, y + co.y, o);
            made[i] = o;
            pasted++;
        }
        // The references: within the piece to the pasted objects, out of it to the map's.
        std::vector<OBJECT*> found(clip.outside.size(), nullptr);
        std::vector<bool> looked(clip.outside.size(), false);
        auto resolve = [&](const ClipRef& r, OBJECT* from, const char* role) -> OBJECT* {
            if (r.kind == CR_INSIDE) {
                OBJECT* to = r.index >= 0 && r.index < (int)made.size() ? made[r.index] : nullptr;
                if (!to)
                    ilog_printf("Paste: the %s of %s was left out (past the map's edge): dropped\n", role,
                                object_text(from).c_str());
                return to;
            }
            if (r.kind != CR_OUTSIDE || r.index < 0 || r.index >= (int)clip.outside.size()) return nullptr;
            const ClipOutside& p = clip.outside[r.index];
            // The places are squares and indexes of one particular map. On another map, or in
            // another project, they would point at unrelated objects.
            if (!same_map) {
                ilog_printf("Paste: the %s of %s is an object of map %d: dropped\n", role, object_text(from).c_str(),
                            clip.map);
                return nullptr;
            }
            if (!looked[r.index]) {
                looked[r.index] = true;
                found[r.index] = find_place(p);
            }
            if (!found[r.index])
                ilog_printf("Paste: the %s of %s (%s at %d,%d) is no longer there: dropped\n", role,
                            object_text(from).c_str(), p.type.c_str(), p.x, p.y);
            return found[r.index];
        };
        // Runs only when all objects exist, since a reference may name one later in the list.
        // Decorative lines carry no references.
        for (size_t i = 0; i < clip.objects.size(); i++) {
            OBJECT* o = made[i];
            const ClipObject& co = clip.objects[i];
            if (!o || co.decorative) continue;
            o->target = resolve(co.target, o, "target");
            o->enemy = resolve(co.enemy, o, "enemy");
            if (o->stats) {
                OBJECT* owner = resolve(co.owner, o, "owner");
                // Written only when it changes: OB_StatsToWrite gives the object its own copy of a
                // shared record, which would be wasted on an equal owner.
                if (owner != o->stats->owner) OB_StatsToWrite(o)->owner = owner;
            }
            for (size_t k = 0; k < entries[i].size(); k++)
                if (entries[i][k] >= 0 && o->schedule)
                    o->schedule[entries[i][k]].target = resolve(co.schedule[k].target, o, "schedule's target");
        }
        for (size_t i = 0; i < clip.objects.size(); i++) {
            OBJECT* o = made[i];
            if (!o || !o->funcs || (o->user && o->user->decor_state == 2)) continue;
            InitFuncsFor(o, 0);
            OB_Funcs(o);
            // Set after the two calls above, so that nothing they do can replace the mark.
            if (no_stand[i]) OB_FuncsToWrite(o)->scache = -1;
        }
        // One call for each object on a square that holds something, made when all its contents
        // are in.
        for (size_t i = 0; i < clip.objects.size(); i++)
            if (made[i] && clip.objects[i].parent < 0 && made[i]->pocket) UpdatePocketCoords(made[i], made[i]->x, made[i]->y);
        window_hold_end();
    }
    DOC_Notify();
    return pasted;
}

// ---------------------------------------------------------------- the file format

namespace {

// The first line of a stamp, compared whole. The messages in CL_Read spell out this text, the 8192
// of the longest side and the 64 of the path by hand, so they must be changed along with these
// values.
const char kMagic[] = "KOB STAMP 1";
constexpr long kMaxSide = YTAB_ROWS;
constexpr long kMaxSquares = MAP_MAXSQUARES;
constexpr int kMaxPath = 64;

// A text for a line of the file: what a line cannot hold (a line feed, a control character but
// the tab) becomes a space; tabs stay, so that the reader gets back the text it read.
std::string line_text(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (((unsigned char)c < 32 && c != '\t') || c == 127) c = ' ';
    return s;
}

// Numbers in the file count from 1, which leaves 0 for no reference: object index 0 is "1",
// outside index 0 is "@1". parse_ref turns them back.
std::string ref_text(const ClipRef& r) {
    if (r.kind == CR_INSIDE) return std::to_string(r.index + 1);
    if (r.kind == CR_OUTSIDE) return "@" + std::to_string(r.index + 1);
    return "0";
}

}  // namespace

// Text lines with three binary blocks among them, in the fixed order that CL_Read demands. Each
// block is announced with its length in bytes and followed by a line feed.
std::string CL_Write(const Clip& c) {
    std::string out;
    size_t n = (size_t)c.w * c.h;
    out.reserve(64 + n * 4 + c.objects.size() * 64);
    out += kMagic;
    out += "\nsize " + std::to_string(c.w) + " " + std::to_string(c.h) + "\n";
    out += "from " + std::to_string(c.map) + " " + line_text(c.project) + "\n";
    out += "tiles " + std::to_string(n * 2) + "\n";
    for (size_t i = 0; i < n; i++) {
        // Two bytes a tile, the low one first, whatever the machine: tile 300 is 0x12c and is
        // written as 2c 01. A grid that is too short is filled with zeros, here and below, so that
        // the length announced is right.
        uint16_t t = i < c.tiles.size() ? c.tiles[i] : 0;
        out += (char)(t & 0xff);
        out += (char)(t >> 8);
    }
    out += "\nroof " + std::to_string(n) + "\n";
    out.append((const char*)c.roof.data(), std::min(n, c.roof.size()));
    out.append(n - std::min(n, c.roof.size()), '\0');
    out += "\nlights " + std::to_string(n) + "\n";
    out.append((const char*)c.light.data(), std::min(n, c.light.size()));
    out.append(n - std::min(n, c.light.size()), '\0');
    out += "\nobjects " + std::to_string(c.objects.size()) + " " + std::to_string(c.outside.size()) + "\n";
    for (const ClipOutside& p : c.outside) {
        out += "outside " + p.type + " at " + std::to_string(p.x) + " " + std::to_string(p.y) + " path ";
        // Path 2, 1 is written as "2.1".
        for (size_t k = 0; k < p.path.size(); k++) out += (k ? "." : "") + std::to_string(p.path[k]);
        out += "\n";
    }
    for (size_t i = 0; i < c.objects.size(); i++) {
        const ClipObject& o = c.objects[i];
        if (o.decorative) {
            // A decorative line bears no number but still counts as one: after two of them the
            // next block is "object 3".
            out += "decorative " + o.type + " at " + std::to_string(o.x) + " " + std::to_string(o.y) + "\n";
            continue;
        }
        out += "object " + std::to_string(i + 1) + "\n\ttype " + o.type + "\n";
        if (o.parent >= 0)
            out += "\tinside " + std::to_string(o.parent + 1) + "\n";
        else
            out += "\tat " + std::to_string(o.x) + " " + std::to_string(o.y) + "\n";
        // The value runs to the end of the line, so it may hold spaces.
        for (const auto& kv : o.keys) out += "\t" + kv.first + " " + kv.second + "\n";
        if (o.target.kind) out += "\ttarget " + ref_text(o.target) + "\n";
        if (o.enemy.kind) out += "\tenemy " + ref_text(o.enemy) + "\n";
        if (o.owner.kind) out += "\tstats->owner " + ref_text(o.owner) + "\n";
        for (const ClipSchedule& s : o.schedule)
            out += "\tschedule " + std::to_string(s.hour) + " " + std::to_string(s.minute) + " " + s.function + " " +
                   ref_text(s.target) + "\n";
    }
    out += "end\n";
    return out;
}

namespace {

// A reader of the bytes, line by line, with the binary blocks.
struct Reader {
    // A reference, not a copy: the bytes must outlive the Reader, and the data handed out by block
    // points into them.
    const std::string& b;
    size_t pos = 0;
    // Counts the text lines read through next; a binary block adds nothing, whatever line feeds it
    // contains.
    int line = 0;
    std::string why;

    explicit Reader(const std::string& bytes) : b(bytes) {}

    bool fail(const std::string& what) {
        // The first reason is kept, being the closest to the cause. The result is always false, so
        // that a caller can return it directly.
        if (why.empty()) why = "line " + std::to_string(line) + ": " + what;
        return false;
    }
    // The next line without its line feed; false at the end or for a line without one.
    bool next(std::string* out) {
        line++;
        if (pos >= b.size()) return fail("the file ends too early");
        size_t nl = b.find('\n', pos);
        if (nl == std::string::npos) return fail("the last line has no line feed (the file is cut short)");
        if (nl - pos > 1024) return fail("a line longer than 1024 characters");
        out->assign(b, pos, nl - pos);
        pos = nl + 1;
        for (char ch : *out)
            if (((unsigned char)ch < 32 && ch != '\t') || ch == 127) return fail("a control character in a text line");
        return true;
    }
    // n bytes of a block, then its line feed.
    bool block(size_t n, const char** data) {
        // pos never passes the end of the bytes, so the subtraction cannot wrap; the one more is
        // the line feed after the block.
        if (b.size() - pos < n + 1) return fail("the block is shorter than its line says (the file is cut short)");
        *data = b.data() + pos;
        pos += n;
        if (b[pos] != '\n') return fail("no line feed after the block");
        pos++;
        return true;
    }
};

// Words split at spaces and tabs.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
        if (i >= s.size()) break;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') j++;
        w.push_back(s.substr(i, j - i));
        i = j;
    }
    return w;
}

// A whole decimal number within [lo, hi].
bool number(const std::string& s, long lo, long hi, long* v) {
    // "+5", "5x" and a lone "-" are refused, while "007" is 7. The value is written only on
    // success.
    if (s.empty() || s.size() > 12) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); k++)
        if (s[k] < '0' || s[k] > '9') return false;
    long n = strtol(s.c_str(), nullptr, 10);
    if (n < lo || n > hi) return false;
    *v = n;
    return true;
}

bool name_word(const std::string& s, size_t most) {
    if (s.empty() || s.size() > most) return false;
    for (char ch : s)
        if (ch == ' ' || ch == '\t') return false;
    return true;
}

// A line "key rest": the key and the text after the one space that follows it.
void key_value(const std::string& line, std::string* key, std::string* value) {
    // "\tname big red door" gives "name" and "big red door". A line with the key alone, or with
    // nothing after its space, gives an empty value, as for a cleared function.
    size_t i = 0;
    while (i < line.size() && line[i] == '\t') i++;
    size_t sp = line.find(' ', i);
    if (sp == std::string::npos) {
        *key = line.substr(i);
        value->clear();
    } else {
        *key = line.substr(i, sp - i);
        *value = line.substr(sp + 1);
    }
}

// The keys that CL_Read accepts as whole numbers. A key added to object_keys and apply_key must be
// entered here or in the tests of CL_Read too, or files holding it are refused.
const char* const kNumberKeys[] = {"curdir", "z", "tag", "light", "stats->hp", "stats->dex", "stats->str",
                                   "stats->intel", "stats->weight", "stats->quantity", "stats->armour",
                                   "stats->damage", "stats->tick", "stats->karma", "stats->bulk", "stats->range",
                                   "stats->speed", "stats->level", "stats->radius"};
// funcs->talk is not among them: it is a file name, with a longer limit of its own.
const char* const kFunctionKeys[] = {"funcs->use", "funcs->kill", "funcs->look", "funcs->stand", "funcs->hurt",
                                     "funcs->init", "funcs->resurrect", "funcs->wield", "funcs->horror",
                                     "funcs->attack"};

bool one_of(const std::string& k, const char* const* list, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (k == list[i]) return true;
    return false;
}

// A reference "0", "j" (object j) or "@k" (outside k); the numbers are checked once all is read.
bool parse_ref(const std::string& s, ClipRef* r) {
    long v;
    // "@3" is outside index 2, "3" is object index 2 and "0" is none; "@0" is refused.
    if (!s.empty() && s[0] == '@') {
        if (!number(s.substr(1), 1, INT_MAX, &v)) return false;
        r->kind = CR_OUTSIDE;
        r->index = (int)(v - 1);
        return true;
    }
    if (!number(s, 0, INT_MAX, &v)) return false;
    r->kind = v ? CR_INSIDE : CR_NONE;
    r->index = v ? (int)(v - 1) : 0;
    return true;
}

}  // namespace

// Accepts only what follows the format of CL_Write exactly, and names the line at fault in *why.
// The piece is built in a local Clip and moved to *out at the very end, so a failed read leaves
// *out as it was.
bool CL_Read(const std::string& bytes, Clip* out, std::string* why) {
    Reader rd(bytes);
    Clip c;
    std::string l;
    long v1, v2;
    auto done = [&](bool ok) {
        if (!ok && why) *why = rd.why.empty() ? "not a stamp" : rd.why;
        return ok;
    };
    if (!rd.next(&l)) return done(false);
    if (l != kMagic) return done(rd.fail("not a stamp (the first line is not \"KOB STAMP 1\")"));
    if (!rd.next(&l)) return done(false);
    std::vector<std::string> w = words(l);
    if (w.size() != 3 || w[0] != "size" || !number(w[1], 1, kMaxSide, &v1) || !number(w[2], 1, kMaxSide, &v2))
        return done(rd.fail("the size is not \"size <w> <h>\" with each from 1 to 8192"));
    // Each side may be within its limit while the product is not, so the squares are checked as
    // well.
    if (v1 * v2 > kMaxSquares) return done(rd.fail("more squares than a map can have"));
    c.w = (int)v1;
    c.h = (int)v2;
    const size_t n = (size_t)c.w * c.h;
    if (!rd.next(&l)) return done(false);
    if (l.compare(0, 5, "from ") != 0) return done(rd.fail("no \"from <map> <project>\" line"));
    {
        std::string rest = l.substr(5);
        size_t sp = rest.find(' ');
        if (sp == std::string::npos || !number(rest.substr(0, sp), 0, 9999, &v1))
            return done(rd.fail("the \"from\" line is not \"from <map> <project>\""));
        c.map = (int)v1;
        // The rest of the line, since the project's name may contain spaces.
        c.project = rest.substr(sp + 1);
    }
    // The three grids.
    const char* data = nullptr;
    struct Grid {
        const char* name;
        size_t bytes;
    };
    const Grid grids[] = {{"tiles", n * 2}, {"roof", n}, {"lights", n}};
    for (const Grid& g : grids) {
        if (!rd.next(&l)) return done(false);
        w = words(l);
        if (w.size() != 2 || w[0] != g.name) return done(rd.fail(std::string("no \"") + g.name + "\" line"));
        // The length is compared as text with the one worked out from the size, so the number in
        // the file never decides how much is read.
        if (w[1] != std::to_string(g.bytes))
            return done(rd.fail(std::string("the ") + g.name + " block of a " + std::to_string(c.w) + " x " +
                                std::to_string(c.h) + " piece has " + std::to_string(g.bytes) + " bytes"));
        if (!rd.block(g.bytes, &data)) return done(false);
        const unsigned char* u = (const unsigned char*)data;
        // The first letters, t, r and l, tell the three grids apart.
        if (g.name[0] == 't') {
            c.tiles.resize(n);
            for (size_t i = 0; i < n; i++) c.tiles[i] = (uint16_t)(u[2 * i] | u[2 * i + 1] << 8);
        } else {
            (g.name[0] == 'r' ? c.roof : c.light).assign(u, u + n);
        }
    }
    if (!rd.next(&l)) return done(false);
    w = words(l);
    long nobj, nout;
    // The two counts are only compared with what is read; no memory is set aside from them.
    if (w.size() != 3 || w[0] != "objects" || !number(w[1], 0, INT_MAX / 2, &nobj) || !number(w[2], 0, INT_MAX / 2, &nout))
        return done(rd.fail("no \"objects <n> <m>\" line"));
    for (long k = 0; k < nout; k++) {
        if (!rd.next(&l)) return done(false);
        w = words(l);
        ClipOutside p;
        // A valid line is "outside chest at 12 5 path 2.1", which has seven words.
        if (w.size() != 7 || w[0] != "outside" || !name_word(w[1], 63) || w[2] != "at" ||
            !number(w[3], 0, kMaxSide - 1, &v1) || !number(w[4], 0, kMaxSide - 1, &v2) || w[5] != "path")
            return done(rd.fail("not \"outside <type> at <x> <y> path <i>[.<i>...]\""));
        p.type = w[1];
        p.x = (int)v1;
        p.y = (int)v2;
        size_t i = 0;
        const std::string& path = w[6];
        // The loop also runs with i at the very end, so that "2." yields an empty last index,
        // which number refuses.
        while (i <= path.size()) {
            size_t dot = path.find('.', i);
            if (dot == std::string::npos) dot = path.size();
            long idx;
            if (!number(path.substr(i, dot - i), 0, 1 << 24, &idx) || p.path.size() >= (size_t)kMaxPath)
                return done(rd.fail("a bad path (indexes from 0, at most 64 of them)"));
            p.path.push_back((int)idx);
            i = dot + 1;
        }
        c.outside.push_back(p);
    }
    // The objects, then "end".
    ClipObject* cur = nullptr;
    bool placed = false;
    auto close_block = [&]() -> bool {
        // A block must have said where it stands before the next one or "end" begins.
        if (cur && !placed) return rd.fail("object " + std::to_string(c.objects.size()) + " has no \"at\" or \"inside\" line");
        cur = nullptr;
        return true;
    };
    for (;;) {
        if (!rd.next(&l)) return done(false);
        // A leading tab makes a line part of the current object; any other line closes that
        // object.
        bool indented = !l.empty() && l[0] == '\t';
        if (!indented) {
            if (!close_block()) return done(false);
            w = words(l);
            if (l == "end") break;
            if ((long)c.objects.size() >= nobj)
                return done(rd.fail("more objects than the \"objects\" line says"));
            if (w.size() == 2 && w[0] == "object") {
                // The numbers must run without gaps and count the decorative lines too, since
                // references and "inside" use them as indexes.
                if (w[1] != std::to_string(c.objects.size() + 1))
                    return done(rd.fail("object " + w[1] + " is not numbered " + std::to_string(c.objects.size() + 1)));
                c.objects.emplace_back();
                cur = &c.objects.back();
                placed = false;
                std::string key, value;
                if (!rd.next(&l)) return done(false);
                key_value(l, &key, &value);
                if (l.empty() || l[0] != '\t' || key != "type" || !name_word(value, 63))
                    return done(rd.fail("an object's first line is not \"type <template>\""));
                cur->type = value;
                continue;
            }
            if (w.size() == 5 && w[0] == "decorative" && name_word(w[1], 63) && w[2] == "at" &&
                number(w[3], 0, c.w - 1, &v1) && number(w[4], 0, c.h - 1, &v2)) {
                ClipObject d;
                d.type = w[1];
                d.decorative = true;
                d.x = (int)v1;
                d.y = (int)v2;
                c.objects.push_back(d);
                continue;
            }
            return done(rd.fail("neither an object, a decoration nor \"end\""));
        }
        if (!cur) return done(rd.fail("a key that belongs to no object"));
        std::string key, value;
        key_value(l, &key, &value);
        w = words(value);
        if (key == "at") {
            if (placed || w.size() != 2 || !number(w[0], 0, c.w - 1, &v1) || !number(w[1], 0, c.h - 1, &v2))
                return done(rd.fail("not \"at <x> <y>\" inside the piece, once"));
            cur->x = (int)v1;
            cur->y = (int)v2;
            placed = true;
        } else if (key == "inside") {
            long k = (long)c.objects.size();  // this object's number
            // Only a lower number is accepted, so containers precede their contents, as CL_Paste
            // needs, and no ring can arise. Object 1 can be inside nothing: its range 1 to 0 is
            // empty.
            if (placed || w.size() != 1 || !number(w[0], 1, k - 1, &v1) || c.objects[v1 - 1].decorative)
                return done(rd.fail("\"inside\" names no earlier object block"));
            cur->parent = (int)(v1 - 1);
            placed = true;
        } else if (key == "target" || key == "enemy" || key == "stats->owner") {
            ClipRef r;
            if (w.size() != 1 || !parse_ref(w[0], &r)) return done(rd.fail("a bad reference \"" + value + "\""));
            (key == "target" ? cur->target : key == "enemy" ? cur->enemy : cur->owner) = r;
        } else if (key == "schedule") {
            ClipSchedule s;
            // Hour and minute must fit a byte, as the paste stores them in one. The function must
            // be a single word, "-" for none.
            if (w.size() != 4 || !number(w[0], 0, 254, &v1) || !number(w[1], 0, 255, &v2) || !name_word(w[2], 32) ||
                !parse_ref(w[3], &s.target) || cur->schedule.size() >= (size_t)SCHEDULE_ENTRIES)
                return done(rd.fail("not \"schedule <hour> <minute> <function> <reference>\" (at most 24)"));
            s.hour = (int)v1;
            s.minute = (int)v2;
            s.function = w[2];
            cur->schedule.push_back(s);
        } else if (one_of(key, kNumberKeys, sizeof kNumberKeys / sizeof *kNumberKeys)) {
            // The direction is one of 0 to 3; the other numbers may be any that fits an int.
            long lo = key == "curdir" ? 0 : INT_MIN, hi = key == "curdir" ? 3 : INT_MAX;
            if (w.size() != 1 || !number(w[0], lo, hi, &v1)) return done(rd.fail("a bad number for " + key));
            cur->keys.push_back({key, w[0]});
        } else if (key == "name" || key == "labels->location") {
            // 31 characters and a terminating zero fill a 32-byte slot.
            if (value.size() > 31) return done(rd.fail(key + " longer than 31 characters"));
            cur->keys.push_back({key, value});
        } else if (key == "activity" || one_of(key, kFunctionKeys, sizeof kFunctionKeys / sizeof *kFunctionKeys)) {
            // The activity needs exactly one word, "-" for none, while a funcs key may be empty to
            // clear the function.
            if (value.size() > 31 || w.size() > 1 || (key == "activity" && w.size() != 1))
                return done(rd.fail("a bad function name for " + key));
            cur->keys.push_back({key, value});
        } else if (key == "funcs->talk") {
            if (value.size() > 127 || w.size() > 1) return done(rd.fail("a bad file name for funcs->talk"));
            cur->keys.push_back({key, value});
        } else {
            return done(rd.fail("\"" + key + "\" is no key of an object"));
        }
    }
    if ((long)c.objects.size() != nobj)
        return done(rd.fail("fewer objects than the \"objects\" line says"));
    if (rd.pos != bytes.size()) {
        // Makes the message name the line after "end".
        rd.line++;
        return done(rd.fail("something after \"end\""));
    }
    // Every reference names something.
    auto ok_ref = [&](const ClipRef& r) {
        // Checked after the last object because references may point forward. A decorative line
        // cannot be meant: the paste may turn it into a shared decoration, which leaves no object
        // to refer to.
        if (r.kind == CR_INSIDE) return r.index >= 0 && r.index < (int)c.objects.size() && !c.objects[r.index].decorative;
        if (r.kind == CR_OUTSIDE) return r.index >= 0 && r.index < (int)c.outside.size();
        return true;
    };
    for (size_t i = 0; i < c.objects.size(); i++) {
        const ClipObject& o = c.objects[i];
        bool ok = ok_ref(o.target) && ok_ref(o.enemy) && ok_ref(o.owner);
        for (const ClipSchedule& s : o.schedule) ok = ok && ok_ref(s.target);
        if (!ok) {
            rd.why = "object " + std::to_string(i + 1) + " refers to an object the file does not have";
            return done(false);
        }
    }
    *out = std::move(c);
    return true;
}

// ---------------------------------------------------------------- writing files

int CL_WriteFile(const std::string& path, const std::string& bytes) {
    // The bytes go to a new file beside the target, which then takes the target's name in one
    // step. A reader thus finds the old file or the whole new one. The process number keeps two
    // running programs from using the same temporary name.
    std::string tmp = path + "." + std::to_string((long)getpid()) + ".tmp";
    // A file of that name may be left from an earlier run that did not finish.
    if (int e = isafe_remove(tmp.c_str())) return e;
    IWFILE w;
    if (int e = iw_create_new(&w, tmp.c_str())) return e;
    iw_write(&w, bytes.data(), (long)bytes.size());
    if (int e = iw_close(&w)) {
        iw_discard(&w);
        return e;
    }
    if (int e = isafe_rename(tmp.c_str(), path.c_str())) {
        unlink(tmp.c_str());
        return e;
    }
    // Done last, as it concerns the folder entry that the rename changed. If it fails, the error
    // is returned although the new file already stands at path.
    return isafe_syncdir(path.c_str());
}

namespace {

// Reads a whole regular file (not through a link); 0 or the reason.
int read_file(const std::string& path, std::string* out) {
    // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a symbolic link;
    // reason has words for that.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    // Asked of the open descriptor, so the answer is about the very file that is read next.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return EINVAL;
    }
    // The largest piece: four bytes a square of the largest map, and its objects.
    if (st.st_size > 4 * (off_t)MAP_MAXSQUARES + (64 << 20)) {
        close(fd);
        return EFBIG;
    }
    out->resize((size_t)st.st_size);
    size_t got = 0;
    while (got < out->size()) {
        ssize_t r = read(fd, &(*out)[got], out->size() - got);
        // A read interrupted by a signal is tried again. The end of the file or an error ends the
        // loop with what has arrived, and CL_Read refuses a text cut short because its end is
        // missing.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += (size_t)r;
    }
    close(fd);
    out->resize(got);
    return 0;
}

// Makes a folder (not a link to one); 0 or the reason.
int real_folder(const std::string& dir) {
    // The result is ignored because lstat decides: a folder that is already there is fine, and one
    // that could not be made shows up as missing. Only the last level is made, so the parent must
    // exist.
    mkdir(dir.c_str(), 0777);
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return ELOOP;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string reason(int e) {
    if (e == ELOOP) return "it is a symbolic link";
    return strerror(e);
}

// ---------------------------------------------------------------- the clipboard

Clip held;              // this run's clipboard
// False until CB_Set or a successful CB_Get has put something in held.
bool holding = false;
// What identifies one state of a file: its device and inode, size and time of change. A file
// replaced by renaming, as CL_WriteFile does, normally shows at least a new inode.
struct FileMark {
    // False stands for no file; two such marks are equal.
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_ns = 0;
    bool operator==(const FileMark& o) const {
        return known == o.known && dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns;
    }
};
FileMark seen;          // the file as this run last read or wrote it
FileMark refused;       // the file as it was when it could not be read (reported once)

FileMark mark_of(const std::string& path) {
    FileMark m;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return m;
    m.known = true;
    m.dev = st.st_dev;
    m.ino = st.st_ino;
    m.size = st.st_size;
    // Nanoseconds in one number, so that two writes within a second can be told apart where the
    // file system keeps such times.
    m.mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return m;
}

std::string home_dir() {
    char home[1024];
    ihome(home);
    return home;
}

}  // namespace

// One file for each project under the home folder, so that several runs of the program on one
// project share a clipboard.
std::string CB_Path() {
    char name[128];
    project_dir_name(projectname, name, sizeof name);
    return home_dir() + "clipboard/" + name + ".stamp";
}

bool CB_Set(const Clip& clip, std::string* why) {
    // Kept in memory before the file is tried: if writing fails, copy and paste still work within
    // this run.
    held = clip;
    holding = true;
    std::string path = CB_Path();
    int e = real_folder(home_dir() + "clipboard");
    if (!e) e = CL_WriteFile(path, CL_Write(clip));
    // Marks the file as seen after the write, so that CB_Get does not read back this run's own
    // piece. After a failure it marks whatever is there, so that an older file does not replace
    // what was just copied.
    seen = mark_of(path);
    if (e) {
        if (why) *why = "cannot write " + path + ": " + reason(e);
        ilog_printf("The clipboard was not written: cannot write %s: %s\n", path.c_str(), reason(e).c_str());
        return false;
    }
    return true;
}

// Gives the newest piece, reading the file only when its mark differs from both seen and refused.
// The pointer is to held itself and its contents change with the next copy or newly read file.
// Null means that the clipboard is empty.
const Clip* CB_Get() {
    std::string path = CB_Path();
    // Taken before the read: if the file changes meanwhile, its new mark will not equal this one
    // and the next call reads it again.
    FileMark now = mark_of(path);
    if (now.known && !(now == seen) && !(now == refused)) {
        std::string bytes, why;
        int e = read_file(path, &bytes);
        Clip c;
        if (!e && CL_Read(bytes, &c, &why)) {
            held = std::move(c);
            holding = true;
            seen = now;
        } else {
            // The piece held so far stays in use, and the same unreadable file is neither read nor
            // reported a second time.
            refused = now;
            ilog_printf("The clipboard file %s cannot be read: %s\n", path.c_str(), e ? reason(e).c_str() : why.c_str());
        }
    }
    return holding && !held.empty() ? &held : nullptr;
}

// Forgets the marks as well, so the next CB_Get reads the file if there is one.
void cb_reset() {
    held = Clip();
    holding = false;
    seen = FileMark();
    refused = FileMark();
}

// ---------------------------------------------------------------- stamps

namespace {
// Inside the project's folder when that exists, otherwise relative to the working directory.
std::string stamps_folder() {
    std::string project = path_is_dir(projectname) ? std::string(projectname) + "/" : "";
    return project + "stamps";
}
}  // namespace

bool ST_NameOk(const std::string& name) {
    // With neither "/" nor "." allowed, a name cannot lead out of the stamps folder.
    if (name.empty() || name.size() > 40) return false;
    for (char ch : name)
        if (!isalnum((unsigned char)ch) && ch != '-' && ch != '_') return false;
    return true;
}

std::string ST_Path(const std::string& name) { return stamps_folder() + "/" + name + ".stamp"; }

int ST_Exists(const std::string& name) {
    struct stat st;
    // lstat does not follow links, so a link of that name counts as existing too.
    return ST_NameOk(name) && lstat(ST_Path(name).c_str(), &st) == 0;
}

// A stamp of the same name is replaced without asking; ST_Exists lets the caller find out
// beforehand.
bool ST_Save(const std::string& name, const Clip& clip, std::string* why) {
    if (!ST_NameOk(name)) {
        if (why) *why = "a stamp's name has 1 to 40 letters, digits, \"-\" and \"_\"";
        return false;
    }
    std::string path = ST_Path(name);
    int e = real_folder(stamps_folder());
    if (!e) e = CL_WriteFile(path, CL_Write(clip));
    if (e) {
        if (why) *why = "cannot write " + path + ": " + reason(e);
        ilog_printf("The stamp was not saved: cannot write %s: %s\n", path.c_str(), reason(e).c_str());
        return false;
    }
    ilog_printf("Stamp %s saved (%d x %d squares, %d objects)\n", path.c_str(), clip.w, clip.h, (int)clip.objects.size());
    return true;
}

bool ST_Load(const std::string& name, Clip* clip, std::string* why) {
    std::string path = ST_Path(name);
    // Tested before the file is touched. On any failure *clip keeps its contents, as CL_Read
    // changes it only on success.
    if (!ST_NameOk(name)) {
        if (why) *why = "no stamp is named \"" + name + "\"";
        return false;
    }
    std::string bytes, reason_text;
    int e = read_file(path, &bytes);
    if (e) {
        if (why) *why = path + ": " + reason(e);
        return false;
    }
    if (!CL_Read(bytes, clip, &reason_text)) {
        if (why) *why = path + ": " + reason_text;
        return false;
    }
    return true;
}

std::vector<std::string> ST_List() {
    std::vector<std::string> names;
    std::string dir = stamps_folder();
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string f = e->d_name;
        // "tower.stamp" gives "tower". A file named just ".stamp" has six characters and is passed
        // over, as it would leave an empty name.
        if (f.size() <= 6 || f.compare(f.size() - 6, 6, ".stamp") != 0) continue;
        std::string name = f.substr(0, f.size() - 6);
        struct stat st;
        // Lists only what ST_Load could open: a permitted name and a regular file, not a link.
        if (!ST_NameOk(name) || lstat((dir + "/" + f).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(name);
    }
    closedir(d);
    // readdir gives no particular order. The sort goes by bytes, so capitals come before small
    // letters.
    std::sort(names.begin(), names.end());
    return names;
}
