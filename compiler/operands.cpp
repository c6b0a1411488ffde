// Operand encoding: numbers, variables, string literals, operators, array elements and structure
// accesses, with the checks used while command forms are tried.
#include <cctype>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/pe_internal.h"
#include "support/support.h"

// Turns source words into tagged words on the current function's item list. pe_general writes the
// opcode, then hands each word with its form letter to pe_encode_operand, which picks the add_
// routine for it; add_array and add_member call each other when an index or a base needs it. The
// structure routines share pe_structure: a find_datatype_ lookup sets it, and the member walks
// start from it, so the lookup has to come first. pe_isnumber leaves the kind it guessed for a
// word in pe_guess. Failures reported through pe_error do not return, so the code after them can
// rely on what was tested.
char pe_guess = 0;

namespace {

// Accepts only a lower-case "0x" prefix, the same test that pe_getnumber and pe_getnumber_wide
// make before reading base 16; the three have to agree.
bool is_hex_number(const char* w) {
    if (w[0] != '0' || w[1] != 'x') return false;
    for (const char* p = w + 2; *p; p++)
        if (!strchr("0123456789abcdefABCDEF", *p)) return false;
    return true;
}

int count_quotes(const char* w) {
    int n = 0;
    for (; *w; w++) n += (*w == '"');
    return n;
}

// A constant visible from the current function.
KEYWORD* visible_constant(const char* word) { return find_keyword(word, 'n', curfunc); }

// Keeps empty parts and gives at least one name: "a.b" yields "a" and "b", "a." yields "a" and "",
// and an empty path yields one empty name. Callers can therefore treat the last index as valid.
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        size_t dot = path.find('.', start);
        names.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return names;
}

// Ignores case and returns the first entry of that name, whatever its kind. A null table finds
// nothing, so a sub-record without a table ends as an unrecognised member.
const MEMBER* first_named(const MEMBERTABLE* table, const char* name) {
    if (!table) return nullptr;
    for (const MEMBER* e = table->entries; e->name; e++)
        if (!istricmp(e->name, name)) return e;
    return nullptr;
}

// A local variable's storage word carries the reference to its slot.
void emit_storage(KEYWORD* k, bool local) {
    if (local) {
        // The reference is the slot plus one, because 0 is what the global branch passes: slot 0
        // goes out as 1, slot 4 as 5.
        pe_emit_word((uint32_t)k->value, 1 + k->slot, 0, nullptr);
        k->uses++;
    } else {
        pe_emit_word((uint32_t)k->value, 0, 0, nullptr);
    }
}

}  // namespace

// ---------------------------------------------------------------- numbers

int pe_isnumber(const char* word) {
    // Cleared first, so a guess from an earlier word can't survive an early return. Afterwards 'n'
    // goes with a result of 1, and any other value describes a word that is not a number.
    pe_guess = 0;
    if (!word || !*word) return 0;
    if (visible_constant(word)) {
        pe_guess = 'n';
        return 1;
    }
    // A constant of another function. The word is still fine when it also names something that
    // is visible here (a variable of this function, say).
    if (find_other_scope_constant(word) && !find_keyword(word, '?', curfunc))
        pe_error("Local constant used outside scope", word);
    if (is_hex_number(word) || strisnumber(word)) {
        pe_guess = 'n';
        return 1;
    }
    // The order matters: a declared symbol beats the shape of the word, and quotes are counted
    // before '.' and '[' are looked for, so a literal such as "a.b[1]" is guessed as a string. An
    // indexed member like x[1].y counts as '.', not as an array.
    if (KEYWORD* k = find_any_symbol(word))
        pe_guess = k->kind;
    else if (count_quotes(word) == 2)
        pe_guess = 's';
    else if (strchr(word, '.'))
        pe_guess = '.';
    else if (strchr(word, '['))
        pe_guess = ']';
    else if (pe_resourcenames.table(word) >= 0)
        pe_guess = 'T';
    else if (!istricmp(word, "nil"))
        pe_guess = '0';
    // A word with a lone quote is a literal that lost its end (a comment cut it): the string
    // check reports it.
    if (!pe_guess && pe_strict && !strchr(word, '"')) pe_error("Undefined symbol", word);
    return 0;
}

