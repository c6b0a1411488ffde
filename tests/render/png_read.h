// Reading a PNG file in the picture tests: its size, whether it has an alpha channel, its pixels.
#pragma once

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace rendertest {

struct Picture {
    int w = 0, h = 0;
    bool alpha = false;
    std::vector<uint32_t> px;   // 0xAARRGGBB (alpha 255 without a channel)
    uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
    uint32_t rgb(int x, int y) const { return at(x, y) & 0xffffff; }
};

// The picture of a PNG file; false when it cannot be read (or is not 8-bit RGB or RGBA).
inline bool read_png(const std::string& path, Picture* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    if (depth != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGBA)) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return false;
    }
    out->w = (int)png_get_image_width(png, info);
    out->h = (int)png_get_image_height(png, info);
    out->alpha = type == PNG_COLOR_TYPE_RGBA;
    int n = out->alpha ? 4 : 3;
    std::vector<unsigned char> row((size_t)out->w * n);
    out->px.assign((size_t)out->w * out->h, 0);
    for (int y = 0; y < out->h; y++) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < out->w; x++) {
            const unsigned char* p = &row[(size_t)x * n];
            uint32_t a = out->alpha ? p[3] : 255;
            out->px[(size_t)y * out->w + x] = a << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return true;
}

}  // namespace rendertest
