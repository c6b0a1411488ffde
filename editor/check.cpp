// The project check (ed -check): the start-up of the editor up to the map, without a display and
// without a question, then every map of the project, each reported fault becoming one line.
//
// The loaders do the work as they do in the editor; the check only listens. It fills the support
// library's fault hook, which Bug, the panics, the resource script's and the compiler's error
// reports and the map loaders' questions go through, and vash_exit's hook, which ends the stage a
// fatal fault stopped: the resource stage ends the check (the maps need the resources), a map's
// file ends that file (a bad map file ends the map, whose layers need its size), and the next
// map is checked all the same. Each map is checked in a child process of its own, so that it
// starts from the state the resources left and a loader that crashes on a broken map becomes a
// fault of that map instead of the end of the check.
//
// Pictures are decoded from their files into memory bitmaps at 16 bits per pixel (the graphics
// library started with install_allegro(SYSTEM_NONE, ...): no display, no keyboard, no timer). The
// image cache is not used: a current cache entry would stand in for a picture that no longer
// decodes, and nothing needs to be written.
#include "editor/check.h"

#include <allegro.h>
#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/editor.h"
#include "mapfiles/mapfiles.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "support/textfile.h"
#include "world/object.h"
#include "world/world.h"

namespace {

const char kResourceScript[] = "resource.txt";

// Thrown by vash_exit while a stage runs: the fault that stopped it has been reported.
struct CheckStop {};

// ---------------------------------------------------------------- fault lines

// Faults counted across the map children (shared memory).
int* fault_total = nullptr;
// The last fault, held back until the next one: a Bug text that starts with a blank continues it
// (the object loader reports an unknown template in two lines).
std::string held;
bool holding = false;
// 1 while options and INI files are read: a fatal fault then means the check cannot run.
bool setting_up = true;
bool setup_failed = false;
// 1 while the behaviour names of the templates are bound.
bool binding = false;

void emit(const std::string& text) {
    printf("%s\n", text.c_str());
    fflush(stdout);
    ilog_quiet("%s\n", text.c_str());
    (*fault_total)++;
}

void flush_held() {
    if (!holding) return;
    holding = false;
    emit(held);
}

std::string lower_name(const char* name) {
    std::string s = name ? name : "";
    for (char& c : s) {
        c = (char)tolower((unsigned char)c);
        if (c == '\\') c = '/';
    }
    return s;
}

bool exists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::string prefix() { return ifile_prefix ? ifile_prefix : ""; }

// A project file's name as a path from the current directory: where the file layer finds it
// (under the project directory first), or where it belongs when it is missing.
std::string shown_path(const char* name) {
    std::string n = lower_name(name);
    if (n.empty() || n[0] == '/') return n;
    std::string p = prefix();
    if (!p.empty() && exists(p + n)) return p + n;
    if (exists(n)) return n;
    if (!p.empty() && path_is_dir(p.c_str())) return p + n;
    return n;
}

std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!isdigit((unsigned char)c)) return false;
    return true;
}

// The object loader's texts end in " in file <name> at line <index from 0>": the fault line says
// that in front, so the ending goes.
std::string without_place(const std::string& text) {
    size_t at = text.rfind(" at line ");
    if (at == std::string::npos || !all_digits(text.substr(at + 9))) return text;
    size_t in = text.rfind(" in file ", at);
    if (in == std::string::npos) return text;
    return text.substr(0, in);
}

// The line (from 1) of the resource script that names `word` (a picture or script file that a
// panic names), or 0. The loaders of those sections do not pass their line to a panic. The section
// readers cut some lines into pieces in place, so every piece of a line is looked at.
long resource_line_naming(const char* word) {
    const TEXTFILE* tf = ResourceFile();
    std::string want = lower_name(word);
    if (!tf || !tf->text || want.empty()) return 0;
    const char* end = tf->text + tf->length;
    for (long l = 0; l < tf->lines; l++) {
        const char* stop = l + 1 < tf->lines ? tf->line[l + 1] : end;
        for (const char* s = tf->line[l]; s < stop;) {
            if (*s == ' ' || *s == 0) {
                s++;
                continue;
            }
            const char* e = s;
            while (e < stop && *e && *e != ' ') e++;
            if (lower_name(std::string(s, e - s).c_str()) == want) return l + 1;
            s = e;
        }
    }
    return 0;
}

