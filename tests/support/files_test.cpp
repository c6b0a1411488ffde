// The file layer: search order, byte orders, positioning, failures and the home directory.
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

#include "fixture.h"
#include "support/support.h"

namespace {

// Exercises the IFILE layer on real files: where a name is looked for, how numbers are laid out in
// bytes, how positions move and how failures end the program. SetUp points ifile_prefix at
// "demo/", so a relative name can mean a file in the project or one at the path as given. Which is
// preferred depends on the call: iopen tries the project first, iexist and igettime the plain
// path, and iopen_write ignores the prefix.
class Files : public SupportTest {
protected:
    char prefix[16] = "demo/";
    void SetUp() override {
        SupportTest::SetUp();
        ifile_prefix = prefix;
    }
    // Expects a handle still at the start, since it asks for the whole length of the file in one
    // read.
    std::string read_all(IFILE* h) {
        std::string s(ifilelength(h), '\0');
        EXPECT_EQ(iread(&s[0], (int)s.size(), h), (int)s.size());
        return s;
    }
};

TEST_F(Files, ProjectDirectoryIsSearchedFirst) {
    struct Case {
        bool in_project, in_cwd;
        int exist;
        const char* opened;  // null: the open ends the program
    } cases[] = {
        {true, true, 2, "project"},
        {true, false, 1, "project"},
        {false, true, 2, "cwd"},
        {false, false, 0, nullptr},
    };
    for (const auto& c : cases) {
        system("rm -rf demo maps");
        if (c.in_project) write_file("demo/maps/a.cel", "project");
        if (c.in_cwd) write_file("maps/a.cel", "cwd");
        EXPECT_EQ(iexist("maps/a.cel"), c.exist);
        if (c.opened) {
            IFILE* h = iopen("maps/a.cel");
            EXPECT_EQ(read_all(h), c.opened);
            EXPECT_STREQ(h->name, "maps/a.cel");  // the caller's path, without the prefix
            iclose(h);
        } else {
            testing::internal::CaptureStdout();
            Exit e = expect_exit([] { iopen("maps/a.cel"); });
            testing::internal::GetCapturedStdout();
            vash_reset_for_tests();
            EXPECT_EQ(e.message, "iopen_readfile: fopen failed on file");
            EXPECT_EQ(e.detail, "maps/a.cel");
        }
    }
}

TEST_F(Files, WithoutPrefixOnlyThePathAsGivenCounts) {
    // A null prefix and an empty one both switch the project search off. igettime reports a file
    // it can't find as 0.
    ifile_prefix = nullptr;
    write_file("demo/x.txt", "p");
    EXPECT_EQ(iexist("x.txt"), 0);
    EXPECT_EQ(igettime("x.txt"), 0);
    char empty[] = "";
    ifile_prefix = empty;
    EXPECT_EQ(iexist("x.txt"), 0);
    EXPECT_EQ(iexist("demo/x.txt"), 2);
}

TEST_F(Files, TimeStampsLookAtThePathFirst) {
    write_file("demo/t.dat", "p");
    write_file("t.dat", "c");
    // The first entry is the access time and the second the modification time. Fixed values of
    // 1000 and 2000 show which file answered, which two files written moments apart would not.
    struct timespec times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "t.dat", times, 0), 0);
    times[0].tv_sec = times[1].tv_sec = 2000;
    ASSERT_EQ(utimensat(AT_FDCWD, "demo/t.dat", times, 0), 0);
    EXPECT_EQ(igettime("t.dat"), 1000);
    remove("t.dat");
    EXPECT_EQ(igettime("t.dat"), 2000);
}

TEST_F(Files, ByteOrdersRoundTrip) {
    IFILE* h = iopen_write("order.bin");
    EXPECT_EQ(ifilelength(h), 0);
    // The reverse form puts the highest byte first, 01 02 03 04, and the native form the lowest,
    // 04 03 02 01. The three numbers take 12 bytes and the tail 3, hence position 15.
    iputl_reverse(0x01020304, h);
    iputl_native(0x01020304, h);
    iputl_native(-2, h);
    unsigned char tail[3] = {0x34, 0x12, 0xff};
    EXPECT_EQ(iwrite(tail, 3, h), 3);
    EXPECT_EQ(itell(h), 15);
    iclose(h);
    EXPECT_EQ(read_file("order.bin"),
              std::string("\x01\x02\x03\x04\x04\x03\x02\x01\xfe\xff\xff\xff\x34\x12\xff", 15));

    h = iopen("order.bin");
    EXPECT_EQ(ifilelength(h), 15);
    EXPECT_EQ(igetl_reverse(h), 0x01020304);
    EXPECT_EQ(igetl_native(h), 0x01020304);
    EXPECT_EQ(igetl_native(h), -2);
    // The bytes 34 12 are read lowest first, giving 0x1234.
    EXPECT_EQ(igetsh_native(h), 0x1234);
    EXPECT_EQ(igetc(h), 255);  // a real 255
    // The return value can't tell the two apart, so a reader of binary data has to go by
    // ifilelength.
    EXPECT_EQ(igetc(h), 255);  // and the end of the file
    iclose(h);
    iclose(nullptr);
}

TEST_F(Files, SeekingUsesTheLengthAtOpen) {
    std::string data(10000, '\0');
    // Values repeat after 251 bytes, not after a power of two, so a position wrong by a block of
    // 4096, say, gives a different byte.
    for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i % 251);
    write_file("big.bin", data);
    IFILE* h = iopen("big.bin");
    // Measured from the end: 10000 - 768 = 9232. Reading one byte moves on to 9233, and the
    // relative seek of 10 then gives 9243.
    EXPECT_EQ(iseek(h, -768, 2), 0);
    EXPECT_EQ(itell(h), 9232);
    EXPECT_EQ(igetc(h), 9232 % 251);
    EXPECT_EQ(iseek(h, 10, 1), 0);
    EXPECT_EQ(itell(h), 9243);
    EXPECT_EQ(iseek(h, 5, 0), 0);
    EXPECT_EQ(igetc(h), 5);
    EXPECT_EQ(filelength(fileno(h->stream)), 10000);
    EXPECT_NE(iseek(nullptr, 0, 0), 0);
    iclose(h);
}

TEST_F(Files, WriteIgnoresThePrefixAndFailsLoudly) {
    // The project directory exists, so the file could have been created there; it must still land
    // at the plain path.
    system("mkdir -p demo");
    IFILE* h = iopen_write("w.txt");
    iclose(h);
    EXPECT_TRUE(exists("w.txt"));
    EXPECT_FALSE(exists("demo/w.txt"));

    testing::internal::CaptureStdout();
    // Directories on the way are not created; a missing one ends the program with the path as
    // detail.
    Exit e = expect_exit([] { iopen_write("no/such/dir/w.txt"); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.message, "iopen_write: cannot create file:");
    EXPECT_EQ(e.detail, "no/such/dir/w.txt");
}

TEST_F(Files, HomeDirectoryIsCreated) {
    char out[1024];
    ihome(out);
    EXPECT_EQ(std::string(out), dir + "/.kob/");
    struct stat st;
    ASSERT_EQ(stat(out, &st), 0);
    // The mask removes the file type bits, leaving permissions for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ihome(out);  // an existing directory is fine
    EXPECT_EQ(std::string(out), dir + "/.kob/");

    unsetenv("HOME");
    ihome(out);
    // Without HOME the current directory takes its place. The trailing slash lets callers append a
    // file name directly.
    EXPECT_STREQ(out, "./.kob/");
    EXPECT_TRUE(exists(".kob"));
}

}  // namespace
