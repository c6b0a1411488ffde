// The four files of a map saved as one unit: a failure injected at every step of a save, a kill at
// every step (in a child process) followed by the next start, the size-limit signal, and files in
// the way. After each, the project folder holds wholly the old set or wholly the new one (with the
// backup holding the object file before it), and the map loads with every object.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <string>

#include "mapfiles/mapfiles.h"
#include "support/support.h"
#include "tests/common/capture.h"
#include "tests/mapfiles/fixture.h"
#include "world/world.h"

namespace {

// Every entry of a folder: the bytes of each file, "<folder>" for a folder.
using Files = std::map<std::string, std::string>;

Files snapshot(const std::string& folder) {
    Files files;
    DIR* d = opendir(folder.c_str());
    while (struct dirent* e = d ? readdir(d) : nullptr) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        std::string path = folder + "/" + name;
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            files[name] = "<folder>";
        else
            files[name] = edtest::read_file(path);
    }
    if (d) closedir(d);
    return files;
}

// How `got` differs from `want`, by name ("" when they are the same).
std::string differences(const Files& got, const Files& want) {
    std::string d;
    for (const auto& [name, bytes] : got)
        if (!want.count(name)) d += " +" + name;
        else if (want.at(name) != bytes) d += " ~" + name;
    for (const auto& [name, bytes] : want)
        if (!got.count(name)) d += " -" + name;
    return d;
}

// Only the four files and the backup of map `number`.
Files map_files(const Files& all, int number) {
    Files some;
    for (const char* ext : {".map", ".mz1", ".bak", ".mz2", ".mz3"}) {
        char name[32];
        snprintf(name, sizeof name, "tst%04d%s", number, ext);
        if (all.count(name)) some[name] = all.at(name);
    }
    return some;
}

int count_objects() {
    int n = 0;
    for (OBJLIST* node = MasterList; node; node = node->next) n++;
    return n;
}

// The file layer's fault hook: counts the operations; the one numbered `fail_at` (from 1) fails
// with ENOSPC, or every one from it on; or the process kills itself there.
enum class Fault { count, once, from_then_on, kill };
Fault fault_mode = Fault::count;
int fault_at = 0, fault_ops = 0;
bool links_unsupported = false;

int fault_hook(const char* op, const char*) {
    if (links_unsupported && strcmp(op, "link") == 0) return EPERM;
    fault_ops++;
    if (fault_mode == Fault::count || fault_ops < fault_at) return 0;
    if (fault_mode == Fault::kill) raise(SIGKILL);
    if (fault_mode == Fault::once && fault_ops > fault_at) return 0;
    return ENOSPC;
}

void inject(Fault mode, int at) {
    fault_mode = mode;
    fault_at = at;
    fault_ops = 0;
    ifile_fault_hook = fault_hook;
}

