// The command table as expanded from its notation.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/pe_internal.h"

namespace {

// Walks the table up to the entry whose keyword is null, so it depends on that terminator and on
// vmspec_build(), which each test calls first. The pointers lead into vmspec itself and keep table
// order, which forms_of and the uses of index 0 rely on. An unknown keyword gives an empty vector.
std::vector<const VMSPEC*> entries_of(const char* keyword) {
    std::vector<const VMSPEC*> out;
    for (int i = 0; vmspec[i].keyword; i++)
        if (!strcmp(vmspec[i].keyword, keyword)) out.push_back(&vmspec[i]);
    return out;
}

// Joins the entries as "opcode:form" with single spaces, writing "-" for an empty form so that it
// stays visible: the last entry of print comes out as "5:-". An unknown keyword gives an empty
// string.
std::string forms_of(const char* keyword) {
    std::string out;
    for (const VMSPEC* e : entries_of(keyword)) {
        if (!out.empty()) out += ' ';
        out += std::to_string(e->opcode) + ":" + (e->form[0] ? e->form : "-");
    }
    return out;
}

}  // namespace

TEST(CommandTable, CountsKeywordsAndOpcodes) {
    vmspec_build();
    EXPECT_EQ(2367, vmspec_entries);
    // The terminator sits just past the counted entries, so vmspec_entries leaves it out. Its null
    // keyword is what stops the scan in entries_of.
    const VMSPEC& end = vmspec[vmspec_entries];
    EXPECT_EQ(nullptr, end.keyword);
    EXPECT_EQ(0u, end.opcode);
    EXPECT_EQ(nullptr, end.form);
    EXPECT_EQ(nullptr, end.action);
    EXPECT_EQ(nullptr, end.pass1);
    EXPECT_EQ(0, end.operands);

    std::set<std::string> keywords;
    std::set<unsigned> opcodes;
    std::string previous;
    for (int i = 0; i < vmspec_entries; i++) {
        std::string kw = vmspec[i].keyword;
        // All entries of a keyword are consecutive.
        if (kw != previous) {
            // The keyword differs from the one before it, so a new run starts here. Finding it in
            // the set already would mean an earlier run of the same keyword was interrupted by
            // another.
            EXPECT_EQ(0u, keywords.count(kw)) << kw;
        }
        keywords.insert(kw);
        opcodes.insert(vmspec[i].opcode);
        previous = kw;
    }
    EXPECT_EQ(230u, keywords.size());
    // 0 to 197 without the five gaps gives 193 opcodes, and 252 to 255 bring it to 197. Comparing
    // whole sets catches an opcode too many as well as one missing.
    std::set<unsigned> expected;
    for (unsigned op = 0; op <= 197; op++)
        if (op != 1 && op != 40 && op != 41 && op != 116 && op != 120) expected.insert(op);
    for (unsigned op = 252; op <= 255; op++) expected.insert(op);
    EXPECT_EQ(expected, opcodes);
}

