// The symbol table: 255 chains by the lower-case first byte of the name, with an index by name
// (in chain order) and by scope so that lookups and the end-of-function checks stay fast; and the
// symbols that exist before any script is read.
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/pe_internal.h"
#include "support/support.h"

// Registers every name a script may use and answers the compiler's lookups by name, kind, scope
// and file. add_keyword is the one way in: it appends a symbol to its chain and to the vectors of
// by_name and by_scope, and the find functions read those vectors instead of walking chains.
// Scopes and files are compared by address, not by text, so callers must pass the very pointers
// that were stored. The predefined symbols go in first and pe_symbols_keep_base marks them;
// pe_symbols_clear then cuts chains and indexes back to that mark.
KEYWORD* pe_chain[PE_CHAINS];

namespace {

// The tail makes appending possible without a walk. The length gives the next symbol its position,
// so positions in a chain run 0, 1, 2 and so on without gaps.
KEYWORD* chain_tail[PE_CHAINS];
int chain_length[PE_CHAINS];

// Every symbol of one name (all in one chain), in chain order, split by scope.
struct Named {
    std::vector<KEYWORD*> all;
    std::vector<KEYWORD*> global;                                 // scope null
    // Keyed by the scope's address: two equal texts at different addresses are two scopes.
    std::unordered_map<const char*, std::vector<KEYWORD*>> scoped;
    std::vector<KEYWORD*> constants;                              // kind n, any scope
    // How many of all, global and constants are symbols of the base (all global ones).
    size_t base_all = 0, base_global = 0, base_constants = 0;
};

// The base: the symbols every compile starts with (the predefined ones), made by the first
// compiler_init and kept when the table is cleared, so that a later compile starts from exactly
// the same table without making it again. `tail` and `length` are each chain's at that point.
struct Base {
    bool made = false;
    KEYWORD* tail[PE_CHAINS];
    int length[PE_CHAINS];
} base;

std::unordered_map<std::string, Named> by_name;
std::unordered_map<const char*, std::vector<KEYWORD*>> by_scope;
std::string key_buffer;

// Returns the shared key_buffer, so the result holds only until the next call. add_keyword relies
// on this: it reads the first byte of key_buffer after its lookups, and nothing in between may
// call lower.
const std::string& lower(const char* s) {
    static unsigned char table[256];
    // The table is filled on the first call; an entry for 'A' of zero means that this has not
    // happened yet.
    if (!table['A'])
        for (int c = 0; c < 256; c++) table[c] = (unsigned char)tolower(c);
    key_buffer.assign(s);
    for (char& c : key_buffer) c = (char)table[(unsigned char)c];
    return key_buffer;
}

// Null for a null name as well as for an unknown one. It looks up with find rather than with the
// index operator, so that asking for a name never creates an entry.
Named* named(const char* name) {
    if (!name) return nullptr;
    auto it = by_name.find(lower(name));
    return it == by_name.end() ? nullptr : &it->second;
}

const std::vector<KEYWORD*>* scoped(Named* n, const char* scope) {
    if (!scope) return nullptr;
    auto it = n->scoped.find(scope);
    return it == n->scoped.end() ? nullptr : &it->second;
}

// Kind '?' matches every kind, on either side. Adding a '?' symbol therefore clashes with any
// symbol of that name in the same scope.
bool compatible(char a, char b) { return a == b || a == '?' || b == '?'; }

char* current_file() { return compilename; }

template <class Pred>
KEYWORD* first_in(const std::vector<KEYWORD*>* list, Pred pred) {
    if (list)
        for (KEYWORD* k : *list)
            if (pred(k)) return k;
    return nullptr;
}

// The earlier (in chain order) of the first matches among the globals and one scope's symbols.
template <class Pred>
KEYWORD* first_of(Named* n, const char* scope, Pred pred) {
    // All symbols of a name share one chain, so their positions can be compared and the result is
    // what a walk of the chain would meet first. With a global at position 3 and a scoped one at
    // position 7 the global wins: a local symbol does not hide an earlier global one.
    KEYWORD* a = first_in(&n->global, pred);
    KEYWORD* b = first_in(scoped(n, scope), pred);
    if (!a) return b;
    if (!b) return a;
    return a->position < b->position ? a : b;
}

}  // namespace

