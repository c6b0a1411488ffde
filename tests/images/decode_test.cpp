// Decoding CEL, PCX and JPEG pictures at every colour depth, the transparency rules, format
// dispatch by name, light maps, and the damaged files that must end in a panic naming the file.
#include "tests/images/img_fixture.h"

#include <jpeglib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// Encodes small pictures in memory, writes them to a scratch folder, loads them through
// iload_bitmap or load_lightmap, and compares each pixel with a colour worked out from the same
// palette or samples. The ImageTest cases repeat this at several depths; at 8 bits value 0 means
// transparent, so an opaque colour that maps to 0 is expected as 1. The second half spoils sound
// files or builds broken ones by hand and expects a Panic that names the path. Those tests use no
// fixture folder: they set the library and depth up first and remove their own folder last.
// BitmapHolder frees a bitmap even when an ASSERT ends a test early.
struct BitmapHolder {
    BITMAP* b;
    explicit BitmapHolder(BITMAP* bmp) : b(bmp) {}
    ~BitmapHolder() {
        if (b) destroy_bitmap(b);
    }
};

// A 6 x 3 CEL: palette entry 0 is white (index 0 must still be transparent), 1 black, 2 red,
// 3 a mid grey, 4 magenta-ish, 5 a dark blue that maps to black easily at 8 bits.
std::vector<uint8_t> sample_cel(std::vector<uint8_t>* index_out = nullptr) {
    uint8_t pal[768] = {0};
    // CEL palette values run from 0 to 63, not to 255. Entries from 6 up stay zero from the
    // initialiser.
    const uint8_t entries[6][3] = {{63, 63, 63}, {0, 0, 0}, {63, 0, 0}, {32, 32, 32}, {60, 2, 61}, {0, 0, 3}};
    memcpy(pal, entries, sizeof entries);
    std::vector<uint8_t> index = {0, 1, 2, 3, 4, 5,  //
                                  5, 4, 3, 2, 1, 0,  //
                                  1, 0, 1, 0, 2, 2};
    // Hands the indices back so that a test can look up what each pixel should be.
    if (index_out) *index_out = index;
    return imgenc::cel(6, 3, index.data(), pal);
}

TEST_P(ImageTest, CelIndexZeroIsTransparentAndColoursFollowThePalette) {
    std::vector<uint8_t> index;
    write_bytes(dir + "/a.cel", sample_cel(&index));
    BitmapHolder bmp(iload_bitmap((dir + "/a.cel").c_str()));
    ASSERT_NE(bmp.b, nullptr);
    ASSERT_EQ(bitmap_color_depth(bmp.b), kob_bpp);
    ASSERT_EQ(bmp.b->w, 6);
    ASSERT_EQ(bmp.b->h, 3);
    // Repeats the entries of sample_cel, so the two tables have to be changed together.
    const int pal[6][3] = {{63, 63, 63}, {0, 0, 0}, {63, 0, 0}, {32, 32, 32}, {60, 2, 61}, {0, 0, 3}};
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 6; x++) {
            int i = index[y * 6 + x];
            int got = getpixel(bmp.b, x, y);
            if (i == 0) {
                EXPECT_EQ(got, kob_transparent) << x << "," << y;
            } else {
                EXPECT_EQ(got, cel_colour(pal[i][0], pal[i][1], pal[i][2])) << x << "," << y;
                // Black and the dark blue can both map to 0 at 8 bits, which would make them
                // see-through; the loader has to move them to another value.
                if (kob_bpp == 8) {
                    EXPECT_NE(got, 0) << "opaque pixel became transparent at " << x << "," << y;
                }
            }
        }
}

// PCX with one plane: 7 pixels wide, so lines are padded to 8 bytes; index 0 transparent,
// index 1 pure black stays opaque.
std::vector<uint8_t> sample_pcx8(std::vector<uint8_t>& index, uint8_t* pal) {
    memset(pal, 0, 768);
    const uint8_t entries[5][3] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {10, 200, 30}, {1, 2, 3}};
    memcpy(pal, entries, sizeof entries);
    index.clear();
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 7; x++) index.push_back(x < 3 && y == 2 ? 3 : (x * 3 + y) % 5);
    return imgenc::pcx8(7, 5, index.data(), pal);
}

