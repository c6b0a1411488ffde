// The resource script's error report in the real editor: the report on the start-up console in its
// colours, the wait for a key, exit status 1.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the picture bytes unchanged. A file that cannot be opened gives an empty
// string and no error, so a wrong ED_SOURCE_DIR is not noticed at this point.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class ResourceReport : public edh::GuiTest {};

TEST_F(ResourceReport, ShowsTheLinesInColourAndWaitsForAKey) {
    make_project("demo");
    const std::string demo = std::string(ED_SOURCE_DIR) + "/demo/";
    write_file("demo/eyesore.cel", read_file(demo + "eyesore.cel"));
    write_file("demo/warning.cel", read_file(demo + "warning.cel"));
    write_file("demo/sprites/hero.cel", read_file(demo + "sprites/hero.cel"));
    write_file("demo/resource.txt",
               "SECTION: sprites\n"
               "hero sprites/hero.cel\n"
               "SECTION: sequences\n"
               "name walk\n"
               "framelist:\n"
               "hero\n"
               "ghost   # no such sprite\n"
               "end\n"
               "SECTION: characters\n"
               "name barrel\n");
    start_ed({"-vx"});
    ASSERT_TRUE(wait_window()) << out() << err();
    ASSERT_TRUE(wait_log("Press a key to exit")) << boot_log() << out() << err();

    const std::string report =
        "Error in resource.txt at line 4: FL: Could not find this sprite\r\n"
        "     4: framelist:\r\n"
        "     5: hero\r\n"
        "     6: ghost\r\n"
        "     7: end\r\n"
        "     8: SECTION: characters\r\n"
        "\r\nghost\r\n\nPress a key to exit\n";
    EXPECT_NE(boot_log().find(report), std::string::npos) << boot_log();

    // The report takes the bottom rows of the 640 x 480 console; the root window is read back
    // through ImageMagick until the report's last line (the grey key prompt) is drawn.
    int x0 = win_x, y0 = win_y + 480 - 16 * 8, w = 640, h = 16 * 8;
    const std::string shot = home + "/report.ppm";
    edh::Image img;
    for (int i = 0; i < 300; i++) {
        edh::run_shell("DISPLAY=" + display + " import -window root -depth 8 '" + shot + "'", 30);
        img = edh::read_ppm(shot);
        if (img.ok() && img.count(x0, y0, w, h, {200, 200, 200}, 12) > 150) break;
        usleep(100000);
    }
    ASSERT_TRUE(img.ok());
    ASSERT_TRUE(running()) << "the report must wait for a key";
    EXPECT_GT(img.count(x0, y0, w, h, {0, 200, 0}, 12), 300) << "green message and detail";
    EXPECT_GT(img.count(x0, y0, w, h, {200, 0, 0}, 12), 300) << "red listing";
    EXPECT_GT(img.count(x0, y0, w, h, {200, 200, 200}, 12), 150) << "grey key prompt";

    key("space");
    EXPECT_EQ(wait_exit(), 1);
}

}  // namespace
