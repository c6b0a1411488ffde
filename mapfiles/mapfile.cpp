// The map file (".map"): a 192-byte header (cookie, version most significant byte first, size,
// six unused words, the four neighbour numbers, 100 reserved bytes) and the tile grid, 16-bit
// little-endian, row by row. LoadMap loads it with the object, roof and light files.
#include "mapfiles/mapfiles.h"
#include "mapfiles/mapfiles_internal.h"

#include <cstdlib>
#include <cstring>

#include "media/media.h"
#include "resources/resources.h"
#include "support/options.h"
#include "support/support.h"
#include "world/world.h"

namespace {

// Reads, creates and writes the header and tile grid of one map, and drives the start-up load of
// its other layers. LoadMap settles interrupted saves first, then load_map takes an existing file
// through read_map or asks for a size through new_map_dialogue. Both call alloc_grids, which sizes
// the grids of curmap and rebuilds ytab, so check_tiles can only run after them. Saving goes the
// other way: save_map opens a temporary file, mf_put_map fills it from curmap and mf_commit puts
// it in place. The header offsets in read_map and mf_put_map must stay in step.
constexpr int kHeaderSize = 192;
constexpr int kCookieSize = 40;
constexpr long kChunk = 65536;   // squares per read or write of the tile grid

// The grids this loader allocated, and for how many squares: a grid of another size is replaced.
uint16_t* owned_tiles = nullptr;
// Only the product is kept, so a 100x50 map followed by a 50x100 one reuses the same grids; ytab
// is rebuilt on every call because the row length may still differ.
long owned_squares = 0;

// Each byte is widened to uint32_t before the shift: as a plain int, a top byte of 0x80 or more
// shifted by 24 would not fit.
uint32_t get_le32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
uint32_t get_be32(const unsigned char* p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}
void put_le32(unsigned char* p, uint32_t v) {
    p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = (v >> 16) & 0xFF; p[3] = (v >> 24) & 0xFF;
}
void put_be32(unsigned char* p, uint32_t v) {
    p[0] = (v >> 24) & 0xFF; p[1] = (v >> 16) & 0xFF; p[2] = (v >> 8) & 0xFF; p[3] = v & 0xFF;
}

// The text must supply at least 38 characters; its own terminator is not copied, and the two
// closing bytes are set by hand.
void cookie_bytes(unsigned char* out, const char* text) {
    memset(out, 0, kCookieSize);
    memcpy(out, text, 38);
    out[38] = 0x1A;
    out[39] = 0x00;
}

// Each side is bounded before the product is formed, which keeps the product within 2^41. 32768 x
// 8192 is exactly 2^28 and passes; 32769 x 8192 does not.
bool size_ok(long w, long h) {
    return w > 0 && h > 0 && h <= MAP_MAXROWS && w <= MAP_MAXSQUARES && w * h <= MAP_MAXSQUARES;
}

// Makes every grid of curmap fit width x height. Grids that this loader allocated for the same
// size are kept (their contents too); anything else is allocated anew. With fresh_tiles the tile
// grid is always new (all zero).
void alloc_grids(bool fresh_tiles) {
    long squares = (long)curmap->width * curmap->height;
    bool same = curmap->tiles && curmap->tiles == owned_tiles && owned_squares == squares;
    // The tile pointer stands for the whole set: when it is the one recorded last, all five grids
    // are freed together. When curmap holds some other tile grid, the pointers are only dropped
    // below, not freed.
    if (!same && curmap->tiles == owned_tiles && owned_tiles) {
        // Ours, of another size: replace all of them.
        M_free(curmap->tiles);
        if (curmap->objects) M_free(curmap->objects);
        if (curmap->roof) M_free(curmap->roof);
        if (curmap->light) M_free(curmap->light);
        if (curmap->lightst) M_free(curmap->lightst);
    }
    if (!same) {
        curmap->tiles = nullptr;
        curmap->objects = nullptr;
        curmap->roof = nullptr;
        curmap->light = nullptr;
        curmap->lightst = nullptr;
    }
    if (fresh_tiles && curmap->tiles) {
        M_free(curmap->tiles);
        curmap->tiles = nullptr;
    }
    if (!curmap->tiles) curmap->tiles = (uint16_t*)M_get(squares, 2);
    if (!curmap->objects) curmap->objects = (OBJECT**)M_get(squares, sizeof(OBJECT*));
    if (!curmap->roof) curmap->roof = (unsigned char*)M_get(squares, 1);
    if (!curmap->light) curmap->light = (unsigned char*)M_get(squares, 1);
    if (!curmap->lightst) curmap->lightst = (unsigned char*)M_get(squares, 1);
    // Recorded on every call, since the tile grid may have been replaced even when the size stayed
    // the same.
    owned_tiles = curmap->tiles;
    owned_squares = squares;
    // ytab[y] is the index of the first square of row y: with width 50, ytab[2] is 100. Entries
    // past the last row become 0, so no offset of an earlier, taller map is left behind.
    int rows = curmap->height < 0 ? 0 : curmap->height < YTAB_ROWS ? curmap->height : YTAB_ROWS;
    for (int y = 0; y < rows; y++) ytab[y] = y * curmap->width;
    memset(ytab + rows, 0, sizeof ytab[0] * (size_t)(YTAB_ROWS - rows));  // rows past the map
}

// Reads a number typed on the console until it is positive.
int ask_number(const char* question) {
    for (;;) {
        mf_say("%s", question);
        char buffer[16] = "";
        if (!mapfiles_console.getinput(buffer, 15)) mf_quit("User exit at the new map's size", nullptr);
        // Text without a leading number gives 0 and is asked again, while "12abc" counts as 12.
        // The upper bound keeps the cast to int exact; the row limit for heights is left to
        // size_ok.
        long value = strtol(buffer, nullptr, 10);
        if (value > 0 && value <= MAP_MAXSQUARES) return (int)value;
    }
}

void new_map_dialogue(const char* name) {
    if (fault_hook) {
        Fault(name, 0, "Could not find file (the editor offers to create a new map)", nullptr, 1);
        vash_exit(1, "No map file", name);
    }
    mf_say("Could not find file '%s'\n", name);
    mf_say("Hit Y to create a new file, or any other key to exit.\n");
    int key = mapfiles_console.waitkey();
    if (key != 'y' && key != 'Y') mf_quit("User chose not to create the map", name);

    for (;;) {
        mf_say("\n\n\n");
        // Two accepted answers can each be 2^28, so the product is taken in long long, where even
        // nine times 2^56 fits.
        mf_say("The new map will be %dx%d, and require %ldKB of memory.\n", map_W, map_H,
               (long)(((long long)map_W * map_H * 9) / 1024));
        mf_say("Is this okay? (Y/N)\n");
        key = mapfiles_console.waitkey();
        if (key == 'y' || key == 'Y') {
            // A yes to a size that is out of range falls through to the same questions as a no.
            if (size_ok(map_W, map_H)) break;
            mf_say("A map can be at most %d squares high and %ld squares in all.\n", MAP_MAXROWS,
                   (long)MAP_MAXSQUARES);
        }
        mf_say("No.\n");
        mf_say("\n");
        map_W = ask_number("Enter the new width of the map:\n");
        map_H = ask_number("Enter the new height of the map:\n");
        curmap->width = map_W;
        curmap->height = map_H;
    }
    curmap->width = map_W;
    curmap->height = map_H;
    curmap->version = MAP_VERSION;
    if (!curmap->anchor) {
        curmap->anchor = (OBJECT*)M_get(1, sizeof(OBJECT));
        curmap->anchor->next = nullptr;
    }
    // Without fresh tiles, a new map with as many squares as the last one would start with that
    // map's tiles.
    alloc_grids(true);
}

void read_map(const char* name) {
    IFILE* f = iopen(name);
    unsigned char head[kHeaderSize];
    // Bytes that a short file does not supply stay zero, so a file cut off before the size ends up
    // refused by size_ok.
    memset(head, 0, sizeof head);
    iread(head, kHeaderSize, f);

    unsigned char cookie[kCookieSize];
    cookie_bytes(cookie, MAP_COOKIE);
    // Compares the 38 characters and the 0x1A; the closing zero byte is not looked at.
    if (memcmp(head, cookie, 39) != 0) {
        iclose(f);
        vash_panic("load_map: file does not contain the right cookie", name);
    }
    uint32_t version = get_be32(head + 40);
    int32_t width = (int32_t)get_le32(head + 44);
    int32_t height = (int32_t)get_le32(head + 48);
    if (version != MAP_VERSION) {
        char message[128];
        snprintf(message, sizeof message, "Current map version is 0x%x, but this is 0x%x\n",
                 MAP_VERSION, version);
        iclose(f);
        vash_panic(message, name);
    }
    // Must come before curmap is changed and anything is allocated. The sizes are signed here, so
    // 0xFFFFFFFF in the file reads as -1 and is refused.
    if (!size_ok(width, height)) {
        char message[160];
        snprintf(message, sizeof message,
                 "load_map: the map's size %dx%d is out of range (1 to %d rows, at most %ld squares)",
                 (int)width, (int)height, MAP_MAXROWS, (long)MAP_MAXSQUARES);
        iclose(f);
        vash_panic(message, name);
    }
    curmap->version = version;
    curmap->width = width;
    curmap->height = height;
    // Bytes 52 to 75 are the unused words, which are skipped. MapWriteLink patches these four
    // numbers in place at 76 + 4 * side, so their order and offsets are shared with it.
    curmap->north = (int32_t)get_le32(head + 76);
    curmap->south = (int32_t)get_le32(head + 80);
    curmap->east = (int32_t)get_le32(head + 84);
    curmap->west = (int32_t)get_le32(head + 88);
    memcpy(curmap->reserved, head + 92, 100);

    // Takes its size from curmap, so width and height have to be set first.
    alloc_grids(false);

    // Tiles in chunks (of at most the map's squares); a short file leaves the rest of the grid as it was.
    long squares = (long)width * height;
    unsigned char* buffer = (unsigned char*)M_get(squares < kChunk ? squares : kChunk, 2);
    for (long done = 0; done < squares;) {
        // For 100,000 squares the passes ask for 65,536 and then 34,464.
        long want = squares - done < kChunk ? squares - done : kChunk;
        // Counts whole squares: an odd last byte is dropped by the division.
        int got = iread(buffer, (int)(want * 2), f) / 2;
        for (int i = 0; i < got; i++)
            curmap->tiles[done + i] = (uint16_t)(buffer[2 * i] | (buffer[2 * i + 1] << 8));
        done += got;
        // Ends the loop at the end of a short file, where got would stay 0 and done would never
        // reach squares. The squares not read are zero in a new grid, but keep the previous map's
        // tiles in a reused one.
        if (got < want) break;
    }
    M_free(buffer);
    iclose(f);

    if (!curmap->anchor) curmap->anchor = (OBJECT*)M_get(1, sizeof(OBJECT));
    curmap->anchor->next = nullptr;
    chain_cache_reset();   // the anchor chain was emptied by hand
    curmap->anchor->name = (char*)ANCHOR_NAME;
    curmap->anchor->flags |= IS_ON;
}

void check_tiles() {
    ilog_quiet("Check map integrity\n");
    // Nobody to ask (the project check): the tiles stay as they are, for the check to list.
    if (fault_hook) return;
    bool repair = false;
    for (int y = 0; y < curmap->height; y++) {
        uint16_t* row = curmap->tiles + ytab[y];
        for (int x = 0; x < curmap->width; x++) {
            // Valid numbers run from 0 to TItot - 1, plus NO_TILE for a square without one: with
            // 300 tiles, 299 passes and 300 does not.
            if (row[x] == NO_TILE || row[x] < TItot) continue;
            // Asked at the first bad tile only; the answer then covers the rest of the map. The
            // repair changes the grid in memory, and the file keeps its numbers until a save.
            if (!repair) {
                mf_say("Invalid tiles detected in the map.\n");
                mf_say("Do you want to:\n");
                mf_say("1. Set all unknown tiles to 0\n");
                mf_say("2. Quit so you can add the tile to resource.txt\n");
                for (;;) {
                    int key = mapfiles_console.waitkey();
                    if (key == '1') break;
                    if (key == '2') mf_quit("User chose to quit over invalid tiles", nullptr);
                }
                repair = true;
            }
            row[x] = 0;
        }
    }
}

}  // namespace

