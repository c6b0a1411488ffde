// The image cache: the run-length sprites of a project's pictures kept on disk, one directory per
// project and colour depth, so that a start decodes only pictures that changed.
//
// A cache file holds four little-endian 32-bit words (data size n, colour depth, width, height),
// the n bytes of run-length data and the corner colour. A file that does not fit its own header,
// is of another depth or whose run-length data does not make up the picture is ignored and the
// picture is decoded again from its source.
#include <allegro.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/media.h"
#include "resources/images.h"
#include "resources/img_internal.h"
#include "support/support.h"

char imgcachedir[1024] = "";

namespace {

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (v >> (8 * i)) & 255;
}

int32_t get32(const uint8_t* p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

int unit_size(int depth) {
    switch (depth) {
        case 8: return 1;
        case 15:
        case 16: return 2;
        case 24:
        case 32: return 4;
    }
    return 0;
}

// The end-of-line mark of the library's run-length data: the depth's mask colour.
long line_mark(int depth) {
    switch (depth) {
        case 8: return MASK_COLOR_8;
        case 15: return MASK_COLOR_15;
        case 16: return (int16_t)MASK_COLOR_16;
        case 24: return MASK_COLOR_24;
        case 32: return MASK_COLOR_32;
    }
    return 0;
}

// One unit of run-length data: counts are signed, pixels are read unsigned.
long read_unit(const uint8_t* p, int unit, bool as_signed) {
    switch (unit) {
        case 1: return as_signed ? (long)(int8_t)p[0] : (long)p[0];
        case 2: {
            uint16_t v = (uint16_t)(p[0] | p[1] << 8);
            if (!as_signed) return v;
            return (long)(int16_t)v;
        }
        default: {
            int32_t v = get32(p);
            return as_signed ? (long)v : (long)(uint32_t)v;
        }
    }
}

int mask_colour(int depth) {
    switch (depth) {
        case 8: return MASK_COLOR_8;
        case 15: return MASK_COLOR_15;
        case 16: return MASK_COLOR_16;
        case 24: return MASK_COLOR_24;
        default: return MASK_COLOR_32;
    }
}

// The colour of pixel (0, 0) as the run-length data gives it, or -1 if the data is unreadable.
long first_pixel(const RLE_SPRITE* s) {
    int unit = unit_size(s->color_depth);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s->dat);
    if (s->size < 2 * unit) return -1;
    long count = read_unit(p, unit, true);
    if (count > 0) return read_unit(p + unit, unit, false);
    return mask_colour(s->color_depth);
}

// Modification time of the file that opening name reads: the project's copy first, as the file
// layer opens it (its igettime looks at the name as given first, which would judge the cache by
// another file when both exist). 0 when there is none.
time_t source_time(const char* name) {
    struct stat st;
    if (ifile_prefix && ifile_prefix[0]) {
        char full[2048];
        snprintf(full, sizeof full, "%s%s", ifile_prefix, name);
        if (stat(full, &st) == 0) return st.st_mtime;
    }
    return igettime(name);
}

}  // namespace

bool img_rle_data_ok(const void* data, long size, int depth, int w, int h) {
    int unit = unit_size(depth);
    if (!unit || size <= 0 || !img_size_ok(w, h)) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t* end = p + size;
    long mark = line_mark(depth);
    for (int y = 0; y < h; y++) {
        long covered = 0;
        for (;;) {
            if (end - p < unit) return false;
            long count = read_unit(p, unit, true);
            p += unit;
            if (count == mark) break;
            if (count == 0 || count > 127 || count < -128) return false;
            if (count > 0) {
                if ((end - p) / unit < count) return false;
                p += count * unit;
                covered += count;
            } else {
                covered -= count;
            }
            if (covered > w) return false;
        }
        if (covered != w) return false;
    }
    return p == end;
}

int img_cachepath(const char* normname, char* out) {
    out[0] = 0;
    if (!imgcachedir[0] || !normname || !normname[0] || normname[0] == '/') return 0;
    // No component may climb out of the cache directory.
    for (const char* c = normname; *c;) {
        const char* slash = strchr(c, '/');
        size_t len = slash ? (size_t)(slash - c) : strlen(c);
        if (len == 2 && c[0] == '.' && c[1] == '.') return 0;
        if (!slash) break;
        c = slash + 1;
    }
    size_t dirlen = strlen(imgcachedir), namelen = strlen(normname);
    if (dirlen + namelen >= 1024) return 0;
    memcpy(out, imgcachedir, dirlen);
    memcpy(out + dirlen, normname, namelen + 1);
    return 1;
}

