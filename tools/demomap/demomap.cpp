// Builds the maps of the demo project (demo/demo0001.map, .mz1, .mz2, .mz3 and the same for maps 2
// and 3). Map 1: a 64 x 64 village by the sea with a house under a roof, lamps, people with
// schedules and references, a chest holding a chest holding coins, decorations, a cart, a door and
// a hidden fire trap. Its neighbours: map 2 to the east, the sea with an island, and map 3 to the
// south, the fields along the road out of the village. The shores between grass, sand and water
// are laid with the terrain's edge and corner tiles, so that every map keeps the tile links.
//
// Usage (from the directory that holds the demo project): demomap [project]
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "edit/terrain.h"
#include "editor/editor.h"
#include "mapfiles/mapfiles.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "world/world.h"

namespace {

constexpr int W = 64, H = 64;

void quiet(const char*, ...) {}

int tile(const char* name) {
    int t = getnum4tile(name);
    if (t < 0) vash_panic("demomap: unknown tile", name);
    return t;
}

void set_tile(int x, int y, const char* name) { curmap->tiles[x + ytab[y]] = (uint16_t)tile(name); }

OBJECT* make(const char* type) {
    OBJECT* o = OB_Alloc();
    if (!OB_Init(o, type)) vash_panic("demomap: unknown template", type);
    return o;
}

OBJECT* place(const char* type, int x, int y, int dir = SOUTH) {
    OBJECT* o = make(type);
    OB_SetDir(o, dir, 1);
    if (!MoveToMap(x, y, o)) vash_panic("demomap: cannot place", type);
    return o;
}

OBJECT* inside(const char* type, OBJECT* container) {
    OBJECT* o = make(type);
    MoveToPocketEnd(o, container);
    return o;
}

// A fresh, empty W x H map in curmap (the objects of the previous one are forgotten).
void new_map() {
    world_reset_for_tests();
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
    curmap->width = W;
    curmap->height = H;
    curmap->version = MAP_VERSION;
    curmap->tiles = (uint16_t*)M_get(W * H, 2);
    curmap->objects = (OBJECT**)M_get(W * H, sizeof(OBJECT*));
    curmap->roof = (unsigned char*)M_get(W * H, 1);
    curmap->light = (unsigned char*)M_get(W * H, 1);
    curmap->lightst = (unsigned char*)M_get(W * H, 1);
    curmap->anchor = (OBJECT*)M_get(1, sizeof(OBJECT));
    curmap->anchor->name = (char*)ANCHOR_NAME;
    curmap->anchor->flags = IS_ON;
    for (int y = 0; y < H; y++) ytab[y] = y * W;
}

bool save(const char* project, int number) {
    if (SaveMapFiles(number)) {
        printf("demomap: wrote %s/%s%04d.map, .mz1, .mz2, .mz3\n", project, project, number);
        return true;
    }
    fprintf(stderr, "demomap: could not write the map files of map %d of %s\n", number, project);
    return false;
}

void schedule(OBJECT* o, int entry, int hour, int minute, const char* activity, OBJECT* target) {
    SCHEDULE* s = &OB_ScheduleToWrite(o)[entry];
    s->hour = (unsigned char)hour;
    s->minute = (unsigned char)minute;
    snprintf(s->vrm, sizeof s->vrm, "%s", activity);
    s->call = getnum4PE(activity);
    s->target = target;
}

// A decoration faces the first direction (north), so that it is saved as one "decorative" line.
OBJECT* decoration(const char* type, int x, int y) {
    OBJECT* o = place(type, x, y, NORTH);
    ShrinkDecor(o);
    return o;
}

// The terrain of a square for the shores: 'g' grass, 's' sand, 'w' water, 0 for any other tile.
char terrain(int x, int y) {
    int t = curmap->tiles[x + ytab[y]];
    if (t == NO_TILE || t < 0 || t >= TItot || !TIlist[t].name) return 0;
    if (strcmp(TIlist[t].name, "grass") == 0) return 'g';
    if (strcmp(TIlist[t].name, "sand") == 0) return 's';
    if (strcmp(TIlist[t].name, "water") == 0) return 'w';
    return 0;
}

// The terrain of the corner at the top left of square (x, y): of the squares around it, the
// nearest the sea (water, then sand, then grass); 0 when none of the four is of a terrain.
char corner(const std::vector<char>& terrains, int x, int y) {
    char c = 0;
    for (int j = y - 1; j <= y; j++)
        for (int i = x - 1; i <= x; i++) {
            if (i < 0 || j < 0 || i >= W || j >= H) continue;
            char t = terrains[(size_t)(i + j * W)];
            if (t == 'w' || (t == 's' && c != 'w') || (t == 'g' && !c)) c = t;
        }
    return c;
}

// The shores of grass, sand and water, laid out square by square, blended with the terrain's edge
// and corner tiles: a square of grass that touches sand (in any of the eight directions), or of
// sand that touches water, takes the tile named by the terrains of its four corners, so that
// every neighbouring pair keeps the tile links; no other square changes. Refuses a map that still
// breaks the links after it.
void blend_shores() {
    std::vector<char> terrains((size_t)(W * H));
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) terrains[(size_t)(x + y * W)] = terrain(x, y);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            char own = terrains[(size_t)(x + y * W)];
            if (!own) continue;
            std::string code = {corner(terrains, x, y), corner(terrains, x + 1, y), corner(terrains, x, y + 1),
                                corner(terrains, x + 1, y + 1)};
            if (code == std::string(4, own)) continue;
            set_tile(x, y, code.c_str());
        }
    std::vector<std::string> faults = TR_CheckLines(1);
    if (!faults.empty()) vash_panic("demomap: the map breaks the tile links", faults[0].c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const char* project = argc > 1 ? argv[1] : "demo";
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    kob_bpp = 16;
    kob_transparent = makecol(255, 0, 255);
    snprintf(projectname, sizeof projectname, "%s", project);
    static char prefix[64];
    snprintf(prefix, sizeof prefix, "%s/", project);
    ifile_prefix = prefix;
    imgcachedir[0] = 0;
    ilog_printf = quiet;
    in_editor = 1;
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
    LoadResources("resource.txt");
    Init_Funcs();

    // Map 1: grass, a dirt road, sand, shore and sea to the east, a stone house.
    new_map();
    curmap->east = 2;
    curmap->south = 3;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const char* t = "grass";
            if (x >= 56) t = "water";
            else if (x == 55) t = "shore";
            else if (x >= 52) t = "sand";
            else if (y == 30 || y == 31 || x == 30) t = "dirt";
            set_tile(x, y, t);
        }
    // The house: walls around a stone floor from (10, 10) to (20, 18), a door gap at (15, 18).
    for (int y = 10; y <= 18; y++)
        for (int x = 10; x <= 20; x++) {
            bool edge = x == 10 || x == 20 || y == 10 || y == 18;
            set_tile(x, y, edge && !(x == 15 && y == 18) ? "wall" : "stone");
            curmap->roof[x + ytab[y]] = (x + y) % 3 == 0 ? 2 : 1;
        }
    // A porch roof in front of the door and ashes of an old fire.
    for (int x = 14; x <= 16; x++) curmap->roof[x + ytab[19]] = 3;
    set_tile(40, 40, "ash");
    set_tile(41, 40, "ash");
    // Squares without a tile: a patch awaiting random tiles.
    for (int x = 44; x <= 46; x++) curmap->tiles[x + ytab[50]] = NO_TILE;

    // Lights: lamps inside the house, torches along the road, a glow by the fire.
    curmap->light[12 + ytab[12]] = 1;
    curmap->light[18 + ytab[16]] = 1;
    for (int x = 5; x < 50; x += 11) curmap->light[x + ytab[29]] = 2;
    curmap->light[40 + ytab[41]] = 3;

    // People.
    OBJECT* player = place("player", 30, 32, NORTH);
    strcpy(player->personalname, "Aria");
    OBJECT* guard = place("guard", 15, 20, SOUTH);
    strcpy(guard->personalname, "Captain Rolf");
    guard->tag = 1;
    SetLocation(guard, "village");
    OBJECT* guard2 = place("guard", 31, 28, EAST);
    guard2->tag = 2;
    SetLocation(guard2, "village");
    OBJECT* villager = place("villager", 25, 35, WEST);
    strcpy(villager->personalname, "Mira");
    SetLocation(villager, "village");
    OBJECT* imp = place("fire_imp", 40, 41);
    OBJECT* ghost = place("ghost", 8, 50);

    // Things in the house: a chest holding a small chest holding coins, and a potion and a sword.
    OBJECT* chest = place("chest", 12, 12);
    OBJECT* box = inside("chest", chest);
    strcpy(box->personalname, "Strongbox");
    OBJECT* coins = inside("coins", box);
    coins->stats->quantity = 120;
    inside("potion", chest);
    OBJECT* sword = inside("sword", chest);
    sword->stats->damage = 7;
    place("barrel", 18, 12);
    place("barrel", 18, 13);
    place("door", 15, 18);
    place("cart", 33, 33, EAST);
    OBJECT* trap = place("fire_trap", 40, 42);
    trap->tag = 9;

    // References between them.
    guard->target = villager;
    guard->enemy = imp;
    guard2->target = guard;
    guard2->activity = getnum4PE("wander");
    sword->stats->owner = guard;
    coins->stats->owner = villager;
    imp->target = player;
    ghost->enemy = player;

    // Daily timetables.
    schedule(guard, 0, 6, 0, "guard_post", chest);
    schedule(guard, 1, 20, 30, "wander", nullptr);
    schedule(villager, 1, 12, 0, "guard_post", guard);
    schedule(villager, 2, 21, 15, "wander", nullptr);

    // Decorations: boulders along the shore, smoke from the fire.
    for (int y = 5; y < 60; y += 9) decoration("boulder", 53, y);
    decoration("smoke_plume", 40, 40);

    blend_shores();
    if (!save(project, 1)) return 1;

    // Map 2, east of the village: the sea, an island of sand and grass with a barrel washed up.
    new_map();
    curmap->west = 1;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            int dx = x - 32, dy = y - 32, d = dx * dx + dy * dy;
            set_tile(x, y, d < 64 ? "grass" : d < 121 ? "sand" : d < 144 ? "shore" : "water");
        }
    place("barrel", 36, 40);
    decoration("boulder", 26, 30);
    curmap->light[32 + ytab[32]] = 3;
    blend_shores();
    if (!save(project, 2)) return 1;

    // Map 3, south of the village: fields along the road, a villager on her way and a cart.
    new_map();
    curmap->north = 1;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) set_tile(x, y, x == 30 || x == 31 ? "dirt" : x >= 56 ? "sand" : "grass");
    OBJECT* walker = place("villager", 31, 10, SOUTH);
    strcpy(walker->personalname, "Tom");
    walker->activity = getnum4PE("wander");
    place("cart", 33, 20, SOUTH);
    for (int y = 8; y < 60; y += 16) curmap->light[29 + ytab[y]] = 2;
    blend_shores();
    if (!save(project, 3)) return 1;
    return 0;
}
