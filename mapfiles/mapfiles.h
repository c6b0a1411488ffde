// Map files: the four files of one map, all named from the project and the map number
// (makemapname): the map file ".map" (size, neighbours, background tiles), the object file ".mz1"
// (a text file of object blocks), the roof layer ".mz2" and the light layer ".mz3".
//
// Every saver of a single file writes it under a temporary name beside the final one
// ("<name>.tmp"), checks that every write, the sync and the close succeeded, and only then renames
// it over the old file, so a failed save never destroys the file that was there. The editor saves
// the four files as one unit (SaveMapFiles). Savers return 1 on success and 0 on failure (the
// file on disk is then unchanged); they print nothing, the caller tells the user.
//
// Each file is saved where the loader will find it next time: an existing file is replaced where
// the loader would open it (under the project directory first, then relative to the current
// directory); a new file goes beside the map file that was loaded. The editor may be run from
// the project directory itself or from the directory above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct OBJECT;

// Cookies of the four files. The map, roof and light cookies are 40 bytes on disk: the 38
// characters, the byte 0x1A and the byte 0x00. The object cookie is the file's first line.
#define MAP_COOKIE "On 25 November '97 an F15 was murdered"
#define MZ1_COOKIE "On Wed 18 Feb 1998 a B-1B was murdered."
#define MZ2_COOKIE "Two F16s were murdered on 7,8 Jan 1998"
#define MZ3_COOKIE "Weep for the MiG29s murdered in Kosovo"
#define MAP_VERSION 0xF15E0005u

// Largest map the loaders accept: ytab holds 8192 rows; the square count must keep every grid's
// byte size inside a 32-bit int.
#define MAP_MAXROWS 8192
#define MAP_MAXSQUARES (1L << 28)

// ---------------------------------------------------------------- the map file and the whole map

// Loads map `number` into curmap (start-up): first any interrupted save is finished or undone
// (RecoverMapSaves; when that is impossible the program ends with the reason), then the map file,
// the object, roof and light files.
void LoadMap(int number);

// The map file only, with the new-map dialogue on the start-up console when the file is missing,
// and the check of every tile number against the tile table (repair-or-quit choice).
void load_map(int number);

// Writes the map file of curmap as map `number`. 1 on success, 0 when it could not be written.
int save_map(int number);

// The whole save of the editor, all or nothing: the map, object, roof and light files, with the
// previous object file becoming the map's one ".bak". Every new file is written and synced before
// the first old one is replaced, and a record of the save ("<map>.saving") is kept while they are
// replaced. Returns 1 when the save is complete: all four new files (and the backup) are in
// place. Returns 0 when it failed: the old files and the old backup are then as they were (unless
// MapSavePending), and MapSaveError says which file failed and why. A file that grows past the process's size
// limit counts as a failed write.
int SaveMapFiles(int number);

// Why the last SaveMapFiles or RecoverMapSaves failed: what was done to which file and the
// reason, e.g. "cannot write demo/demo0007.mz2: No space left on device". Empty after a success.
const char* MapSaveError();

// 1 when the last SaveMapFiles failed while replacing the files and could not put the old ones
// back either, or found an earlier interrupted save of the map that it could neither complete
// nor undo: the record is left, and the next start (or save of that map) completes it.
int MapSavePending();

// ---------------------------------------------------------------- which map, and who edits it

// A map is its number and the folder that holds its files, whatever the current folder (the
// editor may be started in the project folder or above it). MapFolder writes the canonical path
// of that folder: the folder of the map file the loader opens, or, for a map without a map file
// yet, the folder its save would write to. 0 when the path could not be made canonical (out then
// holds it as it is).
int MapFolder(int number, char* out, size_t size);
// The name the per-user directory knows the map by, without an extension:
// "<home>recovery/<project>.<NNNN>.<hash of the canonical folder>" (the recovery folder is made
// when missing). The recovery journal adds ".journal", the lock ".lock". One static buffer.
const char* MapRecoveryBase(int number);
// The fingerprint of the map's four files as the loader finds them now: for each, whether it is
// there, its size, its modification time and a hash of its whole content. Any change to any of
// them (or one appearing or going) gives another fingerprint.
uint64_t MapFilesFingerprint(int number);

// One editor per map: the editor holds the lock of the map it edits (a record lock on the whole
// of the map's lock file in the recovery folder, which the kernel lets go when the process ends,
// however it ends). MapLock takes it: 1 when this process holds it now (also when it held it
// already), 0 when another process does (its process id in *holder). MapUnlock lets go (and
// removes the file); MapUnlockAll lets go of every lock held.
int MapLock(int number, int* holder);
void MapUnlock(int number);
void MapUnlockAll();
int MapHeldHere(int number);
// 1 when another process holds the lock of the map (its id in *holder); nothing is kept.
int MapLockedElsewhere(int number, int* holder);
// "Map N is open in another editor (process P)." (one static buffer).
const char* MapInOtherEditor(int number, int holder);

// ---------------------------------------------------------------- the project's maps

