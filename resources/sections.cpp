// The sounds, music, rooftiles, lightmaps, tables and scripts sections of the resource script.
#include <allegro.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "compiler/compiler.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/options.h"
#include "support/support.h"

// Turns sections of the resource script into the tables for sounds, music, roof tiles, light maps,
// lookup tables and compiled script functions. The one-line sections count their usable lines,
// allocate a table of that size and fill it in a second loop that applies the same test, so the
// fill cannot run past the table. Lookup tables need PreScan_tables before Parse_tables: the first
// sizes DTlist and sets the names, the second reads the items. Script files are compiled twice,
// once to count functions for the size of PElist and once to build the code copied into it.
SOUNDSAMPLE* wavtab = nullptr;
int Waves = 0;
SONG* mustab = nullptr;
int Songs = 0;
ROOFTILE* RTlist = nullptr;
int RTtot = 0;
LIGHTMAP* LTlist = nullptr;
int LTtot = 0;
DATATABLE* DTlist = nullptr;
int DTtot = 0;
char** pe_files = nullptr;
int pe_filetot = 0;

namespace {

// Hands out the loaded script's own text, not a copy: a write through the pointer changes the
// script for every later reader, and DTlist names point straight into it.
char* line_of(int l) { return ResourceFile()->line[l]; }
bool empty_line(int l) { return line_of(l)[0] == 0; }

// The copy is a res_ block, released by FreeResources, so the entry that holds it has nothing to
// free itself.
char* copy_text(const char* s) { return res_copy(s, strlen(s)); }

// Counts the lines of first..last that have a second word.
int count_pairs(int first, int last) {
    // NOTHING is the marker for a missing word and is compared by address, not by text.
    int n = 0;
    for (int l = first; l <= last; l++)
        if (strgetword(line_of(l), 2) != NOTHING) n++;
    return n;
}

int count_nonempty(int first, int last) {
    int n = 0;
    for (int l = first; l <= last; l++)
        if (!empty_line(l)) n++;
    return n;
}

}  // namespace

// ---------------------------------------------------------------- sounds and music

void Parse_sounds(int first, int last) {
    // A line with a name but no file name is not counted and takes no slot, so sound numbers
    // follow the complete lines only.
    Waves = count_pairs(first, last);
    ilog_printf("    Creating %d sound entries", Waves);
    // At least one entry is requested, so a section without usable lines still gets a table while
    // Waves stays 0.
    wavtab = static_cast<SOUNDSAMPLE*>(res_alloc(std::max(Waves, 1), sizeof(SOUNDSAMPLE)));
    ilog_printf(" %d bytes allocated\n", (int)(Waves * sizeof(SOUNDSAMPLE)));
    int n = 0;
    for (int l = first; l <= last; l++) {
        const char* line = line_of(l);
        // This must stay the same test as in count_pairs; a looser one would let n pass the end of
        // wavtab.
        if (strgetword(line, 2) == NOTHING) continue;
        SOUNDSAMPLE& s = wavtab[n++];
        s.nodrift = !istricmp(strgetword(line, 3), "nodrift");
        s.fname = copy_text(strgetword(line, 2));
        s.name = copy_text(strfirst(line));
    }
}

// Works like Parse_sounds, but the third word sets looping and the file name is stored in lower
// case.
void Parse_music(int first, int last) {
    Songs = count_pairs(first, last);
    ilog_printf("    Creating %d music entries", Songs);
    mustab = static_cast<SONG*>(res_alloc(std::max(Songs, 1), sizeof(SONG)));
    ilog_printf(" using %d bytes\n", (int)(Songs * sizeof(SONG)));
    int n = 0;
    for (int l = first; l <= last; l++) {
        const char* line = line_of(l);
        if (strgetword(line, 2) == NOTHING) continue;
        SONG& s = mustab[n++];
        s.loop = !istricmp(strgetword(line, 3), "loop");
        s.fname = copy_text(strgetword(line, 2));
        // The cast to unsigned char matters: tolower is undefined for negative values, which a
        // plain char above 127 can have.
        for (char* p = s.fname; *p; p++) *p = (char)tolower((unsigned char)*p);
        s.name = copy_text(strfirst(line));
    }
}

