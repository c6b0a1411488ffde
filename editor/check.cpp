// The project check (ed -check): the start-up of the editor up to the map, without a display and
// without a question, then every map of the project; every fault found becomes one finding of the
// report (editor/check_report.h), with its code, its severity and its place.
//
// The loaders do the work as they do in the editor; the check only listens. It fills the support
// library's fault hook, which Bug, the panics, the resource script's and the compiler's error
// reports and the map loaders' questions go through, and vash_exit's hook, which throws FaultStop.
// While the resources are read the readers go on after an error (fault_keep_going): the resource
// script and every script file are read to the end. Elsewhere FaultStop ends the stage that a
// fatal fault stopped: a resource script that cannot be read, or has no sprites, sequences or
// characters, ends the check (the maps need the resources); a map's file ends that file (a bad map
// file ends the map, whose layers need its size), and the next map is checked all the same. What
// a stage could not look at is said once, as a note. Each map is checked in a child process of its
// own, which sends its findings back through a pipe, so that it starts from the state the
// resources left and a loader that crashes on a broken map becomes a fault of that map instead of
// the end of the check.
//
// Pictures are decoded from their files into memory bitmaps at 16 bits per pixel (the graphics
// library started with install_allegro(SYSTEM_NONE, ...): no display, no keyboard, no timer). The
// image cache is not used: a current cache entry would stand in for a picture that no longer
// decodes, and nothing needs to be written.
#include "editor/check.h"

#include <allegro.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/check_report.h"
#include "edit/terrain.h"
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
const char kUsage[] =
    "Usage: ed -check [-map <number>] [-strict] [-format text|json|sarif] [-baseline <file>] [options]\n"
    "  Checks the project that the editor would open here (its resources, scripts and every map, or\n"
    "  map <number> only) and reports each fault; the editor's options (-project <name>, ...) apply.\n"
    "  -strict            warnings count as errors for the exit status\n"
    "  -format json       one JSON document; -format sarif: a SARIF 2.1.0 log\n"
    "  -baseline <file>   leave out the faults listed in <file> (written by -format json)\n"
    "  Exit status: 0 no errors, 1 errors (or warnings with -strict), 2 the check could not run.\n";

// ---------------------------------------------------------------- stages and findings

// What the check is looking at: says which kind a fault is, and how a stop ends.
enum Stage { SETUP, MARKERS, RESOURCES, FUNCTIONS, BINDING, SAVES, MAP_FILE, OBJECTS, LAYER };
Stage stage = SETUP;
bool setup_failed = false;
// The faults of the resources stage, and whether a script file could not be read: the functions
// are then unknown, and names that would bind to its functions cannot be checked.
int resource_faults = 0;
bool functions_unknown = false;

// The findings of this process. A map's child process sends each one to the check through the
// pipe (send_fd) as soon as it is complete instead.
std::vector<CheckFinding> found;
int send_fd = -1;

// The last fault, held back until the next one: a Bug text that starts with a blank continues it
// (the object loader reports some faults in two lines), and a fault that tells the second half of
// the same problem joins it.
CheckFinding held;
bool holding = false;
bool held_fatal = false;
// The last fault was left out (the loaders' own lines about a moved object, which the check
// reports from the loader's list of moved objects): its continuation lines go with it.
bool swallowing = false;

std::string clean(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if ((unsigned char)c < 32 || c == 127) c = '?';
    return out;
}