TEST_P(ImageTest, PcxOnePlaneUsesItsPaletteWithIndexZeroTransparent) {
    std::vector<uint8_t> index;
    uint8_t pal[768];
    write_bytes(dir + "/p.pcx", sample_pcx8(index, pal));
    BitmapHolder bmp(iload_bitmap((dir + "/p.pcx").c_str()));
    ASSERT_NE(bmp.b, nullptr);
    ASSERT_EQ(bmp.b->w, 7);
    ASSERT_EQ(bmp.b->h, 5);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 7; x++) {
            int i = index[y * 7 + x];
            int got = getpixel(bmp.b, x, y);
            if (i == 0) {
                EXPECT_EQ(got, kob_transparent);
                continue;
            }
            // PCX palette values already run from 0 to 255, so they go to makecol_depth as they
            // are, without the CEL conversion.
            int want = makecol_depth(kob_bpp, pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]);
            // Index 1 is pure black, which gives 0 at 8 bits; the loader is expected to store 1 in
            // its place.
            if (kob_bpp == 8 && want == 0) want = 1;
            EXPECT_EQ(got, want) << x << "," << y << " index " << i;
        }
}

TEST_P(ImageTest, PcxThreePlanesHasNoTransparentPixels) {
    const int w = 5, h = 4;
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The factors keep every sample within a byte: red reaches 4 * 60 = 240 and green 3 *
            // 80 = 240. The pixel at 0,0 is pure black, the colour most likely to be mistaken for
            // transparent.
            rgb.push_back(x * 60);
            rgb.push_back(y * 80);
            rgb.push_back((x + y) % 2 ? 200 : 0);
        }
    write_bytes(dir + "/t.pcx", imgenc::pcx24(w, h, rgb.data()));
    BitmapHolder bmp(iload_bitmap((dir + "/t.pcx").c_str()));
    ASSERT_NE(bmp.b, nullptr);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint8_t* p = &rgb[(y * w + x) * 3];
            int want = makecol_depth(kob_bpp, p[0], p[1], p[2]);
            if (kob_bpp == 8 && want == 0) want = 1;
            EXPECT_EQ(getpixel(bmp.b, x, y), want) << x << "," << y;
            EXPECT_NE(getpixel(bmp.b, x, y), kob_transparent) << x << "," << y;
        }
}

// Flat 8 x 8 blocks come out of a JPEG decoder exactly, so the mapping can be checked pixel for
// pixel: sample 0 is transparent in a greyscale file, black is opaque in a colour file.
TEST_P(ImageTest, JpegGreyZeroIsTransparentColourBlackIsOpaque) {
    std::vector<uint8_t> grey(16 * 16);
    // The left half is 0, the upper right 200 and the lower right 90. The borders lie on multiples
    // of 8, so each JPEG block holds a single value.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) grey[y * 16 + x] = x < 8 ? 0 : (y < 8 ? 200 : 90);
    write_bytes(dir + "/g.jpg", imgenc::jpeg(16, 16, 1, grey.data(), 95));
    BitmapHolder g(iload_bitmap((dir + "/g.jpg").c_str()));
    ASSERT_NE(g.b, nullptr);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int v = grey[y * 16 + x];
            int want = v == 0 ? kob_transparent : makecol_depth(kob_bpp, v, v, v);
            // The test on v keeps sample 0 transparent; only a non-zero grey that maps to 0 is
            // moved to 1.
            if (v && kob_bpp == 8 && want == 0) want = 1;
            EXPECT_EQ(getpixel(g.b, x, y), want) << x << "," << y;
        }

    std::vector<uint8_t> black(16 * 16 * 3, 0);
    write_bytes(dir + "/k.jpg", imgenc::jpeg(16, 16, 3, black.data(), 95));
    BitmapHolder k(iload_bitmap((dir + "/k.jpg").c_str()));
    ASSERT_NE(k.b, nullptr);
    int black_colour = makecol_depth(kob_bpp, 0, 0, 0);
    // In a colour file even samples of 0, 0, 0 are opaque, so at 8 bits the expected value is 1
    // and not the transparent 0.
    if (kob_bpp == 8 && black_colour == 0) black_colour = 1;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) ASSERT_EQ(getpixel(k.b, x, y), black_colour) << x << "," << y;
}

// A CMYK JPEG file of 16 x 16 in four flat 8 x 8 blocks of inks (c, m, y, k each 0 or 255): no ink,
// black ink, cyan ink, yellow ink. Adobe's files (with the Adobe marker) hold every ink inverted
// (255 = no ink); others hold them as they are.
const uint8_t kInks[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 0, 0, 0}, {0, 0, 255, 0}};
const uint8_t kInkColours[4][3] = {{255, 255, 255}, {0, 0, 0}, {0, 255, 255}, {255, 255, 0}};