class SaveUnit : public MapTest {
protected:
    Files old_all, new_all;      // the project folder before and after a save of the edited map
    Files edited;                // the project folder after saving the edited map as map 1
    int old_objects = 0, new_objects = 0;
    int steps = 0;               // file operations of that save

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MapTest::SetUp());
        make_map(40, 30);
        for (int i = 0; i < 40 * 30; i++) curmap->tiles[i] = (uint16_t)(i % 2);
        OBJECT* chest = put("chest", 4, 4);
        put_in("coin", put_in("bag", chest));
        OBJECT* g = put("guard", 6, 2);
        g->target = chest;
        curmap->roof[7] = 2;
        curmap->light[9] = 3;
        ASSERT_EQ(SaveMapFiles(1), 1);
        put("bush", 1, 1);  // the second save makes the first object file the backup
        ASSERT_EQ(SaveMapFiles(1), 1);
        old_all = snapshot("tst");
        old_objects = count_objects();
        ASSERT_EQ(map_files(old_all, 1).size(), 5u);

        // The edit that every save below writes.
        put("guard", 20, 20)->enemy = g;
        put_in("coin", chest);
        curmap->tiles[3] = 1;
        curmap->roof[8] = 4;
        curmap->light[10] = 5;
        new_objects = count_objects();
        inject(Fault::count, 0);
        ASSERT_EQ(SaveMapFiles(1), 1);
        steps = fault_ops;
        ifile_fault_hook = nullptr;
        edited = new_all = snapshot("tst");
        ASSERT_EQ(new_all.at("tst0001.bak"), old_all.at("tst0001.mz1"));
        ASSERT_NE(new_all.at("tst0001.mz1"), old_all.at("tst0001.mz1"));
        ASSERT_GT(steps, 15);
        put_back(old_all);
    }

    void TearDown() override {
        ifile_fault_hook = nullptr;
        links_unsupported = false;
        MapTest::TearDown();
    }

    // The edited map in memory again (a start loads another), with the old files on disk.
    void edited_map_over_old_files() {
        put_back(edited);
        fresh_world();
        LoadMap(1);
        put_back(old_all);
    }

    // The project folder made to hold exactly `files`, each file under one name only (a save
    // gives files second names).
    void put_back(const Files& files) {
        for (const auto& entry : std::filesystem::directory_iterator("tst")) std::filesystem::remove_all(entry.path());
        for (const auto& [name, bytes] : files) write("tst/" + name, bytes);
    }

    // The next start on map `number`: any interrupted save is dealt with, the map loads. Then the
    // project folder holds wholly the old set or wholly the new one, and nothing a save left
    // behind; answers which. The map loaded has every object of its files.
    bool next_start(const std::string& when, int number = 1) {
        fresh_world();
        LoadMap(number);
        Files now = snapshot("tst");
        EXPECT_TRUE(now == old_all || now == new_all)
            << when << ": not one whole set; against the old:" << differences(now, old_all)
            << "; against the new:" << differences(now, new_all);
        bool is_new = now == new_all;
        bool loaded_new = is_new && map_files(old_all, number) != map_files(new_all, number);
        EXPECT_EQ(count_objects(), loaded_new ? new_objects : old_objects) << when;
        EXPECT_EQ(buggy, 0) << when;
        return is_new;
    }
};

TEST_F(SaveUnit, AFailureAtAnyStepLeavesOneWholeSet) {
    // One step fails, or the disk fails from that step on (so that putting the old files back
    // fails too).
    for (Fault mode : {Fault::once, Fault::from_then_on}) {
        int failed = 0, saved_anyway = 0;
        for (int n = 1; n <= steps; n++) {
            std::string when = std::string(mode == Fault::once ? "step " : "every step from ") + std::to_string(n);
            edited_map_over_old_files();
            inject(mode, n);
            int saved = SaveMapFiles(1);
            ifile_fault_hook = nullptr;
            std::string why = MapSaveError();
            (saved ? saved_anyway : failed)++;
            if (!saved) {
                // The message names a file of the map (or its folder) and the reason.
                EXPECT_EQ(why.rfind("cannot ", 0), 0u) << when << ": " << why;
                EXPECT_NE(why.find(" tst/tst0001."), std::string::npos) << when << ": " << why;
                EXPECT_EQ(why.substr(why.size() - 25), ": No space left on device") << when << ": " << why;
            } else {
                EXPECT_EQ(why, "") << when;
            }
            bool pending = MapSavePending();
            if (mode == Fault::once) {
                EXPECT_FALSE(pending) << when;
            }
            // At once, without a restart: the old files when the save failed, the new ones when it
            // succeeded (a failure while tidying up leaves only what the next start removes).
            if (!pending) {
                EXPECT_EQ(differences(map_files(snapshot("tst"), 1), map_files(saved ? new_all : old_all, 1)), "")
                    << when << ": " << why;
            }
            // A save that could not put the old files back is completed at the next start.
            EXPECT_EQ(next_start(when), saved == 1 || pending) << when;
        }
        EXPECT_GT(failed, 0);
        EXPECT_GT(saved_anyway, 0);  // a second name that cannot be made, a file left to tidy up
    }
}

