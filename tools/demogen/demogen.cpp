// demogen: writes the demo project's pictures from a manifest (see demo/images.txt for the
// syntax). Deterministic: the same manifest always gives the same bytes.
//
//   demogen <manifest> <output directory>
//
// Exit status 0 when every image was written, 1 on any error (with the manifest line named).

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/demogen/img_encode.h"

namespace {

// Turns each manifest line into one picture: main splits the line into words, draw fills an Image
// from the named pattern, encode reduces the pixels to the chosen format, and the bytes are
// written below the output directory. The words are consumed strictly from left to right, so the
// order of the next() calls in draw is the manifest's syntax. A mistake is thrown as a Failure,
// which main catches, reports with the line number and ends on. TRANSPARENT has its top byte set,
// which no parsed colour has, so it can stand among ordinary pixels.
const uint32_t TRANSPARENT = 0xFF000000u;

struct Failure {
    std::string text;
};

[[noreturn]] void fail(const std::string& text) { throw Failure{text}; }

// The length and digit checks come first, so strtoul sees exactly six hex digits and cannot fail:
// "#ff8000" gives 0xFF8000.
uint32_t parse_colour(const std::string& s) {
    if (s == "t") return TRANSPARENT;
    if (s.size() == 7 && s[0] == '#' && s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos)
        return (uint32_t)strtoul(s.c_str() + 1, nullptr, 16);
    fail("bad colour \"" + s + "\" (use #rrggbb or t)");
}

// The test on *end refuses trailing text such as "12x". An empty string needs its own test,
// because there strtol stops at the terminator as it does after a good number. A value too large
// for long is clamped by strtol and then falls to the range check where hi is smaller.
long parse_int(const std::string& s, long lo, long hi) {
    char* end = nullptr;
    long v = strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != 0 || v < lo || v > hi)
        fail("bad number \"" + s + "\" (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    return v;
}

// Returns int, not uint32_t, so that mix can subtract two channels and get a negative difference.
int chan(uint32_t c, int shift) { return (c >> shift) & 255; }

// Integer blend of a and b: t / n of the way from a to b, per channel. Transparent ends blend to
// the other end.
uint32_t mix(uint32_t a, uint32_t b, long t, long n) {
    // A colour and a transparent end have no colour between them, so the result flips at the
    // halfway point: with n = 8, t = 3 gives a and t = 4 gives b.
    if (a == TRANSPARENT) return t * 2 >= n ? b : a;
    if (b == TRANSPARENT) return t * 2 >= n ? b : a;
    // A gradient across a single pixel passes n = 0; this keeps the division below from seeing it.
    if (n <= 0) return a;
    uint32_t out = 0;
    for (int s = 0; s <= 16; s += 8) {
        // The division truncates towards zero, so a falling channel rounds up: from 255 to 0 at 1
        // of 2 gives 255 - 127 = 128.
        long v = chan(a, s) + (chan(b, s) - chan(a, s)) * t / n;
        out |= (uint32_t)v << s;
    }
    return out;
}

// Root rounded down, found by counting up: isqrt(8) is 2, since 9 exceeds 8. The cost grows with
// the root, which stays below 1500 for the picture sizes main accepts.
long isqrt(long v) {
    long r = 0;
    while ((r + 1) * (r + 1) <= v) r++;
    return r;
}

// Pixels are stored row by row, so (x, y) is at y * w + x.
struct Image {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // 0xRRGGBB or TRANSPARENT
    bool raw = false;          // px hold palette indices (light maps)
};

// Keeps a reference to the vector, not a copy, so the vector must outlive the reader; the what
// argument names the absent word in the error.
class Words {
public:
    explicit Words(const std::vector<std::string>& w) : w_(w) {}
    bool more() const { return i_ < w_.size(); }
    const std::string& next(const char* what) {
        if (i_ >= w_.size()) fail(std::string("missing ") + what);
        return w_[i_++];
    }
private:
    const std::vector<std::string>& w_;
    size_t i_ = 0;
};

Image draw(const std::string& format, int w, int h, Words& words) {
    Image im;
    im.w = w;
    im.h = h;
    im.px.assign((size_t)w * h, 0);
    auto at = [&](int x, int y) -> uint32_t& { return im.px[(size_t)y * w + x]; };
    std::string pattern = words.next("pattern");
    if (pattern == "solid") {
        uint32_t c = parse_colour(words.next("colour"));
        for (auto& p : im.px) p = c;
    } else if (pattern == "checker") {
        // The two initialisers run in order, so a gets the first colour word and b the second.
        uint32_t a = parse_colour(words.next("colour")), b = parse_colour(words.next("colour"));
        int n = parse_int(words.next("square size"), 1, 1024);
        // With n = 8, pixel (8, 0) gives 1 + 0, which is odd and takes b; (8, 8) gives 2 and takes
        // a.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) at(x, y) = ((x / n + y / n) & 1) ? b : a;
    } else if (pattern == "hgrad" || pattern == "vgrad") {
        uint32_t a = parse_colour(words.next("colour")), b = parse_colour(words.next("colour"));
        bool horiz = pattern == "hgrad";
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                at(x, y) = horiz ? mix(a, b, x, w - 1) : mix(a, b, y, h - 1);
    } else if (pattern == "circle") {
        uint32_t bg = parse_colour(words.next("colour")), fg = parse_colour(words.next("colour"));
        // Squared radius in doubled coordinates. For a 5 by 5 picture it is 16: the middle of the
        // left edge has dx = -4, dy = 0 and is inside, while the corner gives 32 and is outside.
        long r2 = (long)((w < h ? w : h) - 1) * ((w < h ? w : h) - 1);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Doubling puts the centre on a whole number for even sizes too: a width of 4
                // gives -3, -1, 1, 3.
                long dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
                at(x, y) = dx * dx + dy * dy <= r2 ? fg : bg;
            }
    } else if (pattern == "noise") {
        uint32_t a = parse_colour(words.next("colour")), b = parse_colour(words.next("colour"));
        uint32_t state = (uint32_t)parse_int(words.next("seed"), 0, 2147483647);
        for (auto& p : im.px) {
            // Unsigned arithmetic wraps, so a seed gives the same sequence everywhere. Changing
            // the constants or the pixel order changes the pictures.
            state = state * 1103515245u + 12345u;
            // Two of the higher bits decide, giving b to about one pixel in four; the low bits of
            // such a generator repeat after short periods.
            p = ((state >> 16) & 3) == 0 ? b : a;
        }
    } else if (pattern == "waves") {
        uint32_t a = parse_colour(words.next("colour")), b = parse_colour(words.next("colour"));
        int phase = parse_int(words.next("phase"), 0, 1000);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // The pattern repeats every 16 steps, and phase shifts it by 4, so phases 0 and 4
                // draw the same picture.
                int t = (x + 2 * y + phase * 4) % 16;
                // Rises from 0 to 8 and falls back: t = 3 gives 3 and t = 12 gives 4.
                int tri = t < 8 ? t : 16 - t;
                at(x, y) = mix(a, b, tri, 8);
            }
    } else if (pattern == "bricks") {
        uint32_t brick = parse_colour(words.next("colour")), mortar = parse_colour(words.next("colour"));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Courses are 8 rows high with mortar in the last. Odd courses are shifted by half
                // a brick, so the upright joint is at x = 15 in the first course and at x = 7 in
                // the second.
                bool line = y % 8 == 7 || (x + (y / 8 % 2) * 8) % 16 == 15;
                at(x, y) = line ? mortar : brick;
            }
    } else if (pattern == "corners") {
        // Each corner of the picture in its own terrain (a base colour with a quarter of specks),
        // the four meeting in ragged lines: a pixel takes the corner nearest to it, by the
        // corners' bilinear weights shaken a little by SEED.
        uint32_t base[4], speck[4];
        // The corners are read as northwest, northeast, southwest, southeast, the same order as
        // the weights below; base and speck colours alternate.
        for (int c = 0; c < 4; c++) {
            base[c] = parse_colour(words.next("colour"));
            speck[c] = parse_colour(words.next("colour"));
        }
        uint32_t seed = (uint32_t)parse_int(words.next("seed"), 0, 2147483647);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Depends just on the seed, the position and k, not on pixels drawn earlier.
                auto hash = [&](uint32_t k) {
                    uint32_t v = seed ^ ((uint32_t)x * 73856093u) ^ ((uint32_t)y * 19349663u) ^ (k * 83492791u);
                    v = v * 1103515245u + 12345u;
                    v ^= v >> 13;
                    v = v * 1103515245u + 12345u;
                    return v ^ (v >> 16);
                };
                // Key 4 differs from the keys 0 to 3 used for the shaking, so the specks are drawn
                // from a separate value.
                uint32_t hsh = hash(4);
                long u = 2 * x + 1, v = 2 * y + 1, W = 2L * w, H = 2L * h;  // doubled coordinates
                // The four weights add up to W * H. In a 2 by 2 picture, pixel (0, 0) has 9, 3, 3
                // and 1, together 16.
                long wt[4] = {(W - u) * (H - v), u * (H - v), (W - u) * v, u * v};  // nw, ne, sw, se
                int best = 0;
                // The largest weight is at least a quarter of W * H, worth 768 on the scale below
                // against a shake of at most -512, so some corner beats -1.
                long best_w = -1;
                for (int c = 0; c < 4; c++) {
                    long shake = (long)(hash((uint32_t)c) % 1024) - 512;  // about a sixth of the range
                    long k = wt[c] * 3072 + shake * W * H;
                    if (k > best_w) best_w = k, best = c;
                }
                at(x, y) = ((hsh >> 16) & 3) == 0 ? speck[best] : base[best];
            }
    } else if (pattern == "light") {
        // The pixels of this pattern are palette indices, which the other formats would read as
        // colours.
        if (format != "cel") fail("pattern light needs format cel");
        int centre = parse_int(words.next("centre level"), 0, 255);
        int edge = parse_int(words.next("edge level"), 0, 255);
        long rad = (w < h ? w : h);  // in doubled coordinates: the rim
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                long dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
                long d = isqrt(dx * dx + dy * dy);
                // Pixels beyond the rim, such as the corners, stop at the edge level instead of
                // running past it.
                if (d > rad) d = rad;
                // From centre 200 to edge 40 with rad = 16, a distance of 8 gives 200 - 80 = 120.
                at(x, y) = (uint32_t)(centre + (edge - centre) * d / rad);
            }
        im.raw = true;
    } else {
        fail("unknown pattern \"" + pattern + "\"");
    }
    // Borders are painted in the order given, so a wide one followed by a narrow one leaves two
    // nested frames.
    while (words.more()) {
        std::string mod = words.next("modifier");
        if (mod != "border") fail("unknown modifier \"" + mod + "\"");
        if (im.raw) fail("border cannot be used on a light map");
        uint32_t c = parse_colour(words.next("colour"));
        int n = parse_int(words.next("border width"), 1, 1024);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (x < n || y < n || x >= w - n || y >= h - n) at(x, y) = c;
    }
    return im;
}