std::vector<uint8_t> cmyk_jpeg(bool adobe) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = 16;
    c.image_height = 16;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    c.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    uint8_t row[16 * 4];
    while (c.next_scanline < 16) {
        for (int x = 0; x < 16; x++)
            for (int i = 0; i < 4; i++) {
                uint8_t ink = kInks[(c.next_scanline / 8) * 2 + x / 8][i];
                row[x * 4 + i] = adobe ? 255 - ink : ink;
            }
        JSAMPROW r = row;
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes(mem, mem + size);
    free(mem);
    return bytes;
}

TEST_P(ImageTest, CmykJpegInksWithAndWithoutAdobesMarker) {
    for (bool adobe : {true, false}) {
        std::vector<uint8_t> file = cmyk_jpeg(adobe);
        const uint8_t marker[] = {0xff, 0xee, 0x00, 0x0e, 'A', 'd', 'o', 'b', 'e'};  // APP14 "Adobe"
        ASSERT_EQ(std::search(file.begin(), file.end(), marker, marker + sizeof marker) != file.end(), adobe);
        write_bytes(dir + "/c.jpg", file);
        BitmapHolder bmp(iload_bitmap((dir + "/c.jpg").c_str()));
        ASSERT_NE(bmp.b, nullptr);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                const uint8_t* rgb = kInkColours[(y / 8) * 2 + x / 8];
                int want = makecol_depth(kob_bpp, rgb[0], rgb[1], rgb[2]);
                if (kob_bpp == 8 && want == 0) want = 1;
                ASSERT_EQ(getpixel(bmp.b, x, y), want) << (adobe ? "Adobe's file at " : "plain file at ") << x << "," << y;
            }
    }
}

TEST_P(ImageTest, LightMapKeepsRawPixelValuesAtEightBits) {
    uint8_t pal[768];
    // All palette entries are alike, so if the palette were applied every pixel would come out the
    // same and the comparison below would fail.
    memset(pal, 7, sizeof pal);
    std::vector<uint8_t> levels;
    // Levels run from 0 to 11 * 21 = 231. The first stays 0, as no colour is moved away from 0 in
    // a light map.
    for (int i = 0; i < 4 * 3; i++) levels.push_back(i * 21);
    write_bytes(dir + "/l.cel", imgenc::cel(4, 3, levels.data(), pal));
    BitmapHolder bmp(load_lightmap((dir + "/l.cel").c_str()));
    ASSERT_NE(bmp.b, nullptr);
    // A light map is 8 bits deep whatever depth the test runs at.
    ASSERT_EQ(bitmap_color_depth(bmp.b), 8);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(getpixel(bmp.b, x, y), levels[y * 4 + x]);
}

INSTANTIATE_TEST_SUITE_P(Depths, ImageTest, ::testing::ValuesIn(kDepths));

// At 8 bits the screen palette's mapping may give an opaque colour index 0, the mask: the editor's
// grey ramp does so for black. Such a pixel takes index 1 instead, in every format; only what the
// file marks transparent becomes index 0.
TEST(EightBits, AnOpaqueColourMappedToTheMaskTakesIndexOne) {
    img_test_init();
    img_set_depth(8);
    static RGB_MAP mapping;
    for (int r = 0; r < 32; r++)
        for (int g = 0; g < 32; g++)
            for (int b = 0; b < 32; b++) mapping.data[r][g][b] = r + g + b == 0 ? 0 : 7;
    RGB_MAP* saved = rgb_map;
    rgb_map = &mapping;
    std::string dir = scratch_dir();

    // Left half black, right half white; the CEL's first row is its index 0 (transparent).
    uint8_t pal[768] = {0};
    const uint8_t entries[3][3] = {{63, 63, 63}, {0, 0, 0}, {63, 63, 63}};
    memcpy(pal, entries, sizeof entries);
    std::vector<uint8_t> index(16 * 16), rgb(16 * 16 * 3);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            index[y * 16 + x] = y == 0 ? 0 : x < 8 ? 1 : 2;
            memset(&rgb[(y * 16 + x) * 3], x < 8 ? 0 : 255, 3);
        }
    write_bytes(dir + "/a.cel", imgenc::cel(16, 16, index.data(), pal));
    write_bytes(dir + "/a.pcx", imgenc::pcx24(16, 16, rgb.data()));
    write_bytes(dir + "/a.jpg", imgenc::jpeg(16, 16, 3, rgb.data(), 95));
    for (const char* name : {"a.cel", "a.pcx", "a.jpg"}) {
        BitmapHolder bmp(iload_bitmap((dir + "/" + name).c_str()));
        ASSERT_NE(bmp.b, nullptr) << name;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                int want = y == 0 && name[2] == 'c' ? 0 : x < 8 ? 1 : 7;
                EXPECT_EQ(getpixel(bmp.b, x, y), want) << name << " at " << x << "," << y;
            }
    }
    rgb_map = saved;
    remove_tree(dir);
}

