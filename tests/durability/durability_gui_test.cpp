// Durability at the level of the system calls: the real editor, with a preloaded library that
// records its file calls (trace_shim.c), paints in three modes and saves three times, then paints
// once more and quits without saving (the journal set aside); then
//  - the order of the calls is checked: every new file synced before the save's record is
//    written, their folder synced before it too, the record synced and its folder synced before
//    any old file is touched, the folder synced between keeping the old files and renaming the new
//    ones in, after those renames and after the record is removed; the recovery journal synced
//    within a second and a half of every write, and before it is closed;
//  - a power cut is simulated after every call: from the recording, every state the disk can be
//    left in (names not yet synced in their folder lost one by one or all, bytes not synced lost,
//    kept or cut short), and on each the save's recovery is run as a start of the editor runs it.
//    The map's files must then be one whole set the editor had saved (or the set before it), never
//    older than the last set that had reached the disk, with nothing of a save left behind; each
//    distinct outcome is also checked by `ed -check`, and the real editor is started on some of the
//    states that hold a save's record.
// Both on a file system with second names (the old files kept as links) and on one without (kept
// by renaming, the backup copied).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "mapfiles/mapfiles.h"
#include "support/support.h"
#include "tests/durability/trace.h"
#include "tests/editor_gui/fixture.h"

using namespace edgui;
namespace fs = std::filesystem;
using trace::Files;
using trace::Op;

namespace {

int cell_x(int c) { return 32 + 32 * c + 16; }
int cell_y(int r) { return 72 + 32 * r + 16; }
int strip_x(int i) { return 33 + 34 * i + 16; }
constexpr int STRIP_Y = 416;

// The files of map 1 and whatever a save of it leaves ("demo0001.map.new", "demo0001.saving").
bool map1_file(const std::string& name) { return name.rfind("demo0001.", 0) == 0; }

Files read_folder(const std::string& dir) {
    Files f;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && map1_file(e.path().filename().string()))
            f[e.path().filename().string()] = slurp(e.path().string());
    return f;
}

std::string describe(const Files& f) {
    std::string s;
    for (const auto& [name, bytes] : f) s += name + " (" + std::to_string(bytes.size()) + " bytes) ";
    return s;
}

// ---------------------------------------------------------------- the order of the calls

// Where the calls of one save are: indexes into the recording.
struct Save {
    size_t first = 0;          // the first ".new" file made
    size_t record_made = 0;    // "<map>.saving.tmp" created
    size_t record_in = 0;      // renamed to "<map>.saving"
    size_t record_gone = 0;    // "<map>.saving" removed
};

class Calls {
public:
    Calls(const std::vector<Op>& ops, const std::string& folder) : ops_(ops), folder_(folder) {}

    bool folder_synced(size_t from, size_t to, const std::string& folder) const {
        std::set<int> dir_fds;
        for (size_t i = 0; i < ops_.size() && i < to; i++) {
            const Op& op = ops_[i];
            if (op.call == "open") {
                if (op.path == folder) dir_fds.insert(op.fd);
                else dir_fds.erase(op.fd);
            } else if (op.call == "close") {
                dir_fds.erase(op.fd);
            } else if (i > from && (op.call == "fsync" || op.call == "fdatasync") && dir_fds.count(op.fd)) {
                return true;
            }
        }
        return false;
    }
    bool folder_synced(size_t from, size_t to) const { return folder_synced(from, to, folder_); }

    // The file opened at `open_at` synced after its last write, before `to`.
    bool file_synced(size_t open_at, size_t to) const {
        int fd = ops_[open_at].fd;
        bool synced = false;
        for (size_t i = open_at + 1; i < ops_.size() && i < to; i++) {
            const Op& op = ops_[i];
            if (op.fd != fd || op.call == "rename" || op.call == "link" || op.call == "unlink") continue;
            if (op.call == "write") synced = false;
            if (op.call == "fsync" || op.call == "fdatasync") synced = true;
            if (op.call == "close" || (op.call == "open" && i != open_at)) break;
        }
        return synced;
    }

