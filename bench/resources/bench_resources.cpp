// Loading benchmark of the resource script: a generated project of 2,000 sprites (a third each CEL,
// PCX and JPEG, 32 to 128 pixels a side), 500 sequences and 300 tiles, loaded once with an empty
// image cache and once more with the cache that the first load wrote.
//
//   bench_resources [work directory]     (default: a fresh directory under /tmp)
//
// Prints both times and their ratio; exits with status 1 when the warm load is not at least three
// times faster than the cold one.
#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include <jpeglib.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "support/support.h"
#include "world/object.h"

namespace {

const int kSprites = 2000;
const int kSequences = 500;
const int kTiles = 300;

// The generator starts from a fixed value, so every run builds the same project as long as the
// order of the calls stays the same; an extra call changes every size and name drawn after it.
unsigned rng = 12345;
unsigned next_random() {
    rng = rng * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so bits 16 to 30 are returned, a value from
    // 0 to 32767.
    return (rng >> 16) & 0x7fff;
}

// A picture of palette indices: a disc of shaded colour on a transparent (0) background.
std::vector<unsigned char> pattern(int w, int h, int seed) {
    std::vector<unsigned char> p((size_t)w * h);
    // The radius stays one pixel short of half the smaller side, so the disc never touches the
    // edge: a 32 x 40 picture gets radius 15.
    int cx = w / 2, cy = h / 2, r = (w < h ? w : h) / 2 - 1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int dx = x - cx, dy = y - cy;
            bool in = dx * dx + dy * dy <= r * r;
            // The remainder by 255 plus 1 keeps disc pixels within 1 to 255, leaving 0 to the
            // background alone. With seed 0 the pixel at (16, 16) gives 32 * 7 + 256 % 13 = 233,
            // so index 234.
            p[(size_t)y * w + x] = in ? (unsigned char)(1 + ((x + y + seed) * 7 + (x * y) % 13) % 255) : 0;
        }
    return p;
}

// The seed shifts red and green, so pictures differ in palette as well as in pattern; blue depends
// on the index alone. The writers share this function, so one index and seed mean one colour in
// each format.
void colour(int index, int seed, unsigned char rgb[3]) {
    rgb[0] = (unsigned char)((index * 3 + seed) & 255);
    rgb[1] = (unsigned char)((index * 5 + seed * 7) & 255);
    rgb[2] = (unsigned char)((index * 11) & 255);
}

// A file that can't be opened or is written short ends the program with status 2, which keeps
// setup failures apart from status 1, the missed target.
void write_file(const std::string& path, const std::vector<unsigned char>& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data.data(), 1, data.size(), f) != data.size()) {
        perror(path.c_str());
        exit(2);
    }
    fclose(f);
}

// Low byte first, as the CEL and PCX headers need; the buffer must already reach past at + 1.
void put16(std::vector<unsigned char>& d, size_t at, int v) {
    d[at] = (unsigned char)(v & 255);
    d[at + 1] = (unsigned char)(v >> 8);
}

void write_cel(const std::string& path, int w, int h, int seed) {
    // The pixels start at byte 800: 32 bytes of header and 256 palette entries of 3 bytes.
    std::vector<unsigned char> d(800 + (size_t)w * h, 0);
    d[0] = 0x19;
    d[1] = 0x91;
    put16(d, 2, w);
    put16(d, 4, h);
    for (int i = 0; i < 256; i++) {
        unsigned char c[3];
        colour(i, seed, c);
        // Palette components are stored in six bits, so 255 becomes 63.
        for (int k = 0; k < 3; k++) d[32 + 3 * i + k] = c[k] >> 2;
    }
    std::vector<unsigned char> p = pattern(w, h, seed);
    memcpy(&d[800], p.data(), p.size());
    write_file(path, d);
}

