// The object file: exact blocks and their order, nesting, references, decorations, the whole map
// saved and loaded back byte for byte, the backup, and malformed files.
#include "tests/mapfiles/fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "mapfiles/mapfiles.h"
#include "resources/resources.h"
#include "support/support.h"
#include "world/world.h"

namespace {

const std::string kHead = std::string(MZ1_COOKIE) + "\n\n";

// Walks MasterList, which links contained objects as well as those on squares, so a chest holding
// a bag holding a coin counts as 3.
int count_objects() {
    int n = 0;
    for (OBJLIST* node = MasterList; node; node = node->next) n++;
    return n;
}

// Looks an object up by the number its block had in the file just loaded. Objects read from a
// decorative line have number 0 and cannot be told apart this way. Gives nullptr when no object
// has the number, so callers check it where the object might be absent.
OBJECT* find_id(int id) {
    for (OBJLIST* node = MasterList; node; node = node->next)
        if (node->ptr->save_id == id) return node->ptr;
    return nullptr;
}

// Counts direct contents and does not go down into them: a chest with a coin and a full bag gives
// 2, whatever the bag holds.
int pocket_size(OBJECT* o) {
    int n = 0;
    for (OBJECT* p = o->pocket; p; p = p->next) n++;
    return n;
}

}  // namespace

// Contents come before their container, so an "inside" line names a block further down the file.
// The loader therefore cannot nest an object while reading its block; it has to link by number
// once the container exists.
TEST_F(MapTest, ChestBagCoinAreWrittenInnermostFirstAndNestAgain) {
    make_map(8, 8);
    OBJECT* chest = put("chest", 5, 7);
    OBJECT* bag = put_in("bag", chest);
    put_in("coin", bag);
    ASSERT_EQ(save_z1("tst0001.mz1"), 1);
    // The coin gets number 1, the bag 2 and the chest 3. The contained ones carry "inside" with
    // the container's number in place of "at", because their square follows from the outermost
    // container.
    EXPECT_EQ(read("tst/tst0001.mz1"),
              kHead +
                  "\tobject 1\n\t\ttype coin\n\t\tinside 2\n\t\tcurdir 0\n\n"
                  "\tobject 2\n\t\ttype bag\n\t\tinside 3\n\t\tcurdir 0\n\n"
                  "\tobject 3\n\t\ttype chest\n\t\tat 5 7\n\t\tcurdir 0\n\n");

    fresh_world();
    make_map(8, 8);
    load_z1("tst0001.mz1");
    OBJECT* c = GetRawObjectBase(5, 7);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "chest");
    ASSERT_NE(c->pocket, nullptr);
    EXPECT_STREQ(c->pocket->name, "bag");
    EXPECT_EQ(c->pocket->parent, c);
    EXPECT_TRUE(c->pocket->flags & IS_FIXED);
    ASSERT_NE(c->pocket->pocket, nullptr);
    EXPECT_STREQ(c->pocket->pocket->name, "coin");
    EXPECT_EQ(c->pocket->pocket->x, 5);  // contents take their container's square
    EXPECT_EQ(c->pocket->pocket->y, 7);
    // Nothing may be left on the map's anchor list after a load: the objects have to hang on a
    // square or in a pocket.
    EXPECT_EQ(curmap->anchor->next, nullptr);
    EXPECT_EQ(count_objects(), 3);
    EXPECT_NE(out().find("    Nested Objects\n"), std::string::npos);
}

TEST_F(MapTest, ObjectBlocksHoldOnlyWhatDiffersFromTheTemplate) {
    make_map(8, 8);
    OBJECT* g = put("guard", 1, 2);
    ASSERT_EQ(save_z1("a.mz1"), 1);
    EXPECT_EQ(read("tst/a.mz1"), kHead + "\tobject 1\n\t\ttype guard\n\t\tat 1 2\n\t\tcurdir 0\n\n");

    // Only the speed (kept in maxstats) changed.
    g->maxstats->speed = 9;
    // The speed lives in maxstats but is written under the name stats->speed, next to the fields
    // that come from stats.
    ASSERT_EQ(save_z1("a.mz1"), 1);
    EXPECT_EQ(read("tst/a.mz1"),
              kHead + "\tobject 1\n\t\ttype guard\n\t\tat 1 2\n\t\tcurdir 0\n\t\tstats->speed 9\n\n");

    // A personal name "-" and an activity 0 are not written.
    g->maxstats->speed = 4;
    strcpy(g->personalname, "-");
    g->activity = 0;
    ASSERT_EQ(save_z1("a.mz1"), 1);
    EXPECT_EQ(read("tst/a.mz1"), kHead + "\tobject 1\n\t\ttype guard\n\t\tat 1 2\n\t\tcurdir 0\n\n");
}

