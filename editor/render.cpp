// The picture of a map (editor/render.h): the start-up of the project check, the map loaded
// without a question, the map view's drawing band by band into a PNG file written under a
// temporary name and renamed into place; with -diff, the other version of the map read in a child
// process and compared square by square.
#include "editor/render.h"

#include <allegro.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/mapview.h"
#include "mapfiles/mapfiles.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "world/object.h"
#include "world/world.h"

namespace {

const char kUsage[] =
    "Usage: ed -render <map> <file.png> [-zoom 1/4|1/2|1|2] [-region <x> <y> <w> <h>]\n"
    "                 [-layers tiles,objects,roofs,lights,dark] [-frame <n>]\n"
    "       ed -render -diff <old project folder> <map> <file.png> [the same options]\n";

// The largest picture, in pixels across and down.
constexpr long kMaxSide = 32768;

enum { L_TILES = 1, L_OBJECTS = 2, L_ROOFS = 4, L_LIGHTS = 8, L_DARK = 16 };

struct Request {
    int map = 0;
    std::string file;
    std::string old_dir;   // -diff
    int zoom_num = 1, zoom_den = 1;
    bool region = false;
    long rx = 0, ry = 0, rw = 0, rh = 0;
    int layers = L_TILES | L_OBJECTS;
    int frame = 0;
};

// Thrown by vash_exit while the picture is being made: the fault that stopped it was reported.
struct RenderStop {};

int faults = 0;
bool setting_up = true;

void on_fault(const char* file, long line, const char* message, const char* detail, int) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.erase(0, 1);
    std::string d = detail ? detail : "";
    std::string where = file ? file : fault_where_file();
    if (!file && line == 0) line = fault_where_line();
    std::string out = where.empty() ? "" : where + ":";
    if (!where.empty() && line > 0) out += std::to_string(line) + ":";
    if (!out.empty()) out += " ";
    out += text;
    if (!d.empty() && d != where) out += (!text.empty() && text.back() == ':' ? " " : ": ") + d;
    fprintf(stderr, "%s\n", out.c_str());
    ilog_quiet("%s\n", out.c_str());
    faults++;
}

void on_exit(int, const char*, const char*) {
    if (setting_up) exit(2);
    throw RenderStop{};
}

void log_only(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ilog_quiet("%s", text);
}

void no_cls() {}
void no_print(const char*) {}
int no_key() { return 27; }
int no_input(char*, int) { return 0; }

template <class F> bool stage(F f) {
    try {
        f();
    } catch (const RenderStop&) {
        return false;
    }
    return true;
}

