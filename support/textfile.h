// TEXTFILE: a text file held in memory as lines and words. Used by the resource script reader, the
// script compiler and the object file reader.
#pragma once

struct TEXTFILE {
    char* text;       // the whole file plus a terminating zero; line breaks replaced by zeros
    long length;      // the file's size in bytes
    long lines;       // 1 + the number of line feeds
    char** line;      // one pointer per line into text
    int* linewords;   // per line, the number of words; null until TF_splitwords has run
    char*** linewordlist;  // per line, null or an array (room for >= 16) of word pointers, null-padded
};

// The largest text file TF_load takes (a larger one is refused with its name and the limit).
#define TF_MAX_BYTES (256L << 20)

void TF_init(TEXTFILE* tf);
void TF_load(TEXTFILE* tf, const char* filename);
void TF_splitwords(TEXTFILE* tf, char commentchar);
void TF_term(TEXTFILE* tf);
