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
    std::string out;
};

std::string le16(int v) { return std::string{(char)(v & 255), (char)((v >> 8) & 255)}; }
std::string le32(int32_t v) {
    uint32_t u = (uint32_t)v;
    return std::string{(char)(u & 255), (char)((u >> 8) & 255), (char)((u >> 16) & 255), (char)(u >> 24)};
}
std::string cookie40(const char* text) { return std::string(text) + '\x1a' + '\0'; }

// A map file of w x h squares with these tiles and neighbours (north, south, east, west).
std::string map_file(int w, int h, const std::vector<int>& tiles, std::vector<int> sides = {0, 0, 0, 0}) {
    std::string d = cookie40("On 25 November '97 an F15 was murdered");
    d += std::string("\xF1\x5E\x00\x05", 4) + le32(w) + le32(h) + std::string(24, '\0');
    for (int s : sides) d += le32(s);
    d += std::string(100, '\0');
    for (int t : tiles) d += le16(t);
    return d;
}
std::string roof_file(const std::string& grid) { return cookie40("Two F16s were murdered on 7,8 Jan 1998") + grid; }
std::string light_file(const std::string& grid) { return cookie40("Weep for the MiG29s murdered in Kosovo") + grid; }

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
    std::string text = read_file(path);
    size_t at = text.find(from);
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
    ASSERT_LE(offset + bytes.size(), d.size());
    write_file(path, d.replace(offset, bytes.size(), bytes));
}

class Check : public ::testing::Test {
protected:
    std::string root, home, p;

    void SetUp() override {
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
        ASSERT_EQ(system(("rm -rf '" + root + "/p' && mkdir '" + root + "/p'").c_str()), 0);
        write_file(root + "/editor.ini", "-project p\n");
        for (const char* pic : {"dot.cel", "eyesore.cel", "warning.cel"}) write_file(p + pic, edtest::cel_picture(32, 32, 1));
        write_file(p + "resource.txt", kResources);
        write_file(p + "sys.pe", kScript);
        write_file(p + "p0001.map", map_file(4, 3, {0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1}));
        write_file(p + "p0001.mz1", kObjects);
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
    // from /dev/null, its own HOME. Every file of the project must be as it was afterwards.
    CheckRun check(std::vector<std::string> more = {}, const std::string& dir = "") {
        auto before = snapshot();
        int pipefd[2];
        EXPECT_EQ(pipe(pipefd), 0);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(pipefd[1], 1);
            close(pipefd[0]);
            close(pipefd[1]);
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            if (chdir((root + "/" + dir).c_str()) != 0) _exit(127);
            unsetenv("DISPLAY");
            setenv("HOME", home.c_str(), 1);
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
        EXPECT_TRUE(before == snapshot()) << "the check changed the project's files";
        return CheckRun{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), out};
    }

    std::string bootlog() { return read_file(home + "/.kob/bootlog.txt"); }
};