void load_map(int number) {
    // Gives the new-map dialogue its proposed size; read_map overwrites it with the size in the
    // file.
    curmap->width = map_W;
    curmap->height = map_H;
    ilog_printf("Opening map: %04d\n", number);
    char* name = makemapname(number, 0, ".map");
    if (!name) vash_panic("load_map: Cannot open map", nullptr);
    char found[1024];
    if (loadfile(name, found)) {
        // Remembered for mf_savebase, which puts files that do not exist yet beside the map file.
        // The -1 below makes it look for the project's resource script instead.
        mf_map_base = mf_savebase(found)[0] ? 1 : 0;
        read_map(found);
    } else {
        mf_map_base = -1;
        new_map_dialogue(found);
    }
    // The size may have come from the header, so the globals are brought into line with curmap.
    map_W = curmap->width;
    map_H = curmap->height;
    check_tiles();
}

// Reports nothing itself: a failed write stays in w->file.error, and the caller learns of it from
// mf_finish or mf_commit.
void mf_put_map(MF_Writer* w) {
    unsigned char head[kHeaderSize];
    // The unused words are written as zero, whatever the loaded file held there.
    memset(head, 0, sizeof head);
    cookie_bytes(head, MAP_COOKIE);
    curmap->version = MAP_VERSION;
    put_be32(head + 40, curmap->version);
    put_le32(head + 44, (uint32_t)curmap->width);
    put_le32(head + 48, (uint32_t)curmap->height);
    put_le32(head + 76, (uint32_t)curmap->north);
    put_le32(head + 80, (uint32_t)curmap->south);
    put_le32(head + 84, (uint32_t)curmap->east);
    put_le32(head + 88, (uint32_t)curmap->west);
    memcpy(head + 92, curmap->reserved, 100);

    mf_write(w, head, kHeaderSize);
    long squares = (long)curmap->width * curmap->height;
    // With no squares the buffer still gets a full chunk, so M_get is never asked for zero items.
    unsigned char* buffer = (unsigned char*)M_get(squares > 0 && squares < kChunk ? squares : kChunk, 2);
    for (long done = 0; done < squares && !w->file.error;) {
        long n = squares - done < kChunk ? squares - done : kChunk;
        for (long i = 0; i < n; i++) {
            // Low byte first, the reverse of read_map: tile 0x0123 is stored as 23 01.
            uint16_t t = curmap->tiles[done + i];
            buffer[2 * i] = t & 0xFF;
            buffer[2 * i + 1] = t >> 8;
        }
        mf_write(w, buffer, n * 2);
        done += n;
    }
    M_free(buffer);
}

