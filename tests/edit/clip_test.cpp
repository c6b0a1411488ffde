// Pieces of map on the demo's map 1: taken with their objects and the references between them,
// pasted into the same map, across its edge and into map 2; the clipboard's file read by a new
// run; the file format refusing whatever does not follow it; the files written safely; stamps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "edit/clip.h"
#include "edit/edit.h"
#include "edit/ops.h"
#include "edit/select.h"
#include "edit/undo.h"
#include "mapfiles/mapfiles.h"
#include "support/options.h"
#include "support/support.h"
#include "tests/common/files.h"
#include "tests/editor_undo/fixture.h"
#include "world/object.h"
#include "world/world.h"

namespace {

int occurrences_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

class Pieces : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        mapnumber = 1;
        cb_reset();
        sel_reset();
    }
    void TearDown() override {
        ifile_fault_hook = nullptr;
        cb_reset();
        sel_reset();
        UndoTest::TearDown();
    }
    static OBJECT* first(const char* type, int x, int y) {
        for (OBJECT* o = GetObjectBase(x, y); o; o = o->next)
            if (o->name && !istricmp(o->name, type)) return o;
        return nullptr;
    }
    // The last object of a type on a square (a pasted one comes after those that were there).
    static OBJECT* last(const char* type, int x, int y) {
        OBJECT* found = nullptr;
        for (OBJECT* o = GetObjectBase(x, y); o; o = o->next)
            if (o->name && !istricmp(o->name, type)) found = o;
        return found;
    }
    // The chest at 12,12 (holding a strongbox with coins, a potion and a sword owned by the guard),
    // the door at 15,18 and the guard at 15,20 (target and coins' owner the villager at 25,35,
    // enemy the fire imp at 40,41, a schedule entry aimed at the chest).
    static Clip guard_post() {
        Clip c;
        EXPECT_TRUE(CL_Take(&c, 12, 12, 4, 9, nullptr));
        return c;
    }
    // What the boot log got since `from` (the fixture collects the lines the editor logs).
    std::string log_since(size_t from) const { return out().substr(std::min(from, out().size())); }
};

TEST_F(Pieces, APieceHoldsEveryLayerAndItsObjectsAndItsFileReadsBackTheSame) {
    LY_Paint(LAYER_LIGHTS, 13, 13, 1);
    WriteRoof(12, 12, 2);
    UN_Commit();
    const int steps = UN_UndoCount();
    Clip c = guard_post();
    ASSERT_EQ(c.w, 4);
    ASSERT_EQ(c.h, 9);
    EXPECT_EQ(c.tiles[0], ReadMap(12, 12));
    EXPECT_EQ(c.roof[0], 2);
    EXPECT_EQ(c.light[1 * 4 + 1], 1);
    // chest, strongbox, coins, potion, sword, door, guard: each container before its contents.
    std::vector<std::string> types;
    for (const ClipObject& o : c.objects) types.push_back(o.type);
    EXPECT_EQ(types, (std::vector<std::string>{"chest", "chest", "coins", "potion", "sword", "door", "guard"}));
    EXPECT_EQ(c.objects[2].parent, 1);
    EXPECT_EQ(c.objects[4].parent, 0);
    EXPECT_EQ(c.objects[4].owner, (ClipRef{CR_INSIDE, 6}));  // the sword's owner is the guard
    const ClipObject& g = c.objects[6];
    EXPECT_EQ(g.x, 3);
    EXPECT_EQ(g.y, 8);
    EXPECT_EQ(g.target.kind, CR_OUTSIDE);
    EXPECT_EQ(c.outside[g.target.index], (ClipOutside{"villager", 25, 35, {0}}));
    ASSERT_EQ(g.schedule.size(), 2u);
    EXPECT_EQ(g.schedule[0].target, (ClipRef{CR_INSIDE, 0}));
    EXPECT_EQ(c.map, 1);
    EXPECT_EQ(c.project, "demo");

    const std::string bytes = CL_Write(c);
    Clip back;
    std::string why;
    ASSERT_TRUE(CL_Read(bytes, &back, &why)) << why;
    EXPECT_TRUE(back == c);
    EXPECT_EQ(CL_Write(back), bytes);
    // Taking changes nothing.
    UN_Commit();
    EXPECT_EQ(UN_UndoCount(), steps);
}

