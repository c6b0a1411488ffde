// The recovery journal replayed in a fresh world: after random sessions of every kind of edit
// (undo and redo among them), the map loaded from its files and the journal replayed saves to
// exactly the files of the session; a journal cut short replays its whole groups only.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <random>

#include "tests/common/capture.h"

#include "edit/edit.h"
#include "edit/journal.h"
#include "tests/common/files.h"
#include "tests/editor_undo/session.h"

namespace {

class JournalTest : public UndoProperty {
protected:
    void start_journal() {
        ASSERT_EQ(JN_Start(1), 0);
        UN_Start();
    }
    // The world forgotten and map 1 loaded from its files again; the journal's question answered
    // with `answer`: 1 when it replayed changes.
    int restart(char answer) {
        UN_Stop();
        load_demo();
        type({answer});
        int restored = JN_Start(1);
        UN_Start();
        return restored;
    }
};

}  // namespace

TEST_F(JournalTest, AReplayedJournalGivesTheFilesOfTheSession) {
    const auto original = baseline(this, &UndoProperty::save9);
    for (unsigned seed : {21u, 22u, 23u, 24u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_NO_FATAL_FAILURE(start_journal());
        Session s(this, seed, typer);
        for (int k = 0; k < 120; k++) s.act(s.r(kKinds));
        const auto edited = save9();
        ASSERT_NE(edited, original);
        ASSERT_TRUE(edtest::read_file(JN_Path(1)).size() > 28) << "nothing journaled";
        // As after a kill: a new run on the unchanged files, the journal restored.
        ASSERT_EQ(restart('y'), 1);
        M_free(OB_TypeList());
        EXPECT_EQ(difference(save9(), edited), "");
        // The journal goes on from there: more edits, another restart.
        Session more(this, seed + 100, typer);
        for (int k = 0; k < 40; k++) more.act(more.r(kKinds));
        const auto edited2 = save9();
        ASSERT_EQ(restart('y'), 1);
        M_free(OB_TypeList());
        EXPECT_EQ(difference(save9(), edited2), "");
        if (HasFailure()) return;
        // Answered no: set aside, and the map is as its files are.
        ASSERT_EQ(restart('n'), 0);
        M_free(OB_TypeList());
        EXPECT_EQ(difference(save9(), original), "");
        JN_End();
    }
}

// A save clears the journal; the next journal starts from the saved files.
TEST_F(JournalTest, ASaveClearsTheJournal) {
    ASSERT_NO_FATAL_FAILURE(start_journal());
    WriteMap(3, 3, (ReadMap(3, 3) + 1) % TItot);
    UN_Settle();
    ASSERT_TRUE(access(JN_Path(1), F_OK) == 0);
    ASSERT_EQ(SaveMapFiles(1), 1);
    UN_Saved();
    JN_Saved(1);
    EXPECT_FALSE(access(JN_Path(1), F_OK) == 0);
    int tile = (ReadMap(4, 4) + 1) % TItot;
    WriteMap(4, 4, tile);
    UN_Settle();
    ASSERT_EQ(restart('y'), 1);
    EXPECT_EQ(ReadMap(4, 4), tile);
    JN_End();
}

// A step of most of a grid, undone and redone and undone again with the journal writing: the
// journal restores the map as the last undo left it.
TEST_F(JournalTest, UndoingAStepOfMostOfAGridIsJournaled) {
    ASSERT_NO_FATAL_FAILURE(start_journal());
    const auto original = save9();
    WriteRoof(1, 1, (ReadRoof(1, 1) + 1) % RTtot);   // a step of its own, kept
    UN_Settle();
    const auto kept = save9();
    for (int y = 0; y < curmap->height; y++)
        for (int x = 0; x < curmap->width; x++) WriteMap(x, y, (ReadMap(x, y) + 1) % TItot);
    UN_Settle();
    const auto filled = save9();
    ASSERT_EQ(UN_Undo(), 1);
    UN_Settle();
    ASSERT_EQ(UN_Redo(), 1);
    UN_Settle();
    ASSERT_EQ(restart('y'), 1);
    M_free(OB_TypeList());
    EXPECT_EQ(difference(save9(), filled), "");
    ASSERT_EQ(UN_Undo(), 0) << "a restored journal has no history";
    for (int y = 0; y < curmap->height; y++)
        for (int x = 0; x < curmap->width; x++) WriteMap(x, y, (ReadMap(x, y) + TItot - 1) % TItot);
    UN_Settle();
    ASSERT_EQ(UN_Undo(), 1);
    UN_Settle();
    ASSERT_EQ(restart('y'), 1);
    M_free(OB_TypeList());
    EXPECT_EQ(difference(save9(), filled), "");
    EXPECT_NE(filled, kept);
    EXPECT_NE(kept, original);
    JN_End();
}

namespace {

// Whether a journal set aside beside map 1's holds exactly these bytes.
bool set_aside_holding(const std::string& bytes) {
    std::filesystem::path j = JN_Path(1);
    for (const auto& e : std::filesystem::directory_iterator(j.parent_path())) {
        std::string name = e.path().filename().string();
        if (name.rfind(j.filename().string() + ".", 0) == 0 && edtest::read_file(e.path().string()) == bytes) return true;
    }
    return false;
}

}  // namespace

// After a save, an undo past it and a new edit, the changes are unsaved: the end of the run sets
// the journal aside instead of deleting it.
TEST_F(JournalTest, ChangesAfterUndoingPastASaveAreKeptAtTheEnd) {
    ASSERT_NO_FATAL_FAILURE(start_journal());
    WriteMap(3, 3, (ReadMap(3, 3) + 1) % TItot);
    UN_Settle();
    ASSERT_EQ(SaveMapFiles(1), 1);
    UN_Saved();
    JN_Saved(1);
    ASSERT_EQ(UN_Undo(), 1);
    int tile = (ReadMap(4, 4) + 1) % TItot;
    WriteMap(4, 4, tile);
    UN_Settle();
    ASSERT_EQ(UN_Unsaved(), 1);
    UN_Flush();
    const std::string journal = edtest::read_file(JN_Path(1));
    JN_End();
    EXPECT_FALSE(access(JN_Path(1), F_OK) == 0);
    EXPECT_TRUE(set_aside_holding(journal)) << "the unsaved changes were deleted";
}

// The journal belongs to the four files it was made from: a change to any one of them since sets
// it aside instead of replaying it over other files.
TEST_F(JournalTest, AChangeToAnyOfTheFourFilesSetsTheJournalAside) {
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"}) {
        SCOPED_TRACE(ext);
        ASSERT_NO_FATAL_FAILURE(start_journal());
        WriteMap(5, 5, (ReadMap(5, 5) + 1) % TItot);
        UN_Settle();
        const std::string journal = edtest::read_file(JN_Path(1));
        ASSERT_GT(journal.size(), 28u);
        std::string path = scratch.path + "/demo/demo0001" + ext;
        std::string bytes = edtest::read_file(path);
        std::string changed = bytes;
        if (std::string(ext) == ".mz1")
            changed += "\n";
        else if (std::string(ext) == ".map")
            changed[100] ^= 1;   // a reserved byte of the header
        else
            for (size_t k = 41; k < bytes.size() && changed == bytes; k++) changed[40] = bytes[k];   // another value of the grid
        ASSERT_NE(changed, bytes);
        edtest::write_file(path, changed);
        // No question is asked (a "y" typed would restore the changes), and the journal is kept.
        EXPECT_EQ(restart('y'), 0) << "replayed over changed files";
        EXPECT_TRUE(set_aside_holding(journal)) << "the journal was not set aside";
        type({});
        JN_End();
        edtest::write_file(path, bytes);
        UN_Stop();
        load_demo();
    }
}