// ---------------------------------------------------------------- roof tiles and light maps

int Init_RoofTile(int index) {
    // Needs r.fname set beforehand. The sizes are taken from the loaded picture, so they stay
    // unset when loading stops with an error.
    ROOFTILE& r = RTlist[index];
    r.image = load_cached_sprite(r.fname, nullptr);
    r.w = r.image->w;
    r.h = r.image->h;
    r.area = r.w * r.h;
    Plot(0);
    return r.image->size;
}

void Parse_rooftiles(int first, int last) {
    // The extra one is the unused entry 0: three non-empty lines give RTtot 4 and roof tiles 1 to
    // 3.
    RTtot = 1 + count_nonempty(first, last);
    ilog_printf("    Rooftops..");
    RTlist = static_cast<ROOFTILE*>(res_alloc(RTtot, sizeof(ROOFTILE)));
    Plot(RTtot);
    int n = 1;
    for (int l = first; l <= last; l++) {
        const char* line = line_of(l);
        if (!line[0]) continue;
        ROOFTILE& r = RTlist[n];
        // Solid is the default and the second word adjusts it: "stand_under" gives 0, "dark" gives
        // 1 | 2 = 3. Only one word is looked at, so a line cannot ask for both.
        r.flags = ROOF_SOLID;
        const char* second = strgetword(line, 2);
        if (!istricmp(second, "stand_under")) r.flags = 0;
        if (!istricmp(second, "dark")) r.flags |= ROOF_DARK;
        r.fname = copy_text(strfirst(line));
        // A picture that does not load is a fault of its line; the check goes on without it.
        fault_where(ResourceFileName(), l + 1);
        res_record([&] { Init_RoofTile(n); });
        // Counted outside res_record, so a picture that failed keeps its number and the roof tiles
        // after it are not renumbered.
        n++;
    }
    // Ends the link to a script line, so that a later fault is not blamed on the last roof tile.
    fault_where(ResourceFileName(), 0);
    ilog_quiet("Finished\n");
    ilog_printf("\n");
}

void Init_LightMap(int index) {
    LIGHTMAP& m = LTlist[index];
    char path[1024];
    // loadfile writes the path it found into the local buffer, and the loader below uses that path
    // instead of the name in the script.
    if (!loadfile(m.fname, path)) vash_panic("Could not load lightmap image: (file not found)", m.fname);
    m.image = load_lightmap(path);
    Plot(0);
}

// Numbers entries from 1 like Parse_rooftiles, and a light map that fails to load also keeps its
// number.
void Parse_lightmaps(int first, int last) {
    LTtot = 1 + count_nonempty(first, last);
    ilog_printf("    Lightmaps..");
    LTlist = static_cast<LIGHTMAP*>(res_alloc(LTtot, sizeof(LIGHTMAP)));
    Plot(LTtot);
    int n = 1;
    for (int l = first; l <= last; l++) {
        const char* line = line_of(l);
        if (!line[0]) continue;
        LTlist[n].fname = copy_text(strfirst(line));
        fault_where(ResourceFileName(), l + 1);
        res_record([&] { Init_LightMap(n); });
        n++;
    }
    fault_where(ResourceFileName(), 0);
    ilog_printf("\n");
}

// ---------------------------------------------------------------- lookup tables

void PreScan_tables(int first, int last) {
    // Each "name" line is counted, even one without a name after it, so DTtot can exceed the
    // number of names filled in below.
    DTtot = 0;
    for (int l = first; l <= last; l++)
        if (!istricmp(strfirst(line_of(l)), "name")) DTtot++;
    ilog_printf("    Creating %d lookup tables ", DTtot);
    DTlist = static_cast<DATATABLE*>(res_alloc(std::max(DTtot, 1), sizeof(DATATABLE)));
    ilog_printf("using %d bytes\n", (int)(DTtot * sizeof(DATATABLE)));
    int n = 0;
    for (int l = first; l <= last; l++) {
        char* line = line_of(l);
        if (istricmp(strfirst(line), "name")) continue;
        char* rest = strrest(line);
        // A nameless table takes no entry here, and Parse_tables does not advance past one for it
        // either; the two must agree or later tables would be filled under the wrong name.
        if (rest != NOTHING) DTlist[n++].name = rest;
    }
}