TEST_F(Pieces, PastedIntoTheSameMapReferencesInsideFollowTheCopyAndThoseOutsideTheOriginals) {
    Clip c = guard_post();
    OBJECT* villager = first("villager", 25, 35);
    OBJECT* imp = first("fire_imp", 40, 41);
    ASSERT_TRUE(villager && imp);
    size_t mark = out().size();
    EXPECT_EQ(CL_Paste(c, 30, 2, MC_ALL), 7);
    OBJECT* chest = last("chest", 30, 2);
    OBJECT* guard = last("guard", 33, 10);
    ASSERT_TRUE(chest && guard);
    EXPECT_STREQ(guard->personalname, "Captain Rolf");
    EXPECT_EQ(guard->target, villager);
    EXPECT_EQ(guard->enemy, imp);
    EXPECT_EQ(guard->schedule[0].target, chest);   // the copy's own chest
    EXPECT_EQ(guard->schedule[0].hour, 6);
    EXPECT_EQ(guard->schedule[1].target, nullptr);
    ASSERT_TRUE(guard->labels && guard->labels->location);
    EXPECT_STREQ(guard->labels->location, "village");
    // The tag 1 is the original guard's: the copy's is cleared, and the log says so.
    EXPECT_EQ(guard->tag, 0);
    EXPECT_NE(log_since(mark).find("Paste: the tag 1 of guard is already on the map: cleared"), std::string::npos)
        << log_since(mark);
    // The contents in their order, the sword owned by the copied guard, the coins by the villager.
    std::vector<OBJECT*> in = pocket(chest);
    ASSERT_EQ(in.size(), 3u);
    EXPECT_STREQ(in[0]->name, "chest");
    EXPECT_STREQ(in[0]->personalname, "Strongbox");
    EXPECT_STREQ(in[2]->name, "sword");
    EXPECT_EQ(in[2]->stats->owner, guard);
    EXPECT_EQ(in[2]->stats->damage, 7);
    ASSERT_EQ(pocket(in[0]).size(), 1u);
    OBJECT* coins = pocket(in[0])[0];
    EXPECT_EQ(coins->stats->owner, villager);
    EXPECT_EQ(coins->stats->quantity, 120);
    EXPECT_EQ(coins->x, 30);   // contents stand where their container does
    EXPECT_EQ(coins->y, 2);
    // The tiles of the piece are on the map.
    for (int r = 0; r < 9; r++)
        for (int col = 0; col < 4; col++) ASSERT_EQ(ReadMap(30 + col, 2 + r), c.tiles[r * 4 + col]);
}

TEST_F(Pieces, APasteAcrossTheEdgeKeepsWhatFits) {
    Clip c = guard_post();
    BG_Fill(0, 0, 64, 64, 3);
    UN_Commit();
    size_t mark = out().size();
    // The chest lands on 62,60; the door (3,6 in the piece) and the guard (3,8) fall off the map.
    EXPECT_EQ(CL_Paste(c, 62, 60, MC_ALL), 5);
    EXPECT_NE(last("chest", 62, 60), nullptr);
    for (int r = 0; r < 4; r++)
        for (int col = 0; col < 2; col++) ASSERT_EQ(ReadMap(62 + col, 60 + r), c.tiles[r * 4 + col]);
    EXPECT_EQ(ReadMap(61, 60), 3);
    EXPECT_EQ(ReadMap(62, 59), 3);
    // The sword's owner, the guard, was left out.
    OBJECT* sword = pocket(last("chest", 62, 60))[2];
    EXPECT_EQ(sword->stats->owner, nullptr);
    EXPECT_NE(log_since(mark).find("Paste: the owner of sword was left out (past the map's edge): dropped"),
              std::string::npos)
        << log_since(mark);
    UN_Commit();
    // One layer at a time: only the roof changes.
    const auto before = save9();
    Clip roofs;
    WriteRoof(5, 5, 3);
    ASSERT_TRUE(CL_Take(&roofs, 5, 5, 1, 1, nullptr));
    UN_Undo();
    CL_Paste(roofs, 63, 63, MC_ROOF);
    EXPECT_EQ(ReadRoof(63, 63), 3);
    const auto after = save9();
    EXPECT_EQ(after.at(".mz1"), before.at(".mz1"));
    EXPECT_EQ(after.at(".map"), before.at(".map"));
    EXPECT_NE(after.at(".mz2"), before.at(".mz2"));
}