// ---------------------------------------------------------------- dispatch by name

class ImageDispatch : public ImageTest {};

TEST_P(ImageDispatch, FormatIsChosenByContainedLowerOrUpperCaseExtension) {
    // The same sound CEL is written under each name, so a null result can only come from the name.
    // The extension may stand in the middle, as in a.cel.bak, but mixed case is not recognised.
    std::vector<uint8_t> cel = sample_cel();
    struct Case {
        const char* name;
        bool decoded;
    } cases[] = {
        {"a.cel", true}, {"A.CEL", true}, {"a.cel.bak", true}, {"Tree.Cel", false},
        {"a.png", false}, {"a.jpeg", false}, {"noext", false},
    };
    for (const Case& c : cases) {
        std::string path = dir + "/" + c.name;
        write_bytes(path, cel);
        BITMAP* b = iload_bitmap(path.c_str());
        EXPECT_EQ(b != nullptr, c.decoded) << c.name;
        if (b) destroy_bitmap(b);
    }
    // The dispatch goes by name, not content: a CEL called .pcx is read as a PCX.
    write_bytes(dir + "/cel.pcx", cel);
    // The PCX reader takes its plane count from whatever byte the CEL has in that place, and stops
    // there.
    Panic p = expect_panic([&] { iload_bitmap((dir + "/cel.pcx").c_str()); });
    EXPECT_EQ(p.message, "Funny number of bitplanes in PCX file:");
}

INSTANTIATE_TEST_SUITE_P(Depth16, ImageDispatch, ::testing::Values(16));

// ---------------------------------------------------------------- damaged and hostile files

std::vector<uint8_t> with(std::vector<uint8_t> d, size_t at, std::vector<uint8_t> bytes) {
    // Returns a copy with bytes written over it from position at; the vector grows when they reach
    // past its end, and a gap would be filled with zeros.
    if (d.size() < at + bytes.size()) d.resize(at + bytes.size());
    memcpy(&d[at], bytes.data(), bytes.size());
    return d;
}

// Keeps the first n bytes. The callers pass an n below the size, since a larger one would add
// zeros instead of cutting.
std::vector<uint8_t> cut(std::vector<uint8_t> d, size_t n) {
    d.resize(n);
    return d;
}

// Builds a PCX by hand so that the run data can be wrong on purpose: rle is copied behind the
// 128-byte header without any check against the size.
std::vector<uint8_t> pcx_raw(int w, int h, int planes, std::vector<uint8_t> rle, bool palette) {
    std::vector<uint8_t> d(128, 0);
    d[0] = 10, d[1] = 5, d[2] = 1, d[3] = 8;
    // The header holds the last column and line, not the size, so a width of 3 is stored as 2, low
    // byte first.
    d[8] = (w - 1) & 255, d[9] = (w - 1) >> 8;
    d[10] = (h - 1) & 255, d[11] = (h - 1) >> 8;
    d[65] = planes;
    // Bytes per line equal the width, meaning no padding. The PcxLines test writes its own value
    // over this field.
    d[66] = w & 255, d[67] = w >> 8;
    d.insert(d.end(), rle.begin(), rle.end());
    if (palette) {
        // A 256-colour palette is announced by the byte 12 and takes the 768 bytes after it at the
        // end of the file.
        d.push_back(12);
        d.insert(d.end(), 768, 50);
    }
    return d;
}

