// Helpers shared by the benchmark programs: a scratch project of one-colour CEL pictures and a
// resource script, a blank map, clocks and the process's peak memory.
#pragma once

#include <allegro.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "world/world.h"

namespace bench {

inline void quiet(const char*, ...) {}

inline void write_file(const std::string& name, const std::string& bytes) {
    FILE* f = fopen(name.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        perror(name.c_str());
        exit(2);
    }
    fclose(f);
}

// An 8-bit CEL picture of w x h pixels, every pixel palette entry 1.
inline std::string cel(int w, int h) {
    std::string d(800 + (size_t)w * h, '\0');
    d[0] = 0x19;
    d[1] = (char)0x91;
    d[2] = (char)(w & 255);
    d[3] = (char)(w >> 8);
    d[4] = (char)(h & 255);
    d[5] = (char)(h >> 8);
    for (int i = 0; i < w * h; i++) d[800 + i] = 1;
    return d;
}

// Allegro without a display at 16 bits a pixel (memory bitmaps only).
inline void start_allegro() {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    kob_bpp = 16;
    kob_transparent = makecol(255, 0, 255);
}

// Makes the scratch directory dir holding the project "bench" and enters it: the pictures
// (name, width, height) and the resource script are written, the progress output silenced and
// the resources loaded (script functions are not compiled: `functions` names them instead, in
// order). The object lists get their tail caches as at start-up.
struct Picture {
    const char* name;
    int w, h;
};
inline void setup_project(const std::string& dir, const Picture* pictures, int count,
                          const std::string& resource_script,
                          const char* const* functions = nullptr, int function_count = 0) {
    mkdir(dir.c_str(), 0700);
    if (chdir(dir.c_str()) != 0) {
        perror(dir.c_str());
        exit(2);
    }
    mkdir("bench", 0700);
    for (int i = 0; i < count; i++)
        write_file(std::string("bench/") + pictures[i].name, cel(pictures[i].w, pictures[i].h));
    write_file("bench/resource.txt", resource_script);
    strcpy(projectname, "bench");
    static char prefix[] = "bench/";
    ifile_prefix = prefix;
    imgcachedir[0] = 0;
    ilog_printf = quiet;
    LoadResources("resource.txt");
    if (function_count > 0) {
        PEtot = function_count;
        PElist = (PEFUNC*)M_get(PEtot, sizeof(PEFUNC));
        for (int i = 0; i < PEtot; i++) {
            PElist[i].name = (char*)functions[i];
            PElist[i].file = (char*)"BENCH.PE";
        }
    }
    Init_Lookups();
    in_editor = 1;
    LLcache_register(&MasterList);
    LLcache_register(&ActiveList);
}

// Leaves the scratch directory and removes it.
inline void remove_project(const std::string& dir) {
    if (chdir("/") == 0 && system(("rm -rf '" + dir + "'").c_str()) != 0) perror("rm");
}

// A blank w x h current map with a loaded map's anchor object.
inline void make_map(int w, int h) {
    curmap->width = w;
    curmap->height = h;
    curmap->version = 0xF15E0005u;
    curmap->tiles = (uint16_t*)M_get((long)w * h, 2);
    curmap->objects = (OBJECT**)M_get((long)w * h, sizeof(OBJECT*));
    curmap->roof = (unsigned char*)M_get((long)w * h, 1);
    curmap->light = (unsigned char*)M_get((long)w * h, 1);
    curmap->lightst = (unsigned char*)M_get((long)w * h, 1);
    curmap->anchor = (OBJECT*)M_get(1, sizeof(OBJECT));
    curmap->anchor->name = (char*)ANCHOR_NAME;
    curmap->anchor->flags = IS_ON;
    for (int y = 0; y < h; y++) ytab[y] = y * w;
}

// The processor time this process has used, in seconds. The benchmarks time their work with it:
// unlike the wall clock it does not grow when other programs crowd the machine.
inline double cpu_seconds() {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The processor time this process has spent in its own code (user) and in the kernel (system).
inline void cpu_split(double* user, double* system) {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    *user = (double)ru.ru_utime.tv_sec + (double)ru.ru_utime.tv_usec * 1e-6;
    *system = (double)ru.ru_stime.tv_sec + (double)ru.ru_stime.tv_usec * 1e-6;
}

// Measures processor time from its construction: seconds() so far.
struct Timer {
    double start = cpu_seconds();
    double seconds() const { return cpu_seconds() - start; }
};

// The largest resident size the process has had so far, in bytes.
inline long peak_bytes() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss * 1024L;
}

// The process's resident size now, in bytes.
inline long resident_bytes() {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f || fscanf(f, "%ld %ld", &pages, &resident) != 2) {
        perror("/proc/self/statm");
        exit(2);
    }
    fclose(f);
    return resident * sysconf(_SC_PAGESIZE);
}