// Each expected string fixes the opcodes, the forms and their order at once, so moving an entry
// within its keyword fails the test even if nothing is lost.
TEST(CommandTable, FormsOfSampleKeywordsInOrder) {
    vmspec_build();
    struct Case {
        const char* keyword;
        const char* forms;
    } cases[] = {
        {"print", "2:s 2:S 2:P 3:n 3:i 3:I 3:a 5:-"},
        {"call", "7:f 7:a 7:i 7:I 8:s 8:S 8:c 8:P"},
        {"integer", "0:l 0:l=n"},
        {"int", "0:l 0:l=n"},
        {"next", "0:- 0:?"},
        {"and", "19:i 19:I 14:ipn 14:ipi 14:ipI 14:Ipn 14:Ipi 14:IpI 16:oeo 16:oeO 16:oec 16:Oeo "
                "16:OeO 16:Oec 16:ceo 16:ceO 16:cec 17:oEo 17:oEO 17:oEc 17:OEo 17:OEO 17:OEc 17:cEo "
                "17:cEO 17:cEc 18:sps 18:spS 18:spP 18:Sps 18:SpS 18:SpP 18:Pps 18:PpS 18:PpP "
                "15:o??s 15:O??s 15:c??s"},
        {"spill", "79:o 79:O 80:o?nn 80:o?ni 80:o?nI 80:o?in 80:o?ii 80:o?iI 80:o?In 80:o?Ii "
                  "80:o?II 80:O?nn 80:O?ni 80:O?nI 80:O?in 80:O?ii 80:O?iI 80:O?In 80:O?Ii 80:O?II"},
        {"start_activity", "109:o?f 109:o?i 109:o?I 109:O?f 109:O?i 109:O?I 109:c?f 109:c?i "
                           "109:c?I 110:o?s 110:o?S 110:O?s 110:O?S 110:c?s 110:c?S 111:o?f?o "
                           "111:o?f?O 111:o?f?c 111:O?f?o 111:O?f?O 111:O?f?c 111:c?f?o 111:c?f?O "
                           "111:c?f?c 112:o?s?o 112:o?s?O 112:o?s?c 112:o?S?o 112:o?S?O 112:o?S?c "
                           "112:o?P?o 112:o?P?O 112:o?P?c 112:O?s?o 112:O?s?O 112:O?s?c 112:O?S?o "
                           "112:O?S?O 112:O?S?c 112:O?P?o 112:O?P?O 112:O?P?c 112:c?s?o 112:c?s?O "
                           "112:c?s?c 112:c?S?o 112:c?S?O 112:c?S?c 112:c?P?o 112:c?P?O 112:c?P?c"},
        {"mouse_grid", "170:n=nn 170:n=n?n"},
        {"centre", "166:o 166:O 166:c 166:?o 166:?O 166:?c"},
        {"while", "105:npn 105:ipn 105:Ipn 105:ipi 105:ipI 105:Ipi 105:IpI 105:opo 105:opO 105:opc "
                  "105:op0 105:Opo 105:OpO 105:Opc 105:Op0 105:cpo 105:cpO 105:cpc 105:cp0 104:n 104:i "
                  "104:I 104:a 104:o 104:O 104:c"},
        {"fixup_locals", "255:-"},
        {"BUG", "196:n"},
        {"if_getYN", "99:s 99:S 99:P"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.forms, forms_of(c.keyword)) << c.keyword;

    // get_data leaves out the one combination I ? P = s of opcode 154.
    int n154 = 0;
    // The form is checked on every get_data entry, whatever its opcode, while only those of opcode
    // 154 are counted.
    for (const VMSPEC* e : entries_of("get_data")) {
        if (e->opcode == 154) n154++;
        EXPECT_STRNE("I?P=s", e->form);
    }
    EXPECT_EQ(17, n154);
}

// The operand count is not the length of the form: "i=ipn" has five characters but counts 4, and
// the empty form of continue counts 1.
TEST(CommandTable, OperandCountsAndActions) {
    vmspec_build();
    struct Case {
        const char* keyword;
        const char* form;
        int operands;
    } cases[] = {
        {"print", "s", 1},       {"let", "i=ipn", 4},     {"for", "i=n?n", 5},
        {"if", "i", 2},          {"goto", "l", 1},        {"continue", "", 1},
        {"break", "", 1},        {"end", "", 0},          {"integer", "l=n", 0},
        {"fixup_locals", "", 255}, {"if", "oEo", 3},    {"if", "oeo", 3},
    };
    for (const Case& c : cases) {
        // Without this flag a form missing from the table would pass unnoticed, as the loop below
        // would compare nothing.
        bool found = false;
        for (const VMSPEC* e : entries_of(c.keyword))
            if (!strcmp(e->form, c.form)) {
                EXPECT_EQ(c.operands, e->operands) << c.keyword << " " << c.form;
                found = true;
            }
        EXPECT_TRUE(found) << c.keyword << " " << c.form;
    }
    // Index 0 is the keyword's first entry in table order, for print the form "s", so the pointers
    // of its later forms are not looked at here.
    EXPECT_EQ(nullptr, entries_of("fixup_locals")[0]->action);
    EXPECT_NE(nullptr, entries_of("if_solid")[0]->pass1);   // opens a block like if
    EXPECT_EQ(nullptr, entries_of("print")[0]->pass1);
    EXPECT_NE(nullptr, entries_of("integer")[0]->pass1);
}