// Gives the guard a value for each optional line, set in the same order as the lines come out, so
// the expected text fixes both the spelling and the order. The second half reads that text back
// into a new world.
TEST_F(MapTest, EveryLineIsWrittenInItsOrder) {
    make_map(8, 8);
    // Squares are written row by row, so the coin on row 0 becomes object 1 and the guard on row 1
    // object 2. That is why target, enemy, owner and the first schedule all come out as 1.
    OBJECT* coin = put("coin", 0, 0);
    OBJECT* g = put("guard", 3, 1);
    OB_SetDir(g, EAST, 1);
    g->z = 2;
    strcpy(g->personalname, "Bob the guard");
    g->target = coin;
    g->enemy = coin;
    g->tag = 5;
    g->activity = 1;
    SetLocation(g, "castle");
    g->light = 3;
    g->stats->hp = 7;
    g->stats->dex = 1;
    g->stats->str = 2;
    g->stats->intel = 3;
    g->stats->weight = 4;
    g->stats->quantity = 5;
    g->stats->armour = 6;
    g->stats->damage = 7;
    g->stats->tick = 8;
    g->stats->owner = coin;
    g->stats->karma = -1;
    g->stats->bulk = 9;
    g->stats->range = 10;
    g->maxstats->speed = 11;
    g->stats->level = 12;
    g->stats->radius = 13;
    // The eleven names all differ, so a function written or read under another's label shows up.
    // Horror takes "ho" because "h" is already used for hurt.
    const char* slots[] = {"u", "t", "k", "l", "s", "h", "i", "r", "w", "ho", "a"};
    strcpy(g->funcs->use, slots[0]);
    strcpy(g->funcs->talk, slots[1]);
    strcpy(g->funcs->kill, slots[2]);
    strcpy(g->funcs->look, slots[3]);
    strcpy(g->funcs->stand, slots[4]);
    strcpy(g->funcs->hurt, slots[5]);
    strcpy(g->funcs->init, slots[6]);
    strcpy(g->funcs->resurrect, slots[7]);
    strcpy(g->funcs->wield, slots[8]);
    strcpy(g->funcs->horror, slots[9]);
    strcpy(g->funcs->attack, slots[10]);
    // Entries 0 and 2 are filled and entry 1 is left free. The file holds lines for filled entries
    // only, so the gap is not kept and the hour 20 entry comes back as entry 1.
    OB_ScheduleToWrite(g)[0] = SCHEDULE{0, 8, 30, "wander", 0, coin};
    OB_ScheduleToWrite(g)[2] = SCHEDULE{0, 20, 5, "sleep", 1, nullptr};
    ASSERT_EQ(save_z1("a.mz1"), 1);
    EXPECT_EQ(read("tst/a.mz1"),
              kHead + "\tobject 1\n\t\ttype coin\n\t\tat 0 0\n\t\tcurdir 0\n\n"
                      "\tobject 2\n\t\ttype guard\n\t\tat 3 1\n\t\tcurdir 3\n\t\tz 2\n\t\tname Bob the guard\n"
                      "\t\ttarget 1\n\t\tenemy 1\n\t\ttag 5\n\t\tactivity sleep\n\t\tlabels->location castle\n"
                      "\t\tlight 3\n\t\tstats->hp 7\n\t\tstats->dex 1\n\t\tstats->str 2\n\t\tstats->intel 3\n"
                      "\t\tstats->weight 4\n\t\tstats->quantity 5\n\t\tstats->armour 6\n\t\tstats->damage 7\n"
                      "\t\tstats->tick 8\n\t\tstats->owner 1\n\t\tstats->karma -1\n\t\tstats->bulk 9\n"
                      "\t\tstats->range 10\n\t\tstats->speed 11\n\t\tstats->level 12\n\t\tstats->radius 13\n"
                      "\t\tfuncs->use u\n\t\tfuncs->talk t\n\t\tfuncs->kill k\n\t\tfuncs->look l\n"
                      "\t\tfuncs->stand s\n\t\tfuncs->hurt h\n\t\tfuncs->init i\n\t\tfuncs->resurrect r\n"
                      "\t\tfuncs->wield w\n\t\tfuncs->horror ho\n\t\tfuncs->attack a\n"
                      "\t\tschedule 8 30 wander 1\n\t\tschedule 20 5 sleep 0\n\n");

    // Read back, every field is there again and the numbers name the same objects.
    fresh_world();
    make_map(8, 8);
    load_z1("a.mz1");
    OBJECT* c = GetRawObjectBase(0, 0);
    OBJECT* r = GetRawObjectBase(3, 1);
    ASSERT_TRUE(c && r);
    EXPECT_EQ(r->curdir, EAST);
    EXPECT_EQ(r->z, 2);
    EXPECT_STREQ(r->personalname, "Bob the guard");
    EXPECT_EQ(r->target, c);
    EXPECT_EQ(r->enemy, c);
    EXPECT_EQ(r->stats->owner, c);
    EXPECT_EQ(r->tag, 5);
    EXPECT_EQ(r->activity, 1);
    ASSERT_NE(r->labels->location, nullptr);
    EXPECT_STREQ(r->labels->location, "castle");
    EXPECT_EQ(r->stats->hp, 7);
    // No line holds oldhp; the loader sets it from the hit points it read, here 7.
    EXPECT_EQ(r->user->oldhp, 7);
    EXPECT_EQ(r->maxstats->speed, 11);
    EXPECT_EQ(r->stats->karma, -1);
    EXPECT_STREQ(r->funcs->talk, "t");
    EXPECT_EQ(r->funcs->tcache, 1);
    EXPECT_STREQ(r->funcs->horror, "ho");
    EXPECT_EQ(r->schedule[0].hour, 8);
    EXPECT_EQ(r->schedule[0].target, c);
    // The schedule line stores the function by name, so the loader has to find its number again:
    // "wander" gives 0, as it was set before saving.
    EXPECT_EQ(r->schedule[0].call, 0);
    EXPECT_EQ(r->schedule[1].hour, 20);  // the first free entry
    EXPECT_STREQ(r->schedule[1].vrm, "sleep");
    EXPECT_EQ(r->schedule[1].target, nullptr);
    // No line says that an object is active. A guard loaded with an activity has to be put on
    // ActiveList by the loader.
    EXPECT_TRUE(ML_InList(&ActiveList, r));
}

// Fills the tile, roof, light and object data with uneven values, saves as map 1, loads it, saves
// as map 2 and compares the files byte for byte. The checks between the two saves matter too,
// since data lost on both sides alike could still give equal files.
TEST_F(MapTest, WholeMapRoundTripsByteForByte) {
    make_map(16, 12);
    // Every third tile is 0xFFFF and the others are 0 or 1 by the parity of their index: 0, 1,
    // 0xFFFF, 1, 0, 0xFFFF and so on. A shift by one tile or a swapped byte order on one side
    // would change the pattern.
    for (int i = 0; i < 16 * 12; i++) curmap->tiles[i] = (uint16_t)(i % 3 == 2 ? 0xFFFF : i % 2);
    curmap->north = 2;
    curmap->east = 3;
    curmap->reserved[0] = 0xAB;
    curmap->roof[5] = 1;
    // The last square of the map, index 191, catches a roof table that is written or read one
    // entry short.
    curmap->roof[16 * 12 - 1] = 2;
    curmap->light[17] = 3;
    OBJECT* chest = put("chest", 4, 4);
    OBJECT* bag = put_in("bag", chest);
    OBJECT* coin1 = put_in("coin", bag);
    put_in("coin", bag);
    put_in("coin", chest);
    OBJECT* g = put("guard", 6, 2);
    OBJECT* g2 = put("guard", 6, 2);
    // Two guards on one square point at each other. Whichever block comes first refers to a later
    // one, so references can only be resolved after all blocks are read. The load must also keep
    // the order on the square, or a->target would not be a->next below.
    g->target = g2;
    g2->enemy = g;
    g->stats->owner = coin1;
    // The same kind of pair across nesting: a guard on a square and a coin two containers deep own
    // each other.
    coin1->stats->owner = g;
    OB_ScheduleToWrite(g)[0] = SCHEDULE{0, 9, 0, "guard_post", 2, chest};
    g->activity = 2;
    strcpy(g->personalname, "Ann");
    put("bush", 10, 11);
    put("bush", 0, 0);
    OBJECT* bush = GetRawObjectBase(0, 0);
    // One bush is made compact and the other is left as put made it. Both must be written as
    // decorative lines.
    ShrinkDecor(bush);
    ASSERT_EQ(SaveMapFiles(1), 1);
    std::string mz1 = read("tst/tst0001.mz1");
    EXPECT_NE(mz1.find("\tdecorative bush at 10 11\n\n"), std::string::npos);
    EXPECT_NE(mz1.find("\tdecorative bush at 0 0\n\n"), std::string::npos);

    fresh_world();
    LoadMap(1);
    EXPECT_EQ(curmap->width, 16);
    // One chest, one bag, three coins, two guards and two bushes make 9.
    EXPECT_EQ(count_objects(), 9);
    OBJECT* c = GetRawObjectBase(4, 4);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(pocket_size(c), 2);
    // The first thing in the chest's pocket must still be the bag, so the order inside a container
    // is kept as well as the contents.
    EXPECT_EQ(pocket_size(c->pocket), 2);
    OBJECT* d = GetRawObjectBase(10, 11);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->user->decor_state, 2);
    // A decorative line carries no number, so the object read from it has none.
    EXPECT_EQ(d->save_id, 0);
    OBJECT* a = GetRawObjectBase(6, 2);
    ASSERT_TRUE(a && a->next);
    EXPECT_EQ(a->target, a->next);
    EXPECT_EQ(a->next->enemy, a);
    EXPECT_EQ(a->stats->owner, c->pocket->pocket);
    EXPECT_EQ(c->pocket->pocket->stats->owner, a);
    EXPECT_EQ(a->schedule[0].target, c);
    EXPECT_EQ(curmap->roof[16 * 12 - 1], 2);
    EXPECT_EQ(curmap->light[17], 3);
    // Searching from the front and from the back gives the same position, so the object inits are
    // not announced twice in one load.
    EXPECT_EQ(out().find("Run Object Inits\n"), out().rfind("Run Object Inits\n"));

    // Saved under another map number so that the files of the first save stay in place for the
    // comparison.
    ASSERT_EQ(SaveMapFiles(2), 1);
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"})
        EXPECT_EQ(read(std::string("tst/tst0002") + ext), read(std::string("tst/tst0001") + ext)) << ext;
    EXPECT_EQ(read("tst/tst0002.mz1"), mz1);
}

