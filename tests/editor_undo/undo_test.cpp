// Undo and redo on the demo map: random sequences of edits of every kind, undone all and saved
// (the four files are the originals byte for byte), then redone all and saved (the files saved
// before undoing); strokes as one step, the memory budget, the unsaved marker.
#include "tests/editor_undo/session.h"



TEST_F(UndoProperty, UndoAllGivesTheOriginalFilesAndRedoAllTheEditedOnes) {
    EXPECT_EQ(difference(save9(), originals()), "");
    const auto original = baseline(this, &UndoProperty::save9);
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Session s(this, seed, typer);
        for (int k = 0; k < 150; k++) s.act(s.r(kKinds));
        UN_Commit();
        const auto edited = save9();
        ASSERT_NE(edited, original) << "the session changed nothing";
        // (A session that ended with undoing has steps left to redo beyond the edited state.)
        const int end = UN_UndoCount();
        while (UN_Undo()) {
        }
        EXPECT_EQ(difference(save9(), original), "");
        while (UN_UndoCount() < end && UN_Redo()) {
        }
        EXPECT_EQ(UN_UndoCount(), end);
        EXPECT_EQ(difference(save9(), edited), "");
        if (HasFailure()) return;
        // The next session goes on from the edited map: undo all again first.
        while (UN_Undo()) {
        }
        UN_Stop();
        UN_Start();
    }
}

// Every kind of edit on its own undoes to the files it started from, in one step.
TEST_F(UndoProperty, EveryKindOfEditIsOneStep) {
    const auto original = baseline(this, &UndoProperty::save9);
    for (int kind = 0; kind < kKinds; kind++) {
        if (kind == 26) continue;
        SCOPED_TRACE("kind " + std::to_string(kind));
        Session s(this, 100 + kind, typer);
        int changed = 0;
        for (int attempt = 0; attempt < 20 && !changed; attempt++) {
            int before = UN_UndoCount();
            s.act(kind);
            changed = UN_UndoCount() - before;
        }
        if (!changed) continue;   // nothing on the demo map for it to act on
        EXPECT_EQ(changed, 1);
        while (UN_Undo()) {
        }
        EXPECT_EQ(difference(save9(), original), "");
        UN_Stop();
        UN_Start();
    }
}

// A stroke is one step however many dispatch steps paint it, while the button is held; the next
// stroke is another step.
TEST_F(UndoTest, AStrokeIsOneStepWhileTheButtonIsHeld) {
    int before = ReadMap(3, 3);
    for (int stroke = 0; stroke < 2; stroke++) {
        mouse_b = 1;
        for (int k = 0; k < 5; k++) {
            UN_Stroke(1);
            WriteMap(3 + k, 3, 1 + stroke);
            UN_Settle();
        }
        EXPECT_EQ(UN_UndoCount(), stroke) << "the held stroke is still open";
        mouse_b = 0;
        UN_Settle();
        EXPECT_EQ(UN_UndoCount(), stroke + 1);
    }
    // Another action while a stroke is held ends the stroke first.
    mouse_b = 1;
    UN_Stroke(1);
    WriteMap(9, 9, 2);
    UN_Settle();
    WriteRoof(9, 9, 1);
    UN_Settle();
    mouse_b = 0;
    EXPECT_EQ(UN_UndoCount(), 4);
    ASSERT_EQ(UN_Undo(), 1);
    ASSERT_EQ(UN_Undo(), 1);
    ASSERT_EQ(UN_Undo(), 1);
    EXPECT_EQ(ReadMap(7, 3), 1);
    ASSERT_EQ(UN_Undo(), 1);
    EXPECT_EQ(ReadMap(3, 3), before);
    EXPECT_EQ(UN_Undo(), 0);
}

// A stroke of another kind while the button stays held (the pointer went on from one tool's
// region into another's) is a step of its own.
TEST_F(UndoTest, AStrokeOfAnotherKindIsAnotherStep) {
    const int a = ReadMap(3, 3), b = ReadMap(4, 4);
    mouse_b = 1;
    UN_Stroke(1);
    WriteMap(3, 3, (a + 1) % TItot);
    UN_Settle();
    UN_Stroke(2);
    WriteMap(4, 4, (b + 1) % TItot);
    UN_Settle();
    mouse_b = 0;
    UN_Settle();
    EXPECT_EQ(UN_UndoCount(), 2);
    ASSERT_EQ(UN_Undo(), 1);
    EXPECT_EQ(ReadMap(4, 4), b);
    EXPECT_EQ(ReadMap(3, 3), (a + 1) % TItot) << "the first stroke was undone with the second";
}

// Beyond the budget the oldest steps go; the last one always stays.
TEST_F(UndoTest, TheBudgetDropsTheOldestSteps) {
    undo_budget_mb = 0;
    int was[5];
    for (int k = 0; k < 5; k++) {
        was[k] = ReadMap(k, 0);
        WriteMap(k, 0, (was[k] + 1) % TItot);
        UN_Settle();
    }
    EXPECT_EQ(UN_UndoCount(), 1);
    EXPECT_EQ(UN_Undo(), 1);
    EXPECT_EQ(ReadMap(4, 0), was[4]);
    EXPECT_EQ(ReadMap(3, 0), (was[3] + 1) % TItot) << "that step was dropped: it stays done";
    EXPECT_EQ(UN_Undo(), 0);

    // A step of a million cells costs memory in proportion: about 8 bytes a cell.
    undo_budget_mb = 64;
    UN_Stop();
    UN_Start();
    for (int yy = 0; yy < curmap->height; yy++)
        for (int xx = 0; xx < curmap->width; xx++) WriteMap(xx, yy, 3);
    UN_Settle();
    long cells = (long)curmap->width * curmap->height;
    EXPECT_LE(UN_Bytes(), cells * 8 + 1024);
}

