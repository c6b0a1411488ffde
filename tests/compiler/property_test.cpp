// Many generated valid scripts: the blocks decode into whole instructions, every jump lands on
// an instruction, every fix-up names a local's storage word, and the sizes add up.
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "compiler/pe_internal.h"
#include "tests/compiler/fixture.h"

namespace {

// A script with the figures its compiled form must match; both vectors have one entry per
// function, in the order the functions appear in the text.
struct Generated {
    std::string text;
    std::vector<int> local_slots;   // per function: its local slots
    std::vector<int> local_uses;    // per function: storage words that refer to locals
};

// Builds a random script from a seed, so a failing seed can be run again with the same standard
// library. While it writes lines it tallies the storage words that refer to locals, which the test
// later compares with the compiler's fix-up count.
class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    Generated script() {
        Generated g;
        out_ = "integer g0 = 3\nobject gobj\ninteger_array garr[4]\n";
        int functions = pick(1, 4);
        for (int f = 0; f < functions; f++) {
            // The tally and the labels start afresh for a function, so lab0 can occur in several
            // functions; serial_ runs on to keep the function names distinct.
            uses_ = 0;
            labels_.clear();
            label_count_ = 0;
            out_ += "function fn" + std::to_string(serial_++) + "\n";
            ints_ = pick(0, 3);
            arr_ = pick(0, 5);   // 0: no local array
            has_obj_ = pick(0, 1);
            for (int i = 0; i < ints_; i++) out_ += "integer l" + std::to_string(i) + " = " + std::to_string(i) + "\n";
            if (arr_) out_ += "integer_array la[" + std::to_string(arr_) + "]\n";
            if (has_obj_) out_ += "object lo\n";
            // Uses each declared local at least once. With three integers, an array and an object
            // the tally is 5 before the random statements begin.
            for (int i = 0; i < ints_; i++) use("print l" + std::to_string(i), 1);
            if (arr_) use("let la[0] = 1", 1);
            if (has_obj_) use("destroy lo", 1);
            block(0, false);
            // Every label is placed; the gotos may come before or after it.
            for (const std::string& l : labels_) use("goto " + l, 0);
            out_ += "end\n";
            // An array takes one slot per element: three integers, la[5] and an object make 3 + 5
            // + 1 = 9.
            g.local_slots.push_back(ints_ + arr_ + has_obj_);
            g.local_uses.push_back(uses_);
        }
        g.text = out_;
        return g;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // Apart from declarations, a line that refers to a local has to go through here with its
    // count; lines appended straight to out_ add nothing to the tally.
    void use(const std::string& line, int local_refs) {
        out_ += line + "\n";
        uses_ += local_refs;
    }

    // An integer operand: a local (counted) or a global.
    std::string integer(int* refs) {
        // With no local integers, or on about half of the draws, the global is used and refs stays
        // as it is.
        if (ints_ && pick(0, 1)) {
            (*refs)++;
            return "l" + std::to_string(pick(0, ints_ - 1));
        }
        return "g0";
    }

    void statement(int depth, bool in_loop) {
        int refs = 0;
        // At depth 4 only the flat statements 0 to 4 are drawn, which ends the recursion.
        switch (pick(0, depth < 4 ? 9 : 4)) {
        case 0: {
            std::string v = integer(&refs);
            use("let " + v + " = " + std::to_string(pick(-9, 99)), refs);
            break;
        }
        case 1: {
            std::string v = integer(&refs);
            use("add " + v + " + " + std::to_string(pick(1, 5)), refs);
            break;
        }
        case 2: {
            std::string s(pick(0, 9), 'x');
            use("print \"" + s + "\"", 0);
            break;
        }
        case 3:
            if (arr_) {
                std::string ix = integer(&refs);
                // The array counts once and a local index once more: la[l0] adds 2, la[g0] adds 1.
                use("let la[" + ix + "] = 5", refs + 1);
            } else {
                use("let g0 = party[1].stats.hp", 0);
            }
            break;
        case 4: {
            std::string name = "lab" + std::to_string(label_count_++);
            labels_.push_back(name);
            out_ += "label " + name + "\n";
            if (in_loop && pick(0, 1)) {
                use(pick(0, 1) ? "break" : "continue", 0);
            } else {
                use("print 1", 0);
            }
            break;
        }
        case 5:
        case 6: {
            std::string a = integer(&refs);
            use("if " + a + " > " + std::to_string(pick(0, 9)), refs);
            // The call above has already added these, so the count is cleared before the next
            // line's operand.
            refs = 0;
            if (pick(0, 2) == 0) {
                std::string b = integer(&refs);
                use("or " + b, refs);
                refs = 0;
            } else if (pick(0, 2) == 0) {
                std::string b = integer(&refs);
                use("and " + b + " < 50", refs);
                refs = 0;
            }
            block(depth + 1, in_loop);
            if (pick(0, 1)) {
                out_ += "else\n";
                block(depth + 1, in_loop);
            }
            out_ += "endif\n";
            break;
        }
        case 7: {
            // Naming the variable by depth gives nested loops different variables, while loops at
            // the same depth share one.
            std::string v = "for" + std::to_string(depth);
            if (!declared_for_.count(v)) {
                declared_for_.insert(v);
                std::string decl = "integer " + v + "\n";
                // Goes in front of everything written so far, so the variable is a global declared
                // ahead of the functions and does not count as a local.
                out_.insert(0, decl);
            }
            std::string hi = integer(&refs);
            use("for " + v + " = 1 to " + hi, refs);
            block(depth + 1, true);
            out_ += pick(0, 1) ? "next\n" : "next " + v + "\n";
            break;
        }
        case 8: {
            out_ += "do\n";
            block(depth + 1, true);
            std::string a = integer(&refs);
            use("while " + a + " < " + std::to_string(pick(1, 9)), refs);
            break;
        }
        default:
            if (in_loop)
                use(pick(0, 1) ? "break" : "continue", 0);
            else
                use("print g0", 0);
        }
    }

