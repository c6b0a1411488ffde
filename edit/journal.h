// The recovery journal: every change to the map is also appended to a file in the per-user
// directory (one per project and map, "<home>recovery/<project>.<map>.<place>.journal"), written
// out at every flush of the undo history (edit/undo.h: after every action, and whenever a frame
// is shown, so also before a dialog waits) and synced to the disk within a second. A completed
// save clears it. When the editor starts on a map whose journal holds changes, it asks
// "Unsaved changes to map N were found. Restore them?" on the start-up console (and in the boot
// log); y replays them, anything else sets the journal aside under another name.
//
// The journal starts from the map's files as they were loaded or last saved (their fingerprint is
// in its header): objects are known by numbers given in the order the files hold them. Its
// records are the undo history's own changes, serialised: grid cells (or a whole grid when a step
// changed most of it), the neighbour numbers, the cut-and-paste buffer's tag, and objects' whole
// states; a group mark ends every flush, and only whole groups are replayed.
#pragma once

// At start-up, after the map was loaded and before the history watches (the start-up console is
// still open): the question about an old journal, the replay or the setting aside; then a new
// journal begins from the files. Returns 1 when changes were restored.
int JN_Start(int mapnumber);
// A save of the whole map completed (the files now hold the map): the journal is cleared and
// begins again from the saved files.
void JN_Saved(int mapnumber);
// The editor ends normally: a journal that still holds unsaved changes is set aside (the designer
// chose not to save them), else removed.
void JN_End();
// SIGTERM and SIGHUP: the journal is written out and synced, the map files are left alone and the
// editor ends (killed by the signal). Installed by JN_Start.
void JN_TakeSignals();
// The main loop is inside a dispatch step (a signal then waits for the journal to be flushed, a
// second at most).
void JN_Busy(int busy);
// Called after every flush point: ends the process when a signal asked for it meanwhile.
void JN_CheckSignal();

// The journal's file name for a map (tests).
const char* JN_Path(int mapnumber);