namespace {

// What the look-ahead from a table's "name" line found.
struct TableScan {
    int list = -1, end = -1;  // line indexes, -1 when not found
    char keytype = 0, datatype = 0;
};

// Looks ahead over one table, stopping at the next "name" line or the section's end. The first
// match of each keyword wins, and the key and data types may stand in any order, even after the
// items, because they are known before an item is read.
TableScan scan_table(int from, int last) {
    TableScan t;
    for (int l = from; l <= last; l++) {
        const char* w = strfirst(line_of(l));
        if (!istricmp(w, "name")) break;
        if (t.list < 0 && !istricmp(w, "list:")) t.list = l;
        if (t.end < 0 && !istricmp(w, "end")) t.end = l;
        if (!t.keytype && !istricmp(w, "key=integer")) t.keytype = 'i';
        if (!t.keytype && !istricmp(w, "key=string")) t.keytype = 's';
        if (!t.datatype && !istricmp(w, "data=integer")) t.datatype = 'i';
        if (!t.datatype && !istricmp(w, "data=string")) t.datatype = 's';
    }
    return t;
}

// String keys are ordered without regard to letter case, so "Key" and "KEY" count as equal; a
// search of the list has to use the same order.
bool item_before(const DATATABLE& t, const DATAITEM& a, const DATAITEM& b) {
    if (t.keytype == 's') return istricmp(a.key, b.key) < 0;
    return a.ikey < b.ikey;
}

}  // namespace