// Meant for words pe_isnumber accepted, and like it tries constants first. Hex goes through
// unsigned, so the full 32-bit pattern is kept: 0xffffffff gives -1.
int32_t pe_getnumber(const char* word) {
    if (!word) return 0;
    if (KEYWORD* k = visible_constant(word)) return k->value;
    if (word[0] == '0' && word[1] == 'x') return (int32_t)(uint32_t)strtoul(word + 2, nullptr, 16);
    return (int32_t)strgetnumber(word);
}

long pe_getnumber_wide(const char* word) {
    if (!word) return 0;
    if (KEYWORD* k = visible_constant(word)) return k->value;
    // strtol and strtoul stop at their type's limits: a longer number counts as the largest.
    if (word[0] == '0' && word[1] == 'x') {
        unsigned long v = strtoul(word + 2, nullptr, 16);
        // strtoul can return values above LONG_MAX, which would turn negative in a long and slip
        // under an upper size limit.
        return v > (unsigned long)LONG_MAX ? LONG_MAX : (long)v;
    }
    return strtol(word, nullptr, 10);
}

// ---------------------------------------------------------------- structures

KEYWORD* find_datatype_local(const char* name, const char* scope) {
    // The kind letter of each table doubles as the symbol kind to search for. A hit leaves the
    // matching table in pe_structure and a miss leaves null, so the result of an earlier lookup
    // never lingers.
    for (const MEMBERTABLE* t : pe_datatypes)
        if (KEYWORD* k = find_keyword_local(name, t->kind, scope)) {
            pe_structure = t;
            return k;
        }
    pe_structure = nullptr;
    return nullptr;
}

KEYWORD* find_datatype_global(const char* name, const char* scope) {
    for (const MEMBERTABLE* t : pe_datatypes)
        if (KEYWORD* k = find_keyword_global(name, t->kind, scope)) {
            pe_structure = t;
            return k;
        }
    pe_structure = nullptr;
    return nullptr;
}

// Returns null when the word is acceptable, otherwise the message. For "a[2].b.c" the base is cut
// to "a" and the path is "b.c". On success pe_structure stays set to the base's table, which
// pe_checkstruct_type reads.
const char* pe_checkstruct(const char* word) {
    const char* dot = strchr(word, '.');
    if (!dot) return "Missing '.' or silly input";
    std::string base(word, dot - word);
    base = base.substr(0, base.find('['));
    std::string path(dot + 1);
    path = path.substr(0, path.find('['));
    // The global lookup runs only if the local one failed, so a local structure hides a global one
    // and pe_structure belongs to the one that was found.
    if (!find_datatype_local(base.c_str(), curfunc) && !find_datatype_global(base.c_str(), nullptr)) {
        // The message is returned to the caller, so it can't live in the local strings, which are
        // gone by then.
        char* msg = strLocalBuf();
        snprintf(msg, 4096, "%s is being used as a structure", base.c_str());
        return msg;
    }
    const MEMBERTABLE* table = pe_structure;
    std::vector<std::string> names = split_path(path);
    for (size_t i = 0; i < names.size(); i++) {
        const MEMBER* e = first_named(table, names[i].c_str());
        if (!e) {
            char* msg = strLocalBuf();
            snprintf(msg, 4096, "Unrecognised member '%s' of type '%s'", names[i].c_str(),
                     table ? table->name : "");
            return msg;
        }
        // Only a '>' entry with names still to come leads into another table. Any other entry ends
        // the walk without a complaint; whether its kind fits is not tested here.
        if (e->kind != '>' || i + 1 == names.size()) return nullptr;
        table = e->sub;
    }
    return nullptr;
}