    void block(int depth, bool in_loop) {
        // Nested blocks may be empty, so empty branches and loop bodies are generated too; a
        // function's outer block has at least one statement.
        int n = pick(depth ? 0 : 1, 4);
        for (int i = 0; i < n; i++) statement(depth, in_loop);
    }

    std::mt19937 rng_;
    std::string out_;
    int serial_ = 0;
    int ints_ = 0, arr_ = 0, has_obj_ = 0;
    int uses_ = 0;
    int label_count_ = 0;
    std::vector<std::string> labels_;
    std::set<std::string> declared_for_;
};

// Reads a little-endian word; the caller must make sure that pos + 3 is inside the block. The cast
// keeps the top byte's shift out of signed int.
uint32_t word_at(const std::vector<uint8_t>& b, size_t pos) {
    return b[pos] | b[pos + 1] << 8 | b[pos + 2] << 16 | (uint32_t)b[pos + 3] << 24;
}

// Walks a block's code with the operand counts of the command table.
struct Decoded {
    std::set<size_t> opcodes;        // block offsets of opcode words
    std::set<size_t> storage;        // block offsets of storage words
    std::vector<uint32_t> jumps;     // jump targets
    size_t end = 0;                  // where decoding stopped
    bool ok = true;
    std::string why;
};

// Steps from opcode to opcode by the operand counts and the operands' own tags, noting what it
// passes. It holds references to the block and the counts, so both must outlive it, and it gathers
// its findings in d_, so one object serves one run.
class Decoder {
public:
    Decoder(const std::vector<uint8_t>& b, const std::map<uint32_t, int>& counts) : b_(b), counts_(counts) {}

    Decoded run(size_t start, size_t end) {
        size_t pos = start;
        while (d_.ok && pos < end) {
            uint32_t op = word_at(b_, pos);
            d_.opcodes.insert(pos);
            auto c = counts_.find(op);
            if (c == counts_.end()) return fail("unknown opcode " + std::to_string(op), pos);
            pos += 4;
            for (int k = 0; k < c->second && d_.ok; k++) pos = operand(pos);
        }
        d_.end = pos;
        return d_;
    }

private:
    // The operand helpers ignore the returned copy; run sees their failure through d_.ok and
    // stops.
    Decoded fail(const std::string& why, size_t pos) {
        d_.ok = false;
        d_.why = why + " at " + std::to_string(pos);
        return d_;
    }

    // The low byte of the first word says how many words follow: a count of 2 takes 4 + 8 = 12
    // bytes.
    size_t path(size_t pos) {
        uint32_t count = word_at(b_, pos) & 0xff;
        return pos + 4 + 4 * count;
    }

    size_t number(size_t pos) {
        if ((word_at(b_, pos) & 0xff) != 0) fail("number expected", pos);
        return pos + 8;
    }

    // Returns the position after the operand, whose layout depends on the low byte of its first
    // word. Tags 4 and 6 contain another operand, hence the recursion: for tag 4 at 100 the
    // storage word is at 104, the number fills 108 to 115 and the inner operand starts at 116.
    size_t operand(size_t pos) {
        uint32_t tag = word_at(b_, pos) & 0xff;
        if (tag >= 0x80) return pos + 4;   // an operator
        switch (tag) {
        case 0:
            return pos + 8;
        case 1:
            d_.storage.insert(pos + 4);
            return pos + 8;
        case 2:
            d_.storage.insert(pos + 4);
            return path(pos + 8);
        case 4:
            d_.storage.insert(pos + 4);
            return operand(number(pos + 8));
        case 6:
            d_.storage.insert(pos + 4);
            return path(operand(number(pos + 8)));
        case 8: {
            // The length counts the bytes after the number: an operand at 100 with length 8 ends
            // at 100 + 12 + 8 = 120.
            uint32_t len = word_at(b_, pos + 8);
            return number(pos + 4) + len;
        }
        case 64:
            // Only collected here, since a forward target has not been decoded yet; the test
            // checks the targets after the walk.
            d_.jumps.push_back(word_at(b_, pos + 4));
            return pos + 8;
        default:
            fail("unknown tag " + std::to_string(tag), pos);
            return pos + 4;
        }
    }