// A cell record naming the square one past the grid (a damaged journal) is not applied: nothing is
// written past the map's grids, and a journal so damaged is set aside whole, nothing of it
// restored.
TEST_F(JournalTest, ACellPastTheGridIsRefused) {
    ASSERT_NO_FATAL_FAILURE(start_journal());
    const long size = (long)curmap->width * curmap->height;
    const int x = 6, y = 2;
    WriteMap(x, y, (ReadMap(x, y) + 1) % TItot);
    UN_Settle();
    std::string j = edtest::read_file(JN_Path(1));
    // The painted cell: 'C', a count of 1, the tile layer, the square's index, the tile.
    uint32_t one = 1, index = (uint32_t)(x + y * curmap->width), past = (uint32_t)size;
    std::string record = std::string("C") + std::string((const char*)&one, 4) + std::string(1, '\0') +
                         std::string((const char*)&index, 4);
    size_t at = j.rfind(record);
    ASSERT_NE(at, std::string::npos) << "no cell record in the journal";
    memcpy(&j[at + 6], &past, 4);
    edtest::write_file(JN_Path(1), j);
    UN_Stop();
    load_demo();
    const int was = ReadMap(x, y);
    ASSERT_EQ(curmap->tiles[size], 0) << "the spare element after the grid";
    type({'y'});
    ASSERT_EQ(JN_Start(1), 0);
    UN_Start();
    EXPECT_EQ(curmap->tiles[size], 0) << "written past the grid";
    EXPECT_TRUE(set_aside_holding(j)) << "not set aside as it was";
    EXPECT_EQ(ReadMap(x, y), was);
    JN_End();
}
// ---------------------------------------------------------------- journals from elsewhere

