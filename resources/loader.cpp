// The resource script reader: loads resource.txt, purifies its lines, finds its sections and runs
// the section handlers in their two passes; and the error report for a wrong line.
#include <allegro.h>

#include <cstring>
#include <unordered_set>

#include "compiler/compiler.h"
#include "resources/object_record.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"

namespace {

const int kMaxSections = 64;      // entry 0 stands for the lines before the first header
const int kMaxSectionName = 127;
const long kMaxLine = 4095;       // the word functions work in 4096-byte buffers

struct SECTION {
    long start;  // index of the header line
    long end;    // index of the section's last line
    char name[kMaxSectionName + 1];
};

TEXTFILE resfile;
char resname[1024];
SECTION sections[kMaxSections];
int nsections;  // headers found (entries 1 .. nsections)

void purify() {
    for (long l = 0; l < resfile.lines; l++) {
        // The line up to a comment ('#') or a line feed, whichever comes first, every blank a space.
        char* s = resfile.line[l];
        for (char* p = s; *p; p++) {
            if (*p == '#' || *p == '\n') {
                *p = 0;
                break;
            }
            if ((unsigned char)*p <= 32) *p = ' ';
        }
        strstrip(s);
    }
    // Checked once every line is clean, so that the report lists the lines as cleaned.
    for (long l = 0; l < resfile.lines; l++)
        if ((long)strlen(resfile.line[l]) > kMaxLine &&
            !res_record([&] { ResourceError(l, "This line is too long (more than 4095 characters)", nullptr); }))
            resfile.line[l][0] = 0;  // the check goes on without it
}

void find_sections() {
    nsections = 0;
    sections[0].start = -1;
    for (long l = 0; l < resfile.lines; l++) {
        const char* first = strfirst(resfile.line[l]);
        if (first == NOTHING || istricmp(first, "SECTION:")) continue;
        if (nsections + 1 >= kMaxSections) {
            // The check goes on with the sections found so far.
            res_record([&] { ResourceError(l, "Too many sections (at most 63)", nullptr); });
            sections[nsections].end = l - 1;
            return;
        }
        SECTION& s = sections[++nsections];
        s.start = l;
        s.end = resfile.lines - 1;
        const char* name = strgetword(resfile.line[l], 2);
        strncpy(s.name, name, kMaxSectionName);
        s.name[kMaxSectionName] = 0;
        sections[nsections - 1].end = l - 1;
    }
}

// The last section of that name, or 0 if there is none.
int find_section(const char* name) {
    for (int i = nsections; i >= 1; i--)
        if (!istricmp(sections[i].name, name)) return i;
    return 0;
}

typedef void (*handler)(int first, int last);

void prescan(const char* name, handler h) {
    int s = find_section(name);
    if (!s) {
        ilog_quiet("PreScan didn't find '%s'\n", name);
        return;
    }
    h((int)sections[s].start + 1, (int)sections[s].end);
}

void parse(const char* name, handler h) {
    int s = find_section(name);
    if (s) h((int)sections[s].start + 1, (int)sections[s].end);
}

// Every block of the tables (res_alloc), freed by FreeResources.
std::unordered_set<void*> table_blocks;

bool table_block(const void* p) { return p && table_blocks.count(const_cast<void*>(p)); }

}  // namespace

void* res_alloc(long count, long size) {
    void* block = M_get(count, size);
    table_blocks.insert(block);
    return block;
}

char* res_copy(const char* text, size_t n) {
    char* c = static_cast<char*>(res_alloc((long)n + 1, 1));
    if (n) memcpy(c, text, n);
    return c;
}

void res_free(void* block) {
    table_blocks.erase(block);
    M_free(block);
}

void res_drop(void* block) {
    if (table_block(block)) res_free(block);
}

void res_replace(char** slot, char* text) {
    res_drop(*slot);
    *slot = text;
}

int res_leave_strays = 0;
long res_strays = 0;