// Copied on map 1, read back by a new run (its clipboard forgotten) from the file, pasted into
// map 2: references to map 1's own objects are dropped with a line in the boot log; those inside
// the piece hold.
TEST_F(Pieces, TheClipboardFileCarriesAPieceIntoAnotherMapOfANewRun) {
    std::string why;
    ASSERT_TRUE(CB_Set(guard_post(), &why)) << why;
    EXPECT_TRUE(edtest::file_exists(scratch.path + "/.kob/clipboard/demo.stamp"));
    UN_Stop();
    cb_reset();
    ASSERT_NO_FATAL_FAILURE(load_map(2));
    mapnumber = 2;
    UN_Start();
    const Clip* c = CB_Get();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->map, 1);
    size_t mark = out().size();
    EXPECT_EQ(CL_Paste(*c, 10, 10, MC_ALL), 7);
    OBJECT* guard = last("guard", 13, 18);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->target, nullptr);
    EXPECT_EQ(guard->enemy, nullptr);
    EXPECT_EQ(guard->tag, 1);   // map 2 has no tag 1
    EXPECT_EQ(guard->schedule[0].target, last("chest", 10, 10));
    const std::string log = log_since(mark);
    EXPECT_NE(log.find("Paste: the target of guard (tag 1) is an object of map 1: dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("Paste: the enemy of guard (tag 1) is an object of map 1: dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("Paste: the owner of coins is an object of map 1: dropped"), std::string::npos) << log;
    // The paste is one step; its undo gives map 2's files back.
    UN_Commit();
    ASSERT_TRUE(DOC_Undo());
    EXPECT_EQ(SaveMapFiles(9), 1);
    EXPECT_EQ(edtest::read_file(scratch.path + "/demo/demo0009.mz1"), edtest::read_file(scratch.path + "/demo/demo0002.mz1"));
}

// A reference outside the piece finds its object again only where it was, of the same type.
TEST_F(Pieces, AReferenceOutsideIsDroppedWhenItsObjectIsNoLongerThere) {
    Clip c = guard_post();
    OB_MoveTo(first("villager", 25, 35), 26, 35);
    size_t mark = out().size();
    CL_Paste(c, 30, 2, MC_OBJECTS);
    OBJECT* guard = last("guard", 33, 10);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->target, nullptr);
    EXPECT_EQ(guard->enemy, first("fire_imp", 40, 41));
    EXPECT_NE(log_since(mark).find("Paste: the target of guard (villager at 25,35) is no longer there: dropped"),
              std::string::npos)
        << log_since(mark);
}