// Tells whether the path reaches a member of the wanted kind. It does no lookup of its own:
// pe_structure must already hold the table of the word's base.
int pe_checkstruct_type(const char* word, char kind) {
    const char* dot = strchr(word, '.');
    if (!dot) vash_panic("Parser fault at <1> in pe_checkstruct_type", word);
    const MEMBERTABLE* table = pe_structure;
    std::vector<std::string> names = split_path(dot + 1);
    for (size_t i = 0; i < names.size() && table; i++) {
        bool moved = false;
        for (const MEMBER* e = table->entries; e->name; e++) {
            // The scan goes on past an entry whose kind doesn't fit, since a table may list the
            // same name again with another kind.
            if (istricmp(e->name, names[i].c_str())) continue;
            if (e->kind == kind) return 1;
            if (e->kind == '>' && i + 1 < names.size()) {
                table = e->sub;
                moved = true;
                break;
            }
        }
        if (!moved) return 0;
    }
    return 0;
}

void pe_buildstruct(const char* word, char kind) {
    const char* dot = strchr(word, '.');
    if (!dot) vash_panic("Parser fault at <1> in pe_buildstruct", word);
    // The count goes before the member codes but isn't known yet, so a 0 holds its place and is
    // patched as codes are added. A path "b.c" ends up as 2, the code of b, the code of c.
    int countword = pe_emit_word(0, 0, 0, nullptr);
    const MEMBERTABLE* table = pe_structure;
    int count = 0;
    std::string path(dot + 1);
    std::vector<std::string> names = split_path(path);
    size_t restpos = 0;
    for (size_t i = 0; i < names.size(); i++) {
        bool last = i + 1 == names.size();
        const MEMBER* found = nullptr;
        // The last name must have the wanted kind and each earlier one must be a sub-record, so
        // entries that share a name are told apart by their position in the path.
        if (table)
            for (const MEMBER* e = table->entries; e->name; e++)
                if (!istricmp(e->name, names[i].c_str()) &&
                    ((e->kind == kind && last) || (e->kind == '>' && !last))) {
                    found = e;
                    break;
                }
        if (!found) {
            ilog_quiet("input = '%s'\n", word);
            ilog_quiet("temp='%s' term='%s'\n", path.c_str() + restpos, names[i].c_str());
            char* name = strLocalBuf();
            snprintf(name, 4096, "%s", names[i].c_str());
            pe_error("Member not known for this structure", name);
        }
        if (count + 1 > 255) vash_panic("Structure nested too deep", word);
        pe_emit_word((uint32_t)found->code, 0, 0, nullptr);
        pe_patch_word(countword, (uint32_t)++count);
        if (last) break;
        table = found->sub;
        // Steps over the name and its dot; restpos serves only the log line above.
        restpos += names[i].size() + 1;
    }
}

// Checks just that a ']' follows the first '['; the name and the index are left to add_array.
const char* pe_checkarray(const char* word) {
    const char* lb = strchr(word, '[');
    if (!lb) return "Array is missing start bracket '['";
    if (!strchr(lb, ']')) return "Array is missing end bracket ']'";
    return nullptr;
}

// ---------------------------------------------------------------- strings

void extract_string(char* out, const char* word) {
    const char* first = strchr(word, '"');
    if (!first) pe_error("Missing first \" in string", word);
    const char* second = strchr(first + 1, '"');
    if (!second) pe_error("Missing ending \" in string", word);
    size_t len = (size_t)(second - first - 1);
    // With the closing zero, 2047 characters exactly fill the 2048 bytes the caller must provide.
    // Anything after the second quote is ignored.
    if (len > 2047) {
        // Never cut short: the script would say something else than its source.
        char* detail = strLocalBuf();
        snprintf(detail, 4096, "The string has %zu characters", len);
        pe_error("String too long (at most 2047 characters)", detail);
    }
    memcpy(out, first + 1, len);
    out[len] = 0;
}

