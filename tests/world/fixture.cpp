/*
 * Builds a small world by hand for each test and takes it down again. SetUp resets the libraries,
 * starts a log in a temporary directory, then fills sprites, sequences, tiles, templates and an
 * empty map in that order, since each table points into the ones before it. The helpers place
 * objects in that world and read back its chains, its lists and its log. Sprites, sequences and
 * tiles are static arrays, while the templates are allocated and TearDown must free them.
 */
#include "fixture.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "editor/editor.h"
#include "world/internal.h"

namespace {

struct SpriteDef {
    const char* name;
    int w, h;
};
// S_SMALL 32 x 32, S_SMALL2 20 x 30, S_WIDE 70 x 32 (3 x 1), S_TALL 32 x 64 (1 x 2), S_BIG 64 x 64.
const SpriteDef kSprites[] = {{"small", 32, 32}, {"small2", 20, 30}, {"wide", 70, 32}, {"tall", 32, 64},
                              {"big", 64, 64}};
// Must equal the number of rows in kSprites, whose order must follow the S_ constants in the
// header.
const int kSeqs = 5;

SPRITE sprites[kSeqs + 1];
SEQUENCE seqs[kSeqs + 1];
// One frame each, followed by a null that ends the list.
SPRITE* frames[kSeqs][2];
TILE tiles[4];
char tilename[3][8] = {"grass", "wall", "water"};
// Eight bytes hold "small2" and its terminator. A name of more than 7 characters would be cut by
// snprintf in SetUp.
char seqname[kSeqs][8];

struct TemplateDef {
    const char* name;
    uint32_t flags;
    int n, e, s, w;  // sequences facing north, east, south, west
};
// A row's position matters: SetUp derives hit points and light from it, so "chest" at index 2 gets
// hp 12 and light 2. Inserting a row shifts those values for the rows after it.
const TemplateDef kTemplates[] = {
    {"rock", IS_SOLID, S_SMALL, S_SMALL, S_SMALL, S_SMALL},
    {"coin", IS_QUANTITY, S_SMALL, S_SMALL, S_SMALL, S_SMALL},
    {"chest", IS_CONTAINER | IS_FIXED, S_SMALL, S_SMALL, S_SMALL, S_SMALL},
    {"bag", IS_CONTAINER, S_SMALL, S_SMALL, S_SMALL, S_SMALL},
    {"guard", IS_PERSON | IS_SOLID, S_SMALL, S_SMALL2, S_SMALL, S_SMALL2},
    {"cart", IS_SOLID, S_TALL, S_WIDE, S_TALL, S_WIDE},   // large: 1 x 2 facing N/S, 3 x 1 facing E/W
    {"table", IS_SOLID, S_BIG, S_BIG, S_BIG, S_BIG},      // large 2 x 2
    {"lever", IS_SYSTEM, S_SMALL, S_SMALL, S_SMALL, S_SMALL},
    {"boat", IS_BOAT, S_SMALL, S_SMALL, S_SMALL, S_SMALL},
    {"ghost", IS_SHADOW, S_SMALL, S_SMALL, S_SMALL, S_SMALL},
    {"flower", 0, S_SMALL, S_SMALL, S_SMALL, S_SMALL},
};
const int kTemplatesN = sizeof kTemplates / sizeof kTemplates[0];

// Writable arrays shared by all templates. They are not allocated, so TearDown leaves them alone.
char description[] = "A test object";
char shortdesc[] = "thing";
char rank[] = "captain";

}  // namespace