void write_all(int fd, const std::string& s) {
    for (size_t at = 0; at < s.size();) {
        ssize_t n = write(fd, s.data() + at, s.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += (size_t)n;
    }
}

void keep(CheckFinding f) {
    f.file = clean(f.file);
    f.message = clean(f.message);
    if (send_fd < 0) {
        found.push_back(std::move(f));
        return;
    }
    write_all(send_fd, f.code + "\t" + std::to_string((int)f.severity) + "\t" + std::to_string(f.line) + "\t" +
                           f.file + "\t" + f.message + "\n");
}

// Reads what a map's child process sent: one finding a line.
void receive(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a line cut short by a crash
        std::string line = text.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> part;
        for (size_t p = 0;;) {
            size_t tab = line.find('\t', p);
            part.push_back(line.substr(p, tab == std::string::npos ? std::string::npos : tab - p));
            if (tab == std::string::npos || part.size() == 5) break;
            p = tab + 1;
        }
        if (part.size() != 5) continue;
        CheckFinding f;
        f.code = part[0];
        f.severity = (CheckSeverity)atoi(part[1].c_str());
        f.line = atol(part[2].c_str());
        f.file = part[3];
        f.message = part[4];
        found.push_back(f);
    }
}

void flush_held() {
    if (!holding) return;
    holding = false;
    keep(held);
}

CheckFinding finding(const std::string& file, long line, const char* code, const std::string& message) {
    CheckFinding f;
    f.file = file;
    f.line = line;
    f.code = code ? code : "";
    const CheckKind* k = code ? CheckKindOf(code) : nullptr;
    f.severity = !code ? CHECK_NOTE : k ? k->severity : CHECK_ERROR;
    f.message = message;
    return f;
}

// ---------------------------------------------------------------- names and places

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

bool starts(const std::string& s, const char* with) { return s.compare(0, strlen(with), with) == 0; }
bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The object loader's texts end in " in file <name> at line <index from 0>": the finding says
// where, so the ending goes.
std::string without_place(const std::string& text) {
    size_t at = text.rfind(" at line ");
    if (at == std::string::npos || !all_digits(text.substr(at + 9))) return text;
    size_t in = text.rfind(" in file ", at);
    if (in == std::string::npos) return text;
    return text.substr(0, in);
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

// The object file being checked, read as lines when a fault needs a look at it.
std::string object_path;
std::vector<std::string> object_lines;

const std::vector<std::string>& object_file(const std::string& path) {
    if (path == object_path) return object_lines;
    object_path = path;
    object_lines.clear();
    if (FILE* f = fopen(path.c_str(), "rb")) {
        std::string line;
        int c;
        while ((c = fgetc(f)) != EOF) {
            if (c == '\n') {
                object_lines.push_back(line);
                line.clear();
            } else {
                line += (char)c;
            }
        }
        object_lines.push_back(line);
        fclose(f);
    }
    return object_lines;
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> w;
    size_t at = 0;
    while (w.size() < 2) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string::npos) break;
        size_t end = line.find_first_of(" \t\r", at);
        w.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return w;
}

// A function name of an object that binds to nothing ("use: Did not find function 'x'.  Ignoring",
// reported at the object's first line): the line of its object block that names it
// ("funcs->use x"), or 0 when the block names none, the name being the template's (whose own
// fault is in the resource script).
long function_line(const std::string& path, long object_line, const std::string& text) {
    size_t colon = text.find(':'), q1 = text.find('\''), q2 = text.rfind('\'');
    if (colon == std::string::npos || q1 == std::string::npos || q2 <= q1) return object_line;
    std::string key = "funcs->" + text.substr(0, colon), name = text.substr(q1 + 1, q2 - q1 - 1);
    const std::vector<std::string>& lines = object_file(path);
    for (long l = object_line; l >= 1 && l <= (long)lines.size(); l++) {
        std::vector<std::string> w = words_of(lines[(size_t)l - 1]);
        if (w.empty()) continue;
        if (l > object_line && (istricmp(w[0].c_str(), "object") == 0 || istricmp(w[0].c_str(), "decorative") == 0))
            break;
        if (w.size() == 2 && istricmp(w[0].c_str(), key.c_str()) == 0 && istricmp(w[1].c_str(), name.c_str()) == 0)
            return l;
    }
    return 0;
}

// ---------------------------------------------------------------- kinds