// The padding that the bytes-per-line field announces is skipped; a field that cannot be right
// is ignored and lines are taken as exactly the width.
TEST(PcxLines, PaddingIsSkippedAndAnImpossibleLineLengthIgnored) {
    img_test_init();
    img_set_depth(32);
    std::string dir = scratch_dir();
    // 3 x 2, three planes; line y holds red 10+y.., green 50+y.., blue 90+y..
    auto plane = [](int y, int base, int pad) {
        std::vector<uint8_t> v = {(uint8_t)(base + y), (uint8_t)(base + y + 1), (uint8_t)(base + y + 2)};
        // Padding has a value that no pixel uses, so a reader that fails to skip it yields a
        // visibly wrong colour.
        v.insert(v.end(), pad, 99);
        return v;
    };
    auto file = [&](int bpl_field, int pad) {
        std::vector<uint8_t> rle;
        // Within each line the red, green and blue planes follow one another, each with its own
        // padding.
        for (int y = 0; y < 2; y++)
            for (int base : {10, 50, 90}) {
                std::vector<uint8_t> p = plane(y, base, pad);
                rle.insert(rle.end(), p.begin(), p.end());
            }
        return with(pcx_raw(3, 2, 3, rle, false), 66, {(uint8_t)bpl_field, 0});
    };
    struct Case {
        const char* label;
        // Only the padded file has an extra byte per plane line. The last two have none, so 0 and
        // 200 must both be read as a length of 3.
        std::vector<uint8_t> data;
    } cases[] = {{"exact", file(3, 0)}, {"padded", file(4, 1)}, {"field zero", file(0, 0)}, {"field huge", file(200, 0)}};
    for (const Case& c : cases) {
        write_bytes(dir + "/l.pcx", c.data);
        BITMAP* b = iload_bitmap((dir + "/l.pcx").c_str());
        ASSERT_NE(b, nullptr) << c.label;
        // The pixel at x = 2, y = 1 must be 13, 53, 93.
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++)
                EXPECT_EQ(getpixel(b, x, y), makecol32(10 + y + x, 50 + y + x, 90 + y + x)) << c.label << " " << x << "," << y;
        destroy_bitmap(b);
    }
    remove_tree(dir);
}

// The JPEG with its frame header (SOF0 ff c0, SOF2 ff c2 for a progressive file: length,
// precision, height, width) made to name another size.
std::vector<uint8_t> jpeg_sized(std::vector<uint8_t> d, uint8_t sof, int w, int h) {
    // Only the first marker found is changed. Height comes before width, high byte first, so 60000
    // is written as ea 60.
    for (size_t i = 0; i + 9 < d.size(); i++)
        if (d[i] == 0xff && d[i + 1] == sof) {
            d[i + 5] = h >> 8, d[i + 6] = h & 255, d[i + 7] = w >> 8, d[i + 8] = w & 255;
            return d;
        }
    // Marks the test as failed but goes on, handing back the data unchanged.
    ADD_FAILURE() << "no frame header";
    return d;
}

// One broken file and the panic it must cause. The message has to match exactly; a null detail
// asks only that the path appears somewhere in the text. The make functions capture locals of the
// test by reference, so the table must not outlive them.
struct BadFile {
    const char* label;
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    const char* message;
    const char* detail;  // "%s" stands for the path
};

class DamagedImage : public ::testing::TestWithParam<int> {};