void add_string(const char* text) {
    int len = (int)strlen(text);
    // Room for the text and its zero, rounded up to a multiple of 4: "abc" takes 4 bytes, "abcd"
    // takes 8, an empty string 4. The buffer starts zeroed, which supplies both the terminator and
    // the padding.
    int padded = (len + 1 + 3) & ~3;
    pe_emit_word(8, 0, 0, nullptr);
    // The size is written as a full number operand, tag included, and covers the padding, so it
    // matches the bytes that follow.
    add_number(padded);
    std::vector<unsigned char> bytes((size_t)padded, 0);
    memcpy(bytes.data(), text, (size_t)len);
    pe_emit_bytes(bytes.data(), padded);
}

// ---------------------------------------------------------------- operands

void add_number(int32_t value) {
    // The tag 0 announces a plain number; the value follows in a word of its own.
    pe_emit_word(0, 0, 0, nullptr);
    pe_emit_word((uint32_t)value, 0, 0, nullptr);
}

void add_dword(int32_t value) { add_number(value); }

// Writes no tag, and although only the low 8 bits count, it still takes one pe_emit_word item.
void add_byte(int value) { pe_emit_word((uint32_t)(value & 0xff), 0, 0, nullptr); }

void add_variable(const char* name) {
    pe_emit_word(1, 0, 0, nullptr);
    // Locals are tried first, so a local hides a global of the same name.
    KEYWORD* local = find_variable_local(name, curfunc);
    if (local) {
        emit_storage(local, true);
        return;
    }
    KEYWORD* global = find_variable_global(name, curfunc);
    if (!global) pe_error("Undefined symbol", name);
    emit_storage(global, false);
}

void add_operator(const char* word) {
    KEYWORD* k = find_keyword(word, 'p', curfunc);
    if (!k) pe_error("Missing operator (+,-,/,*,<,>,==,!= etc) in expression", word);
    add_byte(0x80 + k->value);
}

// Writes the array's storage word, its element count as a number, then the index as an operand of
// its own. The leading tag 4 is left out when own_tag is 0, as add_member has already written a
// tag for the whole access.
void add_array(const char* word, int own_tag) {
    if (own_tag) pe_emit_word(4, 0, 0, nullptr);
    const char* lb = strchr(word, '[');
    if (!lb) vash_panic("Parser fault in add_array: missing '['", word);
    // The last ']' is taken so that brackets inside the index stay with it: "a[b[2]]" splits into
    // "a" and "b[2]". Text behind that bracket, such as a member path, is dropped here.
    const char* rb = strrchr(word, ']');
    if (!rb || rb < lb) vash_panic("Parser fault in add_array: missing ']'", word);
    std::string base(word, lb - word);
    std::string index(lb + 1, rb - lb - 1);

    bool local = true;
    KEYWORD* k = find_keyword_local(base.c_str(), '?', curfunc);
    if (!k) {
        local = false;
        k = find_keyword_global(base.c_str(), '?', curfunc);
    }
    if (!k) {
        char* detail = strLocalBuf();
        snprintf(detail, 4096, "%s", base.c_str());
        pe_error("Gollocks", detail);
    }
    emit_storage(k, local);
    add_number(k->size);

    // This call overwrites pe_guess, and with pe_strict set it stops on an index word it can't
    // classify, before the lookups below.
    if (pe_isnumber(index.c_str())) {
        add_number(pe_getnumber(index.c_str()));
        return;
    }
    KEYWORD* ix = find_keyword_local(index.c_str(), '?', curfunc);
    if (!ix) ix = find_keyword_global(index.c_str(), '?', curfunc);
    if (!ix) pe_error("gollocks", word);
    switch (ix->kind) {
    case 'i':
    case 'o':
    case 'P':
        add_variable(index.c_str());
        break;
    case 'a':
        add_array(index.c_str(), 1);
        break;
    case 'I':
    case 'O':
    case 'S':
        // The upper-case symbol kind becomes the lower-case member kind: 'I' asks for an 'i'
        // member.
        add_member(index.c_str(), (char)tolower(ix->kind));
        break;
    default: {
        ilog_quiet("Unsupported datatype '%c'\n", ix->kind);
        char* detail = strLocalBuf();
        snprintf(detail, 4096, "%s", index.c_str());
        pe_error("Unsupported format: check bootlog and email me", detail);
    }
    }
}