// Returns null when the same scope already holds the name with a compatible kind. The file plays
// no part in that test, so a name local to one file still blocks the same name in another. The
// scope pointer is kept as it is, without a copy, and must stay valid as long as the symbol.
KEYWORD* add_keyword(const char* name, char kind, char* scope) {
    if (!name) name = "";
    Named& same = by_name[lower(name)];
    const std::vector<KEYWORD*>* rivals = scope ? scoped(&same, scope) : &same.global;
    if (first_in(rivals, [&](KEYWORD* k) { return compatible(k->kind, kind); })) return nullptr;

    // "Player" and "player" both go by 'p', 112, to chain 112. The remainder is needed because a
    // byte can be 255, which falls into chain 0 with the empty name.
    int chain = (unsigned char)key_buffer[0] % PE_CHAINS;
    KEYWORD* k = (KEYWORD*)M_get(1, sizeof(KEYWORD));
    size_t len = strlen(name);
    // Neither the terminating zero nor the next pointer is written in this function; both rest on
    // M_get returning zeroed memory.
    k->name = (char*)M_get((long)len + 1, 1);
    memcpy(k->name, name, len);
    // The value starts as the position in the chain; add_symbol_ptr and add_symbol_val replace it.
    k->value = chain_length[chain];
    k->kind = kind;
    k->scope = scope;
    k->uses = 0;
    k->file = pe_localfile;
    k->chain = chain;
    k->position = chain_length[chain]++;
    if (chain_tail[chain])
        chain_tail[chain]->next = k;
    else
        pe_chain[chain] = k;
    chain_tail[chain] = k;
    // The vectors must grow in the same order as the chain, since first_in takes the first match
    // as the earliest symbol.
    same.all.push_back(k);
    if (scope) {
        same.scoped[scope].push_back(k);
        by_scope[scope].push_back(k);
    } else {
        same.global.push_back(k);
    }
    if (kind == 'n') same.constants.push_back(k);
    return k;
}

// Adds a global symbol whose value is a storage address. The cast keeps the 32 bits, so an address
// with the top bit set is stored as a negative number.
KEYWORD* add_symbol_ptr(const char* name, char kind, uint32_t storage) {
    KEYWORD* k = add_keyword(name, kind, nullptr);
    if (!k) return nullptr;
    k->value = (int32_t)storage;
    k->slot = -1;
    return k;
}

KEYWORD* add_symbol_val(const char* name, char kind, int32_t value) {
    KEYWORD* k = add_keyword(name, kind, nullptr);
    if (!k) return nullptr;
    k->value = value;
    k->slot = -1;
    return k;
}

// With a null scope only the globals are searched. A symbol with a file is seen only while that
// file is the one being compiled; one without a file is seen from everywhere.
KEYWORD* find_keyword(const char* name, char kind, const char* scope) {
    Named* n = named(name);
    if (!n) return nullptr;
    return first_of(n, scope, [&](KEYWORD* k) {
        return compatible(k->kind, kind) && (!k->file || k->file == current_file());
    });
}

KEYWORD* find_keyword_local(const char* name, char kind, const char* scope) {
    if (!scope) return nullptr;
    Named* n = named(name);
    if (!n) return nullptr;
    return first_in(scoped(n, scope), [&](KEYWORD* k) {
        return compatible(k->kind, kind) && (!k->file || k->file == current_file());
    });
}

// Unlike in find_keyword, a null scope here means the symbols of all scopes, not only the globals.
KEYWORD* find_keyword_global(const char* name, char kind, const char* scope) {
    Named* n = named(name);
    if (!n) return nullptr;
    // The current file's local regions first, then the symbols of every file.
    for (int pass = 0; pass < 2; pass++) {
        auto pred = [&](KEYWORD* k) {
            bool file_ok = pass == 0 ? (k->file && k->file == current_file()) : !k->file;
            return file_ok && compatible(k->kind, kind);
        };
        KEYWORD* k = scope ? first_of(n, scope, pred) : first_in(&n->all, pred);
        if (k) return k;
    }
    return nullptr;
}

