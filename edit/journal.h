// The recovery journal: every change to the map is also appended to a file in the per-user
// directory, written out at every flush of the undo history (edit/undo.h: after every action, and
// whenever a frame is shown, so also before a dialog waits) and synced to the disk within a second.
// A completed save clears it. When the editor opens a map whose journal holds changes, it asks
// "Unsaved changes to map N were found. Restore them?" (on the start-up console, or in a dialog
// when the map is opened from inside the editor); y replays them, anything else sets the journal
// aside under another name ("<journal>.<date-time>.set-aside"), never deleted.
//
// A journal belongs to one map: it is named after the canonical folder of the map's files and the
// map number (mapfiles/mapfiles.h: MapRecoveryBase), whatever the current folder, and its header
// holds the fingerprint of the files it starts from (size, modification time and content of each).
// A journal made for other files (they changed since) is set aside unasked, and the designer is
// told. The journal starts from the map's files as they were loaded or last saved: objects are
// known by numbers given in the order the files hold them, then in the order the journal first
// names them. Its records are the undo history's own changes, serialised: grid cells (or a whole
// grid when a step changed most of it), the neighbour numbers, the cut-and-paste buffer's tag, and
// objects' whole states; a group mark ends every flush, and only whole groups are replayed.
//
// A journal is read as a file from elsewhere: it is opened without following a symbolic link or
// waiting on a FIFO, read in pieces, and every number in it is checked (object numbers only for
// objects that the files or the journal itself made, sizes within the file's real size and the
// map's grids) before anything of it is applied. A journal that cannot be read whole is set aside
// with a notice, never partly restored; the end of a journal cut short by a kill (its last group
// not whole) is left out. The journal is created anew (never truncated, never through a symbolic
// link), synced once it is made, and its folder synced after it is made or renamed.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// How the journal's questions and notices reach the designer: on the start-up console at start
// (the default), in dialogs when a map is opened from inside the editor.
struct JN_Talk {
    int (*ask)(const char* line1, const char* line2);   // 1 for yes
    void (*tell)(const char* line1, const char* line2);
};

// At start-up, after the map was loaded and before the history watches (the start-up console is
// still open): the question about an old journal, the replay or the setting aside; then a new
// journal begins from the files. Returns 1 when changes were restored.
int JN_Start(int mapnumber);
// The same with the questions and notices going through `talk`; with `set_aside_too`, when the map
// has no journal of its own, the newest of its set-aside journals is offered the same way (the
// restored one becomes the map's journal again; one not restored stays set aside as it was).
int JN_Open(int mapnumber, const JN_Talk& talk, int set_aside_too);
// A save of the whole map completed (the files now hold the map): the journal is cleared and
// begins again from the saved files, as the journal of map `mapnumber`.
void JN_Saved(int mapnumber);
// Before the map is saved as map `number` (another map than the one being edited): a journal of
// unsaved changes that map has (left by another run) is set aside, never deleted or reused. Returns
// the notice to show ("" when there was none); the boot log says so too.
std::string JN_SetAsideOther(int number);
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

// The set-aside journals of a map, newest first: the file and when it was set aside (the time in
// its name).
struct JN_Aside {
    std::string path;
    time_t when;
};
std::vector<JN_Aside> JN_SetAsideList(int mapnumber);

// 1 when the file is a journal of the map that can be restored onto its files as they are now (its
// header is whole and its fingerprint is theirs); what its groups hold is checked when it is read.
int JN_Restorable(int mapnumber, const char* path);

// Another map's file changed in a way its journals do not care about (the link back written into
// its map file): its journal and set-aside journals made for the files as they were (fingerprint
// `before`) are made the journals of the files as they are (`after`).
void JN_Refingerprint(int mapnumber, uint64_t before, uint64_t after);

// Switching maps. JN_Leave: the journal of the map being left is written out; a journal of
// changes that are not saved is set aside (what it was set aside as is kept), else removed.
// JN_Detach then takes the journal out (its file closed), leaving none open: the next JN_Open or
// JN_Start begins one. JN_Resume takes a detached journal back as the open one, its set-aside
// file becoming its journal again and appended to (0 when that cannot be: nothing changed then).
struct JN_State;
void JN_Leave(int unsaved);
JN_State* JN_Detach();
int JN_Resume(JN_State* state);
void JN_Free(JN_State* state);
// What the journal of a detached map was set aside as ("" when nothing was).
const char* JN_AsideOf(const JN_State* state);

// The journal's file name for a map (tests).
const char* JN_Path(int mapnumber);