// Palette image: index 0 is transparent, colours get indices from 1 in order of first use.
// bits: 6 for CEL palettes, 8 for PCX palettes.
void make_palette(const Image& im, int bits, std::vector<uint8_t>& index, std::vector<uint8_t>& pal) {
    index.assign(im.px.size(), 0);
    pal.assign(768, 0);
    if (im.raw) {
        for (size_t i = 0; i < im.px.size(); i++) index[i] = (uint8_t)im.px[i];
        // A light map gets a grey ramp as its palette; for 6 bits, dividing by 4 brings 255 down
        // to 63.
        for (int i = 0; i < 256; i++)
            for (int c = 0; c < 3; c++) pal[i * 3 + c] = bits == 6 ? i / 4 : i;
        return;
    }
    std::map<uint32_t, int> seen;
    // Index 0 is kept for transparent pixels, which leaves 1 to 255 for colours.
    int used = 1;
    for (size_t i = 0; i < im.px.size(); i++) {
        uint32_t p = im.px[i];
        if (p == TRANSPARENT) continue;
        int r = chan(p, 16), g = chan(p, 8), b = chan(p, 0);
        // Reduced before the lookup, so colours that become equal share an entry: #000000 and
        // #030303 both end as 0, 0, 0 in a CEL.
        if (bits == 6) r >>= 2, g >>= 2, b >>= 2;
        uint32_t key = (uint32_t)(r << 16 | g << 8 | b);
        auto it = seen.find(key);
        if (it == seen.end()) {
            if (used > 255) fail("more than 255 colours in a palette image");
            pal[used * 3] = r;
            pal[used * 3 + 1] = g;
            pal[used * 3 + 2] = b;
            it = seen.emplace(key, used++).first;
        }
        index[i] = (uint8_t)it->second;
    }
}

