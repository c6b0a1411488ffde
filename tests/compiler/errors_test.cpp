// Every compile error the scripts can reach: the message, the detail and the reported line.
#include <cstdlib>
#include <string>

#include "compiler/pe_internal.h"
#include "support/support.h"
#include "tests/compiler/fixture.h"

namespace {

// One set of scripts that must fail to compile, with the message, detail and place expected of the
// failure. They are compared as exact text, so rewording a compiler message means changing its
// entry too.
struct ErrorCase {
    // Only labels the failure output; nothing is compared with it.
    const char* what;
    // Usually one script from one(). Entries about local regions, later files or totals across
    // files list two, and then the place must name the right file as well.
    ScriptFiles files;
    const char* message;
    // Null and "" are not the same here. Both expect an empty r.detail, but "" still makes the
    // loop look for the detail's paragraph in the report, which is then three line breaks in a
    // row. The entry "constant without value" relies on this.
    const char* detail;   // null: no detail
    // Lines count from 1 within their own file, so an error in a second file does not include the
    // lines of the first.
    const char* where;    // "file:line" as the report names them
};

// The name given here is the one that single-script entries expect before the colon in their
// place.
ScriptFiles one(const char* text) { return {{"test.txt", text}}; }

std::string reported_where(const std::string& report) {
    size_t at = report.find("Error in ");
    // An empty result equals no entry's place, so a report without the heading fails the
    // comparison instead of passing unnoticed.
    if (at == std::string::npos) return "";
    size_t line = report.find(" at line ", at);
    // The line break is part of the search, so that the colon found is the one that ends the
    // heading.
    size_t colon = report.find(":\n", line);
    // Both "Error in " and " at line " are 9 characters long, hence the same 9 in each step past a
    // marker.
    return report.substr(at + 9, line - at - 9) + ":" + report.substr(line + 9, colon - line - 9);
}

// Builds a script with the given number of if blocks, each inside the one before. Two lines come
// before them, so the if at depth d is on line d + 2.
std::string nested_ifs(int depth) {
    std::string s = "integer n\nfunction f\n";
    for (int i = 0; i < depth; i++) s += "if n\n";
    // Closes every block, so that the depth is the only thing wrong with the script. At depth 256
    // the compile stops at the last if and does not get this far.
    for (int i = 0; i < depth; i++) s += "endif\n";
    return s + "end\n";
}

const std::string too_deep = nested_ifs(256);
// One character more than the longest literal allowed, 2047.
const std::string long_print = "function f\nprint \"" + std::string(2048, 'x') + "\"\nend\n";
// Here the literal is a template name to be looked up, not text to be stored. The entry expects
// the length message and not "Unknown character", so the length has to be checked before the
// lookup.
const std::string long_create = "object o\nfunction f\ncreate o = \"" + std::string(3000, 'd') + "\"\nend\n";

const ErrorCase cases[] = {
    // the language
    {"unknown command", one("function f\nfrobnicate 1\nend\n"), "Unknown command", "frobnicate", "test.txt:2"},
    {"constant of another function", one("function a\nconst K = 1\nprint K\nend\nfunction b\nprint K\nend\n"),
     "Local constant used outside scope", "K", "test.txt:6"},
    {"unknown character", one("object o\nfunction f\ncreate o = \"dragon\"\nend\n"), "Unknown character",
     "dragon", "test.txt:3"},
    {"unknown sequence", one("function f\nset_sequence me \"walk\"\nend\n"), "Unknown sequence", "walk",
     "test.txt:2"},
    {"percent-d cuts a literal", one("function f\nprint \"50%done\"\nend\n"), "Missing ending \" in string",
     "\"50", "test.txt:2"},
    {"hash inside quotes", one("function f\nprint \"a#b\"\nend\n"), "Missing ending \" in string", "\"a",
     "test.txt:2"},
    {"string literal past 2047 characters", one(long_print.c_str()), "String too long (at most 2047 characters)",
     "The string has 2048 characters", "test.txt:2"},
    {"looked-up literal past 2047 characters", one(long_create.c_str()), "String too long (at most 2047 characters)",
     "The string has 3000 characters", "test.txt:3"},
    {"second integer named key", one("integer key\n"), "Duplicate variable", "key", "test.txt:1"},
    // declarations
    {"missing endlocal", one("local\nfunction f\nend\n"), "Missing endlocal statement in file", nullptr,
     "test.txt:5"},
    {"duplicate function in two local regions",
     {{"a.txt", "local\nfunction f\nend\nendlocal\n"}, {"b.txt", "local\nfunction F\nend\nendlocal\n"}},
     "Duplicate function", "F", "b.txt:2"},
    {"duplicate constant", one("const K = 1\nconst k = 2\n"), "Duplicate constant", "k", "test.txt:2"},
    {"duplicate global", one("integer n\nobject n\ninteger N\n"), "Duplicate variable", "N", "test.txt:3"},
    {"constant of a variable", one("integer y\nconst X = y\n"), "Tried to define a constant to an invalid number",
     "y", "test.txt:2"},
    {"constant without value", one("const X =\n"), "Tried to define a constant to an invalid number", "",
     "test.txt:1"},
    {"integer of a variable", one("integer n\ninteger count = n\n"),
     "Tried to declare integer variable as invalid number", "n", "test.txt:2"},
    {"bracket in name", one("integer a[2]\n"), "Invalid character '[' in variable name", "a[2]", "test.txt:1"},
    {"closing bracket in name", one("integer a]\n"), "Invalid character ']' in variable name", "a]",
     "test.txt:1"},
    {"string with value", one("string s = \"x\"\n"), "String declaration not yet supported", "s", "test.txt:1"},
    {"object without name", one("object\n"), "Internal error", "object", "test.txt:1"},
    {"lone integer", one("integer\n"), "Missing name in declaration", "integer", "test.txt:1"},
    {"lone function", one("function\n"), "Missing name in declaration", "function", "test.txt:1"},
    {"array without size", one("integer_array list\n"), "Array has no size specified.. should be 'array[100]' etc",
     "list", "test.txt:1"},
    {"array without closing bracket", one("string_array list[3\n"),
     "Couldn't find closing bracket in array declaration", "list[3", "test.txt:1"},
    {"array size not a number", one("integer y\nobject_array list[y]\n"), "Array size is not a valid number",
     "y", "test.txt:2"},
    {"array of no elements", one("int_array list[0]\n"), "Array is zero length, or less", "0", "test.txt:1"},
    {"array without name", one("integer_array\n"), "Something bad happened while declaring array",
     "integer_array", "test.txt:1"},
    // storage bounds: no size is cut to 32 bits, no slot count or block size overflows
    {"array of 2147483647 elements", one("integer_array big[2147483647]\n"),
     "Array too large (at most 1048576 elements)", "2147483647", "test.txt:1"},
    {"array size past 64 bits", one("integer n\nobject_array followers[833333333333333333333]\n"),
     "Array too large (at most 1048576 elements)", "833333333333333333333", "test.txt:2"},
    {"array size past 32 bits", one("object_array followers[833333333333333333]\n"),
     "Array too large (at most 1048576 elements)", "833333333333333333", "test.txt:1"},
    {"array size that is 1 in 32 bits", one("string_array s[4294967297]\n"),
     "Array too large (at most 1048576 elements)", "4294967297", "test.txt:1"},
    {"array size in hexadecimal", one("int_array h[0x100000001]\n"), "Array too large (at most 1048576 elements)",
     "0x100000001", "test.txt:1"},
    {"array size from a constant", one("const K = 1048577\nint_array k[K]\n"),
     "Array too large (at most 1048576 elements)", "K", "test.txt:2"},
    {"globals past their bound",
     one("int_array a[1048576]\nint_array b[1048576]\nint_array c[1048576]\nint_array d[1048575]\n"
         "integer x\ninteger y\n"),
     "Too many variables (at most 4194304 slots in all)", "y", "test.txt:6"},
    {"globals past their bound in another file",
     {{"a.txt", "int_array a[1048576]\nint_array b[1048576]\nint_array c[1048576]\n"},
      {"b.txt", "int_array d[1048576]\nobject o\n"}},
     "Too many variables (at most 4194304 slots in all)", "o", "b.txt:2"},
    {"locals past their bound", one("function f\nint_array a[1048576]\ntile t\nend\n"),
     "Too many local variables (at most 1048576 slots in a function)", "t", "test.txt:3"},
    {"label outside function", one("label x\n"), "Labels can only be declared inside functions", "x",
     "test.txt:1"},
    {"duplicate label", one("function f\nlabel x\nprint 1\nlabel X\nend\n"), "Duplicate label in current function",
     "X", "test.txt:4"},
    {"command without action", one("function f\nfixup_locals\nend\n"), "Compiler error, command has no function",
     "fixup_locals", "test.txt:2"},
    // form selection
    {"undefined symbol", one("function f\nprint nosuch\nend\n"), "Undefined symbol", "nosuch", "test.txt:2"},
    {"a word of hexadecimal digits after a 0 without the x", one("integer n\nfunction f\nlet n = 0abc\nend\n"),
     "Undefined symbol", "0abc", "test.txt:3"},
    {"no form fits", one("integer x\nfunction f\nlet x\nend\n"), "No match", "Check bootlog.txt or details",
     "test.txt:3"},
    {"let x=5 is one word", one("function f\nlet x=5\nend\n"), "No match", "Check bootlog.txt or details",
     "test.txt:2"},
    {"several forms, wrong count", one("function f\ndestroy me me\nend\n"), "No match",
     "Check bootlog.txt or details", "test.txt:2"},
    {"lone form, wrong count", one("function f\nplay_music \"a\" \"b\"\nend\n"), "Wrong number of parameters",
     "Expected 1 but found 2\n", "test.txt:2"},
    {"lone form, missing =", one("integer n\nfunction f\nrange_pointer 1 n 2\nend\n"), "Missing = in expression",
     "n", "test.txt:3"},
    {"lone form, last number", one("integer n\nfunction f\ntextcolour 1 2 n\nend\n"),
     "Parameter 1 should be a number\n", "n", "test.txt:3"},
    {"lone form, first number", one("integer n\nfunction f\ntextcolour n 2 3\nend\n"),
     "Parameter 3 should be a number\n", "n", "test.txt:3"},
    {"lone form, string", one("integer n\nfunction f\nplay_music n\nend\n"), "Not a valid string", "n",
     "test.txt:3"},
    {"lone form, function", one("integer n\nfunction f\nsearch_world n\nend\n"), "Undefined function", "n",
     "test.txt:3"},
    {"guess: variable of another function",
     one("function a\ninteger v\nprint v\nend\nfunction b\nlet v = 1\nend\n"), "Could not find integer variable",
     "v", "test.txt:6"},
    {"guess: object of another function",
     one("function a\nobject v\ndestroy v\nend\nfunction b\ndestroy v\nend\n"), "Could not find object", "v",
     "test.txt:6"},
    {"guess: label of another function", one("function a\nlabel here\nend\nfunction b\nprint here\nend\n"),
     "Could not find label", "here", "test.txt:5"},
    {"guess: tile of another function",
     one("function a\ntile v\nget_tile v ? 1 2\nend\nfunction b\nget_tile v ? 1 2\nend\n"), "Could not find tile",
     "v", "test.txt:6"},
    {"function of another file's local region",
     {{"a.txt", "local\nfunction hidden\nend\nendlocal\n"}, {"b.txt", "function f\nsearch_world hidden\nend\n"}},
     "Internal error", "Initial parse checking failure", "b.txt:2"},
    {"structure base of another function", one("function a\nobject q\ndestroy q\nend\nfunction b\nprint q.x\nend\n"),
     "Undefined symbol", "q", "test.txt:6"},
    {"guess: string variable", one("string s\nfunction f\nlet s = 5\nend\n"), "Quotes don't match up", "s",
     "test.txt:3"},
    {"guess: bare array", one("integer_array list[3]\nfunction f\nprint list\nend\n"),
     "Array is missing start bracket '['", "list", "test.txt:3"},
    {"guess: structure access", one("function f\nif_flag me 1.5\nendif\nend\n"),
     "Internal error, unknown parameter type for command", "me", "test.txt:2"},
    {"guess: structure access where no form has that many operands, in a later file",
     {{"a.txt", "function f\nprint 1\nend\n"}, {"b.txt", "function g\nlet a.b\nend\n"}},
     "Internal error, unknown parameter type for command", "let", "b.txt:2"},
    // operands and structures
    {"member through stats", one("integer n\nfunction f\nlet n = me.hp\nend\n"),
     "Unrecognised member 'hp' of type 'object'", nullptr, "test.txt:3"},
    {"no target in array elements", one("integer n\nfunction f\nlet n = party[1].target\nend\n"),
     "Unrecognised member 'target' of type 'object'", nullptr, "test.txt:3"},
    {"integer as structure", one("integer n\nfunction f\nlet n = n.x\nend\n"), "n is being used as a structure",
     nullptr, "test.txt:3"},
    {"path past an integer", one("integer n\nfunction f\nlet n = me.stats.hp.x\nend\n"),
     "Member not known for this structure", "hp", "test.txt:3"},
    {"structure access as index", one("integer_array list[3]\nfunction f\ncall list[me.x]\nend\n"), "gollocks",
     "list[me.x]", "test.txt:3"},
    {"tile as index", one("tile tv\ninteger_array list[3]\nfunction f\nprint list[tv]\nend\n"),
     "Unsupported format: check bootlog and email me", "tv", "test.txt:4"},
    {"undeclared array", one("function f\nprint nolist[1]\nend\n"), "Gollocks", "nolist", "test.txt:2"},
    // blocks and code
    {"if outside function", one("integer n\nif n\nendif\n"), "IF statement outside a function", nullptr,
     "test.txt:2"},
    {"if_ command outside function", one("if_solid 1 2\nendif\n"), "IF statement outside a function", nullptr,
     "test.txt:1"},
    {"and outside function", one("integer n\nand n\n"), "AND statement outside a function", nullptr, "test.txt:2"},
    {"and without if", one("integer n\nfunction f\nand n\nend\n"), "AND statement without IF", nullptr,
     "test.txt:3"},
    {"or outside function", one("integer n\nor n\n"), "OR statement outside a function", nullptr, "test.txt:2"},
    {"or without if", one("integer n\nfunction f\nor n\nend\n"), "OR statement without IF", nullptr, "test.txt:3"},
    {"else without if", one("function f\nelse\nend\n"), "ELSE statement without IF", nullptr, "test.txt:2"},
    {"two elses", one("integer n\nfunction f\nif n\nelse\nelse\nendif\nend\n"),
     "Error handling ELSE statement: missing IF or ENDIF?", nullptr, "test.txt:5"},
    {"endif without if", one("function f\nendif\nend\n"), "ENDIF statement without IF", nullptr, "test.txt:2"},
    {"for outside function", one("integer i\nfor i = 1 to 2\n"), "FOR loop outside a function", nullptr,
     "test.txt:2"},
    {"next without for", one("function f\nnext\nend\n"), "NEXT statement without FOR", nullptr, "test.txt:2"},
    {"do outside function", one("do\n"), "DO/WHILE loop outside a function", nullptr, "test.txt:1"},
    {"while without do", one("integer n\nfunction f\nwhile n\nend\n"), "WHILE statement without DO", nullptr,
     "test.txt:3"},
    {"if without endif", one("integer n\nfunction f\nif n\nend\n"), "Missing ENDIF", "@@3@@endif", "test.txt:3"},
    {"for without next", one("integer i\nfunction f\nfor i = 1 to 3\nend\n"), "Missing NEXT statement",
     "@@3@@next", "test.txt:3"},
    {"else in a for loop", one("integer i\nfunction f\nfor i = 1 to 2\nelse\nnext\nend\n"),
     "No matching ENDIF statement", nullptr, "test.txt:4"},
    {"continue outside loops", one("integer n\nfunction f\nif n\ncontinue\nendif\nend\n"),
     "CONTINUE without DO/WHILE or FOR loop", nullptr, "test.txt:4"},
    {"break outside loops", one("function f\nbreak\nend\n"), "CONTINUE without DO/WHILE or FOR loop", nullptr,
     "test.txt:2"},
    {"256 nested blocks", one(too_deep.c_str()), "Too many nested IF statements", nullptr, "test.txt:258"},
    {"goto a variable", one("integer n\nfunction f\ngoto n\nend\n"), "Label not known", "n", "test.txt:3"},
    {"two labels for one line", one("function f\nlabel a\nlabel b\nprint 1\nend\n"),
     "You cannot have two labels for the same line", "b", "test.txt:3"},
    {"function inside function", one("function a\nfunction b\nend\n"), "Missing END in previous function", "b",
     "test.txt:2"},
    {"code outside functions", one("print 1\nfunction f\nend\n"), "Haven't Finished", "PE_newfunc()",
     "test.txt:2"},
    {"end outside function", one("function f\nend\nend\n"), "END before function starts", nullptr, "test.txt:3"},
    {"activity outside function", one("activity\nfunction f\nend\n"), "Activity statement outside a function",
     nullptr, "test.txt:1"},
    {"private outside function", one("private\nfunction f\nend\n"), "Private statement outside a function",
     nullptr, "test.txt:1"},
    {"unused local", one("function f\nobject spare\ninteger used\nprint used\nend\n"),
     "Local variable 'spare' defined but never used", nullptr, "test.txt:5"},
};

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class CompileErrors : public CompilerTest {};

}  // namespace