// The line (from 1) at or after `line` of the same character template (up to its next "name"
// line) that names `word`, or `line` when none does: a behaviour name that binds to nothing is
// reported where the template names it.
long template_line_naming(long line, const std::string& word) {
    const TEXTFILE* tf = ResourceFile();
    for (long l = line; tf && l > 0 && l <= tf->lines; l++) {
        const char* s = tf->line[l - 1];
        if (l > line && (istricmp(strfirst(s), "name") == 0 || istricmp(strfirst(s), "SECTION:") == 0)) break;
        if (istricmp(strgetword(s, 2), word.c_str()) == 0) return l;
    }
    return line;
}

void on_fault(const char* file, long line, const char* message, const char* detail, int fatal) {
    std::string text = trimmed(message);
    if (setting_up) {
        // Before the project is known: the check cannot run.
        std::string d = trimmed(detail);
        printf("ed -check: %s%s%s\n", text.c_str(), d.empty() ? "" : " ", d.c_str());
        fflush(stdout);
        setup_failed = true;
        return;
    }
    if (!fatal && message && (message[0] == ' ' || message[0] == '\t') && holding) {
        held += " " + text;
        return;
    }
    flush_held();
    text = without_place(text);
    std::string where = file ? shown_path(file) : "";
    std::string d = trimmed(detail);
    if (!d.empty() && (lower_name(d.c_str()) == lower_name(file) || d == where)) d.clear();
    if (file && line == 0 && !d.empty() && lower_name(file) == kResourceScript) {
        line = resource_line_naming(d.c_str());
        // A detail such as "scripts/a.pe is a directory, not a file" names the file first.
        if (line == 0 && d.find(' ') != std::string::npos) {
            std::string named = d.substr(0, d.find(' '));
            if (!prefix().empty() && named.compare(0, prefix().size(), prefix()) == 0) named.erase(0, prefix().size());
            line = resource_line_naming(named.c_str());
        }
    }
    size_t quote = text.find('\'');
    if (binding && line > 0 && quote != std::string::npos && text.find('\'', quote + 1) != std::string::npos)
        line = template_line_naming(line, text.substr(quote + 1, text.find('\'', quote + 1) - quote - 1));
    std::string out;
    if (!where.empty()) {
        out = where + ":";
        if (line > 0) out += std::to_string(line) + ":";
        out += " ";
    }
    out += text;
    if (!d.empty()) out += (!text.empty() && text.back() == ':' ? " " : ": ") + d;
    held = out;
    holding = true;
}

void on_exit(int, const char*, const char*) {
    if (setting_up) {
        // A help screen or the licence ends as it always does; a fault means the check cannot run.
        if (setup_failed) exit(2);
        return;
    }
    throw CheckStop{};
}

// Runs one stage; false when a fatal fault stopped it.
template <class F> bool stage(F f) {
    try {
        f();
    } catch (const CheckStop&) {
        flush_held();
        return false;
    }
    flush_held();
    return true;
}

// A fault found by the check itself.
void fault(const std::string& file, long line, const std::string& message) {
    on_fault(file.c_str(), line, message.c_str(), nullptr, 0);
    flush_held();
}

// Progress of the loaders goes to the boot log only: standard output carries the fault lines.
void log_only(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ilog_quiet("%s", text);
}

// The map loaders never ask while the fault hook is set; should one ask all the same, the answer
// is the one that ends the load and changes nothing.
void no_cls() {}
void no_print(const char*) {}
int no_key() { return 27; }
int no_input(char*, int) { return 0; }

// ---------------------------------------------------------------- the resource script

// The line (from 1) of the resource script's last header of that section, or 0.
long section_line(const char* name) {
    const TEXTFILE* tf = ResourceFile();
    long found = 0;
    for (long l = 0; tf && l < tf->lines; l++) {
        if (istricmp(strfirst(tf->line[l]), "SECTION:") == 0 && istricmp(strgetword(tf->line[l], 2), name) == 0)
            found = l + 1;
    }
    return found;
}

// The line (from 1) of the "name" line of a character template, or 0.
long template_line(const char* name) {
    const TEXTFILE* tf = ResourceFile();
    long start = section_line("characters");
    if (!tf || !start || !name) return 0;
    for (long l = start; l < tf->lines; l++) {
        const char* s = tf->line[l];
        if (istricmp(strfirst(s), "SECTION:") == 0) break;
        if (istricmp(strfirst(s), "name") == 0 && istricmp(strrest(s), name) == 0) return l + 1;
    }
    return 0;
}

