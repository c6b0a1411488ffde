// Boot log, panics and the bug reporter, checked through the exit hook and the captured output.
#include <csignal>
#include <cstdlib>
#include <string>

#include "fixture.h"
#include "support/support.h"

namespace {

// Ends in a carriage return, not a newline: on a terminal the text that follows overprints this
// row from its left end, and the right-hand star stays visible.
const std::string kEmpty = "*                                                                             *\r";
const std::string kPanicTop =
    "* PANIC: **********************************************************************\n";
const std::string kSafeTop =
    "* SAFEPANIC: ******************************************************************\n";
const std::string kBottom =
    "*******************************************************************************\n\n\n";

// The log helpers use absolute paths under dir. Tests can also name "bootlog.prv" directly,
// because dir is the current directory while they run.
class Panic : public SupportTest {
protected:
    std::string log() { return read_file(dir + "/bootlog.txt"); }
    void start_log() { ilog_start((dir + "/bootlog.txt").c_str(), (dir + "/bootlog.prv").c_str()); }
};

TEST_F(Panic, FramesAreExact) {
    // 80 is 79 columns plus the newline.
    EXPECT_EQ(kPanicTop.size(), 80u);
    EXPECT_EQ(kSafeTop.size(), 80u);

    // A null detail drops both the detail line and the blank row before it. Only vash_panic prints
    // the leading "(!)".
    struct Case {
        bool safe;
        const char* detail;
        std::string out;
    } cases[] = {
        {false, "the detail", "(!)\n" + kPanicTop + kEmpty + "* the message\n" + kEmpty + "* the detail\n" + kBottom},
        {false, nullptr, "(!)\n" + kPanicTop + kEmpty + "* the message\n" + kBottom},
        {true, "the detail", kSafeTop + kEmpty + "* the message\n" + kEmpty + "* the detail\n" + kBottom},
        {true, nullptr, kSafeTop + kEmpty + "* the message\n" + kBottom},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        Exit e = expect_exit([&] {
            if (c.safe) vash_safepanic("the message", c.detail);
            else vash_panic("the message", c.detail);
        });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.message, "the message");
        EXPECT_EQ(e.has_detail, c.detail != nullptr);
        // The library remembers that its teardown has run, so each case needs a fresh state to
        // give the same output as a first panic.
        vash_reset_for_tests();
    }
}

TEST_F(Panic, LogRotatesAndTakesPanicTextLiterally) {
    start_log();
    EXPECT_FALSE(exists("bootlog.prv"));  // first run: nothing to rotate
    EXPECT_FALSE(exists("bootlog.txt"));  // created by the first append
    testing::internal::CaptureStdout();
    ilog_printf("first run %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "first run 1\n");
    EXPECT_EQ(log(), "first run 1\n");

    // Makes the library forget the open log, which stands in for a new program run. The next start
    // then moves the old text to bootlog.prv.
    vash_reset_for_tests();
    start_log();
    EXPECT_EQ(read_file("bootlog.prv"), "first run 1\n");
    EXPECT_FALSE(exists("bootlog.txt"));
    ilog_quiet("quiet %s\n", "line");
    testing::internal::CaptureStdout();
    // Both strings hold percent signs that must come out as they are. Used as a format, "%s" would
    // read an argument that nobody passed.
    Exit e = expect_exit([] { vash_panic("100% broken %s", "50%d"); });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(out.find("* 100% broken %s\n"), std::string::npos);
    // The teardown steps log their lines before the panic text, so the cause of the exit stands
    // last.
    EXPECT_EQ(log(), "quiet line\niUser Exit\nKill GFX:\nKobcon-Term\nPANIC:\n\n100% broken %s\n50%d\n");
}

TEST_F(Panic, LogMisuseIsFatal) {
    testing::internal::CaptureStdout();
    // The message names ilog_text because ilog_printf is a function pointer that holds ilog_text
    // by default. The quiet variant below accepts a log that was never started.
    Exit e = expect_exit([] { ilog_printf("x\n"); });
    EXPECT_EQ(e.message, "ilog_text() - Missing call to ilog_start");
    vash_reset_for_tests();
    ilog_quiet("nothing happens without a log\n");

    start_log();
    e = expect_exit([&] { start_log(); });
    EXPECT_EQ(e.message, "Bootlog already started");
    vash_reset_for_tests();

    std::string bad = dir + "/missing/bootlog.txt";
    // Starting succeeds although the directory does not exist, since the file is first created by
    // an append. The error therefore shows up at the ilog_text call.
    ilog_start(bad.c_str(), (dir + "/missing/bootlog.prv").c_str());
    testing::internal::GetCapturedStdout();
    // A new capture, so that the frames of the two earlier panics stay out of the comparison. The
    // "x" comes first in it because the text is printed before the append fails.
    testing::internal::CaptureStdout();
    e = expect_exit([] { ilog_text("x\n"); });
    // The broken log is dropped, so the panic still shows its full frame.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "x\n(!)\n" + kPanicTop + kEmpty + "* Could not append to log file\n" + kEmpty + "* " + bad +
                  "\n" + kBottom);
    EXPECT_EQ(e.message, "Could not append to log file");
    EXPECT_EQ(e.detail, bad);
}