    std::vector<Save> saves() const {
        std::vector<Save> out;
        Save s;
        bool in = false;
        for (size_t i = 0; i < ops_.size(); i++) {
            const Op& op = ops_[i];
            if (trace::dir_of(op.path) != folder_) continue;
            std::string name = trace::base_of(op.path), to = trace::base_of(op.path2);
            if (!in && op.call == "open" && trace::ends_with(name, ".new")) {
                s = Save();
                s.first = i;
                in = true;
            }
            if (!in) continue;
            if (op.call == "open" && trace::ends_with(name, ".saving.tmp")) s.record_made = i;
            if (op.call == "rename" && trace::ends_with(to, ".saving")) s.record_in = i;
            if (op.call == "unlink" && trace::ends_with(name, ".saving")) {
                s.record_gone = i;
                out.push_back(s);
                in = false;
            }
        }
        return out;
    }

    // The faults of the order of one save's calls.
    std::vector<std::string> save_faults(const Save& s, size_t next) const {
        std::vector<std::string> faults;
        size_t last_new = s.first, first_keep = 0, last_keep = 0, first_replace = 0, last_replace = 0;
        for (size_t i = s.first; i < s.record_gone; i++) {
            const Op& op = ops_[i];
            if (trace::dir_of(op.path) != folder_) continue;
            std::string name = trace::base_of(op.path), to = trace::base_of(op.path2);
            bool made_new = (op.call == "open" && (op.flags & O_CREAT) && trace::ends_with(name, ".new")) ||
                            (op.call == "link" && trace::ends_with(to, ".new"));
            if (made_new && i < s.record_made) {
                last_new = i;
                if (op.call == "open" && !file_synced(i, s.record_made))
                    faults.push_back(name + " is not synced before the save's record is written");
            }
            if ((op.call == "link" || op.call == "rename") && trace::ends_with(to, ".prev")) {
                if (!first_keep) first_keep = i;
                last_keep = i;
            }
            if (op.call == "rename" && trace::ends_with(name, ".new") && !trace::leftover(to)) {
                if (!first_replace) first_replace = i;
                last_replace = i;
            }
        }
        if (!s.record_made || !s.record_in || !first_replace) {
            faults.push_back("the save's calls are not record, keep, replace");
            return faults;
        }
        if (!folder_synced(last_new, s.record_made))
            faults.push_back("the folder is not synced between making the new files and writing the record");
        if (!file_synced(s.record_made, s.record_in)) faults.push_back("the record is not synced before it is renamed in");
        size_t touch = first_keep ? first_keep : first_replace;
        if (!folder_synced(s.record_in, touch))
            faults.push_back("the record's folder is not synced before the old files are touched");
        if (first_keep && !folder_synced(last_keep, first_replace))
            faults.push_back("the folder is not synced between keeping the old files and renaming the new ones in");
        if (!folder_synced(last_replace, s.record_gone))
            faults.push_back("the folder is not synced between the renames and removing the record");
        if (!folder_synced(s.record_gone, next))
            faults.push_back("the folder is not synced after the record is removed");
        return faults;
    }

    // The faults of the journal's calls: every write synced within 1.5 s and before the file is
    // closed; the file synced at all after it is made. With `folder`, its folder synced within
    // 1.5 s after the journal is made.
    std::vector<std::string> journal_faults(bool folder) const {
        std::vector<std::string> faults;
        int journals = 0;
        for (size_t i = 0; i < ops_.size(); i++) {
            const Op& op = ops_[i];
            if (op.call != "open" || !trace::ends_with(op.path, ".journal")) continue;
            bool made = op.flags & O_CREAT;
            journals += made;
            long long unsynced_since = -1;
            bool synced_once = false;
            for (size_t k = i + 1; k < ops_.size(); k++) {
                const Op& o = ops_[k];
                if (o.fd != op.fd || o.call == "rename" || o.call == "link" || o.call == "unlink" ||
                    o.call == "truncate" || o.call == "mkdir")
                    continue;
                if (unsynced_since >= 0 && o.us - unsynced_since > 1500000) {
                    faults.push_back("a write to " + trace::base_of(op.path) + " is not synced within 1.5 s");
                    unsynced_since = -1;
                }
                if (o.call == "write" && unsynced_since < 0) unsynced_since = o.us;
                if (o.call == "fsync" || o.call == "fdatasync") unsynced_since = -1, synced_once = true;
                if (o.call == "close" || o.call == "open") {
                    // (A journal removed right after it is closed, its changes saved, needs none.)
                    bool removed = k + 1 < ops_.size() && ops_[k + 1].call == "unlink" && ops_[k + 1].path == op.path;
                    if (unsynced_since >= 0 && !removed)
                        faults.push_back(trace::base_of(op.path) + " is closed with writes not synced");
                    break;
                }
            }
            if (made && !synced_once) faults.push_back(trace::base_of(op.path) + " is never synced after it is made");
            if (made && folder) {
                size_t until = i;
                while (until < ops_.size() && ops_[until].us - op.us <= 1500000) until++;
                if (!folder_synced(i, until, trace::dir_of(op.path)))
                    faults.push_back("the folder of " + trace::base_of(op.path) + " is not synced after it is made");
            }
        }
        if (journals == 0) faults.push_back("no journal was made");
        bool set_aside = std::any_of(ops_.begin(), ops_.end(), [](const Op& o) {
            return o.call == "rename" && trace::ends_with(o.path2, ".set-aside");
        });
        if (!set_aside) faults.push_back("no journal was set aside");
        return faults;
    }

private:
    const std::vector<Op>& ops_;
    std::string folder_;
};

