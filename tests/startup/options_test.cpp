// The option parser and the INI reader, run in-process with fatal exits caught.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "editor/editor.h"
#include "support/support.h"
#include "tests/common/files.h"
#include "tests/common/stops.h"

namespace {

using Exit = edtest::Stop;

// Runs each test in an empty directory with every option at its default. The options are globals
// that last from one call to the next, so they are reset both before and after a test, and a test
// that needs defaults halfway through resets them itself.
class Options : public ::testing::Test {
protected:
    std::string dir;
    edtest::ScratchDir scratch;
    void SetUp() override {
        ASSERT_TRUE(scratch.enter("ed_options"));
        dir = scratch.path;
        // HOME points to the scratch directory, so the user's own settings cannot reach a test and
        // a test can place a home INI file of its own.
        setenv("HOME", dir.c_str(), 1);
        options_reset_for_tests();
        vash_reset_for_tests();
        edtest::throw_stops();
        vash_devmode = 0;
    }
    void TearDown() override {
        vash_exit_hook = nullptr;
        vash_reset_for_tests();
        options_reset_for_tests();
        // The parser allocates the data file names, and they are released here with M_free. The
        // count goes back to 0 so that the next test does not free them again.
        for (int i = 0; i < datafiles; i++) M_free(datafile[i]);
        datafiles = 0;
        scratch.leave();
    }

    // Runs OSCLI over the words as a command line would give them.
    static void run(std::vector<const char*> words) {
        // Pointers are taken in a second loop, after store has stopped growing, because growth may
        // move the strings. A null word gets an empty string in store to keep the indexes in step,
        // but is passed on as a null pointer.
        std::vector<char*> w;
        std::vector<std::string> store;
        for (const char* word : words) store.push_back(word ? word : "");
        for (size_t i = 0; i < words.size(); i++) w.push_back(words[i] ? &store[i][0] : nullptr);
        OSCLI((int)w.size(), w.data());
    }

