// Resources: the resource script reader, the sprite, sequence, tile and tile-link tables, the name
// lookups and the size routines for objects.
//
// LoadResources("resource.txt") reads the project's resource script once at start-up. The script's
// text stays in memory for the whole run: most resource names point into its lines. Lines are
// numbered from 0 everywhere (messages included).
//
// Section handlers of other source files read the script through ResourceFile() (the TEXTFILE; its
// lines are already purified: no comments, whitespace turned into spaces, stripped) and report a
// wrong line with ResourceError(line, message, detail), which never returns.
#pragma once

#include "support/textfile.h"

struct RLE_SPRITE;  // Allegro's run-length sprite
struct OBJECT;      // resources/object_record.h

// ---------------------------------------------------------------- sprites and sequences

struct SPRITE {
    char* name;          // the sprite's name (points into the resource script)
    char* fname;         // the image file's name as written (points into the resource script)
    RLE_SPRITE* image;   // the picture at the screen's colour depth
    int corner;          // colour of the picture's top-left pixel, in the screen's format
    int w, h;            // pixels
    int area;            // w * h
};

enum {
    SEQ_PINGPONG = 0x01,
    SEQ_LOOP = 0x02,
    SEQ_STEPPED = 0x04,
    SEQ_JUMPTO = 0x08,
    SEQ_RANDOM = 0x10,
    SEQ_ONROOF = 0x20,
    SEQ_POSTOVERLAY = 0x40,
    SEQ_WALL = 0x80,
};

struct SEQUENCE {
    char* name;
    SPRITE** frame;       // frames + 1 slots, the last one null
    int frames;           // frame count, at least 1
    int flags;            // SEQ_ bits
    int x, y;             // offsets in pixels
    unsigned char speed;  // the value given, modulo 256
    SPRITE* overlay;      // or null
    SEQUENCE* jumpto;     // valid when SEQ_JUMPTO is set
    int translucency;     // 0 to 255, default 128
};

extern SPRITE* SPlist;
extern int SPtot;
extern SEQUENCE* SQlist;
extern int SQtot;

// Loads sprite number index's picture (through the image cache) and fills its image fields;
// returns the byte size of its run-length data.
int Init_Sprite(int index);

// ---------------------------------------------------------------- tiles and tile links

struct TILE {
    char* name;              // up to 31 characters (points into the resource script)
    int flags;               // IS_SOLID, DOES_BLOCKLIGHT, IS_WATER (object flag values)
    int unused;              // not set by the tiles section
    SEQUENCE* form;          // the tile's sequence
    char seqname[32];        // a copy of the sequence's name
    int sptr;                // current frame
    int cost;                // movement cost, default 1
    int sdir;                // animation direction
    int tick;                // animation timer
    int sdx, sdy;            // scrolling step
    int sx, sy;              // scrolling position
    int func;                // script function number, -1 for none
    char* desc;              // description, or null
    SEQUENCE** blanks;       // null, or 16 sequences indexed by the blanked directions (L1 R2 U4 D8)
};

// Neighbour directions of a tile link, in the order of its lists.
enum { TL_N, TL_S, TL_E, TL_W, TL_NE, TL_NW, TL_SE, TL_SW, TL_DIRS };

struct TILELINK {
    char* name;            // points into the resource script
    int tile;              // index into TIlist
    int* link[TL_DIRS];    // neighbour tile-link numbers per direction (room grows as needed)
    int links[TL_DIRS];    // entries used in each list
};

extern TILE* TIlist;
extern int TItot;
extern TILELINK* TLlist;   // entry 0 is never used: tile-link numbers start at 1
extern int TLtot;          // the number of tile links + 1

// ---------------------------------------------------------------- the resource script

// A load frees the tables of the one before.
void LoadResources(const char* filename);
// Frees every table LoadResources made (their pictures, records and texts, the script's text and
// the name indexes) and empties them: the state before a first LoadResources. Objects sharing a
// template's records (world_reset_for_tests) go first. Tables set up by other code are left alone.
void FreeResources();
[[noreturn]] void ResourceError(long line, const char* message, const char* detail);

// The loaded resource script and its file name, for the section handlers and ResourceError.
TEXTFILE* ResourceFile();
const char* ResourceFileName();
// The index (from 0) of the header line of the section the loader uses under that name, or -1.
long ResourceSectionLine(const char* name);

// Section handlers of this folder (first and last line, inclusive, of the section's body).
void PreScan_sprites(int first, int last);
void PreScan_sequences(int first, int last);
void PreScan_tilelink(int first, int last);
void Parse_sprites(int first, int last);
void Parse_sequences(int first, int last);
void Parse_tiles(int first, int last);
void Parse_tilelink(int first, int last);

// ---------------------------------------------------------------- lookups (all ignore letter case)

void Init_Lookups();                       // sorted indexes of sequences, characters, functions
int getnum4sequence(const char* name);     // binary search; -1 if unknown
int getnum4char(const char* name);         // binary search over the character templates; -1
int getnum4PE(const char* name);           // script function number; -1 if unknown or file-local
// The following answer with the first entry of the name in table order (as a linear search
// would), through an index built on first use (resources/name_index.h). Code that changes the
// names of a table in place, without moving or resizing it, calls Lookups_Changed() afterwards.
SPRITE* find_spr(const char* name);        // first match; null if unknown
int getnum4tile(const char* name);         // first match; -1
int getnum4tilelink(const char* name);     // first match, from 1; -1
int getnum4sequence_slow(const char* name);
int getnum4char_slow(const char* name);    // -1 also for a null name
int getnum4table_slow(const char* name);
void Lookups_Changed();                    // names changed in place: the indexes are built again
// Points the script compiler's resource-name lookups (pe_resourcenames) at the three _slow
// lookups above. LoadResources and the scripts section call it before anything is compiled.
void Init_CompilerNames();

// ---------------------------------------------------------------- object sizes

void Init_Areas(OBJECT* object);   // size, IS_LARGE and default rectangles from the pictures
void CalcSize(OBJECT* object);     // recomputes a large object's size for its current direction

// ---------------------------------------------------------------- script run time (absent here)

struct VMREGS {
    OBJECT* player;
    OBJECT* current_object;
    OBJECT* person;
    OBJECT* victim;
};

void CallVMnum(int number);        // would run a script function: does nothing in the editor
int getYN(const char* prompt);     // would ask the user: answers yes (1)
void VM_SaveRegs(VMREGS* save);    // player, current_object, person, victim into save
void VM_RestoreRegs(VMREGS* save); // and back
