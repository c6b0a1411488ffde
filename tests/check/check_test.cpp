// The real `ed -check` without a display: on a small project that is sound, and on copies of it
// broken in one way each, the exact fault lines, the summary and the exit status, and every file of
// the project byte for byte as it was (nothing written, nothing added); on the demo project.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/files.h"

namespace {

using edtest::read_file;
using edtest::write_file;

struct CheckRun {
    int status;
    std::string out, err;
};

// Low byte first, so tile 9 becomes the bytes 09 00.
std::string le16(int v) { return std::string{(char)(v & 255), (char)((v >> 8) & 255)}; }
// Also low byte first. Going through uint32_t makes a negative number its two's complement bytes,
// so a neighbour of -1 is written as four FF bytes.
std::string le32(int32_t v) {
    uint32_t u = (uint32_t)v;
    return std::string{(char)(u & 255), (char)((u >> 8) & 255), (char)((u >> 16) & 255), (char)(u >> 24)};
}
// The texts passed in are 38 characters long, so with the two closing bytes a cookie fills exactly
// 40. The offsets used with poke() count on that; a text of another length would shift everything
// behind it.
std::string cookie40(const char* text) { return std::string(text) + '\x1a' + '\0'; }

// A map file of w x h squares with these tiles and neighbours (north, south, east, west).
std::string map_file(int w, int h, const std::vector<int>& tiles, std::vector<int> sides = {0, 0, 0, 0}) {
    // The layout fixes the offsets the tests poke: cookie at 0, version at 40, width at 44, height
    // at 48, neighbours from 76, tiles from 192. A 4 x 3 map is therefore 192 + 12 * 2 = 216
    // bytes.
    std::string d = cookie40("On 25 November '97 an F15 was murdered");
    // The version is stored high byte first, unlike the other numbers: F1 5E 00 05 is 0xf15e0005.
    // The explicit length 4 keeps the zero byte, which would otherwise end the literal.
    d += std::string("\xF1\x5E\x00\x05", 4) + le32(w) + le32(h) + std::string(24, '\0');
    for (int s : sides) d += le32(s);
    d += std::string(100, '\0');
    // Tiles go row by row, two bytes each, so square (x, y) of a map w wide is at 192 + 2 * (y * w
    // + x).
    for (int t : tiles) d += le16(t);
    return d;
}
// A layer grid has one byte per square after the 40-byte cookie, so a 4 x 3 layer has 52 bytes.
// Callers must build the grid with an explicit length, because most of its bytes are zero.
std::string roof_file(const std::string& grid) { return cookie40("Two F16s were murdered on 7,8 Jan 1998") + grid; }
std::string light_file(const std::string& grid) { return cookie40("Weep for the MiG29s murdered in Kosovo") + grid; }

// The numbers at the right are the line numbers that the expected fault lines quote, so a line
// added here shifts them. The lists also set the table limits in the messages: two tiles (0 to 1),
// one roof tile and one light map (1 to 1).
const char kResources[] =
    "SECTION: sprites\n"         // 1
    "dot dot.cel\n"              // 2
    "SECTION: sequences\n"       // 3
    "quickname dot dot\n"        // 4
    "SECTION: tiles\n"           // 5
    "name grass\n"               // 6
    "    sequence dot\n"         // 7
    "name sand\n"                // 8
    "    sequence dot\n"         // 9
    "SECTION: rooftiles\n"       // 10
    "dot.cel\n"                  // 11
    "SECTION: lightmaps\n"       // 12
    "dot.cel\n"                  // 13
    "SECTION: scripts\n"         // 14
    "sys.pe\n"                   // 15
    "SECTION: characters\n"      // 16
    "name guard\n"               // 17
    "    up dot\n    down dot\n    left dot\n    right dot\n"
    "    IfUsed greet\n"         // 22
    "name chest\n"               // 23
    "    up dot\n    down dot\n    left dot\n    right dot\n"
    "    container\n";

const char kScript[] =
    "function trackstop\nend\n"   // 1
    "function update_life\nend\n" // 3
    "function erase\nend\n"       // 5
    "function wakeup\nend\n"      // 7
    "function scheduler\nend\n"   // 9
    "function status\nend\n"      // 11
    "function follower\nend\n"    // 13
    "function splash\nend\n"      // 15
    "function greet\nend\n";      // 17

const char kObjects[] =
    "On Wed 18 Feb 1998 a B-1B was murdered.\n"  // 1
    "\n"
    "\tobject 1\n"        // 3
    "\t\ttype chest\n"    // 4
    "\t\tat 1 1\n"        // 5
    "\t\tcurdir 0\n"
    "\n"
    "\tobject 2\n"        // 8
    "\t\ttype guard\n"    // 9
    "\t\tinside 1\n"      // 10
    "\t\tcurdir 0\n"
    "\n";

// Replaces the first occurrence of `from` in the file; the test fails when there is none.
void edit(const std::string& path, const std::string& from, const std::string& to) {
    // Only the first match changes, so `from` must be long enough to hit the intended line.
    std::string text = read_file(path);
    size_t at = text.find(from);
    // ASSERT_NE leaves only this helper: the test is marked as failed, but the caller carries on
    // with the file unedited.
    ASSERT_NE(at, std::string::npos) << from << " in " << path;
    write_file(path, text.replace(at, from.size(), to));
}

// Every file below dir with its bytes.
std::map<std::string, std::string> files_of(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().string()] = read_file(e.path().string());
    return files;
}

void append(const std::string& path, const std::string& text) { write_file(path, read_file(path) + text); }

// Overwrites bytes of a binary file at an offset.
void poke(const std::string& path, size_t offset, const std::string& bytes) {
    std::string d = read_file(path);
    // A poke may not make the file longer, so a case that pokes a value cannot also cause a
    // wrong-size fault.
    ASSERT_LE(offset + bytes.size(), d.size());
    write_file(path, d.replace(offset, bytes.size(), bytes));
}