namespace {

// The set-aside journals of map 1.
std::vector<std::string> set_aside_of_map1() {
    std::vector<std::string> v;
    for (const JN_Aside& a : JN_SetAsideList(1)) v.push_back(a.path);
    return v;
}

// Bytes the process has read so far (the kernel's count).
long long bytes_read() {
    std::string io = edtest::read_file("/proc/self/io");
    size_t p = io.find("rchar: ");
    return p == std::string::npos ? -1 : atoll(io.c_str() + p + 7);
}

class HostileJournal : public JournalTest {
protected:
    // A journal of two groups: a painted square, then a tag given to an object (its record starts
    // at `object_at`: 'O', the object's number, its state).
    void make_journal() {
        ASSERT_NO_FATAL_FAILURE(start_journal());
        was = ReadMap(5, 5);
        tile = (was + 1) % TItot;
        WriteMap(5, 5, tile);
        UN_Settle();
        object_at = edtest::read_file(JN_Path(1)).size();
        OBJECT* o = session::on_map_objects(true).at(0);
        OB_Changing(o);
        o->tag = 4242;
        UN_Settle();
        journal = edtest::read_file(JN_Path(1));
        ASSERT_EQ(journal[object_at], 'O');
        UN_Stop();
        JN_End();   // (unsaved: set aside; the test writes the journal it wants)
        for (const std::string& f : set_aside_of_map1()) unlink(f.c_str());
    }
    // Map 1 loaded again with `bytes` as its journal, "y" typed: whether anything was restored.
    int restart_with(const std::string& bytes) {
        edtest::write_file(JN_Path(1), bytes);
        return restart('y');
    }
    std::string journal;
    size_t object_at = 0;
    int was = 0, tile = 0;   // the painted square's tile in the files, and the one painted
};

}  // namespace

