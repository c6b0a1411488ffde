// Writing files that must not be lost (support/safewrite.cpp): every failure is answered with its
// own reason (a file that cannot be made, a failed write, sync or close), a discarded file is gone,
// and removing a file that is not there is no failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/support.h"
#include "tests/common/files.h"

namespace {

class SafeWrite : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/ed_safewrite_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        ifile_fault_hook = nullptr;
        ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    bool exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }
};

// The failing operation and its reason, injected one at a time.
const char* failing_op = nullptr;
int fail_at(const char* op, const char*) { return failing_op && !strcmp(op, failing_op) ? EIO : 0; }

}  // namespace

TEST_F(SafeWrite, AFileIsWrittenWholeAndEachFailureGivesItsReason) {
    IWFILE w;
    std::string path = dir + "/a.txt";
    ASSERT_EQ(iw_create(&w, path.c_str()), 0);
    ASSERT_EQ(iw_write(&w, "hello", 5), 0);
    FILE* f = iw_stream(&w);
    ASSERT_NE(f, nullptr);
    fputs(" world", f);
    ASSERT_EQ(iw_close(&w), 0);
    EXPECT_EQ(edtest::read_file(path), "hello world");

    // A file that cannot be made: the reason, not a later "bad file descriptor".
    EXPECT_EQ(iw_create(&w, (dir + "/no/such/folder/b.txt").c_str()), ENOENT);
    EXPECT_EQ(w.error, ENOENT);
    EXPECT_EQ(iw_write(&w, "x", 1), ENOENT);
    EXPECT_EQ(iw_close(&w), ENOENT);

    // Each step that fails: the file reports it at its close.
    for (const char* op : {"write", "sync", "close"}) {
        SCOPED_TRACE(op);
        failing_op = op;
        ifile_fault_hook = fail_at;
        ASSERT_EQ(iw_create(&w, path.c_str()), 0);
        iw_write(&w, "data", 4);
        EXPECT_EQ(iw_close(&w), EIO);
        ifile_fault_hook = nullptr;
    }
}

TEST_F(SafeWrite, DiscardingRemovesTheFileAndRemovingNothingIsNoFailure) {
    IWFILE w;
    std::string path = dir + "/c.txt";
    ASSERT_EQ(iw_create(&w, path.c_str()), 0);
    iw_write(&w, "partial", 7);
    iw_discard(&w);
    EXPECT_FALSE(exists(path)) << "a discarded file stayed";
    EXPECT_EQ(isafe_remove(path.c_str()), 0);
    EXPECT_EQ(isafe_remove((dir + "/missing").c_str()), 0);
    mkdir((dir + "/full").c_str(), 0700);
    edtest::write_file(dir + "/full/x", "x");
    EXPECT_NE(isafe_remove((dir + "/full").c_str()), 0) << "a folder is no file to remove";
}