void World::SetUp() {
    world_reset_for_tests();
    vash_reset_for_tests();
    edtest::throw_stops();
    // mkdtemp replaces the X characters in place, so the name has to be a writable array.
    char buf[] = "/tmp/h6worldXXXXXX";
    logpath = std::string(mkdtemp(buf)) + "/bootlog.txt";
    ilog_start(logpath.c_str(), (logpath + ".prv").c_str());
    in_editor = 1;
    VSW = VSH = 8;
    mapx = mapy = 0;
    debug_act = 0;

    for (int i = 0; i < kSeqs; i++) {
        sprites[i] = SPRITE{};
        sprites[i].name = (char*)kSprites[i].name;
        sprites[i].w = kSprites[i].w;
        sprites[i].h = kSprites[i].h;
        frames[i][0] = &sprites[i];
        frames[i][1] = nullptr;
        seqs[i] = SEQUENCE{};
        snprintf(seqname[i], sizeof seqname[i], "%s", kSprites[i].name);
        seqs[i].name = seqname[i];
        seqs[i].frame = frames[i];
        seqs[i].frames = 1;
        // Sequence 3, for example, gets x 3 and y 30.
        seqs[i].x = i;        // offsets tell the sequences apart
        seqs[i].y = 10 * i;
    }
    SPlist = sprites;
    SPtot = kSeqs;
    SQlist = seqs;
    SQtot = kSeqs;

    // Indexed by T_GRASS, T_WALL and T_WATER.
    const int tileflags[3] = {0, IS_SOLID, IS_WATER};
    for (int i = 0; i < 3; i++) {
        tiles[i] = TILE{};
        tiles[i].name = tilename[i];
        tiles[i].flags = tileflags[i];
        tiles[i].form = &seqs[S_SMALL];
    }
    TIlist = tiles;
    TItot = 3;

    CHtot = kTemplatesN;
    // M_get zeroes the block, so the fields not set below, such as wield and schedule, start out
    // null.
    CHlist = (OBJECT*)M_get(CHtot, sizeof(OBJECT));
    for (int i = 0; i < CHtot; i++) {
        OBJECT* t = &CHlist[i];
        const TemplateDef& d = kTemplates[i];
        t->name = (char*)d.name;
        t->flags = d.flags;
        t->flags2 = 0x5A;
        t->dir[NORTH] = (int16_t)d.n;
        t->dir[EAST] = (int16_t)d.e;
        t->dir[SOUTH] = (int16_t)d.s;
        t->dir[WEST] = (int16_t)d.w;
        // Each template owns its own name and record blocks, which is what allows TearDown to free
        // them one by one.
        t->personalname = (char*)M_get(32, 1);
        strcpy(t->personalname, "-");
        t->stats = (STATS*)M_get(1, sizeof(STATS));
        t->maxstats = (STATS*)M_get(1, sizeof(STATS));
        t->funcs = (FUNCS*)M_get(1, sizeof(FUNCS));
        t->user = (USEDATA*)M_get(1, sizeof(USEDATA));
        t->labels = (LABELS*)M_get(1, sizeof(LABELS));
        t->labels->rank = rank;
        t->labels->race = t->labels->party = NOTHING;
        t->activity = -1;
        t->desc = description;
        t->shortdesc = shortdesc;
        t->stats->hp = 10 + i;
        t->stats->str = 3;
        t->stats->npcflags = 0x100;
        t->maxstats->hp = 0;      // takes stats->hp
        t->maxstats->str = 9;     // kept
        t->maxstats->speed = 4;
        t->light = i;
        strcpy(t->funcs->use, "use_it");
        t->funcs->ucache = 7;
        OB_Funcs(t);
    }
    Init_Lookups();

    curmap = &worldcache;
    curmap->version = 0xF15E0005;
    curmap->width = 40;
    curmap->height = 30;
    // 1200 squares, stored row by row. M_get clears them, so each square starts with tile 0, which
    // is grass, and without objects.
    long n = 40 * 30;
    curmap->tiles = (uint16_t*)M_get(n, 2);
    curmap->objects = (OBJECT**)M_get(n, sizeof(OBJECT*));
    curmap->roof = (unsigned char*)M_get(n, 1);
    curmap->light = (unsigned char*)M_get(n, 1);
    // An object with no square of its own to stand on hangs on this one's chain.
    curmap->anchor = (OBJECT*)M_get(1, sizeof(OBJECT));
    curmap->anchor->name = (char*)ANCHOR_NAME;
    curmap->anchor->flags = IS_ON;
    // Start of each row in the square arrays: ytab[2] is 80, so square (3, 2) has index 83. The
    // helpers rely on this table.
    for (int y = 0; y < 30; y++) ytab[y] = y * 40;
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
}