// Numbers and sizes that no journal of these files holds: nothing of the journal is applied (not
// even its whole first group), no memory is asked for them, the designer is told, and the journal
// is set aside as it was.
TEST_F(HostileJournal, ADamagedJournalIsSetAsideWholeAndNothingIsRestored) {
    ASSERT_NO_FATAL_FAILURE(make_journal());
    auto number = [&](uint32_t n) {
        std::string j = journal;
        memcpy(&j[object_at + 1], &n, 4);
        return j;
    };
    std::string random_tail = journal.substr(0, journal.size() - 9);   // the object's record, no group mark
    std::mt19937 rng(29);
    for (int i = 0; i < 3000; i++) random_tail += (char)(rng() & 0xff);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"object number 134,217,728", number(134217728u)},
        {"object number 4,294,967,295", number(4294967295u)},
        {"3,000 random bytes after a valid record", random_tail},
        {"the only change group cut short", journal.substr(0, object_at - 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edtest::clear_captured();
        EXPECT_EQ(restart_with(c.bytes), 0) << "restored";
        EXPECT_EQ(ReadMap(5, 5), was) << "part of the journal was applied";
        EXPECT_EQ(edtest::captured().find("Restored the unsaved changes"), std::string::npos);
        EXPECT_NE(edtest::captured().find("cannot be read"), std::string::npos) << edtest::captured();
        std::vector<std::string> aside = set_aside_of_map1();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(edtest::read_file(aside[0]), c.bytes) << "not set aside as it was";
        EXPECT_FALSE(edtest::file_exists(JN_Path(1)));
        unlink(aside[0].c_str());
        JN_End();
    }
}

// A journal of 3 GiB (a sparse file) with a valid header is refused from what its first bytes
// hold, not read whole first.
TEST_F(HostileJournal, AHugeJournalIsNotReadWhole) {
    ASSERT_NO_FATAL_FAILURE(make_journal());
    edtest::write_file(JN_Path(1), journal.substr(0, 28));
    ASSERT_EQ(truncate(JN_Path(1), 3LL << 30), 0);
    long long before = bytes_read();
    EXPECT_EQ(restart('y'), 0);
    EXPECT_LT(bytes_read() - before, 64LL << 20) << "read far more than its header";
    ASSERT_EQ(set_aside_of_map1().size(), 1u);
    JN_End();
}

// A valid journal made whole is still restored after all these checks, and one whose last group a
// kill cut short gives its whole groups.
TEST_F(HostileJournal, AWholeJournalAndOneCutShortAreRestored) {
    ASSERT_NO_FATAL_FAILURE(make_journal());
    ASSERT_EQ(restart_with(journal), 1);
    EXPECT_EQ(ReadMap(5, 5), tile);
    EXPECT_EQ(session::on_map_objects(true).at(0)->tag, 4242);
    JN_End();
    for (const std::string& f : set_aside_of_map1()) unlink(f.c_str());
    ASSERT_EQ(restart_with(journal.substr(0, journal.size() - 4)), 1);
    EXPECT_EQ(ReadMap(5, 5), tile);
    EXPECT_NE(session::on_map_objects(true).at(0)->tag, 4242);
    JN_End();
}

