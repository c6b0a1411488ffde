// The item list of the function being compiled, labels and jumps, the block stack of if, for and
// do, the control statements, and the finished code block.
#include <climits>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "compiler/pe_internal.h"
#include "support/support.h"

// Turns control statements into code words and, at a function's end, links them into one finished
// block. The PEP_ handlers run first and create labels named after source lines, so the PE_
// handlers can tell from a label's existence what comes later in the source. Those emit items
// through add_opcode and jump_to, leaving jump targets as 0 until output_icode knows each offset.
// A label to be placed waits in pe_pending, which holds just one, until the next add_opcode
// attaches it. Items, block stack, curfunc and pe_record are shared state, valid for one function
// at a time between PE_newfunc and PE_endfunc.
KEYWORD* pe_pending = nullptr;

namespace {

// One emitted piece of code. The bytes live in code_bytes and are found by offset rather than by
// pointer, because that vector moves as it grows.
struct ICODE {
    int offset;      // into code_bytes
    int size;
    // The 1 is added so that slot 0 can be told from "no local"; output_icode takes it off again.
    int localref;    // 0, or 1 + local slot
    bool jump;       // a jump target word
    KEYWORD* label;  // opcode word: its label; jump target word: its target
};

std::vector<ICODE> items;
std::vector<unsigned char> code_bytes;

int block_stack[255];
int block_depth = 0;

// Writes the low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void put32(unsigned char* p, uint32_t w) {
    p[0] = (unsigned char)w;
    p[1] = (unsigned char)(w >> 8);
    p[2] = (unsigned char)(w >> 16);
    p[3] = (unsigned char)(w >> 24);
}

// Null means the first pass saw no such part, which callers use as a question, for example whether
// the block has an else.
KEYWORD* label_of(int line, const char* suffix) {
    char name[64];
    return find_keyword(mk_lineno(name, line, suffix), 'l', curfunc);
}

// Unlike label_of, this returns the text to its caller, so it cannot build it in a local array.
const char* label_name(int line, const char* suffix) {
    return mk_lineno(strLocalBuf(), line, suffix);
}

// Emits two words, the second being the target, 0 for now. Neither takes pe_pending, so a waiting
// label can only land on a word that add_opcode writes, not in the middle of a statement.
void jump_to(KEYWORD* label) {
    pe_emit_word(64, 0, 0, nullptr);
    pe_emit_word(0, 0, 1, label);
}

// First pass: an internal label of the current function.
void create_label(int line, const char* suffix, const char* failure) {
    char name[64];
    KEYWORD* k = add_keyword(mk_lineno(name, line, suffix), 'l', curfunc);
    // Like the other checks here, this relies on pe_error not returning: k is used on the next
    // line.
    if (!k) pe_error(failure, nullptr);
    k->slot = 0;
}

// After an if or and line followed by an or line: success skips the or line's test.
void or_tail(int line) {
    KEYWORD* orlabel = label_of(line + 1, "or");
    if (!orlabel) return;
    KEYWORD* orelse = label_of(line + 1, "or_else");
    if (!orelse) pe_error("Internal error handling OR statement (or else)", nullptr);
    add_opcode(13);
    jump_to(orelse);
    pe_pending = orlabel;
}

// Where a failing and / or goes: the block's else part, else its end.
KEYWORD* block_exit(int block) {
    KEYWORD* t = label_of(block, "else");
    if (!t) t = label_of(block, "endif");
    if (!t) pe_error("Missing ENDIF", label_name(block, "endif"));
    return t;
}

// Called before pe_pending is overwritten by a handler that emits no opcode of its own. With two
// endif lines in a row, the inner label would be lost without a word to carry it.
void nop_for_pending() {
    if (pe_pending) add_opcode(254);
}

}  // namespace

// ---------------------------------------------------------------- items

int pe_emit_word(uint32_t word, int localref, int jump, KEYWORD* label) {
    ICODE it{(int)code_bytes.size(), 4, localref, jump != 0, label};
    code_bytes.resize(code_bytes.size() + 4);
    put32(&code_bytes[(size_t)it.offset], word);
    items.push_back(it);
    return (int)items.size() - 1;
}

void pe_emit_bytes(const unsigned char* data, int size) {
    ICODE it{(int)code_bytes.size(), size, 0, false, nullptr};
    code_bytes.insert(code_bytes.end(), data, data + size);
    items.push_back(it);
}