namespace {

// Every block of table_blocks that a table refers to: the tables themselves and, entry by entry,
// the lists, records and texts of their entries.
std::unordered_set<void*> referenced_blocks() {
    std::unordered_set<void*> seen;
    auto mark = [&](const void* p) {
        if (table_block(p)) seen.insert(const_cast<void*>(p));
    };
    auto table = [&](const void* t) {
        mark(t);
        return table_block(t);
    };
    if (table(SPlist))
        for (int i = 0; i < SPtot; i++) mark(SPlist[i].name), mark(SPlist[i].fname);
    if (table(SQlist))
        for (int i = 0; i < SQtot; i++) mark(SQlist[i].name), mark(SQlist[i].frame);
    if (table(TIlist))
        for (int i = 0; i < TItot; i++) mark(TIlist[i].name), mark(TIlist[i].desc), mark(TIlist[i].blanks);
    if (table(TLlist))
        for (int i = 0; i < TLtot; i++) {
            mark(TLlist[i].name);
            for (int* l : TLlist[i].link) mark(l);
        }
    if (table(RTlist))
        for (int i = 0; i < RTtot; i++) mark(RTlist[i].fname);
    if (table(LTlist))
        for (int i = 0; i < LTtot; i++) mark(LTlist[i].fname);
    if (table(DTlist))
        for (int i = 0; i < DTtot; i++) {
            mark(DTlist[i].name);
            // Every item filled so far (the count is set at the table's "end"); the list has a
            // spare empty item after the last.
            if (table(DTlist[i].list))
                for (const DATAITEM* d = DTlist[i].list; d->key || d->data; d++) mark(d->key), mark(d->data);
        }
    if (table(wavtab))
        for (int i = 0; i < Waves; i++) mark(wavtab[i].name), mark(wavtab[i].fname);
    if (table(mustab))
        for (int i = 0; i < Songs; i++) mark(mustab[i].name), mark(mustab[i].fname);
    if (table(CHlist))
        for (int i = 0; i < CHtot; i++) {
            const OBJECT& o = CHlist[i];
            for (const void* p : {(const void*)o.personalname, (const void*)o.maxstats, (const void*)o.stats,
                                  (const void*)o.funcs, (const void*)o.user, (const void*)o.desc,
                                  (const void*)o.shortdesc})
                mark(p);
            if (table(o.labels)) mark(o.labels->rank), mark(o.labels->race), mark(o.labels->party);
        }
    if (table(PElist))
        for (int i = 0; i < PEtot; i++) mark(PElist[i].name), mark(PElist[i].file), mark(PElist[i].code);
    if (table(pe_files))
        for (int i = 0; i < pe_filetot; i++) mark(pe_files[i]);
    return seen;
}

}  // namespace

void FreeResources() {
    std::unordered_set<void*> referenced = referenced_blocks();
    // The pictures of the tables made here; then every block at once.
    if (table_block(SPlist))
        for (int i = 0; i < SPtot; i++)
            if (SPlist[i].image) destroy_rle_sprite(SPlist[i].image);
    if (table_block(RTlist))
        for (int i = 0; i < RTtot; i++)
            if (RTlist[i].image) destroy_rle_sprite(RTlist[i].image);
    if (table_block(LTlist))
        for (int i = 0; i < LTtot; i++)
            if (LTlist[i].image) destroy_bitmap(LTlist[i].image);
    auto empty = [](auto*& table, int& count) {
        if (table_block(table)) {
            table = nullptr;
            count = 0;
        }
    };
    empty(SPlist, SPtot);
    empty(SQlist, SQtot);
    empty(TIlist, TItot);
    empty(TLlist, TLtot);
    empty(RTlist, RTtot);
    empty(LTlist, LTtot);
    empty(DTlist, DTtot);
    empty(wavtab, Waves);
    empty(mustab, Songs);
    empty(CHlist, CHtot);
    empty(PElist, PEtot);
    empty(pe_files, pe_filetot);
    res_strays = 0;
    for (void* block : table_blocks) {
        if (!referenced.count(block)) {
            res_strays++;
            if (res_leave_strays) continue;
        }
        M_free(block);
    }
    table_blocks.clear();
    Free_Lookups();
    TF_term(&resfile);
    resname[0] = 0;
    nsections = 0;
}

long ResourceSectionLine(const char* name) {
    int s = find_section(name);
    return s ? sections[s].start : -1;
}

TEXTFILE* ResourceFile() { return &resfile; }
const char* ResourceFileName() { return resname; }

void LoadResources(const char* filename) {
    FreeResources();  // the tables of an earlier load
    Init_CompilerNames();
    ilog_printf("Reading game resource file..\n");
    ilog_printf("  Loading.. ");
    TF_init(&resfile);
    strncpy(resname, filename ? filename : "", sizeof resname - 1);
    resname[sizeof resname - 1] = 0;
    nsections = 0;
    TF_load(&resfile, filename);
    ilog_printf("done.  %ld lines\n", resfile.lines);

    ilog_printf("  Purifying.. ");
    purify();
    ilog_printf("done.\n");

    ilog_printf("  Searching sections.. ");
    find_sections();
    ilog_printf("done.  %d sections\n", nsections);

    ilog_printf("  Parsing.. \n");
    prescan("sprites", PreScan_sprites);
    prescan("sequences", PreScan_sequences);
    prescan("characters", PreScan_characters);
    prescan("tables", PreScan_tables);
    prescan("tilelink", PreScan_tilelink);

    parse("sounds", Parse_sounds);
    parse("music", Parse_music);
    parse("rooftiles", Parse_rooftiles);
    parse("lightmaps", Parse_lightmaps);
    parse("scripts", Parse_scripts);
    Init_Lookups();
    parse("sprites", Parse_sprites);
    parse("sequences", Parse_sequences);
    parse("tiles", Parse_tiles);
    parse("characters", Parse_characters);
    parse("tables", Parse_tables);
    parse("tilelink", Parse_tilelink);

    ilog_printf("  Compilation finished.\n");
}

