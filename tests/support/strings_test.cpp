// The allocator and the word functions.
#include <malloc.h>

#include <cstring>
#include <string>

#include "fixture.h"
#include "support/support.h"

namespace {

// A word function's result: "<NOTHING>" for the shared empty string, else its text.
std::string shown(const char* r) { return r == NOTHING ? "<NOTHING>" : std::string(r); }

// Only a space ends the word here: "a\tb c" gives "a\tb" and "x\n" keeps its newline. A leading
// space leaves nothing before the cut, and "\t\t rest" leaves only tabs; both count as no word and
// give NOTHING.
TEST(Words, FirstWordCutsAtSpaceOnly) {
    struct Case { const char* in; const char* out; } cases[] = {
        {"name  value", "name"}, {"single", "single"}, {" name", "<NOTHING>"}, {"\n", "<NOTHING>"},
        {"", "<NOTHING>"},       {"a\tb c", "a\tb"},   {"\t\t rest", "<NOTHING>"}, {"x\n", "x\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(strfirst(c.in)), c.out) << "strfirst(\"" << c.in << "\")";
    // NOTHING is compared by address, so a fresh empty buffer would not pass. Null and NOTHING
    // itself are valid arguments.
    EXPECT_EQ(strfirst(nullptr), NOTHING);
    EXPECT_EQ(strfirst(NOTHING), NOTHING);
}

TEST(Words, RestPointsIntoTheArgument) {
    char s[] = "alpha beta gamma";
    // The result is a pointer into the argument, not a copy, so it lives only as long as that
    // string. "alpha " is 6 characters, hence s + 6.
    EXPECT_EQ(strrest(s), s + 6);
    const char* cs = "  one\t two";
    // Leading blanks are skipped before the first word, and a tab ends it: two spaces, "one", a
    // tab and a space make 7.
    EXPECT_EQ(strrest(cs), cs + 7);
    // With no second word the answer is NOTHING, not a pointer to the argument's end; trailing
    // blanks alone are no rest.
    for (const char* in : {"alpha", "alpha   ", "", "   ", "\talpha\t"})
        EXPECT_EQ(strrest(in), NOTHING) << "strrest(\"" << in << "\")";
}

TEST(Words, CountAndGetWord) {
    // Bytes 0x7f and 0x80 count as words. Where char is signed, 0x80 is negative, so a plain "less
    // than or equal to 32" test would take it for a blank.
    struct Count { const char* in; int n; } counts[] = {
        {"  a \t b  ", 2}, {"", 0}, {" \t ", 0}, {"one", 1}, {"a b c d", 4}, {"\x7f \x80", 2},
    };
    for (const auto& c : counts) EXPECT_EQ(strcount(c.in), c.n) << "strcount(\"" << c.in << "\")";

    // Words are numbered from 1. Runs of blanks count as one separator and a tab separates too,
    // unlike in strfirst. A trailing blank starts no further word, so word 3 of "a b " is NOTHING.
    struct Get { const char* in; int n; const char* out; } gets[] = {
        {"a  b c", 2, "b"}, {"a  b c", 3, "c"}, {"a b", 3, "<NOTHING>"}, {"a b ", 3, "<NOTHING>"},
        {"a\tb", 2, "b"},   {"a b", 1, "a"},     {"x", 2, "<NOTHING>"},
    };
    for (const auto& g : gets)
        EXPECT_EQ(shown(strgetword(g.in, g.n)), g.out) << "strgetword(\"" << g.in << "\", " << g.n << ")";
}

TEST(Words, StripAndHardFirstWorkInPlace) {
    // A string of blanks alone stays as it is instead of becoming empty.
    struct Case { const char* in; const char* out; } strips[] = {
        {" x ", "x"}, {" ", " "}, {"   ", "   "}, {"\t ab c \r\n", "ab c"}, {"x", "x"}, {"ab", "ab"},
    };
    for (const auto& c : strips) {
        char buf[64];
        strcpy(buf, c.in);
        strstrip(buf);
        EXPECT_STREQ(buf, c.out) << "strstrip(\"" << c.in << "\")";
    }
    struct Case hards[] = {
        {"  word rest of line", "word"}, {"a\t\tb", "a"}, {" x", "x"}, {"solo", "solo"},
    };
    // The returned pointer must be the buffer's start, so a word behind leading blanks has to be
    // moved to the front. A tab ends the word here too.
    for (const auto& c : hards) {
        char buf[64];
        strcpy(buf, c.in);
        EXPECT_EQ(hardfirst(buf), buf);
        EXPECT_STREQ(buf, c.out) << "hardfirst(\"" << c.in << "\")";
    }
}

TEST(Words, CaseInsensitiveComparison) {
    EXPECT_EQ(istricmp("Sprite", "SPRITE"), 0);
    // 666 is the answer when either side is null, so it reads as "different" to a caller testing
    // for 0.
    EXPECT_EQ(istricmp(nullptr, "x"), 666);
    EXPECT_EQ(istricmp("x", nullptr), 666);
    EXPECT_LT(istricmp("abc", "ABD"), 0);
    // The difference is taken between lower-cased letters: 'b' against 'A' gives 1, not the 33 of
    // the raw codes.
    EXPECT_EQ(istricmp("b", "A"), 'b' - 'a');
    EXPECT_NE(istricmp("abc", "ab"), 0);
    EXPECT_NE(istricmp("egg*", "eggbox"), 0) << "a star is a star in an exact comparison";
    EXPECT_NE(istricmp("eggbox", "*"), 0);

    EXPECT_EQ(istricmp_fuzzy("Eggbox", "egg*"), 0);
    // A star that ends either argument matches any remainder, even an empty one, but the text
    // before it must be there in full: "eg" fails against "egg*". A star in the middle is no
    // wildcard, so "a*c" and "a*d" differ.
    EXPECT_EQ(istricmp_fuzzy("egg*", "EGG"), 0);
    EXPECT_EQ(istricmp_fuzzy("egg", "egg*"), 0);
    EXPECT_NE(istricmp_fuzzy("eg", "egg*"), 0);
    EXPECT_NE(istricmp_fuzzy("a*c", "a*d"), 0);
    EXPECT_EQ(istricmp_fuzzy(nullptr, "*"), 666);
}

TEST(Words, CharacterClassesAndNumbers) {
    // The terminator is not a blank, so a loop that skips blanks stops at the string's end. Codes
    // 1 to 32 are blanks; 127 and above are not.
    EXPECT_EQ(isxspace(0), 0);
    EXPECT_EQ(isxspace(1), 1);
    EXPECT_EQ(isxspace(32), 1);
    EXPECT_EQ(isxspace(33), 0);
    EXPECT_EQ(isxspace(127), 0);
    EXPECT_EQ(isxspace(200), 0);

    // Leading blanks are skipped and reading stops at the first character that is no digit; text
    // without a number gives 0, the same as a real zero.
    struct Num { const char* in; long n; } nums[] = {{"  -42x", -42}, {"+7", 7}, {"abc", 0}, {"12 3", 12}};
    for (const auto& c : nums) EXPECT_EQ(strgetnumber(c.in), c.n) << c.in;

    // This checks characters, not form: a lone "+" and "1-2" pass, while a blank or an empty
    // string does not.
    struct Is { const char* in; int yes; } iss[] = {
        {"-12", 1}, {"+", 1}, {"1-2", 1}, {"", 0}, {"12a", 0}, {" 1", 0},
    };
    for (const auto& c : iss) EXPECT_EQ(strisnumber(c.in), c.yes) << "strisnumber(\"" << c.in << "\")";
}

TEST(Words, SlashDeckAndItoa) {
    char path[] = "a\\b\\c.cel";
    strslash(path);
    EXPECT_STREQ(path, "a/b/c.cel");
    char deck[] = "one_two__three";
    // Each separator becomes one space, so the double underscore leaves two.
    strdeck(deck, '_');
    EXPECT_STREQ(deck, "one two  three");

    char buf[32];
    EXPECT_STREQ(itoa(-255, buf, 10), "-255");
    EXPECT_STREQ(itoa(255, buf, 16), "ff");
}

// A name too long for its place keeps both ends: the guards of the king stay apart.
TEST(Words, MiddleCutKeepsBothEnds) {
    struct Case {
        const char* text;
        int width;
        const char* shown;
    } cases[] = {
        {"GUARDSMAN NUMBER 101 OF THE KING", 32, "GUARDSMAN NUMBER 101 OF THE KING"},
        {"GUARDSMAN NUMBER 101 OF THE KING", 31, "GUARDSMAN NUMBE~101 OF THE KING"},
        {"GUARDSMAN NUMBER 101 OF THE KING", 30, "GUARDSMAN NUMBE~01 OF THE KING"},
        {"abcdefgh", 5, "ab~gh"},
        {"abcdefgh", 6, "abc~gh"},
        {"abc", 2, "ab"},
        {"", 4, ""},
    };
    // The mark takes one place and the head gets the odd character: width 30 leaves 29, split into
    // 15 before "~" and 14 after. Width 2 has no room for both ends, so the text is simply cut.
    for (const Case& c : cases) {
        char out[64];
        EXPECT_STREQ(strmiddle(out, sizeof out, c.text, c.width), c.shown) << c.text << " " << c.width;
    }
    // The buffer's room is the limit too.
    char small[6];
    // Six bytes hold five characters and the terminator, so the result is that of width 5 although
    // 40 was asked.
    EXPECT_STREQ(strmiddle(small, sizeof small, "abcdefgh", 40), "ab~gh");
}

TEST(Words, RingHandsOutTwentyFiveBuffers) {
    char* first = strfirst("one");
    char* held[25];
    held[0] = first;
    // These 24 calls use up the rest of the ring. A result must be copied if it has to outlive 24
    // later ones.
    for (int i = 1; i < 25; i++) held[i] = strfirst("other");
    EXPECT_STREQ(first, "one");  // still valid after 24 further results
    for (int i = 1; i < 25; i++) EXPECT_NE(held[i], first);
    char* again = strfirst("26th");
    EXPECT_EQ(again, first);
    EXPECT_STREQ(first, "26th");
    char* local = strLocalBuf();
    // The ring goes on with the second buffer. It held "other" until now, so the empty string
    // found there shows that the buffer is cleared when handed out.
    EXPECT_EQ(local, held[1]);
    EXPECT_EQ(local[0], 0);
}

TEST(Words, StringsLongerThanABufferAreCut) {
    std::string big(5000, 'x');
    char* w = strfirst(big.c_str());
    // 4095 characters and the terminator fill a buffer of 4096 bytes.
    EXPECT_EQ(strlen(w), 4095u);
    EXPECT_EQ(strcount(big.c_str()), 1);
}

// The cut keeps 4095 bytes: a word that starts at the 4096th is not there (its blank is the last
// byte kept).
TEST(Words, AWordPastTheCutIsNotRead) {
    std::string text = std::string(4094, 'a') + " b";
    EXPECT_EQ(strcount(text.c_str()), 1);
    EXPECT_EQ(strgetword(text.c_str(), 2), NOTHING);
    // The leading "x " takes 2 of the 4095 bytes kept, which leaves 4093 of the 4094 letters.
    EXPECT_STREQ(strgetword(("x " + text).c_str(), 2), std::string(4093, 'a').c_str());
}

using Memory = SupportTest;

TEST_F(Memory, BlocksAreZeroedWithOneSpareElement) {
    unsigned char* p = static_cast<unsigned char*>(M_get(3, 4));
    ASSERT_NE(p, nullptr);
    // 3 elements of 4 bytes plus the spare one make 16 bytes.
    for (int i = 0; i < 16; i++) EXPECT_EQ(p[i], 0) << i;
    memset(p, 0xAB, 16);  // the whole 16 bytes belong to the block
    M_free(p);
}

TEST_F(Memory, NonsenseRequestsAreFatal) {
    // The count is judged apart from the size, each with its own message, and the detail gives
    // their product. 2^60 times 2^10 does not fit a long, so the largest long is reported instead
    // of a wrapped number.
    struct Case { long count, size; const char* message; const char* detail; } cases[] = {
        {0, 4, "M_get() - Silly quantity requested: ", "0 bytes"},
        {-2, 4, "M_get() - Silly quantity requested: ", "-8 bytes"},
        {1, 0, "M_get() - Silly amount requested: ", "0 bytes"},
        {1, -5, "M_get() - Silly amount requested: ", "-5 bytes"},
        {1L << 60, 1L << 10, "M_get() - Out of memory requesting: ", "9223372036854775807 bytes"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        Exit e = expect_exit([&] { M_get(c.count, c.size); });
        // Ends the capture and drops the text; gtest allows one capture of stdout at a time, so
        // the next round could not start its own without this.
        testing::internal::GetCapturedStdout();
        vash_reset_for_tests();
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.message, c.message) << c.count << " x " << c.size;
        EXPECT_EQ(e.detail, c.detail) << c.count << " x " << c.size;
    }
}

TEST_F(Memory, OneRecordHasNoSpareElement) {
    unsigned char* p = static_cast<unsigned char*>(M_get_one(288));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 288; i++) ASSERT_EQ(p[i], 0) << i;
    // The allocator may round a block up, so the usable size is only held below two records, not
    // equal to 288.
    EXPECT_LT(malloc_usable_size(p), 2u * 288) << "a second record's room";
    M_free(p);
    struct Case { long size; const char* message; const char* detail; } cases[] = {
        {0, "M_get() - Silly amount requested: ", "0 bytes"},
        {-5, "M_get() - Silly amount requested: ", "-5 bytes"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        Exit e = expect_exit([&] { M_get_one(c.size); });
        testing::internal::GetCapturedStdout();
        vash_reset_for_tests();
        EXPECT_EQ(e.message, c.message) << c.size;
        EXPECT_EQ(e.detail, c.detail) << c.size;
    }
}

TEST_F(Memory, FreeingNullIsFatal) {
    testing::internal::CaptureStdout();
    // Unlike free(), which ignores null, M_free ends the program.
    Exit e = expect_exit([] { M_free(nullptr); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.message, "Attempting to free a NULL pointer");
    EXPECT_FALSE(e.has_detail);
}

TEST_F(Memory, UnsupportedRadixIsFatal) {
    char buf[32];
    testing::internal::CaptureStdout();
    Exit e = expect_exit([&] { itoa(5, buf, 8); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.message, "itoa() - unsupported radix");
    // The detail names the radix, not the number to convert.
    EXPECT_EQ(e.detail, "8");
}

TEST_F(Memory, InitRemovesTheTracingLeftover) {
    // The relative name lands in the test's own temporary directory, which is the current one, so
    // no real file is touched.
    write_file("fortify.out", "old");
    M_init();
    EXPECT_FALSE(exists("fortify.out"));
    M_init();  // nothing to remove is fine
}

}  // namespace