// Encodes one plane of one row; since each call starts afresh, no run crosses into the next row or
// plane.
void pcx_rle(std::vector<unsigned char>& d, const unsigned char* row, int n) {
    for (int i = 0; i < n;) {
        // The count shares its byte with the two marker bits, which leaves six bits and a longest
        // run of 63.
        int run = 1;
        while (i + run < n && run < 63 && row[i + run] == row[i]) run++;
        // A single value of 192 or more would be read as a count, so it gets a run of one: 5 5 5
        // 200 becomes 195 5 193 200.
        if (run > 1 || row[i] >= 192) d.push_back((unsigned char)(192 | run));
        d.push_back(row[i]);
        i += run;
    }
}

// planes 1: palette image with index 0 transparent; planes 3: 24-bit.
void write_pcx(const std::string& path, int w, int h, int seed, int planes) {
    std::vector<unsigned char> d(128, 0);
    d[0] = 10;
    d[1] = 5;
    d[2] = 1;
    d[3] = 8;
    // The header holds the last column and row, not the size, hence the minus one.
    put16(d, 8, w - 1);
    put16(d, 10, h - 1);
    d[65] = (unsigned char)planes;
    put16(d, 66, w);
    std::vector<unsigned char> p = pattern(w, h, seed);
    std::vector<unsigned char> row((size_t)w);
    for (int y = 0; y < h; y++) {
        if (planes == 1) {
            pcx_rle(d, &p[(size_t)y * w], w);
        } else {
            // Each row is stored as a whole line of red, then green, then blue.
            for (int k = 0; k < 3; k++) {
                for (int x = 0; x < w; x++) {
                    unsigned char c[3];
                    colour(p[(size_t)y * w + x], seed, c);
                    row[x] = c[k];
                }
                pcx_rle(d, row.data(), w);
            }
        }
    }
    if (planes == 1) {
        // The byte 12 announces the 256-colour palette that closes the file.
        d.push_back(12);
        for (int i = 0; i < 256; i++) {
            unsigned char c[3];
            colour(i, seed, c);
            d.insert(d.end(), c, c + 3);
        }
    }
    write_file(path, d);
}

void write_jpeg(const std::string& path, int w, int h, int seed, bool grey) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        exit(2);
    }
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = (JDIMENSION)w;
    c.image_height = (JDIMENSION)h;
    c.input_components = grey ? 1 : 3;
    // The input colour space must be set before jpeg_set_defaults, which derives its settings from
    // it.
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> p = pattern(w, h, seed);
    std::vector<unsigned char> row((size_t)w * 3);
    while (c.next_scanline < c.image_height) {
        int y = (int)c.next_scanline;
        for (int x = 0; x < w; x++) {
            unsigned char col[3];
            colour(p[(size_t)y * w + x], seed, col);
            // Grey pictures use the palette index itself as brightness and fill only the first w
            // bytes of the row.
            if (grey)
                row[x] = p[(size_t)y * w + x];
            else
                memcpy(&row[(size_t)x * 3], col, 3);
        }
        JSAMPROW r = row.data();
        // This call advances next_scanline, which ends the loop.
        jpeg_write_scanlines(&c, &r, 1);
    }
    // Finishing writes the remaining buffered data, so the file is closed only afterwards.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
}