// A save after one that failed half done and could not be undone (the disk full from some step on)
// finishes that one first. Here the disk still takes no new file: the second save fails before it
// touches anything, and the folder holds wholly the first save's set.
TEST_F(SaveUnit, ASaveAfterOneLeftHalfDoneFinishesThatOneFirst) {
    int pending = 0;
    for (int n = 1; n <= steps; n++) {
        std::string when = "every step from " + std::to_string(n);
        edited_map_over_old_files();
        inject(Fault::from_then_on, n);
        SaveMapFiles(1);
        ifile_fault_hook = nullptr;
        if (!MapSavePending()) continue;
        pending++;
        edtest::clear_captured();
        ifile_fault_hook = [](const char* op, const char*) { return strcmp(op, "create") == 0 ? ENOSPC : 0; };
        EXPECT_EQ(SaveMapFiles(1), 0) << when;
        ifile_fault_hook = nullptr;
        EXPECT_EQ(out(), "The interrupted save of map 1 was completed.\n") << when;
        EXPECT_EQ(std::string(MapSaveError()).rfind("cannot write tst/tst0001.", 0), 0u) << when << ": " << MapSaveError();
        EXPECT_FALSE(MapSavePending()) << when;
        EXPECT_EQ(differences(snapshot("tst"), new_all), "") << when;
        EXPECT_TRUE(next_start(when)) << when;
    }
    EXPECT_GT(pending, 0);
}

TEST_F(SaveUnit, TheBackupIsNeverLostWhenTheObjectFileCannotBeReplaced) {
    // Every rename that puts a new file in place fails in turn.
    for (const char* ext : {".map", ".mz1", ".bak", ".mz2", ".mz3"}) {
        put_back(old_all);
        static std::string target;
        target = std::string("tst/tst0001") + ext;
        ifile_fault_hook = [](const char* op, const char* path) {
            return strcmp(op, "rename") == 0 && target == path ? EACCES : 0;
        };
        EXPECT_EQ(SaveMapFiles(1), 0) << ext;
        ifile_fault_hook = nullptr;
        EXPECT_EQ(std::string(MapSaveError()), "cannot replace " + target + ": Permission denied");
        EXPECT_EQ(differences(snapshot("tst"), old_all), "") << ext;
    }
}

// The same on a file system without second names, where the old files are kept by renaming.
TEST_F(SaveUnit, WithoutSecondNamesTheOldFilesAreKeptUntilTheNewOnesAreIn) {
    for (const char* ext : {".map", ".mz1", ".bak", ".mz2", ".mz3"}) {
        put_back(old_all);
        static std::string target;
        static int failed;
        target = std::string("tst/tst0001") + ext;
        failed = 0;
        // The new file's rename into place fails (once: putting the old one back works).
        ifile_fault_hook = [](const char* op, const char* path) {
            if (strcmp(op, "link") == 0) return EPERM;
            return strcmp(op, "rename") == 0 && target == path && failed++ == 0 ? EACCES : 0;
        };
        EXPECT_EQ(SaveMapFiles(1), 0) << ext;
        ifile_fault_hook = nullptr;
        EXPECT_EQ(differences(snapshot("tst"), old_all), "") << ext;
    }
}

// A record that does not end with its "end" line (cut short) is no record: nothing is carried out.
TEST_F(SaveUnit, ARecordCutShortIsLeftAlone) {
    put_back(old_all);
    ASSERT_NE(new_all.at("tst0001.mz1"), old_all.at("tst0001.mz1"));
    write("tst/tst0001.mz1.new", new_all.at("tst0001.mz1"));
    write("tst/tst0001.saving", "Kob editor: a save of map 1 in progress\ntst0001.mz1\n");
    keys() = {' '};   // the refusal's notice waits for a key
    RecoverMapSaves();
    Files now = snapshot("tst");
    EXPECT_EQ(now.at("tst0001.mz1"), old_all.at("tst0001.mz1")) << "a record cut short was carried out";
}

// A kill at each step of a save, in a child process; the next start (this process) finds what the
// save left and completes it or undoes it before the map is loaded.
struct KillCase {
    const char* name;
    int save_as;            // the number the killed save writes
    bool links;             // whether the file system has second names for files
};

class SaveKilled : public SaveUnit, public ::testing::WithParamInterface<KillCase> {};