void World::TearDown() {
    // Cleared first, so nothing throws out of the teardown.
    vash_exit_hook = nullptr;
    vash_reset_for_tests();
    unlink(logpath.c_str());
    world_reset_for_tests();
    // The templates made by SetUp, once no object shares their records.
    for (int i = 0; i < CHtot; i++) {
        OBJECT* t = &CHlist[i];
        // Some of these pointers are null, and M_free treats null as a fatal error, hence the test
        // before each call.
        for (void* record : {(void*)t->personalname, (void*)t->stats, (void*)t->maxstats, (void*)t->funcs,
                             (void*)t->user, (void*)t->labels, (void*)t->wield, (void*)t->schedule})
            if (record) M_free(record);
    }
    M_free(CHlist);
    CHlist = nullptr;
    CHtot = 0;
    rmdir(logpath.substr(0, logpath.rfind('/')).c_str());
}

// Before the first log line there is no file yet, and the result is then an empty string.
std::string World::log(bool clear) {
    std::ifstream f(logpath);
    std::stringstream s;
    s << f.rdbuf();
    if (clear) {
        // Opening the file with trunc empties it, and the temporary closes it at once. Later log
        // lines then start from an empty file.
        std::ofstream(logpath, std::ios::trunc);
    }
    return s.str();
}

// Starting the log again moves the old text to this file. After fatal() has returned, what was
// logged before the exit is therefore read here, not with log().
std::string World::previousLog() {
    std::ifstream f(logpath + ".prv");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

OBJECT* World::make(const char* type, int x, int y) {
    OBJECT* o = OB_Alloc();
    EXPECT_EQ(1, OB_Init(o, type)) << type;
    // OB_Init comes first, so that the object has its type and size when it is placed.
    MoveToMap(x, y, o);
    return o;
}

OBJECT* World::inside(const char* type, OBJECT* container) {
    OBJECT* o = OB_Alloc();
    EXPECT_EQ(1, OB_Init(o, type)) << type;
    TransferToPocket(o, container);
    return o;
}

std::vector<OBJECT*> World::chainof(OBJECT* head) {
    std::vector<OBJECT*> v;
    // The limit of 10000 ends the walk if a broken chain loops back on itself, so a test fails
    // instead of hanging.
    for (OBJECT* o = head; o && v.size() < 10000; o = o->next) v.push_back(o);
    return v;
}

std::vector<OBJECT*> World::chain(int x, int y) { return chainof(curmap->objects[x + ytab[y]]); }

int World::masterCount() {
    int n = 0;
    // The first node must have no predecessor, and each later one must point back to the node just
    // visited.
    OBJLIST* prev = nullptr;
    for (OBJLIST* l = MasterList; l; l = l->next) {
        EXPECT_EQ(prev, l->prev);
        prev = l;
        n++;
    }
    return n;
}

// Returns the template itself, not a copy: a test that changes it before calling make() changes
// the objects made afterwards. An unknown name gives null.
OBJECT* World::tmpl(const char* name) {
    int i = getnum4char(name);
    return i < 0 ? nullptr : &CHlist[i];
}

Fatal World::fatal(const std::function<void()>& body) {
    try {
        body();
    } catch (const Fatal& f) {
        // The reset has to come before the restart, because starting a log that is already started
        // is itself fatal.
        vash_reset_for_tests();
        ilog_start(logpath.c_str(), (logpath + ".prv").c_str());
        return f;
    }
    // Reached only when body returned normally. The failure is recorded without stopping the test,
    // so an empty Fatal is returned for the caller to go on with.
    ADD_FAILURE() << "expected a fatal exit";
    return Fatal{};
}
