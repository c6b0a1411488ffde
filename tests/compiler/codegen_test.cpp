// Compiled blocks, word for word.
#include <cstring>
#include <string>
#include <vector>

#include "compiler/pe_internal.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "tests/compiler/fixture.h"
#include "world/object.h"

namespace {

typedef std::vector<uint32_t> Words;

const uint32_t ME = PE_ENGINE_BASE + 4;
const uint32_t PARTY = PE_ENGINE_BASE + 28;

uint32_t text4(const char* s) {
    uint32_t w = 0;
    for (int i = 0; i < 4 && s[i]; i++) w |= (uint32_t)(unsigned char)s[i] << (8 * i);
    return w;
}

class Codegen : public CompilerTest {};

}  // namespace

TEST_F(Codegen, OneLetterPrint) {
    CompiledFunc f = only("function f\nprint \"A\"\nend\n");
    EXPECT_EQ((Words{2, 8, 0, 4, 0x41, 0}), f.words());
    EXPECT_EQ(24, f.size);
    EXPECT_EQ(24, f.codeend);
    EXPECT_EQ("f", f.name);
    EXPECT_EQ(0, f.local);
    EXPECT_EQ(0, f.kind);
}

TEST_F(Codegen, StringLiteralsArePaddedToWholeWords) {
    CompiledFunc f = only("function f\nprint \"abc\"\nprint \"abcd\"\nprint \"\"\nend\n");
    EXPECT_EQ((Words{2, 8, 0, 4, text4("abc"), 2, 8, 0, 8, text4("abcd"), 0, 2, 8, 0, 4, 0, 0}),
              f.words());
}

TEST_F(Codegen, TheLongestStringLiteralIsKeptWhole) {
    std::string text(2047, 'a');
    text[0] = 'b';
    text[2046] = 'z';
    CompiledFunc f = only("function f\nprint \"" + text + "\"\nend\n");
    Words w = f.words();
    ASSERT_EQ(w.size(), 4u + 2048 / 4 + 1);  // then the function's end
    EXPECT_EQ((Words{2, 8, 0, 2048}), Words(w.begin(), w.begin() + 4));
    std::string kept(reinterpret_cast<const char*>(&w[4]), 2048);
    EXPECT_EQ(kept, text + '\0');
}

TEST_F(Codegen, LocalsGetHeaderFixupsAndSlotsAndShiftJumps) {
    const char* body = "do\nadd n + 1\nwhile n < 10\nend\n";
    CompiledFunc local = only(std::string("function f\ninteger n = 7\n") + body);
    EXPECT_EQ((Words{255, 2, 72,                               // header: marker, fix-ups, code end
                     12, 1, 7, 0x81, 0, 1,                     // add n + 1 (n starts at 7)
                     105, 1, 7, 0x87, 0, 10, 64, 12,           // while n < 10, back to the body
                     0,                                        // end
                     8, 0, 32, 0,                              // fix-ups: (offset, slot)
                     0}),                                      // the local slot
              local.words());
    EXPECT_EQ(92, local.size);
    EXPECT_EQ(72, local.codeend);

    CompiledFunc global = only(std::string("integer n = 7\nfunction f\n") + body);
    EXPECT_EQ((Words{12, 1, 0, 0x81, 0, 1, 105, 1, 0, 0x87, 0, 10, 64, 0, 0}), global.words());
    EXPECT_EQ(global.size, global.codeend);
}

TEST_F(Codegen, IfEndif) {
    CompiledFunc f = only("integer y\ninteger x\nfunction f\nif x\nprint \"A\"\nendif\nend\n");
    EXPECT_EQ((Words{19, 1, 4, 64, 40, 2, 8, 0, 4, 0x41, 0}), f.words());
}

TEST_F(Codegen, IfOrEndif) {
    CompiledFunc f = only("integer a\ninteger b\nfunction f\nif a\nor b\nprint \"A\"\nendif\nend\n");
    EXPECT_EQ((Words{19, 1, 0, 64, 32,       // if a, failing to the or line
                     13, 64, 52,             // a holds: to the body
                     19, 1, 4, 64, 72,       // or b, failing to the end
                     2, 8, 0, 4, 0x41,       // the body
                     0}),
              f.words());
}

