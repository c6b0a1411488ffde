// The picture decoders and the image cache reader. The first byte of the input chooses the reader
// (low three bits: CEL, PCX, JPEG, cache file, light map, a cached sprite of a CEL) and the colour
// depth (next three bits: 8, 15, 16, 24, 32); the rest is the file.
#include <allegro.h>

#include <cstring>
#include <string>

#include "fuzz/common/fuzz_common.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/img_internal.h"
#include "support/support.h"
#include "tests/common/allegro_start.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    static char cachedir[1024];
    if (!started) {
        edfuzz::start("img", false);
        // At 8 bits a pixel colours are looked up in a table made once, as the editor's display
        // makes it, not searched for in the palette pixel by pixel.
        static RGB_MAP map;
        create_rgb_table(&map, default_palette, nullptr);
        rgb_map = &map;
        // Pictures of at most 256 x 256 pixels: a larger one is refused as the loaders refuse one
        // beyond their limit, without decoding millions of pixels first.
        img_max_pixels = 256 * 256;
        char cwd[900];
        if (!getcwd(cwd, sizeof cwd)) return 0;
        snprintf(cachedir, sizeof cachedir, "%s/cache/", cwd);
        started = true;
    }
    if (size < 1) return 0;
    static const int depths[8] = {8, 15, 16, 24, 32, 16, 32, 8};
    int which = data[0] & 7;
    edtest::use_depth(depths[(data[0] >> 3) & 7]);
    imgcachedir[0] = 0;
    static const char* names[8] = {"p.cel", "p.pcx", "p.jpg", "p.rle", "l.cel", "c.cel", "p.jpg", "p.pcx"};
    edfuzz::put_file(names[which], data + 1, size - 1);
    try {
        switch (which) {
            case 3: {
                int corner = 0;
                RLE_SPRITE* s = load_rle_sprite("p.rle", &corner);
                if (s) destroy_rle_sprite(s);
                break;
            }
            case 4: {
                BITMAP* b = load_lightmap("l.cel");
                if (b) destroy_bitmap(b);
                break;
            }
            case 5: {
                // Decoded, cached, and read back from the cache.
                strcpy(imgcachedir, cachedir);
                int corner = 0;
                RLE_SPRITE* s = load_cached_sprite("c.cel", &corner);
                if (s) destroy_rle_sprite(s);
                s = load_cached_sprite("c.cel", &corner);
                if (s) destroy_rle_sprite(s);
                break;
            }
            default: {
                BITMAP* b = iload_bitmap(names[which]);
                if (b) destroy_bitmap(b);
            }
        }
    } catch (const edtest::Stop& s) {
        edfuzz::caught(s);
    }
    imgcachedir[0] = 0;
    return 0;
}