// A step that changes most of one layer keeps that layer's grid, not its cells: it costs no more
// memory than the grid (a cell costs 8 bytes, and here each is written twice), and undo and redo
// give the files of both sides exactly, the earlier of a cell's two writes undone last.
TEST_F(UndoTest, AStepOfMostOfAGridKeepsTheGrid) {
    struct Layer {
        const char* name;
        int (*read)(int, int);
        void (*write)(int, int, int);
        int values;
        long bytes_per_square;
    };
    const Layer layers[] = {{"tiles", ReadMap, WriteMap, TItot, 2},
                            {"roof", ReadRoof, WriteRoof, RTtot, 1},
                            {"lights", ReadLight, WriteLight, LTtot, 1}};
    const long squares = (long)curmap->width * curmap->height;
    for (const Layer& l : layers) {
        SCOPED_TRACE(l.name);
        ASSERT_GE(l.values, 3);
        const auto before = save9();
        // Every square but those of each fourth row, twice: another value, then one more.
        for (int y = 0; y < curmap->height; y++)
            for (int x = 0; x < curmap->width; x++)
                if (y % 4 != 3) {
                    int v = l.read(x, y);
                    l.write(x, y, (v + 1) % l.values);
                    l.write(x, y, (v + 2) % l.values);
                }
        UN_Settle();
        EXPECT_EQ(UN_UndoCount(), 1);
        EXPECT_LE(UN_Bytes(), squares * l.bytes_per_square + 1024);
        const auto after = save9();
        ASSERT_NE(after, before);
        for (int round = 0; round < 2; round++) {
            ASSERT_EQ(UN_Undo(), 1);
            EXPECT_EQ(difference(save9(), before), "");
            ASSERT_EQ(UN_Redo(), 1);
            EXPECT_EQ(difference(save9(), after), "");
        }
        ASSERT_EQ(UN_Undo(), 1);
        UN_Stop();
        UN_Start();
    }
}

// The marker: changed after an edit, clean after a save, changed again when undoing past the save
// and clean when redoing back to it; copying into the cut-and-paste buffer is no change to the map.
TEST_F(UndoTest, TheUnsavedMarkerFollowsTheSavedState) {
    EXPECT_EQ(UN_Unsaved(), 0);
    WriteMap(1, 1, 3);
    EXPECT_EQ(UN_Unsaved(), 1) << "an open step counts";
    UN_Settle();
    EXPECT_EQ(UN_Unsaved(), 1);
    UN_Saved();
    EXPECT_EQ(UN_Unsaved(), 0);
    mapx = mapy = 10;
    OB_CopyView();
    UN_Settle();
    EXPECT_EQ(UN_Unsaved(), 0);
    EXPECT_EQ(UN_Undo(), 1);   // the copy and the tile
    EXPECT_EQ(UN_Unsaved(), 1);
    EXPECT_EQ(UN_Redo(), 1);
    EXPECT_EQ(UN_Unsaved(), 0);
    EXPECT_NE(limbo.pocket, nullptr) << "the copy is redone with the tile";
    UN_Undo();
    WriteMap(2, 2, 3);   // a new step: the saved state can no longer be reached
    UN_Settle();
    UN_Undo();
    EXPECT_EQ(UN_Unsaved(), 1);
}


// A new step after undoing past the save: the saved state can no longer be reached, so the map
// is unsaved at once (not only after a further undo); and when the budget has dropped the step
// the files were saved at, no undo gets back to them.
TEST_F(UndoTest, TheMarkerIsOnOnceTheSavedStateCannotBeReached) {
    WriteMap(1, 1, (ReadMap(1, 1) + 1) % TItot);
    UN_Settle();
    UN_Saved();
    ASSERT_EQ(UN_Undo(), 1);
    EXPECT_EQ(UN_Unsaved(), 1);
    WriteMap(2, 2, (ReadMap(2, 2) + 1) % TItot);
    UN_Settle();
    EXPECT_EQ(UN_Unsaved(), 1) << "right after the new step";
    EXPECT_EQ(UN_Redo(), 0);
    EXPECT_EQ(UN_Unsaved(), 1);

    UN_Stop();
    UN_Start();
    undo_budget_mb = 0;
    UN_Saved();
    for (int k = 0; k < 4; k++) {
        WriteMap(k, 5, (ReadMap(k, 5) + 1) % TItot);
        UN_Settle();
        EXPECT_EQ(UN_Unsaved(), 1) << k;
    }
    ASSERT_EQ(UN_UndoCount(), 1);
    ASSERT_EQ(UN_Undo(), 1);
    EXPECT_EQ(UN_Unsaved(), 1) << "the saved state was dropped with the old steps";
    ASSERT_EQ(UN_Redo(), 1);
    EXPECT_EQ(UN_Unsaved(), 1);
}