    // Binary mode keeps the carriage returns and high bytes of the INI tests as given. The stream
    // is a temporary, so the file is closed and complete when the statement ends.
    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Runs f and returns the exit it raises. The output capture has to be ended on both paths,
    // because Google Test allows only one at a time.
    template <typename F>
    static Exit fatal(F f) {
        testing::internal::CaptureStdout();
        try {
            f();
        } catch (const Exit& e) {
            testing::internal::GetCapturedStdout();
            // Clears the state left by the exit, so that the next case in the same test can raise
            // one again.
            vash_reset_for_tests();
            return e;
        }
        testing::internal::GetCapturedStdout();
        // FAIL() cannot be used in a function that returns a value. The status -1 returned below
        // matches no expected exit, so the caller's own checks fail as well.
        ADD_FAILURE() << "expected a fatal exit";
        return Exit{-1, "", ""};
    }
};

// These values are the baseline for the other tests: an ignored option is recognised by its global
// still holding the default, such as 512 for map_W.
TEST_F(Options, Defaults) {
    EXPECT_EQ(default_mapnumber, 0);
    EXPECT_EQ(fixwalls, 1);
    EXPECT_EQ(VideoMode, -1);
    EXPECT_EQ(conwid, 80);
    EXPECT_EQ(conlen, 60);
    EXPECT_EQ(map_W, 512);
    EXPECT_EQ(map_H, 512);
    EXPECT_EQ(VSW, 8);
    EXPECT_EQ(VSH, 8);
    EXPECT_EQ(loglen, 60);
    EXPECT_EQ(EggDistance, 11);
    EXPECT_EQ(undo_budget_mb, 64);
    EXPECT_EQ(use_light, 1);
    EXPECT_EQ(vis_blanking, 1);
    EXPECT_EQ(driftlevel, 20);
    EXPECT_EQ(imapx, 384);
    EXPECT_EQ(imapy, 240);
    EXPECT_EQ(destroyhp, -100);
    EXPECT_EQ(EggLockout, 25);
    EXPECT_EQ(min_hour, 60);
    EXPECT_EQ(hour_day, 24);
    EXPECT_EQ(day_week, 7);
    EXPECT_EQ(day_month, 30);
    EXPECT_EQ(month_year, 12);
    EXPECT_STREQ(editarea, "");
    EXPECT_STREQ(loadingpic, "");
}

// Nearly all values differ from the defaults, so an option that is not recognised leaves a visible
// difference. All are given in one call, which also shows that flags without a value do not
// swallow the word after them.
TEST_F(Options, EveryOptionReachesItsGlobal) {
    run({"ed", "-dev", "-skipunknowns", "-debugact", "-nofixwalls", "-nosound", "-break",
         "-hardware_video", "-project", "demo", "-VideoMode", "16", "-console_w", "40",
         "-console_h", "30", "-map_width", "100", "-map_height", "90", "-view_w", "10", "-view_h",
         "6", "-loadingpic", "pic.pcx", "-area", "dragon", "-notimer", "-showfuncs",
         "-eggdistance", "5", "-undo_mb", "3"});
    // The single word -dev sets both this flag and devpaths.
    EXPECT_EQ(vash_devmode, 1);
    EXPECT_EQ(devpaths, 1);
    EXPECT_EQ(skip_unk, 1);
    EXPECT_EQ(debug_act, 1);
    EXPECT_EQ(fixwalls, 0);
    EXPECT_EQ(debug_nosound, 1);
    EXPECT_EQ(allow_breakout, 1);
    EXPECT_EQ(use_hw_video, 1);
    EXPECT_STREQ(projectname, "demo");
    EXPECT_EQ(VideoMode, 16);
    EXPECT_EQ(conwid, 40);
    // The console height is stored less one, so 30 becomes 29, while the width is stored as given.
    EXPECT_EQ(conlen, 29);
    EXPECT_EQ(map_W, 100);
    EXPECT_EQ(map_H, 90);
    EXPECT_EQ(VSW, 10);
    EXPECT_EQ(VSH, 6);
    EXPECT_STREQ(loadingpic, "pic.pcx");
    EXPECT_STREQ(editarea, "dragon");
    EXPECT_EQ(kob_notimer, 1);
    EXPECT_EQ(kob_showfuncs, 1);
    EXPECT_EQ(EggDistance, 5);
    EXPECT_EQ(undo_budget_mb, 3);
}

// The numbered options get consecutive values, so two globals that were swapped would show. Here
// the first word is already an option, without a program name before it, and it is read like the
// rest.
TEST_F(Options, StoredEngineOptions) {
    run({"-nopanic", "-debugvrms", "-debugvm", "-nolight", "-noblanking", "-reset_stats",
         "-reset_funcs", "-censorware", "-showranges", "-console_x", "3", "-console_y", "4",
         "-speechfont", "2", "-driftlevel", "9", "-quickstart", "-show_imap", "-imapxy", "10", "20",
         "-probe_ivo", "-destroy_hp", "-5", "-vcpu_memory", "64", "-max_sprites", "1",
         "-max_sequences", "2", "-max_vrms", "3", "-max_characters", "4", "-max_tiles", "5",
         "-max_wavs", "6", "-max_mods", "7", "-max_pe_files", "8", "-max_tables", "9",
         "-max_tilelinks", "10", "-egglockout", "11", "-start_minute", "12", "-start_hour", "13",
         "-start_day", "14", "-start_month", "15", "-start_year", "16", "-turns_per_minute", "17",
         "-minutes_per_hour", "18", "-hours_per_day", "19", "-days_per_week", "20",
         "-days_per_month", "21", "-months_per_year", "22", "-book", "a.txt"});
    EXPECT_EQ(no_panic, 1);
    EXPECT_EQ(show_vrm_calls, 1);
    EXPECT_EQ(DebugVM, 1);
    EXPECT_EQ(use_light, 0);
    EXPECT_EQ(vis_blanking, 0);
    // Each of these flags is 0 or 1, so the sum reaches 4 only if all four are set.
    EXPECT_EQ(reset_stats + reset_funcs + enable_censorware + ShowRanges, 4);
    EXPECT_EQ(conx, 3);
    EXPECT_EQ(cony, 4);
    EXPECT_EQ(speechfont, 2);
    EXPECT_EQ(driftlevel, 9);
    EXPECT_EQ(quickstart + show_imap + probeInvalidObject, 3);
    EXPECT_EQ(imapx, 10);
    EXPECT_EQ(imapy, 20);
    // A value may begin with a dash: -5 is taken as the number for -destroy_hp and not as another
    // option.
    EXPECT_EQ(destroyhp, -5);
    EXPECT_EQ(vcpu_memory, 64);
    // The array follows the order of the options above, so entry i must hold i + 1. The first call
    // has no -max_music, so mus_alloc takes the 7 from -max_mods.
    int allocs[] = {spr_alloc, seq_alloc, vrm_alloc, chr_alloc, til_alloc,
                    wav_alloc, mus_alloc, pef_alloc, tab_alloc, tli_alloc};
    for (int i = 0; i < 10; i++) EXPECT_EQ(allocs[i], i + 1);
    // The same scheme goes on from 11 for -egglockout to 22 for -months_per_year.
    int times[] = {EggLockout, ig_min, ig_hour, ig_day, ig_month, ig_year, turns_min,
                   min_hour, hour_day, day_week, day_month, month_year};
    for (int i = 0; i < 12; i++) EXPECT_EQ(times[i], i + 11);

    run({"-max_music", "30", "-max_mods", "40"});
    EXPECT_EQ(mus_alloc, 30);  // -max_mods only counts without -max_music
    // -start_day_of_month is an option of its own and not a longer form of -start_day. Options
    // missing from a call leave their globals alone, so the year stays 16.
    run({"-start_day_of_month", "5"});
    EXPECT_EQ(ig_day_of_month, 5);
    EXPECT_EQ(ig_year, 16);
}

TEST_F(Options, LookupIgnoresCaseAndTakesOneOrTwoDashes) {
    run({"ed", "--PROJECT", "demo"});
    EXPECT_STREQ(projectname, "demo");
    run({"ed", "-Project", "first", "-project", "second"});
    EXPECT_STREQ(projectname, "first");  // the first occurrence counts
    run({"ed", "--project", "two", "-project", "one"});
    EXPECT_STREQ(projectname, "one");  // one dash is looked for before two
    run({"ed", nullptr, "-project", nullptr});
    EXPECT_STREQ(projectname, "one");  // a null value word counts as absent
    run({"ed", "-project"});
    EXPECT_STREQ(projectname, "one");  // no value
    run({"ed", "project", "x", "-projectx", "y", "-unknown"});
    EXPECT_STREQ(projectname, "one");
}

// For -map and -VideoMode a later call cannot replace a value already set. -edit does replace the
// map number, and -v0 and -vx replace the video mode.
TEST_F(Options, MapAndVideoModeKeepTheFirstValue) {
    run({"ed", "-map", "3"});
    run({"-map", "7"});
    EXPECT_EQ(default_mapnumber, 3);
    run({"-edit", "7"});
    EXPECT_EQ(default_mapnumber, 7);
    options_reset_for_tests();
    run({"-map", "0"});
    run({"-map", "5"});
    EXPECT_EQ(default_mapnumber, 5);  // 0 asks for nothing

    run({"-VideoMode", "32"});
    run({"-VideoMode", "8"});
    EXPECT_EQ(VideoMode, 32);
    run({"-v0"});
    EXPECT_EQ(VideoMode, 0);
    run({"-vx"});
    EXPECT_EQ(VideoMode, -2);

    // The window scale: the command line before the INI lines, 0 (fit the desktop) counts too.
    EXPECT_EQ(window_scale, -1);
    run({"-scale", "0"});
    run({"-scale", "3"});
    EXPECT_EQ(window_scale, 0);
    options_reset_for_tests();
    run({"--SCALE", "2"});
    run({"-scale", "4"});
    EXPECT_EQ(window_scale, 2);
}

TEST_F(Options, TheScreenSizeAndTheViewSize) {
    struct Case {
        const char* value;
        int w, h;
    } cases[] = {{"1280x800", 1280, 800}, {"640x480", 640, 480}, {"3840X2160", 3840, 2160},
                 {"auto", -1, -1}, {"AUTO", -1, -1}};
    for (const Case& c : cases) {
        options_reset_for_tests();
        EXPECT_EQ(screen_w, 0);
        run({"-screen", c.value});
        EXPECT_EQ(screen_w, c.w) << c.value;
        EXPECT_EQ(screen_h, c.h) << c.value;
    }
    // The first one given wins (the command line before the INI lines), but each must be good.
    run({"-screen", "1024x768"});
    EXPECT_EQ(screen_w, -1);
    // -view_w and -view_h say they were given, so that the layout keeps them where they fit.
    options_reset_for_tests();
    EXPECT_EQ(view_w_set + view_h_set, 0);
    run({"-view_h", "6"});
    EXPECT_EQ(view_w_set, 0);
    EXPECT_EQ(view_h_set, 1);
    EXPECT_EQ(VSH, 6);
}

TEST_F(Options, UsageErrors) {
    struct Case {
        std::vector<const char*> words;
        const char* message;
        const char* detail;
    } cases[] = {
        {{"-console_w", "81"}, "Usage: -console_w <width>",
         "Width must be in characters, 2 to 80.  It is NOT in pixels."},
        {{"-console_w"}, "Usage: -console_w <width>",
         "Width must be in characters, 2 to 80.  It is NOT in pixels."},
        {{"-console_h", "61"}, "Usage: -console_h <height>",
         "Height must be in lines, 2 to 60.  It is NOT in pixels."},
        {{"-console_h"}, "Usage: -console_h <height>",
         "Height must be in lines, 2 to 60.  It is NOT in pixels."},
        {{"-loadingpic"}, "Usage: -loadingpic MYFILE.PCX", "The picture can be PCX, or JPEG"},
        {{"-area"}, "Usage: -area object", "The object must be an entry in Section: Characters"},
        {{"-game", "nowhere.ini"}, "Couldn't find config file", "nowhere.ini"},
        {{"-scale", "5"}, "Usage: -scale <factor>",
         "The factor is 1, 2, 3 or 4 (times 640 x 480), or 0 for the largest that fits."},
        {{"-scale", "-1"}, "Usage: -scale <factor>",
         "The factor is 1, 2, 3 or 4 (times 640 x 480), or 0 for the largest that fits."},
        {{"-scale"}, "Usage: -scale <factor>",
         "The factor is 1, 2, 3 or 4 (times 640 x 480), or 0 for the largest that fits."},
    };
    for (const auto& c : cases) {
        Exit e = fatal([&] { run(c.words); });
        EXPECT_EQ(e.status, 1) << c.words[0];
        EXPECT_EQ(e.message, c.message) << c.words[0];
        EXPECT_EQ(e.detail, c.detail) << c.words[0];
    }
    // -screen: W x H in digits, 640 x 480 up to 3840 x 2160, or auto; anything else stops.
    for (const char* bad : {"639x480", "640x479", "3841x2160", "3840x2161", "1280", "1280x", "x800",
                            "1280x800x", "+1280x800", "-1280x800", "12a0x800", "1280X800 ", "0001280x800",
                            "autox", ""}) {
        Exit e = fatal([&] { run({"-screen", bad}); });
        EXPECT_EQ(e.status, 1) << bad;
        EXPECT_EQ(e.message, "Usage: -screen <width>x<height> or auto") << bad;
    }
    Exit e = fatal([&] { run({"-screen"}); });
    EXPECT_EQ(e.message, "Usage: -screen <width>x<height> or auto");
    run({"-console_h", "60", "-console_w", "80"});
    EXPECT_EQ(conlen, 59);
    EXPECT_EQ(conwid, 80);
    run({"-console_h", "-2147483648"});
    EXPECT_EQ(conlen, INT_MIN);
}

// A number is a whole number in base 10 and nothing else, within the option's range: a value that
// would wrap, or be read as another number, stops with the option's usage line.
TEST_F(Options, NumbersAreWholeAndInRange) {
    const char* map_detail = "The map number is a whole number from 0 to 2147483647.";
    const char* scale_detail = "The factor is 1, 2, 3 or 4 (times 640 x 480), or 0 for the largest that fits.";
    const char* any = "The value is a whole number from -2147483648 to 2147483647.";
    const char* depth = "The depth is 8, 15, 16, 24 or 32 bits a pixel, or 0 to ask.";
    struct Case {
        std::vector<const char*> words;
        const char* message;
        const char* detail;
    } cases[] = {
        {{"-map", "99999999999999"}, "Usage: -map <number>", map_detail},
        {{"-map", "2147483648"}, "Usage: -map <number>", map_detail},
        {{"-map", "3x"}, "Usage: -map <number>", map_detail},
        {{"-map", ""}, "Usage: -map <number>", map_detail},
        {{"-map", "-99999999999999999999999"}, "Usage: -map <number>", map_detail},
        {{"-map", "-1"}, "Usage: -map <number>", "The map number cannot be negative."},
        {{"-edit", "1e3"}, "Usage: -edit <number>", map_detail},
        {{"-scale", "abc"}, "Usage: -scale <factor>", scale_detail},
        {{"-scale", "1.5"}, "Usage: -scale <factor>", scale_detail},
        {{"-scale", "2x"}, "Usage: -scale <factor>", scale_detail},
        {{"-scale", "-0"}, "Usage: -scale <factor>", scale_detail},
        {{"-scale", "+1"}, "Usage: -scale <factor>", scale_detail},
        {{"-VideoMode", "272"}, "Usage: -VideoMode <depth>", depth},
        {{"-VideoMode", "12"}, "Usage: -VideoMode <depth>", depth},
        {{"-console_w", "40px"}, "Usage: -console_w <width>",
         "Width must be in characters, 2 to 80.  It is NOT in pixels."},
        {{"-view_w", "8.5"}, "Usage: -view_w <number>", any},
        {{"-undo_mb", "4294967296"}, "Usage: -undo_mb <number>", any},
        {{"-driftlevel", "high"}, "Usage: -driftlevel <number>", any},
        {{"-loadingpic_console", "1", "2", "three"}, "Usage: -loadingpic_console <x> <y> <lines>",
         "Each is a whole number: the console's place in pixels and its height in lines."},
    };
    for (const auto& c : cases) {
        options_reset_for_tests();
        Exit e = fatal([&] { run(c.words); });
        EXPECT_EQ(e.status, 1) << c.words[0] << " " << c.words[1];
        EXPECT_EQ(e.message, c.message) << c.words[0] << " " << c.words[1];
        EXPECT_EQ(e.detail, c.detail) << c.words[0] << " " << c.words[1];
    }
    options_reset_for_tests();
    run({"-map", "2147483647", "-view_w", "-3", "-scale", "0", "-undo_mb", "007", "-VideoMode", "24"});
    EXPECT_EQ(default_mapnumber, 2147483647);
    EXPECT_EQ(VSW, -3);
    EXPECT_EQ(window_scale, 0);
    EXPECT_EQ(undo_budget_mb, 7);
    EXPECT_EQ(VideoMode, 24);
}

// The project name names the project's folder and every map file: one that would have to be cut
// short, or that holds a quotation mark (the INI files take words as they are), names another
// project, and stops instead.
TEST_F(Options, ProjectNamesThatNameAnotherProjectStop) {
    std::string longest(51, 'p'), too_long(52, 'p'), huge(5000, 'p');
    struct Case {
        std::string name, detail;
    } cases[] = {
        {too_long, "The project name has 52 characters; it may have at most 51."},
        {huge, "The project name has 5000 characters; it may have at most 51."},
        {"\"demo", "The project name may not hold a quotation mark (\"): it is written without quotes."},
        {"\"demo\"", "The project name may not hold a quotation mark (\"): it is written without quotes."},
    };
    for (const auto& c : cases) {
        Exit e = fatal([&] { run({"-project", c.name.c_str()}); });
        EXPECT_EQ(e.message, "Usage: -project <name>") << c.name.size();
        EXPECT_EQ(e.detail, c.detail) << c.name.size();
    }
    // In an INI file the same; a line longer than the reader's piece is cut into pieces, and the
    // first piece's name is still too long.
    write("quote.ini", "-project \"demo\n");
    EXPECT_EQ(fatal([] { INI_file("quote.ini"); }).message, "Usage: -project <name>");
    write("huge.ini", "-project " + huge + "\n");
    EXPECT_EQ(fatal([] { INI_file("huge.ini"); }).detail,
              "The project name has 1013 characters; it may have at most 51.");
    run({"-project", longest.c_str()});
    EXPECT_EQ(projectname, longest);
}

// An INI file that is not a regular file is refused by name at once: a FIFO never holds the
// start up, a link to a device is never read for ever. A folder counts as no file; a file larger
// than any list of options is refused.
TEST_F(Options, IniFilesThatAreNoRegularFilesAreRefused) {
    ASSERT_EQ(mkfifo("fifo.ini", 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", "zero.ini"), 0);
    write("sparse.ini", "-map 3\n");
    ASSERT_EQ(truncate("sparse.ini", 3L << 30), 0);
    alarm(20);  // a hang ends the test program
    struct Case {
        const char* file;
        const char* detail;
    } cases[] = {
        {"fifo.ini", "fifo.ini is not a regular file"},
        {"zero.ini", "zero.ini is not a regular file"},
        {"sparse.ini", "sparse.ini is larger than 1024 KB"},
    };
    for (const auto& c : cases) {
        Exit e = fatal([&] { INI_file(c.file); });
        EXPECT_EQ(e.message, "Could not read an INI file:") << c.file;
        EXPECT_EQ(e.detail, c.detail);
        write("list.ini", std::string("-list ") + c.file + "\n");
        EXPECT_EQ(fatal([&] { INI_file("list.ini"); }).detail, c.detail);
    }
    alarm(0);
    EXPECT_EQ(default_mapnumber, 0);
}

// A console line is 8 pixels high and a bottom edge of 480 is still accepted. In the second row
// 400 + 20 x 8 = 560 is too low, so y becomes 4 and the 20 lines stay. In the third 61 x 8 = 488
// cannot fit even from the top, so the lines are cut to 8 as well.
TEST_F(Options, ConsolePlacementIsKeptOnScreen) {
    struct Case {
        std::vector<const char*> words;
        int x, y, lines;
    } cases[] = {
        {{"-loadingpic_console", "200", "0", "10"}, 4, 0, 10},
        {{"-loadingpic_console", "10", "400", "20"}, 10, 4, 20},
        {{"-loadingpic_console", "10", "0", "61"}, 10, 4, 8},
        {{"-loadingpic_console", "128", "0", "60"}, 128, 0, 60},
        {{"-loadingpic_console", "7"}, 7, 0, 60},
        // y + lines x 8 beyond the range of an int still counts as off the screen.
        {{"-loadingpic_console", "0", "0", "2005500555"}, 0, 4, 8},
        {{"-loadingpic_console", "0", "2147483000", "10"}, 0, 4, 10},
    };
    for (const auto& c : cases) {
        // Each row must start from the defaults, since the row with only an x value expects 60
        // lines from them.
        options_reset_for_tests();
        run(c.words);
        EXPECT_EQ(logx, c.x) << c.words[1];
        EXPECT_EQ(logy, c.y) << c.words[1];
        EXPECT_EQ(loglen, c.lines) << c.words[1];
    }
}

// Every word after -file is a file name, so other options have to stand before it, as -project
// does here. The names keep the order of the command line.
TEST_F(Options, DataFilesTakeEveryRemainingWord) {
    run({"ed", "-project", "demo", "-file", "a.rar", "b.rar"});
    ASSERT_EQ(datafiles, 2);
    EXPECT_STREQ(datafile[0], "a.rar");
    EXPECT_STREQ(datafile[1], "b.rar");
    EXPECT_STREQ(projectname, "demo");
}

// Each line is handed to the option parser on its own. The rule that the first occurrence counts
// thus holds within a line, while a later line can replace what an earlier one set.
TEST_F(Options, IniLinesAreSplitIntoWords) {
    write("a.ini",
          "# -project hash\n"
          "; -project semi\n"
          "% -project percent\n"
          "-nosound -nolight\n"
          "-view_w\t12\r\n"
          "-project\n"
          "-map_width 77\n");
    EXPECT_EQ(INI_file("a.ini"), 1);
    EXPECT_STREQ(projectname, "");  // comments and a bare -project change nothing
    EXPECT_EQ(debug_nosound, 1);
    EXPECT_EQ(use_light, 0);
    // A tab separates words just as a blank does, and the carriage return before the line break
    // does not become part of the value.
    EXPECT_EQ(VSW, 12);
    EXPECT_EQ(map_W, 77);

    write("b.ini", "-project demo\n-project  other\n");
    INI_file("b.ini");
    EXPECT_STREQ(projectname, "");  // two blanks: the value is the empty word between them

    write("c.ini", "-project d\xe9mo\n");
    INI_file("c.ini");
    EXPECT_STREQ(projectname, "d");  // a byte of 128 or more ends the word

    // Fifteen words at most: the fifteenth keeps the rest of the line.
    projectname[0] = 0;
    // Fourteen numbers make -project the fifteenth word. It then holds "-project demo -view_h 3"
    // as a whole, which matches no option, so both globals keep their values.
    write("d.ini", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 -project demo -view_h 3\n");
    INI_file("d.ini");
    EXPECT_STREQ(projectname, "");
    EXPECT_EQ(VSH, 8);
    // With one number fewer, -project is word fourteen and is recognised. Its value is word
    // fifteen, which holds the rest of the line, so -view_h is not seen as an option.
    write("e.ini", "1 2 3 4 5 6 7 8 9 10 11 12 13 -project demo -view_h 3\n");
    INI_file("e.ini");
    EXPECT_STREQ(projectname, "demo -view_h 3");

    EXPECT_EQ(INI_file("missing.ini"), 0);
    // On Linux a directory can be opened for reading like a file, so it needs a case of its own.
    // It must count as not found.
    mkdir("dir.ini", 0700);
    EXPECT_EQ(INI_file("dir.ini"), 0);
}

// The first piece ends after 1022 characters, so the next one begins exactly with -project and is
// parsed as a new line. With one x fewer the dash would stay behind in the first piece and the
// option would be lost.
TEST_F(Options, LongLinesAreReadInPieces) {
    std::string line(1022, 'x');
    write("long.ini", line + "-project demo\n");
    INI_file("long.ini");
    EXPECT_STREQ(projectname, "demo");
}

// Files may name themselves or each other, so the reader has to remember what it has read or it
// would never return. Options placed after such a line must still be applied.
TEST_F(Options, ListAndGameFilesAreReadAtOnceAndOnlyOnce) {
    write("self.ini", "-list self.ini\n-project selfish\n");
    testing::internal::CaptureStdout();
    run({"-list", "self.ini"});
    // The word list is printed once for each -list option handled, here the one in the call and
    // the one inside the file. The second does not read the file again.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "listlist");
    EXPECT_STREQ(projectname, "selfish");

    // A game file's options take effect before the later options of the same call.
    options_reset_for_tests();
    // A game file that names another game file, which names the first one back: both are read.
    write("game.ini", "-VideoMode 15\n-game other.ini\n");
    write("other.ini", "-VideoMode 24\n-map_height 33\n-game game.ini\n");
    write("third.ini", "-map_width 5\n");
    run({"-dev", "-game", "game.ini", "-VideoMode", "8"});
    // game.ini is read before the rest of the call, so its 15 is set first. The 24 in other.ini
    // and the 8 on the command line both come too late.
    EXPECT_EQ(VideoMode, 15);
    EXPECT_EQ(map_H, 33);
    run({"-game", "third.ini"});  // once a game file has been read, later ones are ignored
    EXPECT_EQ(map_W, 512);

    // A list file that names a file which names it back.
    options_reset_for_tests();
    // Each size option stands after the -list line of its file. Both values being set shows that
    // reading goes on in the outer file once the nested one is done.
    write("ping.ini", "-list pong.ini\n-map_width 1\n");
    write("pong.ini", "-list ping.ini\n-map_height 2\n");
    testing::internal::CaptureStdout();
    run({"-list", "ping.ini"});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(map_W, 1);
    EXPECT_EQ(map_H, 2);

    testing::internal::CaptureStdout();
    run({"-list", "absent.ini"});  // a missing list file is ignored
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "list");
}

TEST_F(Options, TryIniTakesTheFirstFileFound) {
    struct stat st;
    // An INI file installed for the whole system would be found too and would spoil the expected
    // 0, so the test is skipped on such a machine.
    if (stat("/etc/kob/editor.ini", &st) == 0) GTEST_SKIP() << "/etc/kob/editor.ini exists on this machine";
    EXPECT_EQ(TryINI("editor.ini"), 0);
    // HOME is the current directory in these tests, so this is the .kob directory of the home.
    mkdir(".kob", 0700);
    write(".kob/editor.ini", "-project home\n");
    EXPECT_EQ(TryINI("editor.ini"), 1);
    EXPECT_STREQ(projectname, "home");
    // A file in the current directory is preferred to the home one, which is still there.
    // projectname is cleared so that a second reading of the home file would show.
    write("editor.ini", "-map_width 9\n");
    projectname[0] = 0;
    EXPECT_EQ(TryINI("editor.ini"), 1);
    EXPECT_EQ(map_W, 9);
    EXPECT_STREQ(projectname, "");  // only the first one found is read
}

}  // namespace
