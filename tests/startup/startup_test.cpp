// The real `ed` binary at start-up, without a display: what a user sees on the terminal, the exit
// status and the boot log. Every run gets its own HOME and current directory.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs the built editor as a child process in a throwaway home and working folder, then compares
// its standard output, exit status and the files it leaves with expected text. A test writes
// editor.ini and other inputs first, calls `ed` with the command-line words, and then inspects the
// returned EdRun and the per-user folder. The string constants and `frame` rebuild the message
// boxes; they are initialized in the order written, so a constant must stay below those it is
// built from. The fixture's folders persist between runs within one test, which lets a later run
// find what an earlier one left.
const std::string kEmpty = "*                                                                             *\r";
const std::string kSafeTop =
    "* SAFEPANIC: ******************************************************************\n";
const std::string kPanicTop =
    "* PANIC: **********************************************************************\n";
const std::string kBottom =
    "*******************************************************************************\n\n\n";

// Each message row is the blank row, a carriage return, then the text printed over it, so the
// blank row's closing star stays visible on a terminal. The expected string holds both layers, as
// a pipe keeps them. A null `detail` leaves out the second row altogether, rather than giving an
// empty one.
std::string frame(const std::string& top, const std::string& message, const char* detail) {
    std::string s = top + kEmpty + "* " + message + "\n";
    if (detail) s += kEmpty + "* " + detail + "\n";
    return s + kBottom;
}

// The expected end of a run that got through its options and failed only for want of a display.
// Tests use it after `banner` to show that the options were accepted. The "(!)" line goes before
// PANIC boxes; the SAFEPANIC expectations have none.
const std::string kNoDisplay = "(!)\n" +
    frame(kPanicTop, "Could not start the display: no X display is available",
          "Set DISPLAY to a running X server (allegro_init failed).");

// `out` holds standard output only, since `ed` leaves standard error alone. `status` is the exit
// code, or 128 plus the signal number if a signal ended the run: signal 9 gives 137.
struct EdRun {
    int status;
    std::string out;
};

// Looks at the machine's real /etc, not at the overlay a run may get. Tests that expect no INI
// file to be found skip when this is true, because that file would change the result.
bool system_ini_present() {
    struct stat st;
    return stat("/etc/kob/editor.ini", &st) == 0;
}