void Parse_tables(int first, int last) {
    if (DTtot < 1) return;
    ilog_printf("    User Lookup Tables");
    Plot(DTtot);
    // These three are shared by the lambdas below: cur is the entry being filled, filled the items
    // read into it so far, and scan the look-ahead made at its "name" line.
    int cur = 0;
    int filled = 0;
    TableScan scan;
    auto end_table = [&](DATATABLE* t) {
        // The list is null when the "name" line failed before allocating it. The sort is stable,
        // so equal keys keep their script order: 5, 2, 5 becomes 2, then the first 5, then the
        // second.
        if (t->list)
            std::stable_sort(t->list, t->list + filled,
                             [t](const DATAITEM& a, const DATAITEM& b) { return item_before(*t, a, b); });
        // Counts the items really read, which is fewer than allocated when the list broke off at a
        // wrong line.
        t->count = filled;
        Plot(0);
        cur++;
        filled = 0;
        scan = TableScan();
    };
    // One line; `l` moves past the item lines of a "list:" line.
    auto read_line = [&](int& l) {
        char* line = line_of(l);
        const char* w = strfirst(line);
        if (w == NOTHING) return;
        DATATABLE* t = cur < DTtot ? &DTlist[cur] : nullptr;
        if (!istricmp(w, "name")) {
            if (strgetword(line, 2) == NOTHING) ResourceError(l, "NA: This table has no name", nullptr);
            if (!t) return;  // more tables than the pre-scan counted cannot happen
            t->count = 0;
            t->keytype = t->datatype = 0;
            // The look-ahead starts after the "name" line, since scan_table stops at the first
            // "name" it meets.
            scan = scan_table(l + 1, last);
            if (scan.list < 0) ResourceError(l, "NA: This table has no LIST: entry!", t->name);
            if (scan.end < 0) ResourceError(l, "NA: This table has no END entry!", t->name);
            if (!scan.keytype) ResourceError(l, "NA: Key type not set for this list", t->name);
            if (!scan.datatype) ResourceError(l, "NA: List type not set for this list", t->name);
            t->keytype = scan.keytype;
            t->datatype = scan.datatype;
            int items = scan.end > scan.list ? count_nonempty(scan.list + 1, scan.end - 1) : 0;
            if (items == 0) ResourceError(l, "NA: This table has no items at all!", t->name);
            t->list = static_cast<DATAITEM*>(res_alloc(items, sizeof(DATAITEM)));
            filled = 0;
        } else if (!istricmp(w, "list:")) {
            if (!t || !t->name) ResourceError(l, "LI: This table has no name", nullptr);
            if (scan.list < 0) ResourceError(l, "LI: This table has no LIST: entry!", t->name);
            if (scan.end < 0 || scan.end < scan.list) ResourceError(l, "LI: This table has no END entry!", t->name);
            filled = 0;
            for (int i = scan.list + 1; i < scan.end; i++) {
                const char* item = line_of(i);
                if (!item[0]) continue;
                const char* data = strgetword(item, 2);
                if (data == NOTHING) ResourceError(i, "LI: No item.  Tables must be <key> <item>", t->name);
                // The slot is taken only after the data word is known to exist, so filled never
                // includes an item without data.
                DATAITEM& d = t->list[filled++];
                if (t->datatype == 'i')
                    d.idata = (int)strgetnumber(data);
                else
                    d.data = copy_text(data);
                const char* key = strfirst(item);
                if (t->keytype == 'i')
                    d.ikey = (int)strgetnumber(key);
                else
                    d.key = copy_text(key);
            }
            // The item lines are consumed: a key that reads like a keyword must not be taken for one.
            l = scan.end - 1;
        } else if (!istricmp(w, "end")) {
            if (!t) return;
            end_table(t);
        }
    };
    // Going on after errors (the project check): a wrong "name" or "list:" line skips the rest of
    // its table, up to its "end" or the next "name", either of which completes the table's entry
    // (with the items read) when the pre-scan gave it one; a table without a name has none.
    bool skipping = false, owns_entry = false;
    for (int l = first; l <= last; l++) {
        const char* w = strfirst(line_of(l));
        if (w == NOTHING) continue;
        bool name = !istricmp(w, "name");
        if (skipping) {
            if (!name && istricmp(w, "end")) continue;
            skipping = false;
            // Completing the broken table moves cur on, so the next "name" line fills its own
            // entry.
            if (owns_entry && cur < DTtot) end_table(&DTlist[cur]);
            // An "end" is used up by the skipping, while a "name" falls through to be read as the
            // start of the next table.
            if (!name) continue;
        }
        if (res_record([&] { read_line(l); })) continue;
        if (name || !istricmp(w, "list:")) {
            skipping = true;
            owns_entry = cur < DTtot && (!name || strgetword(line_of(l), 2) != NOTHING);
        }
    }
    ilog_printf("\n");
}

// ---------------------------------------------------------------- script files

namespace {

// One script file's compiled functions: the code blocks not yet copied into PElist are freed with
// it, also when a stop unwinds past (as in the tests, where stops are exceptions).
struct FileRecords {
    std::vector<OBJCODE> list;
    explicit FileRecords(size_t n) : list(n) {}
    ~FileRecords() {
        for (OBJCODE& c : list)
            if (c.code) M_free(c.code);
    }
};

// Code that is null or has no positive size still gets a block, holding just the closing zero
// byte.
char* copy_block(const unsigned char* code, int size) {
    return res_copy(reinterpret_cast<const char*>(code), code && size > 0 ? (size_t)size : 0);
}

// Ends the program once the list is written; if funcs.txt cannot be opened it returns and the load
// goes on.
void write_function_list() {
    FILE* f = fopen("funcs.txt", "w");
    if (!f) return;
    for (int i = 0; i < PEtot; i++) fprintf(f, "%s\n", PElist[i].name);
    fclose(f);
    KillGFX();
    printf("Function names written to funcs.txt as requested.\n");
    vash_exit(1, "Function names written to funcs.txt as requested.", nullptr);
}

}  // namespace