// A decoration written as a "decorative" line has no number and keeps nothing but its type and
// square: one that another object refers to, or that holds a tag, a direction or contents, is
// written as an object block; read back, a block is an ordinary object and is written as one again.
static int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    // Goes on one character after the start of the last match, not after its end, so overlapping
    // matches would be counted too.
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

// Seven compact bushes stand in a row. Bushes 0 to 3 are each referred to in one way (target,
// enemy, owner, schedule), bush 4 has a tag and bush 5 a direction. Each has one reason alone to
// need a block, so a reason the writer overlooks turns exactly one block into a line.
TEST_F(MapTest, DecorationsTheLineCannotHoldAreWrittenAsBlocks) {
    make_map(8, 8);
    OBJECT* g = put("guard", 1, 1);
    OBJECT* d[7];
    for (int i = 0; i < 7; i++) {
        d[i] = put("bush", i, 3);
        ShrinkDecor(d[i]);
        ASSERT_EQ(d[i]->user->decor_state, 2);
    }
    g->target = d[0];
    g->enemy = d[1];
    g->stats->owner = d[2];
    OB_ScheduleToWrite(g)[0] = SCHEDULE{0, 9, 0, "guard_post", 2, d[3]};
    d[4]->tag = 8;
    OB_SetDir(d[5], EAST, 1);
    // d[6] is untouched. A reference from the cut-and-paste buffer is not saved.
    OBJECT* held = put("guard", 7, 7);
    // Moves the guard by hand from its square list into the pocket of limbo, the cut-and-paste
    // buffer. The list index is x plus the row offset ytab[y]. The parent must be set as well, so
    // that the object knows it is held there.
    LL_Remove(&curmap->objects[7 + ytab[7]], held);
    LL_Add(&limbo.pocket, held);
    held->parent = &limbo;
    // The held guard gets no block, so its target must not force bush 6 into one.
    held->target = d[6];

    ASSERT_EQ(save_z1("d.mz1"), 1);
    std::string mz1 = read("tst/d.mz1");
    std::string bush = "\t\ttype bush\n";
    // The guard on row 1 is object 1 and the bushes on row 3 follow as 2 to 7. The decorative
    // lines come after all the blocks and use up no number.
    EXPECT_EQ(mz1, kHead +
                       "\tobject 1\n\t\ttype guard\n\t\tat 1 1\n\t\tcurdir 0\n\t\ttarget 2\n\t\tenemy 3\n"
                       "\t\tstats->owner 4\n\t\tschedule 9 0 guard_post 5\n\n"
                       "\tobject 2\n" + bush + "\t\tat 0 3\n\t\tcurdir 0\n\n"
                       "\tobject 3\n" + bush + "\t\tat 1 3\n\t\tcurdir 0\n\n"
                       "\tobject 4\n" + bush + "\t\tat 2 3\n\t\tcurdir 0\n\n"
                       "\tobject 5\n" + bush + "\t\tat 3 3\n\t\tcurdir 0\n\n"
                       "\tobject 6\n" + bush + "\t\tat 4 3\n\t\tcurdir 0\n\t\ttag 8\n\n"
                       "\tobject 7\n" + bush + "\t\tat 5 3\n\t\tcurdir 3\n\n"
                       "\tdecorative bush at 6 3\n\n");
    // Empties the buffer by hand before the world is made anew, so that limbo does not go on
    // holding an object of the old one.
    LL_Remove(&limbo.pocket, held);
    held->parent = nullptr;

    fresh_world();
    make_map(8, 8);
    write("tst/tst0001.mz1", mz1);
    load_z1("tst0001.mz1");
    OBJECT* guard = find_id(1);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->target, find_id(2));
    EXPECT_EQ(guard->enemy, find_id(3));
    EXPECT_EQ(guard->stats->owner, find_id(4));
    EXPECT_EQ(guard->schedule[0].target, find_id(5));
    for (int id = 2; id <= 7; id++) {
        ASSERT_NE(find_id(id), nullptr) << id;
        // State 0 marks an ordinary object. Coming from a block is what makes it one, even for a
        // bush with nothing special left about it.
        EXPECT_EQ(find_id(id)->user->decor_state, 0) << id;
    }
    EXPECT_EQ(GetRawObjectBase(6, 3)->user->decor_state, 2);
    // Nothing refers to them any more: they stay blocks all the same.
    guard->target = guard->enemy = guard->stats->owner = nullptr;
    ASSERT_EQ(save_z1("e.mz1"), 1);
    std::string again = read("tst/e.mz1");
    // With the references cleared, bushes 2 to 5 no longer have a reason to need a number, yet all
    // six blocks are written again. A file therefore does not change its form because something
    // else in the map was edited.
    EXPECT_EQ(occurrences(again, "\t\ttype bush\n"), 6) << again;
    EXPECT_EQ(occurrences(again, "\tdecorative bush at 6 3\n"), 1) << again;
}

TEST_F(MapTest, SavingKeepsOneBackupAndNeverLosesTheObjectFile) {
    make_map(4, 4);
    put("coin", 1, 1);
    ASSERT_EQ(SaveMapFiles(1), 1);
    // The first save finds no older object file, so there is nothing to keep as a backup.
    EXPECT_FALSE(exists("tst/tst0001.bak"));
    std::string first = read("tst/tst0001.mz1");
    put("guard", 2, 2);
    ASSERT_EQ(SaveMapFiles(1), 1);
    std::string second = read("tst/tst0001.mz1");
    EXPECT_EQ(read("tst/tst0001.bak"), first);
    EXPECT_NE(second, first);
    put("guard", 3, 3);
    ASSERT_EQ(SaveMapFiles(1), 1);
    // After the third save the backup holds the second file and the first is gone: one generation
    // is kept, replaced at each successful save.
    EXPECT_EQ(read("tst/tst0001.bak"), second);

    // A failing object file save reports it and leaves the object file and its backup alone.
    std::string third = read("tst/tst0001.mz1");
    // Writing to /dev/full fails with "no space left". The saver writes to this .tmp name first
    // and replaces the real file only on success, so the link makes the save fail after opening.
    // The link must carry the exact temporary name, or the save would go through.
    ASSERT_EQ(symlink("/dev/full", "tst/tst0001.mz1.tmp"), 0);
    // Makes the map differ from the saved file, so a save that went through after all would be
    // seen in the comparison.
    put("coin", 0, 0);
    EXPECT_EQ(save_z1("tst0001.mz1"), 0);
    EXPECT_EQ(read("tst/tst0001.mz1"), third);
    EXPECT_EQ(read("tst/tst0001.bak"), second);
    // Here the directory does not exist, so the file cannot even be opened. That too is reported
    // by a result of 0 and does not stop the program.
    EXPECT_EQ(save_z1("nowhere/x.mz1"), 0);
}