// What a map file's header says of a map.
struct MapInfo {
    int number = 0;
    int32_t width = 0, height = 0;
    int32_t north = 0, south = 0, east = 0, west = 0;
};
// The header of map `number`'s map file (where the loader finds it): 1 when it is a map file.
int MapReadInfo(int number, MapInfo* info);
// Every map of the project (each "<project>NNNN.map" under the project folder or the current one
// that is a map file), by number.
std::vector<MapInfo> MapList();
// Writes one neighbour number (side 0 north, 1 south, 2 east, 3 west) into map `number`'s map
// file, which is otherwise left as it is: the new file is written beside it, synced and renamed
// over it (its folder synced), so the map file is the old one or the new one whatever happens. 1
// when written; 0 when not (errno says why), the file then as it was. The caller holds the map's
// lock.
int MapWriteLink(int number, int side, int32_t value);

// Where the map file of the open map was read from (new files of the map are saved beside it): kept
// with a map that is put aside while another is open.
int MapLoadedFrom();
void MapSetLoadedFrom(int where);

// Finishes every save of this project's maps that was interrupted (a record left beside a map
// file), or undoes it when it cannot be finished, and removes what unfinished saves left behind;
// each finished or undone save is logged. Returns 0 when a save could be neither finished nor
// undone (MapSaveError says why); its files are then left as they are. LoadMap runs it first.
int RecoverMapSaves();

// What the next start's RecoverMapSaves will find of interrupted saves and do with it, told by its
// own tests without doing anything (the project check reports it): a record it takes (it completes
// that save, or puts the old files back), a record it refuses and leaves alone (why says why), and
// what an unfinished save left of a map that has no record, which it removes.
enum { MAPSAVE_RECORD = 1, MAPSAVE_REFUSED = 2, MAPSAVE_LEFTOVER = 3 };
struct MapSaveFound {
    std::string path;  // as found, e.g. "demo/demo0001.saving"
    int map;           // the map its name is of
    int kind;          // MAPSAVE_
    std::string why;   // MAPSAVE_REFUSED: why the record is not used
};
std::vector<MapSaveFound> MapSavesFound();

// ---------------------------------------------------------------- the object file

// 1 while the game itself saves (extra lines per object); the editor keeps it 0.
extern int MZ1_SavingGame;

// Writes the objects of curmap to `path`. 1 on success, 0 when the file could not be written.
int save_z1(const char* path);

// Writes one object block. Returns 0 when a write failed.
int TWriteObject(FILE* file, OBJECT* obj);

// Reads the object file at `path` into curmap (the map file must be loaded already; templates and
// script functions must exist). A missing file asks the create-or-exit question; a file holding no
// object gives a map without objects.
void load_z1(const char* path);

// Objects that the last load_z1 could not put where the file says. None is lost: an object on a
// square off the map (an "at" or "decorative" line) is put on the nearest square of the map, one
// whose container does not exist (an "inside" number naming no object, or no "at" or "inside"
// line at all) and one that would end up inside itself (containers inside each other) are put
// on square 0,0 (with their contents). The Bug lines of the load say so too; the list (also
// written to the boot log) is kept until the next load_z1.
enum { MZ1_OFF_MAP = 1, MZ1_NO_CONTAINER = 2, MZ1_LOOP = 3 };
struct MZ1_MOVED {
    OBJECT* obj;        // the object as loaded (later edits may free it: look it up before use)
    int reason;         // MZ1_OFF_MAP, MZ1_NO_CONTAINER or MZ1_LOOP
    int line;           // its "object" or "decorative" line in the file, counted from 1
    int cause_line;     // the line that put it there, counted from 1: its "at" line when that is
                        // off the map, else its "inside" line, else the line above
    int x, y;           // the square it was put on
    char text[120];     // e.g. "guard [9] tag 4, at 15,70 (off the map): now on 15,63"
};
int MZ1_MovedCount();
const MZ1_MOVED* MZ1_Moved(int index);

// Moves an object from the anchor chain to the end of a container's pocket, with IS_FIXED.
void MoveToPocketEnd(OBJECT* obj, OBJECT* container);

// The find-by-number index over MasterList, sorted by save_id (built and freed by load_z1).
void fastfind_id_start();
OBJECT* FastFind_ID(int number);
void fastfind_id_stop();

// ---------------------------------------------------------------- roof and light layers

void load_z2(int number);   // roof layer of map `number` into the roof grid
void load_z3(int number);   // light layer into the light grid
int save_z2(int number);    // 1 on success, 0 on failure
int save_z3(int number);

// ---------------------------------------------------------------- console questions

// The loaders ask their questions on the start-up console through these hooks (defaults: the media
// layer's kobcon_cls, kobcon_printf, WaitForAscii and kobcon_getinput). Tests replace them to answer
// by script and to read what was asked.
struct MapfilesConsole {
    void (*cls)();
    void (*print)(const char* text);         // text already formatted
    int (*waitkey)();                        // the character of the next key
    int (*getinput)(char* buffer, int size); // 1 for Enter, 0 for Esc
};
extern MapfilesConsole mapfiles_console;