TEST_P(SaveKilled, TheNextStartHasOneWholeSet) {
    const KillCase c = GetParam();
    if (c.save_as != 1) {
        // A new map: the "old set" has none of its files, the new one all four (no backup).
        put_back(old_all);
        ASSERT_EQ(SaveMapFiles(c.save_as), 1);
        new_all = snapshot("tst");
        ASSERT_EQ(map_files(new_all, c.save_as).size(), 4u);
    }
    int olds = 0, news = 0, completions = 0;
    for (int n = 1;; n++) {
        ASSERT_LT(n, 1000);
        std::string when = "killed at step " + std::to_string(n);
        edited_map_over_old_files();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            links_unsupported = !c.links;
            inject(Fault::kill, n);
            SaveMapFiles(c.save_as);
            _exit(7);  // the save ended before the kill
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 7) {
            EXPECT_EQ(differences(snapshot("tst"), new_all), "") << "the whole save";
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << when;
        recover();
        edtest::clear_captured();
        // The editor starts again on map 1; a save of map 2 is dealt with all the same.
        bool is_new = next_start(when);
        (is_new ? news : olds)++;
        if (c.save_as != 1 && is_new) next_start(when + ", map 2", c.save_as);
        // A save killed after its record was in place is completed, and says so.
        std::string completed = "The interrupted save of map " + std::to_string(c.save_as) + " was completed.\n";
        if (out().find("The interrupted save") != std::string::npos) {
            EXPECT_EQ(out().substr(out().find("The interrupted save"), completed.size()), completed) << when;
            EXPECT_TRUE(is_new) << when;
            completions++;
        }
    }
    EXPECT_GT(olds, 0);
    EXPECT_GT(completions, 0);
    EXPECT_GE(news, completions);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveKilled,
                         ::testing::Values(KillCase{"OverTheOpenMap", 1, true},
                                           KillCase{"WithoutLinks", 1, false},
                                           KillCase{"AsANewMap", 2, true}),
                         [](const ::testing::TestParamInfo<KillCase>& i) { return i.param.name; });

TEST_F(SaveUnit, AnInterruptedSaveThatCannotBeCompletedIsUndoneAtTheNextStart) {
    // Killed just after the first new file took its place.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ifile_fault_hook = [](const char* op, const char* path) {
            static int renames = 0;
            if (strcmp(op, "rename") == 0 && strstr(path, ".new") == nullptr && strstr(path, ".prev") == nullptr &&
                strstr(path, ".saving") == nullptr && ++renames == 2)
                raise(SIGKILL);
            return 0;
        };
        SaveMapFiles(1);
        _exit(7);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    recover();
    ASSERT_TRUE(exists("tst/tst0001.saving"));
    EXPECT_NE(differences(snapshot("tst"), old_all), "");
    // At the next start the light file cannot be replaced: the save is undone.
    ifile_fault_hook = [](const char* op, const char* path) {
        return strcmp(op, "rename") == 0 && strcmp(path, "tst/tst0001.mz3") == 0 ? EROFS : 0;
    };
    fresh_world();
    LoadMap(1);
    ifile_fault_hook = nullptr;
    EXPECT_EQ(differences(snapshot("tst"), old_all), "");
    EXPECT_EQ(count_objects(), old_objects);
    EXPECT_NE(out().find("The interrupted save of map 1 was undone (cannot replace tst/tst0001.mz3: "
                         "Read-only file system).\n"),
              std::string::npos)
        << out();

    // Neither completed nor undone: nothing is loaded, and the files stay for the next try.
    ASSERT_EQ(system("cp tst/tst0001.mz3 tst/tst0001.mz3.new && printf 'Kob editor: a save of map 1 in "
                     "progress\\ntst0001.mz3\\nend\\n' > tst/tst0001.saving"),
              0);
    ifile_fault_hook = [](const char* op, const char*) { return strcmp(op, "syncdir") == 0 ? EIO : 0; };
    fresh_world();
    Stop s = stop_of([] { LoadMap(1); });
    ifile_fault_hook = nullptr;
    EXPECT_EQ(s.message, "An interrupted save could be neither completed nor undone:");
    EXPECT_EQ(s.detail, "cannot sync the folder of tst/tst0001.saving: Input/output error");
    EXPECT_TRUE(exists("tst/tst0001.saving"));
    recover();
    fresh_world();
    LoadMap(1);
    EXPECT_EQ(differences(snapshot("tst"), old_all), "");
}