TEST_F(Pieces, AFileThatDoesNotFollowTheFormatIsRefusedWhole) {
    Clip c = guard_post();
    const std::string good = CL_Write(c);
    // Cut short anywhere, it is refused.
    for (size_t n = 0; n < good.size(); n++) {
        Clip out;
        std::string why;
        ASSERT_FALSE(CL_Read(good.substr(0, n), &out, &why)) << "cut at " << n;
        ASSERT_FALSE(why.empty());
        ASSERT_TRUE(out.empty());
    }
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    const std::string tiny = "KOB STAMP 1\nsize 1 1\nfrom 1 demo\ntiles 2\nab\nroof 1\nr\nlights 1\nl\nobjects 0 0\nend\n";
    {
        Clip one;
        std::string why;
        ASSERT_TRUE(CL_Read(tiny, &one, &why)) << why;
        EXPECT_EQ(one.tiles[0], 'a' | 'b' << 8);
    }
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    auto tiny_with = [&](const std::string& from, const std::string& to) {
        std::string s = tiny;
        return s.replace(s.find(from), from.size(), to);
    };
    // An object block inside itself; a reference to the object after the last.
    std::string inside_itself = good;
    {
        size_t in = inside_itself.find("\tinside ");
        size_t block = inside_itself.rfind("object ", in);
        std::string own = inside_itself.substr(block + 7, inside_itself.find('\n', block) - block - 7);
        inside_itself.replace(in, inside_itself.find('\n', in) - in, "\tinside " + own);
    }
    const std::string one_past = std::to_string(c.objects.size() + 1);
    const Case cases[] = {
        {"not a stamp", "P6\n", "not a stamp"},
        {"inside itself", inside_itself, "\"inside\" names no earlier object block"},
        {"a reference to the object after the last", replaced("target @1", "target " + one_past),
         "refers to an object the file does not have"},
        {"huge size", tiny_with("size 1 1", "size 8192 8192"), "the tiles block of a 8192 x 8192 piece has 134217728 bytes"},
        {"huge size with its count", tiny_with("size 1 1\nfrom 1 demo\ntiles 2", "size 8192 8192\nfrom 1 demo\ntiles 134217728"),
         "the block is shorter than its line says"},
        {"too many squares", tiny_with("size 1 1", "size 8192 8193"), "each from 1 to 8192"},
        {"negative size", tiny_with("size 1 1", "size -3 1"), "the size is not"},
        {"size beyond any number", tiny_with("size 1 1", "size 99999999999999999999 1"), "the size is not"},
        {"a word for a number", tiny_with("size 1 1", "size one 1"), "the size is not"},
        {"a block count beyond any number", tiny_with("tiles 2", "tiles 18446744073709551617"), "the tiles block"},
        {"no line feed after a block", tiny_with("ab\nroof", "abXroof"), "no line feed after the block"},
        {"too many objects said", tiny_with("objects 0 0", "objects 2 0"), "fewer objects than the \"objects\" line says"},
        {"a reference to nothing", replaced("target @1", "target 99"), "refers to an object the file does not have"},
        {"an outside reference to nothing", replaced("target @1", "target @9"), "refers to an object the file does not have"},
        {"inside a later object", replaced("inside 2", "inside 7"), "\"inside\" names no earlier object block"},
        {"an object off the piece", replaced("at 3 8", "at 4 8"), "inside the piece"},
        {"a direction beyond the four", replaced("curdir 1\n\tname Captain", "curdir 7\n\tname Captain"), "a bad number for curdir"},
        {"a statistic beyond any number", replaced("stats->damage 7", "stats->damage 9999999999"), "a bad number for stats->damage"},
        {"an unknown key", replaced("stats->damage 7", "stats->flavour 7"), "\"stats->flavour\" is no key of an object"},
        {"a name too long", replaced("name Captain Rolf", "name " + std::string(40, 'x')), "name longer than 31 characters"},
        {"a control character", replaced("name Captain Rolf", "name Captain\x01Rolf"), "a control character"},
        {"a path too deep", replaced("path 0", "path 0" + [] { std::string p; for (int i = 0; i < 70; i++) p += ".0"; return p; }()),
         "a bad path"},
        {"something after the end", good + "x", "something after \"end\""},
        {"numbered out of turn", replaced("object 2\n", "object 3\n"), "is not numbered 2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Clip out;
        std::string why;
        EXPECT_FALSE(CL_Read(k.bytes, &out, &why));
        EXPECT_NE(why.find(k.why), std::string::npos) << why;
        EXPECT_TRUE(out.empty());
    }
}

// A file the reader accepts is written back to bytes that read the same: a tab (which a line may
// hold) stays a tab, in the project's name as in an object's name.
TEST_F(Pieces, AnAcceptedFileIsWrittenBackToBytesThatReadTheSame) {
    const std::string head = "KOB STAMP 1\nsize 1 1\nfrom 1 ";
    const std::string rest = "\ntiles 2\nab\nroof 1\nr\nlights 1\nl\nobjects 1 0\nobject 1\n\ttype chest\n\tat 0 0\n";
    for (const char* project : {"demo", "\t\t\tdemo", "my\tgame ", " demo"}) {
        SCOPED_TRACE(project);
        const std::string bytes = head + project + rest + "\tname Strong\tbox \nend\n";
        Clip c, back;
        std::string why;
        ASSERT_TRUE(CL_Read(bytes, &c, &why)) << why;
        EXPECT_EQ(c.project, project);
        EXPECT_EQ(CL_Write(c), bytes);
        ASSERT_TRUE(CL_Read(CL_Write(c), &back, &why)) << why;
        EXPECT_TRUE(back == c);
    }
}

// A stamp written by hand after the documented format (the fuzz target's seed) is read, and its
// references land where they say: the sword inside the chest owned by the guard, the guard aimed
// at the villager of map 1 and at the chest.
TEST_F(Pieces, AHandWrittenStampIsReadAndPasted) {
    Clip c;
    std::string why;
    ASSERT_TRUE(CL_Read(edtest::read_file(ED_SOURCE_DIR "/fuzz/stamp/seeds/guard.stamp"), &c, &why)) << why;
    EXPECT_EQ(c.w, 2);
    EXPECT_EQ(c.tiles[1], 2);
    EXPECT_EQ(CL_Paste(c, 40, 2, MC_ALL), 3);
    OBJECT* chest = last("chest", 40, 2);
    OBJECT* guard = last("guard", 41, 2);
    ASSERT_TRUE(chest && guard);
    EXPECT_EQ(chest->tag, 5);
    EXPECT_EQ(guard->target, first("villager", 25, 35));
    EXPECT_EQ(guard->enemy, chest);
    EXPECT_EQ(guard->schedule[0].target, chest);
    ASSERT_EQ(pocket(chest).size(), 1u);
    EXPECT_EQ(pocket(chest)[0]->stats->owner, guard);
    EXPECT_EQ(ReadRoof(41, 2), 1);
    EXPECT_EQ(ReadLight(40, 2), 1);
}

// A clipboard file another run left damaged is reported once; the run's own clipboard stays.
TEST_F(Pieces, ADamagedClipboardFileIsReportedAndLeftAlone) {
    std::string why;
    ASSERT_TRUE(CB_Set(guard_post(), &why)) << why;
    const std::string path = CB_Path();
    edtest::write_file(path, "KOB STAMP 1\nsize 2 2\n");
    size_t mark = out().size();
    const Clip* c = CB_Get();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->w, 4);   // this run's
    EXPECT_NE(log_since(mark).find("The clipboard file " + path + " cannot be read: line 3: the file ends too early"),
              std::string::npos)
        << log_since(mark);
    CB_Get();
    EXPECT_EQ(occurrences_of(log_since(mark), "cannot be read"), 1);
    // A new run with only the damaged file has no clipboard.
    cb_reset();
    EXPECT_EQ(CB_Get(), nullptr);
    EXPECT_EQ(edtest::read_file(path), "KOB STAMP 1\nsize 2 2\n");
}