void pe_patch_word(int item, uint32_t word) { put32(&code_bytes[(size_t)items[(size_t)item].offset], word); }

int start_icode() { return items.empty() ? 1 : 0; }

int finish_icode() {
    int had = items.empty() ? 0 : 1;
    items.clear();
    code_bytes.clear();
    return had;
}

// The waiting label is attached to this word and cleared, so a handler must emit its opcode before
// it sets a new pe_pending.
void add_opcode(unsigned opcode) {
    pe_emit_word(opcode, 0, 0, pe_pending);
    pe_pending = nullptr;
}

void add_jump(const char* label) {
    KEYWORD* k = find_keyword(label, 'l', curfunc);
    if (!k) pe_error("Label not known", label);
    jump_to(k);
}

char* mk_lineno(char* out, int line, const char* suffix) {
    sprintf(out, "@@%d@@%s", line, suffix);
    return out;
}

// ---------------------------------------------------------------- block stack

void push_ifstack(int line) {
    if (block_depth >= 255) pe_error("Too many nested IF statements", nullptr);
    block_stack[block_depth++] = line;
}

int pop_ifstack() {
    if (block_depth <= 0) pe_error("Internal error: IF stack underflow", nullptr);
    return block_stack[--block_depth];
}

int read_ifstack() { return block_depth ? block_stack[block_depth - 1] : 0; }

int explore_ifstack(int n) {
    if (n < block_depth) return block_stack[block_depth - 1 - n];
    return n == block_depth ? 0 : -1;
}

void pe_ifstack_clear() { block_depth = 0; }

// ---------------------------------------------------------------- the code block

void output_icode() {
    KEYWORD* fn = find_keyword(curfunc, 'f', nullptr);
    const int N = (int)code_bytes.size();

    KEYWORD** syms;
    int nsyms = pe_scope_symbols(curfunc, &syms);
    KEYWORD* unused = nullptr;
    int L = 0;
    for (int i = 0; i < nsyms; i++) {
        KEYWORD* k = syms[i];
        if (k->kind == 'l' || k->kind == 'n') continue;
        // Of several unused variables the one with the lowest chain, then the lowest position, is
        // reported, so the message does not depend on the order of syms.
        if (k->uses == 0 && (!unused || k->chain < unused->chain ||
                             (k->chain == unused->chain && k->position < unused->position)))
            unused = k;
        // L counts 4-byte slots: kinds a, b and c take their size, while i, o, s and t take one
        // each.
        if (strchr("abc", k->kind))
            L += k->size;
        else if (strchr("iost", k->kind))
            L += 1;
    }
    if (unused) {
        char* msg = strLocalBuf();
        snprintf(msg, 4096, "Local variable '%s' defined but never used", unused->name);
        pe_error(msg, nullptr);
    }

    std::vector<uint32_t> fixups;
    if (L > 0)
        for (const ICODE& it : items)
            if (it.localref) {
                // Each fix-up is a pair: the word's offset, counted from the start of the code and
                // not of the block, and the local's slot.
                fixups.push_back((uint32_t)it.offset);
                fixups.push_back((uint32_t)(it.localref - 1));
            }
    const int F = (int)fixups.size() / 2;
    const int header = F > 0 ? 12 : 0;
    // The block's size in 64 bits first: a function whose code, fix-ups and locals would not fit
    // a block's 32-bit size is a compile error, not a size that wraps.
    const long long wide = F > 0 ? 12LL + N + 8LL * F + 4LL * L : (long long)N;
    if (wide > INT_MAX) pe_error("Function too large", fn ? fn->name : nullptr);
    // E is where the code ends and the fix-ups begin. With N = 40, F = 2 and L = 3, E is 52, the
    // pairs fill 52 to 67, the locals 68 to 79, and the size is 80.
    const int E = N + header;
    const int size = (int)wide;

    // Jump targets: the first item carrying the label that is not itself a jump target word.
    std::unordered_map<const KEYWORD*, int> where;
    for (const ICODE& it : items)
        if (it.label && !it.jump && !where.count(it.label)) where[it.label] = it.offset;
    const int base = L > 0 ? 12 : 0;
    for (const ICODE& it : items) {
        if (!it.jump) continue;
        auto found = where.find(it.label);
        if (found == where.end()) {
            ilog_quiet("Cannot find label 0x%x\n", (unsigned)(it.label->chain << 16 | it.label->position));
            ilog_quiet("It is called %s\n", it.label->name);
            for (const ICODE& other : items)
                if (other.label) ilog_quiet("> %s (%c)\n", other.label->name, other.jump ? 'J' : ' ');
            pe_error("Cannot find label", it.label->name);
        }
        // Overwrites the 0 left by jump_to. A label at code offset 20 is stored as 32 when base is
        // 12.
        put32(&code_bytes[(size_t)it.offset], (uint32_t)(found->second + base));
    }

    if (size == 0) vash_panic(fn ? fn->name : "", "No data!");
    unsigned char* block = (unsigned char*)M_get(size, 1);
    if (F > 0) {
        put32(block, 255);
        put32(block + 4, (uint32_t)F);
        put32(block + 8, (uint32_t)E);
    }
    if (N) memcpy(block + header, code_bytes.data(), (size_t)N);
    for (int i = 0; i < 2 * F; i++) put32(block + E + 4 * i, fixups[(size_t)i]);

    pe_record->code = block;
    pe_record->size = size;
    pe_record->codeend = E;
    // Moves on only once the record is complete; pe_abandon_function relies on this to tell
    // whether a record is still open.
    pe_record++;
}