TEST_F(MapTest, ObjectFileWithoutObjectsIsAMapWithoutObjects) {
    make_map(4, 4);
    ASSERT_EQ(save_z1("tst0001.mz1"), 1);
    EXPECT_EQ(read("tst/tst0001.mz1"), kHead);
    // A file with nothing after the head is complete and valid: it loads without a prompt, an
    // object or a fault being counted.
    load_z1("tst0001.mz1");
    EXPECT_EQ(MasterList, nullptr);
    EXPECT_EQ(buggy, 0);
}

TEST_F(MapTest, MissingObjectFileAsksToCreateIt) {
    make_map(4, 4);
    // The key is queued before the load because the loader waits for an answer. Y carries on with
    // an empty map.
    keys() = {'Y'};
    load_z1("tst0001.mz1");
    EXPECT_EQ(MasterList, nullptr);
    EXPECT_EQ(said(), "<cls>Could not find file 'tst0001.mz1'\nHit Y to create a new file, or any other key to exit.\n");
    // Any other key ends the program with status 1, which stop_of catches so that the test can
    // look at it.
    keys() = {'n'};
    EXPECT_EQ(stop_of([] { load_z1("tst0001.mz1"); }).status, 1);
}

TEST_F(MapTest, ObjectFileFatalErrors) {
    make_map(4, 4);
    // A wrong first line stops the load. The message quotes that line, and the boot log gets the
    // lines of the file in square brackets, so that one can see what the file really is.
    write("tst/tst0001.mz1", "On Wed 18 Feb 1998 a B-1B was murdered\nsecond line\n");
    Stop s = stop_of([] { load_z1("tst0001.mz1"); });
    EXPECT_EQ(s.message, "load_mz1: file does not contain the right cookie");
    EXPECT_EQ(s.detail, "tst/tst0001.mz1: On Wed 18 Feb 1998 a B-1B was murdered");
    EXPECT_NE(bootlog().find("[On Wed 18 Feb 1998 a B-1B was murdered]\n[second line]\n"), std::string::npos);
    recover();

    // An empty file, one that begins with an empty line, and a directory: each named, with what is wrong.
    write("tst/tst0001.mz1", "");
    s = stop_of([] { load_z1("tst0001.mz1"); });
    EXPECT_EQ(s.message, "load_mz1: file does not contain the right cookie");
    EXPECT_EQ(s.detail, "tst/tst0001.mz1 is empty");
    recover();
    write("tst/tst0001.mz1", "\n" + kHead);
    s = stop_of([] { load_z1("tst0001.mz1"); });
    EXPECT_EQ(s.detail, "tst/tst0001.mz1 begins with an empty line");
    recover();
    remove("tst/tst0001.mz1");
    // A directory can sit under the file's name. It must be told apart from a file with a bad
    // cookie and from a missing file, which would ask to create one. It is taken away again with
    // rmdir below so that the next write can use the name.
    ASSERT_EQ(mkdir("tst/tst0001.mz1", 0755), 0);
    s = stop_of([] { load_z1("tst0001.mz1"); });
    EXPECT_EQ(s.message, "Could not open text file:");
    EXPECT_EQ(s.detail, "tst/tst0001.mz1 is a directory, not a file");
    EXPECT_EQ(MasterList, nullptr);
    rmdir("tst/tst0001.mz1");
    recover();

    // An unknown type in an object block is fatal. An unknown type in a decorative line is not:
    // the "decorations" case of the next test loads past it.
    write("tst/tst0001.mz1", kHead + "\tobject 1\n\t\ttype dragon\n");
    s = stop_of([] { load_z1("tst0001.mz1"); });
    EXPECT_EQ(s.message, "Load_Z1: Could not find this name in 'section: character'!");
    EXPECT_EQ(s.detail, "dragon");
    recover();

    // The lookup by number needs its index. With the index stopped, a call must end with a clear
    // message instead of searching in nothing.
    fastfind_id_stop();
    s = stop_of([] { FastFind_ID(3); });
    EXPECT_EQ(s.message, "FastFind_ID called before FastFind_ID_start");
}