class Check : public ::testing::Test {
protected:
    // p ends in a slash, so a file name can be added to it directly; root and home do not.
    std::string root, home, p;

    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/ed_check_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        home = root + "/home";
        p = root + "/p/";
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        make_project();
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0); }

    // A sound project "p" of one 4 x 3 map, checked from the directory above it.
    void make_project() {
        // The old folder goes first, so a test can call this in a loop and no damage or extra file
        // from one case reaches the next. The home directory is left alone, so it keeps what
        // earlier runs wrote there.
        ASSERT_EQ(system(("rm -rf '" + root + "/p' && mkdir '" + root + "/p'").c_str()), 0);
        write_file(root + "/editor.ini", "-project p\n");
        for (const char* pic : {"dot.cel", "eyesore.cel", "warning.cel"}) write_file(p + pic, edtest::cel_picture(32, 32, 1));
        write_file(p + "resource.txt", kResources);
        write_file(p + "sys.pe", kScript);
        // Both tile numbers, 0 and 1, are in the tile table, and the neighbours default to 0,
        // which counts as having none.
        write_file(p + "p0001.map", map_file(4, 3, {0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1}));
        write_file(p + "p0001.mz1", kObjects);
        // Squares (1,0) and (1,1) have roof tile 1. The zeros lie below the table's range of 1 to
        // 1 and still give no fault, as they stand for no roof.
        write_file(p + "p0001.mz2", roof_file(std::string("\0\1\0\0\0\1\0\0\0\0\0\0", 12)));
        write_file(p + "p0001.mz3", light_file(std::string("\0\0\1\0\0\0\0\0\0\0\0\1", 12)));
    }

    // Every file below the root except the per-user directory, with its bytes.
    std::map<std::string, std::string> snapshot(const std::string& dir = "") {
        std::map<std::string, std::string> files;
        DIR* d = opendir((root + "/" + dir).c_str());
        if (!d) return files;
        while (struct dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == ".." || (dir.empty() && name == "home")) continue;
            std::string rel = dir.empty() ? name : dir + "/" + name;
            struct stat st;
            if (stat((root + "/" + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                auto sub = snapshot(rel);
                files.insert(sub.begin(), sub.end());
                files[rel + "/"] = "";
            } else if (stat((root + "/" + rel).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
                files[rel] = "<special>";  // a FIFO or a device is not read
            } else {
                files[rel] = read_file(root + "/" + rel);
            }
        }
        closedir(d);
        return files;
    }

    // Runs `ed -check` (and any further words) in `dir` below the root: no DISPLAY, standard input
    // from /dev/null, HOME as `home_env` says (the test's own by default; unset when
    // `unset_home`). Standard output and standard error apart. Every file below the root but the
    // home directory must be as it was afterwards (nothing written, nothing removed, no ".kob").
    CheckRun check(std::vector<std::string> more = {}, const std::string& dir = "") {
        auto before = snapshot();
        int pipefd[2];
        EXPECT_EQ(pipe(pipefd), 0);
        std::string errfile = home + "/check.err";
        std::string home_value = home_env.empty() ? home : home_env;
        pid_t pid = fork();
        if (pid == 0) {
            dup2(pipefd[1], 1);
            close(pipefd[0]);
            close(pipefd[1]);
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            int err = open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, 2);
            if (chdir((root + "/" + dir).c_str()) != 0) _exit(127);
            unsetenv("DISPLAY");
            if (unset_home)
                unsetenv("HOME");
            else
                setenv("HOME", home_value.c_str(), 1);
            alarm(60);  // a check that hangs ends with SIGALRM (status 142)
            std::vector<std::string> words = {"ed", "-check"};
            words.insert(words.end(), more.begin(), more.end());
            std::vector<char*> argv;
            for (auto& w : words) argv.push_back(&w[0]);
            argv.push_back(nullptr);
            execv(ED_BINARY_DIR "/ed", argv.data());
            _exit(127);
        }
        close(pipefd[1]);
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
        close(pipefd[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        std::string err = read_file(errfile);
        remove(errfile.c_str());
        EXPECT_TRUE(before == snapshot()) << "the check changed the project's files";
        return CheckRun{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), out, err};
    }

    std::string home_env;     // HOME for the check; the test's home directory when empty
    bool unset_home = false;  // no HOME at all

    // A missing log reads as an empty string, so searching it for an expected line fails as it
    // should.
    std::string bootlog() { return read_file(home + "/.kob/bootlog.txt"); }
};

TEST_F(Check, SoundProjectHasNoFaultsAndWritesNothing) {
    // Options that would write a function list or open the area editor change nothing in a check.
    write_file(root + "/editor.ini", "-project p\n-showfuncs\n-area guard\n");
    CheckRun r = check();
    EXPECT_EQ(r.out, "checked 1 maps: 0 errors, 0 warnings\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(bootlog().find("checked 1 maps: 0 errors, 0 warnings\n"), std::string::npos);
    EXPECT_FALSE(edtest::file_exists(home + "/.kob/cache"));  // no image cache either
}

// One broken project per kind of fault: what is broken and the exact report, each fault with its
// severity and code. The status is 1 exactly when there is an error (warnings alone give 0).
struct Case {
    // Names the case in the trace of a failed expectation.
    const char* what;
    // Damages a freshly made project; its argument is the project folder with the trailing slash.
    std::function<void(const std::string& p)> brk;
    // The whole expected output, summary line included, so an extra, missing or reordered fault
    // line fails the case.
    std::string out;
};

// The record of a save of map 1 under way, as the editor writes it.
const char kRecord[] = "Kob editor: a save of map 1 in progress\np0001.map\np0001.mz1\np0001.bak\np0001.mz2\n"
                       "p0001.mz3\nend\n";

const char kAsRead[] = "p/resource.txt: note: the rest was checked with the resources as they were read, without "
                       "the lines in error\n";

TEST_F(Check, EachKindOfFaultIsOneLineWithItsCodeAndPlace) {
    const std::vector<Case> cases = {
        // A resource error is reported and skipped: the maps are checked with what was read.
        {"resource script error", [](const std::string& p) { edit(p + "resource.txt", "name sand", "nme sand"); },
         "p/p0001.map: error: tile 1 is not in the tile table (0 to 0), at 1,0 and 5 more squares [K203]\n" +
             std::string(kAsRead) + "p/resource.txt:8: error: Unknown keyword: nme [K111]\n"
             "checked 1 maps: 2 errors, 0 warnings\n"},
        {"script error", [](const std::string& p) { append(p + "sys.pe", "function broken\n    jump_about 1\nend\n"); },
         std::string(kAsRead) + "p/sys.pe:20: error: Unknown command: jump_about [K121]\n"
                                "checked 1 maps: 1 errors, 0 warnings\n"},
        {"array too large", [](const std::string& p) { append(p + "sys.pe", "object_array followers[833333333333333333]\n"); },
         std::string(kAsRead) + "p/sys.pe:19: error: Array too large (at most 1048576 elements): 833333333333333333 [K121]\n"
                                "checked 1 maps: 1 errors, 0 warnings\n"},
        {"function without end", [](const std::string& p) { append(p + "sys.pe", "function open\n    return\n"); },
         std::string(kAsRead) + "p/sys.pe:19: error: Function probably missing END statement: open [K122]\n"
                                "checked 1 maps: 1 errors, 0 warnings\n"},
        {"missing picture", [](const std::string& p) { edit(p + "resource.txt", "dot dot.cel", "dot dots.cel"); },
         std::string(kAsRead) + "p/resource.txt:2: error: Could not load image: (file not found): dots.cel [K102]\n"
                                "checked 1 maps: 1 errors, 0 warnings\n"},
        // Without the file's functions, the names that would bind to them are not looked at.
        {"missing script file", [](const std::string& p) { edit(p + "resource.txt", "sys.pe", "gone.pe"); },
         std::string(kAsRead) +
             "p/resource.txt: note: the system functions and the behaviour names of the templates and objects were "
             "not checked: a script file could not be read\n"
             "p/resource.txt:15: error: Could not open text file: GONE.PE [K120]\n"
             "checked 1 maps: 1 errors, 0 warnings\n"},
        {"script path that is a directory", [](const std::string& p) {
             remove((p + "sys.pe").c_str());
             mkdir((p + "sys.pe").c_str(), 0755);
         },
         std::string(kAsRead) +
             "p/resource.txt: note: the system functions and the behaviour names of the templates and objects were "
             "not checked: a script file could not be read\n"
             "p/resource.txt:15: error: Could not open text file: p/sys.pe is a directory, not a file [K120]\n"
             "checked 1 maps: 1 errors, 0 warnings\n"},
        // What the resources cannot do without ends the check, which says so.
        {"resource script without sprites", [](const std::string& p) { edit(p + "resource.txt", "SECTION: sprites", "SECTION: sprite"); },
         "p/resource.txt: error: No sprites: Init_Lookups: p/resource.txt has no \"SECTION: sprites\" line [K112]\n"
         "p/resource.txt: note: the resource script was not read any further, and no map was checked: the maps "
         "need it\nchecked 0 maps: 1 errors, 0 warnings\n"},
        {"no tiles", [](const std::string& p) { edit(p + "resource.txt", "SECTION: tiles", "SECTION: tile"); },
         "p/resource.txt: error: No tiles were defined (Check 'section: tiles' in resource.txt) [K112]\n"
         "p/resource.txt: note: no map was checked: the maps need the tiles\nchecked 0 maps: 1 errors, 0 warnings\n"},
        // The map view's marker pictures.
        {"marker pictures", [](const std::string& p) {
             remove((p + "eyesore.cel").c_str());
             write_file(p + "warning.cel", "not a picture");
         },
         "p/eyesore.cel: error: Could not find file (the editor does not start without it) [K101]\n"
         "p/warning.cel: error: CEL header invalid for image [K101]\nchecked 1 maps: 2 errors, 0 warnings\n"},
        // System functions and behaviour names.
        {"optional system function", [](const std::string& p) { edit(p + "sys.pe", "function splash", "function splosh"); },
         "p/resource.txt:14: warning: Did not find system function 'splash', continuing anyway [K131]\n"
         "checked 1 maps: 0 errors, 1 warnings\n"},
        {"tile links one way only", [](const std::string& p) {
             append(p + "resource.txt", "SECTION: tilelink\nname a\ntile grass\nn b\ne b\nname b\ntile sand\ns a\n");
         },
         // The map's squares break those links (as repaired: sand north and east of grass only).
         "p/p0001.map: warning: tile links: square 0,0 (tile 'grass') and its south neighbour (tile 'sand') have no allowed link [K205]\n"
         "p/p0001.map: warning: tile links: square 1,0 (tile 'sand') and its east neighbour (tile 'grass') have no allowed link [K205]\n"
         "p/p0001.map: warning: tile links: square 2,0 (tile 'grass') and its south neighbour (tile 'sand') have no allowed link [K205]\n"
         "p/p0001.map: warning: tile links: square 3,0 (tile 'sand') and its south-west neighbour (tile 'sand') have no allowed link [K205]\n"
         "p/p0001.map: warning: tile links: square 0,1 (tile 'sand') and its east neighbour (tile 'grass') have no allowed link [K205]\n"
         "p/p0001.map: warning: tile links: square 1,1 (tile 'grass') and its south neighbour (tile 'grass') have no allowed link [K205]\n"
         "p/p0001.map: warning: tile links: square 2,1 (tile 'sand') and its east neighbour (tile 'grass') have no allowed link [K205]\n"
         "p/p0001.map: warning: tile links: square 3,1 (tile 'grass') and its south neighbour (tile 'sand') have no allowed link [K205]\n"
         "p/p0001.map: warning: tile links: square 0,2 (tile 'grass') and its east neighbour (tile 'grass') have no allowed link [K205]\n"
         "p/p0001.map: warning: tile links: square 1,2 (tile 'grass') and its west neighbour (tile 'grass') have no allowed link [K205]\n"
         "p/p0001.map: warning: tile links: square 2,2 (tile 'sand') and its east neighbour (tile 'sand') have no allowed link [K205]\n"
         "p/p0001.map: warning: tile links: square 3,2 (tile 'sand') and its west neighbour (tile 'sand') have no allowed link [K205]\n"
         "p/resource.txt:33: warning: TileLink 'a' has 'b' to East, but not vice-versa. [K140]\n"
         "checked 1 maps: 0 errors, 13 warnings\n"},
        {"vital system function", [](const std::string& p) { edit(p + "sys.pe", "function wakeup", "function wake"); },
         "p/resource.txt:14: error: Could not find system function 'wakeup'! (the editor does not start without it) "
         "[K130]\nchecked 1 maps: 1 errors, 0 warnings\n"},
        // The guard of the map takes the name from its template: that is the template's fault.
        {"unbound template behaviour", [](const std::string& p) { edit(p + "resource.txt", "IfUsed greet", "IfUsed greeet"); },
         "p/resource.txt:22: error: use: Did not find function 'greeet'.  Ignoring [K132]\n"
         "checked 1 maps: 1 errors, 0 warnings\n"},
        {"unbound object behaviour", [](const std::string& p) {
             append(p + "p0001.mz1", "\tobject 3\n\t\ttype guard\n\t\tat 0 0\n\t\tactivity roam\n\t\tfuncs->use nosuch\n"
                                     "\t\tschedule 8 0 nap 0\n");
         },
         "p/p0001.mz1:16: error: load_mz1: activity 'roam' is no script function [K216]\n"
         "p/p0001.mz1:17: error: use: Did not find function 'nosuch'.  Ignoring [K216]\n"
         "p/p0001.mz1:18: error: load_mz1: schedule activity 'nap' is no script function [K216]\n"
         "checked 1 maps: 3 errors, 0 warnings\n"},
        // Objects the loader moves, each once, at the line that put it there.
        {"object off the map", [](const std::string& p) { edit(p + "p0001.mz1", "at 1 1", "at 9 9"); },
         "p/p0001.mz1:5: error: moved by the editor: chest [1], at 9,9 (off the map): now on 3,2 [K212]\n"
         "checked 1 maps: 1 errors, 0 warnings\n"},
        {"unknown container", [](const std::string& p) { edit(p + "p0001.mz1", "inside 1", "inside 7"); },
         "p/p0001.mz1:10: error: moved by the editor: guard [2], inside 7 (no such object): now on 0,0 [K212]\n"
         "checked 1 maps: 1 errors, 0 warnings\n"},
        {"containers inside each other (the loop is broken at the second)", [](const std::string& p) {
             edit(p + "p0001.mz1", "\t\tat 1 1\n", "\t\tinside 2\n");
             edit(p + "p0001.mz1", "type guard", "type chest");
         },
         "p/p0001.mz1:10: error: moved by the editor: chest [2], inside 1 (which is inside it): now on 0,0 [K212]\n"
         "checked 1 maps: 1 errors, 0 warnings\n"},
        {"bad direction", [](const std::string& p) { edit(p + "p0001.mz1", "curdir 0", "curdir 7"); },
         "p/p0001.mz1:6: error: load_mz1: bad direction: Attempt to set chest to face invalid direction 7! [K217]\n"
         "checked 1 maps: 1 errors, 0 warnings\n"},
        // References at their own lines.
        {"unknown references", [](const std::string& p) {
             edit(p + "p0001.mz1", "\t\tinside 1\n", "\t\tinside 1\n\t\ttarget 99\n\t\tstats->owner 1\n\t\tenemy 42\n");
         },
         "p/p0001.mz1:11: error: load_mz1: object 2 refers to object 99 as its target, but there is no object 99 [K213]\n"
         "p/p0001.mz1:13: error: load_mz1: object 2 refers to object 42 as its enemy, but there is no object 42 [K213]\n"
         "checked 1 maps: 2 errors, 0 warnings\n"},
        {"unknown keys", [](const std::string& p) { edit(p + "p0001.mz1", "\t\tat 1 1\n", "\t\tat 1 1\n\t\tcolour 3\n\t\tstats->luck 2\n"); },
         "p/p0001.mz1:6: error: load_mz1: unknown key 'colour' [K214]\n"
         "p/p0001.mz1:7: error: load_mz1: unknown key 'stats->luck' [K214]\n"
         "checked 1 maps: 2 errors, 0 warnings\n"},
        {"unknown template of a decoration", [](const std::string& p) { append(p + "p0001.mz1", "\tdecorative bushy at 2 2\n"); },
         "p/p0001.mz1:13: error: OB_Init: Could not find object in Section: CHARACTERS 'bushy' [K215]\n"
         "checked 1 maps: 1 errors, 0 warnings\n"},
        // Numbers outside their tables; neighbours; missing and cut files.
        {"tiles outside the tile table", [](const std::string& p) {
             poke(p + "p0001.map", 192 + 2 * 1, le16(9));
             poke(p + "p0001.map", 192 + 2 * 6, le16(9));
             poke(p + "p0001.map", 192 + 2 * 11, le16(2));
         },
         "p/p0001.map: error: tile 9 is not in the tile table (0 to 1), at 1,0 and 1 more square [K203]\n"
         "p/p0001.map: error: tile 2 is not in the tile table (0 to 1), at 3,2 [K203]\n"
         "checked 1 maps: 2 errors, 0 warnings\n"},
        {"roof and light numbers outside their tables", [](const std::string& p) {
             poke(p + "p0001.mz2", 40 + 5, "\7");
             poke(p + "p0001.mz3", 40 + 4, "\2");
         },
         "p/p0001.mz2: warning: roof tile 7 is not in the roof tile table (1 to 1), at 1,1 [K222]\n"
         "p/p0001.mz3: warning: light map 2 is not in the light map table (1 to 1), at 0,1 [K222]\n"
         "checked 1 maps: 0 errors, 2 warnings\n"},
        {"neighbour maps that do not exist", [](const std::string& p) {
             write_file(p + "p0001.map", map_file(4, 3, std::vector<int>(12, 0), {5, 0, 0, -1}));
         },
         "p/p0001.map: warning: the map to the north, map 5, does not exist (p0005.map) [K204]\n"
         "p/p0001.map: warning: the map to the west, map -1, does not exist (p-001.map) [K204]\n"
         "checked 1 maps: 0 errors, 2 warnings\n"},
        {"missing layer files", [](const std::string& p) {
             remove((p + "p0001.mz1").c_str());
             remove((p + "p0001.mz3").c_str());
         },
         "p/p0001.mz1: error: Could not find file (the editor offers to create it empty) [K210]\n"
         "p/p0001.mz3: error: Could not find file (the editor offers to create it empty) [K220]\n"
         "checked 1 maps: 2 errors, 0 warnings\n"},
        {"files cut short", [](const std::string& p) {
             write_file(p + "p0001.map", read_file(p + "p0001.map").substr(0, 200));
             write_file(p + "p0001.mz2", read_file(p + "p0001.mz2") + "xx");
         },
         "p/p0001.map: error: the file has 200 bytes, a map file of 4 x 3 squares has 216 [K202]\n"
         "p/p0001.mz2: error: the file has 54 bytes, a layer file of 4 x 3 squares has 52 [K202]\n"
         "checked 1 maps: 2 errors, 0 warnings\n"},
        // A bad header ends that file's check: a bad map file ends the map, a bad object file does
        // not stop its layers. What was not looked at is said.
        {"map cookie", [](const std::string& p) { poke(p + "p0001.map", 0, "XX"); },
         "p/p0001.map: error: load_map: file does not contain the right cookie [K201]\n"
         "p/p0001.map: note: the object, roof and light files of map 1 were not checked: they need the map file\n"
         "checked 1 maps: 1 errors, 0 warnings\n"},
        {"map version", [](const std::string& p) { poke(p + "p0001.map", 40, std::string("\x05\x00\x5e\xf1", 4)); },
         "p/p0001.map: error: Current map version is 0xf15e0005, but this is 0x5005ef1 [K201]\n"
         "p/p0001.map: note: the object, roof and light files of map 1 were not checked: they need the map file\n"
         "checked 1 maps: 1 errors, 0 warnings\n"},
        // An unknown template in an object block stops the editor: one fault, then a note.
        {"unknown type", [](const std::string& p) {
             edit(p + "p0001.mz1", "type guard", "type gard");
             poke(p + "p0001.mz2", 40 + 5, "\3");
         },
         "p/p0001.mz1:9: error: Load_Z1: Could not find this name in 'section: character'!: gard [K215]\n"
         "p/p0001.mz1:9: note: the rest of the file was not checked: the editor stops here\n"
         "p/p0001.mz2: warning: roof tile 3 is not in the roof tile table (1 to 1), at 1,1 [K222]\n"
         "checked 1 maps: 1 errors, 1 warnings\n"},
        {"empty object file", [](const std::string& p) { write_file(p + "p0001.mz1", ""); },
         "p/p0001.mz1:1: error: load_mz1: file does not contain the right cookie: p/p0001.mz1 is empty [K211]\n"
         "checked 1 maps: 1 errors, 0 warnings\n"},
        {"object file that is a directory", [](const std::string& p) {
             remove((p + "p0001.mz1").c_str());
             mkdir((p + "p0001.mz1").c_str(), 0755);
         },
         "p/p0001.mz1: error: Could not open text file: p/p0001.mz1 is a directory, not a file [K211]\n"
         "checked 1 maps: 1 errors, 0 warnings\n"},
        {"layer cookie", [](const std::string& p) { poke(p + "p0001.mz3", 0, "Two"); },
         "p/p0001.mz3: error: File is not a z2 map.. it does not contain the right cookie [K221]\n"
         "checked 1 maps: 1 errors, 0 warnings\n"},
        // What an interrupted save left is described as the editor's next start will treat it,
        // and is never completed, undone or tidied by the check.
        {"interrupted save", [](const std::string& p) {
             write_file(p + "p0001.saving", kRecord);
             write_file(p + "p0001.mz1.new", "half a map\n");
         },
         "p/p0001.saving: error: a save of map 1 was interrupted (the editor completes it, or puts the old files "
         "back, when it next starts) [K230]\nchecked 1 maps: 1 errors, 0 warnings\n"},
        {"a file in the place of a record", [](const std::string& p) { write_file(p + "p0001.saving", "a record\n"); },
         "p/p0001.saving: error: not used by the editor as the record of a save: it is not a record of a save (the "
         "editor says so when it starts, and leaves the map's files as they are) [K231]\n"
         "checked 1 maps: 1 errors, 0 warnings\n"},
        {"unfinished save", [](const std::string& p) {
             write_file(p + "p0001.mz2.prev", "an old roof\n");
             write_file(p + "p0001.saving.tmp", "");
             write_file(p + "p0001.map.tmp", "");  // not the editor's: it leaves it alone
         },
         "p/p0001.mz2.prev: warning: left behind by an unfinished save of map 1 (the editor removes it when it next "
         "starts) [K232]\n"
         "p/p0001.saving.tmp: warning: left behind by an unfinished save of map 1 (the editor removes it when it "
         "next starts) [K232]\n"
         "checked 1 maps: 0 errors, 2 warnings\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_project();
        c.brk(p);
        std::map<std::string, std::string> before = files_of(p);
        CheckRun r = check();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.out.find(" error: ") != std::string::npos ? 1 : 0);
        EXPECT_TRUE(files_of(p) == before) << "the check changed the project";  // objects it moves too
    }
}

// Every error of the resource script and of the scripts in one run, in the order of file and then
// line (the compiler's two passes and the sections' own order notwithstanding): a wrong line is
// skipped, a wrong record (a sequence) up to its end, and a function up to its "end" after its
// first error (a function without "end" up to the next one, a nameless one with its lines);
// nothing it skipped is reported twice, and the records after it are read as usual.
TEST_F(Check, EveryResourceAndScriptErrorInOneRun) {
    edit(p + "resource.txt", "quickname dot dot\n",
         "quickname dot dot\nname seq2\n  framelist:\n  dot\n  nosprite\n  end\nname seq3\n  framelist:\n  dot\n"
         "  end\n");
    edit(p + "resource.txt", "name sand\n    sequence dot\n", "name sand\n    sequence seq3\n    cost abc\n    bogus 1\n");
    edit(p + "resource.txt", "    container\n", "    container\n    hp xx\n    frobnicate\n");
    // Records without a name have no entry: their lines go with them, and the entries after them
    // keep their names.
    append(p + "resource.txt",
           "name\n    hp xx\nname chest2\n    up nosuch\n"                                 // 42
           "SECTION: tilelink\nname\ntile nosuch\nname b\ntile nosuch2\nn b\n"            // 46
           "SECTION: tables\nname t1\nkey=integer\ndata=integer\nlist:\n1\nend\n"        // 52
           "name t2\nkey=string\ndata=integer\nlist:\na 1\nend\n"                        // 59
           "name\nlist:\nend\n"                                                      // 65
           "name t3\nkey=string\nlist:\na 1\nend\n"                                    // 68
           "name t4\nkey=string\ndata=string\nlist:\na b\nend\n");                    // 73
    append(p + "sys.pe",
           "function broken\n    jump_about 1\n    integer x\n    x = y\nend\n"   // 19
           "function broken2\n    integer a\n    integer a\nend\n"                 // 24
           "bogus outside\n"                                                     // 28
           "function bad_end\n    integer unused\nend\n"                          // 29
           "function fine\n    if_not_exists me\n    endif\nend\n"              // 32
           "function noend\n    integer z\n"                                    // 36
           "function afternoend\nend\n"                                        // 38
           "function\ninteger g abc\n"                                          // 40
           "function last\nend\n");                                            // 42
    CheckRun r = check();
    // Link b, its tile line skipped, stands for the first tile (grass) and allows grass only north
    // and south of grass: the map is checked with it as read.
    EXPECT_EQ(r.out, "p/p0001.map: warning: tile links: square 0,0 (tile 'grass') and its south-east neighbour (tile 'grass') have no allowed link [K205]\n"
                     "p/p0001.map: warning: tile links: square 2,0 (tile 'grass') and its south-east neighbour (tile 'grass') have no allowed link [K205]\n"
                     "p/p0001.map: warning: tile links: square 1,1 (tile 'grass') and its south-west neighbour (tile 'grass') have no allowed link [K205]\n"
                     "p/p0001.map: warning: tile links: square 3,1 (tile 'grass') and its north-west neighbour (tile 'grass') have no allowed link [K205]\n"
                     "p/p0001.map: warning: tile links: square 0,2 (tile 'grass') and its east neighbour (tile 'grass') have no allowed link [K205]\n"
                     "p/p0001.map: warning: tile links: square 1,2 (tile 'grass') and its west neighbour (tile 'grass') have no allowed link [K205]\n"
                     + std::string(kAsRead) +
                         "p/resource.txt:8: error: FL: Could not find this sprite: nosprite [K111]\n"
                         "p/resource.txt:19: error: The movement cost must be a number. [K111]\n"
                         "p/resource.txt:20: error: Unknown keyword: bogus [K111]\n"
                         "p/resource.txt:40: error: The character's health must be a number. [K111]\n"
                         "p/resource.txt:41: error: Unknown keyword: frobnicate [K111]\n"
                         "p/resource.txt:42: error: NA: This character has no name [K111]\n"
                         "p/resource.txt:45: error: Could not find sequence: nosuch [K111]\n"
                         "p/resource.txt:47: error: NA: This tilelink has no name [K111]\n"
                         "p/resource.txt:50: error: Could not find tile in section tiles: nosuch2 [K111]\n"
                         "p/resource.txt:51: warning: TileLink 'b' has 'b' to North, but not vice-versa [K140]\n"
                         "p/resource.txt:57: error: LI: No item.  Tables must be <key> <item>: t1 [K111]\n"
                         "p/resource.txt:65: error: NA: This table has no name [K111]\n"
                         "p/resource.txt:68: error: NA: List type not set for this list: t3 [K111]\n"
                         "p/sys.pe:20: error: Unknown command: jump_about [K121]\n"
                         "p/sys.pe:22: error: Unknown command: x [K121]\n"
                         "p/sys.pe:26: error: Duplicate variable: a [K121]\n"
                         "p/sys.pe:28: error: Unknown command: bogus [K121]\n"
                         "p/sys.pe:31: error: Local variable 'unused' defined but never used [K121]\n"
                         "p/sys.pe:38: error: Missing END in previous function: afternoend [K121]\n"
                         "p/sys.pe:40: error: Missing name in declaration: function [K121]\n"
                         "checked 1 maps: 19 errors, 7 warnings\n");
    EXPECT_EQ(r.status, 1);
    // The boot log has each error's listing, as the editor writes it (lines from 0 in the resource
    // script's, from 1 in a script's), without a key to press.
    std::string log = bootlog();
    EXPECT_NE(log.find("Error in resource.txt at line 18: The movement cost must be a number."), std::string::npos);
    EXPECT_NE(log.find("Error in SYS.PE at line 40:\nMissing name in declaration\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Press a key"), std::string::npos);
}

// A picture that does not load or decode is a fault of its entry's line, whichever section it is
// in and whatever its kind.
TEST_F(Check, PicturesAtTheLinesOfTheirEntries) {
    edit(p + "resource.txt", "dot dot.cel\n", "dot dot.cel\nbad bad.pcx\njp bad.jpg\ntrunc t.cel\n");
    edit(p + "resource.txt", "SECTION: rooftiles\ndot.cel\n", "SECTION: rooftiles\ndot.cel\nmissingroof.cel\n");
    edit(p + "resource.txt", "SECTION: lightmaps\ndot.cel\n", "SECTION: lightmaps\ndot.cel\nt.cel\n");
    std::string pcx(228, '\0');
    pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 2;  // two planes
    write_file(p + "bad.pcx", pcx);
    write_file(p + "bad.jpg", std::string("\xff\xd8\xff\xe0garbage", 11));
    write_file(p + "t.cel", edtest::cel_picture(32, 32, 1).substr(0, 900));
    CheckRun r = check();
    EXPECT_EQ(r.out, std::string(kAsRead) +
                         "p/resource.txt:3: error: Funny number of bitplanes in PCX file: 2 planes in file bad.pcx [K103]\n"
                         "p/resource.txt:4: error: Jpeg decompression error: Premature end of JPEG file in file "
                         "bad.jpg [K103]\n"
                         "p/resource.txt:5: error: CEL file truncated for image: t.cel [K103]\n"
                         "p/resource.txt:15: error: Could not load image: (file not found): missingroof.cel [K102]\n"
                         "p/resource.txt:18: error: CEL file truncated for image: t.cel [K103]\n"
                         "checked 1 maps: 5 errors, 0 warnings\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(Check, AFaultyMapNeverStopsTheNextAndTheBootLogHoldsTheReport) {
    poke(p + "p0001.map", 0, "XX");
    write_file(p + "p0002.map", map_file(4, 3, std::vector<int>(12, 5), {0, 0, 0, 1}));
    write_file(p + "p0002.mz1", "On Wed 18 Feb 1998 a B-1B was murdered.\n\n");
    write_file(p + "p0002.mz2", roof_file(std::string(12, '\0')));
    write_file(p + "p0002.mz3", light_file(std::string(12, '\0')));
    write_file(p + "p00003.map", "a name that no map number gives");  // not a map of the project
    CheckRun r = check();
    const std::string report =
        "p/p0001.map: error: load_map: file does not contain the right cookie [K201]\n"
        "p/p0001.map: note: the object, roof and light files of map 1 were not checked: they need the map file\n"
        "p/p0002.map: error: tile 5 is not in the tile table (0 to 1), at 0,0 and 11 more squares [K203]\n"
        "checked 2 maps: 2 errors, 0 warnings\n";
    EXPECT_EQ(r.out, report);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(bootlog().find(report), std::string::npos) << bootlog();
}

TEST_F(Check, StatusTwoWhenTheCheckCannotRun) {
    struct Setup {
        const char* what;
        std::function<void()> make;
        std::string out;
    };
    struct stat st;
    bool system_ini = stat("/etc/kob/editor.ini", &st) == 0;
    const std::vector<Setup> setups = {
        {"no editor.ini", [&] { remove((root + "/editor.ini").c_str()); }, "ed -check: Could not open editor.ini file\n"},
        {"no project named", [&] { write_file(root + "/editor.ini", "-map 2\n"); },
         "ed -check: No project was specified. There should be a -project <projectname> line in one of the INI "
         "files.\n"},
        {"no project there", [&] { write_file(root + "/editor.ini", "-project q\n"); },
         "ed -check: no project 'q' here: resource.txt not found (run the check in the directory that holds the "
         "project's files, or the one above it)\n"},
    };
    for (const Setup& s : setups) {
        SCOPED_TRACE(s.what);
        if (system_ini && std::string(s.what) != "no project there") continue;  // the machine's own INI file
        make_project();
        s.make();
        CheckRun r = check();
        EXPECT_EQ(r.err, s.out);  // what stops the check goes to standard error
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
    }
}

// A FIFO or a device in place of any input the check reads is a fault naming it: never a check
// that waits for ever (the process ends by SIGALRM after a minute, status 142). Before the
// project is known that means the check cannot run.
TEST_F(Check, AFifoOrDeviceInPlaceOfAnInputIsAFaultNotAHang) {
    struct Special {
        const char* file;   // below the root
        bool device;        // a link to /dev/zero instead of a FIFO
        std::string out;
        int status;
    } cases[] = {
        {"editor.ini", false, "ed -check: Could not read an INI file: editor.ini is not a regular file\n", 2},
        {"editor.ini", true, "ed -check: Could not read an INI file: editor.ini is not a regular file\n", 2},
        {"p/resource.txt", false,
         "p/resource.txt: error: Could not open text file: p/resource.txt is not a regular file [K110]\n"
         "p/resource.txt: note: the resource script was not read any further, and no map was checked: the maps need it\n"
         "checked 0 maps: 1 errors, 0 warnings\n", 1},
        {"p/sys.pe", false,
         std::string(kAsRead) +
             "p/resource.txt: note: the system functions and the behaviour names of the templates and objects were "
             "not checked: a script file could not be read\n"
             "p/resource.txt:15: error: Could not open text file: p/sys.pe is not a regular file [K120]\n"
             "checked 1 maps: 1 errors, 0 warnings\n", 1},
        {"p/dot.cel", true, std::string(kAsRead) + "p/resource.txt:2: error: Could not read file: p/dot.cel is not a regular file [K102]\n"
                     "p/resource.txt:11: error: Could not read file: p/dot.cel is not a regular file [K102]\n"
                     "p/resource.txt:13: error: Could not read file: p/dot.cel is not a regular file [K102]\n"
                     "checked 1 maps: 3 errors, 0 warnings\n", 1},
        {"p/p0001.map", false, "p/p0001.map: error: Could not read file: p/p0001.map is not a regular file [K201]\n"
         "p/p0001.map: note: the object, roof and light files of map 1 were not checked: they need the map file\n"
         "checked 1 maps: 1 errors, 0 warnings\n", 1},
        {"p/p0001.mz1", false,
         "p/p0001.mz1: error: Could not open text file: p/p0001.mz1 is not a regular file [K211]\n"
         "checked 1 maps: 1 errors, 0 warnings\n", 1},
        {"p/p0001.mz2", false, "p/p0001.mz2: error: Could not read file: p/p0001.mz2 is not a regular file [K221]\n"
         "checked 1 maps: 1 errors, 0 warnings\n", 1},
        {"p/p0001.mz3", true, "p/p0001.mz3: error: Could not read file: p/p0001.mz3 is not a regular file [K221]\n"
         "checked 1 maps: 1 errors, 0 warnings\n", 1},
    };
    for (const Special& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.device ? " (a device)" : " (a FIFO)"));
        make_project();
        std::string path = root + "/" + c.file;
        ASSERT_EQ(remove(path.c_str()), 0);
        if (c.device)
            ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        else
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        CheckRun r = check();
        // What stops the check goes to standard error; a fault found is the report's.
        EXPECT_EQ(c.status == 2 ? r.err : r.out, c.out);
        if (c.status == 2) EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, c.status);
        remove(path.c_str());
    }
    // Files read whole are refused by their size before anything is read (sparse files of 300 MB).
    struct Large {
        const char* file;
        std::string out;
    } large[] = {
        {"p/p0001.mz1", "p/p0001.mz1: error: Could not open text file: p/p0001.mz1 is larger than 256 MB [K211]\n"
                        "checked 1 maps: 1 errors, 0 warnings\n"},
        {"p/dot.cel", std::string(kAsRead) + "p/resource.txt:2: error: Could not load image: p/dot.cel is larger than 128 MB [K103]\n"
                      "p/resource.txt:11: error: Could not load image: p/dot.cel is larger than 128 MB [K103]\n"
                      "p/resource.txt:13: error: Could not load image: p/dot.cel is larger than 128 MB [K103]\n"
                      "checked 1 maps: 3 errors, 0 warnings\n"},
    };
    for (const Large& c : large) {
        SCOPED_TRACE(c.file);
        make_project();
        ASSERT_EQ(truncate((root + "/" + c.file).c_str(), 300L << 20), 0);
        CheckRun r = check();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 1);
    }
}