// The hooks are plain function pointers and cannot carry state, so the counts live at namespace
// scope and the test zeroes them itself.
int gfx_calls, detach_calls, sound_calls;
void count_gfx() { gfx_calls++; }
void count_detach() { detach_calls++; }
void count_sound() { sound_calls++; }
void panicking_gfx() { vash_panic("text mode failed", nullptr); }
void console_printer(const char*, ...) {}

TEST_F(Panic, TeardownRunsOnce) {
    gfx_calls = detach_calls = sound_calls = 0;
    vash_gfx_text_hook = count_gfx;
    vash_console_detach_hook = count_detach;
    vash_sound_term_hook = count_sound;
    start_log();
    // Plays the part of a printer installed by the console. KillGFX has to put ilog_text back, or
    // later log lines would go to a console that is detached.
    ilog_printf = console_printer;
    KillGFX();
    KillGFX();
    EXPECT_EQ(gfx_calls, 1);
    EXPECT_EQ(detach_calls, 1);
    EXPECT_EQ(ilog_printf, ilog_text);  // the console's printer is gone

    // Both teardown functions remember that they ran. The log shows it: the graphics lines appear
    // once, and the second user exit writes only its "already done" line.
    vash_userexitfunction();  // graphics already killed: only the sound goes
    vash_userexitfunction();
    EXPECT_EQ(gfx_calls, 1);
    EXPECT_EQ(sound_calls, 1);
    EXPECT_EQ(log(), "Kill GFX:\nKobcon-Term\niUser Exit\niUser Exit: already done\n");
}

// The outer panic calls the graphics hook, which panics again before the outer frame is printed.
// The exit carries the inner message, and "first" never reaches the output.
TEST_F(Panic, PanicDuringTeardownGivesTheShortForm) {
    vash_gfx_text_hook = panicking_gfx;
    testing::internal::CaptureStdout();
    Exit e = expect_exit([] { vash_panic("first", "why"); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Panic Panic\ntext mode failed\n");
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "text mode failed");
}

std::string bug_seen;
void bug_console(const char* text) { bug_seen = text; }

TEST_F(Panic, BugLogsAndGoesOn) {
    // The flag is raised even when there is nowhere to write the text. It stays at 1 until someone
    // clears it, hence the reset before the next check.
    Bug("no console yet %d\n", 7);  // no log and no console: only the flag
    EXPECT_EQ(buggy, 1);
    buggy = 0;
    start_log();
    vash_bug_console_hook = bug_console;
    Bug("lost %s\n", "object");
    EXPECT_EQ(buggy, 1);
    EXPECT_EQ(bug_seen, "lost object\n");
    // The formatted text is cut to 4095 characters. The "BUG: " prefix in the log comes on top of
    // that limit.
    std::string big(5000, 'b');
    Bug("%s", big.c_str());
    EXPECT_EQ(bug_seen.size(), 4095u);
    EXPECT_EQ(log(), "BUG: lost object\nBUG: " + std::string(4095, 'b'));
}

TEST_F(Panic, WithoutHookTheProcessExits) {
    // With the throwing hook removed the exits are real, so EXPECT_EXIT runs each one in a child
    // process and checks its status there.
    vash_exit_hook = nullptr;
    EXPECT_EXIT(vash_safepanic("gone", nullptr), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(vash_exit(0, "fine", nullptr), testing::ExitedWithCode(0), "");
    // With this variable set, vash_panic raises SIGTRAP instead of exiting with status 1. The
    // expected text is matched against the child's stderr.
    setenv("SUPERPANIC", "1", 1);
    EXPECT_EXIT(vash_panic("trap", nullptr), testing::KilledBySignal(SIGTRAP), "Causing an exception...");
    unsetenv("SUPERPANIC");
}

}  // namespace