// ---------------------------------------------------------------- the session

class Durability : public EditorGui {
protected:
    std::string base, log_path, folder;
    Files initial;
    std::vector<Op> ops;

    void SetUp() override {
        EditorGui::SetUp();
        base = fs::path(home).parent_path().string();
        log_path = base + "/calls.log";
        folder = work + "/demo";
    }

    // Background, Roof or Lights mode (key 2, 4, 5) with the strip's entry `pick` chosen, then a
    // click on square (c, r) that changes it.
    void paint(const char* mode, int pick, int c, int r, bool rest = true) {
        ASSERT_TRUE(changes([&] { key(mode); }, 32, 400, 576, 32)) << "no mode " << mode;
        ASSERT_TRUE(changes([&] { click_at(strip_x(pick), STRIP_Y); }, 400, 192, 32, 32)) << "nothing picked";
        ASSERT_TRUE(changes([&] { click_at(cell_x(c), cell_y(r)); }, cell_x(c) - 16, cell_y(r) - 16, 32, 32))
            << "not painted";
        // Left alone for two seconds: the journal's syncing has its chance.
        if (rest) usleep(2000000);
    }

    // The real editor, recorded: three saves (F2 twice, then the save at the exit), each after
    // changes; the first save also moves an object the file put off the map, so every one of the
    // four files changes.
    void record(bool without_links) {
        std::string mz1 = slurp(demo + "0001.mz1");
        mz1 += "\tobject 500\n\t\ttype potion\n\t\tat 70 3\n\t\tcurdir 0\n\t\ttag 77\n\n";
        spit(demo + "0001.mz1", mz1);
        initial = read_folder(folder);
        extra_env = {"LD_PRELOAD=" TRACE_SHIM, "ED_TRACE_ROOT=" + base, "ED_TRACE_LOG=" + log_path};
        if (without_links) extra_env.push_back("ED_TRACE_NO_LINK=1");
        ASSERT_NO_FATAL_FAILURE(start_editor());
        ASSERT_TRUE(wait_log("Shown on screen: ")) << boot_log();
        answer("Return");
        // (Dirt and stone, tiles without tile links, so that the map keeps its links for the check.)
        ASSERT_NO_FATAL_FAILURE(paint("2", 1, 1, 1));
        ASSERT_NO_FATAL_FAILURE(paint("4", 1, 2, 1));
        ASSERT_NO_FATAL_FAILURE(paint("5", 1, 3, 1));
        ASSERT_NO_FATAL_FAILURE(save());
        ASSERT_NO_FATAL_FAILURE(paint("2", 2, 1, 2));
        ASSERT_NO_FATAL_FAILURE(save());
        ASSERT_NO_FATAL_FAILURE(paint("4", 2, 2, 2));
        ASSERT_NO_FATAL_FAILURE(save());
        // A change at once followed by quitting without saving: the journal is set aside with it.
        ASSERT_NO_FATAL_FAILURE(paint("5", 2, 3, 2, false));
        ASSERT_NO_FATAL_FAILURE(quit("Escape"));
        ASSERT_EQ(occurrences(boot_log(), "Map 1 saved\n"), 3) << boot_log();
        ASSERT_NE(boot_log().find("were set aside as"), std::string::npos) << boot_log();
        // (ED_TRACE_KEEP=<file> keeps a copy of the recording to look at.)
        if (const char* keep = getenv("ED_TRACE_KEEP")) fs::copy_file(log_path, keep, fs::copy_options::overwrite_existing);
        std::string error;
        ops = trace::read_log(slurp(log_path), &error);
        ASSERT_EQ(error, "");
        ASSERT_GT(ops.size(), 50u);
    }