// Finds a constant that belongs to another function than the current one; globals, whose scope is
// null, do not count.
KEYWORD* find_other_scope_constant(const char* name) {
    Named* n = named(name);
    if (!n) return nullptr;
    return first_in(&n->constants, [&](KEYWORD* k) {
        return k->scope && k->scope != curfunc && (!k->file || k->file == current_file());
    });
}

// Gives the position in the chain, not the value, and -1 when there is none. It does not look at
// the file, so it also finds symbols local to another file.
int get_keyword(const char* name, char kind, const char* scope) {
    Named* n = named(name);
    if (!n) return -1;
    KEYWORD* k = first_of(n, scope, [&](KEYWORD* k) { return compatible(k->kind, kind); });
    return k ? k->position : -1;
}

// The order is a priority: the variable lookups try the kinds one after the other, and an earlier
// kind wins whatever the chain order.
static const char pe_vartypes[] = {'i', 'o', 't', 's', 'P'};

KEYWORD* find_variable_local(const char* name, const char* scope) {
    for (char kind : pe_vartypes)
        if (KEYWORD* k = find_keyword_local(name, kind, scope)) return k;
    return nullptr;
}

// Each kind goes through both passes of find_keyword_global before the next is tried. An 'i'
// symbol of every file is thus found before an 'o' symbol of the current file.
KEYWORD* find_variable_global(const char* name, const char* scope) {
    for (char kind : pe_vartypes)
        if (KEYWORD* k = find_keyword_global(name, kind, scope)) return k;
    return nullptr;
}

// The earliest symbol of the name, whatever its kind, scope or file.
KEYWORD* find_any_symbol(const char* name) {
    Named* n = named(name);
    return n && !n->all.empty() ? n->all.front() : nullptr;
}

// Points into the vector of by_scope itself, so the result is good only until add_keyword adds to
// that scope or the table is cleared. A null scope gives 0, since globals are not entered there.
int pe_scope_symbols(const char* scope, KEYWORD*** out) {
    auto it = by_scope.find(scope);
    if (it == by_scope.end()) {
        *out = nullptr;
        return 0;
    }
    *out = it->second.data();
    return (int)it->second.size();
}

// To be called while the table holds nothing but the base. Scoped symbols have no count here,
// because pe_symbols_clear empties the scoped lists altogether.
void pe_symbols_keep_base() {
    for (int c = 0; c < PE_CHAINS; c++) {
        base.tail[c] = chain_tail[c];
        base.length[c] = chain_length[c];
    }
    for (auto& entry : by_name) {
        Named& n = entry.second;
        n.base_all = n.all.size();
        n.base_global = n.global.size();
        n.base_constants = n.constants.size();
    }
    base.made = true;
}

int pe_symbols_have_base() { return base.made; }

void pe_symbols_clear() {
    for (int c = 0; c < PE_CHAINS; c++) {
        // The first symbol past the base. In a chain of five with a base of two, positions 2, 3
        // and 4 are freed and the length returns to 2, so the next symbol gets position 2 again.
        // An empty base tail means that the whole chain goes.
        KEYWORD* first = base.made ? (base.tail[c] ? base.tail[c]->next : pe_chain[c]) : pe_chain[c];
        for (KEYWORD* k = first; k;) {
            KEYWORD* next = k->next;
            // The symbol leaves the index by name: its name's lists go back to the base's part
            // (a name the base does not have goes altogether).
            auto it = by_name.find(lower(k->name));
            // Two removed symbols can share a name: the first erases the entry and the second
            // finds none. Where the base has the name, cutting the lists a second time changes
            // nothing.
            if (it != by_name.end()) {
                Named& n = it->second;
                if (!base.made || n.base_all == 0) {
                    by_name.erase(it);
                } else {
                    n.all.resize(n.base_all);
                    n.global.resize(n.base_global);
                    n.constants.resize(n.base_constants);
                    n.scoped.clear();
                }
            }
            // The name is freed only after the lookup above, which needs its text.
            M_free(k->name);
            M_free(k);
            k = next;
        }
        if (base.made) {
            chain_tail[c] = base.tail[c];
            if (chain_tail[c])
                chain_tail[c]->next = nullptr;
            else
                pe_chain[c] = nullptr;
            chain_length[c] = base.length[c];
        } else {
            pe_chain[c] = chain_tail[c] = nullptr;
            chain_length[c] = 0;
        }
    }
    if (!base.made) by_name.clear();
    by_scope.clear();
}