imgenc::Bytes encode(const std::string& format, const Image& im) {
    std::vector<uint8_t> index, pal;
    if (format == "cel") {
        make_palette(im, 6, index, pal);
        return imgenc::cel(im.w, im.h, index.data(), pal.data());
    }
    if (format == "pcx8") {
        make_palette(im, 8, index, pal);
        return imgenc::pcx8(im.w, im.h, index.data(), pal.data());
    }
    if (format == "pcx24" || format == "jpeg") {
        std::vector<uint8_t> rgb(im.px.size() * 3);
        for (size_t i = 0; i < im.px.size(); i++) {
            // These formats get no transparent value here; such pixels turn black.
            uint32_t p = im.px[i] == TRANSPARENT ? 0 : im.px[i];
            rgb[i * 3] = chan(p, 16);
            rgb[i * 3 + 1] = chan(p, 8);
            rgb[i * 3 + 2] = chan(p, 0);
        }
        return format == "jpeg" ? imgenc::jpeg(im.w, im.h, 3, rgb.data(), 90)
                                : imgenc::pcx24(im.w, im.h, rgb.data());
    }
    if (format == "jpeggrey") {
        std::vector<uint8_t> grey(im.px.size());
        for (size_t i = 0; i < im.px.size(); i++) {
            uint32_t p = im.px[i];
            if (p == TRANSPARENT) {
                grey[i] = 0;
                continue;
            }
            int v = (chan(p, 16) * 30 + chan(p, 8) * 59 + chan(p, 0) * 11) / 100;
            // Grey 0 is given to transparent pixels, so real black is raised to 1 before encoding.
            grey[i] = v < 1 ? 1 : v;
        }
        return imgenc::jpeg(im.w, im.h, 1, grey.data(), 90);
    }
    fail("unknown format \"" + format + "\" (cel, pcx8, pcx24, jpeg or jpeggrey)");
}