    void check_order() {
        Calls calls(ops, folder);
        std::vector<Save> saves = calls.saves();
        ASSERT_EQ(saves.size(), 3u) << "not three saves in the recording";
        for (size_t k = 0; k < saves.size(); k++) {
            size_t next = k + 1 < saves.size() ? saves[k + 1].first : ops.size();
            for (const std::string& f : calls.save_faults(saves[k], next)) ADD_FAILURE() << "save " << k + 1 << ": " << f;
        }
        for (const std::string& f : calls.journal_faults(false)) ADD_FAILURE() << f;
    }

    // The save's recovery, as a start of the editor runs it, on `state` in a folder of its own;
    // what the folder holds afterwards.
    Files recover(const Files& state, bool* ok) {
        std::string root = base + "/cut", dir = root + "/demo";
        fs::remove_all(root);
        fs::create_directories(dir);
        for (const auto& [name, bytes] : state) spit(dir + "/" + name, bytes);
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
        if (chdir(root.c_str()) != 0) ADD_FAILURE() << "no folder " << root;
        static char prefix[] = "demo/";
        snprintf(projectname, sizeof projectname, "demo");
        ifile_prefix = prefix;
        *ok = RecoverMapSaves() == 1;
        if (chdir(cwd) != 0) ADD_FAILURE() << "cannot go back to " << cwd;
        return read_folder(dir);
    }

