#include "tests/editor_undo/fixture.h"

#include <allegro.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>

#include "compiler/compiler.h"
#include "editor/editor.h"
#include "editor/mapview.h"
#include "editor/modes.h"
#include "editor/objects.h"
#include "editor/properties.h"
#include "edit/undo.h"
#include "mapfiles/mapfiles.h"
#include "media/gui/igui.h"
#include "media/media.h"
#include "resources/images.h"
#include "resources/resources.h"
#include "resources/sections.h"
#include "support/support.h"
#include "tests/common/allegro_start.h"
#include "tests/common/editor_project.h"
#include "tests/common/files.h"
#include "tests/common/stops.h"
#include "world/world.h"

namespace {

std::deque<int> script;
int hook_keypressed() { return script.empty() ? 0 : 1; }
int hook_readkey() {
    if (script.empty()) return (KEY_ESC << 8) | 27;
    int k = script.front();
    script.pop_front();
    return k;
}
void no_output(const char*, ...) {}
int fail_key() { throw edtest::Stop{-1, "the demo map asked a question", ""}; }

}  // namespace

void UndoTest::SetUp() {
    ASSERT_TRUE(edtest::allegro_start());
    edtest::use_depth(16);
    static bool hooked = false;
    if (!hooked) install_keyboard_hooks(hook_keypressed, hook_readkey);
    hooked = true;
    script.clear();

    char here[1024];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    cwd = here;
    dir = "/tmp/ed_undo_" + std::to_string(getpid()) + "_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir + " && cp -r " + ED_SOURCE_DIR + "/demo " + dir).c_str()), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    strcpy(projectname, "demo");
    static char prefix[] = "demo/";
    ifile_prefix = prefix;
    imgcachedir[0] = 0;
    edtest::throw_stops("(null)");
    ilog_start("bootlog.txt", "bootlog.prv");
    ilog_printf = no_output;
    mapfiles_console.waitkey = fail_key;
    setenv("HOME", dir.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(load_demo());
    edtest::make_view_bitmaps();
    clear_to_color(swapscreen, makecol(160, 160, 160));
    darken_init(16);
    IG_Init(256);
    memset(&limbo, 0, sizeof limbo);
    limbo.flags = IS_ON;
    cutbag = &limbo;
    focus = FOCUS_NONE;
    dragflag = 0;
    ::x = ::y = 0;
    mouse_b = 0;
    UN_Start();
}

void UndoTest::load_demo() {
    edtest::reset_editor_world();
    mapview_reset_for_tests();
    objects_reset_for_tests();
    properties_reset_for_tests();
    mapx = mapy = 0;
    VSW = VSH = 8;
    undo_budget_mb = 1024;
    try {
        LoadResources("resource.txt");
        Init_Funcs();
        LoadMap(1);
    } catch (const edtest::Stop& s) {
        FAIL() << s.message << " / " << s.detail;
    }
    memset(&limbo, 0, sizeof limbo);
    limbo.flags = IS_ON;
    cutbag = &limbo;
}

void UndoTest::TearDown() {
    UN_Stop();
    IG_Term();
    edtest::free_view_bitmaps();
    script.clear();
    vash_reset_for_tests();
    vash_exit_hook = nullptr;
    ifile_prefix = nullptr;
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    if (!HasFailure()) {
        ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
    }
}

void UndoTest::type(const std::vector<int>& keys) { script.assign(keys.begin(), keys.end()); }

std::vector<int> UndoTest::text_then_enter(const std::string& text) {
    std::vector<int> v;
    for (char c : text) {
        int sc = 0;
        if (c >= 'a' && c <= 'z') sc = KEY_A + (c - 'a');
        if (c >= 'A' && c <= 'Z') sc = KEY_A + (c - 'A');
        if (c >= '0' && c <= '9') sc = KEY_0 + (c - '0');
        if (c == '_') sc = KEY_MINUS;
        v.push_back(sc << 8 | (unsigned char)c);
    }
    v.push_back(KEY_ENTER << 8 | 13);
    return v;
}

std::map<std::string, std::string> UndoTest::originals() const {
    std::map<std::string, std::string> files;
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"})
        files[ext] = edtest::read_file(dir + "/demo/demo0001" + ext);
    return files;
}

std::map<std::string, std::string> UndoTest::save9() {
    std::map<std::string, std::string> files;
    EXPECT_EQ(SaveMapFiles(9), 1);
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"})
        files[ext] = edtest::read_file(dir + "/demo/demo0009" + ext);
    return files;
}