RLE_SPRITE* load_rle_sprite(const char* path, int* corner) {
    // A FIFO or a device in place of an entry is no entry (and must not hold the start up).
    FILE* f = ifopen_input(path, nullptr);
    if (!f) return nullptr;
    RLE_SPRITE* s = nullptr;
    uint8_t head[16], tail[4];
    struct stat st;
    if (fread(head, 1, 16, f) == 16 && fstat(fileno(f), &st) == 0) {
        int32_t n = get32(head), depth = get32(head + 4), w = get32(head + 8), h = get32(head + 12);
        bool plausible = n > 0 && depth == kob_bpp && img_size_ok(w, h) &&
                         st.st_size == 20 + (off_t)n &&
                         (long)n <= (long)h * (w * unit_size(depth) + 2L * unit_size(depth) * (w / 2 + 1)) + 16;
        if (plausible) s = static_cast<RLE_SPRITE*>(malloc(sizeof(RLE_SPRITE) + n));
        if (s) {
            s->w = w;
            s->h = h;
            s->color_depth = depth;
            s->size = n;
            bool ok = fread(s->dat, 1, n, f) == (size_t)n && fread(tail, 1, 4, f) == 4 &&
                      img_rle_data_ok(s->dat, n, depth, w, h) && get32(tail) == first_pixel(s);
            if (!ok) {
                free(s);
                s = nullptr;
            } else if (corner) {
                *corner = get32(tail);
            }
        }
    }
    fclose(f);
    return s;
}

void save_rle_sprite(RLE_SPRITE* sprite, const char* path, int corner) {
    if (!sprite || !path || !path[0]) return;
    // Written under a name of its own beside the entry, then renamed over it: whatever stands at
    // the entry's name (a half-written entry, a symbolic link, a FIFO) is replaced, never written
    // through, and a reader sees the old entry or the whole new one.
    char temp[1100];
    if (snprintf(temp, sizeof temp, "%s.%ld.tmp", path, (long)getpid()) >= (int)sizeof temp) return;
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(temp, flags, 0644);
    if (fd < 0 && errno == ENOENT) {
        makepath(path);
        fd = open(temp, flags, 0644);
    }
    if (fd < 0) return;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(temp);
        return;
    }
    uint8_t head[16], tail[4];
    put32(head, sprite->size);
    put32(head + 4, sprite->color_depth);
    put32(head + 8, sprite->w);
    put32(head + 12, sprite->h);
    put32(tail, corner);
    bool ok = fwrite(head, 1, 16, f) == 16 &&
              fwrite(sprite->dat, 1, sprite->size, f) == (size_t)sprite->size &&
              fwrite(tail, 1, 4, f) == 4;
    if (fclose(f) != 0) ok = false;
    // A half-written entry would only be rejected at the next start; drop it now.
    if (!ok || rename(temp, path) != 0) unlink(temp);
}

RLE_SPRITE* load_cached_sprite(const char* name, int* corner) {
    char norm[1024];
    if (!name || strlen(name) >= sizeof norm || !loadfile(name, norm))
        vash_panic("Could not load image: (file not found)", name ? name : "(null)");

    time_t source = source_time(norm);
    char cache[1024];
    bool cacheable = img_cachepath(norm, cache) != 0;
    RLE_SPRITE* sprite = nullptr;
    int colour = 0;
    struct stat st;
    if (cacheable && source != 0 && stat(cache, &st) == 0 && st.st_mtime >= source)
        sprite = load_rle_sprite(cache, &colour);

    if (!sprite) {
        BITMAP* bmp = iload_bitmap(norm);
        if (!bmp) vash_panic("Could not load image: unsupported format?", norm);
        sprite = get_rle_sprite(bmp);
        colour = getpixel(bmp, 0, 0);
        destroy_bitmap(bmp);
        if (sprite && cacheable) save_rle_sprite(sprite, cache, colour);
    }
    if (!sprite) vash_panic("Could not load image: unsupported format?", norm);
    if (corner) *corner = colour;
    return sprite;
}
