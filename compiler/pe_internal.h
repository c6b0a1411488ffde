// The script compiler's internal state and routines, shared by its source files.
#pragma once

#include <cstdint>

#include "compiler/compiler.h"
#include "support/textfile.h"

// ---------------------------------------------------------------- symbols

struct KEYWORD {
    char* name;        // own copy, as first declared
    int32_t value;     // constant value, storage word, initial value (see compiler.h)
    int size;          // array element count; 0 otherwise (128 for party)
    int slot;          // storage slot, function number, 0 for labels, -1 for predefined symbols
    int uses;          // second-pass references to a local variable
    char kind;         // symbol kind letter
    char* scope;       // null (global) or the owning function's name text
    char* file;        // null, or the name text of the file whose local region declared it
    KEYWORD* next;     // the next entry of the same chain
    int chain;         // chain index (0..254)
    int position;      // position in the chain, from 0
};

#define PE_CHAINS 255

// Storage bounds: the elements of one array, the slots of all global variables together and those
// of one function's locals (4 bytes each). A declaration beyond them is a compile error on its
// line; within them no slot count, offset or block size can overflow.
#define PE_MAX_ARRAY (1L << 20)
#define PE_MAX_GLOBAL_SLOTS (1L << 22)
#define PE_MAX_LOCAL_SLOTS (1L << 20)

extern KEYWORD* pe_chain[PE_CHAINS];

KEYWORD* add_keyword(const char* name, char kind, char* scope);
KEYWORD* add_symbol_ptr(const char* name, char kind, uint32_t storage);
KEYWORD* add_symbol_val(const char* name, char kind, int32_t value);
KEYWORD* find_keyword(const char* name, char kind, const char* scope);
KEYWORD* find_keyword_local(const char* name, char kind, const char* scope);
KEYWORD* find_keyword_global(const char* name, char kind, const char* scope);
int get_keyword(const char* name, char kind, const char* scope);
KEYWORD* find_variable_local(const char* name, const char* scope);
KEYWORD* find_variable_global(const char* name, const char* scope);
KEYWORD* find_any_symbol(const char* name);   // first of that name, any kind, scope and file
KEYWORD* find_other_scope_constant(const char* name);  // a constant of another function
// Empties the table back to its base (everything added after pe_symbols_keep_base goes), or
// altogether when no base was kept.
void pe_symbols_clear();
void pe_predefined_symbols();
// Makes the symbols now in the table the base that every compile starts with; whether there is one.
void pe_symbols_keep_base();
int pe_symbols_have_base();

// Every symbol of one function's scope, in declaration order.
int pe_scope_symbols(const char* scope, KEYWORD*** out);

// ---------------------------------------------------------------- compiler state

extern char* compilename;      // the current file's name
extern TEXTFILE pe_file;
extern long srcline;           // index of the line being processed
extern int pe_lineid;          // its number from 1, for internal labels
extern char* curfunc;          // scope of the function being compiled, or null
extern char* pe_localfile;     // the current file while inside a local region
extern int pe_numfuncs;
extern int pe_funcnumber;      // the function counter of the run
extern int pe_localslots;      // the local slot counter
extern int pe_strict;
extern int pe_incomment;
extern const char* pe_parm;    // the form of the selected entry
extern const VMSPEC* pe_entry; // the selected entry
extern char pe_guess;          // kind guessed by the last number test (0 = none)
extern OBJCODE* pe_record;     // the record the current function will fill
extern OBJCODE* pe_records_end;

[[noreturn]] void pe_error(const char* message, const char* detail);  // PeDump at srcline

// ---------------------------------------------------------------- command table

void pe_bind_actions(VMSPEC* table, int count);
int pe_is_jumping(const char* keyword);
int pe_find_command(const char* word, int* count);  // first entry index or -1; its entry count

// ---------------------------------------------------------------- operands and structures

struct MEMBER {
    const char* name;
    char kind;             // i, s, o, '>' (sub-record), ' ' (not reachable)
    const char* access;
    int code;
    const struct MEMBERTABLE* sub;
};

