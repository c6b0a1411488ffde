// Paths made of the project's name: a project named with a path of its own ("../elsewhere") keeps
// the real editor's image cache one directory inside the per-user cache directory.
#include <algorithm>
#include <filesystem>

#include "tests/editor_gui/fixture.h"

using namespace edgui;
namespace fs = std::filesystem;

namespace {

class PathsGui : public EditorGui {};

TEST_F(PathsGui, AProjectNamedWithAPathKeepsItsCacheInsideTheCacheDirectory) {
    // The demo one level up, as "../elsewhere": its files under base/elsewhere/, its map files
    // named after the project, so "../elsewhere0001.map".
    std::string base = fs::canonical(work + "/..").string();
    fs::rename(work + "/demo", base + "/elsewhere");
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"})
        fs::rename(base + "/elsewhere/demo0001" + std::string(ext), base + "/elsewhere0001" + std::string(ext));
    write_file("editor.ini", "-project ../elsewhere\n");
    std::vector<std::string> before;
    for (const auto& e : fs::directory_iterator(base)) before.push_back(e.path().filename().string());

    ASSERT_NO_FATAL_FAILURE(start_editor());
    EXPECT_NE(boot_log().find("Loading project: ../elsewhere\n"), std::string::npos) << boot_log();
    quit("Escape");

    // Every file the run wrote in the home directory is the boot log or lies in one directory
    // right inside the cache directory, named after the project without its slashes.
    std::string cache = home + "/.kob/cache";
    ASSERT_TRUE(fs::is_directory(cache));
    std::vector<std::string> dirs;
    for (const auto& e : fs::directory_iterator(cache)) dirs.push_back(e.path().filename().string());
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].rfind(".._elsewhere~", 0), 0u) << dirs[0];
    int cached = 0;
    for (const auto& e : fs::recursive_directory_iterator(home)) {
        if (!e.is_regular_file()) continue;
        std::string p = e.path().string();
        if (p == home + "/.kob/bootlog.txt" || p == home + "/.kob/bootlog.prv") continue;
        EXPECT_EQ(p.rfind(cache + "/" + dirs[0] + "/", 0), 0u) << p;
        cached++;
    }
    EXPECT_GT(cached, 10) << "the images were not cached";
    // Nothing was written beside the home and work directories (but the harness's own files).
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(base)) {
        std::string name = e.path().filename().string();
        if (name != "shot.ppm" && name != "stdout.txt" && name != "stderr.txt") after.push_back(name);
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

}  // namespace