// A save another editor has under way (that editor holds the map's lock) is not the business of
// an editor starting on another map: its record and new files are left as they are. Once that
// editor is gone, the next start completes the save.
TEST_F(SaveUnit, ASaveOfAMapOpenInAnotherEditorIsLeftAlone) {
    std::string was_home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", scratch.path.c_str(), 1);
    // The save stopped halfway through putting its files in place (the editor saving is killed
    // after the first of them).
    pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        ifile_fault_hook = [](const char* op, const char* path) {
            static int renames = 0;
            if (strcmp(op, "rename") == 0 && strstr(path, ".new") == nullptr && strstr(path, ".prev") == nullptr &&
                strstr(path, ".saving") == nullptr && ++renames == 2)
                raise(SIGKILL);
            return 0;
        };
        SaveMapFiles(1);
        _exit(7);
    }
    int status = 0;
    ASSERT_EQ(waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(exists("tst/tst0001.saving"));
    Files during = snapshot("tst");
    // Another editor has map 1 open: it holds the lock until it is told to go.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        char c = MapLock(1, nullptr) ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1) _exit(1);
        if (::read(go[0], &c, 1) < 0) _exit(1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    int holder = 0;
    EXPECT_EQ(MapLockedElsewhere(1, &holder), 1);
    EXPECT_EQ(holder, other);
    EXPECT_EQ(RecoverMapSaves(), 1);
    EXPECT_EQ(differences(snapshot("tst"), during), "") << "another editor's save was touched";
    EXPECT_TRUE(MapSavesFound().empty());  // the project check, too, leaves it to that editor
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    ASSERT_EQ(waitpid(other, &status, 0), other);
    // Gone: the lock went with it, and the save is completed.
    EXPECT_EQ(MapLockedElsewhere(1, nullptr), 0);
    EXPECT_EQ(RecoverMapSaves(), 1);
    EXPECT_FALSE(exists("tst/tst0001.saving"));
    EXPECT_EQ(differences(snapshot("tst"), new_all), "");
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    setenv("HOME", was_home.c_str(), 1);
}

// What the next start will do with what interrupted saves left is told beforehand, touching
// nothing (the project check reports it), by the very tests the start uses: a record it completes,
// a file in a record's place that it leaves alone, the leftovers of a map without a record that it
// removes.
TEST_F(SaveUnit, WhatTheNextStartDoesWithInterruptedSavesIsToldBeforehand) {
    write("tst/tst0001.mz3.new", read("tst/tst0001.mz3") + "x");
    write("tst/tst0001.saving", "Kob editor: a save of map 1 in progress\ntst0001.mz3\nend\n");
    write("tst/tst0002.saving", "not a record\n");
    write("tst/tst0003.mz2.prev", "an old roof");
    write("tst/tst0001.mz1.prev", "kept by the save of map 1");  // the record's: not a leftover
    Files before = snapshot("tst");
    std::vector<MapSaveFound> found = MapSavesFound();
    EXPECT_EQ(differences(snapshot("tst"), before), "");
    std::sort(found.begin(), found.end(), [](const MapSaveFound& a, const MapSaveFound& b) { return a.path < b.path; });
    std::string told;
    for (const MapSaveFound& f : found)
        told += f.path + " map " + std::to_string(f.map) + ": " +
                (f.kind == MAPSAVE_RECORD ? "taken" : f.kind == MAPSAVE_REFUSED ? "refused, " + f.why : "removed") + "\n";
    EXPECT_EQ(told, "tst/tst0001.saving map 1: taken\n"
                    "tst/tst0002.saving map 2: refused, it is not a record of a save\n"
                    "tst/tst0003.mz2.prev map 3: removed\n");

    // The start does just that: the save of map 1 completed, map 2's file left, map 3's removed.
    keys() = {' '};  // the refusal's notice waits for a key
    ASSERT_EQ(RecoverMapSaves(), 1);
    EXPECT_FALSE(exists("tst/tst0001.saving"));
    EXPECT_EQ(read("tst/tst0001.mz3"), before.at("tst0001.mz3.new"));
    EXPECT_EQ(read("tst/tst0002.saving"), "not a record\n");
    EXPECT_FALSE(exists("tst/tst0003.mz2.prev"));
    found = MapSavesFound();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, "tst/tst0002.saving");
}

TEST_F(SaveUnit, TheSizeLimitIsAFailedWrite) {
    int pipe_fd[2];
    ASSERT_EQ(pipe(pipe_fd), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit = {2000, 2000};  // the map file is 2592 bytes
        setrlimit(RLIMIT_FSIZE, &limit);
        int saved = SaveMapFiles(1);
        ssize_t ignored = ::write(pipe_fd[1], MapSaveError(), strlen(MapSaveError()));
        (void)ignored;
        _exit(saved);
    }
    close(pipe_fd[1]);
    char why[512] = "";
    ssize_t n = ::read(pipe_fd[0], why, sizeof why - 1);
    close(pipe_fd[0]);
    why[n > 0 ? n : 0] = 0;
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_STREQ(why, "cannot write tst/tst0001.map: File too large");
    EXPECT_EQ(differences(snapshot("tst"), old_all), "");
}