struct MEMBERTABLE {
    const char* name;
    char kind;
    const MEMBER* entries;  // ends with an entry whose name is null
};

extern const MEMBERTABLE objspec, tilespec, objarrayhack, statspec, funcspec, userspec,
    wieldspec, labelspec;
extern const MEMBERTABLE* pe_datatypes[3];
extern const MEMBERTABLE* pe_structure;   // the current structure table

int pe_isnumber(const char* word);
int32_t pe_getnumber(const char* word);
// The same number without the cut to 32 bits (saturated at the limits of a long), for sizes.
long pe_getnumber_wide(const char* word);
const char* pe_checkstruct(const char* word);
int pe_checkstruct_type(const char* word, char kind);
void pe_buildstruct(const char* word, char kind);
KEYWORD* find_datatype_local(const char* name, const char* scope);
KEYWORD* find_datatype_global(const char* name, const char* scope);
void extract_string(char* out, const char* word);  // out: room for 2048 bytes
const char* pe_checkarray(const char* word);      // null or the array check's message

void add_opcode(unsigned opcode);
void add_number(int32_t value);
void add_dword(int32_t value);
void add_variable(const char* name);
void add_array(const char* word, int own_tag);
void add_member(const char* word, char kind);
void add_intmember(const char* word);
void add_objmember(const char* word);
void add_strmember(const char* word);
void add_string(const char* text);
void add_operator(const char* word);
void add_byte(int value);
void add_jump(const char* label);
void pe_encode_operand(char letter, const char* word);
void pe_general(char** words, int count);  // the general operand rule for the selected entry

// ---------------------------------------------------------------- code list and blocks

int start_icode();
int finish_icode();
void output_icode();
void push_ifstack(int line);
int pop_ifstack();
int read_ifstack();
int explore_ifstack(int n);
void pe_ifstack_clear();
// Gives up the function being compiled after an error (the project check goes on with the next
// one): what it compiled so far is dropped, its record gets the block of an empty function (one
// end opcode), and no function is open afterwards.
void pe_abandon_function();
char* mk_lineno(char* out, int line, const char* suffix);
extern KEYWORD* pe_pending;   // the pending label

// Second- and first-pass actions of the commands with actions of their own.
void PE_newfunc(char** w, int n);
void PE_endfunc(char** w, int n);
void PE_activity(char** w, int n);
void PE_private(char** w, int n);
void PE_label(char** w, int n);
void PE_goto(char** w, int n);
void PE_if(char** w, int n);
void PE_and(char** w, int n);
void PE_or(char** w, int n);
void PE_else(char** w, int n);
void PE_endif(char** w, int n);
void PE_for(char** w, int n);
void PE_next(char** w, int n);
void PE_do(char** w, int n);
void PE_while(char** w, int n);
void PE_continue(char** w, int n);
void PE_break(char** w, int n);
void PE_nocode(char** w, int n);
void PE_createchar(char** w, int n);
void PE_setsequence(char** w, int n);

void PEP_function(char** w, int n);
void PEP_end(char** w, int n);
void PEP_local(char** w, int n);
void PEP_endlocal(char** w, int n);
void PEP_const(char** w, int n);
void PEP_integer(char** w, int n);
void PEP_string(char** w, int n);
void PEP_object(char** w, int n);
void PEP_tile(char** w, int n);
void PEP_array(char** w, int n);
void PEP_label(char** w, int n);
void PEP_if(char** w, int n);
void PEP_and(char** w, int n);
void PEP_or(char** w, int n);
void PEP_else(char** w, int n);
void PEP_endif(char** w, int n);
void PEP_for(char** w, int n);
void PEP_next(char** w, int n);
void PEP_do(char** w, int n);
void PEP_while(char** w, int n);

// The item list of the function being compiled (flow.cpp).
int pe_emit_word(uint32_t word, int localref, int jump, KEYWORD* label);  // returns the item index
void pe_emit_bytes(const unsigned char* data, int size);
void pe_patch_word(int item, uint32_t word);
void compiler_reset_for_tests();