TEST_F(Codegen, IfElseAndAnd) {
    CompiledFunc f = only(
        "integer a\nfunction f\nif a > 1\nand a < 5\nprint \"A\"\nelse\nprint \"B\"\nendif\nend\n");
    EXPECT_EQ((Words{14, 1, 0, 0x89, 0, 1, 64, 96,   // if a > 1, failing to else
                     14, 1, 0, 0x87, 0, 5, 64, 96,   // and a < 5, failing to else
                     2, 8, 0, 4, 0x41,               // body
                     13, 64, 116,                    // else: jump over the other part
                     2, 8, 0, 4, 0x42,               // the else part
                     0}),
              f.words());
}

TEST_F(Codegen, StructureAccesses) {
    CompiledFunc f = only(
        "integer n\nfunction f\n"
        "let me.stats.hp = 5\n"
        "let party[2].wield.r_hand = null\n"
        "let me.target = null\n"
        "let n = me.target\n"
        "let n = Player.user.poison\n"
        "let n = curtile.sx\n"
        "end\n");
    EXPECT_EQ((Words{9, 2, ME, 2, 68, 0, 0, 5,
                     9, 6, PARTY, 0, 128, 0, 2, 2, 156, 28, 0, 0,
                     9, 2, ME, 1, 96, 0, 0,
                     9, 1, 0, 2, ME, 1, 96,
                     9, 1, 0, 2, PE_ENGINE_BASE, 2, 108, 80,
                     9, 1, 0, 2, PE_ENGINE_BASE + 12, 1, 72,
                     0}),
              f.words());
}

TEST_F(Codegen, ArrayElements) {
    CompiledFunc f = only(
        "integer_array list[10]\ninteger count\nconst MAXLEN = 3\nfunction f\n"
        "let list[count] = 1\nlet list[MAXLEN] = 2\nlet list[0x10] = 3\ncall list[2]\nend\n");
    EXPECT_EQ((Words{9, 4, 0, 0, 10, 1, 40, 0, 1,
                     9, 4, 0, 0, 10, 0, 3, 0, 2,
                     9, 4, 0, 0, 10, 0, 16, 0, 3,
                     7, 4, 0, 0, 10, 0, 2,
                     0}),
              f.words());
}

TEST_F(Codegen, CallOfAnyArrayKindIsOpcode7) {
    CompiledFunc f = only("string_array names[4]\nobject_array things[2]\nfunction f\n"
                          "call names[1]\ncall things[1]\nend\n");
    EXPECT_EQ((Words{7, 4, 0, 0, 4, 0, 1, 7, 4, 16, 0, 2, 0, 1, 0}), f.words());
}

TEST_F(Codegen, ForNext) {
    CompiledFunc f = only("integer i\nfunction f\nfor i = 1 to 5\nprint i\nnext\nend\n");
    EXPECT_EQ((Words{9, 1, 0, 0, 1,                              // i = 1
                     21, 1, 0, 0, 1, 0, 5, 0x81, 64, 84,         // the loop test, out to the end
                     3, 1, 0,                                    // print i
                     13, 64, 20,                                 // next: back to the test
                     0}),
              f.words());
}

TEST_F(Codegen, DoWhileWithBreakAndContinue) {
    CompiledFunc f = only(
        "integer n\nfunction f\ndo\nif n\nbreak\nendif\nif n\ncontinue\nendif\nadd n + 1\n"
        "while n < 3\nend\n");
    EXPECT_EQ((Words{19, 1, 0, 64, 32,          // if n (the first body instruction)
                     106, 64, 120,              // break: past the while
                     19, 1, 0, 64, 64,          // if n
                     13, 64, 0,                 // continue: the first body instruction
                     12, 1, 0, 0x81, 0, 1,      // add n + 1
                     105, 1, 0, 0x87, 0, 3, 64, 0,
                     0}),
              f.words());
}

