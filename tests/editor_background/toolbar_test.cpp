// The toolbar on memory bitmaps: its tabs and keys, the focus protocol, the About page,
// RedrawWindow, quitting, screenshots and saving under a number.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/background.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "mapfiles/mapfiles.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "tests/common/capture.h"
#include "tests/common/files.h"
#include "tests/editor_background/fixture.h"
#include "world/world.h"

namespace {

// Drives the editor's toolbar through its own keys, clicks and dialogs, and reads the result from
// the globals (focus, mapx, mapnumber, running), the control table, the back buffer, the captured
// log and the files on disk. Input is queued before the action that uses it: type() and answer()
// come first, then the key, the click or SaveMap() that opens the dialog. Several tests plant a
// control named "mark" by hand: a rebuild of the page drops it, so its presence tells whether the
// mode was rebuilt. The Saving tests build on the same helpers, with map 7 already on disk.
class Toolbar : public BackgroundTest {
protected:
    // The labelled control at (px, py) of the given kind, or -1.
    int at(const char* label, int px, int py, int kind) {
        // Several controls may share a label, so each match in turn is compared by place and kind
        // until control() runs out and returns a negative number.
        for (int n = 0;; n++) {
            int i = control(label, n);
            if (i < 0) return -1;
            IG_BUTTON* b = IG_Control(i);
            if (b->x == px && b->y == py && b->kind == kind) return i;
        }
    }
    // Queues the decimal digits and Enter for a number prompt that opens later: 12 becomes the
    // keys 1, 2, Enter.
    void type_number(int n) {
        std::vector<int> keys;
        for (char c : std::to_string(n)) keys.push_back(key_of(c));
        keys.push_back(kEnter);
        type(keys);
    }
};

TEST_F(Toolbar, TabsButtonAndPanels) {
    // Inside this fixture the plain name Toolbar means the class, so Toolbar() would only make a
    // temporary object; the leading :: reaches the editor's function.
    focus = FOCUS_NONE;
    ::Toolbar();
    struct Tab {
        const char* label;
        int x;
        int* id;
    };
    // The table holds the addresses of the id variables, not their values, so each comparison
    // below reads the id as it stands after the toolbar was drawn.
    const Tab tabs[] = {{"About", 540, &AB_Id}, {"World view", 4, &BM_Id}, {"Background", 100, &BG_Id},
                        {"Sprites", 196, &OB_Id}, {"Roof", 268, &TL_Id}, {"Lights", 320, &LT_Id}};
    for (const Tab& t : tabs) {
        int i = at(t.label, t.x, 4, IG_TAB);
        EXPECT_GE(i, 0) << t.label;
        EXPECT_EQ(*t.id, i) << t.label;
    }
    EXPECT_GE(at("Quit", 594, 4, IG_TEXT), 0);
    // The previous mode's controls are gone.
    int before = IG_TextButton(300, 300, "old", nullptr, nullptr, nullptr);
    ASSERT_GE(before, 0);
    ::Toolbar();
    EXPECT_EQ(control("old"), -1);
    EXPECT_EQ(MapXpos_Id, -1);
    EXPECT_EQ(MapYpos_Id, -1);
}

TEST_F(Toolbar, ModeKeysAndTabsTakeFocusKeepingThePlace) {
    // A place other than the origin, so that a mode switch which reset the view would show in the
    // checks below.
    mapx = 3, mapy = 4;
    struct Mode {
        int scancode;
        const char* tab;
        int focus;
        int* id;
    };
    // The order matters. The test starts in About, so the first key, 2, is a real change of mode,
    // and so is each one after it; a key for the current mode would do nothing. About comes last,
    // so both loops end on its page, which the pixel checks at the end read.
    const Mode modes[] = {
        {KEY_2, "Background", FOCUS_BACKGROUND, &BG_Id}, {KEY_1, "World view", FOCUS_WORLDVIEW, &BM_Id},
        {KEY_3, "Sprites", FOCUS_OBJECTS, &OB_Id},       {KEY_4, "Roof", FOCUS_ROOF, &TL_Id},
        {KEY_5, "Lights", FOCUS_LIGHTS, &LT_Id},         {KEY_0, "About", FOCUS_ABOUT, &AB_Id},
    };
    AB_GoFocal();
    for (const Mode& m : modes) {
        key(m.scancode);
        EXPECT_EQ(focus, m.focus) << m.tab;
        EXPECT_EQ(IG_Control(*m.id)->state, IG_SELECTED) << m.tab;
        EXPECT_EQ(mapx, 3) << m.tab;
        EXPECT_EQ(mapy, 4) << m.tab;
    }
    for (const Mode& m : modes) {
        // Looked up again on each pass, because the switch before it rebuilt the controls and an
        // old index may no longer hold.
        int tab = control(m.tab);
        ASSERT_GE(tab, 0) << m.tab;
        click(IG_Control(tab)->x + 4, 10);
        EXPECT_EQ(focus, m.focus) << m.tab;
    }
    // About: its texts, no update function.
    EXPECT_EQ(EdUpdateFunc, nullptr);
    // The heading and the text are checked by the amount of ink, not by their wording: more than
    // 100 red pixels in an area of 112 x 8, then more than 100 black ones in a line lower down.
    int red = 0;
    for (int yy = 64; yy < 72; yy++)
        for (int xx = 64; xx < 64 + 14 * 8; xx++) red += getpixel(swapscreen, xx, yy) == VHG_RED;
    EXPECT_GT(red, 100);
    int black = 0;
    for (int yy = 96; yy < 104; yy++)
        for (int xx = 96; xx < 400; xx++) black += getpixel(swapscreen, xx, yy) == VHG_BLACK;
    EXPECT_GT(black, 100);
}

TEST_F(Toolbar, ClickingTheCurrentTabDoesNothing) {
    BG_GoFocal();
    // If the click rebuilt the page, this control would be gone and control() would return -1
    // instead of the same index.
    int mark = IG_TextButton(560, 200, "mark", nullptr, nullptr, nullptr);
    click(IG_Control(BG_Id)->x + 4, 10);
    EXPECT_EQ(control("mark"), mark);
    AB_GoFocal();
    mark = IG_TextButton(560, 200, "mark", nullptr, nullptr, nullptr);
    key(KEY_0);
    EXPECT_EQ(control("mark"), mark);
}

TEST_F(Toolbar, RedrawWindowRebuildsOnlyTheRedrawableModes) {
    struct Case {
        void (*go)();
        int focus;
        bool rebuilt;
    };
    // About must stay last: the check after the loop needs the state its case leaves, with focus
    // at FOCUS_NONE and the mark still there.
    const Case cases[] = {{BG_GoFocal, FOCUS_BACKGROUND, true}, {OB_GoFocal, FOCUS_OBJECTS, true},
                          {TL_GoFocal, FOCUS_ROOF, true},       {BM_GoFocal, FOCUS_WORLDVIEW, true},
                          {LT_GoFocal, FOCUS_LIGHTS, false},    {AB_GoFocal, FOCUS_ABOUT, false}};
    for (const Case& c : cases) {
        focus = FOCUS_NONE;
        c.go();
        ASSERT_EQ(focus, c.focus);
        IG_TextButton(560, 200, "mark", nullptr, nullptr, nullptr);
        RedrawWindow();
        // For Background, focus comes back and the mark is gone. For Lights, RedrawWindow leaves
        // focus at FOCUS_NONE and the mark in place; with no mode current, the page's own key then
        // works as a change of mode and rebuilds it.
        EXPECT_EQ(focus, c.rebuilt ? c.focus : FOCUS_NONE) << c.focus;
        EXPECT_EQ(control("mark") < 0, c.rebuilt) << c.focus;
    }
    // After it the current tab rebuilds the Lights and About pages.
    key(KEY_0);
    EXPECT_EQ(focus, FOCUS_ABOUT);
    EXPECT_EQ(control("mark"), -1);
}

TEST_F(Toolbar, QuitAsksFirst) {
    AB_GoFocal();
    running = 1;
    answer({false});
    key(KEY_ESC);
    EXPECT_EQ(alerts(), std::vector<Alert>{confirm("Are you sure you want to quit?")});
    EXPECT_EQ(running, 1);
    // Reading alerts() also empties the list, so the second check sees only the question asked by
    // the Quit button.
    answer({true});
    press("Quit");
    EXPECT_EQ(alerts(), std::vector<Alert>{confirm("Are you sure you want to quit?")});
    EXPECT_EQ(running, 0);
    // running is a global; it is set back so that the confirmed quit does not outlast this test.
    running = 1;
}

TEST_F(Toolbar, F10TakesScreenshots) {
    BG_GoFocal();
    // Each press takes the first free number, so the second must leave kob00000.bmp alone and
    // write kob00001.bmp.
    key(KEY_F10);
    key(KEY_F10);
    for (const char* name : {"kob00000.bmp", "kob00001.bmp"}) {
        BITMAP* b = load_bitmap(name, nullptr);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->w, 640);
        EXPECT_EQ(b->h, 480);
        destroy_bitmap(b);
    }
}