// ---------------------------------------------------------------- functions

void PE_newfunc(char** w, int n) {
    if (curfunc) pe_error("Missing END in previous function", n > 1 ? w[1] : nullptr);
    KEYWORD* k = n > 1 ? find_keyword(w[1], 'f', nullptr) : nullptr;
    if (!k) pe_error("Internal error, transient function in PE_newfunc", w[0]);
    if (pe_record >= pe_records_end) pe_error("More functions than the file declared", w[1]);
    curfunc = k->name;
    pe_record->name = k->name;
    pe_record->line = pe_lineid;
    pe_record->local = k->file ? 1 : 0;
    if (!start_icode()) pe_error("Haven't Finished", "PE_newfunc()");
}

void PE_endfunc(char**, int) {
    if (!curfunc) pe_error("END before function starts", nullptr);
    // Besides ending the code, this word gives a label still waiting, such as that of an endif
    // just before the end, a place to land. It also means the block is not empty.
    add_opcode(0);
    output_icode();
    curfunc = nullptr;
    finish_icode();
}

// Resets the shared state after a failed function so that the next one can start. If the record
// was already opened, it gets a block holding just the 0 word that PE_endfunc would append, and
// the later functions keep their places in the table.
void pe_abandon_function() {
    finish_icode();
    pe_ifstack_clear();
    pe_pending = nullptr;
    // The names are compared as pointers, which works because PE_newfunc stores the same k->name
    // in both. A mismatch means this record was not opened for the current function.
    if (curfunc && pe_record && pe_record < pe_records_end && pe_record->name == curfunc) {
        unsigned char* block = (unsigned char*)M_get(4, 1);
        put32(block, 0);
        pe_record->code = block;
        pe_record->size = 4;
        pe_record->codeend = 4;
        pe_record++;
    }
    curfunc = nullptr;
}

void PE_activity(char**, int) {
    if (!curfunc) pe_error("Activity statement outside a function", nullptr);
    pe_record->kind = 'A';
}

void PE_private(char**, int) {
    if (!curfunc) pe_error("Private statement outside a function", nullptr);
    pe_record->kind = 'P';
}

void PE_nocode(char**, int) {}

// ---------------------------------------------------------------- labels and jumps

void PE_label(char** w, int) {
    if (pe_pending) {
        // An internal label may share a line with a named one, and the 254 word below carries it.
        // Two named labels in a row are refused.
        if (!strchr(pe_pending->name, '@')) pe_error("You cannot have two labels for the same line", w[1]);
        add_opcode(254);
    }
    KEYWORD* k = find_keyword(w[1], 'l', curfunc);
    if (!k) pe_error("Internal error: Transient label detected", w[1]);
    pe_pending = k;
}

void PE_goto(char** w, int) {
    add_opcode(13);
    add_jump(w[1]);
}

// ---------------------------------------------------------------- if blocks

void PEP_if(char**, int) {
    if (!curfunc) pe_error("IF statement outside a function", nullptr);
    create_label(pe_lineid, "if", "Internal error handling IF statement");
    push_ifstack(pe_lineid);
}