// The journal's name in the recovery folder may be a symbolic link planted there: it is set aside
// (the link itself), never read through or written through, and the new journal is a file.
TEST_F(HostileJournal, AJournalThatIsALinkIsNeverFollowed) {
    edtest::write_file("outside.txt", "a designer's notes");
    ASSERT_EQ(symlink((scratch.path + "/outside.txt").c_str(), JN_Path(1)), 0);
    EXPECT_EQ(restart('y'), 0);
    WriteMap(3, 3, (ReadMap(3, 3) + 1) % TItot);
    UN_Settle();
    EXPECT_EQ(edtest::read_file("outside.txt"), "a designer's notes");
    struct stat st;
    ASSERT_EQ(lstat(JN_Path(1), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(edtest::read_file(JN_Path(1)).substr(0, 8), "KOBJNL01");
    std::vector<std::string> aside = set_aside_of_map1();
    ASSERT_EQ(aside.size(), 1u);
    ASSERT_EQ(lstat(aside[0].c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    JN_End();
}

// The journal is the map's whatever the current folder: started inside the project folder, the
// editor finds the journal made from the folder above it.
TEST_F(JournalTest, TheJournalIsNamedByTheMapsFolderNotTheCurrentOne) {
    std::string above = JN_Path(1);
    ASSERT_EQ(chdir("demo"), 0);
    std::string inside = JN_Path(1);
    ASSERT_EQ(chdir(".."), 0);
    EXPECT_EQ(inside, above);
}

// ---------------------------------------------------------------- switching maps

namespace {

std::deque<int> restore_answers;   // the answers to "Restore them?", in order
int asked_to_restore = 0;
int answer_restore(const char*, const char*) {
    asked_to_restore++;
    if (restore_answers.empty()) return 0;
    int a = restore_answers.front();
    restore_answers.pop_front();
    return a;
}
void ignore_notice(const char*, const char*) {}
const JN_Talk kAnswers = {answer_restore, ignore_notice};

int load(int number) {
    LoadMap(number);
    return 1;
}

// The four files of the map open, as saving it writes them.
std::map<std::string, std::string> files_of_map(int number) {
    std::map<std::string, std::string> files;
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"}) {
        char name[32];
        snprintf(name, sizeof name, "demo/demo%04d%s", number, ext);
        files[ext] = edtest::read_file(name);
    }
    return files;
}

}  // namespace

// Map 1 left unsaved for map 2 and map 2 left unsaved for map 1: each comes back with its own
// history (the changes not taken back are redone from it), and the journal of each is taken back
// when its changes are restored; saved, each map's files are exactly as its history says.
TEST_F(JournalTest, EachMapKeepsItsHistoryAcrossASwitch) {
    DOC_Prepare();
    ASSERT_EQ(DOC_Open(1), 0);
    const auto map1 = save9(), map2 = files_of_map(2);
    const int t1 = (ReadMap(1, 1) + 1) % TItot;
    WriteMap(1, 1, t1);
    DOC_Step();
    mapx = 7, mapy = 9;
    ASSERT_EQ(DOC_OpenMap(2, kAnswers, load), 1) << DOC_OpenError();
    EXPECT_EQ(mapnumber, 2);
    EXPECT_EQ(mapx + mapy, 0) << "map 2 opened at map 1's view";
    EXPECT_EQ(curmap->west, 1);
    EXPECT_EQ(DOC_Unsaved(), 0);
    EXPECT_EQ(JN_SetAsideList(1).size(), 1u) << "map 1's changes were not set aside";
    const int t2 = (ReadMap(2, 2) + 1) % TItot;
    WriteMap(2, 2, t2);
    OBJECT* o = session::on_map_objects(true).at(0);
    OB_SetTag(o, 555);
    DOC_Step();

    // Map 1 again: its changes not restored, its files as they were, and redone from its history.
    restore_answers = {0};
    ASSERT_EQ(DOC_OpenMap(1, kAnswers, load), 1) << DOC_OpenError();
    EXPECT_EQ(asked_to_restore, 1);
    EXPECT_EQ(mapnumber, 1);
    EXPECT_EQ(mapx, 7);
    EXPECT_EQ(mapy, 9);
    EXPECT_EQ(DOC_Unsaved(), 0);
    EXPECT_EQ(difference(save9(), map1), "");
    ASSERT_EQ(DOC_Redo(), 1);
    EXPECT_EQ(ReadMap(1, 1), t1);
    EXPECT_EQ(DOC_Unsaved(), 1);
    ASSERT_EQ(DOC_Undo(), 1);

    // Map 2 again: restored from its set-aside journal, which is its journal again.
    restore_answers = {1};
    ASSERT_EQ(DOC_OpenMap(2, kAnswers, load), 1) << DOC_OpenError();
    EXPECT_EQ(asked_to_restore, 2);
    EXPECT_EQ(ReadMap(2, 2), t2);
    EXPECT_EQ(session::on_map_objects(true).at(0)->tag, 555);
    EXPECT_EQ(DOC_Unsaved(), 1);
    EXPECT_TRUE(edtest::file_exists(JN_Path(2)));
    const auto edited2 = save9();
    // Undone step by step to the files, redone to the edit.
    while (DOC_Undo()) {
    }
    EXPECT_EQ(DOC_Unsaved(), 0);
    EXPECT_EQ(difference(save9(), map2), "");
    while (DOC_Redo()) {
    }
    EXPECT_EQ(difference(save9(), edited2), "");
    DOC_Close();
}

// Back on a map whose changes were not taken back, the next change to an object is a step of its
// history (and so of its journal) like any other.
TEST_F(JournalTest, AfterComingBackToAMapItsObjectChangesAreSteps) {
    DOC_Prepare();
    ASSERT_EQ(DOC_Open(1), 0);
    WriteMap(1, 1, (ReadMap(1, 1) + 1) % TItot);
    DOC_Step();
    ASSERT_EQ(DOC_OpenMap(2, kAnswers, load), 1) << DOC_OpenError();
    restore_answers = {0};
    ASSERT_EQ(DOC_OpenMap(1, kAnswers, load), 1) << DOC_OpenError();
    ASSERT_EQ(DOC_Unsaved(), 0);
    OBJECT* o = session::on_map_objects(true).at(0);
    const int tag = o->tag;
    const int steps = UN_UndoCount();
    OB_SetTag(o, 9876);
    DOC_Step();
    EXPECT_EQ(UN_UndoCount(), steps + 1);
    EXPECT_EQ(DOC_Unsaved(), 1);
    ASSERT_EQ(DOC_Undo(), 1);
    EXPECT_EQ(o->tag, tag);
    DOC_Close();
}

// Changes restored from the journal at the start, then declined when coming back to the map,
// leave the map as its files hold it.
TEST_F(JournalTest, RestoredChangesDeclinedOnComingBackLeaveTheFiles) {
    DOC_Prepare();
    ASSERT_EQ(DOC_Open(1), 0);
    const auto map1 = save9();
    const int was = ReadMap(1, 1);
    WriteMap(1, 1, (was + 1) % TItot);
    DOC_Step();
    // The editor ends without a save and starts again: the changes come back from the journal.
    UN_Stop();
    load_demo();
    type({'y'});
    ASSERT_EQ(DOC_Open(1), 1);
    ASSERT_EQ(ReadMap(1, 1), (was + 1) % TItot);
    ASSERT_EQ(DOC_Unsaved(), 1);
    ASSERT_EQ(DOC_OpenMap(2, kAnswers, load), 1) << DOC_OpenError();
    restore_answers = {0};
    ASSERT_EQ(DOC_OpenMap(1, kAnswers, load), 1) << DOC_OpenError();
    EXPECT_EQ(ReadMap(1, 1), was);
    EXPECT_EQ(DOC_Unsaved(), 0);
    EXPECT_EQ(difference(save9(), map1), "");
    DOC_Close();
}

// Changes restored from the journal and then saved: the map is saved and its journal gone.
TEST_F(JournalTest, RestoredChangesOnceSavedAreSaved) {
    DOC_Prepare();
    ASSERT_EQ(DOC_Open(1), 0);
    const int tile = (ReadMap(1, 1) + 1) % TItot;
    WriteMap(1, 1, tile);
    DOC_Step();
    UN_Stop();
    load_demo();
    type({'y'});
    ASSERT_EQ(DOC_Open(1), 1);
    ASSERT_EQ(DOC_Unsaved(), 1);
    ASSERT_EQ(DOC_Save(1), 1) << DOC_SaveError();
    EXPECT_EQ(DOC_Unsaved(), 0);
    EXPECT_FALSE(edtest::file_exists(JN_Path(1)));
    EXPECT_EQ(files_of_map(1)[".map"], save9()[".map"]);
    DOC_Close();
}

// A step that changes most of one grid and a square of another is journaled whole: both come back.
TEST_F(JournalTest, AStepOfMostOfAGridAndASquareOfAnotherComesBackWhole) {
    ASSERT_NO_FATAL_FAILURE(start_journal());
    for (int y = 0; y < curmap->height; y++)
        for (int x = 0; x < curmap->width; x++) WriteMap(x, y, 2);
    const int roof = ReadRoof(3, 3) == 1 ? 2 : 1;
    WriteRoof(3, 3, roof);
    UN_Settle();
    const auto edited = save9();
    ASSERT_EQ(restart('y'), 1);
    EXPECT_EQ(ReadRoof(3, 3), roof);
    EXPECT_EQ(difference(save9(), edited), "");
    JN_End();
}

// The set-aside journals of a map, newest first (the one offered first).
TEST_F(JournalTest, TheSetAsideJournalsAreListedNewestFirst) {
    const std::string base = JN_Path(1);
    for (const char* stamp : {"20250101-000000", "20270101-000000", "20260101-000000"})
        edtest::write_file(base + "." + stamp + ".set-aside", "x");
    std::vector<JN_Aside> list = JN_SetAsideList(1);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].path, base + ".20270101-000000.set-aside");
    EXPECT_EQ(list[1].path, base + ".20260101-000000.set-aside");
    EXPECT_EQ(list[2].path, base + ".20250101-000000.set-aside");
    for (const JN_Aside& a : list) unlink(a.path.c_str());
}

// A journal of map 1 put in the place of map 3's journal, map 3's files being a copy of map 1's
// to the modification time (the same fingerprint): it is not map 3's, and nothing is replayed.
TEST_F(JournalTest, AnotherMapsJournalIsNeverReplayed) {
    namespace fs = std::filesystem;
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"}) {
        const std::string from = std::string("demo/demo0001") + ext, to = std::string("demo/demo0003") + ext;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        fs::last_write_time(to, fs::last_write_time(from));
    }
    ASSERT_NO_FATAL_FAILURE(start_journal());
    const int was = ReadMap(4, 4);
    WriteMap(4, 4, (was + 1) % TItot);
    UN_Settle();
    const std::string journal = edtest::read_file(JN_Path(1));
    UN_Stop();
    JN_End();
    edtest::write_file(JN_Path(3), journal);
    load(3);
    type({'y'});
    EXPECT_EQ(JN_Start(3), 0) << "map 1's changes were replayed onto map 3";
    UN_Start();
    EXPECT_EQ(ReadMap(4, 4), was);
    JN_End();
}