// The kind of a fault that a loader reported while the check was at `stage`.
const char* classify(const std::string& file, long line, const std::string& text) {
    static const char* const kDecode[] = {"CEL ", "PCX ", "Funny number of bitplanes", "Jpeg", "Create bitmap failed",
                                          "Create icb failed", "Could not load image: unsupported format"};
    switch (stage) {
    case MARKERS:
        return "K101";
    case RESOURCES:
        if (lower_name(file.c_str()) != kResourceScript)
            return starts(text, "Function probably missing END") ? "K122" : "K121";
        if (starts(text, "Could not open text file")) return line > 0 ? "K120" : "K110";
        if (starts(text, "Could not load image: (file not found)") || starts(text, "Could not load lightmap image") ||
            starts(text, "Could not read file"))
            return "K102";
        for (const char* d : kDecode)
            if (starts(text, d)) return "K103";
        if ((has(text, "too large") || has(text, "larger than")) && line > 0) return "K103";
        if (starts(text, "No sprites") || starts(text, "No sequences") || starts(text, "No characters")) return "K112";
        if (starts(text, "TileLink ")) return "K140";
        if (starts(text, "M_get()")) return "K199";
        return "K111";
    case BINDING:
        return has(text, "Did not find function") ? "K132" : "K199";
    case FUNCTIONS:
    case SETUP:
        return "K199";
    case SAVES:
        return "K299";
    case MAP_FILE:
        if (starts(text, "Could not find file")) return "K200";
        if (starts(text, "load_map:") || starts(text, "Current map version") || starts(text, "Could not read file"))
            return "K201";
        return "K299";
    case OBJECTS:
        if (starts(text, "Could not find file")) return "K210";
        if (starts(text, "load_mz1: file does not contain") || starts(text, "Could not open text file")) return "K211";
        if (has(text, "refers to object")) return "K213";
        if (has(text, "unknown key") || has(text, "belongs to no object")) return "K214";
        if (starts(text, "OB_Init: Could not find") || starts(text, "Load_Z1: Could not find") ||
            starts(text, "InitFuncsFor: no template"))
            return "K215";
        if (has(text, "Did not find function") || has(text, "is no script function")) return "K216";
        if (starts(text, "load_mz1:") || starts(text, "Attempt to set") || starts(text, "Can't have two decor"))
            return "K217";
        if (has(text, "too large") || has(text, "larger than") || has(text, "not a regular file")) return "K211";
        return "K299";
    case LAYER:
        if (starts(text, "Could not find file")) return "K220";
        if (has(text, "cookie") || has(text, "load_z2") || starts(text, "Could not read file")) return "K221";
        return "K299";
    }
    return "K299";
}

// The loader's own lines about an object it moves: the check reports the move once, from the
// loader's list (MZ1_Moved).
bool about_a_move(const std::string& text) {
    return has(text, "outside the map") || has(text, "has an identity crisis") ||
           has(text, "would end up inside itself");
}

// ---------------------------------------------------------------- the hooks