// A screenshot never follows a symbolic link: a name taken by a link (to a file, or to nothing)
// is skipped like a file, and nothing is written where a link points. The picture is the one
// the graphics library's own saver writes, byte for byte.
TEST_F(Toolbar, F10NeverWritesThroughASymbolicLink) {
    BG_GoFocal();
    edtest::write_file("victim.txt", "not a picture");
    // Three kinds of link take the first three names: one to an existing file, one through a
    // folder that does not exist, and one to a missing file in a folder that does. Opening the
    // last for writing in the ordinary way would create made.bmp. With all three skipped, the
    // picture lands in kob00003.bmp.
    ASSERT_EQ(symlink("victim.txt", "kob00000.bmp"), 0);
    ASSERT_EQ(symlink("nowhere/../made.bmp", "kob00001.bmp"), 0);
    ASSERT_EQ(symlink("made.bmp", "kob00002.bmp"), 0);
    key(KEY_F10);
    EXPECT_EQ(edtest::read_file("victim.txt"), "not a picture");
    EXPECT_FALSE(edtest::file_exists("made.bmp"));
    struct stat st;
    // lstat looks at the name itself; stat would follow a link and report a regular file for its
    // target.
    ASSERT_EQ(lstat("kob00003.bmp", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    PALETTE pal;
    get_palette(pal);
    ASSERT_EQ(save_bitmap("reference.bmp", swapscreen, pal), 0);
    EXPECT_EQ(edtest::read_file("kob00003.bmp"), edtest::read_file("reference.bmp"));
}

// ---------------------------------------------------------------- saving

class Saving : public Toolbar {
protected:
    // Map 7 gets short marker texts in place of real map data, so any file that a save touches no
    // longer matches its marker. The editor itself is on map 3, which makes 7 another map's number
    // and brings up the question about replacing it.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Toolbar::SetUp());
        edtest::write_file("tst/tst0007.map", "old map");
        edtest::write_file("tst/tst0007.mz1", "old objects");
        edtest::write_file("tst/tst0007.bak", "older objects");
        edtest::write_file("tst/tst0007.mz2", "old roof");
        edtest::write_file("tst/tst0007.mz3", "old lights");
        mapnumber = 3;
    }
    std::string file(const char* ext) { return edtest::read_file(std::string("tst/tst0007") + ext); }
};

const Alert replace7 = confirm("Map 7 exists. Replace its four files?");

TEST_F(Saving, UnderAnotherNumberTheEditorMovesToIt) {
    BG_GoFocal();
    curmap->tiles[5] = 2;
    answer({true});
    type_number(7);
    EXPECT_EQ(SaveMap(), 1);
    EXPECT_EQ(alerts(), std::vector<Alert>{replace7});
    EXPECT_EQ(mapnumber, 7);
    EXPECT_NE(edtest::captured().find("Saving map 7\n"), std::string::npos) << edtest::captured();
    EXPECT_NE(edtest::captured().find("Map 7 saved\n"), std::string::npos) << edtest::captured();
    std::string map = file(".map");
    ASSERT_GE(map.size(), 192u + 800u);
    // The tiles follow a header of 192 bytes, two bytes each with the low byte first: tile 5
    // starts at 192 + 5 x 2 = 202, and its low byte is the 2 set above.
    EXPECT_EQ(map[192 + 10], 2);
    // The backup takes the object file that was replaced, so the earlier "older objects" is lost.
    EXPECT_EQ(file(".bak"), "old objects");
    std::string mz1 = file(".mz1");
    EXPECT_NE(mz1, "old objects");
    EXPECT_NE(file(".mz2"), "old roof");
    EXPECT_NE(file(".mz3"), "old lights");
    EXPECT_FALSE(edtest::file_exists("tst/tst0003.map"));
    // Saved again (the number offered is now 7): one backup, the first save's object file.
    type({kEnter});
    EXPECT_EQ(SaveMap(), 1);
    EXPECT_EQ(alerts(), std::vector<Alert>{}) << "asked again for the map it is";
    EXPECT_EQ(file(".bak"), mz1);
    EXPECT_EQ(file(".mz1"), mz1);
    EXPECT_EQ(file(".map"), map);
}

TEST_F(Saving, CancelledNothingIsWritten) {
    type({kEsc});
    EXPECT_EQ(SaveMap(), 0);
    EXPECT_EQ(mapnumber, 3);
    EXPECT_EQ(file(".map"), "old map");
    EXPECT_EQ(file(".mz1"), "old objects");
    EXPECT_EQ(file(".bak"), "older objects");
    EXPECT_FALSE(edtest::file_exists("tst/tst0003.map"));
    EXPECT_FALSE(edtest::file_exists("tst0003.map"));
    EXPECT_EQ(edtest::captured().find("Saving map"), std::string::npos);
}

// "No" to the question about an existing map asks for the number again, and nothing is written.
TEST_F(Saving, NoToReplacingAnotherMapAsksForTheNumberAgain) {
    answer({false});
    // The keys serve two prompts: 7 and Enter answer the first, "No" brings the prompt back, and
    // Esc ends the save.
    type({key_of('7'), kEnter, kEsc});
    EXPECT_EQ(SaveMap(), 0);
    EXPECT_EQ(alerts(), std::vector<Alert>{replace7});
    EXPECT_EQ(file(".map"), "old map");
    EXPECT_EQ(file(".mz1"), "old objects");
    EXPECT_EQ(edtest::captured().find("Saving map"), std::string::npos);
}

// Map 7 open in another editor (a process holding its lock): saving over it is refused with the
// editor's process, and nothing is written.
TEST_F(Saving, AMapOpenInAnotherEditorIsNotSavedOver) {
    // Two pipes order the processes: the child reports on ready once it has tried the lock, then
    // waits on go, so it is alive and holding the lock while the parent saves.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        char c = MapLock(7, nullptr) ? 'y' : 'n';
        // _exit leaves the child at once, without running the rest of the test or the exit
        // handlers copied from the parent.
        if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) < 0) _exit(1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    // One answer for the question about replacing, one to dismiss the notice; Esc then closes the
    // number prompt that comes back.
    answer({true, true});
    type({key_of('7'), kEnter, kEsc});
    EXPECT_EQ(SaveMap(), 0);
    const std::string holder = "Map 7 is open in another editor (process " + std::to_string(other) + ").";
    EXPECT_EQ(alerts(), (std::vector<Alert>{replace7, notice("Map 7 was not saved; its files are as they were.",
                                                                  holder.c_str())}));
    EXPECT_EQ(file(".map"), "old map");
    EXPECT_EQ(file(".mz1"), "old objects");
    EXPECT_EQ(edtest::captured().find("Saving map"), std::string::npos);
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

TEST_F(Saving, AFailedSaveChangesNothingSaysWhyAndAsksAgain) {
    remove("tst/tst0007.mz3");
    ASSERT_EQ(mkdir("tst/tst0007.mz3", 0755), 0);  // cannot be replaced by a file
    answer({true, true, true});
    // 7 and Enter fail, the next Enter takes the offered 7 and fails again, and Esc gives up. The
    // three answers go to one question and two notices.
    type({key_of('7'), kEnter, kEnter, kEsc});
    EXPECT_EQ(SaveMap(), 0);
    const Alert failed = notice("Map 7 was not saved; its files are as they were.",
                                "cannot replace tst/tst0007.mz3: Is a directory");
    // (Asked once whether map 7 is to be replaced.)
    EXPECT_EQ(alerts(), (std::vector<Alert>{replace7, failed, failed}));
    const std::string& log = edtest::captured();
    const std::string line =
        "Map 7 was not saved (its files are as they were): cannot replace tst/tst0007.mz3: Is a directory\n";
    size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(line, first + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("Map 7 saved"), std::string::npos) << log;
    // Unlike a cancelled save, a failed one leaves the editor on the number that was typed.
    EXPECT_EQ(mapnumber, 7);
    for (auto [ext, old] : {std::pair{".map", "old map"}, {".mz1", "old objects"}, {".bak", "older objects"},
                            {".mz2", "old roof"}})
        EXPECT_EQ(file(ext), old) << ext;
    // Another number after a failure (a new save asks about map 7 again).
    answer({true, true});
    // Enter takes the offered 7, which is asked about and fails once more; then 8 is typed. Map 8
    // has no files yet, so no question follows and the two answers are enough.
    type({kEnter, key_of('8'), kEnter});
    EXPECT_EQ(SaveMap(), 1);
    EXPECT_EQ(mapnumber, 8);
    EXPECT_EQ(alerts(), (std::vector<Alert>{replace7, failed}));
    EXPECT_TRUE(edtest::file_exists("tst/tst0008.mz3"));
    EXPECT_FALSE(edtest::file_exists("tst0008.mz3")) << "saved outside the project folder";
}

TEST_F(Saving, F2SavesAndRebuildsTheMode) {
    BG_GoFocal();
    int mark = IG_TextButton(560, 200, "mark", nullptr, nullptr, nullptr);
    ASSERT_GE(mark, 0);
    answer({true});
    type_number(7);
    key(KEY_F2);
    EXPECT_EQ(mapnumber, 7);
    EXPECT_NE(file(".map"), "old map");
    EXPECT_EQ(focus, FOCUS_BACKGROUND);
    EXPECT_EQ(control("mark"), -1);
    // Cancelled, nothing is written but the mode is rebuilt all the same.
    mark = IG_TextButton(560, 200, "mark", nullptr, nullptr, nullptr);
    std::string map = file(".map");
    // The file already holds the first save, so an unchanged .map here shows that the cancelled F2
    // wrote nothing.
    type({kEsc});
    key(KEY_F2);
    EXPECT_EQ(control("mark"), -1);
    EXPECT_EQ(file(".map"), map);
}

// The grid accessors index x + y x width.
TEST_F(Toolbar, GridAccessors) {
    // With a width of 7, (3, 2) is cell 17, (6, 4) is cell 34 and (0, 1) is cell 7. The unequal
    // sides would expose an accessor that swapped x and y.
    ASSERT_NO_FATAL_FAILURE(reload(30, 7, 5));
    WriteMap(3, 2, 0x1234);
    // A roof cell keeps only the low byte, so 0x1ff is stored and read back as 0xff, while the
    // tile above keeps all 16 bits of 0x1234.
    WriteRoof(6, 4, 0x1ff);
    WriteLight(0, 1, 77);
    EXPECT_EQ(curmap->tiles[3 + 2 * 7], 0x1234);
    EXPECT_EQ(curmap->roof[6 + 4 * 7], 0xff);
    EXPECT_EQ(curmap->light[7], 77);
    EXPECT_EQ(ReadMap(3, 2), 0x1234);
    EXPECT_EQ(ReadRoof(6, 4), 0xff);
    EXPECT_EQ(ReadLight(0, 1), 77);
    WriteMap(0, 0, RANDOM_TILE);
    EXPECT_EQ(ReadMap(0, 0), RANDOM_TILE);
}

}  // namespace