// ---------------------------------------------------------------- engine variables

const PE_ENGINEVAR pe_enginevars[] = {
    {"player", 'o', 0},        {"me", 'o', 0},           {"current", 'o', 0},
    {"curtile", 't', 0},       {"victim", 'o', 0},       {"syspocket", 'o', 0},
    {"blockage", 'o', 0},      {"party", 'c', 128},      {"game_minute", 'i', 0},
    {"game_hour", 'i', 0},     {"game_day", 'i', 0},     {"game_month", 'i', 0},
    {"game_year", 'i', 0},     {"window_left", 'i', 0},  {"window_right", 'i', 0},
    {"window_top", 'i', 0},    {"window_bottom", 'i', 0}, {"mapw", 'i', 0},
    {"maph", 'i', 0},          {"key", 'i', 0},          {"new_x", 'i', 0},
    {"new_y", 'i', 0},         {"show_roof", 'i', 0},    {"combat_mode", 'i', 0},
    {"mouseclick", 'i', 0},    {"mousegrid_x", 'i', 0},  {"mousegrid_y", 'i', 0},
    {"mousemap_x", 'i', 0},    {"mousemap_y", 'i', 0},   {"usernum1", 'i', 0},
    {"usernum2", 'i', 0},      {"usernum3", 'i', 0},     {"usernum4", 'i', 0},
    {"usernum5", 'i', 0},      {"fx_srcx", 'i', 0},      {"fx_srcy", 'i', 0},
    {"fx_destx", 'i', 0},      {"fx_desty", 'i', 0},     {"fx_brush", 'i', 0},
    {"fx_radius", 'i', 0},     {"fx_drift", 'i', 0},     {"fx_speed", 'i', 0},
    {"fx_intensity", 'i', 0},  {"fx_falloff", 'i', 0},   {"start_delay", 'i', 0},
    {"end_delay", 'i', 0},     {"scroll_delay", 'i', 0}, {"err", 'i', 0},
    {"SoundFixed", 'i', 0},
};
// A variable's index in the table fixes its address, four bytes apiece: "player" is at the base,
// "me" at +4, "party" at +28. "party" takes one word like the others, its 128 going only into
// size. Inserting an entry moves the address of all that follow.
const int pe_numenginevars = sizeof(pe_enginevars) / sizeof(pe_enginevars[0]);

// Compares without regard to case; 0 means that the name is no engine variable. The formula must
// stay the same as in pe_predefined_symbols.
uint32_t pe_enginevar_word(const char* name) {
    for (int i = 0; i < pe_numenginevars; i++)
        if (!istricmp(pe_enginevars[i].name, name)) return PE_ENGINE_BASE + 4u * (uint32_t)i;
    return 0;
}

// ---------------------------------------------------------------- predefined symbols