// The pictures that start-up loads before the resource script (the map view's markers).
void check_markers() {
    for (const char* name : {"eyesore.cel", "warning.cel"}) {
        fault_where(name, 0);
        stage([&] {
            char path[1024];
            if (!loadfile(name, path)) {
                Fault(name, 0, "Could not find file (the editor does not start without it)", nullptr, 0);
                return;
            }
            BITMAP* b = iload_bitmap(path);
            if (!b)
                Fault(name, 0, "Could not load file", nullptr, 0);
            else
                destroy_bitmap(b);
        });
    }
}

// The system functions, as the editor's binding checks them: without the first four it stops.
void check_system_functions() {
    struct SysFunc {
        const char* name;
        const int* number;
        const char* missing;
    };
    static const SysFunc kFuncs[] = {
        {"trackstop", &Sysfunc_trackstop, "Could not find system function 'trackstop' in the VRM list!"},
        {"update_life", &Sysfunc_updatelife, "Could not find system function 'update_life'!"},
        {"erase", &Sysfunc_erase, "Could not find system function 'erase'!"},
        {"wakeup", &Sysfunc_wakeup, "Could not find system function 'wakeup'!"},
        {"scheduler", &Sysfunc_scheduler, nullptr},
        {"status", &Sysfunc_status, nullptr},
        {"follower", &Sysfunc_follower, nullptr},
        {"splash", &Sysfunc_splash, nullptr},
    };
    long line = section_line("scripts");
    for (const SysFunc& f : kFuncs) {
        if (*f.number != -1) continue;
        std::string text = f.missing ? std::string(f.missing) + " (the editor does not start without it)"
                                     : "Did not find system function '" + std::string(f.name) +
                                           "', continuing anyway";
        fault(kResourceScript, line, text);
    }
}

void bind_templates() {
    binding = true;
    for (int i = 0; i < CHtot; i++) {
        fault_where(kResourceScript, template_line(CHlist[i].name));
        stage([&] { InitFuncsFor(&CHlist[i], 0); });
    }
    binding = false;
    fault_where(kResourceScript, 0);
}

// ---------------------------------------------------------------- the project's folders

// The folders the file layer reads map files from: the project directory, then the current one.
std::vector<std::string> map_folders() {
    std::vector<std::string> folders;
    std::string p = prefix();
    if (!p.empty() && path_is_dir(p.c_str())) folders.push_back(p);
    folders.push_back("");
    return folders;
}

// Splits a file name into the map number and what follows the number ("demo0012.mz1" gives 12
// and ".mz1"), for names that start with the project's name and at least four digits, as the
// map file names do. False for any other name.
bool split_map_name(const std::string& file, int* number, std::string* rest) {
    std::string project = lower_name(projectname);
    if (file.compare(0, project.size(), project) != 0) return false;
    size_t digits = 0;
    while (project.size() + digits < file.size() && isdigit((unsigned char)file[project.size() + digits])) digits++;
    if (digits < 4 || digits > 9) return false;
    *number = atoi(file.substr(project.size(), digits).c_str());
    *rest = file.substr(project.size() + digits);
    // Only the name the editor makes for that number is that map's.
    char* canonical = makemapname(*number, 0, rest->c_str());
    return canonical && lower_name(canonical) == file;
}

// Calls f(folder, name) for every file beside the map files in each folder: name as the map file
// names are made (a project named with a path, "games/demo", has its maps in "games/").
template <class F> void each_file(F f) {
    std::string project = lower_name(projectname);
    std::string sub = project.substr(0, project.rfind('/') + 1);
    for (const std::string& folder : map_folders()) {
        std::string dir = folder + sub;
        DIR* d = opendir(dir.empty() ? "." : dir.c_str());
        if (!d) continue;
        std::vector<std::string> names;
        while (struct dirent* e = readdir(d)) names.push_back(sub + e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) f(folder, n);
    }
}

std::vector<int> project_maps() {
    std::set<int> numbers;
    each_file([&](const std::string&, const std::string& name) {
        int n;
        std::string rest;
        if (split_map_name(name, &n, &rest) && rest == ".map") numbers.insert(n);
    });
    return std::vector<int>(numbers.begin(), numbers.end());
}