// Checks each entry twice, against the fields of the result and against the printed report. All
// entries are compiled within one test and many declare the same n, f and K, so every compile has
// to start without the names of the one before, or "Duplicate" errors would replace the expected
// ones.
TEST_F(CompileErrors, EachMessageWithDetailAndLine) {
    for (const ErrorCase& c : cases) {
        // Adds the entry's label to any failure in this round of the loop; the checks alone would
        // not tell which entry failed.
        SCOPED_TRACE(c.what);
        CompileResult r = compile(c.files);
        // An ASSERT leaves the whole test, so a script that unexpectedly compiles also keeps the
        // later entries from running. The EXPECT checks below let the loop go on.
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(c.message, r.message);
        // A stop without a detail arrives as an empty string, so null is turned into "" before
        // comparing.
        EXPECT_EQ(c.detail ? c.detail : "", r.detail);
        EXPECT_EQ(c.where, reported_where(r.report)) << r.report;
        // For a null detail only the empty field above is checked; the report is not searched for
        // a stray paragraph.
        if (c.detail) {
            // The line breaks around the detail matter: the same word often stands in the listed
            // source line too, as in "print nosuch", and would match there. With them, only a
            // detail on a line of its own after an empty line counts.
            EXPECT_NE(std::string::npos, r.report.find(std::string("\n\n") + c.detail + "\n")) << r.report;
        }
    }
}