void on_fault(const char* file, long line, const char* message, const char* detail, int fatal) {
    std::string text = trimmed(message);
    if (stage == SETUP) {
        // Before the project is known: the check cannot run.
        std::string d = trimmed(detail);
        fprintf(stderr, "ed -check: %s%s%s\n", text.c_str(), d.empty() ? "" : " ", d.c_str());
        setup_failed = true;
        return;
    }
    bool continues = !fatal && message && (message[0] == ' ' || message[0] == '\t');
    if (continues && swallowing) return;
    if (continues && holding) {
        held.message += " " + text;
        return;
    }
    swallowing = false;
    text = without_place(text);
    std::string where = file ? shown_path(file) : "";
    std::string d = trimmed(detail);
    if (!d.empty() && (lower_name(d.c_str()) == lower_name(file) || d == where)) d.clear();
    if (stage == BINDING && line > 0) {
        size_t quote = text.find('\'');
        if (quote != std::string::npos && text.find('\'', quote + 1) != std::string::npos)
            line = template_line_naming(line, text.substr(quote + 1, text.find('\'', quote + 1) - quote - 1));
    }
    std::string full = text;
    if (!d.empty()) full += (!text.empty() && text.back() == ':' ? " " : ": ") + d;
    const char* code = classify(file ? file : "", line, full);
    if (stage == RESOURCES) {
        const CheckKind* kind = CheckKindOf(code);
        if (kind && kind->severity == CHECK_ERROR) resource_faults++;
        if (!strcmp(code, "K120")) functions_unknown = true;
    }

    if (stage == OBJECTS) {
        if (functions_unknown && !strcmp(code, "K216")) return;
        if (about_a_move(text)) {
            swallowing = true;
            return;
        }
        // An unbound function name is reported at the line that names it; one the object took
        // from its template is the template's fault.
        if (has(text, "Did not find function") && line > 0) {
            line = function_line(where, line, text);
            if (line == 0) return;
        }
        // The second half of a bad direction.
        if (holding && starts(text, "Attempt to set") && starts(held.message, "load_mz1: bad direction") &&
            held.file == where && held.line == line) {
            held.message += ": " + text;
            return;
        }
        // The stop of an unknown template, which the template lookup has just reported.
        if (holding && fatal && !held_fatal && held.code == code && held.file == where && held.line == line)
            holding = false;
    }
    flush_held();
    held = finding(where, line, code, full);
    holding = true;
    held_fatal = fatal != 0;
}

void on_exit(int, const char*, const char*) {
    if (stage == SETUP) {
        // A fault while the options and INI files are read: the check cannot run.
        if (setup_failed) exit(2);
        return;
    }
    throw FaultStop{};
}

// Runs one stage; false when a fatal fault stopped it.
template <class F> bool run_stage(Stage s, F f) {
    stage = s;
    bool done = true;
    try {
        f();
    } catch (const FaultStop&) {
        done = false;
    }
    flush_held();
    swallowing = false;
    return done;
}

// A finding of the check itself.
void add(const std::string& file, long line, const char* code, const std::string& message) {
    flush_held();
    keep(finding(file, line, code, message));
}

// What could not be looked at, said once.
void note(const std::string& file, long line, const std::string& message) { add(file, line, nullptr, message); }

// The place of the last finding (the one that stopped a stage).
CheckFinding last_finding() {
    if (send_fd < 0 && !found.empty()) return found.back();
    return held;
}