// What an interrupted save leaves beside a map's files: the record of a save under way, which the
// editor's next start completes or undoes, and, without a record, the new, kept and temporary
// copies of an unfinished save, which the next start removes. The check only reports them.
void check_interrupted_saves() {
    std::set<int> recorded;
    each_file([&](const std::string& folder, const std::string& name) {
        int n;
        std::string rest;
        if (!split_map_name(name, &n, &rest) || rest != ".saving") return;
        recorded.insert(n);
        fault(folder + name, 0, "a save of map " + std::to_string(n) +
                                    " was interrupted (the editor completes it, or puts the old files back, "
                                    "when it next starts)");
    });
    each_file([&](const std::string& folder, const std::string& name) {
        int n;
        std::string rest;
        if (!split_map_name(name, &n, &rest) || recorded.count(n)) return;
        bool leftover = rest == ".saving.tmp";
        for (const char* ext : {".map", ".mz1", ".bak", ".mz2", ".mz3"})
            for (const char* tail : {".new", ".prev", ".tmp"})
                leftover = leftover || rest == std::string(ext) + tail;
        if (leftover) fault(folder + name, 0, "left behind by an unfinished save of map " + std::to_string(n));
    });
}

// ---------------------------------------------------------------- one map

long file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

// A file whose size is not the one the map's size gives: its end was cut off or it holds more.
void check_size(const char* name, long expected, const char* what) {
    std::string path = shown_path(name);
    long size = file_size(path);
    if (size < 0 || size == expected) return;
    fault(name, 0, "the file has " + std::to_string(size) + " bytes, a " + what + " of " +
                       std::to_string(curmap->width) + " x " + std::to_string(curmap->height) + " squares has " +
                       std::to_string(expected));
}

// Numbers in a grid that name no entry of their table, each number once: how many squares hold
// it and the first of them.
template <class T> void check_numbers(const char* name, const T* grid, T none, int first_valid, int count,
                                      const char* kind, const char* table) {
    if (!grid) return;
    struct Seen {
        long squares;
        int x, y;
    };
    std::unordered_map<long, Seen> seen;
    std::vector<long> order;
    for (int y = 0; y < curmap->height; y++) {
        const T* row = grid + ytab[y];
        for (int x = 0; x < curmap->width; x++) {
            long v = row[x];
            if (v == (long)none || (v >= first_valid && v < count)) continue;
            auto it = seen.find(v);
            if (it == seen.end()) {
                seen[v] = Seen{1, x, y};
                order.push_back(v);
            } else {
                it->second.squares++;
            }
        }
    }
    std::string range = count > first_valid ? "(" + std::to_string(first_valid) + " to " + std::to_string(count - 1) + ")"
                                            : "(there are none)";
    for (long v : order) {
        const Seen& s = seen[v];
        std::string where = "at " + std::to_string(s.x) + "," + std::to_string(s.y);
        if (s.squares > 1)
            where += " and " + std::to_string(s.squares - 1) + (s.squares == 2 ? " more square" : " more squares");
        fault(name, 0, std::string(kind) + " " + std::to_string(v) + " is not in the " + table + " " + range +
                           ", " + where);
    }
}

void check_neighbours(const char* name) {
    struct Side {
        const char* dir;
        int number;
    };
    const Side sides[] = {{"north", curmap->north}, {"south", curmap->south}, {"east", curmap->east},
                          {"west", curmap->west}};
    for (const Side& s : sides) {
        if (s.number == 0) continue;
        char* other = makemapname(s.number, 0, ".map");
        char found[1024];
        if (other && loadfile(other, found)) continue;
        fault(name, 0, "the map to the " + std::string(s.dir) + ", map " + std::to_string(s.number) +
                           ", does not exist" + (other ? " (" + lower_name(other) + ")" : std::string()));
    }
}

void check_layer(int number, const char* ext, void (*load)(int), const unsigned char* grid, int count,
                 const char* kind, const char* table) {
    std::string name = lower_name(makemapname(number, 0, ext));
    fault_where(name.c_str(), 0);
    char found[1024];
    bool present = loadfile(name.c_str(), found) != nullptr;
    if (!stage([&] { load(number); }) || !present) return;
    check_size(name.c_str(), 40 + (long)curmap->width * curmap->height, "layer file");
    check_numbers<unsigned char>(name.c_str(), grid, 0, 1, count, kind, table);
}

