// The roof layer (".mz2") and the light layer (".mz3"): a 40-byte cookie, then one byte per square
// of the map, row by row. Their size is the map file's, which is loaded first.
#include "mapfiles/mapfiles.h"
#include "mapfiles/mapfiles_internal.h"

#include <cstring>

#include "support/support.h"
#include "world/world.h"

namespace {

void layer_cookie(unsigned char* out, const char* text) {
    memcpy(out, text, 38);
    out[38] = 0x1A;
    out[39] = 0x00;
}

void load_layer(int number, const char* ext, const char* cookie, unsigned char* grid) {
    char* name = makemapname(number, 0, ext);
    if (!name) vash_panic("load_z2: no name for the layer of map", ext);
    char found[1024];
    if (!loadfile(name, found)) {
        mf_ask_create(found);
        return;
    }
    if (!grid) vash_panic("load_z2: the map file must be loaded before its layers", found);
    IFILE* f = iopen(found);
    unsigned char want[40], got[40];
    layer_cookie(want, cookie);
    memset(got, 0, sizeof got);
    int n = iread(got, 40, f);
    if (n != 40 || memcmp(want, got, 40) != 0) {
        iclose(f);
        mf_say("File '%s' is not a z2 map.. it does not contain the right cookie\n", found);
        mf_quit("File is not a z2 map.. it does not contain the right cookie", found);
    }
    // A short file leaves the rest of the grid as it was.
    iread(grid, curmap->width * curmap->height, f);
    iclose(f);
}

int save_layer(int number, const char* ext, const char* cookie, const unsigned char* grid) {
    char* name = makemapname(number, 0, ext);
    if (!name || !grid) return 0;
    char path[1100];
    mf_savepath(name, path, sizeof path);
    MF_SizeLimitGuard guard;
    MF_Writer w;
    if (mf_begin(&w, path, ".tmp")) return 0;
    mf_put_layer(&w, cookie, grid);
    return mf_commit(&w);
}

}  // namespace

void mf_put_layer(MF_Writer* w, const char* cookie, const unsigned char* grid) {
    unsigned char head[40];
    layer_cookie(head, cookie);
    mf_write(w, head, 40);
    mf_write(w, grid, (size_t)curmap->width * curmap->height);
}

void load_z2(int number) {
    ilog_printf("  Rooftops\n");
    load_layer(number, ".mz2", MZ2_COOKIE, curmap->roof);
}

void load_z3(int number) { load_layer(number, ".mz3", MZ3_COOKIE, curmap->light); }

int save_z2(int number) { return save_layer(number, ".mz2", MZ2_COOKIE, curmap->roof); }

int save_z3(int number) { return save_layer(number, ".mz3", MZ3_COOKIE, curmap->light); }