class Startup : public ::testing::Test {
protected:
    std::string root, home, cwd;

    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/ed_startup_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        // Home starts out empty, with no .kob folder in it, so whatever appears there was made by
        // the editor.
        home = root + "/home";
        cwd = root + "/project";
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(cwd.c_str(), 0700), 0);
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next `ed` call. An existing file of that name is replaced, not appended to.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(cwd + "/" + name, std::ios::binary) << text;
    }
    // A file that cannot be opened gives an empty string, not a failure; use `exists` where
    // absence itself matters. The name hides the system call inside this class, hence `::read` in
    // `ed`.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static bool exists(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    // Looks under `home` even when `home_env` is set, so a test that moves HOME has to build the
    // log's path itself.
    std::string bootlog() { return read(home + "/.kob/bootlog.txt"); }
    std::string home_env;  // HOME for the run when not empty (else `home`)

    // The machine's INI folder as the runs see it: /etc/kob holding `text` as editor.ini, in a
    // mount namespace of the run's own (/etc overlaid with a folder of the test), so that the
    // machine's /etc is never touched. Needs root.
    std::string system_dir;
    // Prepares the folders only; the mounting happens in the child of later `ed` calls, once
    // `system_dir` is no longer empty. A failed ASSERT here returns from this helper alone, so the
    // caller wraps the call in ASSERT_NO_FATAL_FAILURE.
    void system_ini(const std::string& text) {
        system_dir = root + "/etc";
        // An overlay needs an upper folder for its changes and an empty work folder on the same
        // file system; keeping both under `root` meets that.
        ASSERT_EQ(system(("mkdir -p '" + system_dir + "/upper/kob' '" + system_dir + "/work'").c_str()), 0);
        std::ofstream(system_dir + "/upper/kob/editor.ini", std::ios::binary) << text;
    }
    bool private_etc() {
        std::string options = "lowerdir=/etc,upperdir=" + system_dir + "/upper,workdir=" + system_dir + "/work";
        // The order matters: first a mount namespace of its own, then private propagation for the
        // whole tree, and only then the overlay. Without the private step, a shared mount could
        // carry the overlay back to the machine. A failure at one step stops the chain and returns
        // false.
        return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount("overlay", "/etc", "overlay", 0, options.c_str()) == 0;
    }

    // Runs ed with the words after the program name; stdin is /dev/null, no DISPLAY.
    EdRun ed(std::vector<std::string> args) {
        int pipefd[2];
        EXPECT_EQ(pipe(pipefd), 0);
        pid_t pid = fork();
        if (pid == 0) {
            // Only standard output goes into the pipe. The pipe's own descriptors are closed
            // afterwards, so the editor holds the write end as descriptor 1 alone.
            dup2(pipefd[1], 1);
            close(pipefd[0]);
            close(pipefd[1]);
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            // Must run in the child, or the test program itself would move into the new namespace.
            // Status 125 marks a failed mount, as distinct from 127 for a failed chdir or exec.
            // `_exit` keeps the child from flushing output buffers and running exit handlers
            // inherited from the test program.
            if (!system_dir.empty() && !private_etc()) _exit(125);
            if (chdir(cwd.c_str()) != 0) _exit(127);
            // Both would change the output being compared: a DISPLAY could let the editor start,
            // and SUPERPANIC asks for a stack trace on a panic.
            unsetenv("DISPLAY");
            unsetenv("SUPERPANIC");
            setenv("HOME", (home_env.empty() ? home : home_env).c_str(), 1);
            std::string bin = ED_BINARY_DIR "/ed";
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>("ed"));
            // `args` was passed by value, so these pointers lead to the child's own strings, which
            // live until execv replaces the process. The null entry pushed next ends the list, as
            // execv requires.
            for (auto& a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            // Reached only if execv fails, for example when the binary has not been built.
            _exit(127);
        }
        // The parent must give up its copy of the write end, or the read loop would never see the
        // end of the output and would hang.
        close(pipefd[1]);
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
        close(pipefd[0]);
        // Waiting comes after the pipe is drained. The other way round, a child with more output
        // than the pipe holds would block on writing while the parent blocked on waiting.
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        return EdRun{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus), out};
    }

    // The banner that a run with a project prints once the boot log is started.
    static std::string banner(const std::string& project) {
        return "Kob World Editor\n=============================================\n\nKob Kernel version 0.81\n\n"
               "Loading project: " + project + "\n\n";
    }
};

