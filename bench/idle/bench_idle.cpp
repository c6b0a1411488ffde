// Processor time of the editor left alone: the real `ed` on a copy of the demo project, in a
// window on an Xvfb of its own, is put in each mode in turn (About, World view, Background,
// Sprites, Roof, Lights; the map modes animate their tiles) and left alone. After a second to
// settle, the processor time the editor and the X server take over some seconds is read from
// /proc (user and system time) and printed as a share of one core. The same again at window
// scale 2, where every frame shown is enlarged on its way to the screen, and on a 1920 x 1080
// screen (-screen 1920x1080, scale 1), where the view has 48 x 26 squares.
//
// Then the delay of input: in the About mode, a key that changes the screen is sent through the
// X server and the time until the window shows the change is measured (the median of some tries),
// so that an editor that idles can be seen to answer as fast as one that does not. The time
// counts from xdotool's return (the key is at the X server then) and includes reading the
// window's picture back (a few milliseconds).
//
// The target: under 3% of one core for the editor in every mode on the 640 x 480 screen, under 1%
// on the 1920 x 1080 one. Exits 1 when a mode misses it, 2 when the benchmark cannot run (no Xvfb,
// no xdotool, the editor does not start).
//
// The X server runs on a free display number of ED_TEST_DISPLAYS (e.g. "200-299"), by default of
// 500-899, and is ended with SIGTERM.
//
// Usage: bench_idle [seconds per mode, default 4]
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/xvfb.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTarget = 3.0;       // per cent of one core, 640 x 480
constexpr double kLargeTarget = 1.0;  // per cent of one core, 1920 x 1080

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleep_s(double s) { usleep((useconds_t)(s * 1e6)); }

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// User plus system time of a process so far, in seconds; -1 when it is gone.
double cpu_seconds(pid_t pid) {
    std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    size_t p = stat.rfind(')');
    if (p == std::string::npos) return -1;
    std::istringstream in(stat.substr(p + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name: state (3), ..., utime (14), stime (15).
    for (int i = 3; i <= 15 && in >> field; i++) {
        if (i == 14) utime = strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = strtoull(field.c_str(), nullptr, 10);
    }
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

std::string display;
pid_t xvfb = -1, ed = -1;
edx::Server xserver;
std::string root;  // the scratch directory

void stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

void cleanup() {
    stop(ed);
    edx::stop(&xserver);   // SIGTERM: the server removes its lock file and socket
    xvfb = -1;
    if (!root.empty()) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
}

[[noreturn]] void fail(const std::string& why) {
    fprintf(stderr, "bench_idle: %s\n", why.c_str());
    cleanup();
    exit(2);
}

// A shell command's standard output (trailing white space removed) and its exit status.
int shell(const std::string& command, std::string* output = nullptr) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int rc = pclose(p);
    while (!text.empty() && isspace((unsigned char)text.back())) text.pop_back();
    if (output) *output = text;
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string x(const std::string& command) { return "DISPLAY=" + display + " " + command; }

// An Xvfb of its own, on a display number of ED_TEST_DISPLAYS when that is set.
void start_xvfb() {
    std::string why = edx::start(&xserver, {"-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-noreset"},
                                 edx::display_range(500, 899));
    if (!why.empty()) fail(why);
    xvfb = xserver.pid;
    display = xserver.display;
}

std::string window;

// The editor in a window at the given scale (and screen, when not empty), on a fresh copy of the
// demo project.
void start_ed(int scale, const std::string& screen = "") {
    std::string work = root + "/work", home = root + "/home";
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::remove_all(home, ec);
    fs::create_directories(home);
    fs::create_directories(work);
    fs::copy(std::string(ED_SOURCE_DIR) + "/demo", work + "/demo", fs::copy_options::recursive);
    std::ofstream(work + "/editor.ini") << "-project demo\n";
    std::string sc = std::to_string(scale);
    ed = fork();
    if (ed == 0) {
        setpgid(0, 0);
        if (chdir(work.c_str()) != 0) _exit(126);
        int nul = open("/dev/null", O_RDWR);
        dup2(nul, 0);
        dup2(nul, 1);
        dup2(nul, 2);
        setenv("HOME", home.c_str(), 1);
        setenv("DISPLAY", display.c_str(), 1);
        std::string bin = std::string(ED_BINARY_DIR) + "/ed";
        if (screen.empty())
            execl(bin.c_str(), bin.c_str(), "-vx", "-scale", sc.c_str(), (char*)nullptr);
        else
            execl(bin.c_str(), bin.c_str(), "-vx", "-scale", sc.c_str(), "-screen", screen.c_str(), (char*)nullptr);
        _exit(127);
    }
    double end = now() + 90;
    while (slurp(home + "/.kob/bootlog.txt").find("Init Random Number Generator") == std::string::npos) {
        if (now() > end || waitpid(ed, nullptr, WNOHANG) == ed) fail("the editor did not start");
        sleep_s(0.1);
    }
    while (shell(x("xdotool search --name '^Kob World Editor( - map [0-9]+)?( \\*)?$' 2>/dev/null | head -1"), &window) != 0 ||
           window.empty()) {
        if (now() > end) fail("no editor window");
        sleep_s(0.1);
    }
    sleep_s(1.0);
}

void key(const std::string& keysym) {
    shell(x("xdotool key --window " + window + " " + keysym + " >/dev/null 2>&1"));
}

struct Figure {
    std::string mode;
    int scale;
    double ed, server;
    std::string screen = "640x480";
    double target = kTarget;
};

Figure measure(const std::string& name, const std::string& keysym, int scale, double seconds) {
    key(keysym);
    sleep_s(1.5);  // the mode draws itself and settles
    double t0 = now(), e0 = cpu_seconds(ed), x0 = cpu_seconds(xvfb);
    sleep_s(seconds);
    double t1 = now(), e1 = cpu_seconds(ed), x1 = cpu_seconds(xvfb);
    if (e0 < 0 || e1 < 0) fail("the editor ended in mode " + name);
    double dt = t1 - t0;
    return {name, scale, 100.0 * (e1 - e0) / dt, 100.0 * (x1 - x0) / dt};
}

Display* xdisplay = nullptr;

// The window's picture as bytes (empty when it cannot be read).
std::string picture() {
    Window w = (Window)strtoul(window.c_str(), nullptr, 10);
    XWindowAttributes a;
    if (!XGetWindowAttributes(xdisplay, w, &a)) return "";
    XImage* img = XGetImage(xdisplay, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) return "";
    std::string bytes(img->data, (size_t)img->bytes_per_line * img->height);
    XDestroyImage(img);
    return bytes;
}

// Seconds from sending a key to the window showing a new picture: the median of some tries of
// switching between the About and the Background mode.
double input_delay() {
    std::vector<double> times;
    const char* keys[] = {"2", "0"};
    for (int i = 0; i < 10; i++) {
        key(keys[(i + 1) % 2]);
        sleep_s(1.0);
        std::string before = picture();
        double t0 = now();
        shell(x(std::string("xdotool key --window ") + window + " " + keys[i % 2] + " >/dev/null 2>&1"));
        double sent = now();
        for (;;) {
            std::string p = picture();
            if (p != before) break;
            if (now() - t0 > 5) fail("a key changed nothing on screen");
        }
        times.push_back(now() - sent);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? atof(argv[1]) : 4.0;
    if (seconds <= 0) seconds = 4.0;
    if (shell("command -v xdotool >/dev/null && command -v Xvfb >/dev/null") != 0)
        fail("needs Xvfb and xdotool");
    char dir[] = "/tmp/bench_idle_XXXXXX";
    if (!mkdtemp(dir)) fail("no scratch directory");
    root = dir;
    signal(SIGPIPE, SIG_IGN);
    start_xvfb();

    const std::pair<const char*, const char*> modes[] = {
        {"About", "0"}, {"World view", "1"}, {"Background", "2"},
        {"Sprites", "3"}, {"Roof", "4"},      {"Lights", "5"},
    };
    std::vector<Figure> figures;
    double delay = -1;
    for (int scale : {1, 2}) {
        start_ed(scale);
        for (auto& m : modes) figures.push_back(measure(m.first, m.second, scale, seconds));
        if (scale == 1) {
            xdisplay = XOpenDisplay(display.c_str());
            if (!xdisplay) fail("cannot open " + display);
            delay = input_delay();
            XCloseDisplay(xdisplay);
            xdisplay = nullptr;
        }
        stop(ed);
    }
    start_ed(1, "1920x1080");
    for (auto& m : modes) {
        Figure f = measure(m.first, m.second, 1, seconds);
        f.screen = "1920x1080";
        f.target = kLargeTarget;
        figures.push_back(f);
    }
    stop(ed);
    cleanup();

    printf("Processor time of the editor left alone (share of one core, %.0f s a mode)\n", seconds);
    printf("  %-12s %-10s %5s %9s %9s\n", "mode", "screen", "scale", "editor", "X server");
    bool missed = false;
    for (const Figure& f : figures) {
        bool over = f.ed >= f.target;
        missed |= over;
        printf("  %-12s %-10s %5d %8.2f%% %8.2f%%%s\n", f.mode.c_str(), f.screen.c_str(), f.scale, f.ed,
               f.server, over ? "   over the target" : "");
    }
    if (delay >= 0)
        printf("Key to new picture on screen (median of 10, scale 1): %.1f ms\n", delay * 1000);
    printf("Target: the editor under %.0f%% of one core in every mode at 640 x 480, under %.0f%% at "
           "1920 x 1080: %s\n",
           kTarget, kLargeTarget, missed ? "MISSED" : "met");
    return missed ? 1 : 0;
}
