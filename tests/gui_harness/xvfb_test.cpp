// The X servers of the GUI tests and benchmarks (tests/harness/xvfb.h): ED_TEST_DISPLAYS read as
// a range, a server started on a number of it, ended with its lock file gone, a server that does
// not answer replaced by one on the next number, and the GUI fixture confined to the range.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/harness/harness.h"
#include "tests/harness/xvfb.h"

namespace fs = std::filesystem;

namespace {

TEST(DisplayRange, TheVariableIsReadAsARange) {
    struct Case {
        const char* text;
        int first, last;
        bool ok;
    } cases[] = {
        {nullptr, 90, 489, true}, {"", 90, 489, true},   {"200-299", 200, 299, true},
        {"250", 250, 250, true},  {"7-7", 7, 7, true},   {"299-200", 0, -1, false},
        {"200-", 0, -1, false},   {"a-b", 0, -1, false}, {"200-299x", 0, -1, false},
        {"-5", 0, -1, false},     {"1-70000", 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        edx::Range r = edx::parse_range(c.text, 90, 489);
        EXPECT_EQ(r.error.empty(), c.ok) << r.error;
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.last, c.last);
    }
    EXPECT_EQ(edx::parse_range("x", 1, 2).error, "ED_TEST_DISPLAYS=x is not a range of display numbers such as 200-299");
    edx::Server s;
    EXPECT_EQ(edx::start(&s, {}, edx::parse_range("x", 1, 2)), "ED_TEST_DISPLAYS=x is not a range of display numbers such as 200-299");
    EXPECT_EQ(s.pid, -1);
}

edx::Range numbers(int first, int last) {
    edx::Range r;
    r.first = first;
    r.last = last;
    return r;
}

bool taken(int n) {
    return access(edx::lock_file(n).c_str(), F_OK) == 0 || access(edx::socket_file(n).c_str(), F_OK) == 0;
}

// Two free display numbers next to each other, high enough to be out of the other tests' way.
int free_pair() {
    for (int n = 3000 + (int)(getpid() % 2000) * 2; n < 9000; n += 2)
        if (!taken(n) && !taken(n + 1)) return n;
    return -1;
}

TEST(XServer, StartsInTheRangeAndEndsWithoutALockFile) {
    int n = free_pair();
    ASSERT_GT(n, 0);
    edx::Server s;
    ASSERT_EQ(edx::start(&s, {"-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"}, numbers(n, n)), "");
    EXPECT_EQ(s.number, n);
    EXPECT_EQ(s.display, ":" + std::to_string(n));
    EXPECT_EQ(atoi(edx::read_text(edx::lock_file(n)).c_str()), s.pid);
    EXPECT_TRUE(edx::answers(s.display, 5));
    // The one number of the range is taken now: no second server.
    edx::Server t;
    EXPECT_EQ(edx::start(&t, {}, numbers(n, n)), "every display number of " + std::to_string(n) + "-" +
                                                        std::to_string(n) + " is taken");
    edx::stop(&s);
    EXPECT_EQ(s.pid, -1);
    EXPECT_FALSE(taken(n)) << "a lock file or socket was left behind";
}

// A server that takes its number but never answers (a stand-in for Xvfb, first in PATH, that
// makes a lock file and a socket that is no socket) is ended and the next number tried, where
// the real Xvfb starts.
TEST(XServer, OneThatDoesNotAnswerIsReplaced) {
    int n = free_pair();
    ASSERT_GT(n, 0);
    char tmpl[] = "/tmp/edx_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string real;
    ASSERT_EQ(edh::run_shell("command -v Xvfb", 5, &real), 0);
    while (!real.empty() && isspace((unsigned char)real.back())) real.pop_back();
    {
        std::ofstream f(dir + "/Xvfb");
        f << "#!/bin/sh\n"
             "if [ -e " << dir << "/once ]; then exec " << real << " \"$@\"; fi\n"
             "touch " << dir << "/once\n"
             "n=${1#:}\n"
             "printf '%10d\\n' $$ > /tmp/.X$n-lock\n"
             "mkdir -p /tmp/.X11-unix && : > /tmp/.X11-unix/X$n\n"
             "trap 'rm -f /tmp/.X$n-lock /tmp/.X11-unix/X$n; echo ended > " << dir << "/ended; exit 0' TERM\n"
             "while :; do sleep 0.1; done\n";
    }
    chmod((dir + "/Xvfb").c_str(), 0755);
    std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (dir + ":" + path).c_str(), 1);
    edx::Server s;
    // Started from the first number of the range (the process id chooses where in it to begin).
    std::string why;
    edx::Range range = numbers(n, n + 1);
    int first = range.first + (int)(getpid() % 2);
    why = edx::start(&s, {"-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"}, range, 8, 1.0);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(why, "");
    EXPECT_EQ(s.number, first == n ? n + 1 : n) << "not the next number";
    EXPECT_TRUE(edx::answers(s.display, 5));
    EXPECT_TRUE(fs::exists(dir + "/ended")) << "the server that did not answer was not ended";
    EXPECT_FALSE(taken(first)) << "its lock file or socket stayed";
    edx::stop(&s);
    EXPECT_FALSE(taken(n) || taken(n + 1));
    fs::remove_all(dir);
}

// The GUI fixture's server is on a number of ED_TEST_DISPLAYS.
class ConfinedGui : public edh::GuiTest {
protected:
    int n = -1;
    void SetUp() override {
        n = free_pair();
        ASSERT_GT(n, 0);
        setenv("ED_TEST_DISPLAYS", (std::to_string(n) + "-" + std::to_string(n + 1)).c_str(), 1);
        GuiTest::SetUp();
        unsetenv("ED_TEST_DISPLAYS");
    }
};

TEST_F(ConfinedGui, TheDisplayIsInTheRange) {
    EXPECT_TRUE(display == ":" + std::to_string(n) || display == ":" + std::to_string(n + 1)) << display;
    EXPECT_EQ(edh::run_shell("DISPLAY=" + display + " xdpyinfo >/dev/null", 10), 0);
}

}  // namespace
