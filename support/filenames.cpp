// File-name rules: normalised names, map file names, save directories, default files, the
// project-relative form of a chosen path, and the datafile list.
#include "support/support.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>

// Builds, checks and shortens the names of files that belong to a project. The global projectname
// drives most of it: it starts map names, names the save directory and is the key clean_path
// searches for. Slot 0 map names are relative, while other slots go through getsavegamedir to a
// place under the user's home. Those two functions return buffers from the strLocalBuf ring, so a
// caller that keeps a result must copy it.
char projectname[52] = "";
int datafiles = 0;
char* datafile[32] = {};

namespace {
const size_t kPath = 1024;

void lower_slash(char* s) {
    for (; *s; s++) {
        // The cast keeps bytes above 127 in the range that tolower accepts.
        if (*s == '\\') *s = '/';
        else *s = (char)tolower((unsigned char)*s);
    }
}
}  // namespace

// The caller's buffer must hold 1024 bytes. It receives the normalised name even when the file is
// not found and null is returned.
char* loadfile(const char* name, char* out) {
    if (!name) name = "";
    snprintf(out, kPath, "%s", name);
    lower_slash(out);
    return iexist(out) ? out : nullptr;
}

int fileexists(const char* path) {
    if (!path) vash_panic("fileexists: NULL filename given", nullptr);
    return iexist(path);
}

// With project demo, slot 3 gives .kobsaves/demo/slot03/ under HOME. The trailing slash lets a
// file name be appended directly. Without HOME the result is null.
char* getsavegamedir(int slot) {
    const char* home = getenv("HOME");
    if (!home) return nullptr;
    char* buf = strLocalBuf();
    snprintf(buf, 256, "%s/.kobsaves/%s/slot%02d/", home, projectname, slot);
    return buf;
}

char* makemapname(int map, int slot, const char* ext) {
    if (!ext) ext = "";
    if (slot == 0) {
        char* buf = strLocalBuf();
        // Project demo, map 7 and extension .map give demo0007.map.
        snprintf(buf, 4096, "%s%04d%s", projectname, map, ext);
        return buf;
    }
    char* dir = getsavegamedir(slot);
    if (!dir) return nullptr;
    // A second ring buffer, distinct from the one dir points into, so source and destination do
    // not overlap.
    char* buf = strLocalBuf();
    snprintf(buf, 4096, "%s%s%04d%s", dir, projectname, map, ext);
    strslash(buf);
    return buf;
}

// Creates the directories leading to a file. The part after the last slash counts as the file
// name: a/b/c.txt makes a, then a/b.
void makepath(const char* filepath) {
    if (!filepath) return;
    char path[kPath];
    snprintf(path, sizeof path, "%s", filepath);
    strslash(path);
    char* last = strrchr(path, '/');
    if (!last) return;
    *last = 0;
    // Starting one character in keeps a leading slash from being cut to an empty path.
    for (char* p = path + 1; *p; p++) {
        if (*p != '/') continue;
        *p = 0;
        // The result is ignored because an existing directory is the normal case.
        mkdir(path, 0700);
        *p = '/';
    }
    if (path[0]) mkdir(path, 0700);
}

void cpfile(const char* dstdir, const char* srcdir, const char* name) {
    char src[kPath], dst[kPath];
    snprintf(src, sizeof src, "%s%s", srcdir ? srcdir : "", name ? name : "");
    snprintf(dst, sizeof dst, "%s%s", dstdir ? dstdir : "", name ? name : "");
    FILE* in = fopen(src, "rb");
    if (!in) return;
    // A destination that already exists is left as it is, so the copy only fills in missing files.
    FILE* existing = fopen(dst, "rb");
    if (existing) {
        fclose(existing);
        fclose(in);
        return;
    }
    FILE* out = fopen(dst, "wb");
    if (out) {
        char buf[8192];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, in)) > 0) fwrite(buf, 1, n, out);
        fclose(out);
    }
    fclose(in);
}

void clean_path(char* path) {
    // Without a project name the key would be "//", which says nothing about the project.
    if (!path || !projectname[0]) return;
    char key[kPath], subject[kPath + 1];
    // The slashes on both sides make only a whole directory name match: demo is not found in
    // demo2/x.
    snprintf(key, sizeof key, "/%s/", projectname);
    snprintf(subject, sizeof subject, "/%s", path);
    lower_slash(key);
    lower_slash(subject);
    char* hit = strstr(subject, key);
    if (!hit) return;
    // For project demo and /home/demo/a.map the hit is at 6 and the key has 6 characters, so from
    // is 11 and a.map remains.
    size_t from = (size_t)(hit - subject) + strlen(key) - 1;  // the subject has one leading byte more
    size_t len = strlen(path);
    if (from > len) from = len;
    memmove(path, path + from, len - from + 1);
}

void project_dir_name(const char* project, char* out, size_t size) {
    if (!out || size == 0) return;
    if (!project) project = "";
    uint32_t hash = 2166136261u;  // FNV-1a
    bool changed = false, dots_only = true;
    size_t n = 0;
    for (const unsigned char* p = (const unsigned char*)project; *p; p++) {
        // The hash covers the whole original name, even characters that no longer fit in out.
        hash = (hash ^ *p) * 16777619u;
        char c = (char)*p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.';
        if (!plain) c = '_', changed = true;
        if (c != '.') dots_only = false;
        if (n + 1 < size) out[n++] = c;
    }
    out[n] = 0;
    // Replaced characters could make two names equal, as a b and a/b both become a_b, so the hash
    // tells them apart. Names that are empty or only dots get the tail too, which rules out . and
    // .. as results.
    if (changed || dots_only) {
        char tail[16];
        snprintf(tail, sizeof tail, "~%08x", (unsigned)hash);
        // The name gives way to the tail: with size 52 and a 9-character tail, at most 42
        // characters of it stay.
        size_t keep = size > strlen(tail) ? size - 1 - strlen(tail) : 0;
        if (n > keep) n = keep;
        snprintf(out + n, size - n, "%s", tail);
    }
}

void adddatafile(const char* name) {
    if (datafiles >= 32) {
        printf("\n\nToo many datafiles! (maximum %d)\n", 32);
        vash_exit(1, "Too many datafiles!", nullptr);
    }
    size_t n = strlen(name ? name : "");
    // The extra byte ends the string, as M_get returns zeroed memory, and keeps an empty name from
    // asking for zero bytes.
    char* copy = static_cast<char*>(M_get((long)n + 1, 1));
    if (n) memcpy(copy, name, n);
    datafile[datafiles++] = copy;
}
