// Picture decoders: CEL, PCX (one plane with a palette, three planes) and JPEG, each decoded into a
// bitmap of the screen's colour depth with transparent pixels set to kob_transparent; light maps.
//
// Files are read whole into memory and parsed with every offset checked against the data, so a
// damaged or hostile picture ends in a panic naming the file rather than a read or write outside
// a buffer.
#include <allegro.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "media/media.h"
#include "resources/images.h"
#include "resources/img_internal.h"
#include "support/support.h"

namespace {

typedef std::vector<uint8_t> Bytes;

struct BitmapDeleter {
    void operator()(BITMAP* b) const {
        if (b) destroy_bitmap(b);
    }
};
typedef std::unique_ptr<BITMAP, BitmapDeleter> BitmapPtr;

Bytes read_whole(const char* path) {
    IFILE* h = iopen(path);
    long length = h->length > 0 ? h->length : 0;
    if (length > IMG_MAX_FILE) {
        iclose(h);
        char detail[1200], where[1024];
        snprintf(detail, sizeof detail, "%s is larger than %ld MB", ifile_where(path, where, sizeof where),
                 IMG_MAX_FILE >> 20);
        vash_panic("Could not load image:", detail);
    }
    Bytes data((size_t)length);
    int got = length ? iread(data.data(), (int)length, h) : 0;
    iclose(h);
    data.resize(got > 0 ? (size_t)got : 0);
    return data;
}

unsigned get16(const Bytes& d, size_t at) { return d[at] | (d[at + 1] << 8); }

// An opaque pixel must not come out as the mask colour at 8 bits, where black easily maps to
// palette index 0: it takes index 1 instead.
inline int opaque8(int c) { return c == 0 ? 1 : c; }

int opaque_rgb(int r, int g, int b) {
    int c = makecol_depth(kob_bpp, r, g, b);
    return kob_bpp == 8 ? opaque8(c) : c;
}

BitmapPtr make_result(int w, int h, const char* path, const char* failmsg) {
    if (!img_size_ok(w, h)) vash_panic(failmsg, path);
    BITMAP* b = create_bitmap_ex(kob_bpp, w, h);
    if (!b) vash_panic(failmsg, path);
    return BitmapPtr(b);
}

// ---------------------------------------------------------------- CEL

// The whole CEL file, checked: its header, its palette and all w x h pixels are there.
Bytes read_cel(const char* path, int& w, int& h) {
    Bytes d = read_whole(path);
    if (d.size() < 2 || d[0] != 0x19 || d[1] != 0x91) vash_panic("CEL header invalid for image", path);
    if (d.size() < 800) vash_panic("CEL file truncated for image", path);
    w = get16(d, 2);
    h = get16(d, 4);
    if (!img_size_ok(w, h)) vash_panic("Create bitmap failed for image", path);
    if (d.size() < 800 + (size_t)w * h) vash_panic("CEL file truncated for image", path);
    return d;
}

BITMAP* load_cel(const char* path) {
    int w, h;
    Bytes d = read_cel(path, w, h);

    PALETTE pal;
    for (int i = 0; i < 256; i++) {
        pal[i].r = d[32 + i * 3] & 63;
        pal[i].g = d[33 + i * 3] & 63;
        pal[i].b = d[34 + i * 3] & 63;
        pal[i].filler = 0;
    }
    BitmapPtr result = make_result(w, h, path, "Create bitmap failed for image");
    clear_to_color(result.get(), kob_transparent);
    BitmapPtr row(create_bitmap_ex(8, w, 1));
    if (!row) vash_panic("Create icb failed for image", path);

    select_palette(pal);
    const uint8_t* pix = &d[800];
    for (int y = 0; y < h; y++, pix += w) {
        memcpy(row->line[0], pix, w);
        blit(row.get(), result.get(), 0, 0, 0, y, w, 1);
        for (int x = 0; x < w; x++)
            if (pix[x] == 0) putpixel(result.get(), x, y, kob_transparent);
    }
    unselect_palette();

    if (kob_bpp == 8) {
        // Indices of the picture's own palette become the nearest colours of the screen palette.
        int remap[256];
        remap[0] = 0;
        for (int i = 1; i < 256; i++)
            remap[i] = opaque8(makecol8(_rgb_scale_6[pal[i].r], _rgb_scale_6[pal[i].g], _rgb_scale_6[pal[i].b]));
        for (int y = 0; y < h; y++) {
            uint8_t* line = result->line[y];
            for (int x = 0; x < w; x++) line[x] = (uint8_t)remap[line[x]];
        }
    }
    return result.release();
}

// ---------------------------------------------------------------- PCX

BITMAP* load_pcx(const char* path) {
    Bytes d = read_whole(path);
    if (d.size() < 128) vash_panic("PCX file truncated for image", path);
    int w = get16(d, 8) + 1, h = get16(d, 10) + 1;
    int planes = d[65];
    if (planes != 1 && planes != 3) {
        char detail[1200];
        snprintf(detail, sizeof detail, "%d planes in file %s", planes, path);
        vash_panic("Funny number of bitplanes in PCX file:", detail);
    }
    BitmapPtr result = make_result(w, h, path, "Create bitmap failed for image");
    // Standard encoders pad lines to an even length and say so in the bytes-per-line field; the
    // padding is skipped. A field that is smaller than the width or far beyond it is not believed,
    // and lines are then taken as exactly width bytes per plane.
    size_t bpl = get16(d, 66);
    if (bpl < (size_t)w || bpl > (size_t)w + 16) bpl = (size_t)w;
    size_t end = d.size();
    if (planes == 1) {
        if (end < 128 + 768) vash_panic("PCX file truncated for image", path);
        end -= 768;  // the palette
    }

    size_t need = bpl * planes * h;
    Bytes pix(need);
    size_t at = 128, out = 0;
    while (out < need) {
        if (at >= end) vash_panic("PCX file truncated for image", path);
        uint8_t b = d[at++];
        if (b >= 192) {
            size_t n = b & 63;
            if (at >= end) vash_panic("PCX file truncated for image", path);
            uint8_t v = d[at++];
            if (n > need - out) vash_panic("PCX data runs past the picture in image", path);
            memset(&pix[out], v, n);
            out += n;
        } else {
            pix[out++] = b;
        }
    }

    BITMAP* bmp = result.get();
    if (planes == 1) {
        const uint8_t* pal = &d[d.size() - 768];
        int colour[256];
        colour[0] = kob_transparent;
        for (int i = 1; i < 256; i++) colour[i] = opaque_rgb(pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) putpixel(bmp, x, y, colour[pix[y * bpl + x]]);
    } else {
        for (int y = 0; y < h; y++) {
            const uint8_t* line = &pix[(size_t)y * bpl * 3];
            for (int x = 0; x < w; x++)
                putpixel(bmp, x, y, opaque_rgb(line[x], line[bpl + x], line[2 * bpl + x]));
        }
    }
    return result.release();
}

// ---------------------------------------------------------------- JPEG

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr c) {
    JpegError* e = reinterpret_cast<JpegError*>(c->err);
    c->err->format_message(c, e->message);
    longjmp(e->back, 1);
}