TEST_F(Startup, NoIniFileAnywhere) {
    if (system_ini_present()) GTEST_SKIP() << "/etc/kob/editor.ini exists on this machine";
    EdRun r = ed({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, frame(kSafeTop, "Could not open editor.ini file", nullptr));
    EXPECT_TRUE(exists(home + "/.kob"));  // the per-user directory is made before the INI files
    // Without an INI file the run stops before the log is started, and it does not create an
    // editor.ini of its own.
    EXPECT_FALSE(exists(home + "/.kob/bootlog.txt"));
    EXPECT_FALSE(exists(home + "/.kob/editor.ini"));
}

TEST_F(Startup, NoProjectNamed) {
    if (system_ini_present()) GTEST_SKIP() << "/etc/kob/editor.ini exists on this machine";
    // The INI file is found and read this time, but its only -project line is a comment, so the
    // run gets past the missing-file message and stops at the missing project.
    write("editor.ini", "-map 3\n; -project commented\n");
    EdRun r = ed({"-map", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, frame(kSafeTop, "No project was specified.",
                           "There should be a -project <projectname> line in one of the INI files."));
    EXPECT_FALSE(exists(home + "/.kob/bootlog.txt"));
}

TEST_F(Startup, HelpScreen) {
    const std::string help =
        "\n"
        "-list [listfile]    Execute a list of commands from a file\n"
        "-game [gamefile]    (same as -list)\n"
        "-file [RARfile(s)]  Use an external .RAR file\n"
        "-mapfile [number]   Load a different map number\n"
        "-nopanic            no fancy error messages\n"
        "-debugvrm           List all vrm calls in BOOTLOG.TXT\n"
        "-debugVM            Allow debugging keys in the PE Virtual Machine\n"
        "-debugAct           Debug activity system\n"
        "-videomode          Set number of bpp, or 0 to ask user (recommended)\n"
        "-scale [1-4]        Window 1 to 4 times 640 x 480, or 0 for the largest that fits\n"
        "-nolight            Don't do any lighting (for slow systems)\n"
        "-skipunknowns       Ignore unknown keywords in the script, don't stop\n"
        "-show_imap          Display a map of the pathfinder engine\n"
        "-showfuncs          Write all script function names to KOBFUNCS.TXT and stop\n"
        "-reset_stats        Reset all objects in the editor to their default statistics\n"
        "-reset_funcs        Reset all objects in the editor to their default functions\n"
        "-area <object>      Calculate size or area of a large object\n"
        "-check              Check every resource, script and map, report the faults and stop\n"
        "-undo_mb <n>        Memory kept for undoing, in megabytes (64)\n"
        "-L                  Display license\n"
        "-?                  This screen\n"
        "\nTo cause a stack trace on a Panic, set SUPERPANIC=1 in your environment space\n"
        "\nTo send ilog_quiet to the printer set LPTDEBUG=1 in your environment space\n";
    // No editor.ini is written and a project is named, yet the help text must be the whole output.
    // That pins the help words as taking effect ahead of both the INI check and the log.
    for (const char* word : {"-?", "--help", "-H"}) {
        EdRun r = ed({"-project", "demo", word});
        EXPECT_EQ(r.status, 1) << word;
        EXPECT_EQ(r.out, help) << word;
    }
    EXPECT_FALSE(exists(home + "/.kob/bootlog.txt"));
}

TEST_F(Startup, ProjectOnTheCommandLineStartsTheLog) {
    write("editor.ini", "-nosound\n");
    // The INI file names no project, so the name in the banner can only come from this word, given
    // here with two dashes and in capitals.
    EdRun r = ed({"--PROJECT", "demo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner("demo") + kNoDisplay);
    std::string log = bootlog();
    // `rfind` with position 0 can match only at the very start, so this asks whether the log
    // begins with the banner. The log repeats the terminal's banner but gives the panic as plain
    // text without the box.
    EXPECT_EQ(log.rfind(banner("demo"), 0), 0u) << log;
    EXPECT_NE(log.find("objsize = "), std::string::npos);
    EXPECT_NE(log.find("PANIC:\n\nCould not start the display: no X display is available\n"), std::string::npos);
}

// A HOME that does not exist is made (with the folders above it) and holds the boot log; one that
// cannot be made stops the editor with a message that names the folder, before any log. The
// project check makes neither.
TEST_F(Startup, AMissingHomeIsMadeOrNamed) {
    write("editor.ini", "-nosound\n");
    // Three levels are missing here: users, new and home.
    home_env = root + "/users/new/home";
    EdRun r = ed({"-project", "demo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner("demo") + kNoDisplay);
    EXPECT_EQ(read(home_env + "/.kob/bootlog.txt").rfind(banner("demo"), 0), 0u);

    // A plain file stands where a folder is needed, so making anything below it fails with "Not a
    // directory", the reason the message must pass on.
    std::ofstream(root + "/file") << "not a folder\n";
    home_env = root + "/file/home";
    r = ed({"-project", "demo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, frame(kSafeTop, "Could not make the per-user folder " + home_env + "/.kob/",
                           "Not a directory (check HOME)."));
    // The project check makes nothing outside the per-user folder: it goes on without a boot log
    // (saying so on standard error) and reaches the project, which is not here (status 2, the
    // reason on standard error too).
    home_env = root + "/users/other/home";
    r = ed({"-project", "demo", "-check"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The first run already made `users`, so the check is on `other`, the topmost folder this run
    // would have had to create.
    EXPECT_FALSE(exists(root + "/users/other"));
}

TEST_F(Startup, CommandLineMapAgainstTheIniFile) {
    struct Case {
        const char* ini;
        int map;
    } cases[] = {
        {"-project demo\n-map 7\n", 3},
        {"-project demo\n-edit 7\n", 7},
        {"-project demo\n# -edit 9\n; -edit 9\n% -edit 9\n", 3},
    };
    // The command line asks for map 3 throughout. A -map in the INI file loses to it, an -edit
    // there replaces it with 7, and commented -edit lines leave it at 3.
    for (const auto& c : cases) {
        write("editor.ini", c.ini);
        EdRun r = ed({"-map", "3"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner("demo") + kNoDisplay) << c.ini;
        // The newline in the searched text keeps a request for map 3 from matching a number that
        // merely begins with 3.
        EXPECT_NE(bootlog().find("Map requested: " + std::to_string(c.map) + "\n"), std::string::npos)
            << c.ini << bootlog();
    }
}

TEST_F(Startup, ConsoleSizeUsageErrors) {
    write("editor.ini", "-project demo\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-console_w", "81"},
         "(!)\n" + frame(kPanicTop, "Usage: -console_w <width>",
                         "Width must be in characters, 2 to 80.  It is NOT in pixels.")},
        {{"-console_h", "61"},
         "(!)\n" + frame(kPanicTop, "Usage: -console_h <height>",
                         "Height must be in lines, 2 to 60.  It is NOT in pixels.")},
        {{"-console_h"},
         "(!)\n" + frame(kPanicTop, "Usage: -console_h <height>",
                         "Height must be in lines, 2 to 60.  It is NOT in pixels.")},
        {{"-console_h", "60", "-console_w", "80"}, banner("demo") + kNoDisplay},
    };
    // 81 and 61 are one past the limits, a missing value gets the same usage text, and the limits
    // 60 and 80 themselves go on to the display error.
    for (const auto& c : cases) {
        EdRun r = ed(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }
    // The same errors from the INI file.
    write("editor.ini", "-project demo\n-console_w 100\n");
    EdRun r = ed({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "(!)\n" + frame(kPanicTop, "Usage: -console_w <width>",
                                     "Width must be in characters, 2 to 80.  It is NOT in pixels."));
}

TEST_F(Startup, AScreenSizeThatCannotBeStopsWithItsUsage) {
    const std::string usage = "(!)\n" + frame(kPanicTop, "Usage: -screen <width>x<height> or auto",
                                              "From 640 x 480 up to 3840 x 2160 pixels, or auto for the largest that fits the desktop.");
    struct Case {
        std::string ini;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"-project demo\n", {"-screen", "700"}, usage},
        {"-project demo\n", {"-screen", "4000x2000"}, usage},
        {"-project demo\n", {"-screen"}, usage},
        {"-project demo\n-screen 1280x80\n", {}, usage},
        {"-project demo\n", {"-screen", "1280x800"}, banner("demo") + kNoDisplay},
        {"-project demo\n", {"-screen", "auto"}, banner("demo") + kNoDisplay},
    };
    // The refused sizes differ in kind: 700 has no second number, 4000x2000 is too wide although
    // its height fits, and 1280x80 is too low.
    for (const auto& c : cases) {
        write("editor.ini", c.ini);
        EdRun r = ed(c.args);
        // `back()` on an empty vector is undefined, so the cases that take their option from the
        // INI file print an empty string instead.
        EXPECT_EQ(r.status, 1) << c.ini << (c.args.empty() ? "" : c.args.back());
        EXPECT_EQ(r.out, c.out) << c.ini << (c.args.empty() ? "" : c.args.back());
    }
}

TEST_F(Startup, NegativeMapNumbersAndOnesThatAreNoNumbersAreRefused) {
    // The usage line names the option that was given, so -map and -edit need separate expectations
    // even though the detail is the same.
    const std::string map_usage = "(!)\n" + frame(kPanicTop, "Usage: -map <number>", "The map number cannot be negative.");
    const std::string edit_usage = "(!)\n" + frame(kPanicTop, "Usage: -edit <number>", "The map number cannot be negative.");
    struct Case {
        std::string ini;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"-project demo\n", {"-map", "-5"}, map_usage},
        {"-project demo\n-map -1\n", {}, map_usage},
        {"-project demo\n", {"-edit", "-2"}, edit_usage},
        {"-project demo\n", {"-map", "0"}, banner("demo") + kNoDisplay},
        // A number too large for a map, or that is no number, never names another map.
        {"-project demo\n", {"-map", "99999999999999"},
         "(!)\n" + frame(kPanicTop, "Usage: -map <number>", "The map number is a whole number from 0 to 2147483647.")},
        {"-project demo\n-map 2x\n", {},
         "(!)\n" + frame(kPanicTop, "Usage: -map <number>", "The map number is a whole number from 0 to 2147483647.")},
        {"-project demo\n", {"-scale", "1.5"},
         "(!)\n" + frame(kPanicTop, "Usage: -scale <factor>",
                         "The factor is 1, 2, 3 or 4 (times 640 x 480), or 0 for the largest that fits.")},
    };
    // Map 0 is the lowest number accepted and runs on to the display error, while -5, -1 and -2
    // stop with the option's usage, whether given in the INI file or as words.
    for (const auto& c : cases) {
        write("editor.ini", c.ini);
        EdRun r = ed(c.args);
        EXPECT_EQ(r.status, 1) << c.ini;
        EXPECT_EQ(r.out, c.out) << c.ini;
    }
}

TEST_F(Startup, BootLogRotatesOverTwoRuns) {
    write("editor.ini", "-project first\n");
    ed({});
    // Has to be read before the second run, which moves this log to bootlog.prv and starts a new
    // one.
    std::string first = bootlog();
    EXPECT_EQ(first.rfind(banner("first"), 0), 0u);
    EXPECT_FALSE(exists(home + "/.kob/bootlog.prv"));
    write("editor.ini", "-project second\n");
    ed({});
    EXPECT_EQ(read(home + "/.kob/bootlog.prv"), first);
    EXPECT_EQ(bootlog().rfind(banner("second"), 0), 0u);
}

TEST_F(Startup, LicenseGoesThroughThePager) {
    // Holds text a shell would expand. The output must match it byte for byte, and no file called
    // `injected` may turn up in the folder the editor ran in.
    const std::string text = "Line one of the licence.\n\nLine three; $(touch injected) `x`\n";
    write("license.txt", text);
    EdRun r = ed({"-L"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, text);
    EXPECT_FALSE(exists(cwd + "/injected"));

    remove((cwd + "/license.txt").c_str());
    r = ed({"-L"});
    EXPECT_EQ(r.status, 1);  // nothing shown is no success
}

// The machine's "/etc/kob/editor.ini" is copied into the per-user directory when that has none,
// and so names the project; a copy the user has is kept as it is.
TEST_F(Startup, SystemIniIsInstalledIntoHome) {
    if (geteuid() != 0) GTEST_SKIP() << "a private /etc/kob needs root";
    const std::string text = "-project fromsystem\n-map 3\n";
    ASSERT_NO_FATAL_FAILURE(system_ini(text));
    // The help screen is enough to trigger the copy, so the installed file can be compared without
    // starting a project.
    EdRun r = ed({"-?"});
    ASSERT_NE(r.status, 125) << "no mount namespace with /etc overlaid";
    EXPECT_EQ(read(home + "/.kob/editor.ini"), text);
    // Runs in the parent, outside the child's namespace, so it sees the machine's own /etc and
    // would notice an overlay that had leaked out.
    EXPECT_FALSE(exists("/etc/kob/editor.ini") && read("/etc/kob/editor.ini") == text) << "the machine's /etc was touched";

    // With the copy gone, the next run has to install it again and take its project name from it
    // within that same run.
    remove((home + "/.kob/editor.ini").c_str());
    r = ed({});
    EXPECT_EQ(r.status, 1) << r.out;   // no display
    EXPECT_EQ(bootlog().rfind(banner("fromsystem"), 0), 0u) << bootlog();
    EXPECT_EQ(read(home + "/.kob/editor.ini"), text);

    const std::string mine = "-project mine\n";
    // The system file still names another project, so the banner and the unchanged contents
    // together show that the user's own file is both kept and used.
    std::ofstream(home + "/.kob/editor.ini", std::ios::binary) << mine;
    ed({});
    EXPECT_EQ(read(home + "/.kob/editor.ini"), mine);
    EXPECT_EQ(bootlog().rfind(banner("mine"), 0), 0u) << bootlog();
}

}  // namespace