TEST_F(CompileErrors, ReportListsTheLineAndFourAfterIt) {
    // The uneven spaces, the comment and the blank line are there on purpose: they show that the
    // listing prints the cleaned text and still keeps the original line numbers.
    CompileResult r = compile1(
        "function f\n"
        "print   nosuch   # gone\n"
        "\n"
        "print  \"a  b\"\n"
        "end\n"
        "function g\n"
        "end\n");
    ASSERT_FALSE(r.ok);
    // Runs of spaces shrink to one and the comment is gone, but the two spaces inside the quotes
    // stay. Each listed line ends with a space, and its number is padded to six places.
    EXPECT_EQ("\n\nError in test.txt at line 2:\n"
              "Undefined symbol\n"
              "     2: print nosuch \n"
              "     4: print \"a  b\" \n"
              "     5: end \n"
              "     6: function g \n"
              "\nnosuch\n"
              "Press a key to exit\n",
              r.report);
}

// When none of a command's forms fits, the message only points to the log. The log must list the
// forms that were tried and the types guessed for the operands.
TEST_F(CompileErrors, NoMatchDiagnosticsGoToTheBootLog) {
    // The second operand is the variable x, while every listed form of if_flag wants a number
    // there, so none can match.
    CompileResult r = compile1("integer x\nobject o\nfunction f\nif_flag o x\nendif\nend\n");
    ASSERT_FALSE(r.ok);
    EXPECT_EQ("No match", r.message);
    EXPECT_NE(std::string::npos, r.bootlog.find(
        "No match found for 'if_flag' at line 3\n"
        "Possible candidates:\n"
        "    if_flag <object> <number> \n"
        "    if_flag <object.object> <number> \n"
        "    if_flag <object_array[member]> <number> \n"
        "    if_flag <tile> <number> \n"
        "\nGuessing type for input:\n"
        "o <object> <variable> ")) << r.bootlog;
    // The report itself leaves the diagnostics to the log.
    EXPECT_EQ(std::string::npos, r.report.find("candidates"));
}

