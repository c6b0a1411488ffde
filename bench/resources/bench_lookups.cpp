// Resource loading and name lookups as the tables grow: generated projects of 2,000, 4,000 and
// 8,000 sprites (CEL pictures), as many sequences (quick names and frame lists naming sprites in
// any letter case), a quarter as many tiles, tile links and character templates, and a tenth as
// many lookup tables. Each project is loaded once to fill the image cache, then again (warm) and
// timed: its processor time (the editor's own and the kernel's, for the files and the memory), the
// fastest of seven loads taken in turns with the other projects', divided by the number of
// sprites. The kernel's share is printed beneath: the system does not clock it exactly but
// samples it at its timer tick (every 4 ms at 250 Hz, a few dozen samples a load), so the share is
// taken over all seven loads and applied to the fastest. The fastest load is judged by its whole
// time, never by adding the smallest user time of one load to the smallest kernel time of another:
// that sum is no load at all, and since short loads have few samples, it comes out lowest at the
// smallest project.
// Then every name lookup is timed on the loaded tables, with names that are found (in another
// letter case) and names that are not.
//
// Targets: the warm time per sprite at 8,000 sprites at most 1.2 times that at 2,000; every
// lookup's time at 8,000 at most 2 times that at 2,000 (a linear search takes about 4 times).
//
// Usage: bench_lookups [work directory]   (default: a fresh directory under /tmp)
#include <cctype>
#include <vector>

#include "bench/common/bench.h"
#include "world/object.h"