// Writing the file fails at each of its steps in turn: the old file stays as it was, no temporary
// file is left, and the failure is told. A link where the file or its temporary file would be is
// replaced, never written through.
TEST_F(Pieces, TheFilesAreWrittenSafely) {
    const std::string dir = scratch.path + "/out";
    mkdir(dir.c_str(), 0777);
    const std::string path = dir + "/piece.stamp";
    edtest::write_file(path, "old");
    static std::string failing;
    ifile_fault_hook = [](const char* op, const char*) { return failing == op ? EIO : 0; };
    for (const char* op : {"remove", "create", "write", "sync", "close", "rename"}) {
        SCOPED_TRACE(op);
        failing = op;
        EXPECT_EQ(CL_WriteFile(path, "new"), EIO);
        EXPECT_EQ(edtest::read_file(path), "old");
        EXPECT_FALSE(edtest::file_exists(path + "." + std::to_string(getpid()) + ".tmp"));
    }
    failing = "";
    ifile_fault_hook = nullptr;

    const std::string outside = scratch.path + "/elsewhere.txt";
    edtest::write_file(outside, "keep");
    ASSERT_EQ(symlink(outside.c_str(), (path + "." + std::to_string(getpid()) + ".tmp").c_str()), 0);
    EXPECT_EQ(CL_WriteFile(path, "new"), 0);
    EXPECT_EQ(edtest::read_file(path), "new");
    unlink(path.c_str());
    ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0);
    EXPECT_EQ(CL_WriteFile(path, "newer"), 0);
    EXPECT_EQ(edtest::read_file(outside), "keep");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(edtest::read_file(path), "newer");

    // The clipboard refuses a folder that is a link, and says why.
    const std::string clipdir = scratch.path + "/.kob/clipboard";
    mkdir((scratch.path + "/.kob").c_str(), 0700);
    rmdir(clipdir.c_str());
    ASSERT_EQ(symlink(dir.c_str(), clipdir.c_str()), 0);
    std::string why;
    EXPECT_FALSE(CB_Set(guard_post(), &why));
    EXPECT_EQ(why, "cannot write " + CB_Path() + ": it is a symbolic link");
    EXPECT_FALSE(edtest::file_exists(dir + "/demo.stamp"));
    EXPECT_NE(CB_Get(), nullptr);  // the run keeps it
}