// Two operand errors whose short messages say little; the log must hold enough to find the part at
// fault.
TEST_F(CompileErrors, StructureFaultsAreLogged) {
    // The path goes one step too far: hp is an integer and has no members, so .x cannot be
    // resolved.
    CompileResult r = compile1("integer n\nfunction f\nlet n = me.stats.hp.x\nend\n");
    ASSERT_FALSE(r.ok);
    EXPECT_NE(std::string::npos, r.bootlog.find("input = 'me.stats.hp.x'\n")) << r.bootlog;
    // Shows how far the path was followed: me and stats are done, "hp.x" is what remains, and hp
    // is the member being handled when the compile stops.
    EXPECT_NE(std::string::npos, r.bootlog.find("temp='hp.x' term='hp'\n")) << r.bootlog;

    // A tile variable cannot serve as an array index. The log names the kind by its letter, which
    // the message in the table does not give.
    r = compile1("tile tv\ninteger_array list[3]\nfunction f\nprint list[tv]\nend\n");
    EXPECT_NE(std::string::npos, r.bootlog.find("Unsupported datatype 't'\n")) << r.bootlog;
}

// This is a misuse of the compiler's interface and not an error in a script, so the test calls the
// compiler directly and looks for the text in the log.
TEST_F(CompileErrors, NullFileNameIsAPanic) {
    CompileResult r;
    try {
        // Without compile() nothing else in this test prepares the compiler, so this has to come
        // before the file is opened.
        compiler_init();
        compiler_openfile(nullptr);
        // Reached only if the call returns. FAIL returns from the test, so the log check below is
        // then skipped.
        FAIL() << "no panic";
    } catch (...) {
    }
    vash_reset_for_tests();
    // The next check reads bootlog.prv, the second name given here, and not the new bootlog.txt:
    // the panic belongs to the log that was open before this call.
    ilog_start("bootlog.txt", "bootlog.prv");
    EXPECT_NE(std::string::npos, read_file("bootlog.prv").find("compiler_openfile passed NULL filename"));
}

