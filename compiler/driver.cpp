// The compiler driver: files, the two passes, command form selection and its diagnostics, the
// declarations of the first pass, and the error report.
#include <allegro.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/pe_internal.h"
#include "media/console.h"
#include "media/media.h"
#include "platform/sound/sound.h"
#include "support/support.h"

namespace {

char no_file[] = "<no file>";
bool initialised = false;
bool file_open = false;
bool storage_made = false;
// Each name lives in its own heap array, so the pointers handed out stay valid when the vector
// grows. Nothing here removes an entry, which lets compilename and pe_localfile hold such pointers
// and be compared by address.
std::vector<std::unique_ptr<char[]>> file_names;  // interned file names (identity of a file)
// Keyed by the file's name, written at the end of compiler_parse and read by compiler_build to
// find how many records it may fill.
std::unordered_map<std::string, int> file_functions;  // functions counted by the first pass
// Keys are in lower case. The pair describes one unbroken run of entries in the command table,
// which select_form walks from start to end.
std::unordered_map<std::string, std::pair<int, int>> commands;  // keyword -> first entry, count

// Going on after an error (the project check, fault_keep_going): a wrong line outside a function
// is skipped; an error inside a function gives up the rest of that function (its record gets an
// empty block), so that one mistake is not reported again by every line that depends on it. What
// the first pass stopped on is kept for the second: the lines it skipped, and the functions that
// had an error, which the second pass gives up at once without a word.
std::unordered_map<std::string, std::vector<char>> skipped_lines;  // by file: 1 for a skipped line
std::unordered_map<std::string, bool> failed_functions;

// Runs one line's work; false when an error stopped it (reported; the check goes on).
template <class F> bool compile_line(F f) {
    try {
        f();
        return true;
    } catch (const FaultStop&) {
        if (!fault_keep_going) throw;
        pe_structure = nullptr;
        pe_strict = 1;
        return false;
    }
}

bool is_word(const char* word, const char* keyword) { return istricmp(word, keyword) == 0; }

}  // namespace

char* compilename = no_file;
TEXTFILE pe_file;
long srcline = 0;
int pe_lineid = 0;
char* curfunc = nullptr;
char* pe_localfile = nullptr;
int pe_numfuncs = 0;
// Runs on across files, unlike pe_numfuncs, which compiler_parse sets back to 0 for each file.
int pe_funcnumber = 0;
// Number of 4-byte slots taken by the current function's variables; PEP_function restarts it at 0.
int pe_localslots = 0;
int pe_strict = 1;
int pe_incomment = 0;
const char* pe_parm = "";
const VMSPEC* pe_entry = nullptr;
OBJCODE* pe_record = nullptr;
OBJCODE* pe_records_end = nullptr;
int32_t* pe_global = nullptr;
int pe_globals = 0;

namespace {
// Stands in for all three lookups at start-up, so form matching can call them without a null
// check; its -1 makes a table operand fail to match.
int unknown_name(const char*) { return -1; }
}  // namespace

PE_RESOURCENAMES pe_resourcenames = {unknown_name, unknown_name, unknown_name};