// A map restored from its set-aside journal on coming back goes on journaling into that journal:
// after a kill, both the restored change and the later one come back.
TEST_F(JournalTest, AJournalTakenBackGoesOnRecording) {
    DOC_Prepare();
    ASSERT_EQ(DOC_Open(1), 0);
    ASSERT_EQ(DOC_OpenMap(2, kAnswers, load), 1) << DOC_OpenError();
    const int a = (ReadMap(2, 2) + 1) % TItot;
    WriteMap(2, 2, a);
    DOC_Step();
    ASSERT_EQ(DOC_OpenMap(1, kAnswers, load), 1) << DOC_OpenError();
    restore_answers = {1};
    ASSERT_EQ(DOC_OpenMap(2, kAnswers, load), 1) << DOC_OpenError();
    ASSERT_EQ(ReadMap(2, 2), a);
    const int b = (ReadMap(3, 2) + 1) % TItot;
    WriteMap(3, 2, b);
    DOC_Step();
    // Killed: map 2 loaded from its files again, its journal replayed.
    UN_Stop();
    load(2);
    type({'y'});
    ASSERT_EQ(JN_Start(2), 1);
    UN_Start();
    EXPECT_EQ(ReadMap(2, 2), a);
    EXPECT_EQ(ReadMap(3, 2), b);
    DOC_Close();
}