// A file that ends before its picture does is an error. Other warnings are logged, the first of
// each file only (a damaged file can raise one for every block).
void jpeg_message(j_common_ptr c, int level) {
    if (level >= 0) return;
    if (c->err->msg_code == JWRN_JPEG_EOF) jpeg_fail(c);
    if (c->err->num_warnings++ > 0) return;
    char text[JMSG_LENGTH_MAX];
    c->err->format_message(c, text);
    ilog_quiet("Jpeg warning: %s\n", text);
}

BITMAP* load_jpeg(const char* path) {
    Bytes d = read_whole(path);
    JpegError err;
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_message;
    err.message[0] = 0;
    // Everything that must be released on an error lives outside the jump.
    Bytes* volatile buffer = nullptr;
    if (setjmp(err.back)) {
        jpeg_destroy_decompress(&cinfo);
        delete buffer;
        std::string detail = std::string(err.message) + " in file " + path;
        vash_panic("Jpeg decompression error:", detail.c_str());
    }
    jpeg_create_decompress(&cinfo);
    static const uint8_t empty[2] = {0, 0};
    jpeg_mem_src(&cinfo, d.empty() ? empty : d.data(), d.size());
    jpeg_read_header(&cinfo, TRUE);
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk) cinfo.out_color_space = JCS_CMYK;
    // The size is judged before the library allocates anything for the picture: a multi-scan file
    // of an absurd size would otherwise have it reserve the whole picture first.
    jpeg_calc_output_dimensions(&cinfo);
    int w = cinfo.output_width, h = cinfo.output_height, comps = cinfo.output_components;
    bool inverted = cinfo.saw_Adobe_marker;
    if (!img_size_ok(w, h)) {
        jpeg_destroy_decompress(&cinfo);
        ilog_quiet("alloc (%d*%d*%d) failed in load_jpeg\n", w, h, comps);
        vash_panic("Jpeg: Could not allocate memory to decompress", path);
    }
    jpeg_start_decompress(&cinfo);
    buffer = new (std::nothrow) Bytes();
    if (buffer) {
        try {
            buffer->resize((size_t)w * h * comps);
        } catch (const std::bad_alloc&) {
            delete buffer;
            buffer = nullptr;
        }
    }
    if (!buffer) {
        jpeg_destroy_decompress(&cinfo);
        ilog_quiet("alloc (%d*%d*%d) failed in load_jpeg\n", w, h, comps);
        vash_panic("Jpeg: Could not allocate memory to decompress", path);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = buffer->data() + (size_t)cinfo.output_scanline * w * comps;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    std::unique_ptr<Bytes> pixels(buffer);
    int bits = comps * 8;
    if (bits != 8 && bits != 24 && bits != 32) {
        char detail[1200];
        snprintf(detail, sizeof detail, "Jpeg: Unsupported bit depth %d in JPEG file", bits);
        vash_panic(detail, path);
    }
    BITMAP* bmp = create_bitmap_ex(kob_bpp, w, h);
    if (!bmp) vash_panic("Jpeg: Out of memory loading .JPG file :", path);
    const uint8_t* p = pixels->data();
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++, p += comps) {
            int c;
            if (bits == 8) {
                c = p[0] == 0 ? kob_transparent : opaque_rgb(p[0], p[0], p[0]);
            } else if (bits == 24) {
                c = opaque_rgb(p[0], p[1], p[2]);
            } else {
                // CMYK: Adobe's files store the inks inverted (255 = no ink).
                int cc = p[0], m = p[1], yy = p[2], k = p[3];
                if (!inverted) cc = 255 - cc, m = 255 - m, yy = 255 - yy, k = 255 - k;
                c = opaque_rgb(cc * k / 255, m * k / 255, yy * k / 255);
            }
            putpixel(bmp, x, y, c);
        }
    }
    return bmp;
}

}  // namespace

long img_max_pixels = IMG_MAX_PIXELS;

bool img_size_ok(long w, long h) {
    return w >= 1 && h >= 1 && w <= IMG_MAX_SIDE && h <= IMG_MAX_SIDE && w * h <= img_max_pixels;
}

BITMAP* iload_bitmap(const char* path) {
    if (!path) return nullptr;
    if (strstr(path, ".cel")) return load_cel(path);
    if (strstr(path, ".pcx")) return load_pcx(path);
    if (strstr(path, ".jpg")) return load_jpeg(path);
    if (strstr(path, ".CEL")) return load_cel(path);
    if (strstr(path, ".PCX")) return load_pcx(path);
    if (strstr(path, ".JPG")) return load_jpeg(path);
    return nullptr;
}

BITMAP* load_lightmap(const char* path) {
    int w, h;
    Bytes d = read_cel(path, w, h);
    BITMAP* b = create_bitmap_ex(8, w, h);
    if (!b) vash_panic("Create bitmap failed for image", path);
    for (int y = 0; y < h; y++) memcpy(b->line[y], &d[800 + (size_t)y * w], w);
    return b;
}
