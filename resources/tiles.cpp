// The tiles and tilelink sections of the resource script.
#include <cstring>
#include <vector>

#include "media/media.h"
#include "resources/object_record.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/options.h"
#include "support/support.h"

namespace {

// Fills the tile table TIlist in one function and the tile link table TLlist in a pre-scan and a
// parse, then makes the neighbour relations of tile links mutual. Names are looked up as they are
// read: tiles refer to sequences and script functions, tile links to tiles and other tile links.
// So sequence names and functions must be known before Parse_tiles, which in turn must run before
// Parse_tilelink. Neighbour lists grow through link_append, with their room kept in the shared
// vector capacity. The code relies on ResourceError not returning.
char* line(int l) { return ResourceFile()->line[l]; }

bool is(const char* word, const char* keyword) { return !istricmp(word, keyword); }

// A copy of a ring-buffer word, so that later word functions cannot overwrite it.
struct Word {
    char text[4096];
    // A null pointer gives an empty word, and text beyond 4095 characters is cut. strncpy writes
    // no zero when the source fills the space, so one is always put at the end.
    explicit Word(const char* s) {
        strncpy(text, s ? s : "", sizeof text - 1);
        text[sizeof text - 1] = 0;
    }
    bool none() const { return text[0] == 0; }
};

}  // namespace

// ---------------------------------------------------------------- tiles

void Parse_tiles(int first, int last) {
    int count = 0;
    for (int l = first; l <= last; l++)
        if (is(strfirst(line(l)), "name")) count++;

    TItot = count;
    ilog_printf("    Creating %d tiles ", count);
    TIlist = count > 0 ? (TILE*)res_alloc(count, sizeof(TILE)) : nullptr;
    ilog_printf("using %d bytes\n", (int)(count * sizeof(TILE)));
    ilog_printf("    Loading tiles..");
    if (count > 0) Plot(count);

    int cur = -1;
    // One line; a wrong one is skipped alone when the check goes on after errors (the tile of a
    // wrong "name" line has its entry all the same, without a name when it has none).
    auto read_line = [&](int l) {
        char* s = line(l);
        Word w(strfirst(s));
        if (w.none()) return;

        if (is(w.text, "name")) {
            char* rest = strrest(s);
            Plot(0);
            cur++;
            TILE* t = &TIlist[cur];
            t->cost = 1;
            t->func = -1;
            t->blanks = nullptr;
            if (rest == NOTHING) ResourceError(l, "NA: This tile has no name", nullptr);
            strstrip(rest);
            t->name = rest;
            if (strlen(rest) > 31) ResourceError(l, "This name exceeds 31 letters", rest);
            return;
        }
        if (cur < 0) ResourceError(l, "NA: The tile's name must come first", nullptr);
        TILE* t = &TIlist[cur];

        if (is(w.text, "sequence")) {
            const char* name = strrest(s);
            int n = getnum4sequence(name);
            if (n < 0) ResourceError(l, "Could not find sequence:", name);
            t->form = &SQlist[n];
            strncpy(t->seqname, SQlist[n].name, sizeof t->seqname - 1);
            t->seqname[sizeof t->seqname - 1] = 0;
            t->sdir = 1;
            t->sptr = 0;
        } else if (is(w.text, "description")) {
            Word second(strgetword(s, 2));
            if (second.text[0] != '"') ResourceError(l, "Invalid string", second.text);
            const char* open = strchr(s, '"');
            const char* close = strrchr(s, '"');
            long n = close > open ? (long)(close - open - 1) : 0;
            res_replace(&t->desc, res_copy(open + 1, (size_t)n));
        } else if (is(w.text, "solid")) {
            t->flags |= IS_SOLID;
        } else if (is(w.text, "blocklight") || is(w.text, "blockslight")) {
            t->flags |= DOES_BLOCKLIGHT;
        } else if (is(w.text, "water")) {
            t->flags |= IS_WATER;
        } else if (is(w.text, "cost")) {
            Word v(strgetword(s, 2));
            if (!strisnumber(v.text)) ResourceError(l, "The movement cost must be a number.", nullptr);
            t->cost = (int)strgetnumber(v.text);
        } else if (is(w.text, "scroll")) {
            Word x(strgetword(s, 2));
            Word y(strgetword(s, 3));
            if (!strisnumber(x.text)) ResourceError(l, "The scrolling X coordinate must be a number.", nullptr);
            if (!strisnumber(y.text)) ResourceError(l, "The scrolling Y coordinate must be a number.", nullptr);
            t->sdx = (int)strgetnumber(x.text);
            t->sdy = (int)strgetnumber(y.text);
        } else if (is(w.text, "function")) {
            Word f(strgetword(s, 2));
            int n = getnum4PE(f.text);
            if (n < 0) ResourceError(l, "Cannot find script function", f.text);
            t->func = n;
        } else if (is(w.text, "blank")) {
            if (!fixwalls) return;
            if (!t->blanks) {
                t->blanks = (SEQUENCE**)res_alloc(16, sizeof(SEQUENCE*));
                for (int i = 0; i < 16; i++) t->blanks[i] = t->form;
            }
            Word dirs(strgetword(s, 2));
            Word third(strgetword(s, 3));
            if (dirs.none() || third.none())
                ResourceError(l, "Usage: BLANK [directions that are blanked] [sequence name]", "e.g. BLANK LU corner3");
            const char* name = strrest(strrest(s));
            int n = getnum4sequence(name);
            if (n < 0) ResourceError(l, "Could not find sequence:", name);
            int index = 0;
            if (strpbrk(dirs.text, "Ll")) index |= 1;
            if (strpbrk(dirs.text, "Rr")) index |= 2;
            if (strpbrk(dirs.text, "Uu")) index |= 4;
            if (strpbrk(dirs.text, "Dd")) index |= 8;
            t->blanks[index] = &SQlist[n];
        } else if (!skip_unk) {
            ResourceError(l, "Unknown keyword:", w.text);
        }
    };
    for (int l = first; l <= last; l++) res_record([&] { read_line(l); });
    Lookups_Changed();  // the tiles got their names while the section was read
    ilog_printf("\n");
}