// Creates each parent directory in turn, starting at 1 to pass over a leading slash. The result of
// mkdir is ignored because an existing directory reports an error as well; a real failure shows up
// when the file is written.
void make_dirs(const std::string& path) {
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: demogen <manifest> <output directory>\n");
        return 1;
    }
    FILE* f = fopen(argv[1], "r");
    if (!f) {
        fprintf(stderr, "demogen: cannot read %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    std::string outdir = argv[2];
    // An empty argument stays empty, which keeps the paths relative to the current directory;
    // adding a slash would point them at the root.
    if (!outdir.empty() && outdir.back() != '/') outdir += '/';
    char buf[4096];
    int lineno = 0, written = 0;
    while (fgets(buf, sizeof buf, f)) {
        lineno++;
        std::istringstream in(buf);
        std::vector<std::string> w;
        for (std::string s; in >> s;) w.push_back(s);
        if (w.empty() || w[0][0] == '#') continue;
        try {
            // The first five words are path, format, width, height and pattern; what follows the
            // pattern is checked by draw.
            if (w.size() < 5) fail("expected: path format width height pattern ...");
            const std::string& path = w[0];
            if (path[0] == '/' || path.find("..") != std::string::npos) fail("path must stay below the output directory");
            std::vector<std::string> rest(w.begin() + 4, w.end());
            Words words(rest);
            int width = parse_int(w[2], 1, 1024), height = parse_int(w[3], 1, 1024);
            Image im = draw(w[1], width, height, words);
            imgenc::Bytes data = encode(w[1], im);
            // Directories are made after drawing and encoding have succeeded, so a faulty line
            // creates nothing.
            make_dirs(outdir + path);
            if (!imgenc::write_file(outdir + path, data)) fail("cannot write " + outdir + path);
            written++;
        } catch (const Failure& e) {
            fprintf(stderr, "demogen: %s line %d: %s\n", argv[1], lineno, e.text.c_str());
            // The first failure ends the run; pictures from earlier lines stay on disk.
            fclose(f);
            return 1;
        }
    }
    fclose(f);
    printf("demogen: %d images written to %s\n", written, outdir.c_str());
    return 0;
}
