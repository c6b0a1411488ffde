// Pictures written by another encoder (ImageMagick's convert) decode to the pixels that
// ImageMagick itself decodes from them; so do the demo project's generated pictures.
#include "tests/images/img_fixture.h"

#include <dirent.h>

#include <cstdlib>
#include <cstring>

namespace {

struct Rgb {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // 3 bytes per pixel
};

// Reads a binary PPM (P6, maxval 255) as ImageMagick writes it.
Rgb read_ppm(const std::string& path) {
    Rgb out;
    std::vector<uint8_t> d = read_bytes(path);
    size_t at = 0;
    int fields[4] = {0, 0, 0, 0};
    for (int f = 0; f < 4; f++) {
        while (at < d.size() && (isspace(d[at]) || d[at] == '#')) {
            if (d[at] == '#')
                while (at < d.size() && d[at] != '\n') at++;
            else
                at++;
        }
        if (f == 0) {
            if (d.size() < 2 || d[0] != 'P' || d[1] != '6') return out;
            at = 2;
            continue;
        }
        while (at < d.size() && isdigit(d[at])) fields[f] = fields[f] * 10 + (d[at++] - '0');
    }
    at++;
    if (fields[3] != 255 || d.size() < at + (size_t)fields[1] * fields[2] * 3) return out;
    out.w = fields[1];
    out.h = fields[2];
    out.px.assign(d.begin() + at, d.begin() + at + (size_t)out.w * out.h * 3);
    return out;
}

Rgb imagemagick_decode(const std::string& path, const std::string& scratch) {
    std::string ppm = scratch + "/decoded.ppm";
    remove(ppm.c_str());
    EXPECT_EQ(run_command("convert '" + path + "' -depth 8 'ppm:" + ppm + "'"), 0) << path;
    return read_ppm(ppm);
}

// Compares our decoding at 32 bits with ImageMagick's. Pixels that came out transparent must be
// ones the format makes transparent: transparent_rgb is the colour ImageMagick shows for them
// (palette entry 0, or black for a greyscale JPEG), or null when the format has no transparency.
void compare(const std::string& path, const std::string& scratch, int tolerance, const uint8_t* transparent_rgb) {
    Rgb want = imagemagick_decode(path, scratch);
    ASSERT_GT(want.w, 0) << "ImageMagick could not decode " << path;
    BITMAP* b = iload_bitmap(path.c_str());
    ASSERT_NE(b, nullptr) << path;
    ASSERT_EQ(b->w, want.w) << path;
    ASSERT_EQ(b->h, want.h) << path;
    int worst = 0, transparent = 0;
    for (int y = 0; y < b->h; y++)
        for (int x = 0; x < b->w; x++) {
            const uint8_t* p = &want.px[(y * want.w + x) * 3];
            int c = getpixel(b, x, y);
            if (c == kob_transparent) {
                transparent++;
                ASSERT_NE(transparent_rgb, nullptr) << path << " has a transparent pixel at " << x << "," << y;
                for (int i = 0; i < 3; i++)
                    ASSERT_LE(abs(p[i] - transparent_rgb[i]), tolerance) << path << " at " << x << "," << y;
                continue;
            }
            int got[3] = {getr32(c), getg32(c), getb32(c)};
            for (int i = 0; i < 3; i++) worst = std::max(worst, abs(got[i] - p[i]));
            ASSERT_LE(worst, tolerance) << path << " at " << x << "," << y;
        }
    destroy_bitmap(b);
    ::testing::Test::RecordProperty(path.substr(path.rfind('/') + 1), worst);
}

class ImageMagickFiles : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        // 37 x 23: an odd width, so PCX lines carry a padding byte. Colours in bands with a black
        // block (transparent in a greyscale JPEG) and no pure magenta.
        const int w = 37, h = 23;
        std::string ppm = "P6\n37 23\n255\n";
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                bool black = x < 8 && y < 8;
                ppm += (char)(black ? 0 : (x * 7) & 255);
                ppm += (char)(black ? 0 : (y * 11) & 255);
                ppm += (char)(black ? 0 : ((x / 4 + y / 4) % 3) * 100);
            }
        write_bytes(dir + "/src.ppm", std::vector<uint8_t>(ppm.begin(), ppm.end()));
    }
    void convert(const std::string& options, const std::string& out) {
        ASSERT_EQ(run_command("convert '" + dir + "/src.ppm' " + options + " '" + dir + "/" + out + "'"), 0);
    }
};

TEST_P(ImageMagickFiles, PcxWithPaletteAndThreePlanes) {
    convert("-colors 64 -type Palette", "pal.pcx");
    convert("-type TrueColor", "rgb.pcx");
    std::vector<uint8_t> pal = read_bytes(dir + "/pal.pcx");
    std::vector<uint8_t> rgb = read_bytes(dir + "/rgb.pcx");
    ASSERT_GT(pal.size(), 900u);
    ASSERT_EQ(pal[65], 1) << "ImageMagick wrote no palette PCX";
    ASSERT_EQ(rgb[65], 3) << "ImageMagick wrote no 3-plane PCX";
    compare(dir + "/pal.pcx", dir, 0, &pal[pal.size() - 768]);
    compare(dir + "/rgb.pcx", dir, 0, nullptr);
}

TEST_P(ImageMagickFiles, JpegColourAndGreyscale) {
    convert("-quality 92", "c.jpg");
    convert("-colorspace Gray -quality 92", "g.jpg");
    const uint8_t black[3] = {0, 0, 0};
    compare(dir + "/c.jpg", dir, 3, nullptr);
    compare(dir + "/g.jpg", dir, 3, black);
}

// Four-component files are converted from their inks to colour.
TEST_P(ImageMagickFiles, JpegCmyk) {
    convert("-colorspace CMYK -quality 95", "k.jpg");
    std::vector<uint8_t> k = read_bytes(dir + "/k.jpg");
    ASSERT_GT(k.size(), 200u);
    compare(dir + "/k.jpg", dir, 4, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Depth32, ImageMagickFiles, ::testing::Values(32));

TEST(DemoImages, DecodeAsImageMagickDecodesThem) {
    img_test_init();
    img_set_depth(32);
    std::string scratch = scratch_dir();
    const std::string demo = std::string(ED_SOURCE_DIR) + "/demo";
    int checked = 0;
    for (const char* sub : {"tiles", "sprites"}) {
        DIR* d = opendir((demo + "/" + sub).c_str());
        ASSERT_NE(d, nullptr) << sub;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name, path = demo + "/" + sub + "/" + name;
            if (name.find(".pcx") != std::string::npos) {
                std::vector<uint8_t> data = read_bytes(path);
                compare(path, scratch, 0, data[65] == 1 ? &data[data.size() - 768] : nullptr);
                checked++;
            } else if (name.find(".jpg") != std::string::npos) {
                const uint8_t black[3] = {0, 0, 0};
                compare(path, scratch, 3, black);
                checked++;
            }
        }
        closedir(d);
    }
    EXPECT_GE(checked, 4) << "the demo has PCX and JPEG pictures of both kinds";
    remove_tree(scratch);
}

}  // namespace