TEST_P(DamagedImage, EndsInAPanicNamingTheFile) {
    img_test_init();
    img_set_depth(32);
    std::string dir = scratch_dir();
    std::vector<uint8_t> cel = sample_cel();
    std::vector<uint8_t> grey(16 * 16, 77);
    std::vector<uint8_t> jpg = imgenc::jpeg(16, 16, 1, grey.data(), 90);
    std::vector<uint8_t> jpg_huge = jpeg_sized(jpg, 0xc0, 60000, 60000);
    // Each case breaks one rule. In PCX data a byte from 0xc0 up holds a count in its low six
    // bits: 0xc5, 9 gives five nines, so with 1 and 2 only 7 of the 48 bytes needed are there.
    // 0xc5, 1, 0xff, 0xff gives 5 + 63 bytes for a picture of 12. The palette case supplies four
    // pixels of sixteen, and palette bytes must not make up the rest. In the CEL, ff 0f at offset
    // 2 makes the width 4095, more than the pixels present.
    const BadFile cases[] = {
        {"cel magic", "a.cel", [&] { return with(cel, 1, {0x90}); }, "CEL header invalid for image", "%s"},
        {"cel empty", "a.cel", [&] { return std::vector<uint8_t>(); }, "CEL header invalid for image", "%s"},
        {"cel short header", "a.cel", [&] { return cut(cel, 400); }, "CEL file truncated for image", "%s"},
        {"cel short pixels", "a.cel", [&] { return cut(cel, cel.size() - 1); }, "CEL file truncated for image", "%s"},
        {"cel size says more", "a.cel", [&] { return with(cel, 2, {0xff, 0x0f}); }, "CEL file truncated for image", "%s"},
        {"cel zero width", "a.cel", [&] { return with(cel, 2, {0, 0}); }, "Create bitmap failed for image", "%s"},
        {"cel absurd size", "a.cel", [&] { return with(cel, 2, {0xff, 0xff, 0xff, 0xff}); }, "Create bitmap failed for image", "%s"},
        {"pcx two planes", "a.pcx", [&] { return pcx_raw(2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, false); },
         "Funny number of bitplanes in PCX file:", "2 planes in file %s"},
        {"pcx short header", "a.pcx", [&] { return std::vector<uint8_t>(100, 0); }, "PCX file truncated for image", "%s"},
        {"pcx data ends early", "a.pcx", [&] { return pcx_raw(4, 4, 3, {0xc5, 9, 1, 2}, false); }, "PCX file truncated for image", "%s"},
        {"pcx run count at the end", "a.pcx", [&] { return pcx_raw(2, 1, 3, {1, 2, 3, 4, 5, 0xc1}, false); }, "PCX file truncated for image", "%s"},
        {"pcx data runs into the palette", "a.pcx", [&] { return pcx_raw(4, 4, 1, {0xc4, 1}, true); }, "PCX file truncated for image", "%s"},
        {"pcx no room for a palette", "a.pcx", [&] { return pcx_raw(2, 2, 1, {0xc4, 1}, false); }, "PCX file truncated for image", "%s"},
        {"pcx run past the picture", "a.pcx", [&] { return pcx_raw(2, 2, 3, {0xc5, 1, 0xff, 0xff}, false); }, "PCX data runs past the picture in image", "%s"},
        {"pcx absurd size", "a.pcx", [&] { return with(pcx_raw(2, 2, 3, {0xcc, 1}, false), 8, {0xff, 0xff, 0xff, 0xff}); }, "Create bitmap failed for image", "%s"},
        {"jpeg garbage", "a.jpg", [&] { return std::vector<uint8_t>(300, 0x41); }, "Jpeg decompression error:", "Not a JPEG file: starts with 0x41 0x41 in file %s"},
        {"jpeg empty", "a.jpg", [&] { return std::vector<uint8_t>(); }, "Jpeg decompression error:", nullptr},
        {"jpeg truncated", "a.jpg", [&] { return cut(jpg, jpg.size() / 2 + 40); }, "Jpeg decompression error:", "Premature end of JPEG file in file %s"},
        {"jpeg absurd size", "a.jpg", [&] { return jpg_huge; }, "Jpeg: Could not allocate memory to decompress", "%s"},
    };
    for (const BadFile& c : cases) {
        std::string path = dir + "/" + c.name;
        // Cases with the same extension share one file, which is overwritten in full each time.
        write_bytes(path, c.make());
        Panic p = expect_panic([&] {
            BITMAP* b = iload_bitmap(path.c_str());
            // Reached only if no panic came; the bitmap is then freed before the case is judged.
            if (b) destroy_bitmap(b);
        });
        EXPECT_EQ(p.message, c.message) << c.label;
        EXPECT_EQ(p.status, 1) << c.label;
        if (c.detail) {
            char want[2048];
            // The detail serves as the format string, so it may hold one %s for the path and no
            // other percent sign.
            snprintf(want, sizeof want, c.detail, path.c_str());
            EXPECT_EQ(p.detail, want) << c.label;
        } else {
            // Here the wording is left open, and only the path has to be found in it.
            EXPECT_NE(p.detail.find(path), std::string::npos) << c.label << ": " << p.detail;
        }
    }
    // Light maps are CEL files read raw, with the same checks.
    write_bytes(dir + "/l.cel", with(cel, 1, {0x90}));
    EXPECT_EQ(expect_panic([&] { load_lightmap((dir + "/l.cel").c_str()); }).message, "CEL header invalid for image");
    write_bytes(dir + "/l.cel", cut(cel, cel.size() - 3));
    EXPECT_EQ(expect_panic([&] { load_lightmap((dir + "/l.cel").c_str()); }).message, "CEL file truncated for image");
    // A missing file already fails while being read, so the message is not one of the CEL
    // reader's.
    EXPECT_EQ(expect_panic([&] { iload_bitmap((dir + "/missing.cel").c_str()); }).message,
              "iopen_readfile: fopen failed on file");
    remove_tree(dir);
}

