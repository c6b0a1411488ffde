/*
 * Builds complete picture files in memory from raw pixels or palette indices and writes finished
 * byte vectors to disk. The CEL and PCX encoders lay out their headers by hand through put16, and
 * both PCX forms share pcx_header and pcx_line; JPEG is left to libjpeg. Input rows are tightly
 * packed, top row first, and the caller's arrays must cover the full w by h.
 */
#include "tools/demogen/img_encode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace imgenc {

static void put16(Bytes& b, size_t at, unsigned v) {
    b[at] = v & 255;
    b[at + 1] = (v >> 8) & 255;
}

Bytes cel(int w, int h, const uint8_t* index, const uint8_t* pal6) {
    Bytes b(800 + (size_t)w * h, 0);
    b[0] = 0x19;
    b[1] = 0x91;
    put16(b, 2, w);
    put16(b, 4, h);
    put16(b, 10, 8);  // bits per pixel
    unsigned size = (unsigned)w * h;
    // The pixel count is stored low byte first: 64 x 64 is 4096, written as 0, 16, 0, 0.
    for (int i = 0; i < 4; i++) b[13 + i] = (size >> (8 * i)) & 255;
    memcpy(&b[32], pal6, 768);
    if (size) memcpy(&b[800], index, size);
    return b;
}

// One scan line of one plane, run-length coded: runs of up to 63 equal bytes become a count byte
// (192 + n) and the value; a single byte below 192 stands for itself.
static void pcx_line(Bytes& out, const uint8_t* line, int n) {
    int i = 0;
    while (i < n) {
        int run = 1;
        while (i + run < n && run < 63 && line[i + run] == line[i]) run++;
        // A lone byte of 192 or more would read as a count, so it gets a count of 1: 5 5 5 200
        // becomes 195 5 193 200.
        if (run > 1 || line[i] >= 192) out.push_back(192 + run);
        out.push_back(line[i]);
        i += run;
    }
}

static Bytes pcx_header(int w, int h, int planes) {
    Bytes b(128, 0);
    int bpl = (w + 1) & ~1;
    b[0] = 10;  // manufacturer
    b[1] = 5;   // version
    b[2] = 1;   // run-length coding
    b[3] = 8;   // bits per pixel per plane
    put16(b, 8, w - 1);
    put16(b, 10, h - 1);
    put16(b, 12, 72);
    put16(b, 14, 72);
    b[65] = planes;
    put16(b, 66, bpl);
    put16(b, 68, 1);  // palette info: colour
    return b;
}

Bytes pcx8(int w, int h, const uint8_t* index, const uint8_t* pal8) {
    Bytes b = pcx_header(w, h, 1);
    int bpl = (w + 1) & ~1;
    // For an odd width the buffer is one byte longer than a row, and that padding byte stays 0
    // because the copies below write only w bytes.
    std::vector<uint8_t> line(bpl, 0);
    for (int y = 0; y < h; y++) {
        memcpy(line.data(), index + (size_t)y * w, w);
        pcx_line(b, line.data(), bpl);
    }
    b.push_back(0x0C);
    b.insert(b.end(), pal8, pal8 + 768);
    return b;
}

Bytes pcx24(int w, int h, const uint8_t* rgb) {
    Bytes b = pcx_header(w, h, 3);
    int bpl = (w + 1) & ~1;
    std::vector<uint8_t> line(bpl, 0);
    for (int y = 0; y < h; y++) {
        for (int p = 0; p < 3; p++) {
            for (int x = 0; x < w; x++) line[x] = rgb[((size_t)y * w + x) * 3 + p];
            pcx_line(b, line.data(), bpl);
        }
    }
    return b;
}

Bytes jpeg(int w, int h, int components, const uint8_t* data, int quality, bool progressive) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // libjpeg's standard handler ends the process on a fatal error, so callers get no failure
    // result.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long memsize = 0;
    jpeg_mem_dest(&c, &mem, &memsize);
    c.image_width = w;
    c.image_height = h;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, set above, and would overwrite the quality
    // and progression chosen below.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = (JSAMPROW)(data + (size_t)c.next_scanline * w * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // libjpeg allocated this buffer and leaves freeing it to the caller; memsize is final only
    // after jpeg_finish_compress.
    Bytes b(mem, mem + memsize);
    free(mem);
    return b;
}

bool write_file(const std::string& path, const Bytes& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // errors from flushing buffered data.
    return fclose(f) == 0 && ok;
}

}  // namespace imgenc