// A small deterministic random number generator (the high bits of a 64-bit linear congruential
// sequence: its low bits repeat too soon).
struct Random {
    uint64_t state = 12345;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(state >> 33);
    }
    int below(int n) { return (int)(next() % (uint32_t)n); }
};

// A character template of the resource script showing sequence seq in every direction, with
// further lines (each ending in a newline).
inline std::string templ(const char* name, const char* seq, const char* extra = "") {
    std::string q = seq;
    return std::string("name ") + name + "\ndown " + q + "\nup " + q + "\nleft " + q + "\nright " + q +
           "\n" + extra;
}

// A new object of a template, on the anchor chain.
inline OBJECT* make(const char* type) {
    OBJECT* o = OB_Alloc();
    OB_Init(o, type);
    return o;
}

inline int count_objects() {
    int n = 0;
    for (OBJLIST* node = MasterList; node; node = node->next) n++;
    return n;
}

// The project of populate_mixed: the templates chest, bag, coin, guard and a decoration (bush),
// the script functions wander and sleep.
inline void setup_mixed_project(const std::string& dir) {
    static const Picture pictures[] = {{"hero.cel", 32, 32}};
    static const char* const functions[] = {"wander", "sleep"};
    setup_project(dir, pictures, 1,
                  "SECTION: sprites\nhero hero.cel\n"
                  "SECTION: sequences\nquickname hero_s hero\n"
                  "SECTION: tiles\nname grass\nsequence hero_s\n"
                  "SECTION: characters\n"
                  "name chest\ncontainer\nname bag\ncontainer\nname coin\nhp 3\nquantity 5\n"
                  "name guard\nhp 10\nspeed 4\nperson\nsolid\nname bush\ndecorative\n",
                  functions, 2);
}

// n objects on a size x size map of the project of setup_mixed_project: 90% on random squares (guards, chests, coins), 10% inside chests
// (bags and coins; every fourth one a coin inside a bag); every seventh placed object has a target
// and an owner, every 21st a schedule of two entries and a behaviour.
inline void populate_mixed(Random& rng, int n, int size) {
    int inside = n / 10, outside = n - inside;
    std::vector<OBJECT*> chests, bags, placed;
    for (int i = 0; i < outside; i++) {
        const char* type = i % 10 == 0 ? "chest" : i % 3 == 0 ? "guard" : "coin";
        OBJECT* o = make(type);
        MoveToMap(rng.below(size), rng.below(size), o);
        if (i % 10 == 0) chests.push_back(o);
        placed.push_back(o);
    }
    for (int i = 0; i < inside; i++) {
        if (i % 4 == 3 && !bags.empty()) {
            MoveToPocket(make("coin"), bags[rng.below((int)bags.size())]);
        } else {
            OBJECT* o = make(i % 4 == 0 ? "bag" : "coin");
            MoveToPocket(o, chests[rng.below((int)chests.size())]);
            if (i % 4 == 0) bags.push_back(o);
        }
    }
    for (size_t i = 0; i < placed.size(); i += 7) {
        OBJECT* o = placed[i];
        o->target = placed[rng.below((int)placed.size())];
        if (o->stats) o->stats->owner = placed[rng.below((int)placed.size())];
        if (i % 21 == 0 && o->schedule) {
            SCHEDULE* s = OB_ScheduleToWrite(o);
            s[0] = SCHEDULE{0, 8, 0, "wander", 0, placed[rng.below((int)placed.size())]};
            s[1] = SCHEDULE{0, 22, 30, "sleep", 1, nullptr};
            o->activity = 1;
        }
    }
}