TEST_F(Check, SoundProjectHasNoFaultsAndWritesNothing) {
    // Options that would write a function list or open the area editor change nothing in a check.
    write_file(root + "/editor.ini", "-project p\n-showfuncs\n-area guard\n");
    CheckRun r = check();
    EXPECT_EQ(r.out, "checked 1 maps, 0 faults\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(bootlog().find("checked 1 maps, 0 faults\n"), std::string::npos);
    EXPECT_FALSE(edtest::file_exists(home + "/.kob/cache"));  // no image cache either
}

// One broken project per kind of fault: what is broken, the exact output and the exit status.
struct Case {
    const char* what;
    std::function<void(const std::string& p)> brk;
    std::string out;
};

TEST_F(Check, EachKindOfFaultIsOneLineWithItsPlace) {
    const std::string mz1 = "p0001.mz1", map = "p0001.map";
    const std::vector<Case> cases = {
        // What start-up stops on ends the check after the resources: no map is checked.
        {"resource script error", [](const std::string& p) { edit(p + "resource.txt", "name sand", "nme sand"); },
         "p/resource.txt:8: Unknown keyword: nme\nchecked 0 maps, 1 faults\n"},
        {"script error", [](const std::string& p) { append(p + "sys.pe", "function broken\n    jump_about 1\nend\n"); },
         "p/sys.pe:20: Unknown command: jump_about\nchecked 0 maps, 1 faults\n"},
        {"array too large", [](const std::string& p) { append(p + "sys.pe", "object_array followers[833333333333333333]\n"); },
         "p/sys.pe:19: Array too large (at most 1048576 elements): 833333333333333333\nchecked 0 maps, 1 faults\n"},
        {"missing picture", [](const std::string& p) { edit(p + "resource.txt", "dot dot.cel", "dot dots.cel"); },
         "p/resource.txt:2: Could not load image: (file not found): dots.cel\nchecked 0 maps, 1 faults\n"},
        {"missing script file", [](const std::string& p) { edit(p + "resource.txt", "sys.pe", "gone.pe"); },
         "p/resource.txt:15: Could not open text file: GONE.PE\nchecked 0 maps, 1 faults\n"},
        {"script path that is a directory", [](const std::string& p) {
             remove((p + "sys.pe").c_str());
             mkdir((p + "sys.pe").c_str(), 0755);
         },
         "p/resource.txt:15: Could not open text file: p/sys.pe is a directory, not a file\nchecked 0 maps, 1 faults\n"},
        {"resource script without sprites", [](const std::string& p) { edit(p + "resource.txt", "SECTION: sprites", "SECTION: sprite"); },
         "p/resource.txt: No sprites: Init_Lookups: p/resource.txt has no \"SECTION: sprites\" line\n"
         "checked 0 maps, 1 faults\n"},
        {"resource script with an empty sprites section", [](const std::string& p) { edit(p + "resource.txt", "dot dot.cel\n", ""); },
         "p/resource.txt: No sprites: Init_Lookups: the \"SECTION: sprites\" of p/resource.txt lists none\n"
         "checked 0 maps, 1 faults\n"},
        {"no tiles", [](const std::string& p) { edit(p + "resource.txt", "SECTION: tiles", "SECTION: tile"); },
         "p/resource.txt: No tiles were defined (Check 'section: tiles' in resource.txt)\nchecked 0 maps, 1 faults\n"},
        // The map view's marker pictures.
        {"marker pictures", [](const std::string& p) {
             remove((p + "eyesore.cel").c_str());
             write_file(p + "warning.cel", "not a picture");
         },
         "p/eyesore.cel: Could not find file (the editor does not start without it)\n"
         "p/warning.cel: CEL header invalid for image\nchecked 1 maps, 2 faults\n"},
        // System functions and behaviour names.
        {"optional system function", [](const std::string& p) { edit(p + "sys.pe", "function splash", "function splosh"); },
         "p/resource.txt:14: Did not find system function 'splash', continuing anyway\nchecked 1 maps, 1 faults\n"},
        {"vital system function", [](const std::string& p) { edit(p + "sys.pe", "function wakeup", "function wake"); },
         "p/resource.txt:14: Could not find system function 'wakeup'! (the editor does not start without it)\n"
         "checked 1 maps, 1 faults\n"},
        {"unbound template behaviour", [](const std::string& p) { edit(p + "resource.txt", "IfUsed greet", "IfUsed greeet"); },
         "p/resource.txt:22: use: Did not find function 'greeet'.  Ignoring\n"
         "p/p0001.mz1:8: use: Did not find function 'greeet'.  Ignoring\nchecked 1 maps, 2 faults\n"},
        {"unbound object behaviour", [](const std::string& p) {
             append(p + "p0001.mz1", "\tobject 3\n\t\ttype guard\n\t\tat 0 0\n\t\tactivity roam\n\t\tfuncs->use nosuch\n"
                                     "\t\tschedule 8 0 nap 0\n");
         },
         "p/p0001.mz1:16: load_mz1: activity 'roam' is no script function\n"
         "p/p0001.mz1:18: load_mz1: schedule activity 'nap' is no script function\n"
         "p/p0001.mz1:13: use: Did not find function 'nosuch'.  Ignoring\nchecked 1 maps, 3 faults\n"},
        // The object file's Bug lines: objects that had to be moved, unknown references, unknown keys.
        {"object off the map", [](const std::string& p) { edit(p + "p0001.mz1", "at 1 1", "at 9 9"); },
         "p/p0001.mz1:5: load_mz1: object 1 at 9,9 is outside the map\n"
         "p/p0001.mz1:3: chest [1] has an identity crisis (moved to square 3,2, the nearest square of the map)\n"
         "checked 1 maps, 2 faults\n"},
        {"unknown container", [](const std::string& p) { edit(p + "p0001.mz1", "inside 1", "inside 7"); },
         "p/p0001.mz1:8: guard [2] has an identity crisis (moved to square 0,0)\nchecked 1 maps, 1 faults\n"},
        {"unknown references", [](const std::string& p) {
             edit(p + "p0001.mz1", "\t\tinside 1\n", "\t\tinside 1\n\t\ttarget 99\n\t\tstats->owner 1\n\t\tenemy 42\n");
         },
         "p/p0001.mz1:8: load_mz1: object 2 refers to object 99 as its target, but there is no object 99\n"
         "p/p0001.mz1:8: load_mz1: object 2 refers to object 42 as its enemy, but there is no object 42\n"
         "checked 1 maps, 2 faults\n"},
        {"unknown keys", [](const std::string& p) { edit(p + "p0001.mz1", "\t\tat 1 1\n", "\t\tat 1 1\n\t\tcolour 3\n\t\tstats->luck 2\n"); },
         "p/p0001.mz1:6: load_mz1: unknown key 'colour'\np/p0001.mz1:7: load_mz1: unknown key 'stats->luck'\n"
         "checked 1 maps, 2 faults\n"},
        {"unknown template", [](const std::string& p) { append(p + "p0001.mz1", "\tdecorative bushy at 2 2\n"); },
         "p/p0001.mz1:13: OB_Init: Could not find object in Section: CHARACTERS 'bushy'\nchecked 1 maps, 1 faults\n"},
        // Numbers outside their tables; neighbours; missing and cut files.
        {"tiles outside the tile table", [](const std::string& p) {
             poke(p + "p0001.map", 192 + 2 * 1, le16(9));
             poke(p + "p0001.map", 192 + 2 * 6, le16(9));
             poke(p + "p0001.map", 192 + 2 * 11, le16(2));
         },
         "p/p0001.map: tile 9 is not in the tile table (0 to 1), at 1,0 and 1 more square\n"
         "p/p0001.map: tile 2 is not in the tile table (0 to 1), at 3,2\nchecked 1 maps, 2 faults\n"},
        {"roof and light numbers outside their tables", [](const std::string& p) {
             poke(p + "p0001.mz2", 40 + 5, "\7");
             poke(p + "p0001.mz3", 40 + 4, "\2");
         },
         "p/p0001.mz2: roof tile 7 is not in the roof tile table (1 to 1), at 1,1\n"
         "p/p0001.mz3: light map 2 is not in the light map table (1 to 1), at 0,1\nchecked 1 maps, 2 faults\n"},
        {"neighbour maps that do not exist", [](const std::string& p) {
             write_file(p + "p0001.map", map_file(4, 3, std::vector<int>(12, 0), {5, 0, 0, -1}));
         },
         "p/p0001.map: the map to the north, map 5, does not exist (p0005.map)\n"
         "p/p0001.map: the map to the west, map -1, does not exist (p-001.map)\nchecked 1 maps, 2 faults\n"},
        {"missing layer files", [](const std::string& p) {
             remove((p + "p0001.mz1").c_str());
             remove((p + "p0001.mz3").c_str());
         },
         "p/p0001.mz1: Could not find file (the editor offers to create it empty)\n"
         "p/p0001.mz3: Could not find file (the editor offers to create it empty)\nchecked 1 maps, 2 faults\n"},
        {"files cut short", [](const std::string& p) {
             write_file(p + "p0001.map", read_file(p + "p0001.map").substr(0, 200));
             write_file(p + "p0001.mz2", read_file(p + "p0001.mz2") + "xx");
         },
         "p/p0001.map: the file has 200 bytes, a map file of 4 x 3 squares has 216\n"
         "p/p0001.mz2: the file has 54 bytes, a layer file of 4 x 3 squares has 52\nchecked 1 maps, 2 faults\n"},
        // A bad header ends that file's check: a bad map file ends the map, a bad object file does
        // not stop its layers.
        {"map cookie", [](const std::string& p) { poke(p + "p0001.map", 0, "XX"); },
         "p/p0001.map: load_map: file does not contain the right cookie\nchecked 1 maps, 1 faults\n"},
        {"map version", [](const std::string& p) { poke(p + "p0001.map", 40, std::string("\x05\x00\x5e\xf1", 4)); },
         "p/p0001.map: Current map version is 0xf15e0005, but this is 0x5005ef1\nchecked 1 maps, 1 faults\n"},
        {"object file cookie and an unknown type", [](const std::string& p) {
             edit(p + "p0001.mz1", "type guard", "type gard");
             poke(p + "p0001.mz2", 40 + 5, "\3");
         },
         "p/p0001.mz1:9: OB_Init: Could not find object in Section: CHARACTERS 'gard'\n"
         "p/p0001.mz1:9: Load_Z1: Could not find this name in 'section: character'!: gard\n"
         "p/p0001.mz2: roof tile 3 is not in the roof tile table (1 to 1), at 1,1\nchecked 1 maps, 3 faults\n"},
        {"empty object file", [](const std::string& p) { write_file(p + "p0001.mz1", ""); },
         "p/p0001.mz1:1: load_mz1: file does not contain the right cookie: p/p0001.mz1 is empty\n"
         "checked 1 maps, 1 faults\n"},
        {"object file that is a directory", [](const std::string& p) {
             remove((p + "p0001.mz1").c_str());
             mkdir((p + "p0001.mz1").c_str(), 0755);
         },
         "p/p0001.mz1: Could not open text file: p/p0001.mz1 is a directory, not a file\nchecked 1 maps, 1 faults\n"},
        {"layer cookie", [](const std::string& p) { poke(p + "p0001.mz3", 0, "Two"); },
         "p/p0001.mz3: File is not a z2 map.. it does not contain the right cookie\nchecked 1 maps, 1 faults\n"},
        // An interrupted save is reported, never completed, undone or tidied.
        {"interrupted save", [](const std::string& p) {
             write_file(p + "p0001.saving", "a record\n");
             write_file(p + "p0001.mz1.new", "half a map\n");
         },
         "p/p0001.saving: a save of map 1 was interrupted (the editor completes it, or puts the old files back, "
         "when it next starts)\nchecked 1 maps, 1 faults\n"},
        {"unfinished save", [](const std::string& p) {
             write_file(p + "p0001.mz2.prev", "an old roof\n");
             write_file(p + "p0001.map.tmp", "");
         },
         "p/p0001.map.tmp: left behind by an unfinished save of map 1\n"
         "p/p0001.mz2.prev: left behind by an unfinished save of map 1\nchecked 1 maps, 2 faults\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_project();
        c.brk(p);
        std::map<std::string, std::string> before = files_of(p);
        CheckRun r = check();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(files_of(p) == before) << "the check changed the project";  // objects it moves too
    }
}

TEST_F(Check, AFaultyMapNeverStopsTheNextAndTheBootLogHoldsTheLines) {
    poke(p + "p0001.map", 0, "XX");
    write_file(p + "p0002.map", map_file(4, 3, std::vector<int>(12, 5), {0, 0, 0, 1}));
    write_file(p + "p0002.mz1", "On Wed 18 Feb 1998 a B-1B was murdered.\n\n");
    write_file(p + "p0002.mz2", roof_file(std::string(12, '\0')));
    write_file(p + "p0002.mz3", light_file(std::string(12, '\0')));
    write_file(p + "p00003.map", "a name that no map number gives");  // not a map of the project
    CheckRun r = check();
    const std::string faults =
        "p/p0001.map: load_map: file does not contain the right cookie\n"
        "p/p0002.map: tile 5 is not in the tile table (0 to 1), at 0,0 and 11 more squares\n";
    EXPECT_EQ(r.out, faults + "checked 2 maps, 2 faults\n");
    EXPECT_EQ(r.status, 1);
    std::string log = bootlog();
    size_t first = log.find(faults.substr(0, faults.find('\n') + 1));
    size_t second = log.find(faults.substr(faults.find('\n') + 1));
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
}

TEST_F(Check, AFatalResourceErrorEndsTheCheckBeforeTheMaps) {
    edit(p + "resource.txt", "quickname dot dot", "quickname dot nosprite");
    poke(p + "p0001.map", 0, "XX");  // never looked at
    CheckRun r = check();
    EXPECT_EQ(r.out, "p/resource.txt:4: QN: Could not find this sprite: nosprite\nchecked 0 maps, 1 faults\n");
    EXPECT_EQ(r.status, 1);
    // The resource error's listing is in the boot log, as in the editor.
    EXPECT_NE(bootlog().find("Error in resource.txt at line 3"), std::string::npos);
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
        EXPECT_EQ(r.out, s.out);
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
         "p/resource.txt: Could not open text file: p/resource.txt is not a regular file\nchecked 0 maps, 1 faults\n", 1},
        {"p/sys.pe", false,
         "p/resource.txt:15: Could not open text file: p/sys.pe is not a regular file\nchecked 0 maps, 1 faults\n", 1},
        {"p/dot.cel", true, "p/resource.txt:2: Could not read file: p/dot.cel is not a regular file\nchecked 0 maps, 1 faults\n", 1},
        {"p/p0001.map", false, "p/p0001.map: Could not read file: p/p0001.map is not a regular file\nchecked 1 maps, 1 faults\n", 1},
        {"p/p0001.mz1", false,
         "p/p0001.mz1: Could not open text file: p/p0001.mz1 is not a regular file\nchecked 1 maps, 1 faults\n", 1},
        {"p/p0001.mz2", false, "p/p0001.mz2: Could not read file: p/p0001.mz2 is not a regular file\nchecked 1 maps, 1 faults\n", 1},
        {"p/p0001.mz3", true, "p/p0001.mz3: Could not read file: p/p0001.mz3 is not a regular file\nchecked 1 maps, 1 faults\n", 1},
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
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        remove(path.c_str());
    }
    // Files read whole are refused by their size before anything is read (sparse files of 300 MB).
    struct Large {
        const char* file;
        std::string out;
    } large[] = {
        {"p/p0001.mz1", "p/p0001.mz1: Could not open text file: p/p0001.mz1 is larger than 256 MB\nchecked 1 maps, 1 faults\n"},
        {"p/dot.cel", "p/resource.txt:2: Could not load image: p/dot.cel is larger than 128 MB\nchecked 0 maps, 1 faults\n"},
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
        EXPECT_EQ(r.out, c.out);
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
    EXPECT_EQ(r.out, "games/p/games/p0001.map: the map to the north, map 4, does not exist (games/p0004.map)\n"
                     "checked 1 maps, 1 faults\n");
    EXPECT_EQ(r.status, 1);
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
    EXPECT_EQ(read_file(root + "/out"), "checked 3 maps, 0 faults\n");
    EXPECT_EQ(system(("diff -r " ED_SOURCE_DIR "/demo '" + root + "/demo'").c_str()), 0);
    ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
}

}  // namespace
