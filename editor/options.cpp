// The option parser (command line and INI lines), the INI reader and the help screen.
#include "editor/editor.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "media/console.h"
#include "support/support.h"

namespace {
const char kGameDir[] = "/usr/share/games/kob/";
// The largest INI file read: far more than any list of options.
const long kIniMax = 1L << 20;

// Set only after a game file has been read, so -game lines met inside it still work on the way
// down: A may name B, and B may name C.
bool game_read = false;  // one game file is honoured

// Files being read right now (device and inode), so that a file naming itself is not reread.
struct FileId {
    // Device and inode identify the file itself, so a second path or a link to the same file is
    // recognised too.
    dev_t dev;
    ino_t ino;
};
// Works as a stack: INI_file pushes an entry before the first line and pops it after the last. A
// file that has been finished may therefore be read again; only one still open further up is
// skipped.
std::vector<FileId> reading;

// The words that OSCLI_Track watches: which of them were taken as options or their values.
char** tracked_words = nullptr;
char* tracked_used = nullptr;
int tracked_count = 0;

void mark_used(char** words, int i) {
    if (tracked_used && words == tracked_words && i >= 0 && i < tracked_count) tracked_used[i] = 1;
}

// Index of "-name" (else "--name") among the words, compared ignoring case; -1 if absent.
int find_option(int count, char** words, const char* name) {
    // The options whose values are read straight from the words after them (the rest of the line
    // for -file).
    static const struct {
        const char* name;
        int values;
    } kDirect[] = {{"loadingpic_console", 3}, {"imapxy", 2}, {"file", 1 << 20}};
    for (int dashes = 1; dashes <= 2; dashes++)
        for (int i = 0; i < count; i++) {
            const char* w = words[i];
            if (w && w[0] == '-' && (dashes == 1 || w[1] == '-') && istricmp(w + dashes, name) == 0) {
                mark_used(words, i);
                for (const auto& d : kDirect)
                    if (istricmp(d.name, name) == 0)
                        for (int k = 1; k <= d.values && i + k < count; k++) mark_used(words, i + k);
                return i;
            }
        }
    return -1;
}

// The word after option `name`, or null when the option or its value is absent.
const char* value_of(int count, char** words, const char* name, int offset = 1) {
    int i = find_option(count, words, name);
    if (i < 0 || i + offset >= count) return nullptr;
    mark_used(words, i + offset);
    return words[i + offset];
}

bool has(int count, char** words, const char* name) { return find_option(count, words, name) >= 0; }

// A whole number written in base 10: an optional minus sign and digits, nothing else, from lo to
// hi. False for anything else ("12abc", "1.5", "", a number beyond the range), which is never
// taken as another number.
bool whole_number(const char* s, long lo, long hi, long* out) {
    if (!s) return false;
    const char* p = s[0] == '-' ? s + 1 : s;
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        if (v > (LONG_MAX - 9) / 10) return false;
        v = v * 10 + (*p - '0');
    }
    if (s[0] == '-') v = -v;
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The value of a numeric option: a whole number from lo to hi, else the option's usage stop.
int number(const char* name, const char* s, long lo = INT_MIN, long hi = INT_MAX, const char* usage = nullptr,
           const char* detail = nullptr) {
    long v;
    if (whole_number(s, lo, hi, &v)) return (int)v;
    static char line[128], range[128];
    if (!usage) {
        snprintf(line, sizeof line, "Usage: -%s <number>", name);
        usage = line;
    }
    if (!detail) {
        snprintf(range, sizeof range, "The value is a whole number from %ld to %ld.", lo, hi);
        detail = range;
    }
    vash_panic(usage, detail);
}

// Cuts an overlong text to fit and still ends it with a null: with size 4, "abcdef" becomes "abc".
void copy_cut(char* dst, size_t size, const char* src) { snprintf(dst, size, "%s", src); }

// Sets `target` from the option's value when it has one.
template <typename T>
void take_number(int count, char** words, const char* name, T& target) {
    if (const char* v = value_of(count, words, name)) target = (T)number(name, v);
}

void help_screen() {
    static const char* const lines[] = {
        "-list [listfile]    Execute a list of commands from a file",
        "-game [gamefile]    (same as -list)",
        "-file [RARfile(s)]  Use an external .RAR file",
        "-mapfile [number]   Load a different map number",
        "-nopanic            no fancy error messages",
        "-debugvrm           List all vrm calls in BOOTLOG.TXT",
        "-debugVM            Allow debugging keys in the PE Virtual Machine",
        "-debugAct           Debug activity system",
        "-videomode          Set number of bpp, or 0 to ask user (recommended)",
        "-scale [1-4]        Window 1 to 4 times 640 x 480, or 0 for the largest that fits",
        "-nolight            Don't do any lighting (for slow systems)",
        "-skipunknowns       Ignore unknown keywords in the script, don't stop",
        "-show_imap          Display a map of the pathfinder engine",
        "-showfuncs          Write all script function names to KOBFUNCS.TXT and stop",
        "-reset_stats        Reset all objects in the editor to their default statistics",
        "-reset_funcs        Reset all objects in the editor to their default functions",
        "-area <object>      Calculate size or area of a large object",
        "-check              Check every resource, script and map, report the faults and stop",
        "-undo_mb <n>        Memory kept for undoing, in megabytes (64)",
        "-L                  Display license",
        "-?                  This screen",
        "\nTo cause a stack trace on a Panic, set SUPERPANIC=1 in your environment space",
        "\nTo send ilog_quiet to the printer set LPTDEBUG=1 in your environment space",
    };
    printf("\n");
    for (const char* line : lines) printf("%s\n", line);
    vash_exit(1, "Help screen shown", nullptr);
}

// Shows license.txt through the pager. The command line is a constant: nothing the user types
// reaches the shell.
void show_license() {
    static const char kPager[] = "more < license.txt";
    // Text still in our own buffer would otherwise appear after the pager's output, since the
    // pager runs as a separate process.
    fflush(stdout);
    int rc = system(kPager);
    // A pager that could not show the file is not a success.
    if (rc != 0) vash_exit(1, "Could not show license.txt", nullptr);
    vash_exit(0, "License shown", nullptr);
}

// A game file may name further game files, which are read in turn; once the outermost one has
// been read, later -game options are ignored.
void read_game_file(const char* file) {
    if (game_read) return;
    char path[1024];
    if (devpaths) copy_cut(path, sizeof path, file);
    else snprintf(path, sizeof path, "%s%s", kGameDir, file);
    // The game directory is tried before the name as given, so a file there hides one of the same
    // name in the current directory. With devpaths set, both attempts use the plain name.
    if (INI_file(path) || INI_file(file)) {
        game_read = true;
        return;
    }
    vash_panic("Couldn't find config file", file);
}

void data_files(int count, char** words) {
    int i = find_option(count, words, "file");
    if (i < 0) return;
    // Takes every word up to the end of the list, further options included, so -file belongs last
    // on its line.
    for (int k = i + 1; k < count; k++) {
        if (!words[k]) continue;
        char path[1024];
        snprintf(path, sizeof path, "%s%s", kGameDir, words[k]);
        // Opened only to learn whether the file exists in the game directory; if not, the word is
        // passed on exactly as it was typed.
        FILE* f = fopen(path, "rb");
        if (f) {
            fclose(f);
            printf("Add %s\n", path);
            adddatafile(path);
        } else {
            adddatafile(words[k]);
        }
    }
}

void console_placement(int count, char** words) {
    int i = find_option(count, words, "loadingpic_console");
    if (i < 0) return;
    const char* usage = "Usage: -loadingpic_console <x> <y> <lines>";
    const char* detail = "Each is a whole number: the console's place in pixels and its height in lines.";
    if (i + 1 < count && words[i + 1]) logx = number("", words[i + 1], INT_MIN, INT_MAX, usage, detail);
    if (i + 2 < count && words[i + 2]) logy = number("", words[i + 2], INT_MIN, INT_MAX, usage, detail);
    if (i + 3 < count && words[i + 3]) loglen = number("", words[i + 3], INT_MIN, INT_MAX, usage, detail);
    if (logx > 128) logx = 4;
    if ((long long)logy + (long long)loglen * 8 > 480) logy = 4;  // any int values: no overflow
    if (loglen > 60) loglen = 8;
}

// -screen WxH (digits only, 640 x 480 up to 3840 x 2160) or -screen auto; the first one given
// wins, but every one must be well formed.
void screen_option(const char* v) {
    int w = -1, h = -1;
    if (v && istricmp(v, "auto") != 0) {
        const char* p = v;
        auto digits = [&p](int* out) {
            long n = 0;
            const char* start = p;
            while (*p >= '0' && *p <= '9' && p - start < 6) n = n * 10 + (*p++ - '0');
            *out = p > start ? (int)n : 0;
            return p > start;
        };
        bool ok = digits(&w) && (*p == 'x' || *p == 'X') && (++p, digits(&h)) && *p == 0;
        if (!ok || w < 640 || w > 3840 || h < 480 || h > 2160) w = 0;
    }
    if (!v || w == 0)
        vash_panic("Usage: -screen <width>x<height> or auto",
                   "From 640 x 480 up to 3840 x 2160 pixels, or auto for the largest that fits the desktop.");
    if (screen_w == 0) screen_w = w, screen_h = h;
}

// A switch without a value: when the option is present, `value` is written to `target`; when
// absent, nothing is touched. Options that turn something off, such as nolight, store 0.
struct Flag {
    const char* name;
    unsigned char* target;
    unsigned char value;
};

void stored_options(int count, char** words) {
    static const Flag flags[] = {
        {"nopanic", &no_panic, 1},       {"debugvrm", &show_vrm_calls, 1},
        {"debugvrms", &show_vrm_calls, 1}, {"debugvm", &DebugVM, 1},
        {"nolight", &use_light, 0},      {"noblanking", &vis_blanking, 0},
        {"reset_stats", &reset_stats, 1}, {"reset_funcs", &reset_funcs, 1},
        {"censorware", &enable_censorware, 1}, {"showranges", &ShowRanges, 1},
        {"quickstart", &quickstart, 1},  {"show_imap", &show_imap, 1},
        {"probe_ivo", &probeInvalidObject, 1},
    };
    for (const Flag& f : flags)
        if (has(count, words, f.name)) *f.target = f.value;

    struct Number {
        const char* name;
        int* target;
    };
    static const Number numbers[] = {
        {"console_x", &conx},          {"console_y", &cony},
        {"speechfont", &speechfont},   {"driftlevel", &driftlevel},
        {"destroy_hp", &destroyhp},    {"vcpu_memory", &vcpu_memory},
        {"max_sprites", &spr_alloc},   {"max_sequences", &seq_alloc},
        {"max_vrms", &vrm_alloc},      {"max_characters", &chr_alloc},
        {"max_tiles", &til_alloc},     {"max_wavs", &wav_alloc},
        {"max_pe_files", &pef_alloc},  {"max_tables", &tab_alloc},
        {"max_tilelinks", &tli_alloc}, {"egglockout", &EggLockout},
        {"start_minute", &ig_min},     {"start_hour", &ig_hour},
        {"start_day", &ig_day},        {"start_month", &ig_month},
        {"start_year", &ig_year},      {"start_day_of_month", &ig_day_of_month},
        {"turns_per_minute", &turns_min}, {"minutes_per_hour", &min_hour},
        {"hours_per_day", &hour_day},  {"days_per_week", &day_week},
        {"days_per_month", &day_month}, {"months_per_year", &month_year},
    };
    for (const Number& n : numbers) take_number(count, words, n.name, *n.target);

    if (has(count, words, "max_music")) take_number(count, words, "max_music", mus_alloc);
    else take_number(count, words, "max_mods", mus_alloc);

    int i = find_option(count, words, "imapxy");
    if (i >= 0) {
        const char* usage = "Usage: -imapxy <x> <y>";
        if (i + 1 < count && words[i + 1]) imapx = number("", words[i + 1], INT_MIN, INT_MAX, usage);
        if (i + 2 < count && words[i + 2]) imapy = number("", words[i + 2], INT_MIN, INT_MAX, usage);
    }
    // -book names the engine's book files; the editor has no use for them.
}
}  // namespace