// A whole-grid record of another map's size (one row fewer, its bytes all there) is refused.
TEST_F(HostileJournal, AGridOfAnotherSizeIsRefused) {
    ASSERT_NO_FATAL_FAILURE(start_journal());
    const uint32_t size = (uint32_t)curmap->width * curmap->height, w = (uint32_t)curmap->width;
    const int was = ReadMap(0, 0);
    for (int y = 0; y < curmap->height; y++)
        for (int x = 0; x < curmap->width; x++) WriteMap(x, y, (was + 1) % TItot);
    UN_Settle();
    std::string j = edtest::read_file(JN_Path(1));
    const std::string record = std::string("L") + std::string(1, '\0') + std::string((const char*)&size, 4);
    size_t at = j.rfind(record);
    ASSERT_NE(at, std::string::npos) << "no whole-grid record";
    const uint32_t fewer = size - w;
    memcpy(&j[at + 2], &fewer, 4);
    j.erase(at + 6, 2 * w);
    UN_Stop();
    JN_End();
    for (const std::string& f : set_aside_of_map1()) unlink(f.c_str());
    EXPECT_EQ(restart_with(j), 0) << "restored";
    EXPECT_EQ(ReadMap(0, 0), was);
    EXPECT_TRUE(set_aside_holding(j)) << "not set aside as it was";
    JN_End();
}