// An INI file whose project name would have to be cut short, or holds a quotation mark, names
// another project: the check cannot run, it does not pass with no map checked.
TEST_F(Check, AProjectNameThatNamesAnotherProjectStopsTheCheck) {
    struct Case {
        std::string ini, out;
    } cases[] = {
        {"-project \"p\n",
         "ed -check: Usage: -project <name> The project name may not hold a quotation mark (\"): it is written without "
         "quotes.\n"},
        {"-project " + std::string(5000, 'p') + "\n",
         "ed -check: Usage: -project <name> The project name has 1013 characters; it may have at most 51.\n"},
        {"-project p\n-map 99999999999999\n",
         "ed -check: Usage: -map <number> The map number is a whole number from 0 to 2147483647.\n"},
    };
    // Run from inside the project, where resource.txt is found under any project name.
    for (const Case& c : cases) {
        write_file(p + "editor.ini", c.ini);
        CheckRun r = check({}, "p");
        EXPECT_EQ(r.err, c.out);  // what stops the check goes to standard error
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
    }
}

// A project named with a path: its map files are named, and found, with that path.
TEST_F(Check, AProjectNamedWithAPathHasItsMapsChecked) {
    ASSERT_EQ(system(("cd '" + root + "' && mkdir -p games/p/games && mv p/p0001.* games/p/games/ && mv p/* games/p/")
                         .c_str()),
              0);
    write_file(root + "/editor.ini", "-project games/p\n");
    poke(root + "/games/p/games/p0001.map", 76, le32(4));
    CheckRun r = check();
    EXPECT_EQ(r.out, "games/p/games/p0001.map: warning: the map to the north, map 4, does not exist "
                     "(games/p0004.map) [K204]\nchecked 1 maps: 0 errors, 1 warnings\n");
    EXPECT_EQ(r.status, 0);
}