// Malformed object files: each loads without a crash or an endless loop, and the map can be saved
// again afterwards.
TEST_F(MapTest, MalformedObjectFiles) {
    struct Case {
        const char* name;
        std::string body;
        const char* bug;  // expected in the boot log
        void (*check)();
    };
    Case cases[] = {
        {"square outside the map", "\tobject 1\n\t\ttype coin\n\t\tat 50 2\n",
         "BUG: load_mz1: object 1 at 50,2 is outside the map in file tst0001.mz1 at line 4\n",
         [] {
             // The coin is kept, not dropped. Each coordinate is brought to the nearest one on the
             // 4 by 4 map, so 50,2 becomes 3,2.
             ASSERT_EQ(count_objects(), 1);
             EXPECT_EQ(curmap->anchor->next, nullptr);
             EXPECT_EQ(GetRawObjectBase(3, 2), MasterList->ptr);
         }},
        {"square one past the edge", "\tobject 1\n\t\ttype coin\n\t\tat 4 2\n",
         "BUG: load_mz1: object 1 at 4,2 is outside the map in file tst0001.mz1 at line 4\n",
         [] { EXPECT_EQ(GetRawObjectBase(3, 2), MasterList->ptr); }},
        {"a number between the numbers of the file",
         "\tobject 1\n\t\ttype guard\n\t\tat 1 1\n\t\ttarget 3\n\n\tobject 5\n\t\ttype coin\n\t\tat 2 2\n",
         "BUG: load_mz1: object 1 refers to object 3 as its target, but there is no object 3 in file tst0001.mz1",
         [] { EXPECT_EQ(find_id(1)->target, nullptr) << "another object taken for number 3"; }},
        {"inside itself", "\tobject 1\n\t\ttype bag\n\t\tinside 1\n",
         "BUG: load_mz1: bag [1] would end up inside itself through 1\n",
         [] {
             // The link to itself is refused, so the bag's pocket stays empty. Left with no
             // container, the bag goes to square 0,0.
             EXPECT_EQ(MasterList->ptr->pocket, nullptr);
             EXPECT_EQ(GetRawObjectBase(0, 0), MasterList->ptr);
         }},
        {"inside each other",
         "\tobject 1\n\t\ttype bag\n\t\tinside 2\n\n\tobject 2\n\t\ttype bag\n\t\tinside 1\n",
         "BUG: load_mz1: bag [2] would end up inside itself through 1\n",
         [] {
             // Bag 1 goes into bag 2 first. Putting 2 into 1 would then close the ring, so that
             // link alone is refused and bag 2 lands on 0,0 with bag 1 still inside it.
             OBJECT* a = find_id(1);
             OBJECT* b = find_id(2);
             EXPECT_EQ(a->parent, b);
             EXPECT_EQ(b->parent, nullptr);
             EXPECT_EQ(GetRawObjectBase(0, 0), b);
         }},
        {"unknown container", "\tobject 1\n\t\ttype coin\n\t\tinside 12\n",
         "BUG: coin [1] has an identity crisis\nBUG:   (moved to square 0,0)\n",
         [] { EXPECT_EQ(GetRawObjectBase(0, 0), find_id(1)); }},
        {"lines before the first object", "\t\ttype coin\n\t\tat 1 1\n\tobject 1\n\t\ttype coin\n\t\tat 2 2\n",
         "BUG: load_mz1: 'type coin' belongs to no object in file tst0001.mz1 at line 2\n",
         [] {
             // Lines ahead of the first object line are skipped one by one. The coin they describe
             // must not appear on 1,1 or alter object 1.
             EXPECT_EQ(count_objects(), 1);
             EXPECT_EQ(GetRawObjectBase(1, 1), nullptr);
             EXPECT_NE(GetRawObjectBase(2, 2), nullptr);
         }},
        {"numbers naming no object",
         "\tobject 1\n\t\ttype guard\n\t\tat 1 1\n\t\ttarget 99\n\t\tenemy 98\n\t\tstats->owner 97\n"
         "\t\tschedule 1 2 wander 96\n",
         nullptr,
         [] {
             OBJECT* g = find_id(1);
             EXPECT_EQ(g->target, nullptr);
             EXPECT_EQ(g->enemy, nullptr);
             EXPECT_EQ(g->stats->owner, nullptr);
             // A schedule entry whose target does not exist is kept with its hour and loses only
             // the target.
             EXPECT_EQ(g->schedule[0].hour, 1);
             EXPECT_EQ(g->schedule[0].target, nullptr);
         }},
        {"object without a type", "\tobject 1\n\t\tat 1 1\n\t\ttag 4\n\n\tobject 2\n\t\ttype coin\n\t\tat 1 1\n",
         "BUG: load_mz1: object 1 has no type in file tst0001.mz1 at line 2\n",
         [] {
             // An object that never gets a type is left out. Its square and tag must not pass to
             // object 2, which stands alone on the same square.
             EXPECT_EQ(count_objects(), 1);
             ASSERT_NE(GetRawObjectBase(1, 1), nullptr);
             EXPECT_EQ(GetRawObjectBase(1, 1)->save_id, 2);
             EXPECT_EQ(GetRawObjectBase(1, 1)->next, nullptr);
         }},
        {"placed twice", "\tobject 1\n\t\ttype coin\n\t\tat 1 1\n\t\tat 2 2\n",
         "BUG: load_mz1: object 1 is placed a second time in file tst0001.mz1 at line 5\n",
         [] {
             // The first place counts and the second "at" is ignored. Taking both would link one
             // object into two square lists.
             OBJECT* c = find_id(1);
             EXPECT_EQ(GetRawObjectBase(1, 1), c);
             EXPECT_EQ(GetRawObjectBase(2, 2), nullptr);
             EXPECT_EQ(c->x, 1);
             EXPECT_EQ(c->y, 1);
         }},
        {"placed twice without a type",
         "\tobject 1\n\t\tat 1 1\n\t\tat 2 2\n\n\tobject 2\n\t\ttype coin\n\t\tat 1 1\n",
         "BUG: load_mz1: object 1 has no type in file tst0001.mz1 at line 2\n",
         [] {
             EXPECT_EQ(count_objects(), 1);
             EXPECT_EQ(GetRawObjectBase(1, 1), find_id(2));
             EXPECT_EQ(GetRawObjectBase(1, 1)->next, nullptr);
         }},
        {"schedule of an object without a type",
         "\tobject 1\n\t\tschedule 6 0 wander 2\n\n\tobject 2\n\t\ttype guard\n\t\tat 1 1\n",
         "BUG: load_mz1: object 1 has no type in file tst0001.mz1 at line 2\n",
         [] {
             EXPECT_EQ(count_objects(), 1);
             // The schedule line of the dropped object must not end up on the guard that follows,
             // so the guard's first entry is still free.
             EXPECT_EQ(find_id(2)->schedule[0].hour, SCHEDULE_FREE);
         }},
        {"decorations", "\tdecorative dragon at 1 1\n\n\tdecorative bush at 2 3\n\t\ttag 5\n\tdecorative bush at 9 9\n",
         "BUG: load_mz1: 'tag 5' belongs to no object in file tst0001.mz1 at line 5\n",
         [] {
             // The dragon is skipped and both bushes are kept. The tag line after a decorative
             // line belongs to no object, because such a line opens no block that could take
             // fields.
             EXPECT_EQ(count_objects(), 2);
             OBJECT* d = GetRawObjectBase(2, 3);
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(d->user->decor_state, 2);
             EXPECT_EQ(d->tag, 0);
             EXPECT_EQ(GetRawObjectBase(1, 1), nullptr);
             EXPECT_NE(GetRawObjectBase(3, 3), nullptr);  // 9,9 is off the map: the nearest square
         }},
        {"frames the sequence lacks",
         "\tobject 1\n\t\ttype chest\n\t\tat 1 1\n\t\tsequence 40 1 1\n\n"
         "\tobject 2\n\t\ttype chest\n\t\tat 2 2\n\t\tsequence -3 1 1\n",
         "BUG: load_mz1: frame -3 is not in the sequence in file tst0001.mz1 at line 10\n",
         [] {
             // Frame 40 is too high and frame -3 too low for the chest's sequence. Both fall back
             // to frame 0 and the chests themselves stay.
             EXPECT_EQ(GetRawObjectBase(1, 1)->sptr, 0);
             EXPECT_EQ(GetRawObjectBase(2, 2)->sptr, 0);
         }},
        {"bad direction and number 0", "\tobject 0\n\t\ttype chest\n\t\tat 0 0\n\t\tcurdir 7\n\t\ttarget 0\n",
         "BUG: load_mz1: bad direction in file tst0001.mz1 at line 5\n",
         [] {
             // Neither the number 0 nor the direction 7 loses the object: it stands on its square
             // facing direction 0.
             EXPECT_NE(GetRawObjectBase(0, 0), nullptr);
             EXPECT_EQ(GetRawObjectBase(0, 0)->curdir, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_world();
        make_map(4, 4);
        write("tst/tst0001.mz1", kHead + c.body);
        // The boot log runs on from case to case, so its length is kept here and the search starts
        // from it. Otherwise a message from an earlier case could satisfy this one.
        size_t logged = bootlog().size();
        // A stop counts as a failure of this case alone: it is recorded, the state is recovered
        // and the remaining cases still run. The checks are skipped because the map may be half
        // loaded.
        try {
            load_z1("tst0001.mz1");
        } catch (const Stop& s) {
            ADD_FAILURE() << "stopped: " << s.message << " / " << s.detail;
            recover();
            continue;
        }
        if (c.bug) {
            EXPECT_NE(bootlog().find(c.bug, logged), std::string::npos) << bootlog().substr(logged);
        }
        c.check();
        EXPECT_EQ(curmap->anchor->next, nullptr);  // every object is somewhere the file can hold
        EXPECT_EQ(save_z1("again.mz1"), 1);
    }
    // These messages come in addition to the one each case names, so they are looked for in the
    // whole log after the loop. The first belongs to "unknown container", the other two to "bad
    // direction and number 0".
    EXPECT_NE(bootlog().find("Oh shit!  coin is orphaned.  ID = 1 Parent = 12\n"), std::string::npos);
    EXPECT_NE(bootlog().find("BUG: load_mz1: object saveid = 0 in file tst0001.mz1 at line 2\n"),
              std::string::npos);
    EXPECT_NE(bootlog().find("BUG: load_mz1: object target = Null in file tst0001.mz1 at line 6\n"),
              std::string::npos);
}

TEST_F(MapTest, ScheduleLineIntoAFullTimetableIsIgnored) {
    make_map(4, 4);
    std::string body = "\tobject 1\n\t\ttype guard\n\t\tat 1 1\n";
    // Writes 25 lines with hours 0 to 24 for a timetable of 24 entries. The hour equals the line's
    // index, so the dropped line can be recognised as hour 24. The final 0 stands for no target.
    for (int i = 0; i < 25; i++) body += "\t\tschedule " + std::to_string(i) + " 0 wander 0\n";
    write("tst/tst0001.mz1", kHead + body);
    load_z1("tst0001.mz1");
    OBJECT* g = find_id(1);
    for (int i = 0; i < 24; i++) EXPECT_EQ(g->schedule[i].hour, i);
    ASSERT_EQ(save_z1("b.mz1"), 1);
    std::string saved = read("tst/b.mz1");
    EXPECT_EQ(saved.find("schedule 24 "), std::string::npos);
    // Every entry of the full timetable is written, the last one too.
    for (int i = 0; i < 24; i++)
        EXPECT_NE(saved.find("\t\tschedule " + std::to_string(i) + " 0 wander 0\n"), std::string::npos) << i << saved;
}

// A decoration that holds objects is written as a block with its contents (the one-line form has
// no room for them), and loads back holding them.
TEST_F(MapTest, ADecorationHoldingObjectsIsWrittenAsABlockWithThem) {
    make_map(4, 4);
    OBJECT* bush = put("bush", 2, 1);
    // The bush counts as a decoration as soon as it is put down, without ShrinkDecor, so it is the
    // coin alone that makes it need a block.
    ASSERT_NE(bush->user->decor_state, 0);
    put_in("coin", bush);
    ASSERT_EQ(save_z1("p.mz1"), 1);
    std::string mz1 = read("tst/p.mz1");
    EXPECT_EQ(mz1, kHead +
                       "\tobject 1\n\t\ttype coin\n\t\tinside 2\n\t\tcurdir 0\n\n"
                       "\tobject 2\n\t\ttype bush\n\t\tat 2 1\n\t\tcurdir 0\n\n");
    fresh_world();
    make_map(4, 4);
    write("tst/tst0001.mz1", mz1);
    load_z1("tst0001.mz1");
    OBJECT* again = GetRawObjectBase(2, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(pocket_size(again), 1);
}

TEST_F(MapTest, CompactDecorationInAContainerIsWrittenWithoutItsFixedName) {
    make_map(4, 4);
    OBJECT* chest = put("chest", 3, 3);
    OBJECT* bush = put_in("bush", chest);
    // A decorative line can give only a square, and this bush lies in a chest, so even a compact
    // one needs a block with an "inside" line. That block must carry no name line.
    ShrinkDecor(bush);
    ASSERT_EQ(bush->user->decor_state, 2);
    ASSERT_EQ(save_z1("c.mz1"), 1);
    EXPECT_EQ(read("tst/c.mz1"), kHead +
                                     "\tobject 1\n\t\ttype bush\n\t\tinside 2\n\t\tcurdir 0\n\n"
                                     "\tobject 2\n\t\ttype chest\n\t\tat 3 3\n\t\tcurdir 0\n\n");
}

// Objects the file cannot place (a square off the map, a container that does not exist, two
// containers inside each other, no place at all) are kept where the designer can see them, said
// in the boot log, listed for the editor, and saved: the saved file places every one and loads
// again without a fault.
TEST_F(MapTest, ObjectsTheFileCannotPlaceAreKeptListedAndSaved) {
    make_map(8, 8);
    // The list counts lines from 1, the Bug lines from 0 (the cookie).
    write("tst/tst0001.mz1", kHead +
                                 "\tobject 1\n\t\ttype coin\n\t\tat 20 3\n\n"            // line 3
                                 "\tobject 2\n\t\ttype coin\n\t\tinside 12\n\n"          // line 7
                                 "\tobject 3\n\t\ttype bag\n\t\tinside 4\n\n"            // line 11
                                 "\tobject 4\n\t\ttype bag\n\t\tinside 3\n\n"            // line 15
                                 "\tobject 5\n\t\ttype guard\n\t\tat -2 9\n\t\ttag 6\n\n" // line 19
                                 "\tobject 6\n\t\ttype chest\n\t\tat 2 2\n\n"            // line 24
                                 "\tobject 7\n\t\ttype coin\n\t\ttag 2\n\n"              // line 28
                                 "\tdecorative bush at 9 12\n");                        // line 32
    load_z1("tst0001.mz1");
    std::string log = bootlog();
    for (const char* bug : {
             "BUG: load_mz1: object 1 at 20,3 is outside the map in file tst0001.mz1 at line 4\n",
             "BUG: load_mz1: decoration bush outside the map at 9,12 in file tst0001.mz1 at line 31\n"
             "BUG:   (moved to square 7,7, the nearest square of the map)\n",
             "BUG: coin [1] has an identity crisis\nBUG:   (moved to square 7,3, the nearest square of the map)\n",
             "BUG: coin [2] has an identity crisis\nBUG:   (moved to square 0,0)\n",
             "BUG: load_mz1: bag [4] would end up inside itself through 3\n"
             "Oh shit!  bag is orphaned.  ID = 4 Parent = 3\nBUG: bag [4] has an identity crisis\nBUG:   (moved to square 0,0)\n",
             "BUG: guard [5] has an identity crisis\nBUG:   (moved to square 0,7, the nearest square of the map)\n",
             "BUG: coin [7] has an identity crisis\nBUG:   (moved to square 0,0)\n",
         })
        EXPECT_NE(log.find(bug), std::string::npos) << bug << log;
    // The moved decoration is listed first although its line is the last in the file; the objects
    // follow in file order. Each coordinate is limited to 0 to 7 separately: 20,3 becomes 7,3,
    // -2,9 becomes 0,7 and 9,12 becomes 7,7. Bag 3 and the chest are not listed, since they are
    // where the file says.
    EXPECT_NE(out().find("6 objects of tst0001.mz1 could not be put where the file says and were moved:\n"
                         "    line 32: bush, at 9,12 (off the map): now on 7,7\n"
                         "    line 3: coin [1], at 20,3 (off the map): now on 7,3\n"
                         "    line 7: coin [2], inside 12 (no such object): now on 0,0\n"
                         "    line 15: bag [4], inside 3 (which is inside it): now on 0,0\n"
                         "    line 19: guard [5] tag 6, at -2,9 (off the map): now on 0,7\n"
                         "    line 28: coin [7] tag 2, on no square, in no container: now on 0,0\n"),
              std::string::npos)
        << out();
    ASSERT_EQ(MZ1_MovedCount(), 6);
    // The list is indexed from 0 with the bush as entry 0, so entry 3 is bag 4, entry 4 the guard
    // and entry 5 the last coin. An index equal to the count gives nullptr.
    EXPECT_EQ(MZ1_Moved(3)->obj, find_id(4));
    EXPECT_EQ(MZ1_Moved(3)->reason, MZ1_LOOP);
    EXPECT_EQ(MZ1_Moved(4)->reason, MZ1_OFF_MAP);
    // An object with no place line at all gets the same reason as one whose container is missing.
    EXPECT_EQ(MZ1_Moved(5)->reason, MZ1_NO_CONTAINER);
    EXPECT_EQ(MZ1_Moved(6), nullptr);
    EXPECT_EQ(find_id(3)->parent, find_id(4));  // the loop is broken once: bag 3 stays in bag 4
    EXPECT_EQ(curmap->anchor->next, nullptr);

    ASSERT_EQ(save_z1("tst0001.mz1"), 1);
    // Numbers are given anew by place. Square 0,0 comes first with coin 2, then bag 3 inside bag
    // 4, then coin 7, which become 1, 2, 3 and 4. The chest, the coin on 7,3 and the guard on 0,7
    // follow row by row.
    const std::string saved = kHead +
                              "\tobject 1\n\t\ttype coin\n\t\tat 0 0\n\t\tcurdir 0\n\n"
                              "\tobject 2\n\t\ttype bag\n\t\tinside 3\n\t\tcurdir 0\n\n"
                              "\tobject 3\n\t\ttype bag\n\t\tat 0 0\n\t\tcurdir 0\n\n"
                              "\tobject 4\n\t\ttype coin\n\t\tat 0 0\n\t\tcurdir 0\n\t\ttag 2\n\n"
                              "\tobject 5\n\t\ttype chest\n\t\tat 2 2\n\t\tcurdir 0\n\n"
                              "\tobject 6\n\t\ttype coin\n\t\tat 7 3\n\t\tcurdir 0\n\n"
                              "\tobject 7\n\t\ttype guard\n\t\tat 0 7\n\t\tcurdir 0\n\t\ttag 6\n\n"
                              "\tdecorative bush at 7 7\n\n";
    EXPECT_EQ(read("tst/tst0001.mz1"), saved);

    fresh_world();
    make_map(8, 8);
    size_t logged = bootlog().size();
    load_z1("tst0001.mz1");
    // The saved file already holds the new places, so a second load has nothing to report or move.
    // Its 8 objects are the seven blocks and the bush.
    EXPECT_EQ(bootlog().find("BUG:", logged), std::string::npos) << bootlog().substr(logged);
    EXPECT_EQ(MZ1_MovedCount(), 0);
    EXPECT_EQ(count_objects(), 8);
    ASSERT_EQ(save_z1("tst0001.mz1"), 1);
    EXPECT_EQ(read("tst/tst0001.mz1"), saved);
}

// Fields that used to revert on the next load: a behaviour set to none ("-") where the template
// has one, and a location with spaces. Each is saved in lines the reader takes back, loads again
// without a fault and saves the same again; the lines today's files hold ("-" names, a location
// with blanks around it) load the same way.
TEST_F(MapTest, NoneBehavioursAndLocationsWithSpacesSurviveSaveAndLoad) {
    int n = getnum4char("guard");
    ASSERT_GE(n, 0);
    // The template itself is changed, so that "none" differs from it and has to be written. The
    // change must last through the new worlds made below: against a template without these
    // behaviours the lines would not be written at all.
    OBJECT* t = &CHlist[n];
    t->activity = 2;  // guard_post
    strcpy(t->funcs->use, "sleep");
    t->funcs->ucache = 1;
    strcpy(t->funcs->stand, "sleep");
    t->funcs->scache = 1;
    // None has two spellings here: the activity is written as "-", and a function as its label
    // with nothing after the space. That trailing space is part of the expected line.
    const std::string saved = kHead +
                              "\tobject 1\n\t\ttype guard\n\t\tat 1 1\n\t\tcurdir 0\n\t\tactivity -\n"
                              "\t\tlabels->location castle gate\n\t\tfuncs->use \n\t\tfuncs->stand \n\n";
    auto check_loaded = [&](const char* what) {
        SCOPED_TRACE(what);
        OBJECT* g = find_id(1);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->activity, -1);
        EXPECT_STREQ(g->funcs->use, "");
        EXPECT_EQ(g->funcs->ucache, -1);
        EXPECT_STREQ(g->funcs->stand, "");
        EXPECT_EQ(g->funcs->scache, -1);
        ASSERT_NE(g->labels->location, nullptr);
        EXPECT_STREQ(g->labels->location, "castle gate");
    };

    make_map(4, 4);
    OBJECT* g = put("guard", 1, 1);
    ASSERT_EQ(g->activity, 2);
    g->activity = -1;
    // Clears the name and its cached number together. The two describe the same function, and the
    // load is expected to bring back this pair, an empty name with -1.
    g->funcs->use[0] = 0;
    g->funcs->ucache = -1;
    g->funcs->stand[0] = 0;
    g->funcs->scache = -1;
    SetLocation(g, "castle gate");
    ASSERT_EQ(save_z1("tst0001.mz1"), 1);
    EXPECT_EQ(read("tst/tst0001.mz1"), saved);

    // The first entry is only a label for the file the test has just saved; the second is real
    // text in the other accepted spelling, with "-" for the functions and blanks around the
    // location.
    const char* files[] = {
        "saved by the editor",
        "\tobject 1\n\t\ttype guard\n\t\tat 1 1\n\t\tactivity -\n\t\tfuncs->use -\n\t\tfuncs->stand -\n"
        "\t\tlabels->location   castle gate  \n",
    };
    for (const char* file : files) {
        fresh_world();
        make_map(4, 4);
        // Compares the pointers, not the text: in the first round nothing is written, so the file
        // saved above is the one that gets loaded.
        if (file != files[0]) write("tst/tst0001.mz1", kHead + file);
        size_t logged = bootlog().size();
        load_z1("tst0001.mz1");
        EXPECT_EQ(bootlog().find("BUG:", logged), std::string::npos) << bootlog().substr(logged);
        check_loaded(file);
        ASSERT_EQ(save_z1("tst0001.mz1"), 1);
        // Both spellings end in the same text: "-" for a function becomes an empty name and the
        // blanks around the location are gone, while the one inside it stays.
        EXPECT_EQ(read("tst/tst0001.mz1"), saved);
    }
}

// The largest values the fields take are kept whole: a name of 31 characters, the last frame of
// the sequence (and the one past it is not taken); a behaviour set to none stays none also when the
// template's behaviour is the first script function (number 0).
TEST_F(MapTest, EdgeValuesOfTheFieldsAreKept) {
    int n = getnum4char("guard");
    ASSERT_GE(n, 0);
    CHlist[n].activity = 0;
    make_map(4, 4);
    OBJECT* g = put("guard", 1, 1);
    g->activity = -1;
    const std::string name = "Abcdefghijklmnopqrstuvwxyz01234";
    ASSERT_EQ(name.size(), 31u);
    strcpy(g->personalname, name.c_str());
    OBJECT* chest = put("chest", 2, 2);
    ASSERT_NE(chest->form, nullptr);
    // Taken from the loaded sequence, so the test does not depend on its length. Valid frames run
    // from 0 to frames - 1.
    const int frames = chest->form->frames;
    ASSERT_EQ(save_z1("tst0001.mz1"), 1);
    std::string mz1 = read("tst/tst0001.mz1");
    EXPECT_NE(mz1.find("\t\tactivity -\n"), std::string::npos) << mz1;
    // Adds two chests by hand to the saved text, one with the last frame and one with the number
    // just past it. Their numbers 9 and 10 leave a gap after the saved 1 and 2, which the loader
    // accepts.
    mz1 += "\tobject 9\n\t\ttype chest\n\t\tat 3 3\n\t\tsequence " + std::to_string(frames - 1) + " 1 1\n\n"
           "\tobject 10\n\t\ttype chest\n\t\tat 3 2\n\t\tsequence " + std::to_string(frames) + " 1 1\n\n";
    fresh_world();
    make_map(4, 4);
    write("tst/tst0001.mz1", mz1);
    load_z1("tst0001.mz1");
    OBJECT* again = GetRawObjectBase(1, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->personalname, name);
    EXPECT_EQ(again->activity, -1);
    EXPECT_EQ(find_id(9)->sptr, frames - 1);
    EXPECT_EQ(find_id(10)->sptr, 0) << "a frame past the sequence was kept";
}

// An object that gets no block (one in the cut-and-paste buffer) still has a number of the file,
// after those of the blocks: a reference to it is written with that number, never as 0.
TEST_F(MapTest, AReferenceToAnObjectWithoutABlockKeepsItsNumber) {
    make_map(4, 4);
    OBJECT* g = put("guard", 1, 1);
    OBJECT* held = put("coin", 2, 2);
    // Takes the coin off its square and into the buffer, as a cut would leave it: no longer on the
    // map, but still an object that the guard can point at.
    LL_Remove(&curmap->objects[2 + ytab[2]], held);
    LL_Add(&limbo.pocket, held);
    held->parent = &limbo;
    g->target = held;
    ASSERT_EQ(save_z1("r.mz1"), 1);
    // There is one block, yet the target reads 2: the guard took number 1 and the held coin the
    // next one. Writing 0 would say that the guard has no target.
    EXPECT_EQ(read("tst/r.mz1"), kHead + "\tobject 1\n\t\ttype guard\n\t\tat 1 1\n\t\tcurdir 0\n\t\ttarget 2\n\n");
    LL_Remove(&limbo.pocket, held);
    held->parent = nullptr;
}

// A name ending in carriage returns (a file whose line ends were converted more than once) is read
// without them: otherwise the object file would lose one at every save and load and never be
// saved the same twice.
TEST_F(MapTest, ANameEndingInCarriageReturnsIsSavedTheSameEveryTime) {
    make_map(4, 4);
    write("tst/tst0001.mz1", kHead + "\tobject 1\n\t\ttype guard\n\t\tat 1 1\n\t\tname Strongbox\r\r\r\r\n\n");
    load_z1("tst0001.mz1");
    std::string first;
    // A single save and load could look right even if one character were lost each time. Three
    // rounds compared with the first text show any slow change.
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(save_z1("tst0001.mz1"), 1);
        std::string now = read("tst/tst0001.mz1");
        if (round == 0) {
            first = now;
            EXPECT_NE(now.find("\t\tname Strongbox\n"), std::string::npos) << now;
        }
        EXPECT_EQ(now, first) << "round " << round;
        fresh_world();
        make_map(4, 4);
        load_z1("tst0001.mz1");
    }
}

// The reader keeps once what loaded objects hold alike and gives an object its own records where
// its lines differ; written again the file is the same, and a change to one loaded object (through
// OB_Changing) is a change to that object alone.
TEST_F(MapTest, LoadedObjectsShareWhatTheyHoldAlikeAndAChangeIsTheirOwn) {
    // The text is laid out just as the writer produces it, row by row with only the differing
    // fields, so that saving right after the load must give it back unchanged.
    const std::string file = kHead +
                             "\tobject 1\n\t\ttype guard\n\t\tat 1 1\n\t\tcurdir 0\n\n"
                             "\tobject 2\n\t\ttype guard\n\t\tat 2 1\n\t\tcurdir 0\n\n"
                             "\tobject 3\n\t\ttype guard\n\t\tat 3 1\n\t\tcurdir 0\n\t\tstats->hp 7\n"
                             "\t\tfuncs->kill sleep\n\n"
                             "\tobject 4\n\t\ttype coin\n\t\tat 3 1\n\t\tcurdir 0\n\t\tstats->owner 1\n\n";
    make_map(8, 8);
    write("tst/tst0001.mz1", file);
    load_z1("tst0001.mz1");
    OBJECT* a = find_id(1);
    OBJECT* b = find_id(2);
    OBJECT* c = find_id(3);
    OBJECT* coin = find_id(4);
    ASSERT_TRUE(a && b && c && coin);
    EXPECT_TRUE(OB_SharedRecord(a->stats));
    // Compares the pointers: the two plain guards use the very same records, not equal copies.
    EXPECT_EQ(a->stats, b->stats);
    EXPECT_EQ(a->funcs, b->funcs);
    EXPECT_EQ(a->user, b->user);
    EXPECT_FALSE(OB_SharedRecord(c->stats));   // its own hit points
    EXPECT_EQ(7, c->stats->hp);
    EXPECT_FALSE(OB_SharedRecord(c->funcs));
    EXPECT_STREQ("sleep", c->funcs->kill);
    // Sharing goes record by record. Guard 3 has its own stats and funcs because its lines differ
    // there, but still uses the common maxstats.
    EXPECT_EQ(a->maxstats, c->maxstats);
    EXPECT_FALSE(OB_SharedRecord(coin->stats));   // it names its owner
    EXPECT_EQ(a, coin->stats->owner);
    ASSERT_EQ(save_z1("tst0001.mz1"), 1);
    EXPECT_EQ(read("tst/tst0001.mz1"), file);

    // Must come before the write. It gives the object records of its own; writing to b->stats
    // while it is shared would change guard 1 as well, which the last check would show.
    OB_Changing(b);
    b->stats->dex = 4;
    ASSERT_EQ(save_z1("tst0001.mz1"), 1);
    std::string changed = file;
    // Finds the end of object 2's curdir line, where its stats lines begin, so the expected text
    // differs from the loaded file by the one inserted line.
    size_t at = file.find("\tobject 2\n\t\ttype guard\n\t\tat 2 1\n\t\tcurdir 0\n") +
                std::string("\tobject 2\n\t\ttype guard\n\t\tat 2 1\n\t\tcurdir 0\n").size();
    changed.insert(at, "\t\tstats->dex 4\n");
    EXPECT_EQ(read("tst/tst0001.mz1"), changed);
    EXPECT_EQ(0, a->stats->dex);
}
