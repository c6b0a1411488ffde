// GUI test harness: a private Xvfb, the program under test started in a temporary HOME and work
// directory, xdotool input, screenshots read back as pixels, the boot log and the exit status.
// Everything started is stopped again by its own process id, also when a test fails.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace edh {

struct Rgb {
    int r, g, b;
};

// A screenshot, 8 bits per channel.
struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    bool ok() const { return w > 0 && h > 0; }
    Rgb at(int x, int y) const;
    // Number of pixels in the rectangle whose colour is within tol of c on every channel.
    int count(int x, int y, int w, int h, Rgb c, int tol) const;
};

// Reads a binary PPM (P6, maxval 255).
Image read_ppm(const std::string& path);

// Runs a command (through /bin/sh -c) with a time limit; returns its exit status, -1 on time-out.
int run_shell(const std::string& command, double timeout_s, std::string* output = nullptr);

// Enlarges an image n times, each pixel becoming an n x n square.
Image enlarge(const Image& img, int n);
// The first pixel (x, y) where two images differ, as text; empty when they are the same size and
// agree everywhere.
std::string first_difference(const Image& a, const Image& b);

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The X server's screen ("WxHxDEPTH"); a fixture that needs a larger desktop sets it in its
    // constructor, and restart_xvfb starts a new server with another one.
    std::string xvfb_screen = "1024x768x24";
    void restart_xvfb(const std::string& screen);
    // The window's scale: the program's picture (its screen, 640 x 480 unless a test sets
    // screen_w and screen_h as it asks for more with -screen) is shown `scale` times larger. Every
    // coordinate below (mouse_move, pixel) is in the program's own coordinates and lands on the
    // top-left pixel of the enlarged square; wait_window looks for a window of screen_w * scale x
    // screen_h * scale.
    int scale = 1;
    int screen_w = 640, screen_h = 480;

    // The temporary HOME and the current directory of the program under test.
    std::string home, work;
    std::string display;  // ":N"

    // Writes text into a file below the work directory, creating directories.
    void write_file(const std::string& rel, const std::string& text);
    // editor.ini with "-project <name>" and an empty project directory.
    void make_project(const std::string& name = "demo");

    // Variables ("NAME=value") given to the programs started, besides HOME, DISPLAY and PATH.
    std::vector<std::string> extra_env;
    // Starts program (a path) with args in the work directory; stdout and stderr are captured.
    void start(const std::string& program, const std::vector<std::string>& args);
    void start_ed(const std::vector<std::string>& args);  // ED_BINARY_DIR/ed
    bool running();

    // Waits for a visible window whose whole title matches `title` (an extended regular
    // expression); then 0.5 s more. Returns false on time-out. The default is the editor's window
    // before and after it names the map ("Kob World Editor - map 1", " *" while unsaved).
    bool wait_window(double timeout_s = 20,
                     const std::string& title = "Kob World Editor( - map [0-9]+)?( \\*)?");
    std::string window;      // xdotool's window id once found
    int win_x = 0, win_y = 0; // its position on the root window

    // Waits until the boot log (or stdout) holds text. False on time-out or when the program ended
    // without writing it.
    bool wait_log(const std::string& text, double timeout_s = 20);
    bool wait_stdout(const std::string& text, double timeout_s = 20);

    // Input through xdotool. Coordinates are the program's (relative to the window, times the
    // scale on the display).
    void mouse_move(int x, int y);
    void click(int button = 1);             // mousedown, 0.3 s, mouseup
    void key(const std::string& keysym);    // keydown, 0.1 s, keyup, sent to the window
    void key_down(const std::string& keysym);
    void key_up(const std::string& keysym);

    // Sends a signal to the program under test (by its process id).
    void send_signal(int sig);
    pid_t pid() const { return prog_pid; }   // the program started, while it runs

    // The root window as pixels (a failed capture, after retries, is reported as a test failure); the window's pixels are at (win_x + x, win_y + y).
    Image screenshot();
    // The pixel of the window showing the program's (x, y) (the top-left one of its square).
    Rgb pixel(const Image& img, int x, int y) const {
        return img.at(win_x + x * scale, win_y + y * scale);
    }
    // The window alone: screen_w * scale x screen_h * scale pixels of a screenshot.
    Image window_shot();
    // Takes screenshots until `shown` holds for one (true) or the time-out passes (false).
    bool wait_shown(const std::function<bool(const Image&)>& shown, double timeout_s = 30);
    // Asks `done` every 50 ms until it holds (true) or the time-out passes (its last answer).
    static bool wait_until(const std::function<bool()>& done, double timeout_s = 30);
    // Seconds on a clock that only goes forward.
    static double now_s();

    // Waits for the program to end: its exit status, or -1 after the time-out (it is then killed).
    int wait_exit(double timeout_s = 20);

    std::string boot_log() const;   // HOME/.kob/bootlog.txt
    std::string out() const;        // captured standard output
    std::string err() const;        // captured standard error

private:
    void start_xvfb();
    pid_t xvfb_pid = -1;
    int xvfb_number = -1;
    pid_t prog_pid = -1;
    int prog_status = -1;
    void stop_program();
    void stop_xvfb();
};

}  // namespace edh