TEST_F(Codegen, LabelsAndGoto) {
    // A label marks the next instruction; one pending at endif or do gets a no_operation word.
    CompiledFunc f = only(
        "integer n\nfunction f\nlabel top\nif n\nlabel inner\nendif\ngoto top\ngoto inner\nend\n");
    EXPECT_EQ((Words{19, 1, 0, 64, 24,   // top: if n, failing to the end of the block
                     254,                // inner: carried by a no_operation
                     13, 64, 0,          // the block's end label goes on the next instruction
                     13, 64, 20,
                     0}),
              f.words());
}

TEST_F(Codegen, NumberWords) {
    CompiledFunc f = only("function f\nprint -\nprint +\nprint 1-2\nprint 0x1F\nprint KEY_F1\n"
                          "print IS_FEMALE\nprint PATH_BLOCKED\nend\n");
    EXPECT_EQ((Words{3, 0, 0, 3, 0, 0, 3, 0, 1, 3, 0, 31, 3, 0, 47, 3, 0, 0x80000001u, 3, 0,
                     (uint32_t)-2, 0}),
              f.words());
}

TEST_F(Codegen, CaseCommentsAndCleaning) {
    // Keywords and names ignore case; tabs become spaces but quoted spaces stay; comment blocks
    // are opened and closed by first words only; "%d" starts a comment.
    CompiledFunc f = only(
        "FUNCTION F\r\n"
        "\tPRINT  \"a b\"\r\n"
        "/* a block\n"
        "print \"hidden\"\n"
        "end */\n"
        "/* note */\n"
        "print 1\n"
        "*/ closes it\n"
        "print Player.x   %d trailing\n"
        "End\n");
    EXPECT_EQ((Words{2, 8, 0, 4, text4("a b"), 3, 2, PE_ENGINE_BASE, 1, 28, 0}), f.words());
    EXPECT_EQ("F", f.name);
}

TEST_F(Codegen, ResourceNamesBecomeNumbers) {
    OBJECT chars[3] = {};
    chars[0].name = (char*)"guard";
    chars[1].name = (char*)"Barrel";
    SEQUENCE seqs[3] = {};
    seqs[0].name = (char*)"idle";
    seqs[1].name = (char*)"walk";
    DATATABLE tables[2] = {};
    tables[0].name = (char*)"prices";
    OBJECT* oldch = CHlist;
    int oldchtot = CHtot;
    SEQUENCE* oldsq = SQlist;
    int oldsqtot = SQtot;
    DATATABLE* olddt = DTlist;
    int olddttot = DTtot;
    CHlist = chars;
    CHtot = 2;
    SQlist = seqs;
    SQtot = 2;
    DTlist = tables;
    DTtot = 1;
    Init_CompilerNames();  // as the resource reader does before it compiles
    CompiledFunc f = only(
        "object o\nstring s\ninteger n\nfunction f\n"
        "create o = \"BARREL\"\n"
        "change o = n\n"
        "set_sequence o \"Walk\"\n"
        "set_sequence o = s\n"
        "get_data s ? prices = n\n"
        "end\n");
    CHlist = oldch;
    CHtot = oldchtot;
    SQlist = oldsq;
    SQtot = oldsqtot;
    DTlist = olddt;
    DTtot = olddttot;
    EXPECT_EQ((Words{30, 1, 0, 0, 1,        // create o = template 1
                     68, 1, 0, 1, 8,        // change o = n (an integer holds the number)
                     58, 1, 0, 0, 1,        // set_sequence o sequence 1
                     59, 1, 0, 1, 4,        // set_sequence o = s
                     153, 1, 4, 0, 0, 1, 8,  // get_data s ? table 0 = n
                     0}),
              f.words());
}