int save_map(int number) {
    char* name = makemapname(number, 0, ".map");
    if (!name || !curmap->tiles) return 0;
    char path[1100];
    mf_savepath(name, path, sizeof path);
    // Declared before the writer is opened so that it covers the writes and the commit, and is
    // undone on every return.
    MF_SizeLimitGuard guard;
    MF_Writer w;
    if (mf_begin(&w, path, ".tmp")) return 0;
    mf_put_map(&w);
    return mf_commit(&w);
}

void LoadMap(int number) {
    // Runs before any file is opened, as an interrupted save can leave old and new files of the
    // same map side by side.
    if (!RecoverMapSaves()) vash_panic("An interrupted save could be neither completed nor undone:", MapSaveError());
    ilog_printf("  base\n");
    // The map file comes first because it sets the size and allocates the grids that the object,
    // roof and light loaders fill.
    load_map(number);
    char* name = makemapname(number, 0, ".mz1");
    if (!name) vash_panic("LoadMap: Cannot open map file", nullptr);
    ilog_printf("  objects: ");
    load_z1(name);
    ilog_printf("  roof: ");
    load_z2(number);
    ilog_printf("Done\n");
    ilog_printf("  lights: ");
    load_z3(number);
    ilog_printf("Done\n");
    ilog_printf("\n");
    ilog_printf("Run Object Inits\n");
    ilog_printf("\n");
}