    // Every state a power cut after any call can leave, recovered: one whole set of the files the
    // editor saved, not older than the last one wholly on the disk before the cut.
    void power_cuts() {
        // (The recovery writes to a boot log: one of the test's own.)
        std::string log = base + "/recovery.log", prev = base + "/recovery.prv";
        ilog_start(log.c_str(), prev.c_str());
        ilog_printf = ilog_quiet;   // into the log only
        // The whole sets in the order they came, and after each call the last one reached.
        std::vector<Files> sets;
        std::vector<size_t> reached;
        {
            trace::Disk disk(folder, initial, map1_file);
            sets.push_back(disk.now());
            for (size_t i = 0; i <= ops.size(); i++) {
                if (i > 0) disk.apply(ops[i - 1]);
                Files now = disk.now();
                bool whole = std::none_of(now.begin(), now.end(), [](const auto& f) { return trace::leftover(f.first); });
                if (whole && now != sets.back()) sets.push_back(now);
                reached.push_back(sets.size() - 1);
            }
        }
        // A cut may leave the last set reached or the one being saved (its record on the disk),
        // never one older than the newest set wholly on the disk by then.
        trace::Disk disk(folder, initial, map1_file);
        size_t floor = 0;
        int states = 0, cuts = 0;
        std::set<Files> outcomes;
        std::map<Files, Files> done;   // state -> outcome
        for (size_t i = 0; i <= ops.size(); i++) {
            if (i > 0) disk.apply(ops[i - 1]);
            Files durable = disk.durable();
            for (size_t k = floor; k < sets.size(); k++)
                if (durable == sets[k]) floor = k;
            cuts++;
            for (const Files& state : disk.cut_states()) {
                auto it = done.find(state);
                Files after;
                if (it != done.end()) {
                    after = it->second;
                } else {
                    states++;
                    bool ok = false;
                    after = recover(state, &ok);
                    if (!ok) ADD_FAILURE() << "the recovery failed after call " << i << ": " << MapSaveError();
                    done[state] = after;
                }
                size_t last = std::min(reached[i] + 1, sets.size() - 1), k = floor;
                while (k <= last && sets[k] != after) k++;
                if (k > last) {
                    std::string which = "neither the last saved set nor the one being saved";
                    for (size_t j = 0; j < floor; j++)
                        if (sets[j] == after) which = "set " + std::to_string(j) + ", older than set " +
                                                      std::to_string(floor) + " that was on the disk";
                    const Op& op = ops[std::max<size_t>(i, 1) - 1];
                    ADD_FAILURE() << "a power cut after call " << i << " (" << op.call << " " << op.path
                                  << ") leaves " << which << "\n  the disk held: " << describe(state)
                                  << "\n  recovered: " << describe(after);
                    return;   // one report is enough: the rest are the same fault
                }
                outcomes.insert(after);
            }
        }
        ASSERT_EQ(sets.size(), 4u) << "the initial set and three saved ones";
        printf("%d calls, %d power cuts, %d distinct disk states recovered, %zu outcomes\n", (int)ops.size(), cuts,
               states, outcomes.size());
        // Each outcome loads: `ed -check` on it finds no fault in map 1.
        for (const Files& out : outcomes) {
            if (out == sets[0]) continue;   // the files as they were, with the object off the map
            std::string root = base + "/cut", dir = root + "/demo";
            fs::remove_all(root);
            fs::create_directories(root);
            fs::copy(folder, dir, fs::copy_options::recursive);
            for (const auto& [name, bytes] : read_folder(dir)) fs::remove(dir + "/" + name);
            for (const auto& [name, bytes] : out) spit(dir + "/" + name, bytes);
            spit(root + "/editor.ini", "-project demo\n");
            std::string report;
            int rc = edh::run_shell("cd '" + root + "' && HOME='" + home + "' " + ED_BINARY_DIR + "/ed -check", 120, &report);
            EXPECT_EQ(report.find("demo0001"), std::string::npos) << report;
            EXPECT_NE(rc, 2) << report;
        }
        // The real editor started on some of the states a save left its record in (spread over
        // the recording) finishes the save as the recovery above did, and shows the map.
        std::vector<std::pair<Files, Files>> recorded;
        for (const auto& [state, after] : done)
            if (state.count("demo0001.saving") && after != sets[0]) recorded.push_back({state, after});
        ASSERT_FALSE(recorded.empty());
        const size_t starts = std::min<size_t>(4, recorded.size());
        extra_env.clear();
        for (size_t k = 0; k < starts; k++) {
            const auto& [state, after] = recorded[k * recorded.size() / starts];
            SCOPED_TRACE("a real start on: " + describe(state));
            for (const auto& [name, bytes] : read_folder(folder)) fs::remove(folder + "/" + name);
            for (const auto& [name, bytes] : state) spit(folder + "/" + name, bytes);
            ASSERT_NO_FATAL_FAILURE(start_editor());
            EXPECT_NE(boot_log().find("The interrupted save of map 1 was completed."), std::string::npos) << boot_log();
            EXPECT_EQ(read_folder(folder), after) << "the editor's start left other files than the recovery";
            ASSERT_NO_FATAL_FAILURE(quit("Escape"));
        }
    }
};

// With second names: the old files kept as links, the backup a link to the old object file.
TEST_F(Durability, TheCallsAreInOrderAndAPowerCutAfterAnyLeavesOneWholeSet) {
    ASSERT_NO_FATAL_FAILURE(record(false));
    EXPECT_GT(std::count_if(ops.begin(), ops.end(), [](const Op& op) { return op.call == "link"; }), 0);
    check_order();
    power_cuts();
}

// Without: the old files kept by renaming, the backup copied.
TEST_F(Durability, WithoutSecondNamesAsWell) {
    ASSERT_NO_FATAL_FAILURE(record(true));
    EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](const Op& op) { return op.call == "link"; }), 0);
    check_order();
    power_cuts();
}

// The journal's folder is synced after the journal is made, so a power cut soon after the first
// change cannot lose the journal's name and with it every change.
TEST_F(Durability, TheJournalsFolderIsSyncedOnceItIsMade) {
    ASSERT_NO_FATAL_FAILURE(record(false));
    for (const std::string& f : Calls(ops, folder).journal_faults(true)) ADD_FAILURE() << f;
}

}  // namespace