TEST_F(Codegen, FunctionsAcrossFilesAndRecordFlags) {
    CompileResult r = compile({
        {"a.txt", "function first\nsearch_world later\nend\nlocal\nfunction hidden\nprivate\nend\nendlocal\n"},
        {"b.txt", "function later\nactivity\nprivate\nactivity\nstart_action me to first\nend\n"},
    });
    ASSERT_TRUE(r.ok) << r.message << " " << r.detail;
    ASSERT_EQ((std::vector<int>{2, 1}), r.perfile);
    ASSERT_EQ(3u, r.funcs.size());
    EXPECT_EQ((Words{24, 0, 2, 0}), r.funcs[0].words());   // later is function number 2
    EXPECT_EQ("hidden", r.funcs[1].name);
    EXPECT_EQ(1, r.funcs[1].local);
    EXPECT_EQ('P', r.funcs[1].kind);
    EXPECT_EQ(0, r.funcs[2].local);
    EXPECT_EQ('A', r.funcs[2].kind);   // the later statement wins
    EXPECT_EQ((Words{109, 1, ME, 0, 0, 0}), r.funcs[2].words());
}

TEST_F(Codegen, GlobalStorageHoldsInitialValues) {
    CompileResult r = compile({
        {"a.txt", "integer a = 0x10\ninteger_array list[3]\nobject o\n"},
        {"b.txt", "integer b = -5\nconst K = 9\ninteger c = K\nfunction f\nprint c\nend\n"},
    });
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(7, pe_globals);
    ASSERT_NE(nullptr, pe_global);
    EXPECT_EQ((std::vector<int32_t>{16, 0, 0, 0, 0, -5, 9}), std::vector<int32_t>(pe_global, pe_global + 7));
    EXPECT_EQ((Words{3, 1, 24, 0}), r.funcs[0].words());   // c lives in slot 6
}

TEST_F(Codegen, NamesAndScopes) {
    // A variable may be named like a command; an integer and an object may share a name; a local
    // hides a global of the same name inside its function.
    CompiledFunc f = only(
        "integer print\nobject print\ninteger n\nfunction f\ninteger n = 3\n"
        "printx print\nlet n = print\nend\n");
    EXPECT_EQ((Words{255, 1, 48,
                     4, 1, 0,             // printx takes the integer first
                     9, 1, 3, 1, 0,       // the local n (initial value 3), the global integer
                     0,
                     20, 0,               // the local's one fix-up
                     0}),
              f.words());
}

TEST_F(Codegen, IfFamilyFormsPickTheirOpcodes) {
    CompiledFunc f = only(
        "integer x\nstring s\nobject_array c[2]\nfunction f\n"
        "if_not_confirm \"Sure?\"\nendif\n"
        "if_not_confirm me.name\nendif\n"
        "if_not_confirm s\nendif\n"
        "if x\nendif\n"
        "if me.target == player.target\nendif\n"
        "if c[0] = c[1]\nendif\n"
        "end\n");
    std::vector<uint32_t> w = f.words();
    std::vector<uint32_t> ops;
    // Walk the instructions by their known lengths to collect the opcodes.
    size_t at = 0;
    const size_t lengths[] = {8, 7, 5, 5, 12, 15};
    for (size_t len : lengths) {
        ops.push_back(w[at]);
        at += len;
    }
    EXPECT_EQ((std::vector<uint32_t>{100, 100, 100, 19, 14, 16}), ops);
    EXPECT_EQ(at + 1, w.size());
}

TEST_F(Codegen, NullWordsAndConstantsOfOtherFunctions) {
    // nil is a null word like null; a name that is a constant of another function is fine where
    // it also names a variable of the current one.
    CompileResult r = compile1(
        "object who\nfunction a\nconst K = 4\nprint K\nend\n"
        "function b\ninteger K = 2\nprint K\nlet who = nil\nlet who = NULL\nend\n");
    ASSERT_TRUE(r.ok) << r.message << " " << r.detail;
    ASSERT_EQ(2u, r.funcs.size());
    EXPECT_EQ((Words{3, 0, 4, 0}), r.funcs[0].words());
    EXPECT_EQ((Words{255, 1, 68, 3, 1, 2, 9, 1, 0, 0, 0, 9, 1, 0, 0, 0, 0, 8, 0, 0}), r.funcs[1].words());
    EXPECT_NE(std::string::npos, r.bootlog.find("Last Opcode = 197 (c5)\n"));
}