TEST_F(SaveUnit, AFolderInTheWayIsAFailedSave) {
    for (const char* ext : {".bak", ".map", ".mz3"}) {
        put_back(old_all);
        std::string in_way = std::string("tst/tst0001") + ext;
        ASSERT_EQ(system(("rm " + in_way + " && mkdir " + in_way).c_str()), 0);
        Files before = snapshot("tst");
        EXPECT_EQ(SaveMapFiles(1), 0) << ext;
        EXPECT_EQ(std::string(MapSaveError()), "cannot replace " + in_way + ": Is a directory");
        EXPECT_EQ(differences(snapshot("tst"), before), "") << ext;
        rmdir(in_way.c_str());
    }
}

// A project folder comes from others: a record that names anything but the map's own files in
// its own folder (or the other folder the map files may be in) is refused whole. Nothing is
// touched, outside the project or in it; the start-up console says which record, and why, and
// waits for a key; the boot log has it too; the map loads.
TEST_F(SaveUnit, ARecordNamingOtherFilesIsRefusedAndTouchesNothing) {
    ASSERT_EQ(mkdir("outside", 0700), 0);
    struct Case {
        const char* entries;  // the record's lines between its head and its end
        const char* why;      // the reason the notice gives
    } cases[] = {
        {"../outside/notes.txt\nthesis.txt\n", "not one of the map's own files: ../outside/notes.txt"},
        {"tst0001.map\nthesis.txt\n", "not one of the map's own files: thesis.txt"},
        {"tst0001.mz2\nOUTSIDE/notes.txt\n", "not one of the map's own files: OUTSIDE/notes.txt"},
        {"tst0002.mz1\n", "not one of the map's own files: tst0002.mz1"},
        {"tst0001.mz1\ntst0001.mz1\n", "it names a file twice: tst0001.mz1"},
        {"in the other folder: ../tst0001.mz1\n", "not one of the map's own files: ../tst0001.mz1"},
        {"tst0001.map\nend\ntst0001.mz1\n", "it goes on after its end"},
    };
    std::string abs = dir + "/outside/notes.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        put_back(old_all);
        write("outside/notes.txt", "the designer's notes");
        write("outside/notes.txt.new", "someone else's text");
        write("tst/thesis.txt", "a thesis");
        write("tst/tst0001.map.new", "not a map");
        write("tst/tst0001.mz2.new", "not a roof");
        write("tst/tst0001.saving", std::string("Kob editor: a save of map 1 in progress\n") + c.entries + "end\n");
        Files outside = snapshot("outside"), project = snapshot("tst");
        edtest::clear_captured();
        keys() = {' '};
        fresh_world();
        LoadMap(1);
        EXPECT_TRUE(keys().empty()) << "the notice waits for a key";
        EXPECT_EQ(differences(snapshot("outside"), outside), "");
        EXPECT_EQ(differences(snapshot("tst"), project), "");
        EXPECT_EQ(count_objects(), old_objects);
        std::string notice = "The record of an interrupted save tst/tst0001.saving was not used: ";
        EXPECT_NE(said().find(notice), std::string::npos) << said();
        EXPECT_NE(said().find(c.why), std::string::npos) << said();
        EXPECT_NE(said().find("Nothing was changed. Check the map's files, then remove the record.\n"
                              "Press any key to go on.\n"),
                  std::string::npos)
            << said();
        EXPECT_NE(bootlog().find(notice), std::string::npos);
    }
    // An absolute path, and a record that is not a record of this map or no regular file at all.
    struct Odd {
        std::string record, why;
    } odd[] = {
        {"Kob editor: a save of map 1 in progress\n" + abs + "\nend\n", "not one of the map's own files: " + abs},
        {"Kob editor: a save of map 2 in progress\ntst0001.mz1\nend\n", "it is not the record of map 2"},
        {"Kob editor: a save of map 1 in progress\ntst0001.mz1\n", "it is cut short"},
        {"Kob editor: a save of map 01 in progress\ntst0001.mz1\nend\n", "it is not a record of a save"},
        {"", "it is not a regular file"},
    };
    for (const Odd& o : odd) {
        SCOPED_TRACE(o.why);
        put_back(old_all);
        write("outside/notes.txt.new", "someone else's text");
        write("tst/tst0001.mz1.new", "not an object file");
        if (o.record.empty())
            ASSERT_EQ(mkfifo("tst/tst0001.saving", 0600), 0);
        else
            write("tst/tst0001.saving", o.record);
        Files outside = snapshot("outside");
        struct stat before;
        ASSERT_EQ(stat("tst/tst0001.mz1", &before), 0);
        keys() = {' '};
        fresh_world();
        LoadMap(1);
        EXPECT_EQ(differences(snapshot("outside"), outside), "");
        EXPECT_EQ(read("tst/tst0001.mz1.new"), "not an object file");
        EXPECT_EQ(read("tst/tst0001.mz1"), old_all.at("tst0001.mz1"));
        EXPECT_NE(said().find(o.why), std::string::npos) << said();
        remove("tst/tst0001.saving");
    }
}

