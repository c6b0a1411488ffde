// Editor start-up and configuration: the option parser and the INI reader. The option and
// start-up globals they set are support/options.h.
#pragma once

#include "support/options.h"

struct OBJECT;

// ---------------------------------------------------------------- configuration

// Applies the options found among words[0..count-1] (null words are skipped).
void OSCLI(int count, char** words);
// Reads one INI file; 1 if it could be opened, else 0.
int INI_file(const char* path);
// Reads the first of: name, home directory + name, "/etc/kob/" + name. 1 if one was read.
int TryINI(const char* name);
// While used is set, OSCLI(count, words) with these very words marks used[i] for every word it
// takes as an option or as an option's value (the project check refuses the others); null stops.
void OSCLI_Track(int count, char** words, char* used);
// Restores every option global to its default and forgets the files read (tests).
void options_reset_for_tests();

// ---------------------------------------------------------------- start-up

// The start-up sequence shared by the editor and the project check (ed -check), which runs it
// without a display, without a question and writing nothing into the project.

// 128 party slots and their names (each a 128-byte buffer), made by StartWorld.
extern OBJECT** party;
extern char** partyname;

// Why the start-up could not go on (the check reports it; the editor stops with it).
struct StartFault {
    const char* line1;
    const char* line2;   // may be null
};

// The start-up up to the boot log: the start-up globals, the memory layer, the per-user directory
// (with the system "editor.ini" copied into it when missing), the command line, the INI files
// (the current directory's applied once more), the project (the file layer's prefix) and the boot
// log started (log and previous log in the per-user directory). Returns 1; when the INI file or
// the project is missing, the editor ends through vash_safepanic and the check gets 0 and why.
// The check (check 1) differs in what it may touch: the memory layer's start, which removes
// "fortify.out", is left out; the per-user directory is used only when HOME names a directory in
// which ".kob" can be written (otherwise there is none: no boot log, no INI file from it, and no
// ".kob" made anywhere else); and a project named on the command line needs no "editor.ini".
int StartConfiguration(int argc, char** argv, int check, StartFault* fault);
// The per-user directory (ending in "/"), once StartConfiguration found it; empty when the check
// has none.
const char* StartHome();
// Why the check has no per-user directory ("HOME is not set", ...), or null.
const char* StartHomeTrouble();
// The object lists registered with the list cache and the party tables made.
void StartWorld();
