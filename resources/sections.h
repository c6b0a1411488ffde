// Handlers of the resource script's sounds, music, rooftiles, lightmaps, scripts, characters and
// tables sections, called by LoadResources (resources/resources.h) with the first and last line
// (inclusive) of the section's body. They read the script through ResourceFile() and report a
// wrong line with ResourceError. Also the tables those sections fill, and the binding of the
// behaviour names of character templates and placed objects to compiled script functions.
#pragma once

#include <cstddef>

#include "support/support.h"

struct RLE_SPRITE;
struct BITMAP;
struct OBJECT;

// Blocks that live as long as the tables (tables, their entries' lists and records, texts copied
// out of the script): allocated like M_get, all of them freed by FreeResources.
void* res_alloc(long count, long size);
char* res_copy(const char* text, size_t n);   // n bytes of text (none read when n is 0) and a zero
void res_free(void* block);                    // one of them, freed before the others (a list grown)
// Puts text into *slot, freeing the block that was there when it is one of these (a keyword given
// twice: the first text is not left behind).
void res_replace(char** slot, char* text);
void res_drop(void* block);   // frees block when it is one of these (null and others: nothing)
// Blocks that no table refers to any more when FreeResources runs are strays: a value replaced
// without freeing the block it replaced. FreeResources frees them with the rest and counts them
// (res_strays: those of its last run). While res_leave_strays is set they are not freed but left
// to the leak checker, which then reports them with where they were made (the fuzz targets and
// the tests set it).
extern int res_leave_strays;
extern long res_strays;
// Frees the sorted name indexes of Init_Lookups (every lookup then finds nothing).
void Free_Lookups();

// Reads one record of a section (a line, an entry, the lines of one sequence or table) with f.
// A wrong line ends the program as always, except while the project check goes on after errors
// (fault_keep_going): the error has then been reported, and the answer is false, for the caller to
// skip the rest of the record and go on with the next one, leaving the tables as sound as a
// record that was never there (no entry is shifted, every name stays where the pre-scan put it).
template <class F> bool res_record(F f) {
    try {
        f();
        return true;
    } catch (const FaultStop&) {
        if (!fault_keep_going) throw;
        return false;
    }
}

// Pass 1 (pre-scan): count entries, size tables, record names.
void PreScan_characters(int first, int last);
void PreScan_tables(int first, int last);

// Pass 2 (parse).
void Parse_sounds(int first, int last);
void Parse_music(int first, int last);
void Parse_rooftiles(int first, int last);
void Parse_lightmaps(int first, int last);
void Parse_scripts(int first, int last);
void Parse_characters(int first, int last);
void Parse_tables(int first, int last);

// ---------------------------------------------------------------- sounds and music
// Only declared by the editor; the runtime fields are for a sound player and stay zero.

// (Allegro already has a SAMPLE type, so the record of a sound sample is named SOUNDSAMPLE.)
struct SOUNDSAMPLE {
    char* name;              // private copy
    char* fname;             // private copy, as written
    unsigned char nodrift;   // 1 when the line's third word is "nodrift"
    void* sample;            // runtime: the loaded sample (never loaded by the editor)
    int channel;             // runtime: the channel playing it
};

struct SONG {
    char* name;              // private copy
    char* fname;             // private copy, in lower case
    unsigned char loop;      // 1 when the line's third word is "loop"
    void* module;            // runtime: the loaded song (never loaded by the editor)
};

extern SOUNDSAMPLE* wavtab;   // Waves entries plus one spare; null when the section is absent
extern int Waves;
extern SONG* mustab;     // Songs entries plus one spare
extern int Songs;

// ---------------------------------------------------------------- roof tiles and light maps

enum { ROOF_SOLID = 1, ROOF_DARK = 2 };  // ROOFTILE flags: cannot stand under it; dark

struct ROOFTILE {
    char* fname;           // image file name (private copy)
    RLE_SPRITE* image;
    int w, h, area;        // pixels; area = w * h
    unsigned char flags;   // ROOF_SOLID unless "stand_under"; ROOF_DARK with "dark"
};

struct LIGHTMAP {
    char* fname;    // image file name (private copy)
    BITMAP* image;  // 8-bit bitmap of light levels
};

// Entry 0 of both tables is never used: roof tiles and light maps are numbered from 1 in file
// order, and 0 in a map layer means none. RTtot and LTtot count entry 0 (0 when the section is
// absent, the table then being null).
extern ROOFTILE* RTlist;
extern int RTtot;
extern LIGHTMAP* LTlist;
extern int LTtot;

int Init_RoofTile(int index);   // loads the picture; returns its run-length data's byte size
void Init_LightMap(int index);  // panics when the file is missing

// ---------------------------------------------------------------- lookup tables

struct DATAITEM {
    char* key;      // for string keys (private copy)
    int ikey;       // for integer keys
    char* data;     // for string data (private copy)
    int idata;      // for integer data
};

struct DATATABLE {
    char* name;        // points into the resource script
    int count;         // items
    char keytype;      // 'i' or 's'
    char datatype;     // 'i' or 's'
    DATAITEM* list;    // count items (plus one spare), sorted by key
};

extern DATATABLE* DTlist;  // DTtot entries plus one spare
extern int DTtot;

// ---------------------------------------------------------------- script files

extern char** pe_files;  // the script file names of the scripts section, in upper case
extern int pe_filetot;

// ---------------------------------------------------------------- function binding

// Numbers of the script functions with a fixed role for the engine, -1 until found.
extern int Sysfunc_status, Sysfunc_erase, Sysfunc_splash, Sysfunc_scheduler, Sysfunc_updatelife,
    Sysfunc_trackstop, Sysfunc_wakeup, Sysfunc_follower;

void Init_PE(int number);   // records PElist[number] if it is a system function
void Init_Funcs();          // checks the system functions and binds every template's names
// Binds the function names of one object (is_instance 0: a template, 1: a placed object, whose
// unknown names are taken back from its template).
void InitFuncsFor(OBJECT* object, int is_instance);