// A file a record names without its new file (nor a kept old one) beside it is never shown to
// take part in the save: when the save cannot be finished and is undone, that file stays where
// and as it is, and is never renamed to ".new" (and so removed with the new files).
TEST_F(SaveUnit, UndoingNeverTakesAFileThatHadNoNewFile) {
    put_back(old_all);
    write("tst/tst0001.map.new", edited.at("tst0001.map"));
    write("tst/tst0001.saving", "Kob editor: a save of map 1 in progress\ntst0001.map\ntst0001.mz2\nend\n");
    // The map file cannot be replaced: the save is undone.
    ifile_fault_hook = [](const char* op, const char* path) {
        return strcmp(op, "rename") == 0 && strcmp(path, "tst/tst0001.map") == 0 ? EROFS : 0;
    };
    fresh_world();
    LoadMap(1);
    ifile_fault_hook = nullptr;
    EXPECT_NE(out().find("The interrupted save of map 1 was undone"), std::string::npos) << out();
    EXPECT_EQ(differences(snapshot("tst"), old_all), "");
}

// The files of a map may stand in two folders (the project's and the current one): the record
// names those of the other folder by their plain names too, and the next start finishes such a
// save.
TEST_F(SaveUnit, ASaveAcrossBothFoldersIsRecordedByNameAndFinished) {
    put_back(old_all);
    ASSERT_EQ(rename("tst/tst0001.mz1", "tst0001.mz1"), 0);
    ASSERT_EQ(rename("tst/tst0001.bak", "tst0001.bak"), 0);
    fresh_world();
    LoadMap(1);
    ASSERT_EQ(count_objects(), old_objects);
    static std::string record;
    record.clear();
    ifile_fault_hook = [](const char* op, const char* path) {
        if (strcmp(op, "rename") == 0 && strcmp(path, "tst/tst0001.map") == 0) record = edtest::read_file("tst/tst0001.saving");
        return 0;
    };
    put("guard", 3, 3);
    ASSERT_EQ(SaveMapFiles(1), 1) << MapSaveError();
    ifile_fault_hook = nullptr;
    EXPECT_EQ(record,
              "Kob editor: a save of map 1 in progress\ntst0001.map\nin the other folder: tst0001.mz1\n"
              "in the other folder: tst0001.bak\ntst0001.mz2\ntst0001.mz3\nend\n");
    std::string saved = read("tst0001.mz1");
    EXPECT_EQ(read("tst0001.bak"), old_all.at("tst0001.mz1"));

    // The same save interrupted after its record: the next start puts every new file in place.
    write("tst0001.mz1", old_all.at("tst0001.mz1"));
    write("tst0001.mz1.new", saved);
    write("tst/tst0001.saving", record);
    fresh_world();
    LoadMap(1);
    EXPECT_NE(out().find("The interrupted save of map 1 was completed."), std::string::npos) << out();
    EXPECT_EQ(read("tst0001.mz1"), saved);
    EXPECT_FALSE(exists("tst0001.mz1.new"));
    EXPECT_FALSE(exists("tst/tst0001.saving"));
    EXPECT_EQ(count_objects(), old_objects + 1);
    remove("tst0001.mz1");
    remove("tst0001.bak");
}

}  // namespace
