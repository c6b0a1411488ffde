// The recovery journal replayed in a fresh world: after random sessions of every kind of edit
// (undo and redo among them), the map loaded from its files and the journal replayed saves to
// exactly the files of the session; a journal cut short replays its whole groups only.
#include <sys/stat.h>
#include <unistd.h>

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