// Warnings alone pass; errors fail; -strict fails on warnings too. A project with a warning, an
// error, and both.
TEST_F(Check, ExitStatusFollowsTheSeverities) {
    struct Run {
        const char* what;
        bool warning, error, strict;
        int status;
    };
    const Run runs[] = {
        {"nothing", false, false, true, 0},       {"a warning", true, false, false, 0},
        {"a warning, -strict", true, false, true, 1}, {"an error", false, true, false, 1},
        {"both, -strict", true, true, true, 1},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        make_project();
        if (run.warning) edit(p + "sys.pe", "function splash", "function splosh");
        if (run.error) edit(p + "p0001.mz1", "\t\tat 1 1\n", "\t\tat 1 1\n\t\tcolour 3\n");
        CheckRun r = check(run.strict ? std::vector<std::string>{"-strict"} : std::vector<std::string>{});
        EXPECT_EQ(r.status, run.status) << r.out;
        // The severities stay as they are with -strict: only the status changes.
        EXPECT_EQ(r.out.find(" warning: ") != std::string::npos, run.warning) << r.out;
    }
}

// Python checks of a report, run on the file it was written to (python3's json module parses it).
const char kJsonCheck[] = R"(
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc['tool'] == 'ed -check' and doc['project'] == 'p' and doc['maps'] == 1, doc
faults = doc['faults']
for f in faults:
    assert set(f) == {'file', 'line', 'severity', 'code', 'message'}, f
    assert f['severity'] in ('error', 'warning') and f['code'][0] == 'K', f
    assert f['line'] is None or (isinstance(f['line'], int) and f['line'] >= 1), f