void make_project(const std::string& dir) {
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/pics").c_str(), 0700);
    std::string script = "SECTION: sprites\n";
    for (int i = 0; i < kSprites; i++) {
        // A remainder of 0 to 96 gives sides of 32 to 128 pixels.
        int w = 32 + (int)(next_random() % 97);
        int h = 32 + (int)(next_random() % 97);
        char name[64];
        switch (i % 3) {
            case 0:
                snprintf(name, sizeof name, "pics/s%04d.cel", i);
                write_cel(dir + "/" + name, w, h, i);
                break;
            case 1:
                snprintf(name, sizeof name, "pics/s%04d.pcx", i);
                // Dividing by 3 first alternates the variants within a format: sprite 1 has one
                // plane, sprite 4 has three. The JPEGs alternate colour and grey likewise.
                write_pcx(dir + "/" + name, w, h, i, (i / 3) % 2 ? 3 : 1);
                break;
            default:
                snprintf(name, sizeof name, "pics/s%04d.jpg", i);
                write_jpeg(dir + "/" + name, w, h, i, (i / 3) % 2 != 0);
                break;
        }
        script += "spr" + std::to_string(i) + " " + name + "\n";
    }
    script += "\nSECTION: sequences\n";
    for (int i = 0; i < kSequences; i++) {
        if (i % 5 == 0) {
            script += "quickname seq" + std::to_string(i) + " spr" + std::to_string(next_random() % kSprites) + "\n";
            continue;
        }
        script += "name seq" + std::to_string(i) + "\n";
        int frames = 1 + i % 4;
        if (frames > 1) script += "  pingpong\n";
        script += "  loop\n  speed " + std::to_string(i % 16) + "\n  translucency 128\n";
        if (i % 7 == 0) script += "  overlay spr" + std::to_string(next_random() % kSprites) + "\n";
        // This names a sequence defined later in the script: seq11 jumps to seq12.
        if (i % 11 == 0) script += "  jump_to seq" + std::to_string((i + 1) % kSequences) + "\n";
        script += "  framelist:\n";
        for (int f = 0; f < frames; f++) script += "    spr" + std::to_string(next_random() % kSprites) + "\n";
        script += "  end\n";
    }
    script += "\nSECTION: tiles\n";
    for (int i = 0; i < kTiles; i++) {
        script += "name tile" + std::to_string(i) + "\n";
        script += "  sequence seq" + std::to_string(i % kSequences) + "\n";
        script += "  description \"Tile number " + std::to_string(i) + "\"\n";
        script += "  cost " + std::to_string(1 + i % 5) + "\n";
        if (i % 4 == 0) script += "  solid\n";
        if (i % 9 == 0) script += "  water\n  scroll 1 0\n";
        if (i % 10 == 0) script += "  blank LU seq" + std::to_string((i + 3) % kSequences) + "\n";
    }
    std::vector<unsigned char> text(script.begin(), script.end());
    write_file(dir + "/resource.txt", text);
}

void quiet(const char*, ...) {}

double load_ms() {
    auto t0 = std::chrono::steady_clock::now();
    LoadResources("resource.txt");
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : "/tmp/ed_bench_resources_" + std::to_string(getpid());
    // Starting without the directory guarantees an empty image cache for the first load. A
    // directory named on the command line is erased too, with all it holds.
    if (system(("rm -rf '" + dir + "'").c_str()) != 0) return 2;

    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    kob_bpp = 16;
    // makecol packs for the current colour depth, so the depth is set first.
    kob_transparent = makecol(255, 0, 255);

    printf("Generating %d sprites, %d sequences, %d tiles in %s\n", kSprites, kSequences, kTiles, dir.c_str());
    make_project(dir);
    // The script is loaded by a relative name, so the project must be the current directory.
    if (chdir(dir.c_str()) != 0) return 2;

    // No characters section: one template keeps the lookups content.
    static OBJECT templ[2];
    static char tname[] = "bench";
    templ[0].name = tname;
    CHlist = templ;
    CHtot = 1;
    ilog_printf = quiet;

    // The path contains the depth, so kob_bpp must be set by now; it lies inside the project and
    // is removed with it.
    snprintf(imgcachedir, sizeof imgcachedir, "%s/cache/bench.%d/", dir.c_str(), kob_bpp);
    double cold = load_ms();
    double warm = load_ms();
    // A warm time of zero yields ratio 0 and so counts as a failure.
    double ratio = warm > 0 ? cold / warm : 0;
    printf("cold (empty image cache): %.1f ms\n", cold);
    printf("warm (current cache):     %.1f ms\n", warm);
    printf("ratio: %.2f\n", ratio);
    // Only the default directory is removed, and before the verdict, so a missed target leaves
    // nothing behind either.
    if (argc <= 1 && system(("rm -rf '" + dir + "'").c_str()) != 0) return 2;
    if (ratio < 3) {
        printf("FAIL: a warm load must be at least 3 times faster than a cold one\n");
        return 1;
    }
    return 0;
}