// Creates no label, because nothing jumps to an and line: a failing test goes to the block's else
// or endif.
void PEP_and(char**, int) {
    if (!curfunc) pe_error("AND statement outside a function", nullptr);
    if (!read_ifstack()) pe_error("AND statement without IF", nullptr);
}

// These labels are keyed by the or's own line and not by the block's, which is why or_tail and
// PE_if look for them at line + 1.
void PEP_or(char**, int) {
    if (!curfunc) pe_error("OR statement outside a function", nullptr);
    if (!read_ifstack()) pe_error("OR statement without IF", nullptr);
    create_label(pe_lineid, "or", "Internal error handling OR statement");
    create_label(pe_lineid, "or_else", "Internal error handling OR statement");
}

void PEP_else(char**, int) {
    int b = read_ifstack();
    if (!b) pe_error("ELSE statement without IF", nullptr);
    create_label(b, "else", "Error handling ELSE statement: missing IF or ENDIF?");
}

void PEP_endif(char**, int) {
    int b = read_ifstack();
    if (!b) pe_error("ENDIF statement without IF", nullptr);
    create_label(b, "endif", "Error handling ENDIF statement: missing IF or previous ENDIF?");
    pop_ifstack();
}

void PE_if(char** w, int n) {
    const int line = pe_lineid;
    push_ifstack(line);
    // The order matters: an or on the next line gets its chance before the else part, and the
    // endif is used only when neither exists.
    KEYWORD* t = label_of(line + 1, "or");
    if (!t) t = label_of(line, "else");
    if (!t) t = label_of(line, "endif");
    if (!t) pe_error("Missing ENDIF", label_name(line, "endif"));
    pe_general(w, n);
    jump_to(t);
    or_tail(line);
}

void PE_and(char** w, int n) {
    KEYWORD* t = block_exit(read_ifstack());
    pe_general(w, n);
    jump_to(t);
    or_tail(pe_lineid);
}

void PE_or(char** w, int n) {
    KEYWORD* t = block_exit(read_ifstack());
    pe_general(w, n);
    jump_to(t);
    KEYWORD* orelse = label_of(pe_lineid, "or_else");
    if (!orelse) pe_error("Internal error handling OR statement (no or_else)", nullptr);
    // Waits for the first opcode after this test, which is where the passing if or and jumps to.
    pe_pending = orelse;
}

void PE_else(char**, int) {
    int b = read_ifstack();
    KEYWORD* e = label_of(b, "else");
    if (!e) pe_error("Internal error: Transient ELSE in PE_else()", nullptr);
    KEYWORD* end = label_of(b, "endif");
    if (!end) pe_error("No matching ENDIF statement", nullptr);
    // Closes the if part with a jump over the else part. It comes before pe_pending is set, so a
    // label still waiting from the if part lands on this jump and not on the else part.
    add_opcode(13);
    jump_to(end);
    pe_pending = e;
}

void PE_endif(char**, int) {
    nop_for_pending();
    int b = read_ifstack();
    // The block's line is read before the pop, since the endif label is named after the line that
    // opened the block.
    pop_ifstack();
    KEYWORD* end = label_of(b, "endif");
    if (!end) pe_error("Internal error: Transient IF statement", nullptr);
    pe_pending = end;
}

// ---------------------------------------------------------------- loops

void PEP_for(char**, int) {
    if (!curfunc) pe_error("FOR loop outside a function", nullptr);
    create_label(pe_lineid, "for", "Internal error handling FOR loop");
    push_ifstack(pe_lineid);
}

void PEP_next(char**, int) {
    int b = read_ifstack();
    if (!b) pe_error("NEXT statement without FOR", nullptr);
    create_label(b, "next", "Error handling NEXT statement: missing FOR?");
    pop_ifstack();
}

void PEP_do(char**, int) {
    if (!curfunc) pe_error("DO/WHILE loop outside a function", nullptr);
    create_label(pe_lineid, "do", "Internal error handling DO loop");
    push_ifstack(pe_lineid);
}

void PEP_while(char**, int) {
    int b = read_ifstack();
    if (!b) pe_error("WHILE statement without DO", nullptr);
    create_label(b, "while", "Error handling WHILE statement: missing DO?");
    pop_ifstack();
}