assert doc['errors'] == sum(f['severity'] == 'error' for f in faults), doc
assert doc['warnings'] == sum(f['severity'] == 'warning' for f in faults), doc
for n in doc['notes']:
    assert set(n) == {'file', 'line', 'message'}, n
print('\n'.join('%s|%s|%s|%s|%s' % (f['file'], f['line'], f['severity'], f['code'], f['message']) for f in faults))
)";

// The SARIF 2.1.0 schema's required properties, checked object by object, and the rules of the
// tool each result names.
const char kSarifCheck[] = R"(
import json, sys
log = json.load(open(sys.argv[1]))
assert log['version'] == '2.1.0' and log['$schema'].endswith('sarif-2.1.0.json'), log.keys()
assert isinstance(log['runs'], list) and len(log['runs']) == 1
run = log['runs'][0]
driver = run['tool']['driver']
assert isinstance(driver['name'], str) and driver['name']
rules = driver['rules']
ids = [r['id'] for r in rules]
assert len(ids) == len(set(ids)), ids
for r in rules:
    assert r['defaultConfiguration']['level'] in ('error', 'warning', 'note'), r
    assert r['shortDescription']['text'], r
def message(m):
    assert isinstance(m, dict) and ('text' in m or 'id' in m), m
def location(l):
    p = l['physicalLocation']
    assert 'artifactLocation' in p or 'address' in p, p
    uri = p['artifactLocation']['uri']
    assert not uri.startswith('/') and ' ' not in uri, uri
    assert p['artifactLocation']['uriBaseId'] in run['originalUriBaseIds'], p
    if 'region' in p:
        assert isinstance(p['region']['startLine'], int) and p['region']['startLine'] >= 1, p