    const std::vector<uint8_t>& b_;
    const std::map<uint32_t, int>& counts_;
    Decoded d_;
};

class GeneratedScripts : public CompilerTest {};

}  // namespace

TEST_F(GeneratedScripts, JumpsFixupsAndSizesHold) {
    vmspec_build();
    // Opcodes whose entries disagree on the operand count stay out of counts, so the decoder
    // reports them as unknown unless they are set by hand below.
    std::map<uint32_t, std::set<int>> table;
    for (int i = 0; vmspec[i].keyword; i++) table[vmspec[i].opcode].insert(vmspec[i].operands);
    std::map<uint32_t, int> counts;
    for (auto& t : table)
        if (t.second.size() == 1) counts[t.first] = *t.second.begin();
    counts[0] = 0;      // end and the return words
    counts[13] = 1;     // goto, else, next, continue: one jump
    counts[254] = 0;    // a label carrier
    counts[9] = 2;      // the start assignment of a for loop writes the let instruction

    int functions = 0, with_locals = 0, jumps = 0;
    for (unsigned seed = 1; seed <= 300; seed++) {
        Generator gen(seed);
        Generated g = gen.script();
        SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + g.text);
        CompileResult r = compile1(g.text);
        ASSERT_TRUE(r.ok) << r.message << " / " << r.detail << "\n" << r.report;
        // Has to end the test on a mismatch, because the expected figures are indexed by the
        // compiled function's number below.
        ASSERT_EQ(g.local_slots.size(), r.funcs.size());
        for (size_t f = 0; f < r.funcs.size(); f++) {
            const CompiledFunc& fn = r.funcs[f];
            const int L = g.local_slots[f];
            ASSERT_EQ((size_t)fn.size, fn.block.size());
            size_t start = 0, F = 0;
            // Only a function with locals has the 12-byte header: 255, the number of fix-ups and
            // the code's end. With codeend 100, 3 fix-ups and 2 slots the block is 100 + 24 + 8 =
            // 132 bytes.
            if (L > 0) {
                ASSERT_EQ(255u, word_at(fn.block, 0));
                F = word_at(fn.block, 4);
                ASSERT_EQ((uint32_t)fn.codeend, word_at(fn.block, 8));
                start = 12;
                EXPECT_EQ((size_t)g.local_uses[f], F);
                // Header, code, fix-ups and slots add up to the block.
                EXPECT_EQ((size_t)fn.size, (size_t)fn.codeend + 8 * F + 4 * (size_t)L);
                with_locals++;
            } else {
                EXPECT_EQ(fn.size, fn.codeend);
            }
            Decoded d = Decoder(fn.block, counts).run(start, (size_t)fn.codeend);
            ASSERT_TRUE(d.ok) << d.why;
            // An instruction that ran past the code's end would leave a larger position here.
            ASSERT_EQ((size_t)fn.codeend, d.end);
            EXPECT_EQ(0u, word_at(fn.block, (size_t)fn.codeend - 4));   // ends with opcode 0
            for (uint32_t target : d.jumps) EXPECT_EQ(1u, d.opcodes.count(target)) << "jump to " << target;
            jumps += (int)d.jumps.size();
            for (size_t k = 0; k < F; k++) {
                // A fix-up is two words, a storage offset and a slot number, and the list starts
                // right where the code ends.
                uint32_t offset = word_at(fn.block, (size_t)fn.codeend + 8 * k);
                uint32_t slot = word_at(fn.block, (size_t)fn.codeend + 8 * k + 4);
                // Offsets count from the end of the header: 8 means block byte 20.
                EXPECT_EQ(1u, d.storage.count(offset + 12)) << "fix-up at " << offset;
                EXPECT_LT(slot, (uint32_t)L);
            }
            // What remains is one word per local slot, which must be zero.
            for (size_t s = (size_t)fn.codeend + 8 * F; s < (size_t)fn.size; s += 4)
                EXPECT_EQ(0u, word_at(fn.block, s));
            functions++;
        }
    }
    // The generator reached what it is for.
    EXPECT_GT(functions, 500);
    // Guards against a run that passes because few scripts had locals or jumps to check.
    EXPECT_GT(with_locals, 200);
    EXPECT_GT(jumps, 2000);
}
