// The script compiler: the engine's line-oriented script language compiled, in two passes over
// every script file, into one code block per script function.
//
// Driver, as the resource script's "scripts" section uses it:
//
//     compiler_init();
//     for each file:  compiler_openfile(f); n[f] = compiler_parse(); compiler_closefile();
//     for each file:  compiler_openfile(f);
//                     if (n[f]) compiler_build(records_f);   // n[f] zeroed OBJCODE records
//                     compiler_closefile();
//     compiler_term();
//
// compiler_build fills the records in the order of the functions in the file. A record whose size
// is still 0 afterwards belongs to a function that never reached its "end" (the caller reports
// "Function probably missing END statement"). The record's name points into the compiler's symbol
// table (copy it before compiler_term); its code block was allocated with M_get and belongs to the
// caller (release it with M_free).
//
// Every compile error ends in PeDump, which prints the report and ends through vash_exit(1, ...).
//
// Code words are 32-bit little-endian. Operand tags: 0 number, 1 variable, 2 structure access on a
// variable, 4 array element, 6 structure access on an array element, 8 string literal, 64 jump
// target. An operator is one word 0x80 + operator code.
//
// Storage words (the word after tag 1, and the base word of tags 2, 4 and 6) are stable 32-bit
// values, the same from run to run, so a compiled block can be compared byte for byte:
//   - global variable: the byte offset of its first slot in the global storage pe_global, that is
//     4 * its global slot number (slots are numbered from 0 in declaration order over all files;
//     an array takes as many slots as it has elements);
//   - engine variable (the predefined names such as player, me, party, game_hour):
//     PE_ENGINE_BASE + 4 * its index in pe_enginevars (the list below, in its order);
//   - local variable: its initial value (0 except for an initialised local integer); the word's
//     offset is listed in the block's fix-up table with the local slot number.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- compiled functions

struct OBJCODE {
    char* name;           // the function's name (owned by the symbol table until compiler_term)
    unsigned char* code;  // the code block (M_get; owned by the caller once compiler_build returns)
    int size;             // the block's length in bytes; 0 = never finished (missing "end")
    int codeend;          // offset where the code ends and the fix-up table begins
    char local;           // 1 when declared inside a "local" ... "endlocal" region
    char kind;            // 'A' activity, 'P' private, 0 ordinary
    int line;             // its "function" line in the file, counted from 1
};

// The list of compiled script functions of the project (filled by the resource script's "scripts"
// section): PEtot entries plus one spare, in file order and, within a file, in function order.
struct PEFUNC {
    char* name;           // private copy
    char* file;           // the script file it came from, in upper case as listed
    unsigned char* code;  // private copy of the code block
    int codeend;
    int size;
    char local;           // file-local flag
    char kind;            // as OBJCODE::kind
};

extern PEFUNC* PElist;
extern int PEtot;

// ---------------------------------------------------------------- the command table

typedef void (*pe_action)(char** words, int count);  // words[0] is the keyword; count words

struct VMSPEC {
    const char* keyword;
    unsigned int opcode;
    const char* form;      // one operand letter per operand word
    pe_action action;      // second pass (null for fixup_locals)
    pe_action pass1;       // first pass (declarations, block bookkeeping) or null
    int operands;          // operands of the instruction produced; 255 for fixup_locals
};

// The table: vmspec_entries (2367) entries followed by an all-zero entry. Built from its compact
// notation on first use (vmspec_build, called by compiler_init); null before.
extern VMSPEC* vmspec;
extern int vmspec_entries;
void vmspec_build();

// ---------------------------------------------------------------- engine variables

#define PE_ENGINE_BASE 0x7F000000u

struct PE_ENGINEVAR {
    const char* name;
    char kind;      // i, o, t or c
    int size;       // 128 for party, else 0
};

// In storage-word order: player, me, current, curtile, victim, syspocket, blockage, party,
// game_minute, game_hour, game_day, game_month, game_year, window_left, window_right, window_top,
// window_bottom, mapw, maph, key, new_x, new_y, show_roof, combat_mode, mouseclick, mousegrid_x,
// mousegrid_y, mousemap_x, mousemap_y, usernum1 .. usernum5, fx_srcx, fx_srcy, fx_destx, fx_desty,
// fx_brush, fx_radius, fx_drift, fx_speed, fx_intensity, fx_falloff, start_delay, end_delay,
// scroll_delay, err, SoundFixed. So player is PE_ENGINE_BASE, me PE_ENGINE_BASE + 4, ...
extern const PE_ENGINEVAR pe_enginevars[];
extern const int pe_numenginevars;
uint32_t pe_enginevar_word(const char* name);  // its storage word, or 0 when no such name

// ---------------------------------------------------------------- resource names

// The compiler turns the names of the project's character templates, sequences and data tables into
// their numbers through these lookups (letter case ignored; -1 when no resource has the name). The
// resource reader fills them in before it compiles the scripts; until then every name is unknown.
struct PE_RESOURCENAMES {
    int (*character)(const char* name);
    int (*sequence)(const char* name);
    int (*table)(const char* name);
};
extern PE_RESOURCENAMES pe_resourcenames;

// ---------------------------------------------------------------- driver

void compiler_init();
void compiler_openfile(const char* name);
int compiler_parse();
void compiler_build(OBJCODE* records);
void compiler_closefile();
void compiler_term();

// Global storage: pe_globals slots of 4 bytes, created at the first compiler_build (null when the
// scripts declare no globals). Each global's initial value is in its slot.
extern int32_t* pe_global;
extern int pe_globals;

// The error report: file, line (index from 0; shown from 1), message, the line and the four after
// it, the detail; then "Press a key to exit" and a key wait (only with a display); ends through
// vash_exit(1, message, detail).
[[noreturn]] void PeDump(long line, const char* message, const char* detail);