assert run['originalUriBaseIds']['PROJECTROOT']['uri'].startswith('file:///')
assert run['originalUriBaseIds']['PROJECTROOT']['uri'].endswith('/')
for inv in run['invocations']:
    assert isinstance(inv['executionSuccessful'], bool), inv
    for n in inv.get('toolExecutionNotifications', []):
        message(n['message'])
        for l in n.get('locations', []): location(l)
for res in run['results']:
    message(res['message'])
    assert res['level'] in ('error', 'warning'), res
    assert res['ruleId'] in ids and ids[res['ruleIndex']] == res['ruleId'], res
    assert rules[res['ruleIndex']]['defaultConfiguration']['level'] == res['level'], res
    for l in res.get('locations', []): location(l)
print('\n'.join('%s %s' % (r['id'], r['defaultConfiguration']['level']) for r in rules))
print('--')
print('\n'.join('%s|%s|%s|%s' % (r['locations'][0]['physicalLocation']['artifactLocation']['uri'],
      r['locations'][0]['physicalLocation'].get('region', {}).get('startLine'), r['ruleId'], r['message']['text'])
      for r in run['results']))
)";

// Runs a Python check on a report; its output, or a test failure with what it said.
std::string python(const std::string& dir, const char* script, const std::string& report) {
    write_file(dir + "/check.py", script);
    write_file(dir + "/report", report);
    std::string out = dir + "/py.out";
    int status = system(("python3 '" + dir + "/check.py' '" + dir + "/report' >'" + out + "' 2>&1").c_str());
    std::string said = read_file(out);
    EXPECT_EQ(status, 0) << said << report;
    return said;
}

