// The picture `ed -render` draws is the editor's own map view: at 32 bits a pixel, the view at 0,0
// of the Background mode (at zoom 1 and 1/2), the view at 10,10 of the Roof mode (objects and roofs) and of the Lights
// mode (lights at half strength, and the darkness preview) match the pictures of the same squares
// and layers, pixel for pixel.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/editor_gui/fixture.h"
#include "tests/render/png_read.h"

using namespace edgui;

namespace {

class RenderGui : public EditorGui {
protected:
    // The view's 256 x 256 pixels as 0xRRGGBB, with the pointer out of the way.
    std::vector<uint32_t> view() {
        point(620, 470);
        wait_screen_still();
        edh::Image img = screenshot();
        std::vector<uint32_t> px;
        for (int y = 72; y < 72 + 256; y++)
            for (int x = 32; x < 32 + 256; x++) {
                edh::Rgb c = pixel(img, x, y);
                px.push_back((uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b);
            }
        return px;
    }
    // `ed -render` of the same project (in its own per-user folder, without a display).
    std::vector<uint32_t> picture(const std::vector<std::string>& words) {
        std::string out = work + "/view.png";
        std::string rhome = work + "/render_home";
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir((work + "/demo").c_str()) != 0) _exit(127);
            freopen("/dev/null", "w", stdout);
            unsetenv("DISPLAY");
            mkdir(rhome.c_str(), 0700);
            setenv("HOME", rhome.c_str(), 1);
            std::vector<std::string> all = {"ed", "-render", "1", out};
            all.insert(all.end(), words.begin(), words.end());
            std::vector<char*> argv;
            for (auto& w : all) argv.push_back(&w[0]);
            argv.push_back(nullptr);
            execv(ED_BINARY_DIR "/ed", argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        rendertest::Picture p;
        EXPECT_TRUE(rendertest::read_png(out, &p));
        std::vector<uint32_t> px;
        for (uint32_t v : p.px) px.push_back(v & 0xffffff);
        return px;
    }
    // How many pixels differ, and the first of them.
    static std::string differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        int n = 0;
        std::string first;
        for (size_t i = 0; i < a.size(); i++)
            if (a[i] != b[i]) {
                if (!n++) {
                    char buf[96];
                    snprintf(buf, sizeof buf, " (first at %zu,%zu: %06x against %06x)", i % 256, i / 256, a[i], b[i]);
                    first = buf;
                }
            }
        return n ? std::to_string(n) + " pixels differ" + first : "";
    }
};

TEST_F(RenderGui, ThePictureIsTheMapViewPixelForPixel) {
    start_editor();
    ASSERT_TRUE(changes([&] { key("2"); }, 32, 72, 256, 256)) << "no Background view";
    EXPECT_EQ(differences(view(), picture({"-region", "0", "0", "8", "8"})), "") << "Background at 0,0";

    // Zoomed out, the view shows 16 x 16 squares of 16 pixels.
    ASSERT_TRUE(changes([&] { key("minus"); }, 32, 72, 256, 256)) << "no zoom";
    EXPECT_EQ(differences(view(), picture({"-region", "0", "0", "16", "16", "-zoom", "1/2"})), "")
        << "Background at 0,0, zoom 1/2";
    ASSERT_TRUE(changes([&] { key("equal"); }, 32, 72, 256, 256)) << "no zoom back";
    // (Zoomed back about the view's centre: the view is moved back to 0,0.)
    for (int i = 0; i < 10; i++) key("Left");
    for (int i = 0; i < 10; i++) key("Up");
    ASSERT_TRUE(wait_until([&] { return shows("X:     0") && shows("Y:     0"); })) << "the view did not move back";

    ASSERT_TRUE(changes([&] { key("4"); }, 32, 400, 576, 32)) << "no Roof mode";
    for (int i = 0; i < 10; i++) key("Right");
    for (int i = 0; i < 10; i++) key("Down");
    ASSERT_TRUE(wait_until([&] { return shows("X:    10") && shows("Y:    10"); })) << "the view did not move";
    EXPECT_EQ(differences(view(), picture({"-region", "10", "10", "8", "8", "-layers", "tiles,objects,roofs"})), "")
        << "Roof mode at 10,10";

    ASSERT_TRUE(changes([&] { key("5"); }, 32, 72, 256, 256)) << "no Lights view";
    ASSERT_TRUE(changes([&] { click_at(486 + 10, 104 + 6); }, 32, 72, 256, 256)) << "no Off";
    EXPECT_EQ(differences(view(), picture({"-region", "10", "10", "8", "8", "-layers", "tiles,objects"})), "")
        << "Lights off";
    ASSERT_TRUE(changes([&] { click_at(526 + 10, 104 + 6); }, 32, 72, 256, 256)) << "no 1/2";
    EXPECT_EQ(differences(view(), picture({"-region", "10", "10", "8", "8", "-layers", "tiles,objects,lights"})), "")
        << "Lights at half strength";
    ASSERT_TRUE(changes([&] { click_at(486 + 40, 136 + 6); }, 32, 72, 256, 256)) << "no darkness preview";
    EXPECT_EQ(differences(view(), picture({"-region", "10", "10", "8", "8", "-layers", "tiles,objects,dark"})), "")
        << "darkness preview";
    quit("Escape");
}

}  // namespace