// Progress of the loaders goes to the boot log only: standard output carries the report.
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
    long l = ResourceSectionLine(name);
    return l >= 0 ? l + 1 : 0;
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
        run_stage(MARKERS, [&] {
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
    std::string script = shown_path(kResourceScript);
    long line = section_line("scripts");
    for (const SysFunc& f : kFuncs) {
        if (*f.number != -1) continue;
        if (f.missing)
            add(script, line, "K130", std::string(f.missing) + " (the editor does not start without it)");
        else
            add(script, line, "K131", "Did not find system function '" + std::string(f.name) + "', continuing anyway");
    }
}

void bind_templates() {
    for (int i = 0; i < CHtot; i++) {
        fault_where(kResourceScript, template_line(CHlist[i].name));
        run_stage(BINDING, [&] { InitFuncsFor(&CHlist[i], 0); });
    }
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

// The maps of the project (every "<project>NNNN.map"); the files that would be map files of it
// but for their letter case, which the editor never reads, go into `other_case`.
std::vector<int> project_maps(std::vector<std::string>* other_case) {
    std::set<int> numbers;
    each_file([&](const std::string& folder, const std::string& name) {
        int n;
        std::string rest;
        if (split_map_name(name, &n, &rest)) {
            if (rest == ".map") numbers.insert(n);
        } else if (split_map_name(lower_name(name.c_str()), &n, &rest) && rest == ".map") {
            other_case->push_back(folder + name);
        }
    });
    return std::vector<int>(numbers.begin(), numbers.end());
}

// What interrupted saves left beside the maps' files, as the editor's next start will treat it
// (the same tests decide, MapSavesFound): a record of a save, which it completes or undoes; a
// record it refuses, and leaves alone with a notice; the leftovers of an unfinished save, which
// it removes. The check only reports them (of the maps it checks).
void check_interrupted_saves(const std::set<int>& maps, bool all) {
    stage = SAVES;
    for (const MapSaveFound& f : MapSavesFound()) {
        if (!all && !maps.count(f.map)) continue;
        std::string number = std::to_string(f.map);
        if (f.kind == MAPSAVE_RECORD)
            add(f.path, 0, "K230",
                "a save of map " + number +
                    " was interrupted (the editor completes it, or puts the old files back, when it next starts)");
        else if (f.kind == MAPSAVE_REFUSED)
            add(f.path, 0, "K231",
                "not used by the editor as the record of a save: " + f.why +
                    " (the editor says so when it starts, and leaves the map's files as they are)");
        else
            add(f.path, 0, "K232",
                "left behind by an unfinished save of map " + number + " (the editor removes it when it next starts)");
    }
}

// ---------------------------------------------------------------- one map

long file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

// A file whose size is not the one the map's size gives: its end was cut off or it holds more.
void check_size(const std::string& name, long expected, const char* what) {
    std::string path = shown_path(name.c_str());
    long size = file_size(path);
    if (size < 0 || size == expected) return;
    add(path, 0, "K202", "the file has " + std::to_string(size) + " bytes, a " + what + " of " +
                             std::to_string(curmap->width) + " x " + std::to_string(curmap->height) +
                             " squares has " + std::to_string(expected));
}

// Numbers in a grid that name no entry of their table, each number once: how many squares hold
// it and the first of them.
template <class T> void check_numbers(const std::string& name, const T* grid, T none, int first_valid, int count,
                                      const char* code, const char* kind, const char* table) {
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
    std::string range = count > first_valid
                            ? "(" + std::to_string(first_valid) + " to " + std::to_string(count - 1) + ")"
                            : "(there are none)";
    std::string path = shown_path(name.c_str());
    for (long v : order) {
        const Seen& s = seen[v];
        std::string where = "at " + std::to_string(s.x) + "," + std::to_string(s.y);
        if (s.squares > 1)
            where += " and " + std::to_string(s.squares - 1) + (s.squares == 2 ? " more square" : " more squares");
        add(path, 0, code, std::string(kind) + " " + std::to_string(v) + " is not in the " + table + " " + range +
                               ", " + where);
    }
}

void check_neighbours(const std::string& name) {
    struct Side {
        const char* dir;
        int number;
    };
    const Side sides[] = {{"north", curmap->north}, {"south", curmap->south}, {"east", curmap->east},
                          {"west", curmap->west}};
    for (const Side& s : sides) {
        if (s.number == 0) continue;
        char* other = makemapname(s.number, 0, ".map");
        char found_at[1024];
        if (other && loadfile(other, found_at)) continue;
        add(shown_path(name.c_str()), 0, "K204",
            "the map to the " + std::string(s.dir) + ", map " + std::to_string(s.number) + ", does not exist" +
                (other ? " (" + lower_name(other) + ")" : std::string()));
    }
}

// The checks of a loaded map file that its loader does not make. Each looks at the map (curmap)
// and adds its findings; a further kind computed per map goes into this table.
void map_size(int, const std::string& map) { check_size(map, 192 + 2L * curmap->width * curmap->height, "map file"); }
void map_tiles(int, const std::string& map) {
    check_numbers<uint16_t>(map, curmap->tiles, NO_TILE, 0, TItot, "K203", "tile", "tile table");
}
void map_neighbours(int, const std::string& map) { check_neighbours(map); }
// Squares whose tiles break the project's tile links with a neighbour (at most 100 lines a map).
void map_terrain(int, const std::string& map) {
    std::string path = shown_path(map.c_str());
    for (const std::string& line : TR_CheckLines(100)) add(path, 0, "K205", line);
}
void (*const kMapChecks[])(int number, const std::string& map) = {map_size, map_tiles, map_neighbours,
                                                                  map_terrain};

void check_layer(int number, const char* ext, void (*load)(int), const unsigned char* grid, int count,
                 const char* kind, const char* table) {
    std::string name = lower_name(makemapname(number, 0, ext));
    fault_where(name.c_str(), 0);
    char found_at[1024];
    bool present = loadfile(name.c_str(), found_at) != nullptr;
    if (!run_stage(LAYER, [&] { load(number); }) || !present) return;
    check_size(name, 40 + (long)curmap->width * curmap->height, "layer file");
    check_numbers<unsigned char>(name, grid, 0, 1, count, "K222", kind, table);
}

void check_objects(int number) {
    std::string objects = lower_name(makemapname(number, 0, ".mz1"));
    fault_where(objects.c_str(), 0);
    if (!run_stage(OBJECTS, [&] { load_z1(objects.c_str()); })) {
        CheckFinding stop = last_finding();
        if (stop.line > 1)
            note(stop.file, stop.line, "the rest of the file was not checked: the editor stops here");
        return;
    }
    std::string path = shown_path(objects.c_str());
    for (int i = 0; i < MZ1_MovedCount(); i++) {
        const MZ1_MOVED* m = MZ1_Moved(i);
        add(path, m->cause_line, "K212", std::string("moved by the editor: ") + m->text);
    }
}

void check_map(int number) {
    std::string map = lower_name(makemapname(number, 0, ".map"));
    fault_where(map.c_str(), 0);
    if (!run_stage(MAP_FILE, [&] { load_map(number); })) {
        note(shown_path(map.c_str()), 0,
             "the object, roof and light files of map " + std::to_string(number) +
                 " were not checked: they need the map file");
        return;
    }
    stage = MAP_FILE;
    for (auto check : kMapChecks) check(number, map);
    check_objects(number);
    check_layer(number, ".mz2", load_z2, curmap->roof, RTtot, "roof tile", "roof tile table");
    check_layer(number, ".mz3", load_z3, curmap->light, LTtot, "light map", "light map table");
}

// Checks a map in a child process, which sends its findings through a pipe.
void check_map_apart(int number) {
    fflush(stdout);
    std::string map = shown_path(makemapname(number, 0, ".map"));
    int pipefd[2];
    if (pipe(pipefd) != 0) {
        add(map, 0, "K240", std::string("the map could not be checked: ") + strerror(errno));
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        send_fd = pipefd[1];
        check_map(number);
        flush_held();
        _exit(0);
    }
    close(pipefd[1]);
    if (pid < 0) {
        close(pipefd[0]);
        add(map, 0, "K240", std::string("the map could not be checked: ") + strerror(errno));
        return;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(pipefd[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, (size_t)n);
    }
    close(pipefd[0]);
    receive(text);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        add(map, 0, "K240",
            "the editor's loaders crashed on this map (signal " + std::to_string(WTERMSIG(status)) + ")");
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        add(map, 0, "K240", "the check of this map ended early (status " + std::to_string(WEXITSTATUS(status)) + ")");
}

// ---------------------------------------------------------------- the command line and the report

enum Format { TEXT, JSON, SARIF };

struct Request {
    Format format = TEXT;
    bool strict = false;
    std::string baseline;
    int map = -1;  // -map: that map only
    std::vector<char*> words;  // what the editor's option parser reads
};

bool same_option(const char* word, const char* name) {
    return word && word[0] == '-' &&
           (istricmp(word + 1, name) == 0 || (word[1] == '-' && istricmp(word + 2, name) == 0));
}

// Takes the check's own options out of the command line. False for a wrong one, with why (empty
// for the help and licence options, which show the usage).
bool read_request(int argc, char** argv, Request* r, std::string* why) {
    r->words.push_back(argv[0]);
    for (int i = 1; i < argc; i++) {
        const char* w = argv[i];
        if (same_option(w, "check")) continue;
        if (same_option(w, "?") || same_option(w, "h") || same_option(w, "help") || same_option(w, "L")) return false;
        if (same_option(w, "strict")) {
            r->strict = true;
            continue;
        }
        bool takes_value = same_option(w, "format") || same_option(w, "baseline") || same_option(w, "map");
        if (takes_value && i + 1 >= argc) {
            *why = std::string(w) + " needs a value";
            return false;
        }
        if (same_option(w, "format")) {
            const char* v = argv[++i];
            if (strcmp(v, "text") && strcmp(v, "json") && strcmp(v, "sarif")) {
                *why = std::string("no such format: ") + v + " (text, json or sarif)";
                return false;
            }
            r->format = v[0] == 't' ? TEXT : v[0] == 'j' ? JSON : SARIF;
            continue;
        }
        if (same_option(w, "baseline")) {
            r->baseline = argv[++i];
            continue;
        }
        if (same_option(w, "map")) {
            // The editor's option parser reads it too (the file names of the map).
            const char* v = argv[i + 1];
            char* end = nullptr;
            errno = 0;
            long n = strtol(v, &end, 10);
            if (!isdigit((unsigned char)v[0]) || *end || errno || n > INT_MAX) {
                *why = std::string("-map takes a map number (0 to 2147483647), not ") + v;
                return false;
            }
            r->map = (int)n;
        }
        r->words.push_back(argv[i]);
    }
    r->words.push_back(nullptr);
    return true;
}

std::string current_dir() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return "/";
    std::string d = buf;
    return d.back() == '/' ? d : d + "/";
}

Request request;
CheckSummary summary;
std::vector<CheckFinding> known;

int finish(int maps) {
    flush_held();
    summary.project = projectname;
    summary.maps = maps;
    CheckSort(&found);
    if (!request.baseline.empty()) {
        summary.baseline = true;
        summary.known = CheckApplyBaseline(&found, known);
    }
    CheckCount(found, &summary);
    std::string text;
    for (const CheckFinding& f : found) text += CheckLine(f) + "\n";
    text += CheckSummaryLine(summary) + "\n";
    ilog_quiet("%s", text.c_str());
    if (request.format == TEXT)
        fputs(text.c_str(), stdout);
    else if (request.format == JSON)
        fputs(CheckJson(found, summary).c_str(), stdout);
    else
        fputs(CheckSarif(found, summary, current_dir()).c_str(), stdout);
    fflush(stdout);
    return summary.errors || (request.strict && summary.warnings) ? 1 : 0;
}

}  // namespace

int check_requested(int argc, char** argv) {
    for (int i = 1; i < argc; i++)
        if (same_option(argv[i], "check")) return 1;
    return 0;
}

int ED_Check(int argc, char** argv) {
    std::string wrong;
    if (!read_request(argc, argv, &request, &wrong)) {
        if (!wrong.empty()) fprintf(stderr, "ed -check: %s\n", wrong.c_str());
        fputs(kUsage, stderr);
        return 2;
    }
    if (!request.baseline.empty()) {
        std::string why;
        if (!CheckReadBaseline(request.baseline, &known, &why)) {
            fprintf(stderr, "ed -check: the baseline %s %s\n", request.baseline.c_str(), why.c_str());
            return 2;
        }
    }

    // Bitmaps in memory only: no display, keyboard, mouse or timer is ever installed.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "ed -check: the graphics library could not start\n");
        return 2;
    }
    set_color_depth(16);
    kob_bpp = 16;
    kob_transparent = makecol(255, 0, 255);
    kob_black = makecol(0, 0, 0);

    fault_hook = on_fault;
    vash_exit_hook = on_exit;
    StartFault why = {nullptr, nullptr};
    // The check refuses what it does not know rather than check something else than asked: every
    // word the check did not take itself must be one the editor's option parser takes.
    int words = (int)request.words.size() - 1;
    std::vector<char> used((size_t)words, 0);
    OSCLI_Track(words, request.words.data(), used.data());
    bool started = StartConfiguration(words, request.words.data(), 1, &why);
    OSCLI_Track(0, nullptr, nullptr);
    if (!started) {
        fprintf(stderr, "ed -check: %s%s%s\n", why.line1, why.line2 ? " " : "", why.line2 ? why.line2 : "");
        return 2;
    }
    for (int i = 1; i < words; i++)
        if (!used[(size_t)i]) {
            fprintf(stderr, "ed -check: unknown option: %s\n", request.words[(size_t)i]);
            fputs(kUsage, stderr);
            return 2;
        }
    if (StartHomeTrouble()) fprintf(stderr, "ed -check: %s: the check runs without a boot log\n", StartHomeTrouble());
    ilog_printf = log_only;
    ilog_quiet("Kob World Editor\n=============================================\n\n");
    ilog_quiet("Project check of: %s\n\n", projectname);
    if (!fileexists(kResourceScript)) {
        fprintf(stderr,
                "ed -check: no project '%s' here: resource.txt not found (run the check in the directory "
                "that holds the project's files, or the one above it)\n",
                projectname);
        ilog_quiet("No resource script: nothing to check\n");
        return 2;
    }

    // What the editor would write or start besides the map: not in a check.
    kob_showfuncs = 0;
    editarea[0] = 0;
    imgcachedir[0] = 0;
    mapfiles_console = MapfilesConsole{no_cls, no_print, no_key, no_input};
    StartWorld();

    check_markers();
    std::string script = shown_path(kResourceScript);
    fault_where(kResourceScript, 0);
    fault_keep_going = 1;
    bool read = run_stage(RESOURCES, [] { LoadResources(kResourceScript); });
    fault_keep_going = 0;
    if (!read) {
        note(script, 0, "the resource script was not read any further, and no map was checked: the maps need it");
        return finish(0);
    }
    if (TItot < 1) {
        add(script, section_line("tiles"), "K112", "No tiles were defined (Check 'section: tiles' in resource.txt)");
        note(script, 0, "no map was checked: the maps need the tiles");
        return finish(0);
    }
    if (resource_faults)
        note(script, 0, "the rest was checked with the resources as they were read, without the lines in error");
    stage = FUNCTIONS;
    if (functions_unknown) {
        note(script, 0, "the system functions and the behaviour names of the templates and objects were not "
                        "checked: a script file could not be read");
    } else {
        check_system_functions();
        bind_templates();
    }

    std::vector<std::string> other_case;
    std::vector<int> maps = project_maps(&other_case);
    std::string listed;
    for (size_t i = 0; i < other_case.size() && i < 5; i++) listed += (i ? ", " : "") + other_case[i];
    if (other_case.size() > 5) listed += " and " + std::to_string(other_case.size() - 5) + " more";
    if (request.map >= 0) {
        maps = {request.map};
    } else if (maps.empty()) {
        std::string message = "no map files of project " + std::string(projectname) + " were found";
        if (!other_case.empty())
            message += " (the editor reads them by their names in lower case, not as " + listed + ")";
        else
            message += " (the editor looks for map 1 as " + shown_path(makemapname(1, 0, ".map")) + ")";
        add("", 0, "K001", message);
    } else {
        for (const std::string& f : other_case)
            add(f, 0, "K002", "not read by the editor, which reads map files by their names in lower case");
    }
    check_interrupted_saves(std::set<int>(maps.begin(), maps.end()), request.map < 0);
    for (int n : maps) check_map_apart(n);
    return finish((int)maps.size());
}