// The faults of a broken project: a warning, errors at lines, a file without lines, a note.
void break_for_reports(const std::string& p) {
    edit(p + "sys.pe", "function splash", "function splosh");
    edit(p + "p0001.mz1", "\t\tat 1 1\n", "\t\tat 1 1\n\t\tcolour 3\n");
    edit(p + "resource.txt", "    container\n", "    container\n    hp \"x y\"\n");
    poke(p + "p0001.mz2", 40 + 5, "\7");
}

TEST_F(Check, JsonReportHoldsTheSameFaultsAsTheText) {
    break_for_reports(p);
    CheckRun text = check();
    CheckRun json = check({"-format", "json"});
    EXPECT_EQ(json.status, text.status);
    std::string listed = python(home, kJsonCheck, json.out);
    // Line by line the same faults as the text report, in its order.
    std::string expect;
    for (size_t at = 0; at < text.out.size();) {
        size_t end = text.out.find('\n', at);
        std::string line = text.out.substr(at, end - at);
        at = end + 1;
        if (line.find(": note: ") != std::string::npos || line.compare(0, 8, "checked ") == 0) continue;
        size_t sev = line.find(": error: ") != std::string::npos ? line.find(": error: ") : line.find(": warning: ");
        std::string place = line.substr(0, sev), rest = line.substr(sev + 2);
        size_t colon = place.find(':');
        std::string file = place.substr(0, colon), num = colon == std::string::npos ? "None" : place.substr(colon + 1);
        std::string severity = rest.substr(0, rest.find(':'));
        std::string code = rest.substr(rest.rfind('[') + 1, 4);
        std::string message = rest.substr(severity.size() + 2, rest.rfind(" [") - severity.size() - 2);
        expect += file + "|" + num + "|" + severity + "|" + code + "|" + message + "\n";
    }
    EXPECT_EQ(listed, expect);
    EXPECT_NE(expect.find("|K131|"), std::string::npos);  // the report had something to compare
    EXPECT_NE(expect.find("|None|warning|K222|"), std::string::npos);
}

TEST_F(Check, SarifLogHasTheSchemasRequiredFieldsAndTheReadmeListsEveryRule) {
    // A project whose name has a space, which its URIs encode.
    break_for_reports(p);
    ASSERT_EQ(system(("cd '" + root + "' && mv p 'my game' && cd 'my game' && for f in p0001.*; do mv \"$f\" "
                      "\"my game${f#p}\"; done")
                         .c_str()),
              0);
    remove((root + "/editor.ini").c_str());
    CheckRun r = check({"-format", "sarif", "-project", "my game"});
    EXPECT_EQ(r.status, 1);
    std::string said = python(home, kSarifCheck, r.out);
    std::string rules = said.substr(0, said.find("--\n")), results = said.substr(said.find("--\n") + 3);
    EXPECT_EQ(results, "my%20game/my%20game0001.mz1|6|K214|load_mz1: unknown key 'colour'\n"
                       "my%20game/my%20game0001.mz2|None|K222|roof tile 7 is not in the roof tile table (1 to 1), "
                       "at 1,1\n"
                       "my%20game/resource.txt|14|K131|Did not find system function 'splash', continuing anyway\n"
                       "my%20game/resource.txt|29|K111|The character's health must be a number.\n");
    // Every rule is in the README's table of codes with its severity.
    std::string readme = read_file(ED_SOURCE_DIR "/README.md");
    int count = 0;
    for (size_t at = 0; at < rules.size(); count++) {
        size_t end = rules.find('\n', at);
        std::string rule = rules.substr(at, end - at);
        at = end + 1;
        std::string row = "| " + rule.substr(0, 4) + " | " + rule.substr(5) + " |";
        EXPECT_NE(readme.find(row), std::string::npos) << row;
    }
    EXPECT_GT(count, 30);
}

// A team starts from the faults its project has: those of the baseline are left out, also after
// their lines have moved, each standing for one fault; a new fault is reported alone.
TEST_F(Check, BaselineLeavesOutTheKnownFaults) {
    break_for_reports(p);
    // (A key that JSON must escape, read back from the baseline as it was written.)
    edit(p + "p0001.mz1", "\t\tcurdir 0\n\n\tobject 2",
         "\t\tcurdir 0\n\t\tcolour 4\n\t\tk\"e\\y\xc3\xa9\x7f 1\n\n\tobject 2");
    write_file(home + "/base.json", check({"-format", "json"}).out);
    EXPECT_NE(read_file(home + "/base.json").find("unknown key 'k\\\"e\\\\y\xc3\xa9?'"), std::string::npos);
    CheckRun quiet = check({"-baseline", home + "/base.json"});
    EXPECT_EQ(quiet.out, std::string(kAsRead) + "checked 1 maps: 0 errors, 0 warnings (6 known faults of the "
                                                "baseline left out)\n");
    EXPECT_EQ(quiet.status, 0);

    // The lines move down; a new unknown key, and a third of a kind the baseline holds twice.
    edit(p + "p0001.mz1", "\tobject 1\n", "\n\n\tobject 1\n\t\tshade 1\n");
    edit(p + "p0001.mz1", "\t\tinside 1\n", "\t\tinside 1\n\t\tcolour 3\n");
    CheckRun fresh = check({"-baseline", home + "/base.json"});
    EXPECT_EQ(fresh.out, "p/p0001.mz1:6: error: load_mz1: unknown key 'shade' [K214]\n"
                         "p/p0001.mz1:17: error: load_mz1: unknown key 'colour' [K214]\n" +
                             std::string(kAsRead) +
                             "checked 1 maps: 2 errors, 0 warnings (6 known faults of the baseline left out)\n");
    EXPECT_EQ(fresh.status, 1);

    // A baseline that is not one stops the check.
    const std::pair<std::string, std::string> bad[] = {
        {"[1, 2]", "is not a JSON document"},  // (an array, not a report)
        {"{\"faults\": [", "is not a JSON document"},
        {"{\"faults\": []} {\"faults\": []}", "is not a JSON document"},  // (two of them)
        {"{\"maps\": 1}", "has no list of faults (it is written by ed -check -format json)"},
        {"{\"faults\": [{\"code\": \"K214\"}]}", "has a fault without its code and message"},
    };
    for (const auto& b : bad) {
        write_file(home + "/bad.json", b.first);
        CheckRun r = check({"-baseline", home + "/bad.json"});
        EXPECT_EQ(r.err, "ed -check: the baseline " + home + "/bad.json " + b.second + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
    }
    CheckRun missing = check({"-baseline", home + "/none.json"});
    EXPECT_EQ(missing.err, "ed -check: the baseline " + home + "/none.json cannot be read: No such file or directory\n");
    EXPECT_EQ(missing.status, 2);
}

// -map N checks that map only (with the resources); a map that does not exist is an error.
TEST_F(Check, MapOptionChecksOneMap) {
    write_file(p + "p0002.map", map_file(4, 3, std::vector<int>(12, 5)));
    std::string record = kRecord;
    for (size_t at; (at = record.find("0001")) != std::string::npos;) record.replace(at, 4, "0002");
    write_file(p + "p0002.saving", record.replace(record.find("map 1"), 5, "map 2"));
    for (const char* ext : {".mz1", ".mz2", ".mz3"}) write_file(p + "p0002" + ext, read_file(p + "p0001" + ext));
    edit(p + "resource.txt", "    container\n", "    container\n    hp xx\n");
    EXPECT_EQ(check({"-map", "1"}).out, std::string(kAsRead) +
                                            "p/resource.txt:29: error: The character's health must be a number. [K111]\n"
                                            "checked 1 maps: 1 errors, 0 warnings\n");
    EXPECT_EQ(check({"-map", "2"}).out,
              "p/p0002.map: error: tile 5 is not in the tile table (0 to 1), at 0,0 and 11 more squares [K203]\n"
              "p/p0002.saving: error: a save of map 2 was interrupted (the editor completes it, or puts the old files "
              "back, when it next starts) [K230]\n" +
                  std::string(kAsRead) +
                  "p/resource.txt:29: error: The character's health must be a number. [K111]\n"
                  "checked 1 maps: 3 errors, 0 warnings\n");
    CheckRun none = check({"-map", "7"});
    EXPECT_EQ(none.out, "p/p0007.map: error: Could not find file (the editor offers to create a new map) [K200]\n"
                        "p/p0007.map: note: the object, roof and light files of map 7 were not checked: they need "
                        "the map file\n" +
                            std::string(kAsRead) +
                            "p/resource.txt:29: error: The character's health must be a number. [K111]\n"
                            "checked 1 maps: 2 errors, 0 warnings\n");
    // The map of the INI file is the editor's: the check takes every map.
    write_file(root + "/editor.ini", "-project p\n-map 2\n");
    EXPECT_EQ(check().out.substr(check().out.rfind("checked")), "checked 2 maps: 3 errors, 0 warnings\n");
}

// A project whose maps the editor cannot see does not pass: no map files is an error that names
// the files the editor does not read for their letter case, or where it looks; such a file beside
// maps it sees is a warning.
TEST_F(Check, NoMapsFoundIsAnError) {
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"}) {
        std::string upper = std::string("P0001") + ext;
        for (char& c : upper) c = (char)toupper((unsigned char)c);
        ASSERT_EQ(rename((p + "p0001" + ext).c_str(), (p + upper).c_str()), 0);
    }
    CheckRun caps = check();
    EXPECT_EQ(caps.out, "error: no map files of project p were found (the editor reads them by their names in lower "
                        "case, not as p/P0001.MAP) [K001]\nchecked 0 maps: 1 errors, 0 warnings\n");
    EXPECT_EQ(caps.status, 1);

    write_file(p + "p0002.map", map_file(4, 3, std::vector<int>(12, 0)));
    for (const char* ext : {".mz1", ".mz2", ".mz3"}) {
        std::string upper = std::string("P0001") + ext;
        for (char& c : upper) c = (char)toupper((unsigned char)c);
        write_file(p + "p0002" + ext, read_file(p + upper));
    }
    CheckRun mixed = check();
    EXPECT_EQ(mixed.out, "p/P0001.MAP: warning: not read by the editor, which reads map files by their names in lower "
                         "case [K002]\nchecked 1 maps: 0 errors, 1 warnings\n");
    EXPECT_EQ(mixed.status, 0);

    // A project named from inside its folder with a path: where the editor looks is named.
    remove((root + "/editor.ini").c_str());
    CheckRun path = check({"-project", "../p"}, "p");
    EXPECT_EQ(path.out, "error: no map files of project ../p were found (the editor looks for map 1 as "
                        "../p/../p0001.map) [K001]\nchecked 0 maps: 1 errors, 0 warnings\n");
    EXPECT_EQ(path.status, 1);
}