void Parse_scripts(int first, int last) {
    // With editarea set nothing is compiled, and pe_files and PElist stay as they were.
    if (editarea[0]) return;
    ilog_printf("    Game scripts...");
    pe_filetot = 0;
    for (int l = first; l <= last; l++) {
        // Changes the loaded script itself, so the file names copied below are in upper case.
        for (char* p = line_of(l); *p; p++) *p = (char)toupper((unsigned char)*p);
        if (!empty_line(l)) pe_filetot++;
    }
    pe_files = static_cast<char**>(res_alloc(std::max(pe_filetot, 1), sizeof(char*)));
    std::vector<int> counts((size_t)std::max(pe_filetot, 1));
    std::vector<int> listed((size_t)std::max(pe_filetot, 1));  // each file's line in the section
    int n = 0;
    for (int l = first; l <= last; l++)
        if (!empty_line(l)) {
            listed[(size_t)n] = l;
            pe_files[n++] = copy_text(strfirst(line_of(l)));
        }

    // A script file that cannot be read is a fault of the line that lists it; the check goes on
    // without the file's functions. (The compiler itself goes on after an error in a file.)
    std::vector<char> readable((size_t)std::max(pe_filetot, 1), 1);
    // Has to come before the first compile, since scripts may use resource names that the compiler
    // looks up through these functions.
    Init_CompilerNames();
    compiler_init();
    PEtot = 0;
    for (int f = 0; f < pe_filetot; f++) {
        fault_where(ResourceFileName(), listed[(size_t)f] + 1);
        // First pass: only the number of functions is kept, because PElist cannot be sized until
        // every file has been counted.
        readable[(size_t)f] = res_record([&] {
            compiler_openfile(pe_files[f]);
            counts[f] = compiler_parse();
        });
        // A count of 0 keeps a failed file out of the total. Counts of 3, 0 and 2 give PEtot 5,
        // with functions 0 to 2 from the first file and 3 and 4 from the third.
        if (!readable[(size_t)f]) counts[f] = 0;
        compiler_closefile();
        PEtot += counts[f];
    }

    PElist = static_cast<PEFUNC*>(res_alloc(std::max(PEtot, 1), sizeof(PEFUNC)));
    Plot(std::max(pe_filetot, 1));
    int next = 0;
    for (int f = 0; f < pe_filetot; f++) {
        // Has to match the zero count above, so next ends at PEtot.
        if (!readable[(size_t)f]) continue;
        fault_where(ResourceFileName(), listed[(size_t)f] + 1);
        FileRecords records((size_t)counts[f] + 1);
        if (!res_record([&] {
                compiler_openfile(pe_files[f]);
                if (counts[f]) compiler_build(records.list.data());
            }))
            for (OBJCODE& c : records.list) c.size = c.size ? c.size : -1;  // none is reported
        for (int r = 0; r < counts[f]; r++) {
            OBJCODE& c = records.list[(size_t)r];
            if (c.size <= 0) {
                char detail[512];
                snprintf(detail, sizeof detail, "%s in file %s", c.name ? c.name : "?", pe_files[f]);
                // The check says where the function starts, and goes on with it as it is (no code).
                if (c.size == 0 && fault_keep_going)
                    Fault(pe_files[f], c.line, "Function probably missing END statement", c.name, 0);
                else if (c.size == 0)
                    ResourceError(first, "Function probably missing END statement", detail);
                c.size = 0;
            }
            PEFUNC& p = PElist[next];
            p.name = copy_text(c.name ? c.name : "");
            // Shared with pe_files, not copied, so the file names must live as long as PElist.
            p.file = pe_files[f];
            p.code = reinterpret_cast<unsigned char*>(copy_block(c.code, c.size));
            p.codeend = c.codeend;
            p.size = c.size;
            p.local = c.local;
            p.kind = c.kind;
            // Called once the record is filled, because Init_PE looks at PElist[next] to recognise
            // a system function.
            Init_PE(next);
            next++;
            if (c.code) M_free(c.code);
            // Cleared so that the FileRecords destructor does not free the same block again.
            c.code = nullptr;
        }
        Plot(0);
        compiler_closefile();
    }
    fault_where(ResourceFileName(), 0);
    compiler_term();
    ilog_printf("\n");

    // Comes last, when PElist holds every function's name.
    if (kob_showfuncs) write_function_list();
}
