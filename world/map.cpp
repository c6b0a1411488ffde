// The current map, square addressing, tile queries and the journal of changed squares.
#include "world/world.h"
#include "world/internal.h"
#include "resources/resources.h"
#include "support/options.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

WORLD worldcache;
WORLD* curmap = &worldcache;
int ytab[YTAB_ROWS];
int mapx = 0, mapy = 0;

uint32_t world_changes = 1;
uint32_t world_edits = 1;

// The journal of changed squares: (edit count after the change, square), oldest first. Changes
// from journal_floor on are all in it; a full journal, or a change without a square, starts it
// again from the current count.
namespace {
struct Changed {
    uint32_t edit;
    int32_t square;
};
std::vector<Changed> journal;
uint32_t journal_floor = 1;
constexpr size_t kJournalMax = 1 << 16;

}  // namespace

void world_note_square(long square) {
    world_edits++;
    if (journal.size() >= kJournalMax) {
        journal.clear();
        journal_floor = world_edits;
        return;
    }
    journal.push_back({world_edits, (int32_t)square});
}

void World_Changed() {
    world_changes++;
    world_edits++;
    journal.clear();
    journal_floor = world_edits;
    window_forget_summaries();
}

bool World_ChangedSquares(uint32_t since, std::vector<int>* squares) {
    if (since < journal_floor) return false;
    squares->clear();
    auto it = std::upper_bound(journal.begin(), journal.end(), since,
                               [](uint32_t e, const Changed& c) { return e < c.edit; });
    for (; it != journal.end(); ++it) squares->push_back(it->square);
    return true;
}

TILE* GetTile(int x, int y) {
    unsigned t = curmap->tiles[x + ytab[y]];
    // A square without a tile, or with a number the tile table does not have, reads as the first tile.
    if (t == NO_TILE || (int)t >= TItot) return &TIlist[0];
    return &TIlist[t];
}

static bool on_map(int x, int y) {
    return curmap && curmap->objects && x >= 0 && y >= 0 && x < curmap->width && y < curmap->height;
}

int isSolid(int x, int y) {
    // (Off the map there is no tile to read: only the window or the chain can answer.)
    bool inside = curmap && x >= 0 && y >= 0 && x < curmap->width && y < curmap->height;
    if (inside && TIlist && TItot > 0 && curmap->tiles && (GetTile(x, y)->flags & IS_SOLID)) return 1;
    int wc = x - mapx + WINDOW_BORDER, wr = y - mapy + WINDOW_BORDER;
    if (x >= mapx && x < mapx + VSW && y >= mapy && y < mapy + VSH && wc < solidmap.cols() &&
        wr < solidmap.rows())
        return solidmap[wc][wr] != nullptr;
    if (!on_map(x, y)) return 0;
    for (OBJECT* o = curmap->objects[x + ytab[y]]; o; o = o->next)
        if ((o->flags & IS_SOLID) && (o->flags & IS_ON)) return 1;
    return 0;
}

int isDecor(int x, int y) {
    if (!on_map(x, y)) return 0;
    OBJECT* o = curmap->objects[x + ytab[y]];
    if (!o) return 0;
    while (o->next) o = o->next;
    return (o->flags & IS_DECOR) ? 1 : 0;
}