// The check removes nothing ("fortify.out" stays: the editor's start-up removes it) and needs no
// editor.ini for a project named on the command line.
TEST_F(Check, RemovesNothingAndNeedsNoIniForAProjectOnTheCommandLine) {
    write_file(root + "/fortify.out", "the memory debugger's report");
    remove((root + "/editor.ini").c_str());
    CheckRun r = check({"-project", "p"});  // (the snapshot check sees fortify.out kept)
    EXPECT_EQ(r.out, "checked 1 maps: 0 errors, 0 warnings\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(root + "/fortify.out"), "the memory debugger's report");
}

// Without a usable HOME the check runs without a boot log, says so on standard error, and makes
// no ".kob" anywhere (the snapshot check looks at the project and the folder above it).
TEST_F(Check, RunsWithoutABootLogWhenHomeIsUnsetOrUnusable) {
    edit(p + "sys.pe", "function splash", "function splosh");
    const std::string report =
        "p/resource.txt:14: warning: Did not find system function 'splash', continuing anyway [K131]\n"
        "checked 1 maps: 0 errors, 1 warnings\n";
    unset_home = true;
    CheckRun unset = check();
    EXPECT_EQ(unset.out, report);
    EXPECT_EQ(unset.err, "ed -check: HOME is not set: the check runs without a boot log\n");
    EXPECT_EQ(unset.status, 0);
    unset_home = false;

    home_env = root + "/nobody";
    CheckRun missing = check();
    EXPECT_EQ(missing.out, report);
    EXPECT_EQ(missing.err, "ed -check: HOME (" + root + "/nobody) is not a directory: the check runs without a boot log\n");
    EXPECT_FALSE(edtest::file_exists(root + "/nobody"));

    // A read-only home: a read-only bind mount of a folder of the test's own.
    std::string ro = home + "/ro";
    ASSERT_EQ(mkdir(ro.c_str(), 0700), 0);
    if (system(("mount --bind '" + ro + "' '" + ro + "' 2>/dev/null && mount -o remount,ro,bind '" + ro + "' '" + ro +
                "' 2>/dev/null").c_str()) != 0) {
        system(("umount '" + ro + "' 2>/dev/null").c_str());
        GTEST_SKIP() << "no read-only bind mount here";
    }
    home_env = ro;
    CheckRun readonly = check();
    EXPECT_EQ(system(("umount '" + ro + "'").c_str()), 0);
    EXPECT_EQ(readonly.out, report);
    EXPECT_EQ(readonly.err, "ed -check: " + ro + "/.kob cannot be made (Read-only file system): the check runs "
                            "without a boot log\n");
    EXPECT_EQ(readonly.status, 0);
}

// -?, -L and what the check does not know stop it with its usage on standard error, status 2,
// having checked nothing.
TEST_F(Check, UsageForHelpLicenceAndUnknownOptions) {
    struct Words {
        std::vector<std::string> words;
        std::string why;  // the line before the usage
    };
    const Words runs[] = {
        {{"-?"}, ""},
        {{"-L"}, ""},
        {{"--help"}, ""},
        {{"-bogus"}, "ed -check: unknown option: -bogus\n"},
        {{"p"}, "ed -check: unknown option: p\n"},
        {{"-format", "xml"}, "ed -check: no such format: xml (text, json or sarif)\n"},
        {{"-baseline"}, "ed -check: -baseline needs a value\n"},
        {{"-map", "1x"}, "ed -check: -map takes a map number (0 to 2147483647), not 1x\n"},
        {{"-map", "-1"}, "ed -check: -map takes a map number (0 to 2147483647), not -1\n"},
    };
    for (const Words& w : runs) {
        SCOPED_TRACE(w.words[0]);
        CheckRun r = check(w.words);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_EQ(r.err.compare(0, w.why.size(), w.why), 0) << r.err;
        EXPECT_EQ(r.err.compare(w.why.size(), 16, "Usage: ed -check"), 0) << r.err;
    }
    // The editor's options are known, values and all.
    EXPECT_EQ(check({"-nolight", "-VideoMode", "16", "-project", "p"}).status, 0);
}

// The demo as the README runs it, from inside its folder: every map, no faults.
TEST(CheckDemo, DemoHasNoFaults) {
    char tmpl[] = "/tmp/ed_check_demo_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    ASSERT_EQ(system(("cp -r " ED_SOURCE_DIR "/demo '" + root + "/' && mkdir '" + root + "/home'").c_str()), 0);
    std::string cmd = "cd '" + root + "/demo' && env -u DISPLAY HOME='" + root + "/home' " ED_BINARY_DIR
                      "/ed -check </dev/null >'" + root + "/out' 2>&1";
    int status = system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(root + "/out"), "checked 3 maps: 0 errors, 0 warnings\n");
    EXPECT_EQ(system(("diff -r " ED_SOURCE_DIR "/demo '" + root + "/demo'").c_str()), 0);
    ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
}

}  // namespace
