// Writing files that must not be lost (support/safewrite.cpp): every failure is answered with its
// own reason (a file that cannot be made, a failed write, sync or close), a discarded file is gone,
// and removing a file that is not there is no failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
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

// A signal that interrupts a read or a write waiting on a pipe: a timer set just before the call,
// whose handler tells the process at the pipe's other end, which until then does nothing.
int told_fd = -1;
int calls = 0;
void interrupted(int) {
    char c = 'i';
    ssize_t r = write(told_fd, &c, 1);
    (void)r;
}
void signal_soon() {
    itimerval t{};
    t.it_value.tv_usec = 200000;
    setitimer(ITIMER_REAL, &t, nullptr);
}
// isafe_copy asks the hook at its start and before each read: the signal comes in the second read.
int interrupt_second_read(const char* op, const char*) {
    if (!strcmp(op, "read") && ++calls == 3) signal_soon();
    return 0;
}
int interrupt_write(const char* op, const char*) {
    if (!strcmp(op, "write")) signal_soon();
    return 0;
}
struct SignalHandler {
    struct sigaction old {};
    explicit SignalHandler(int fd) {
        struct sigaction sa {};
        sa.sa_handler = interrupted;  // without SA_RESTART: the waiting call ends with EINTR
        sigaction(SIGALRM, &sa, &old);
        told_fd = fd;
        calls = 0;
    }
    ~SignalHandler() {
        ifile_fault_hook = nullptr;
        sigaction(SIGALRM, &old, nullptr);
    }
};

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

// A read or a write that a signal interrupts is made again (a network or user-space file system may
// let a signal interrupt them on any file): the copy of a pipe whose writer holds back its second
// half until the signal came while the copy waited for it is whole.
TEST_F(SafeWrite, ACopyGoesOnAfterASignalInterruptsARead) {
    std::string from = dir + "/pipe", to = dir + "/copy";
    ASSERT_EQ(mkfifo(from.c_str(), 0600), 0);
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        int fd = open(from.c_str(), O_WRONLY);
        char c;
        bool ok = fd >= 0 && write(fd, "first half ", 11) == 11 && read(told[0], &c, 1) == 1 &&
                  write(fd, "second half", 11) == 11;
        _exit(ok ? 0 : 1);
    }
    {
        SignalHandler handler(told[1]);
        ifile_fault_hook = interrupt_second_read;
        EXPECT_EQ(isafe_copy(from.c_str(), to.c_str()), 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(edtest::read_file(to), "first half second half");
    close(told[0]);
    close(told[1]);
}

// And a file written into a pipe that is full when the write begins, and that its reader empties
// only after the signal, gets every byte.
TEST_F(SafeWrite, AWriteGoesOnAfterASignalInterruptsIt) {
    std::string to = dir + "/pipe";
    ASSERT_EQ(mkfifo(to.c_str(), 0600), 0);
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    int end = open(to.c_str(), O_RDONLY | O_NONBLOCK);  // the reader's end, open before the writer's
    ASSERT_GE(end, 0);
    IWFILE w;
    ASSERT_EQ(iw_create(&w, to.c_str()), 0);
    int fill = open(to.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fill, 0);
    long filled = 0;
    char block[4096] = {0};
    for (ssize_t n; (n = write(fill, block, sizeof block)) > 0;) filled += n;
    close(fill);
    ASSERT_GT(filled, 0);
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        close(w.fd);  // the end of the file to write stays with the writer alone
        char c;
        if (read(told[0], &c, 1) != 1) _exit(2);
        fcntl(end, F_SETFL, 0);
        std::string got;
        char buffer[4096];
        for (ssize_t n; (n = read(end, buffer, sizeof buffer)) > 0;) got.append(buffer, (size_t)n);
        _exit((long)got.size() == filled + 10 && got.substr((size_t)filled) == "0123456789" ? 0 : 1);
    }
    close(end);
    {
        SignalHandler handler(told[1]);
        ifile_fault_hook = interrupt_write;
        EXPECT_EQ(iw_write(&w, "0123456789", 10), 0);
    }
    iw_close(&w);  // (a pipe cannot be synced: only the bytes that reached it count here)
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "bytes lost in an interrupted write: " << status;
    close(told[0]);
    close(told[1]);
}