void add_member(const char* word, char kind) {
    // Tag 2 stands for a plain structure; its item index is kept because an indexed base changes
    // it to 6 further down.
    int tag = pe_emit_word(2, 0, 0, nullptr);
    const char* dot = strchr(word, '.');
    std::string base = dot ? std::string(word, dot - word) : std::string(word);
    size_t lb = base.find('[');
    std::string name = base.substr(0, lb);

    bool local = true;
    KEYWORD* k = find_datatype_local(name.c_str(), curfunc);
    if (!k) {
        local = false;
        k = find_datatype_global(name.c_str(), curfunc);
    }
    if (!k) {
        char* detail = strLocalBuf();
        snprintf(detail, 4096, "%s", name.c_str());
        pe_error("Undefined symbol", detail);
    }
    // Saved because add_array may encode an index that is itself a member, and that nested
    // add_member leaves pe_structure null. It is put back before pe_buildstruct needs it.
    const MEMBERTABLE* table = pe_structure;
    if (lb != std::string::npos) {
        pe_patch_word(tag, 6);
        add_array(word, 0);
    } else {
        emit_storage(k, local);
    }
    pe_structure = table;
    pe_buildstruct(word, kind);
    // Leaves no table behind, so a later member walk needs a fresh lookup.
    pe_structure = nullptr;
}

void add_intmember(const char* word) { add_member(word, 'i'); }
void add_objmember(const char* word) { add_member(word, 'o'); }
void add_strmember(const char* word) { add_member(word, 's'); }

void pe_encode_operand(char letter, const char* word) {
    switch (letter) {
    case 'n':
        add_number(pe_getnumber(word));
        break;
    case '0':
        add_number(0);
        break;
    case 'i':
    case 'o':
    case 't':
    case 'P':
        add_variable(word);
        break;
    case 'I':
    case 'O':
    case 'S':
        add_member(word, (char)tolower(letter));
        break;
    case 'a':
    case 'b':
    case 'c':
        add_array(word, 1);
        break;
    case 's': {
        char text[2048];
        extract_string(text, word);
        add_string(text);
        break;
    }
    case 'p':
        add_operator(word);
        break;
    case 'f': {
        // Looked up without a scope. The operand is the symbol's slot, which for a function holds
        // its number.
        KEYWORD* k = find_keyword(word, 'f', nullptr);
        if (!k) pe_error("Internal error", "Initial parse checking failure");
        add_number(k->slot);
        break;
    }
    case 'T': {
        int n = pe_resourcenames.table(word);
        if (n < 0) pe_error("Unknown data table", word);
        add_number(n);
        break;
    }
    // These letters have a place in the form but produce no operand; the word matched to them is
    // skipped.
    case '=':
    case '?':
    case 'e':
    case 'E':
        break;
    default: {
        char* msg = strLocalBuf();
        snprintf(msg, 4096, "Internal error handling type '%c'", letter);
        pe_error(msg, pe_entry ? pe_entry->keyword : "");
    }
    }
}

// words[0] is the command itself, so form letter i belongs to words[i + 1]. The loop ends at
// whichever runs out first, the form or the words. pe_entry and pe_parm must already be set to the
// selected entry.
void pe_general(char** words, int count) {
    add_opcode(pe_entry->opcode);
    for (int i = 0; pe_parm[i] && i + 1 < count; i++) pe_encode_operand(pe_parm[i], words[i + 1]);
}
