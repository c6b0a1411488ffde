// The real editor in Xvfb: it starts on the demo map; in a project without its map it asks the
// create questions on the start-up console and takes the answers from the keyboard.
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace {

class MapfilesGui : public edh::GuiTest {
protected:
    // The demo project, without map 1's files when `with_map` is false.
    void copy_demo(bool with_map) {
        make_project("demo");
        fs::copy(std::string(ED_SOURCE_DIR) + "/demo", work + "/demo",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        if (!with_map)
            for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"}) fs::remove(work + "/demo/demo0001" + ext);
    }
};

TEST_F(MapfilesGui, StartsOnTheDemoMap) {
    copy_demo(true);
    start_ed({"-vx"});
    ASSERT_TRUE(wait_log("Run Object Inits\n", 60)) << boot_log() << out() << err();
    // Everything the map loading wrote, up to the end of the map.
    std::string log = boot_log();
    log = log.substr(0, log.find("Run Object Inits\n"));
    EXPECT_NE(log.find("Opening map: 0001\n"), std::string::npos);
    EXPECT_NE(log.find("  objects: "), std::string::npos);
    EXPECT_NE(log.find("    Nested Objects\n"), std::string::npos);
    EXPECT_NE(log.find("  Rooftops\n"), std::string::npos);
    EXPECT_EQ(log.find("Could not find file"), std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid tiles"), std::string::npos) << log;
    EXPECT_EQ(log.find("BUG: "), std::string::npos) << log;
    EXPECT_EQ(log.find("PANIC"), std::string::npos) << log;

    // Start-up completes and the editor waits on its screen; quitting without saving ends normally
    // and leaves the map's files exactly as they were.
    ASSERT_TRUE(wait_log("Init Random Number Generator\n", 30)) << boot_log();
    ASSERT_TRUE(wait_window(20)) << boot_log();
    auto slurp = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    std::string before = slurp(work + "/demo/demo0001.mz1");
    // Screen samples every 8 pixels over a rectangle.
    auto sample = [&](int x0, int y0, int w, int h) {
        edh::Image img = screenshot();
        std::vector<int> px;
        for (int yy = y0; yy < y0 + h; yy += 8)
            for (int xx = x0; xx < x0 + w; xx += 8) {
                edh::Rgb c = pixel(img, xx, yy);
                px.push_back(c.r << 16 | c.g << 8 | c.b);
            }
        return px;
    };
    // Waits (up to 30 s) until the rectangle no longer shows `before`; its last sample.
    auto changed = [&](const std::vector<int>& before, int x0, int y0, int w, int h) {
        std::vector<int> now = sample(x0, y0, w, h);
        for (int tries = 0; tries < 300 && now == before; tries++) {
            usleep(100000);
            now = sample(x0, y0, w, h);
        }
        return now;
    };
    // Presses a key and waits until the rectangle changes.
    auto key_changes = [&](const char* k, int x0, int y0, int w, int h) {
        std::vector<int> before = sample(x0, y0, w, h);
        key(k);
        return changed(before, x0, y0, w, h) != before;
    };
    // The Background mode (key 2) shows the map view (drawn at once); the arrow keys move it.
    std::vector<int> about = sample(32, 72, 256, 256);
    key("2");
    std::vector<int> first = changed(about, 32, 72, 256, 256);
    ASSERT_NE(first, about) << "no map view";
    for (int i = 0; i < 10; i++) key("Right");
    for (int i = 0; i < 16; i++) key("Down");
    EXPECT_NE(changed(first, 32, 72, 256, 256), first) << "the view did not move";
    // Esc asks whether to quit; yes, then the save question (in its place) is cancelled.
    ASSERT_TRUE(key_changes("Escape", 160, 200, 320, 80)) << "no quit question";
    ASSERT_TRUE(key_changes("y", 160, 200, 320, 80)) << "no save question";
    key("Escape");
    EXPECT_EQ(wait_exit(20), 0) << boot_log() << out() << err();
    EXPECT_NE(boot_log().find("Stop Editor\n"), std::string::npos);
    EXPECT_NE(out().find("Thankyou for using the Kob World Editor.\n"), std::string::npos) << out();
    EXPECT_EQ(slurp(work + "/demo/demo0001.mz1"), before);
    EXPECT_FALSE(fs::exists(work + "/demo/demo0001.bak"));
}

TEST_F(MapfilesGui, ProjectWithoutItsMapAsksTheCreateQuestions) {
    copy_demo(false);
    start_ed({"-vx"});
    ASSERT_TRUE(wait_window()) << out() << err();
    ASSERT_TRUE(wait_log("Hit Y to create a new file, or any other key to exit.\n", 60)) << boot_log();
    key("y");
    ASSERT_TRUE(wait_log("Is this okay? (Y/N)\n")) << boot_log();
    key("n");
    ASSERT_TRUE(wait_log("Enter the new width of the map:\n")) << boot_log();
    key("4");
    key("0");
    key("Return");
    ASSERT_TRUE(wait_log("Enter the new height of the map:\n")) << boot_log();
    key("3");
    key("0");
    key("Return");
    ASSERT_TRUE(wait_log("The new map will be 40x30, and require 10KB of memory.\n")) << boot_log();
    key("y");
    // The object file, then the roof and the light layers.
    ASSERT_TRUE(wait_log("Could not find file 'demo0001.mz1'\n")) << boot_log();
    key("y");
    ASSERT_TRUE(wait_log("Could not find file 'demo0001.mz2'\n")) << boot_log();
    key("Y");
    ASSERT_TRUE(wait_log("Could not find file 'demo0001.mz3'\n")) << boot_log();
    key("y");
    ASSERT_TRUE(wait_log("Run Object Inits\n")) << boot_log();
    std::string log = boot_log();
    log = log.substr(0, log.find("Run Object Inits\n"));
    EXPECT_EQ(log.find("PANIC"), std::string::npos) << log;
    EXPECT_EQ(log.find("BUG: "), std::string::npos) << log;
}

TEST_F(MapfilesGui, RefusingTheNewMapEndsWithStatusOne) {
    copy_demo(false);
    start_ed({"-vx"});
    ASSERT_TRUE(wait_window()) << out() << err();
    ASSERT_TRUE(wait_log("Hit Y to create a new file, or any other key to exit.\n", 60)) << boot_log();
    key("n");
    EXPECT_EQ(wait_exit(), 1);
    EXPECT_FALSE(fs::exists(work + "/demo/demo0001.map"));
}

// Every regular file below a folder with its bytes; a FIFO or another special file as "<special>".
std::map<std::string, std::string> files_below(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_directory()) continue;
        std::stringstream ss;
        if (e.is_regular_file()) ss << std::ifstream(e.path(), std::ios::binary).rdbuf();
        files[e.path().string()] = e.is_regular_file() ? ss.str() : "<special>";
    }
    return files;
}

// A record of an interrupted save that names files outside the map's own (or that is a FIFO) is
// refused before anything is loaded: the start-up console names it and says why, and the editor
// goes on with a key, every file inside the project and outside it as it was.
TEST_F(MapfilesGui, AHostileSaveRecordIsRefusedOnTheStartUpConsole) {
    copy_demo(true);
    write_file("outside/notes.txt", "the designer's notes");
    write_file("outside/notes.txt.new", "someone else's text");
    write_file("demo/thesis.txt", "a thesis");
    for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "outside paths");
        std::string record = work + "/demo/demo0001.saving";
        fs::remove(record);
        if (fifo)
            ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
        else
            write_file("demo/demo0001.saving",
                       "Kob editor: a save of map 1 in progress\n../outside/notes.txt\nthesis.txt\nend\n");
        auto before = files_below(work);
        fs::remove(home + "/.kob/bootlog.txt");  // (the last run's)
        start_ed({"-vx"});
        ASSERT_TRUE(wait_log("Press any key to go on.\n", 60)) << boot_log() << out() << err();
        std::string why = fifo ? "it is not a regular file."
                               : "it names a file that is not one of the map's own files: ../outside/notes.txt.";
        EXPECT_NE(boot_log().find("The record of an interrupted save demo/demo0001.saving was not used: " + why),
                  std::string::npos)
            << boot_log();
        EXPECT_EQ(boot_log().find("Run Object Inits\n"), std::string::npos) << "the notice waits for a key";
        ASSERT_TRUE(wait_window(20));
        key("space");
        ASSERT_TRUE(wait_log("Init Random Number Generator\n", 60)) << boot_log();
        EXPECT_TRUE(files_below(work) == before) << "a file changed";
        send_signal(SIGTERM);
        wait_exit(20);
    }
}

// A FIFO in place of an image-cache entry is no entry: the start goes on (the picture is decoded
// from its file) and the entry written anew replaces the FIFO instead of waiting on it.
TEST_F(MapfilesGui, AFifoInTheImageCacheIsReplacedNotWaitedOn) {
    copy_demo(true);
    std::vector<std::string> fifos;
    for (const char* depth : {"8", "15", "16", "24", "32"})
        for (const auto& e : fs::directory_iterator(work + "/demo/sprites")) {
            std::string dir = home + "/.kob/cache/demo." + depth + "/sprites";
            fs::create_directories(dir);
            std::string entry = dir + "/" + e.path().filename().string();
            ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0) << entry;
            fifos.push_back(entry);
        }
    start_ed({"-vx"});
    ASSERT_TRUE(wait_log("Init Random Number Generator\n", 60)) << boot_log() << out() << err();
    int replaced = 0;
    for (const std::string& f : fifos) replaced += fs::is_regular_file(f);
    EXPECT_GT(replaced, 0) << "no cache entry was written in place of its FIFO";
    send_signal(SIGTERM);
    wait_exit(20);
}

}  // namespace