TEST_F(Pieces, StampsAreSavedInTheProjectAndReadBack) {
    Clip c = guard_post();
    std::string why;
    for (const char* bad : {"", "a/b", "..", "with space", "dot.ted", "x\x01"}) EXPECT_FALSE(ST_Save(bad, c, &why)) << bad;
    ASSERT_TRUE(ST_Save("guard-post", c, &why)) << why;
    ASSERT_TRUE(ST_Save("Well_2", c, &why)) << why;
    EXPECT_TRUE(edtest::file_exists(scratch.path + "/demo/stamps/guard-post.stamp"));
    edtest::write_file(scratch.path + "/demo/stamps/notes.txt", "x");
    edtest::write_file(scratch.path + "/outside.stamp", CL_Write(c));
    ASSERT_EQ(symlink((scratch.path + "/outside.stamp").c_str(), (scratch.path + "/demo/stamps/linked.stamp").c_str()), 0);
    EXPECT_EQ(ST_List(), (std::vector<std::string>{"Well_2", "guard-post"}));
    EXPECT_TRUE(ST_Exists("guard-post"));
    EXPECT_FALSE(ST_Exists("well_2x"));
    Clip back;
    ASSERT_TRUE(ST_Load("guard-post", &back, &why)) << why;
    EXPECT_TRUE(back == c);
    EXPECT_FALSE(ST_Load("linked", &back, &why));
    EXPECT_NE(why.find("it is a symbolic link"), std::string::npos) << why;
    edtest::write_file(scratch.path + "/demo/stamps/broken.stamp", CL_Write(c).substr(0, 60));
    EXPECT_FALSE(ST_Load("broken", &back, &why));
    EXPECT_NE(why.find("broken.stamp: line"), std::string::npos) << why;
    EXPECT_TRUE(back == c);
}

// A schedule whose first entry is free takes its later entries into the piece and the paste.
TEST_F(Pieces, AScheduleWithAFreeFirstEntryIsTakenWhole) {
    OBJECT* g = first("guard", 15, 20);
    ASSERT_NE(g, nullptr);
    OB_ScheduleFree(g, 0);
    Clip c = guard_post();
    const ClipObject* held = nullptr;
    for (const ClipObject& o : c.objects)
        if (o.type == "guard" && o.parent < 0) held = &o;
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->schedule.size(), 1u) << "the entry after the free one was left out";
    EXPECT_EQ(held->schedule[0].hour, 20);
    EXPECT_EQ(held->schedule[0].minute, 30);
    EXPECT_EQ(held->schedule[0].function, "wander");
}

// A piece taken across the map's right and bottom edges holds the squares on the map only.
TEST_F(Pieces, APieceTakenAcrossTheEdgesEndsAtThem) {
    const int w = curmap->width, h = curmap->height;
    Clip c;
    ASSERT_TRUE(CL_Take(&c, w - 2, h - 3, 5, 6, nullptr));
    EXPECT_EQ(c.w, 2);
    EXPECT_EQ(c.h, 3);
    for (int r = 0; r < c.h; r++)
        for (int col = 0; col < c.w && col < 2; col++)
            EXPECT_EQ(c.tiles[(size_t)r * c.w + col], ReadMap(w - 2 + col, h - 3 + r));
}

// A paste of some layers leaves the others of the squares as they were.
TEST_F(Pieces, APasteOfSomeLayersLeavesTheOthers) {
    LY_Fill(LAYER_ROOF, 10, 10, 3, 3, 2);
    LY_Fill(LAYER_LIGHTS, 10, 10, 3, 3, 1);
    Clip c;
    ASSERT_TRUE(CL_Take(&c, 10, 10, 3, 3, nullptr));
    const int roof = ReadRoof(41, 41), light = ReadLight(41, 41);
    ASSERT_NE(roof, 2);
    ASSERT_NE(light, 1);
    CL_Paste(c, 40, 40, MC_TILES);
    EXPECT_EQ(ReadRoof(41, 41), roof);
    EXPECT_EQ(ReadLight(41, 41), light);
    EXPECT_EQ(ReadMap(41, 41), ReadMap(11, 11));
    // A RANDOM marker is pasted as one.
    BG_Fill(12, 12, 1, 1, RANDOM_TILE);
    ASSERT_TRUE(CL_Take(&c, 10, 10, 3, 3, nullptr));
    CL_Paste(c, 40, 40, MC_TILES);
    EXPECT_EQ(ReadMap(42, 42), RANDOM_TILE);
}

}  // namespace
