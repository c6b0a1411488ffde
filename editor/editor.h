// Editor start-up and configuration: the option parser and the INI reader. The option and
// start-up globals they set are support/options.h.
#pragma once

#include "support/options.h"

// ---------------------------------------------------------------- configuration

// Applies the options found among words[0..count-1] (null words are skipped).
void OSCLI(int count, char** words);
// Reads one INI file; 1 if it could be opened, else 0.
int INI_file(const char* path);
// Reads the first of: name, home directory + name, "/etc/kob/" + name. 1 if one was read.
int TryINI(const char* name);
// Restores every option global to its default and forgets the files read (tests).
void options_reset_for_tests();
