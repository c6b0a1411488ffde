// TEXTFILE: a whole text file in memory, cut into zero-terminated lines, optionally split into words.
#include "support/textfile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "support/support.h"

void TF_init(TEXTFILE* tf) {
    if (!tf) return;
    tf->text = nullptr;
    tf->length = 0;
    tf->lines = 0;
    tf->line = nullptr;
    tf->linewords = nullptr;
    tf->linewordlist = nullptr;
}

void TF_load(TEXTFILE* tf, const char* filename) {
    if (!tf) return;
    char name[1024];
    if (!filename || strlen(filename) >= sizeof(name) || !loadfile(filename, name))
        vash_panic("Could not open text file:", filename ? filename : "(null)");
    // The file as the file layer finds it (under the project directory first), opened once: a
    // folder, a FIFO or a device in its place is refused by name, and so is a file far larger
    // than any text file of a project (it is held in memory whole, with a pointer or more for
    // every line).
    static char detail[1200];
    char where[1024];
    ifile_where(name, where, sizeof where);
    int fd;
    int why = iopen_input(where, &fd);
    if (why == INPUT_NOT_REGULAR) {
        snprintf(detail, sizeof detail, path_is_dir(where) ? "%s is a directory, not a file" : "%s is not a regular file",
                 where);
        vash_panic("Could not open text file:", detail);
    }
    if (why == INPUT_OK && filelength(fd) > TF_MAX_BYTES) {
        close(fd);
        why = INPUT_TOO_LARGE;
    }
    if (why == INPUT_TOO_LARGE) {
        snprintf(detail, sizeof detail, "%s is larger than %ld MB", where, TF_MAX_BYTES >> 20);
        vash_panic("Could not open text file:", detail);
    }
    if (why != INPUT_OK) vash_panic("iopen_readfile: fopen failed on file", name);
    long len = filelength(fd);
    if (len < 0) len = 0;
    // M_get always keeps one spare zeroed byte, which terminates the last line.
    char* text = (char*)M_get(len + 1, 1);
    long got = 0;
    while (got < len) {
        ssize_t n = read(fd, text + got, (size_t)(len - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    close(fd);
    if (got < len) len = got;  // the file shrank after it was opened: keep what was read
    text[len] = 0;

    // The line feeds found with memchr (a file is read for every script and resource script).
    char* const end = text + len;
    long lines = 1;
    for (char* p = text; (p = (char*)memchr(p, '\n', (size_t)(end - p))) != nullptr; p++) lines++;

    char** line = (char**)M_get(lines, sizeof(char*));
    long n = 0;
    line[n++] = text;
    for (char* p = text; (p = (char*)memchr(p, '\n', (size_t)(end - p))) != nullptr; p++) {
        *p = 0;
        if (p > text && p[-1] == '\r') p[-1] = 0;
        line[n++] = p + 1;
    }

    TF_term(tf);
    tf->text = text;
    tf->length = len;
    tf->lines = lines;
    tf->line = line;
}

static int is_ws(unsigned char c) { return c >= 1 && c <= 32; }

void TF_splitwords(TEXTFILE* tf, char commentchar) {
    if (!tf || tf->linewords || !tf->line) return;
    int* counts = (int*)M_get(tf->lines, sizeof(int));
    char*** lists = (char***)M_get(tf->lines, sizeof(char**));

    for (long l = 0; l < tf->lines; l++) {
        char* s = tf->line[l];
        if (!s) continue;
        if (commentchar) {
            char* c = strchr(s, commentchar);
            if (c) *c = 0;
        }
        // Keep quoted texts together: their whitespace becomes byte 254 for the split.
        int inside = 0;
        for (char* p = s; *p; p++) {
            if (*p == '"')
                inside = !inside;
            else if (inside && is_ws((unsigned char)*p))
                *p = (char)254;
        }
        // Words as the word functions count them (any whitespace separates)...
        int wscount = 0;
        for (const unsigned char* p = (const unsigned char*)s; *p;) {
            while (*p && is_ws(*p)) p++;
            if (!*p) break;
            wscount++;
            while (*p && !is_ws(*p)) p++;
        }
        if (wscount == 0) continue;
        // ...and as the split below finds them (only the space separates).
        int spcount = 0;
        for (const char* p = s; *p; p++)
            if (*p != ' ' && (p == s || p[-1] == ' ')) spcount++;
        int room = wscount > spcount ? wscount : spcount;
        if (room < 16) room = 16;

        char** words = (char**)M_get(room, sizeof(char*));  // the spare slot stays null
        int n = 0;
        char* p = s;
        while (*p) {
            while (*p == ' ') p++;
            if (!*p) break;
            words[n++] = p;
            while (*p && *p != ' ') p++;
            if (*p) *p++ = 0;
        }
        for (int w = 0; w < n; w++)
            for (char* q = words[w]; *q; q++)
                if (*q == (char)254) *q = ' ';
        counts[l] = n;
        lists[l] = words;
    }
    tf->linewords = counts;
    tf->linewordlist = lists;
}

void TF_term(TEXTFILE* tf) {
    if (!tf) return;
    if (tf->linewordlist) {
        for (long l = 0; l < tf->lines; l++)
            if (tf->linewordlist[l]) M_free(tf->linewordlist[l]);
        M_free(tf->linewordlist);
    }
    if (tf->linewords) M_free(tf->linewords);
    if (tf->line) M_free(tf->line);
    if (tf->text) M_free(tf->text);
    TF_init(tf);
}