// A missing end in the last function does not stop the compile. The function keeps its name and
// its place in the list, and its size of 0 is the sign that it was never finished.
TEST_F(CompileErrors, FunctionWithoutEndLeavesItsRecordEmpty) {
    // The loader reports such a record ("Function probably missing END statement").
    CompileResult r = compile1("function f\nprint 1\nend\nfunction g\nprint 2\n");
    ASSERT_TRUE(r.ok) << r.message;
    // Must be an ASSERT, because the lines below index both records.
    ASSERT_EQ(2u, r.funcs.size());
    // The block of print 1 is the words 3, 0, 1 and the closing 0: four words of 4 bytes.
    EXPECT_EQ(16, r.funcs[0].size);
    EXPECT_EQ("g", r.funcs[1].name);
    // The size stays 0 although print 2 was read, so code counts for a function only once its end
    // is reached.
    EXPECT_EQ(0, r.funcs[1].size);
}

// Within one file, a function line inside an open function stops the compile with "Missing END in
// previous function". Across files it must not: the end of a file closes the matter, and the
// unfinished function keeps an empty record.
TEST_F(CompileErrors, FunctionLeftOpenByOneFileDoesNotSpillIntoTheNext) {
    // The open function's code is dropped with it: the next file compiles as if alone.
    CompileResult r = compile({{"a.txt", "function f\nprint 1\n"}, {"b.txt", "integer n\nfunction g\nprint n\nend\n"}});
    ASSERT_TRUE(r.ok) << r.message << " " << r.detail;
    // Both functions are still counted, so g is the second record even though f has no code.
    ASSERT_EQ(2u, r.funcs.size());
    EXPECT_EQ(0, r.funcs[0].size);
    // Print of the variable in slot 0, then the end. Code left over from f would put 3, 0, 1 in
    // front. If f were still open when n is declared, n would be a local, and the block would
    // begin with the marker 255.
    EXPECT_EQ((std::vector<uint32_t>{3, 1, 0, 0}), r.funcs[1].words());
}