namespace {

struct NamedValue {
    const char* name;
    // Wider than the symbol's own value, so that 0x80000001 fits the initialiser without
    // narrowing.
    int64_t value;
};

// Spellings with the same number are one operator: "&", "&&" and "and" all give 12.
const NamedValue operators[] = {
    {"+", 1},  {"-", 2},    {"/", 3},   {"*", 4},   {"=", 5},   {"==", 5},  {"!=", 6},
    {"<>", 6}, {"<", 7},    {"<=", 8},  {">", 9},   {">=", 10}, {"mod", 11}, {"&", 12},
    {"&&", 12}, {"and", 12}, {"|", 13}, {"||", 13}, {"or", 13}, {"^", 14},  {"xor", 14},
    {"nand", 15},
};

const NamedValue constants[] = {
    {"UP", 0}, {"DOWN", 1}, {"LEFT", 2}, {"RIGHT", 3},
    {"NORTH", 0}, {"SOUTH", 1}, {"WEST", 2}, {"EAST", 3},
    {"CHAR_U", 0}, {"CHAR_D", 1}, {"CHAR_L", 2}, {"CHAR_R", 3},
    {"BLOCKING", 0}, {"NONBLOCKING", 1}, {"GAMEWINDOW", 0}, {"PATH_FINISHED", 0},
    {"PATH_WAITING", -1}, {"PATH_BLOCKED", -2}, {"MAX_MEMBERS", 128}, {"START", 1},
    {"END", 0}, {"null", 0},
    {"IS_ON", 0x1}, {"CAN_OPEN", 0x2}, {"IS_OVERLAY", 0x4}, {"IS_SOLID", 0x8},
    {"IS_FRAGILE", 0x10}, {"IS_TRIGGER", 0x20}, {"IS_INVISIBLE", 0x40}, {"IS_WIELDED", 0x40},
    {"IS_PARTY", 0x80}, {"IS_FIXED", 0x100}, {"IS_CONTAINER", 0x200},
    {"IS_TRANSLUCENT", 0x400}, {"IS_LARGE", 0x800}, {"IS_SPIKEPROOF", 0x1000},
    {"CAN_WIELD", 0x2000}, {"DID_STEPUPDATE", 0x4000}, {"DOES_BLOCKLIGHT", 0x10000},
    {"IS_TABLETOP", 0x20000}, {"DID_INIT", 0x40000}, {"DID_UPDATE", 0x80000},
    {"IS_PERSON", 0x100000}, {"IS_HORRIBLE", 0x200000}, {"IS_HORROR", 0x200000},
    {"IS_SHOCKING", 0x200000}, {"IS_QUANTITY", 0x400000}, {"IS_BOAT", 0x800000},
    {"IS_WATER", 0x800000}, {"IS_SHADOW", 0x1000000}, {"IS_DECOR", 0x2000000},
    {"IS_FEMALE", 0x80000001}, {"KNOW_NAME", 0x80000002}, {"IS_HERO", 0x80000004},
    {"CANT_EAT", 0x80000008}, {"CANT_DRINK", 0x80000008}, {"IS_CRITICAL", 0x80000010},
    {"NOT_CLOSE_DOOR", 0x80000020}, {"NOT_CLOSE_DOORS", 0x80000020},
    {"IS_SYMLINK", 0x80000040}, {"IS_BIOLOGICAL", 0x80000080}, {"IS_GUARD", 0x80000100},
    {"NOT_OPEN_DOOR", 0x80000400}, {"NOT_OPEN_DOORS", 0x80000400}, {"IN_BED", 0x80000800},
    {"KEY_ESC", 59}, {"KEY_TILDE", 60}, {"KEY_MINUS", 61}, {"KEY_EQUALS", 62},
    {"KEY_BACKSPACE", 63}, {"KEY_TAB", 64}, {"KEY_OPENBRACE", 65}, {"KEY_CLOSEBRACE", 66},
    {"KEY_ENTER", 67}, {"KEY_COLON", 68}, {"KEY_QUOTE", 69}, {"KEY_BACKSLASH", 70},
    {"KEY_BACKSLASH2", 71}, {"KEY_COMMA", 72}, {"KEY_STOP", 73}, {"KEY_SLASH", 74},
    {"KEY_SPACE", 75}, {"KEY_INSERT", 76}, {"KEY_DEL", 77}, {"KEY_HOME", 78},
    {"KEY_END", 79}, {"KEY_PGUP", 80}, {"KEY_PGDN", 81}, {"KEY_LEFT", 82},
    {"KEY_RIGHT", 83}, {"KEY_UP", 84}, {"KEY_DOWN", 85}, {"KEY_SLASH_PAD", 86},
    {"KEY_ASTERISK", 87}, {"KEY_MINUS_PAD", 88}, {"KEY_DEL_PAD", 90}, {"KEY_ENTER_PAD", 91},
    {"KEY_PRTSCR", 92}, {"KEY_PAUSE", 93}, {"KEY_YEN", 95}, {"KEY_MODIFIERS", 103},
    {"KEY_LSHIFT", 103}, {"KEY_RSHIFT", 104}, {"KEY_LCONTROL", 105}, {"KEY_RCONTROL", 106},
    {"KEY_ALT", 107}, {"KEY_ALTGR", 108}, {"KEY_LWIN", 109}, {"KEY_RWIN", 110},
    {"KEY_MENU", 111}, {"KEY_SCRLOCK", 112}, {"KEY_NUMLOCK", 113}, {"KEY_CAPSLOCK", 114},
    {"KEY_MOUSE", 116},
    {"ALPHA_SOLID", 0}, {"ALPHA_TRANS", 1}, {"ALPHA_ADD", 2}, {"ALPHA_BURN", 3},
    {"ALPHA_COLOR", 4}, {"ALPHA_COLOUR", 4}, {"ALPHA_DIFFERENCE", 5}, {"ALPHA_DISSOLVE", 6},
    {"ALPHA_DODGE", 7}, {"ALPHA_HUE", 8}, {"ALPHA_INVERT", 9}, {"ALPHA_LUMINANCE", 10},
    {"ALPHA_MULTIPLY", 11}, {"ALPHA_SATURATION", 12}, {"ALPHA_SCREEN", 13},
    {"TINT_RED", 1}, {"TINT_GREEN", 2}, {"TINT_YELLOW", 3}, {"TINT_BLUE", 4},
    {"TINT_MAGENTA", 5}, {"TINT_PURPLE", 5}, {"TINT_CYAN", 6}, {"TINT_LIGHTBLUE", 6},
    {"TINT_WHITE", 7},
};

// Consecutive characters get consecutive values: 'A' with count 26 and value 1 gives KEY_A = 1 up
// to KEY_Z = 26.
void add_range(const char* prefix, char first, int count, const char* suffix, int value) {
    char name[32];
    for (int i = 0; i < count; i++) {
        snprintf(name, sizeof name, "%s%c%s", prefix, first + i, suffix);
        add_symbol_val(name, 'n', value + i);
    }
}

// Names count from 1 and values from the one given: KEY_F with 12 and 47 gives KEY_F1 = 47 up to
// KEY_F12 = 58, just below KEY_ESC.
void add_numbered(const char* prefix, int count, int value) {
    char name[32];
    for (int i = 1; i <= count; i++) {
        snprintf(name, sizeof name, "%s%d", prefix, i);
        add_symbol_val(name, 'n', value + i - 1);
    }
}

}  // namespace