// Saving under the number of a map that has a journal of unsaved changes sets that journal aside
// (it was made to the files the save replaces), and the designer is told.
TEST_F(JournalTest, SavingOverAMapWithAJournalSetsItAside) {
    DOC_Prepare();
    ASSERT_EQ(DOC_Open(1), 0);
    edtest::write_file(JN_Path(2), "the unsaved changes of map 2");
    WriteMap(1, 1, (ReadMap(1, 1) + 1) % TItot);
    DOC_Step();
    ASSERT_EQ(DOC_Save(2), 1) << DOC_SaveError();
    EXPECT_FALSE(edtest::file_exists(JN_Path(2))) << "left to be offered over the new files";
    ASSERT_EQ(JN_SetAsideList(2).size(), 1u);
    EXPECT_EQ(edtest::read_file(JN_SetAsideList(2)[0].path), "the unsaved changes of map 2");
    EXPECT_NE(std::string(DOC_SaveNotice()).find("set aside"), std::string::npos) << DOC_SaveNotice();
    DOC_Close();
}

// A map whose files changed while another map was open is loaded from them again, not taken back
// from memory.
TEST_F(JournalTest, AMapWhoseFilesChangedMeanwhileIsLoadedAgain) {
    DOC_Prepare();
    ASSERT_EQ(DOC_Open(1), 0);
    ASSERT_EQ(DOC_OpenMap(2, kAnswers, load), 1) << DOC_OpenError();
    // Another editor saves map 3's content as map 1.
    const auto map3 = files_of_map(3);
    for (const auto& f : map3) edtest::write_file(std::string("demo/demo0001") + f.first, f.second);
    ASSERT_EQ(DOC_OpenMap(1, kAnswers, load), 1) << DOC_OpenError();
    EXPECT_EQ(save9()[".mz1"], map3.at(".mz1")) << "map 1 came back as it was in memory";
    DOC_Close();
}

// The link back written into a map kept in memory (left for this one) is in that map when it is
// opened again, so that saving it keeps the link.
TEST_F(JournalTest, ALinkBackIntoAMapKeptInMemoryIsThereWhenItIsOpened) {
    DOC_Prepare();
    ASSERT_EQ(DOC_Open(1), 0);
    ASSERT_EQ(DOC_OpenMap(2, kAnswers, load), 1) << DOC_OpenError();
    const int32_t north = curmap->north == 7 ? 8 : 7;
    ASSERT_EQ(DOC_OpenMap(1, kAnswers, load), 1) << DOC_OpenError();
    ASSERT_EQ(DOC_Aside(2), 1);
    ASSERT_EQ(DOC_LinkBack(2, 0, north), 1) << DOC_OtherError();
    ASSERT_EQ(DOC_OpenMap(2, kAnswers, load), 1) << DOC_OpenError();
    EXPECT_EQ(curmap->north, north);
    DOC_Close();
}