// Runs f in a child process (a copy of this one, so every measurement starts from the same
// state) and returns the figures it gives; a child that fails ends the benchmark.
inline std::vector<double> in_child_figures(const std::function<std::vector<double>()>& f) {
    int fds[2];
    if (pipe(fds) != 0) {
        perror("pipe");
        exit(2);
    }
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        exit(2);
    }
    if (pid == 0) {
        close(fds[0]);
        std::vector<double> v = f();
        size_t n = v.size();
        if (write(fds[1], &n, sizeof n) != (ssize_t)sizeof n ||
            write(fds[1], v.data(), n * sizeof(double)) != (ssize_t)(n * sizeof(double)))
            _exit(3);
        fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    size_t n = 0;
    std::vector<double> v;
    bool ok = read(fds[0], &n, sizeof n) == (ssize_t)sizeof n && n < 1000000;
    if (ok) {
        v.resize(n);
        size_t got = 0;
        while (ok && got < n * sizeof(double)) {
            ssize_t r = read(fds[0], (char*)v.data() + got, n * sizeof(double) - got);
            ok = r > 0;
            if (ok) got += (size_t)r;
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "a measurement failed (status %d)\n", status);
        exit(2);
    }
    return v;
}

inline double in_child(const std::function<double()>& f) {
    return in_child_figures([&f] { return std::vector<double>{f()}; })[0];
}

// The smallest figure of `runs` runs of f, each in a child process.
inline double best_of(int runs, const std::function<double()>& f) {
    double best = in_child(f);
    for (int i = 1; i < runs; i++) best = std::min(best, in_child(f));
    return best;
}

// Reads 64 MB (twice the machine's largest cache) so that what the work to be timed next touches
// comes from memory, as it does in a session, not from the caches the scene's set-up has just
// filled: a small scene would otherwise run from them where a large one cannot, and the figures
// per object would differ for that alone. The first call (in the parent process, before any child
// is made) writes the buffer; the children only read it.
inline void cold_caches() {
    static std::vector<uint64_t> buffer;
    if (buffer.empty()) {
        buffer.assign((64u << 20) / sizeof(uint64_t), 1);
        return;
    }
    volatile uint64_t sum = 0;
    uint64_t s = 0;
    for (size_t i = 0; i < buffer.size(); i += 8) s += buffer[i];
    sum = s;
    (void)sum;
}

// The ratio of two figures (a / b), each the smallest of its runs, the runs taken in turns, each in
// a child process, until the ratio has settled: at least 8 rounds, then until neither smallest
// figure has come down by more than 1% in the last 5 rounds, at most 40 rounds. Other work on the
// machine only makes a run slower, so the smallest figures of enough runs are those of the work
// itself.
struct Settled {
    double a, b, ratio;
    int rounds;
};
inline Settled settle(const std::function<double()>& a, const std::function<double()>& b) {
    Settled s{in_child(a), in_child(b), 0, 1};
    int quiet = 0;   // rounds in a row in which neither figure came down by more than 1%
    while (s.rounds < 40 && (s.rounds < 8 || quiet < 5)) {
        double x = in_child(a), y = in_child(b);
        bool lower = x < s.a * 0.99 || y < s.b * 0.99;
        s.a = std::min(s.a, x);
        s.b = std::min(s.b, y);
        s.rounds++;
        quiet = lower ? 0 : quiet + 1;
    }
    s.ratio = s.a / s.b;
    return s;
}

}  // namespace bench