// The test body does not read its parameter; the single value makes it run once.
INSTANTIATE_TEST_SUITE_P(Once, DamagedImage, ::testing::Values(0));

// A progressive file has the library reserve room for the whole picture before its first scan:
// some 10 GB for 60000 x 60000. The size is refused before that, so it passes with the address
// space held to 1 GB above what the process uses now.
TEST(DamagedImageSize, AbsurdProgressiveJpegIsRefusedBeforeTheLibraryReservesIt) {
    img_test_init();
    img_set_depth(32);
    std::string dir = scratch_dir();
    std::vector<uint8_t> rgb(16 * 16 * 3, 77);
    // The progressive encoding uses the SOF2 marker, so 0xc2 has to be passed for the header to be
    // found.
    write_bytes(dir + "/p.jpg", jpeg_sized(imgenc::jpeg(16, 16, 3, rgb.data(), 90, true), 0xc2, 60000, 60000));
    long pages = 0;
    // On Linux the first number in this file is the size of the process's address space, counted
    // in pages.
    FILE* statm = fopen("/proc/self/statm", "r");
    ASSERT_NE(statm, nullptr);
    ASSERT_EQ(fscanf(statm, "%ld", &pages), 1);
    fclose(statm);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit cap = saved;
    // Pages are turned into bytes and 1 << 30 is added. Only the soft limit changes; the hard one
    // keeps its value from saved, which is what allows the soft limit to be raised again
    // afterwards.
    cap.rlim_cur = (rlim_t)pages * sysconf(_SC_PAGESIZE) + (1L << 30);
    // If a lower limit is already in force it is kept, so the test does not loosen it.
    if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < cap.rlim_cur) cap.rlim_cur = saved.rlim_cur;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &cap), 0);
    Panic p = expect_panic([&] { iload_bitmap((dir + "/p.jpg").c_str()); });
    // Put back before any check or clean-up, so a failed expectation cannot leave the rest of the
    // run under the cap.
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_EQ(p.message, "Jpeg: Could not allocate memory to decompress");
    EXPECT_EQ(p.detail, dir + "/p.jpg");
    remove_tree(dir);
}

// Every prefix of a sound picture either decodes to a picture of the full size or panics naming
// the file: nothing is read past the data or written past the picture.
TEST(DamagedImageSweep, EveryTruncationOfEachFormatIsHandled) {
    img_test_init();
    img_set_depth(16);
    std::string dir = scratch_dir();
    std::vector<uint8_t> index;
    uint8_t pal[768];
    // 9 x 7 is not a multiple of 8 either way, so the JPEG also has blocks that are only partly
    // filled.
    std::vector<uint8_t> rgb(9 * 7 * 3);
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = (uint8_t)(i * 37);
    struct Sample {
        const char* name;
        std::vector<uint8_t> data;
    } samples[] = {
        {"s.cel", sample_cel()},
        {"s.pcx", sample_pcx8(index, pal)},
        {"t.pcx", imgenc::pcx24(9, 7, rgb.data())},
        {"c.jpg", imgenc::jpeg(9, 7, 3, rgb.data(), 80)},
    };
    for (const Sample& s : samples) {
        std::string path = dir + "/" + s.name;
        // Starts with an empty file and stops one byte short of the whole, so each file written
        // here is truncated.
        for (size_t n = 0; n < s.data.size(); n++) {
            write_bytes(path, cut(s.data, n));
            // Both outcomes are allowed, so the panic is caught here instead of being demanded
            // through expect_panic.
            try {
                BITMAP* b = iload_bitmap(path.c_str());
                // All the sample names have a known extension, so null, the answer for an unknown
                // format, would be wrong here.
                ASSERT_NE(b, nullptr);
                EXPECT_GT(b->w, 0);
                destroy_bitmap(b);
            } catch (const Panic& p) {
                // The panic was caught by hand, so the reset is done here, before the next prefix
                // is tried.
                vash_reset_for_tests();
                EXPECT_NE(p.detail.find(path), std::string::npos) << s.name << " cut at " << n << ": " << p.message;
            }
        }
    }
    remove_tree(dir);
}

}  // namespace