namespace {

const int kSizes[] = {2000, 4000, 8000};

std::string name_of(const char* prefix, int i) {
    char buf[32];
    snprintf(buf, sizeof buf, "%s%05d", prefix, i);
    return buf;
}

// The name with its letters in upper case every other time.
std::string other_case(std::string s, int i) {
    if (i % 2)
        for (char& c : s) c = (char)toupper((unsigned char)c);
    return s;
}

void make_project(const std::string& dir, int sprites) {
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/bench").c_str(), 0700);
    mkdir((dir + "/bench/pics").c_str(), 0700);
    bench::Random rng;
    std::string script = "SECTION: sprites\n";
    for (int i = 0; i < sprites; i++) {
        std::string file = "pics/" + name_of("s", i) + ".cel";
        bench::write_file(dir + "/bench/" + file, bench::cel(8 + i % 25, 8 + i % 17));
        script += name_of("spr", i) + " " + file + "\n";
    }
    script += "\nSECTION: sequences\n";
    for (int i = 0; i < sprites; i++) {
        if (i % 2 == 0) {
            script += "quickname " + name_of("seq", i) + " " + other_case(name_of("spr", rng.below(sprites)), i) + "\n";
            continue;
        }
        script += "name " + name_of("seq", i) + "\n  loop\n";
        if (i % 7 == 1) script += "  overlay " + other_case(name_of("spr", rng.below(sprites)), i) + "\n";
        script += "  framelist:\n";
        for (int f = 0; f < 1 + i % 3; f++) script += "    " + other_case(name_of("spr", rng.below(sprites)), f) + "\n";
        script += "  end\n";
    }
    int quarter = sprites / 4;
    script += "\nSECTION: tiles\n";
    for (int i = 0; i < quarter; i++)
        script += "name " + name_of("tile", i) + "\n  sequence " + name_of("seq", rng.below(sprites)) + "\n";
    script += "\nSECTION: tilelink\n";
    for (int i = 0; i < quarter; i++) {
        script += "name " + name_of("link", i) + "\n    tile " + other_case(name_of("tile", i), i) + "\n";
        script += "    n " + other_case(name_of("link", rng.below(quarter)), i) + "\n";
    }
    script += "\nSECTION: tables\n";
    for (int i = 0; i < sprites / 10; i++)
        script += "name " + name_of("table", i) + "\n    key=integer\n    data=integer\n    list:\n        1 2\n    end\n";
    script += "\nSECTION: characters\n";
    for (int i = 0; i < quarter; i++) {
        std::string seq = name_of("seq", rng.below(sprites));
        script += "name " + name_of("ch", i) + "\ndown " + seq + "\nup " + seq + "\nleft " + seq + "\nright " + seq + "\n";
    }
    bench::write_file(dir + "/bench/resource.txt", script);
}

// The load's processor time, exactly, and as sampled in the editor's own code and in the kernel
// (files, memory).
std::vector<double> load_seconds() {
    double u0, s0, u1, s1;
    bench::cpu_split(&u0, &s0);
    bench::Timer t;
    LoadResources("resource.txt");
    double total = t.seconds();
    bench::cpu_split(&u1, &s1);
    return {total, u1 - u0, s1 - s0};
}

struct Lookup {
    const char* name;
    const char* prefix;
    int (*count)();
    bool (*find)(const char*);  // true when found
};

const Lookup kLookups[] = {
    {"find_spr", "spr", [] { return SPtot; }, [](const char* n) { return find_spr(n) != nullptr; }},
    {"getnum4sequence", "seq", [] { return SQtot; }, [](const char* n) { return getnum4sequence(n) >= 0; }},
    {"getnum4sequence_slow", "seq", [] { return SQtot; }, [](const char* n) { return getnum4sequence_slow(n) >= 0; }},
    {"getnum4tile", "tile", [] { return TItot; }, [](const char* n) { return getnum4tile(n) >= 0; }},
    {"getnum4tilelink", "link", [] { return TLtot - 1; }, [](const char* n) { return getnum4tilelink(n) >= 0; }},
    {"getnum4char", "ch", [] { return CHtot; }, [](const char* n) { return getnum4char(n) >= 0; }},
    {"getnum4char_slow", "ch", [] { return CHtot; }, [](const char* n) { return getnum4char_slow(n) >= 0; }},
    {"getnum4table_slow", "table", [] { return DTtot; }, [](const char* n) { return getnum4table_slow(n) >= 0; }},
};
const int kLookupCount = sizeof kLookups / sizeof kLookups[0];
const int kRounds = 50000;

// Nanoseconds per lookup: kRounds names of the table (letter case changed) and kRounds that are
// not, the fastest of nine passes.
double time_lookup(const Lookup& l) {
    int n = l.count();
    std::vector<std::string> names;
    bench::Random rng;
    for (int i = 0; i < kRounds; i++) names.push_back(other_case(name_of(l.prefix, rng.below(n)), i + 1));
    for (int i = 0; i < kRounds; i++) names.push_back(name_of(l.prefix, n + rng.below(n)));
    double best = 1e30;
    for (int pass = 0; pass < 9; pass++) {  // the fastest pass: the others met a busy machine
        bench::Timer t;
        int found = 0;
        for (const std::string& s : names) found += l.find(s.c_str());
        best = std::min(best, t.seconds() * 1e9 / names.size());
        if (found != kRounds) {
            fprintf(stderr, "%s found %d names of %d\n", l.name, found, kRounds);
            _exit(4);
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = argc > 1 ? argv[1] : "/tmp/bench_lookups_" + std::to_string(getpid());
    mkdir(root.c_str(), 0700);
    bench::start_allegro();
    strcpy(projectname, "bench");
    static char prefix[] = "bench/";
    ifile_prefix = prefix;
    ilog_printf = bench::quiet;
    in_editor = 1;

    // Every project is made and its image cache filled first; the warm loads then go round the
    // projects in turn, so that a busy spell of the machine slows every size alike rather than
    // one of them.
    const int sizes = sizeof kSizes / sizeof kSizes[0];
    auto enter = [&root](int sprites) {
        std::string dir = root + "/p" + std::to_string(sprites);
        if (chdir(dir.c_str()) != 0) exit(2);
        snprintf(imgcachedir, sizeof imgcachedir, "%s/cache/bench.%d/", dir.c_str(), kob_bpp);
    };
    for (int sprites : kSizes) {
        make_project(root + "/p" + std::to_string(sprites), sprites);
        enter(sprites);
        bench::in_child_figures(load_seconds);  // fills the image cache
    }
    std::vector<double> best(sizes, 1e30), user(sizes, 0), system(sizes, 0);
    for (int round = 0; round < 7; round++) {  // the fastest load: the others met a busy machine
        for (int k = 0; k < sizes; k++) {
            enter(kSizes[k]);
            std::vector<double> f = bench::in_child_figures(load_seconds);
            best[k] = std::min(best[k], f[0]);
            user[k] += f[1];
            system[k] += f[2];
        }
    }
    std::vector<double> per_sprite, per_sprite_system;
    std::vector<std::vector<double>> per_lookup;
    for (int k = 0; k < sizes; k++) {
        double share = user[k] + system[k] > 0 ? system[k] / (user[k] + system[k]) : 0;
        per_sprite.push_back(best[k] * 1e6 / kSizes[k]);
        per_sprite_system.push_back(share * best[k] * 1e6 / kSizes[k]);
        enter(kSizes[k]);
        std::vector<double> times;
        for (int i = 0; i < kLookupCount; i++) {
            const Lookup& l = kLookups[i];
            times.push_back(bench::in_child([&l] {
                LoadResources("resource.txt");
                return time_lookup(l);
            }));
        }
        per_lookup.push_back(times);
    }

    int failed = 0;
    printf("%-22s", "");
    for (int s : kSizes) printf(" %10d", s);
    printf(" %8s\n", "ratio");
    printf("%-22s", "warm load, us/sprite");
    for (double p : per_sprite) printf(" %10.2f", p);
    double ratio = per_sprite.back() / per_sprite.front();
    printf(" %8.2f\n", ratio);
    if (ratio > 1.2) failed = 1;
    printf("%-22s", "  of it in the kernel");
    for (double p : per_sprite_system) printf(" %10.2f", p);
    printf(" %8.2f\n", per_sprite_system.back() / per_sprite_system.front());
    for (int k = 0; k < kLookupCount; k++) {
        printf("%-22s", (std::string(kLookups[k].name) + ", ns").c_str());
        for (size_t i = 0; i < per_lookup.size(); i++) printf(" %10.1f", per_lookup[i][k]);
        double r = per_lookup.back()[k] / per_lookup.front()[k];
        printf(" %8.2f\n", r);
        if (r > 2.0) failed = 1;
    }
    if (argc <= 1) bench::remove_project(root);
    printf(failed ? "FAIL: a figure grew beyond its target (1.2 per sprite, 2 per lookup)\n"
                  : "OK: loading linear in the sprites, every lookup sublinear\n");
    return failed;
}