void check_map(int number) {
    std::string map = lower_name(makemapname(number, 0, ".map"));
    fault_where(map.c_str(), 0);
    if (!stage([&] { load_map(number); })) return;
    check_size(map.c_str(), 192 + 2L * curmap->width * curmap->height, "map file");
    check_numbers<uint16_t>(map.c_str(), curmap->tiles, NO_TILE, 0, TItot, "tile", "tile table");
    check_neighbours(map.c_str());

    std::string objects = lower_name(makemapname(number, 0, ".mz1"));
    fault_where(objects.c_str(), 0);
    stage([&] { load_z1(objects.c_str()); });

    check_layer(number, ".mz2", load_z2, curmap->roof, RTtot, "roof tile", "roof tile table");
    check_layer(number, ".mz3", load_z3, curmap->light, LTtot, "light map", "light map table");
}

// Checks a map in a child process; false when the child did not end normally (a fault is
// reported for it).
void check_map_apart(int number) {
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        check_map(number);
        flush_held();
        fflush(stdout);
        _exit(0);
    }
    std::string map = lower_name(makemapname(number, 0, ".map"));
    if (pid < 0) {
        fault(map, 0, std::string("the map could not be checked: ") + strerror(errno));
        return;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        fault(map, 0, "the editor's loaders crashed on this map (signal " + std::to_string(WTERMSIG(status)) + ")");
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fault(map, 0, "the check of this map ended early (status " + std::to_string(WEXITSTATUS(status)) + ")");
}

int finish(int maps) {
    flush_held();
    printf("checked %d maps, %d faults\n", maps, *fault_total);
    fflush(stdout);
    ilog_quiet("checked %d maps, %d faults\n", maps, *fault_total);
    return *fault_total ? 1 : 0;
}

}  // namespace

int check_requested(int argc, char** argv) {
    for (int i = 1; i < argc; i++)
        if (argv[i] && (istricmp(argv[i], "-check") == 0 || istricmp(argv[i], "--check") == 0)) return 1;
    return 0;
}

int ED_Check(int argc, char** argv) {
    static int private_total = 0;
    void* shared = mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    fault_total = shared != MAP_FAILED ? static_cast<int*>(shared) : &private_total;
    *fault_total = 0;

    // Bitmaps in memory only: no display, keyboard, mouse or timer is ever installed.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        printf("ed -check: the graphics library could not start\n");
        return 2;
    }
    set_color_depth(16);
    kob_bpp = 16;
    kob_transparent = makecol(255, 0, 255);
    kob_black = makecol(0, 0, 0);

    fault_hook = on_fault;
    vash_exit_hook = on_exit;
    StartFault why = {nullptr, nullptr};
    if (!StartConfiguration(argc, argv, 1, &why)) {
        printf("ed -check: %s%s%s\n", why.line1, why.line2 ? " " : "", why.line2 ? why.line2 : "");
        return 2;
    }
    ilog_printf = log_only;
    ilog_quiet("Kob World Editor\n=============================================\n\n");
    ilog_quiet("Project check of: %s\n\n", projectname);
    if (!fileexists(kResourceScript)) {
        printf("ed -check: no project '%s' here: resource.txt not found (run the check in the directory "
               "that holds the project's files, or the one above it)\n", projectname);
        ilog_quiet("No resource script: nothing to check\n");
        return 2;
    }

    // What the editor would write or start besides the map: not in a check.
    kob_showfuncs = 0;
    editarea[0] = 0;
    imgcachedir[0] = 0;
    mapfiles_console = MapfilesConsole{no_cls, no_print, no_key, no_input};
    StartWorld();
    setting_up = false;

    check_markers();
    fault_where(kResourceScript, 0);
    if (!stage([] { LoadResources(kResourceScript); })) return finish(0);
    if (TItot < 1) {
        fault(kResourceScript, section_line("tiles"), "No tiles were defined (Check 'section: tiles' in resource.txt)");
        return finish(0);
    }
    check_system_functions();
    bind_templates();
    check_interrupted_saves();

    std::vector<int> maps = project_maps();
    for (int n : maps) check_map_apart(n);
    return finish((int)maps.size());
}