// ---------------------------------------------------------------- tile links

namespace {

// Capacity of every neighbour list, by tile link and direction. A list starts small and doubles
// when full: room for every tile link in every list from the start would grow with the square of
// their number (128 MB for 2,000 tile links).
std::vector<int> capacity;
// The line (index from 0) of each entry of the lists, by tile link and direction, -1 for the links
// the consistency check added: a one-way link is a fault of the line that names it.
std::vector<std::vector<int>> link_lines;
constexpr int kFirstRoom = 4;

void link_alloc(int i) {
    for (int d = 0; d < TL_DIRS; d++) {
        if (TLlist[i].link[d]) res_free(TLlist[i].link[d]);
        TLlist[i].link[d] = (int*)res_alloc(kFirstRoom, sizeof(int));
        TLlist[i].links[d] = 0;
        capacity[i * TL_DIRS + d] = kFirstRoom;
        link_lines[(size_t)(i * TL_DIRS + d)].clear();
    }
}

void link_append(int i, int d, int n, int line) {
    link_lines[(size_t)(i * TL_DIRS + d)].push_back(line);
    TILELINK* t = &TLlist[i];
    int& cap = capacity[i * TL_DIRS + d];
    if (t->links[d] >= cap) {
        int* bigger = (int*)res_alloc(cap * 2, sizeof(int));
        memcpy(bigger, t->link[d], sizeof(int) * (size_t)t->links[d]);
        res_free(t->link[d]);
        t->link[d] = bigger;
        cap *= 2;
    }
    t->link[d][t->links[d]++] = n;
}

// One direction keyword of the script; the last two texts are shown when the line names no
// neighbour.
struct DIRKEY {
    const char* keyword;
    int dir;
    const char* usage;
    const char* example;
};

const DIRKEY dirkeys[] = {
    {"N", TL_N, "Usage: N [north tile]", "e.g. n mud03"},
    {"S", TL_S, "Usage: S [south tile]", "e.g. s mud03"},
    {"E", TL_E, "Usage: E [east tile]", "e.g. e mud03"},
    {"W", TL_W, "Usage: W [west tile]", "e.g. w mud03"},
    {"NW", TL_NW, "Usage: NW [northwest tile]", "e.g. nw mud03"},
    {"NE", TL_NE, "Usage: NE [northeast tile]", "e.g. ne mud03"},
    {"SW", TL_SW, "Usage: SW [southwest tile]", "e.g. sw mud03"},
    {"SE", TL_SE, "Usage: SE [southeast tile]", "e.g. se mud03"},
};

// Indexed by direction, like the reports below, so both must follow the order of the TL_
// constants. The table has to be its own inverse: north gives south, and south gives north.
const int opposite[TL_DIRS] = {TL_S, TL_N, TL_W, TL_E, TL_SW, TL_SE, TL_NW, TL_NE};

const char* const reports[TL_DIRS] = {
    "TileLink '%s' has '%s' to North, but not vice-versa\n",
    "TileLink '%s' has '%s' to South, but not vice-versa.\n",
    "TileLink '%s' has '%s' to East, but not vice-versa.\n",
    "TileLink '%s' has '%s' to West, but not vice-versa.\n",
    "TileLink '%s' has '%s' to NorthEast, but not vice-versa.\n",
    "TileLink '%s' has '%s' to NorthWest, but not vice-versa.\n",
    "TileLink '%s' has '%s' to SouthEast, but not vice-versa.\n",
    "TileLink '%s' has '%s' to SouthWest, but not vice-versa.\n",
};

}  // namespace