bool whole_number(const char* s, long lo, long hi, long* out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    long v = strtol(s, &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The render's own words, read from the command line; the rest goes to the option parser.
bool parse(int argc, char** argv, Request* r, std::vector<char*>* rest) {
    int at = -1;
    for (int i = 1; i < argc; i++)
        if (istricmp(argv[i], "-render") == 0 || istricmp(argv[i], "--render") == 0) at = i;
    rest->push_back(argv[0]);
    for (int i = 1; i < at; i++) rest->push_back(argv[i]);
    int i = at + 1;
    if (i < argc && istricmp(argv[i], "-diff") == 0) {
        if (i + 1 >= argc) return false;
        r->old_dir = argv[i + 1];
        i += 2;
    }
    long v;
    if (i + 1 >= argc || !whole_number(argv[i], 1, 9999, &v)) return false;
    r->map = (int)v;
    r->file = argv[i + 1];
    if (r->file.empty() || r->file[0] == '-') return false;
    for (i += 2; i < argc; i++) {
        std::string w = argv[i];
        if (w == "-zoom" && i + 1 < argc) {
            std::string z = argv[++i];
            if (z == "1/4") r->zoom_num = 1, r->zoom_den = 4;
            else if (z == "1/2") r->zoom_num = 1, r->zoom_den = 2;
            else if (z == "1") r->zoom_num = 1, r->zoom_den = 1;
            else if (z == "2") r->zoom_num = 2, r->zoom_den = 1;
            else return false;
        } else if (w == "-region" && i + 4 < argc) {
            if (!whole_number(argv[i + 1], 0, 1 << 20, &r->rx) || !whole_number(argv[i + 2], 0, 1 << 20, &r->ry) ||
                !whole_number(argv[i + 3], 1, 1 << 20, &r->rw) || !whole_number(argv[i + 4], 1, 1 << 20, &r->rh))
                return false;
            r->region = true;
            i += 4;
        } else if (w == "-layers" && i + 1 < argc) {
            r->layers = 0;
            std::string list = argv[++i];
            size_t p = 0;
            while (p <= list.size()) {
                size_t c = list.find(',', p);
                std::string name = list.substr(p, c == std::string::npos ? std::string::npos : c - p);
                if (name == "tiles") r->layers |= L_TILES;
                else if (name == "objects") r->layers |= L_OBJECTS;
                else if (name == "roofs") r->layers |= L_ROOFS;
                else if (name == "lights") r->layers |= L_LIGHTS;
                else if (name == "dark") r->layers |= L_DARK;
                else return false;
                if (c == std::string::npos) break;
                p = c + 1;
            }
        } else if (w == "-frame" && i + 1 < argc) {
            if (!whole_number(argv[++i], 0, 1 << 20, &v)) return false;
            r->frame = (int)v;
        } else if (w == "-render" || w == "-diff" || w == "-zoom" || w == "-region" || w == "-layers" || w == "-frame") {
            return false;
        } else {
            rest->push_back(argv[i]);
        }
    }
    return true;
}

// ---------------------------------------------------------------- a version of the map

// What the comparison looks at: the three grids, and each object by the square it (or its
// outermost container) is on, described by what the object file keeps of it.
struct Version {
    int w = 0, h = 0;
    std::vector<uint16_t> tiles;
    std::vector<unsigned char> roof, light;
    std::map<int, std::vector<std::pair<std::string, std::string>>> objects;  // square -> (type, all)
};

std::string describe(const OBJECT* o) {
    char buf[512];
    const STATS* s = o->stats;
    snprintf(buf, sizeof buf, "%s|%d|%s|%d|%d|%d|%d|%d|%d|%d|%d|%s|%d", o->name ? o->name : "", o->curdir,
             o->personalname ? o->personalname : "", o->tag, s ? s->hp : 0, s ? s->dex : 0, s ? s->str : 0,
             s ? s->intel : 0, s ? s->weight : 0, s ? s->quantity : 0, o->activity,
             o->labels && o->labels->location ? o->labels->location : "-",
             o->parent ? 1 : 0);
    std::string d = buf;
    if (o->parent && o->parent->name) d += std::string("|in ") + o->parent->name;
    return d;
}

void gather(Version* v) {
    v->w = curmap->width;
    v->h = curmap->height;
    long n = (long)v->w * v->h;
    v->tiles.assign(curmap->tiles, curmap->tiles + n);
    v->roof.assign(n, 0);
    v->light.assign(n, 0);
    if (curmap->roof) std::copy(curmap->roof, curmap->roof + n, v->roof.begin());
    if (curmap->light) std::copy(curmap->light, curmap->light + n, v->light.begin());
    for (OBJLIST* node = MasterList; node; node = node->next) {
        OBJECT* o = node->ptr;
        if (!o || !(o->flags & IS_ON) || o == curmap->anchor || o == &limbo) continue;
        const OBJECT* top = o;
        for (int depth = 0; top->parent && depth < 1000000; depth++) top = top->parent;
        if (top->x < 0 || top->y < 0 || top->x >= v->w || top->y >= v->h) continue;
        if (!LL_Query(&curmap->objects[top->x + top->y * v->w], const_cast<OBJECT*>(top))) continue;
        v->objects[top->x + top->y * v->w].push_back({o->name ? o->name : "", describe(o)});
    }
}

// The version as bytes (through the pipe from the child that read it) and back.
void put32(std::string& out, uint32_t v) { out.append((const char*)&v, 4); }
void put_text(std::string& out, const std::string& t) {
    put32(out, (uint32_t)t.size());
    out += t;
}
std::string serialise(const Version& v) {
    std::string out;
    put32(out, (uint32_t)v.w);
    put32(out, (uint32_t)v.h);
    out.append((const char*)v.tiles.data(), v.tiles.size() * 2);
    out.append((const char*)v.roof.data(), v.roof.size());
    out.append((const char*)v.light.data(), v.light.size());
    put32(out, (uint32_t)v.objects.size());
    for (const auto& sq : v.objects) {
        put32(out, (uint32_t)sq.first);
        put32(out, (uint32_t)sq.second.size());
        for (const auto& o : sq.second) {
            put_text(out, o.first);
            put_text(out, o.second);
        }
    }
    return out;
}
bool deserialise(const std::string& in, Version* v) {
    size_t p = 0;
    auto get32 = [&](uint32_t* x) {
        if (p + 4 > in.size()) return false;
        memcpy(x, in.data() + p, 4);
        p += 4;
        return true;
    };
    auto get_text = [&](std::string* t) {
        uint32_t n;
        if (!get32(&n) || p + n > in.size()) return false;
        *t = in.substr(p, n);
        p += n;
        return true;
    };
    uint32_t w, h, count;
    if (!get32(&w) || !get32(&h) || (uint64_t)w * h > MAP_MAXSQUARES) return false;
    v->w = (int)w;
    v->h = (int)h;
    size_t n = (size_t)w * h;
    if (p + n * 4 > in.size()) return false;
    v->tiles.resize(n);
    memcpy(v->tiles.data(), in.data() + p, n * 2);
    p += n * 2;
    v->roof.assign(in.begin() + (long)p, in.begin() + (long)(p + n));
    p += n;
    v->light.assign(in.begin() + (long)p, in.begin() + (long)(p + n));
    p += n;
    if (!get32(&count)) return false;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t sq, k;
        if (!get32(&sq) || !get32(&k)) return false;
        auto& list = v->objects[(int)sq];
        for (uint32_t j = 0; j < k; j++) {
            std::pair<std::string, std::string> o;
            if (!get_text(&o.first) || !get_text(&o.second)) return false;
            list.push_back(o);
        }
    }
    return p == in.size();
}

// Loads map `number` (the map file, then its object, roof and light files); false when the map
// itself could not be read.
bool load(int number) {
    if (!stage([&] { load_map(number); }) || !curmap->tiles || curmap->width <= 0) return false;
    std::string objects = makemapname(number, 0, ".mz1");
    stage([&] { load_z1(objects.c_str()); });
    stage([&] { load_z2(number); });
    stage([&] { load_z3(number); });
    return true;
}

// The project folder's own copy of a map file (never the current directory's, as the file layer
// would fall back to).
bool exists_in(const std::string& dir, const char* name) {
    struct stat st;
    return stat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads map `number` of the project folder `dir` in a child process; false when it cannot.
bool read_other(const std::string& dir, int number, Version* v) {
    std::string name = makemapname(number, 0, ".map");
    std::string base = name.substr(name.rfind('/') + 1);
    if (!exists_in(dir, base.c_str())) {
        fprintf(stderr, "ed -render: %s/%s: no such map file\n", dir.c_str(), base.c_str());
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        static char prefix[1100];
        snprintf(prefix, sizeof prefix, "%s/", dir.c_str());
        ifile_prefix = prefix;
        std::string bytes;
        if (load(number)) {
            Version mine;
            gather(&mine);
            bytes = serialise(mine);
        }
        size_t off = 0;
        while (off < bytes.size()) {
            ssize_t k = write(fds[1], bytes.data() + off, bytes.size() - off);
            if (k <= 0) _exit(3);
            off += (size_t)k;
        }
        close(fds[1]);
        fflush(stderr);
        _exit(bytes.empty() ? 2 : 0);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    std::string in;
    char buf[65536];
    for (;;) {
        ssize_t k = read(fds[0], buf, sizeof buf);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        in.append(buf, (size_t)k);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && deserialise(in, v);
}

// ---------------------------------------------------------------- the comparison

struct Diff {
    std::vector<char> changed;   // a square, by x + y * width
    long tiles = 0, roofs = 0, lights = 0;
    int box[3][4];                // per grid: x0, y0, x1, y1
    long added = 0, removed = 0, altered = 0;
};

void grow(int* b, int x, int y) {
    if (b[0] > b[2]) {
        b[0] = b[2] = x;
        b[1] = b[3] = y;
        return;
    }
    b[0] = std::min(b[0], x), b[1] = std::min(b[1], y);
    b[2] = std::max(b[2], x), b[3] = std::max(b[3], y);
}

void compare(const Version& old, const Version& now, Diff* d) {
    d->changed.assign((size_t)now.w * now.h, 0);
    for (auto& b : d->box) b[0] = b[1] = 0, b[2] = b[3] = -1;
    for (int y = 0; y < now.h; y++)
        for (int x = 0; x < now.w; x++) {
            size_t i = (size_t)x + (size_t)y * now.w;
            bool inside = x < old.w && y < old.h;
            size_t j = inside ? (size_t)x + (size_t)y * old.w : 0;
            bool t = !inside || old.tiles[j] != now.tiles[i];
            bool r = !inside || old.roof[j] != now.roof[i];
            bool l = !inside || old.light[j] != now.light[i];
            if (t) d->tiles++, grow(d->box[0], x, y);
            if (r) d->roofs++, grow(d->box[1], x, y);
            if (l) d->lights++, grow(d->box[2], x, y);
            if (t || r || l) d->changed[i] = 1;
        }
    // Objects square by square: those of one type are matched in order; a match that differs is
    // changed, the rest added or removed.
    std::map<int, int> squares;
    for (const auto& s : old.objects) squares[s.first] |= 1;
    for (const auto& s : now.objects) squares[s.first] |= 2;
    static const std::vector<std::pair<std::string, std::string>> none;
    for (const auto& s : squares) {
        int ox = old.w ? s.first % old.w : 0, oy = old.w ? s.first / old.w : 0;
        auto it_old = old.objects.find(s.first);
        auto it_now = now.objects.find(s.first);
        // Squares index their own version's grid; the same square of both has the same x, y.
        const auto& a = it_old != old.objects.end() ? it_old->second : none;
        const auto& b = it_now != now.objects.end() ? it_now->second : none;
        int x = it_now != now.objects.end() ? s.first % now.w : ox;
        int y = it_now != now.objects.end() ? s.first / now.w : oy;
        std::vector<bool> used(b.size(), false);
        bool differs = false;
        for (const auto& o : a) {
            size_t k = 0;
            while (k < b.size() && (used[k] || b[k].first != o.first)) k++;
            if (k == b.size()) {
                d->removed++;
                differs = true;
                continue;
            }
            used[k] = true;
            if (b[k].second != o.second) d->altered++, differs = true;
        }
        for (size_t k = 0; k < b.size(); k++)
            if (!used[k]) d->added++, differs = true;
        if (differs && x < now.w && y < now.h) d->changed[(size_t)x + (size_t)y * now.w] = 1;
    }
}

// ---------------------------------------------------------------- the picture

// A PNG written under a temporary name beside the file and renamed into place once whole.
struct Png {
    std::string path, temp;
    FILE* f = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool alpha = false;
    std::string error;

    bool open(long w, long h, bool with_alpha) {
        alpha = with_alpha;
        temp = path + ".tmp-" + std::to_string(getpid());
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = std::string("cannot write ") + path + ": " + strerror(errno);
            return false;
        }
        f = fdopen(fd, "wb");
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        info = png ? png_create_info_struct(png) : nullptr;
        if (!f || !png || !info) {
            error = "out of memory";
            return false;
        }
        if (setjmp(png_jmpbuf(png))) {
            error = std::string("cannot write ") + path;
            return false;
        }
        png_init_io(png, f);
        // Large pictures are the point: fast compression, each row against the pixel to its left.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        return true;
    }
    bool row(const unsigned char* bytes) {
        if (setjmp(png_jmpbuf(png))) {
            error = std::string("cannot write ") + path;
            return false;
        }
        png_write_row(png, (png_bytep)bytes);
        return true;
    }
    bool finish() {
        if (setjmp(png_jmpbuf(png))) {
            error = std::string("cannot write ") + path;
            return false;
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        png = nullptr;
        bool ok = fflush(f) == 0 && fsync(fileno(f)) == 0;
        int err = errno;
        if (fclose(f) != 0 && ok) ok = false, err = errno;
        f = nullptr;
        if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false, err = errno;
        if (!ok) {
            error = std::string("cannot write ") + path + ": " + strerror(err);
            unlink(temp.c_str());
        }
        return ok;
    }
    void abandon() {
        if (png) png_destroy_write_struct(&png, &info);
        if (f) fclose(f);
        f = nullptr;
        if (!temp.empty()) unlink(temp.c_str());
    }
};

// How many squares above a band the view is drawn from, so that what the squares above it cast
// into it (a light's glow reaches as far as its picture) is there as in one view of the whole
// region: the tallest light picture, in squares.
int reach_up() {
    int rows = 0;
    for (int i = 1; i < LTtot && LTlist; i++)
        if (LTlist[i].image) rows = std::max(rows, (LTlist[i].image->h + 31) / 32);
    return rows;
}

// The squares (x0, y0) .. (x0 + cols - 1, y0 + rows - 1) drawn by the map view into `band` (cols *
// ps pixels across, rows * ps down, ps pixels a square): the view of the region's whole width,
// starting up to `up` squares higher (but never above the region's top, `top`), drawn at the
// picture's zoom and its lower rows copied. Squares off the map stay the mask colour.
void draw_band(BITMAP* band, int x0, int y0, int cols, int rows, int ps, int layers, int top, int up) {
    clear_to_color(band, bitmap_mask_color(band));
    preview_light = (layers & L_DARK) ? 1 : 0;
    mv_draw_tiles = (layers & L_TILES) ? 1 : 0;
    int from = std::max(top, y0 - up);
    VSW = cols;
    VSH = rows + (y0 - from);
    DrawMap(x0, from, (layers & L_OBJECTS) != 0, (layers & L_ROOFS) != 0, (layers & (L_LIGHTS | L_DARK)) != 0);
    int mw = std::min(cols, curmap->width - x0), mh = std::min(rows, curmap->height - y0);
    if (mw > 0 && mh > 0) blit(gamewin, band, 0, (y0 - from) * ps, 0, 0, mw * ps, mh * ps);
}

void outline(BITMAP* band, const Diff& d, int x0, int y0, int cols, int rows, int ps) {
    int red = makecol(255, 0, 0);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            int x = x0 + c, y = y0 + r;
            if (x >= curmap->width || y >= curmap->height || !d.changed[(size_t)x + (size_t)y * curmap->width]) continue;
            rect(band, c * ps, r * ps, c * ps + ps - 1, r * ps + ps - 1, red);
        }
}

}  // namespace

int render_requested(int argc, char** argv) {
    for (int i = 1; i < argc; i++)
        if (argv[i] && (istricmp(argv[i], "-render") == 0 || istricmp(argv[i], "--render") == 0)) return 1;
    return 0;
}

int ED_Render(int argc, char** argv) {
    Request req;
    std::vector<char*> rest;
    if (!parse(argc, argv, &req, &rest)) {
        fputs(kUsage, stderr);
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "ed -render: the graphics library could not start\n");
        return 2;
    }
    // The pixel layout of the editor's display (red in the high byte, blue in the low one): the
    // translucent blends work on two colour components at once, so their rounding follows the
    // layout, and the picture is to be the view's to the pixel.
    _rgb_r_shift_32 = 16, _rgb_g_shift_32 = 8, _rgb_b_shift_32 = 0, _rgb_a_shift_32 = 24;
    set_color_depth(32);
    kob_bpp = 32;
    kob_transparent = makecol(255, 0, 255);
    kob_black = makecol(0, 0, 0);

    fault_hook = on_fault;
    vash_exit_hook = on_exit;
    StartFault why = {nullptr, nullptr};
    if (!StartConfiguration((int)rest.size(), rest.data(), 1, &why)) {
        fprintf(stderr, "ed -render: %s%s%s\n", why.line1, why.line2 ? " " : "", why.line2 ? why.line2 : "");
        return 2;
    }
    ilog_printf = log_only;
    ilog_quiet("Picture of map %d of %s\n", req.map, projectname);
    if (!fileexists("resource.txt")) {
        fprintf(stderr, "ed -render: no project '%s' here: resource.txt not found\n", projectname);
        return 2;
    }
    kob_showfuncs = 0;
    editarea[0] = 0;
    imgcachedir[0] = 0;   // pictures decoded from their files; nothing cached
    mapfiles_console = MapfilesConsole{no_cls, no_print, no_key, no_input};
    StartWorld();
    setting_up = false;

    bool markers = stage([] {
        char path[1024];
        if (!loadfile("eyesore.cel", path) || !(eyesore = iload_bitmap(path))) Fault("eyesore.cel", 0, "Could not load file", nullptr, 1);
        if (!loadfile("warning.cel", path) || !(warning = iload_bitmap(path))) Fault("warning.cel", 0, "Could not load file", nullptr, 1);
    });
    if (!markers || !stage([] { LoadResources("resource.txt"); })) return 2;
    if (TItot < 1) {
        fprintf(stderr, "resource.txt: No tiles were defined\n");
        return 2;
    }
    stage([] { Init_Funcs(); });

    Version old;
    if (!req.old_dir.empty() && !read_other(req.old_dir, req.map, &old)) return 2;
    if (!load(req.map)) {
        fprintf(stderr, "ed -render: map %d could not be read\n", req.map);
        return 2;
    }
    Diff diff;
    if (!req.old_dir.empty()) {
        Version now;
        gather(&now);
        compare(old, now, &diff);
        auto line = [&](const char* what, long n, const int* b) {
            if (n == 0)
                printf("%s: no squares changed\n", what);
            else
                printf("%s: %ld square%s changed in %d,%d - %d,%d\n", what, n, n == 1 ? "" : "s", b[0], b[1], b[2], b[3]);
        };
        line("tiles", diff.tiles, diff.box[0]);
        line("roofs", diff.roofs, diff.box[1]);
        line("lights", diff.lights, diff.box[2]);
        printf("objects: %ld added, %ld removed, %ld changed\n", diff.added, diff.removed, diff.altered);
        fflush(stdout);
    }

    // The squares to draw and the picture's size.
    long x0 = 0, y0 = 0, cols = curmap->width, rows = curmap->height;
    if (req.region) x0 = req.rx, y0 = req.ry, cols = req.rw, rows = req.rh;
    const int ps = 32 * req.zoom_num / req.zoom_den;
    if (cols * ps > kMaxSide || rows * ps > kMaxSide) {
        fprintf(stderr,
                "ed -render: a picture of %ld x %ld squares at %d pixels a square is %ld x %ld pixels, more than "
                "%ld across or down: draw it smaller with -zoom 1/2 or 1/4, or a part of it with -region\n",
                cols, rows, ps, cols * ps, rows * ps, kMaxSide);
        return 2;
    }
    const int band_rows = ps > 32 ? 4 : 8;
    const int up = reach_up();
    static const int levels[5] = {0, ZOOM_QUARTER, ZOOM_HALF, ZOOM_ONE, ZOOM_TWO};  // by 8-pixel steps
    MV_PictureZoom(levels[ps == 8 ? 1 : ps == 16 ? 2 : ps == 32 ? 3 : 4]);
    int canvas_w = (int)cols * ps, canvas_h = (band_rows + up) * ps;
    gamewin = create_bitmap(canvas_w, canvas_h);
    lightsmap = create_bitmap(canvas_w, canvas_h);
    darkmap = create_bitmap_ex(8, canvas_w, canvas_h);
    if (!gamewin || !lightsmap || !darkmap) {
        fprintf(stderr, "ed -render: not enough memory for a picture %ld pixels across\n", cols * ps);
        return 2;
    }
    darken_init(32);
    MV_ShowFrame(req.frame);

    // Nothing is drawn on squares off the map (or without tiles, when they are left out): then the
    // picture has an alpha channel.
    bool off_map = x0 + cols > curmap->width || y0 + rows > curmap->height || !(req.layers & L_TILES);
    Png out;
    out.path = req.file;
    if (!out.open(cols * ps, rows * ps, off_map)) {
        fprintf(stderr, "ed -render: %s\n", out.error.c_str());
        out.abandon();
        return 2;
    }
    BITMAP* band = create_bitmap((int)(cols * ps), band_rows * ps);
    std::vector<unsigned char> line((size_t)cols * ps * 4);
    const int mask = bitmap_mask_color(band);
    for (long by = 0; by < rows; by += band_rows) {
        int n = (int)std::min<long>(band_rows, rows - by);
        draw_band(band, (int)x0, (int)(y0 + by), (int)cols, n, ps, req.layers, (int)y0, up);
        if (!req.old_dir.empty()) outline(band, diff, (int)x0, (int)(y0 + by), (int)cols, n, ps);
        for (int py = 0; py < n * ps; py++) {
            unsigned char* p = line.data();
            const uint32_t* src = reinterpret_cast<const uint32_t*>(band->line[py]);
            for (long px = 0; px < cols * ps; px++) {
                int c = (int)src[px];
                *p++ = (unsigned char)getr32(c);
                *p++ = (unsigned char)getg32(c);
                *p++ = (unsigned char)getb32(c);
                if (off_map) *p++ = c == mask ? 0 : 255;
            }
            if (!out.row(line.data())) {
                fprintf(stderr, "ed -render: %s\n", out.error.c_str());
                out.abandon();
                return 2;
            }
        }
    }
    destroy_bitmap(band);
    if (!out.finish()) {
        fprintf(stderr, "ed -render: %s\n", out.error.c_str());
        return 2;
    }
    ilog_quiet("Picture written: %s\n", req.file.c_str());
    return faults ? 1 : 0;
}