namespace {

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into an 8192-byte buffer, cutting longer text, and hands the result on through "%s" so
// that a percent sign in the quoted script text is not read as a format again. Does nothing while
// ilog_printf is null.
void say(const char* format, ...) {
    if (!ilog_printf) return;
    std::vector<char> text(8192);
    va_list args;
    va_start(args, format);
    vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    ilog_printf("%s", text.data());
}

// A null string gives an empty one. The cast matters because tolower is undefined for negative
// char values, which bytes above 127 can be.
std::string lower(const char* s) {
    std::string out(s ? s : "");
    for (char& c : out) c = (char)tolower((unsigned char)c);
    return out;
}

// Returns the same pointer each time it is given the same spelling; the comparison respects letter
// case.
char* intern_file(const char* name) {
    for (const auto& f : file_names)
        if (!strcmp(f.get(), name)) return f.get();
    size_t len = strlen(name);
    file_names.emplace_back(new char[len + 1]);
    memcpy(file_names.back().get(), name, len + 1);
    return file_names.back().get();
}

// The cleaning every script line gets before it is split into words.
void clean_line(char* s) {
    char* pct = strchr(s, '%');
    // Only the first percent sign of the line is looked at: "%d" becomes "#d", while "% d" stays.
    // The test of pct[1] is needed because strchr would also find the terminating zero and so
    // match a percent sign at the very end.
    if (pct && pct[1] && strchr("dfilsux", pct[1])) *pct = '#';
    if (char* cr = strchr(s, '\r')) *cr = ' ';
    if (char* lf = strchr(s, '\n')) *lf = ' ';
    // Tabs and other control characters become spaces so that words are separated by one character
    // only. The unsigned casts keep bytes above 127 from counting as negative and being blanked.
    for (char* p = s; *p; p++)
        if ((unsigned char)*p >= 1 && (unsigned char)*p <= 32) *p = ' ';
    strstrip(s);
}

// Applies the block-comment rule; true when the line is to be skipped.
bool comment_line(const char* first) {
    if (pe_incomment) {
        if (strstr(first, "*/")) pe_incomment = 0;
        return true;
    }
    if (strstr(first, "/*")) {
        pe_incomment = 1;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- diagnostic names

const char* diag_name(char letter) {
    switch (letter) {
    case 'n': return "<number>";
    case 'i': return "<variable>";
    case 'o': return "<object>";
    case 't': return "<tile>";
    case 'P': return "<string variable>";
    case 'f': return "<function>";
    case 's': return "<string>";
    case 'I': return "<object.integer>";
    case 'O': return "<object.object>";
    case 'S': return "<object.string>";
    case 'a': return "<integer_array[member]>";
    case 'b': return "<string_array[member]>";
    case 'c': return "<object_array[member]>";
    case 'T': return "<table>";
    case 'p': return "<expression>";
    case 'e': return "==";
    case '=': return "=";
    case 'E': return "!=";
    case '?': return nullptr;
    case 'l': return "<user label>";
    case '0': return "NULL";
    case '.': return "<structure access>";
    case ']': return "<array access>";
    default: return "<unknown>";
    }
}

bool named_symbol(const char* word, char kind) { return get_keyword(word, kind, curfunc) >= 0; }

// While the forms of one line are tried, the symbol table does not change: each operand's
// lookups are remembered for the line (-1 = not looked up yet).
const char cached_kinds[] = "iotfspeE";
// One row per operand and one column per letter of cached_kinds, in that order: for kind 'f' the
// column is 3. select_form sets the rows it needs to -1 before trying the forms of a line.
signed char line_lookups[256][8];

bool operand_symbol(int operand, const char* word, char kind) {
    const char* at = strchr(cached_kinds, kind);
    // Operands past the table and kinds without a column are looked up directly. The test for a
    // zero kind is needed since strchr finds the terminator too, which would give column 8 of a
    // row that ends at 7.
    if (operand >= 256 || !at || !kind) return named_symbol(word, kind);
    signed char& known = line_lookups[operand][at - cached_kinds];
    if (known < 0) known = named_symbol(word, kind) ? 1 : 0;
    return known != 0;
}

bool is_null_word(const char* w) { return !istricmp(w, "null") || !istricmp(w, "nil"); }

// Kept outside form_matches so that guess_check can still name the word after all the forms have
// failed.
const char* last_word = nullptr;  // the operand word that form matching looked at last

// ---------------------------------------------------------------- form matching

bool form_matches(const VMSPEC* e, char** words, int count, signed char* numbers) {
    const char* form = e->form;
    const int ops = count - 1;
    if ((int)strlen(form) != ops) return false;
    for (int i = 0; i < ops; i++) {
        // A value of 0 or 1 was found by an earlier form of this line, so pe_isnumber runs at most
        // once per operand however many forms are tried.
        if (form[i] == '?' || numbers[i] >= 0) continue;
        last_word = words[i + 1];
        numbers[i] = (signed char)pe_isnumber(words[i + 1]);
    }
    for (int i = 0; i < ops; i++) {
        const char* w = words[i + 1];
        last_word = w;
        switch (form[i]) {
        case 'n':
            if (!numbers[i]) return false;
            break;
        case 'i':
        case 'o':
        case 't':
        case 'f':
            if (!operand_symbol(i, w, form[i])) return false;
            break;
        // In a form, 's' means a quoted literal, so a string variable needs a letter of its own;
        // in the symbol table its kind is 's'.
        case 'P':
            if (!operand_symbol(i, w, 's')) return false;
            break;
        case 's':
            if (!strchr(w, '"')) return false;
            break;
        case 'p':
            if (!operand_symbol(i, w, 'p')) return false;
            break;
        // Both letters are looked up as kind 'e', under which compiler_init enters "=" as well as
        // "==", so either spelling fits either letter here.
        case 'e':
        case '=':
            if (!operand_symbol(i, w, 'e')) return false;
            break;
        case 'E':
            if (!operand_symbol(i, w, 'E')) return false;
            break;
        // Only the presence of both brackets is tested while matching; lone_form uses
        // pe_checkarray to get a precise message.
        case 'a':
        case 'b':
        case 'c':
            if (!strchr(w, '[') || !strchr(w, ']')) return false;
            break;
        case 'T':
            if (pe_resourcenames.table(w) < 0) return false;
            break;
        case '0':
            if (!is_null_word(w)) return false;
            break;
        // These accept whatever word stands there, so an undefined label does not make a form
        // fail.
        case '?':
        case 'l':
            break;
        case 'I':
        case 'O':
        case 'S': {
            if (!strchr(w, '.')) return false;
            // A word with a dot that pe_checkstruct objects to ends the compile at once; later
            // forms are not tried. A mere type mismatch only rejects this form. pe_structure is
            // put back to null on each path, so no result of a trial match is left for the next
            // one.
            const char* msg = pe_checkstruct(w);
            if (msg) {
                pe_structure = nullptr;
                pe_error(msg, nullptr);
            }
            int ok = pe_checkstruct_type(w, (char)tolower(form[i]));
            pe_structure = nullptr;
            if (!ok) return false;
            break;
        }
        default:
            ilog_quiet("Failed on parameter type '%c' from '%s'\n", form[i], form);
            pe_error("Internal error, unknown parameter type for command", nullptr);
        }
    }
    return true;
}

// Reached when a keyword has a single form and the line did not fit it. With only one candidate
// the failing operand can be named exactly, so the operands are checked again from the left and
// the first bad one is reported.
[[noreturn]] void lone_form(const VMSPEC* e, char** words, int count) {
    const char* form = e->form;
    const int len = (int)strlen(form);
    const int ops = count - 1;
    // Comes first because the loop below uses one index for both form letters and words. A form of
    // three letters on a line with two operands reports "Expected 3 but found 2".
    if (len != ops) {
        char* detail = strLocalBuf();
        snprintf(detail, 4096, "Expected %d but found %d\n", len, ops);
        pe_error("Wrong number of parameters", detail);
    }
    for (int i = 0; i < ops; i++) {
        const char* w = words[i + 1];
        switch (form[i]) {
        case '0':
            if (!is_null_word(w)) pe_error("Missing NULL in expression", w);
            break;
        case '=':
            if (strcmp(w, "=")) pe_error("Missing = in expression", w);
            break;
        case 'I':
        case 'O':
        case 'S': {
            const char* msg = pe_checkstruct(w);
            if (msg) pe_error(msg, w);
            int ok = pe_checkstruct_type(w, (char)tolower(form[i]));
            pe_structure = nullptr;
            if (!ok) pe_error("No match for this member", w);
            break;
        }
        case 'P':
            if (!named_symbol(w, 's')) pe_error("Undefined string", w);
            break;
        case 'T':
            if (pe_resourcenames.table(w) < 0) pe_error("Undefined table", w);
            break;
        case 'a':
        case 'b':
        case 'c':
            if (const char* msg = pe_checkarray(w)) pe_error(msg, w);
            break;
        case 'f':
            if (!named_symbol(w, 'f')) pe_error("Undefined function", w);
            break;
        case 'i':
            if (!named_symbol(w, 'i')) pe_error("Undefined integer variable", w);
            break;
        case 'o':
            if (!named_symbol(w, 'o')) pe_error("Undefined object", w);
            break;
        case 't':
            if (!named_symbol(w, 't')) pe_error("Undefined tile", w);
            break;
        case 'n':
            if (!pe_isnumber(w)) {
                char* msg = strLocalBuf();
                snprintf(msg, 4096, "Parameter %d should be a number\n", len - i);
                pe_error(msg, w);
            }
            break;
        case 'p':
            if (!named_symbol(w, 'p')) pe_error("Missing operator (+,-,/,*,<,>,==,!= etc) in expression", w);
            break;
        case 's':
            if (!strchr(w, '"')) pe_error("Not a valid string", w);
            break;
        case '?':
        case 'l':
            break;
        default:
            pe_error("Internal error in find_fatal, unknown parameter type", w);
        }
    }
    // Reached when none of the checks above objects although form_matches refused the line. The
    // function must not return, so it still ends in an error.
    pe_error("Transient fatal error detected", nullptr);
}

// Ends the compile with a specific message when the word does not hold up as the guessed type;
// returning means nothing was found wrong with it.
void guess_check(const char* w, char guess) {
    static const char* const missing[] = {"Could not find function", "Could not find integer variable",
                                          "Could not find label", "Could not find object",
                                          "Could not find tile"};
    switch (guess) {
    case 'I':
    case 'O':
    case 'S':
        if (const char* msg = pe_checkstruct(w)) pe_error(msg, w);
        pe_structure = nullptr;
        break;
    case 'f':
    case 'i':
    case 'l':
    case 'o':
    case 't':
        // The messages stand in the order of the letters "filot": a guess of 'l' is at position 2
        // and picks "Could not find label".
        if (!named_symbol(w, guess)) pe_error(missing[strchr("filot", guess) - "filot"], w);
        break;
    case 's':
        if (!strchr(w, '"')) pe_error("Quotes don't match up", w);
        break;
    case 'a':
    case 'b':
    case 'c':
        // No break is needed, since pe_error ends in PeDump, which does not return.
        pe_error("Array is missing start bracket '['", w);
    case '.':
    case ']':
        ilog_quiet("Failed on parameter type '%c' for keyword '%s'\n", guess, w);
        pe_error("Internal error, unknown parameter type for command", last_word);
    default:
        break;
    }
}

// Used when a keyword has several forms and none fits. It logs all the candidates, guesses a type
// for each of the first 16 operands, and lets guess_check report the first operand that fails its
// guess; if none does, the general message is given.
[[noreturn]] void no_match(int first, int entries, char** words, int count) {
    ilog_quiet("No match found for '%s' at line %d\n", words[0], (int)srcline);
    ilog_quiet("Possible candidates:\n");
    for (int e = first; e < first + entries; e++) {
        ilog_quiet("    %s ", vmspec[e].keyword);
        for (const char* p = vmspec[e].form; *p; p++)
            if (const char* name = diag_name(*p)) ilog_quiet("%s ", name);
        ilog_quiet("\n");
    }
    ilog_quiet("\nGuessing type for input:\n");
    // Not set back here, because each way out of this function ends the compile.
    pe_strict = 0;
    ilog_quiet("%s ", count > 1 ? words[1] : "");
    char guesses[17] = {0};
    bool numbers[17] = {false};
    for (int i = 1; i <= 16 && i < count; i++) {
        // strstrip works in place, so it gets a copy and the line's own words stay intact for the
        // error report.
        std::string w(words[i]);
        std::vector<char> buf(w.begin(), w.end());
        buf.push_back(0);
        strstrip(buf.data());
        numbers[i] = pe_isnumber(buf.data()) != 0;
        // pe_guess is read straight after pe_isnumber has looked at the same word; another call in
        // between could replace the guess.
        guesses[i] = numbers[i] ? 'n' : pe_guess;
        if (guesses[i])
            ilog_quiet("%s ", diag_name(guesses[i]) ? diag_name(guesses[i]) : "");
        else
            ilog_quiet("??? ");
    }
    // A separate loop, because guess_check may end the program and the guesses for all the
    // operands should be in the log by then.
    for (int i = 1; i <= 16 && i < count; i++)
        if (!numbers[i] && guesses[i]) guess_check(words[i], guesses[i]);
    pe_error("No match", "Check bootlog.txt or details");
}

// Picks the entry for a line: forms are tried in table order and the first that matches wins, so
// the order of a keyword's forms matters where a line fits more than one. Does not return when
// nothing matches.
const VMSPEC* select_form(char** words, int count) {
    // Until a form looks at an operand, the word in question is the keyword: never a word of an
    // earlier line, whose file may be closed by now.
    last_word = words[0];
    int entries = 0;
    int first = pe_find_command(words[0], &entries);
    if (first < 0) pe_error("Unknown command", words[0]);
    // No form is longer than a few letters, so longer lines never reach the per-operand arrays.
    size_t operands = count - 1 > 256 ? 256 : (size_t)(count - 1);
    signed char numbers[256];
    memset(numbers, -1, operands);
    memset(line_lookups, -1, sizeof line_lookups[0] * operands);
    for (int e = first; e < first + entries; e++)
        if (form_matches(&vmspec[e], words, count, numbers)) return &vmspec[e];
    if (entries == 1) lone_form(&vmspec[first], words, count);
    no_match(first, entries, words, count);
}

// Must run once only, after the first pass has seen every file. Until then a global's value field
// holds its initial value; here that value moves to the slot and the field becomes the storage
// word, so slot 3 gets 12. A second run would store those offsets as initial values.
void make_global_storage() {
    pe_global = (int32_t*)M_get(pe_globals, 4);
    for (int c = 0; c < PE_CHAINS; c++)
        for (KEYWORD* k = pe_chain[c]; k; k = k->next) {
            // Leaves out locals, which have a scope, entries without a slot, and kinds that are
            // not variables. The last test is for a zero kind, which strchr would accept by
            // matching the terminator.
            if (k->scope || k->slot == -1 || !strchr("iostabc", k->kind) || !k->kind) continue;
            // An array's elements are not written here; only its base offset is set below.
            if (!strchr("abc", k->kind)) pe_global[k->slot] = k->value;
            k->value = 4 * k->slot;
        }
}

}  // namespace

// ---------------------------------------------------------------- command table links

void pe_bind_actions(VMSPEC* table, int count) {
    struct Own {
        const char* keyword;
        pe_action pass2;
        pe_action pass1;
    };
    static const Own own[] = {
        {"function", PE_newfunc, PEP_function}, {"end", PE_endfunc, PEP_end},
        {"local", PE_nocode, PEP_local},        {"endlocal", PE_nocode, PEP_endlocal},
        {"activity", PE_activity, nullptr},     {"private", PE_private, nullptr},
        {"else", PE_else, PEP_else},            {"endif", PE_endif, PEP_endif},
        {"do", PE_do, PEP_do},                  {"string", PE_nocode, PEP_string},
        {"label", PE_label, PEP_label},         {"const", PE_nocode, PEP_const},
        {"constant", PE_nocode, PEP_const},     {"integer", PE_nocode, PEP_integer},
        {"int", PE_nocode, PEP_integer},        {"integer_array", PE_nocode, PEP_array},
        {"int_array", PE_nocode, PEP_array},    {"string_array", PE_nocode, PEP_array},
        {"object", PE_nocode, PEP_object},      {"object_array", PE_nocode, PEP_array},
        {"tile", PE_nocode, PEP_tile},          {"goto", PE_goto, nullptr},
        {"if", PE_if, PEP_if},                  {"and", PE_and, PEP_and},
        {"or", PE_or, PEP_or},                  {"for", PE_for, PEP_for},
        {"next", PE_next, PEP_next},            {"while", PE_while, PEP_while},
        {"continue", PE_continue, nullptr},     {"break", PE_break, nullptr},
        {"create", PE_createchar, nullptr},     {"change", PE_createchar, nullptr},
        {"replace", PE_createchar, nullptr},    {"set_sequence", PE_setsequence, nullptr},
    };
    // Entry numbers from an earlier table would otherwise mix with the new ones, so binding starts
    // from an empty index.
    commands.clear();
    for (int i = 0; i < count; i++) {
        VMSPEC& e = table[i];
        e.action = pe_general;
        e.pass1 = nullptr;
        bool found = false;
        for (const Own& o : own)
            if (!istricmp(o.keyword, e.keyword)) {
                e.action = o.pass2;
                e.pass1 = o.pass1;
                found = true;
                break;
            }
        // Keywords such as "if_..." open a block just as "if" does and share its handlers, unless
        // the list above already named them.
        if (!found && !strncasecmp(e.keyword, "if_", 3)) {
            e.action = PE_if;
            e.pass1 = PEP_if;
        }
        // Comes after the choice of handlers so that it overrides them; compiler_build reports an
        // error if a line selects such an entry.
        if (e.opcode == 255) e.action = nullptr;
        // Entries 10, 11 and 12 with one keyword give {10, 3}. The same keyword again at entry 20
        // would not be counted, as 10 + 3 is not 20, so the forms of a keyword must stand next to
        // each other in the table.
        auto it = commands.find(lower(e.keyword));
        if (it == commands.end())
            commands[lower(e.keyword)] = {i, 1};
        else if (it->second.first + it->second.second == i)
            it->second.second++;
    }
}

// Letter case is ignored, and every keyword beginning with "if_" counts as well as those listed.
int pe_is_jumping(const char* keyword) {
    static const char* const jumping[] = {"if", "and", "or", "for", "while", "goto", "continue", "break"};
    for (const char* k : jumping)
        if (!istricmp(k, keyword)) return 1;
    return strncasecmp(keyword, "if_", 3) == 0;
}

// Returns the index of the keyword's first form and stores the number of forms; an unknown word
// gives -1 and a count of 0. Letter case is ignored.
int pe_find_command(const char* word, int* count) {
    auto it = commands.find(lower(word));
    if (it == commands.end()) {
        *count = 0;
        return -1;
    }
    *count = it->second.second;
    return it->second.first;
}

// ---------------------------------------------------------------- the error report

void pe_error(const char* message, const char* detail) { PeDump(srcline, message, detail); }

void PeDump(long line, const char* message, const char* detail) {
    if (!message) message = "";
    if (fault_hook) Fault(compilename != no_file ? compilename : nullptr, line + 1, message, detail, 1);
    say("\n\n");
    kobcon_colour(0, 200, 0);
    say("Error in %s at line %ld:\n", compilename, line + 1);
    say("%s\n", message);
    kobcon_colour(200, 0, 0);
    if (file_open && pe_file.linewords)
        for (long l = line; l <= line + 4 && l < pe_file.lines; l++) {
            if (l < 0 || pe_file.linewords[l] <= 0) continue;
            std::string text;
            for (int i = 0; i < pe_file.linewords[l]; i++) {
                text += pe_file.linewordlist[l][i];
                text += ' ';
            }
            say("%6ld: %s\n", l + 1, text.c_str());
        }
    kobcon_colour(0, 200, 0);
    if (detail) say("\n%s\n", detail);
    if (fault_keep_going) vash_exit(1, message, detail);  // the check goes on: no key to press
    S_Term();
    say("Press a key to exit\n");
    // Without a keyboard (no display, as in a batch run) there is nobody to press a key.
    if (keyboard_driver) WaitForAscii();
    vash_exit(1, message, detail);
}

// ---------------------------------------------------------------- driver

void compiler_init() {
    if (initialised) return;
    initialised = true;
    vmspec_build();
    ilog_quiet("Last Opcode = %d (%x)\n", 197, 197);
    pe_structure = nullptr;
    // The symbols every compile starts with are made once and kept (compiler_term clears the
    // table back to them).
    if (pe_symbols_have_base()) return;
    for (const char* w : {"<>", "!="}) add_symbol_val(w, 'E', 0);
    for (const char* w : {"=", "=="}) add_symbol_val(w, 'e', 0);
    add_symbol_val("=", '=', 0);
    pe_predefined_symbols();
    pe_symbols_keep_base();
}

void compiler_term() {
    pe_symbols_clear();
    skipped_lines.clear();
    failed_functions.clear();
    initialised = false;
}

void compiler_openfile(const char* name) {
    if (!name) vash_panic("compiler_openfile passed NULL filename", nullptr);
    compilename = intern_file(name);
    TF_init(&pe_file);
    TF_load(&pe_file, name);
    file_open = true;
    // Cleaning has to come before the split, which works on the cleaned text.
    for (long i = 0; i < pe_file.lines; i++) clean_line(pe_file.line[i]);
    TF_splitwords(&pe_file, '#');
}

// May be called with no file open, as compiler_reset_for_tests does; TF_term runs only after a
// file was opened.
void compiler_closefile() {
    if (file_open) TF_term(&pe_file);
    file_open = false;
    compilename = no_file;
}

int compiler_parse() {
    pe_numfuncs = 0;
    pe_lineid = 0;
    pe_localfile = nullptr;
    // A function left open by the previous file does not reach into this one.
    curfunc = nullptr;
    std::vector<char>& skipped = skipped_lines[compilename];
    skipped.assign((size_t)std::max(pe_file.lines, 0L), 0);
    bool skipping = false;  // a "function" line in error: its lines up to "end" are skipped
    for (long i = 0; i < pe_file.lines; i++) {
        srcline = i;
        pe_lineid = (int)i + 1;
        int count = pe_file.linewords[i];
        if (count <= 0) continue;
        char** words = pe_file.linewordlist[i];
        if (comment_line(words[0])) continue;
        if (skipping && !is_word(words[0], "function")) {  // (a "function" line starts the next one)
            skipped[(size_t)i] = 1;
            if (is_word(words[0], "end")) {
                skipping = false;
                curfunc = nullptr;
            }
            continue;
        }
        skipping = false;
        const char* open = curfunc;
        bool done = compile_line([&] {
            int entries = 0;
            int first = pe_find_command(words[0], &entries);
            if (first < 0) pe_error("Unknown command", words[0]);
            if (vmspec[first].pass1) vmspec[first].pass1(words, count);
        });
        if (done) continue;
        skipped[(size_t)i] = 1;
        if (is_word(words[0], "function") && curfunc == open)
            skipping = true;  // the function was not declared: it has no record
        else if (curfunc)
            failed_functions[curfunc] = true;
    }
    if (pe_localfile) compile_line([&] { PeDump(pe_file.lines, "Missing endlocal statement in file", nullptr); });
    file_functions[compilename] = pe_numfuncs;
    return pe_numfuncs;
}

void compiler_build(OBJCODE* records) {
    pe_record = records;
    auto it = file_functions.find(compilename);
    pe_records_end = records + (it == file_functions.end() ? 0 : it->second);
    pe_lineid = 0;
    // A function the previous file left open has no record here (its own stays empty, which the
    // loader reports); its code must not be taken for code outside functions.
    if (curfunc) {
        finish_icode();
        pe_pending = nullptr;
    }
    curfunc = nullptr;
    if (!storage_made) {
        storage_made = true;
        if (pe_globals) make_global_storage();
    }
    const std::vector<char>* skipped = nullptr;
    if (fault_keep_going) {
        auto s = skipped_lines.find(compilename);
        if (s != skipped_lines.end()) skipped = &s->second;
    }
    bool giving_up = false;  // the open function had an error: its lines up to "end" are skipped
    for (long i = 0; i < pe_file.lines; i++) {
        srcline = i;
        pe_lineid = (int)i + 1;
        int count = pe_file.linewords[i];
        if (count <= 0) continue;
        char** words = pe_file.linewordlist[i];
        if (comment_line(words[0])) continue;
        if (skipped && (size_t)i < skipped->size() && (*skipped)[(size_t)i]) continue;
        bool function = is_word(words[0], "function");
        if (giving_up) {
            if (!function && !is_word(words[0], "end")) continue;
            pe_abandon_function();
            giving_up = false;
            if (!function) continue;  // (a function without "end": this line starts the next one)
        }
        auto compile = [&] {
            const VMSPEC* e = select_form(words, count);
            pe_entry = e;
            pe_parm = e->form;
            if (!e->action) pe_error("Compiler error, command has no function", words[0]);
            e->action(words, count);
        };
        if (compile_line(compile)) {
            // A function the first pass stopped in is given up once its record is open.
            if (function && curfunc && failed_functions.count(curfunc)) giving_up = true;
            continue;
        }
        // An error: outside a function the line is skipped alone. A "function" line that found
        // the previous function open (no "end") gives that one up and is tried once more.
        if (function && curfunc) {
            pe_abandon_function();
            if (compile_line(compile)) {
                if (curfunc && failed_functions.count(curfunc)) giving_up = true;
                continue;
            }
        }
        if (!function && !curfunc) continue;
        if (is_word(words[0], "end"))
            pe_abandon_function();  // the function's end itself: it ends here
        else
            giving_up = true;  // (a "function" line that opened nothing: its lines up to "end")
    }
}

// Forget everything of a previous run (tests compile many times in one process).
void compiler_reset_for_tests() {
    compiler_closefile();
    compiler_term();
    finish_icode();
    pe_ifstack_clear();
    pe_pending = nullptr;
    curfunc = nullptr;
    pe_localfile = nullptr;
    pe_funcnumber = 0;
    pe_localslots = 0;
    pe_globals = 0;
    if (pe_global) M_free(pe_global);
    pe_global = nullptr;
    storage_made = false;
    pe_incomment = 0;
    pe_strict = 1;
    pe_structure = nullptr;
    file_functions.clear();
    // The file names go too (no symbol of a file is left): a run that compiles one set of files
    // after another (the fuzz targets) would otherwise keep every name it ever saw, and search
    // them all at every file it opens.
    file_names.clear();
    srcline = 0;
    pe_lineid = 0;
    last_word = nullptr;
}

// ---------------------------------------------------------------- declarations (first pass)

namespace {

// n counts the keyword too, so a declaration with a name has at least two words.
const char* name_of(char** w, int n) {
    if (n < 2) pe_error("Missing name in declaration", w[0]);
    return w[1];
}

// The next free slot for a variable of `size` slots (global, or local to the current function).
// The slots of all globals, and those of one function's locals, are bounded, so that no count of
// slots, nor its byte size, can overflow.
int next_slot(int size, const char* name) {
    int& counter = curfunc ? pe_localslots : pe_globals;
    long most = curfunc ? PE_MAX_LOCAL_SLOTS : PE_MAX_GLOBAL_SLOTS;
    if ((long)counter + size > most) {
        char* msg = strLocalBuf();
        snprintf(msg, 4096, curfunc ? "Too many local variables (at most %ld slots in a function)"
                                    : "Too many variables (at most %ld slots in all)",
                 most);
        pe_error(msg, name);
    }
    int slot = counter;
    counter += size;
    return slot;
}

// Declares in the current function, or globally when curfunc is null. add_keyword gives null for a
// name it refuses, which is reported with the caller's message.
KEYWORD* declare_variable(const char* name, char kind, const char* duplicate) {
    KEYWORD* k = add_keyword(name, kind, curfunc);
    if (!k) pe_error(duplicate, name);
    return k;
}

}  // namespace

// The function's own name is entered without a scope, so it can be called from other functions.
// Setting curfunc to the stored name makes it the scope of the declarations that follow, whose
// slots start again at 0.
void PEP_function(char** w, int n) {
    KEYWORD* k = add_keyword(name_of(w, n), 'f', nullptr);
    if (!k) pe_error("Duplicate function", w[1]);
    k->slot = pe_funcnumber++;
    curfunc = k->name;
    pe_numfuncs++;
    pe_localslots = 0;
}

// Declarations after this line are global until the next "function".
void PEP_end(char**, int) { curfunc = nullptr; }
void PEP_local(char**, int) { pe_localfile = compilename; }
void PEP_endlocal(char**, int) { pe_localfile = nullptr; }

// Expects the number as the fourth word, as in "const LIMIT = 5"; the word between is not looked
// at in this pass. A constant takes no storage slot, just a value.
void PEP_const(char** w, int n) {
    const char* name = name_of(w, n);
    if (n < 4 || !pe_isnumber(w[3]))
        pe_error("Tried to define a constant to an invalid number", n < 4 ? "" : w[3]);
    int32_t value = pe_getnumber(w[3]);
    KEYWORD* k = add_keyword(name, 'n', curfunc);
    if (!k) pe_error("Duplicate constant", name);
    k->value = value;
}

void PEP_integer(char** w, int n) {
    const char* name = name_of(w, n);
    int32_t value = 0;
    if (n > 3) {
        if (!pe_isnumber(w[3])) pe_error("Tried to declare integer variable as invalid number", w[3]);
        value = pe_getnumber(w[3]);
    }
    if (strchr(name, '[')) pe_error("Invalid character '[' in variable name", name);
    if (strchr(name, ']')) pe_error("Invalid character ']' in variable name", name);
    KEYWORD* k = declare_variable(name, 'i', "Duplicate variable");
    k->value = value;
    k->slot = next_slot(1, name);
}

void PEP_string(char** w, int n) {
    const char* name = name_of(w, n);
    if (n > 2) pe_error("String declaration not yet supported", name);
    KEYWORD* k = declare_variable(name, 's', "Duplicate variable");
    k->value = 0;
    k->slot = next_slot(1, name);
}

void PEP_object(char** w, int n) {
    if (n < 2) pe_error("Internal error", w[0]);
    KEYWORD* k = declare_variable(w[1], 'o', "Duplicate variable");
    k->value = 0;
    k->slot = next_slot(1, w[1]);
}

void PEP_tile(char** w, int n) {
    KEYWORD* k = declare_variable(name_of(w, n), 't', "Duplicate variable");
    k->value = 0;
    k->slot = next_slot(1, name_of(w, n));
}

void PEP_array(char** w, int n) {
    if (n < 2) pe_error("Something bad happened while declaring array", w[0]);
    char kind = !istricmp(w[0], "string_array") ? 'b' : !istricmp(w[0], "object_array") ? 'c' : 'a';
    const char* word = w[1];
    const char* lb = strchr(word, '[');
    if (!lb) pe_error("Array has no size specified.. should be 'array[100]' etc", word);
    const char* rb = strchr(lb, ']');
    if (!rb) pe_error("Couldn't find closing bracket in array declaration", word);
    char* sizetext = strLocalBuf();
    snprintf(sizetext, 4096, "%.*s", (int)(rb - lb - 1), lb + 1);
    if (!pe_isnumber(sizetext)) pe_error("Array size is not a valid number", sizetext);
    // The size as written, not cut to 32 bits: 4294967297 is no array of one element.
    long size = pe_getnumber_wide(sizetext);
    if (size < 1) pe_error("Array is zero length, or less", sizetext);
    if (size > PE_MAX_ARRAY) {
        char* msg = strLocalBuf();
        snprintf(msg, 4096, "Array too large (at most %ld elements)", PE_MAX_ARRAY);
        pe_error(msg, sizetext);
    }
    char* name = strLocalBuf();
    snprintf(name, 4096, "%.*s", (int)(lb - word), word);
    KEYWORD* k = declare_variable(name, kind, "Duplicate variable");
    k->size = (int)size;
    k->value = 0;
    k->slot = next_slot((int)size, name);
}

// Entering labels in the first pass means that the second pass already knows those further down
// the function. The scope is the function, so two functions may use the same label name.
void PEP_label(char** w, int n) {
    const char* name = name_of(w, n);
    if (!curfunc) pe_error("Labels can only be declared inside functions", name);
    KEYWORD* k = add_keyword(name, 'l', curfunc);
    if (!k) pe_error("Duplicate label in current function", name);
    k->slot = 0;
}