// pe_localfile must be null during this call, as add_keyword copies it into each symbol and a
// symbol with a file is hidden from the other files.
void pe_predefined_symbols() {
    for (int i = 0; i < pe_numenginevars; i++) {
        KEYWORD* k = add_symbol_ptr(pe_enginevars[i].name, pe_enginevars[i].kind,
                                    PE_ENGINE_BASE + 4u * (uint32_t)i);
        if (k) k->size = pe_enginevars[i].size;
    }
    for (const NamedValue& op : operators) add_symbol_val(op.name, 'p', (int32_t)op.value);
    for (const NamedValue& c : constants) {
        // Going through uint32_t keeps the bits: 0x80000001 becomes -2147483647, and -1 stays -1.
        add_symbol_val(c.name, 'n', (int32_t)(uint32_t)c.value);
        // "null" exists twice, as kind 'n' and as kind '0'. The two kinds are not compatible, so
        // add_keyword accepts both.
        if (!strcmp(c.name, "null")) add_symbol_val("null", '0', 0);
    }
    add_range("KEY_", 'A', 26, "", 1);
    add_range("KEY_", '0', 10, "", 27);
    add_range("KEY_", '0', 10, "_PAD", 37);
    add_numbered("KEY_F", 12, 47);
    add_numbered("SHIFT_F", 12, 175);
}