void PreScan_tilelink(int first, int last) {
    int count = 1;
    for (int l = first; l <= last; l++)
        if (is(strfirst(line(l)), "name")) count++;

    TLtot = count;
    ilog_printf("    Creating %d tilelinks ", count);
    TLlist = (TILELINK*)res_alloc(count, sizeof(TILELINK));
    ilog_printf("using %d bytes\n", (int)(count * sizeof(TILELINK)));
    capacity.assign((size_t)count * TL_DIRS, 0);
    link_lines.assign((size_t)count * TL_DIRS, std::vector<int>());

    int n = 1;
    for (int l = first; l <= last && n < count; l++) {
        char* s = line(l);
        if (!is(strfirst(s), "name")) continue;
        char* rest = strrest(s);
        if (rest == NOTHING) continue;
        strstrip(rest);
        TLlist[n++].name = rest;
    }
}

void Parse_tilelink(int first, int last) {
    if (TLtot < 1) return;
    ilog_printf("    TileLinks");
    Plot(TLtot);

    int cur = 0;
    // One line. Going on after errors (the project check): a wrong "name" line skips the lines up
    // to the next "name" (the pre-scan gave a link without a name no entry); another wrong line is
    // skipped alone.
    bool skipping = false;
    auto read_line = [&](int l) {
        char* s = line(l);
        Word w(strfirst(s));
        if (w.none()) return;

        if (is(w.text, "name")) {
            skipping = false;
            if (strrest(s) == NOTHING) {
                skipping = true;
                ResourceError(l, "NA: This tilelink has no name", nullptr);
            }
            Plot(0);
            if (cur + 1 >= TLtot) {
                skipping = true;
                ResourceError(l, "NA: This tilelink has no name", nullptr);
            }
            cur++;
            TLlist[cur].tile = 0;
            link_alloc(cur);
            return;
        }
        if (skipping) return;

        const DIRKEY* dk = nullptr;
        for (const DIRKEY& k : dirkeys)
            if (is(w.text, k.keyword)) {
                dk = &k;
                break;
            }
        bool tile = is(w.text, "tile");
        if (!tile && !dk) return;  // other keywords are ignored
        // Before the first "name" the current entry is the unused entry 0, which has no lists.
        if (cur == 0 && dk) ResourceError(l, "NA: The tilelink's name must come first", nullptr);

        Word arg(strgetword(s, 2));
        if (tile) {
            if (arg.none()) ResourceError(l, "Usage: tile [tile name]", "e.g. tile mud03");
            int n = getnum4tile(arg.text);
            if (n < 0) ResourceError(l, "Could not find tile in section tiles:", arg.text);
            TLlist[cur].tile = n;
        } else {
            if (arg.none()) ResourceError(l, dk->usage, dk->example);
            int n = getnum4tilelink(arg.text);
            if (n < 0) ResourceError(l, "Could not find tilelink:", arg.text);
            link_append(cur, dk->dir, n, l);
        }
    };
    for (int l = first; l <= last; l++) res_record([&] { read_line(l); });
    ilog_printf("\n");

    // Every relation must hold both ways: report and repair the missing reverse links.
    for (int i = 1; i < TLtot; i++) {
        for (int d = 0; d < TL_DIRS; d++) {
            for (int k = 0; k < TLlist[i].links[d]; k++) {
                int n = TLlist[i].link[d][k];
                int o = opposite[d];
                if (!TLlist[n].link[o]) continue;
                bool found = false;
                for (int j = 0; j < TLlist[n].links[o] && !found; j++)
                    if (TLlist[n].link[o][j] == i) found = true;
                if (found) continue;
                fault_where(ResourceFileName(), link_lines[(size_t)(i * TL_DIRS + d)][(size_t)k] + 1);
                Bug(reports[d], TLlist[i].name, TLlist[n].name);
                link_append(n, o, i, -1);
            }
        }
    }
    fault_where(ResourceFileName(), 0);
}