void OSCLI(int count, char** words) {
    if (count <= 0 || !words) return;
    if (has(count, words, "?") || has(count, words, "h") || has(count, words, "help")) help_screen();
    if (has(count, words, "L")) show_license();
    if (has(count, words, "dev")) {
        vash_devmode = 1;
        devpaths = 1;
    }
    // A map number names the map's files: a negative one would make names with a minus sign, and
    // one that is no number (or too large for one) would name another map.
    for (const char* option : {"map", "edit"}) {
        const char* v = value_of(count, words, option);
        if (!v) continue;
        char usage[32];
        snprintf(usage, sizeof usage, "Usage: -%s <number>", option);
        long n;
        if (whole_number(v, LONG_MIN, -1, &n)) vash_panic(usage, "The map number cannot be negative.");
        int map = number(option, v, 0, INT_MAX, usage, "The map number is a whole number from 0 to 2147483647.");
        if (option[0] == 'e' || default_mapnumber == 0) default_mapnumber = map;
    }
    if (has(count, words, "skipunknowns")) skip_unk = 1;
    if (has(count, words, "debugact")) debug_act = 1;
    if (has(count, words, "nofixwalls")) fixwalls = 0;
    if (has(count, words, "nosound")) debug_nosound = 1;
    if (has(count, words, "break")) allow_breakout = 1;
    if (has(count, words, "hardware_video")) use_hw_video = 1;
    if (const char* v = value_of(count, words, "project")) {
        // The name becomes the project's folder and the start of every map file's name: one cut
        // short or holding a quotation mark (the INI files take every word as it is, quotes and
        // all) would name another project, so it is refused instead.
        static char detail[160];
        if (strlen(v) >= sizeof projectname) {
            snprintf(detail, sizeof detail, "The project name has %zu characters; it may have at most %zu.", strlen(v),
                     sizeof projectname - 1);
            vash_panic("Usage: -project <name>", detail);
        }
        if (strchr(v, '"'))
            vash_panic("Usage: -project <name>",
                       "The project name may not hold a quotation mark (\"): it is written without quotes.");
        copy_cut(projectname, sizeof projectname, v);
    }
    if (const char* v = value_of(count, words, "game")) read_game_file(v);
    if (const char* v = value_of(count, words, "VideoMode")) {
        int depth = number("VideoMode", v, 0, 32, "Usage: -VideoMode <depth>",
                           "The depth is 8, 15, 16, 24 or 32 bits a pixel, or 0 to ask.");
        if (depth != 0 && depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
            vash_panic("Usage: -VideoMode <depth>", "The depth is 8, 15, 16, 24 or 32 bits a pixel, or 0 to ask.");
        if (VideoMode == -1) VideoMode = (signed char)depth;
    }
    if (has(count, words, "v0")) VideoMode = 0;
    if (has(count, words, "vx")) VideoMode = -2;
    if (has(count, words, "scale")) {
        // The window's size: 1 to 4 times 640 x 480, or 0 for the largest that fits the desktop.
        // One digit and nothing else: "-0", "1.5" and "2x" are no factors.
        const char* v = value_of(count, words, "scale");
        if (!v || v[0] < '0' || v[0] > '4' || v[1])
            vash_panic("Usage: -scale <factor>",
                       "The factor is 1, 2, 3 or 4 (times 640 x 480), or 0 for the largest that fits.");
        if (window_scale == -1) window_scale = v[0] - '0';
    }
    if (has(count, words, "console_w")) {
        const char* v = value_of(count, words, "console_w");
        const char* usage = "Usage: -console_w <width>";
        const char* detail = "Width must be in characters, 2 to 80.  It is NOT in pixels.";
        if (!v) vash_panic(usage, detail);
        conwid = number("console_w", v, INT_MIN, 80, usage, detail);
    }
    if (has(count, words, "console_h")) {
        const char* v = value_of(count, words, "console_h");
        const char* usage = "Usage: -console_h <height>";
        const char* detail = "Height must be in lines, 2 to 60.  It is NOT in pixels.";
        if (!v) vash_panic(usage, detail);
        int lines = number("console_h", v, INT_MIN, 60, usage, detail);
        conlen = lines == INT_MIN ? lines : lines - 1;  // the lowest int has no predecessor
    }
    {
        const char* n = value_of(count, words, "loadfont");
        const char* file = value_of(count, words, "loadfont", 2);
        if (n && file) kobcon_registerfont(file, number("", n, INT_MIN, INT_MAX, "Usage: -loadfont <number> <file>"));
    }
    take_number(count, words, "map_width", map_W);
    take_number(count, words, "map_height", map_H);
    if (value_of(count, words, "view_w")) view_w_set = 1;
    if (value_of(count, words, "view_h")) view_h_set = 1;
    take_number(count, words, "view_w", VSW);
    take_number(count, words, "view_h", VSH);
    if (has(count, words, "screen")) screen_option(value_of(count, words, "screen"));
    if (has(count, words, "loadingpic")) {
        const char* v = value_of(count, words, "loadingpic");
        if (!v) vash_safepanic("Usage: -loadingpic MYFILE.PCX", "The picture can be PCX, or JPEG");
        copy_cut(loadingpic, sizeof loadingpic, v);
    }
    console_placement(count, words);
    if (has(count, words, "area")) {
        const char* v = value_of(count, words, "area");
        if (!v) vash_safepanic("Usage: -area object", "The object must be an entry in Section: Characters");
        copy_cut(editarea, sizeof editarea, v);
    }
    if (has(count, words, "notimer")) kob_notimer = 1;
    if (has(count, words, "showfuncs")) kob_showfuncs = 1;
    take_number(count, words, "eggdistance", EggDistance);
    take_number(count, words, "undo_mb", undo_budget_mb);
    if (undo_budget_mb < 0) undo_budget_mb = 0;
    data_files(count, words);
    if (const char* v = value_of(count, words, "list")) {
        printf("list");
        INI_file(v);
    }
    stored_options(count, words);
}

int INI_file(const char* path) {
    if (!path) return 0;
    // Opened without waiting, and read only when it is a regular file: a FIFO would hold the start
    // up for ever and a device (a link to /dev/zero) would be read for ever. A directory opens,
    // but there is nothing in it to read: it counts as no file.
    int why = INPUT_OK;
    FILE* f = ifopen_input(path, &why);
    if (!f && why == INPUT_NOT_REGULAR && path_is_dir(path)) return 0;
    if (!f && why == INPUT_CANNOT_OPEN) return 0;
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && st.st_size > kIniMax) {
        fclose(f);
        why = INPUT_TOO_LARGE;
    }
    if (why == INPUT_TOO_LARGE) {
        static char detail[1200];
        snprintf(detail, sizeof detail, "%s is larger than %ld KB", path, kIniMax >> 10);
        vash_panic("Could not read an INI file:", detail);
    }
    if (!f) vash_panic("Could not read an INI file:", input_refusal(path, why));
    if (fstat(fileno(f), &st) == 0) {
        for (const FileId& id : reading)
            if (id.dev == st.st_dev && id.ino == st.st_ino) {
                fclose(f);  // already being read further up: a file that names itself
                return 1;
            }
        reading.push_back({st.st_dev, st.st_ino});
    } else {
        reading.push_back({0, 0});
    }
    // A stop on one of its lines ends the program; where the stop comes back to the caller (the
    // tests, the fuzz target) the file is closed and no longer being read all the same.
    struct Reading {
        FILE* f;
        ~Reading() {
            fclose(f);
            reading.pop_back();
        }
    } open_file{f};

    char line[1024];
    while (fgets(line, 1023, f)) {
        if (line[0] == '#' || line[0] == ';' || line[0] == '%') continue;
        char* words[15];
        int count = 1;
        words[0] = line;
        for (char* p = line; *p; p++) {
            unsigned char c = (unsigned char)*p;
            if (count == 15 && (c == ' ' || c == '\t')) continue;  // the last word keeps the rest
            if (c == ' ' || c == '\t') {
                *p = 0;
                words[count++] = p + 1;
            } else if (c < 32 || c >= 128) {
                *p = 0;
            }
        }
        OSCLI(count, words);
    }
    return 1;
}

int TryINI(const char* name) {
    if (INI_file(name)) return 1;
    char path[1024], home[1024];
    ihome(home);
    snprintf(path, sizeof path, "%s%s", home, name);
    if (home[0] && INI_file(path)) return 1;
    snprintf(path, sizeof path, "/etc/kob/%s", name);
    return INI_file(path);
}

void OSCLI_Track(int count, char** words, char* used) {
    tracked_words = used ? words : nullptr;
    tracked_used = used;
    tracked_count = used ? count : 0;
}

void options_reset_for_tests() {
    options_restore_defaults();
    projectname[0] = 0;
    game_read = false;
    // A read left halfway would leave its entry behind, and the same file would then be skipped as
    // still being read.
    reading.clear();
}