// Emits an instruction that stays outside the loop, then the loop instruction under the "for"
// label with a jump to the "next" label. PE_next and PE_continue come back to the second one, so
// the first is not repeated on each round.
void PE_for(char** w, int n) {
    const int line = pe_lineid;
    add_opcode(9);
    pe_encode_operand(pe_parm[0], w[1]);
    pe_encode_operand(pe_parm[2], w[3]);
    push_ifstack(line);
    KEYWORD* head = label_of(line, "for");
    if (!head) pe_error("Internal error: Transient FOR loop", nullptr);
    // Set only after add_opcode(9) has taken any earlier label; placed sooner, it would pull that
    // first instruction into the loop.
    pe_pending = head;
    KEYWORD* after = label_of(line, "next");
    if (!after) pe_error("Missing NEXT statement", label_name(line, "next"));
    pe_general(w, n);
    add_byte(0x81);
    jump_to(after);
}

void PE_next(char**, int) {
    int b = read_ifstack();
    pop_ifstack();
    KEYWORD* head = label_of(b, "for");
    if (!head) pe_error("Internal error: Transient FOR statement", nullptr);
    KEYWORD* after = label_of(b, "next");
    if (!after) pe_error("Internal error: Transient NEXT statement", nullptr);
    add_opcode(13);
    jump_to(head);
    // The label goes after the jump back, so leaving the loop lands on whatever follows the next
    // line.
    pe_pending = after;
}

void PE_do(char**, int) {
    nop_for_pending();
    push_ifstack(pe_lineid);
    KEYWORD* body = label_of(pe_lineid, "do");
    if (!body) pe_error("Internal error: Transient DO statement", nullptr);
    pe_pending = body;
}

void PE_while(char** w, int n) {
    int b = read_ifstack();
    pop_ifstack();
    KEYWORD* body = label_of(b, "do");
    if (!body) pe_error("Internal error: Transient DO statement", nullptr);
    KEYWORD* after = label_of(b, "while");
    if (!after) pe_error("Internal error: Transient WHILE statement", nullptr);
    pe_general(w, n);
    jump_to(body);
    pe_pending = after;
}

// Searches outwards for the nearest block that has a "do" or "for" label, so if blocks in between
// are passed over. Nothing is popped, because the blocks stay open for the lines that follow.
void PE_continue(char**, int) {
    for (int i = 0;; i++) {
        int b = explore_ifstack(i);
        if (b <= 0) break;
        KEYWORD* t = label_of(b, "do");
        if (!t) t = label_of(b, "for");
        if (t) {
            add_opcode(13);
            jump_to(t);
            return;
        }
    }
    pe_error("CONTINUE without DO/WHILE or FOR loop", nullptr);
}

// Searches like PE_continue but for the closing labels. These already exist here, though the end
// of the loop is still to come, because the first pass created them.
void PE_break(char**, int) {
    for (int i = 0;; i++) {
        int b = explore_ifstack(i);
        if (b <= 0) break;
        KEYWORD* t = label_of(b, "while");
        if (!t) t = label_of(b, "next");
        if (t) {
            add_opcode(106);
            jump_to(t);
            return;
        }
    }
    pe_error("CONTINUE without DO/WHILE or FOR loop", nullptr);
}

// ---------------------------------------------------------------- resource literals

namespace {

// Encodes a statement whose text operands are names to be replaced by numbers. If pe_parm has no
// 's', the statement goes through pe_general unchanged.
void literal_lookup(char** w, int n, int (*lookup)(const char*), const char* unknown) {
    if (!strchr(pe_parm, 's')) {
        pe_general(w, n);
        return;
    }
    add_opcode(pe_entry->opcode);
    // Word 0 is the statement itself, so operand i is word i + 1. The loop ends with the shorter
    // of the two lists.
    for (int i = 0; pe_parm[i] && i + 1 < n; i++) {
        if (pe_parm[i] != 's') {
            pe_encode_operand(pe_parm[i], w[i + 1]);
            continue;
        }
        char text[2048];
        extract_string(text, w[i + 1]);
        int number = lookup(text);
        // Only a negative result means the name is unknown; 0 is a valid number.
        if (number < 0) {
            char* detail = strLocalBuf();
            snprintf(detail, 4096, "%s", text);
            pe_error(unknown, detail);
        }
        add_number(number);
    }
}

}  // namespace

// Names in the statement are looked up among the characters; numbers go into the code in their
// place.
void PE_createchar(char** w, int n) {
    literal_lookup(w, n, pe_resourcenames.character, "Unknown character");
}

void PE_setsequence(char** w, int n) {
    literal_lookup(w, n, pe_resourcenames.sequence, "Unknown sequence");
}
