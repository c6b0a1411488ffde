/*
 * Runs a program under test against a private X server and lets a test drive and observe it. SetUp
 * makes a temporary tree and starts the server; start then forks the program into it, and
 * wait_window must succeed before coordinates mean anything, because it finds the window's
 * position that mouse_move and window_shot add. Input, window searches and captures go through
 * external commands run by run_shell, while logs and output are read back from files in the
 * temporary tree. The program's process id and exit status are shared by running, wait_exit and
 * stop_program, so that whichever of them reaps the process leaves the others consistent. TearDown
 * stops the program, then the server, then deletes the tree.
 */
#include "tests/harness/harness.h"
#include "tests/harness/xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace edh {

namespace {

// Steady clock, so that a change of the system time neither cuts a time-out short nor stretches
// it.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void sleep_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// A file that is missing or cannot be opened gives an empty string, the same as an empty file; the
// polling waits rely on this while a log does not exist yet.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Makes one literal word for the shell. Inside single quotes nothing is special but the quote
// itself, which is written by closing, escaping and reopening: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Waits for pid to end within timeout; returns its wait status or -1.
int wait_pid(pid_t pid, double timeout_s) {
    double end = now() + timeout_s;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0) return -1;
        // A time-out is -2 and a failed waitpid is -1, so a caller can tell a process that still
        // runs, and must be killed, from one that cannot be waited for. Both are negative, which
        // no real wait status is here.
        if (now() > end) return -2;
        sleep_s(0.02);
    }
}

void kill_and_reap(pid_t pid) {
    // Zero and negative ids have a wider meaning to kill: 0 is the caller's own process group and
    // -1 is every process it may signal.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Three seconds to end by itself after SIGTERM, then SIGKILL. The second wait collects the
    // killed process so that it does not stay a zombie.
    if (wait_pid(pid, 3) == -2) {
        kill(pid, SIGKILL);
        wait_pid(pid, 3);
    }
}

}  // namespace

Rgb Image::at(int x, int y) const {
    // Outside the image each channel is -1, a value no real pixel has, so callers can tell it from
    // black.
    if (x < 0 || y < 0 || x >= w || y >= h) return {-1, -1, -1};
    const unsigned char* p = &rgb[(size_t)(y * w + x) * 3];
    return {p[0], p[1], p[2]};
}

int Image::count(int x0, int y0, int cw, int ch, Rgb c, int tol) const {
    int n = 0;
    for (int y = y0; y < y0 + ch; y++)
        for (int x = x0; x < x0 + cw; x++) {
            Rgb p = at(x, y);
            // Without this, pixels outside the image could match dark colours: for c = 0,0,0 and
            // tol = 1 the marker -1 is within 1 of 0.
            if (p.r < 0) continue;
            if (abs(p.r - c.r) <= tol && abs(p.g - c.g) <= tol && abs(p.b - c.b) <= tol) n++;
        }
    return n;
}

// Width and height are set only after the whole file has been checked, so a missing, short or
// foreign file gives an image whose ok() is false.
Image read_ppm(const std::string& path) {
    Image img;
    std::string data = slurp(path);
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6') return img;
    size_t pos = 2;
    int vals[3];
    // Reads width, height and maxval in that order, skipping white space and # comments before
    // each. For "P6 640 480 255" they are 640, 480 and 255.
    for (int i = 0; i < 3; i++) {
        while (pos < data.size()) {
            if (isspace((unsigned char)data[pos]))
                pos++;
            else if (data[pos] == '#')
                while (pos < data.size() && data[pos] != '\n') pos++;
            else
                break;
        }
        vals[i] = 0;
        while (pos < data.size() && isdigit((unsigned char)data[pos]))
            vals[i] = vals[i] * 10 + (data[pos++] - '0');
    }
    pos++;  // the single white space after maxval
    if (vals[2] != 255) return img;
    size_t need = (size_t)vals[0] * vals[1] * 3;
    // Guards the copy below against a capture cut short: 640 x 480 needs 921600 bytes after the
    // header.
    if (data.size() < pos + need) return img;
    img.w = vals[0];
    img.h = vals[1];
    img.rgb.assign(data.begin() + pos, data.begin() + pos + need);
    return img;
}

// The command's stdout and stderr both go to a temporary file, read after the command has ended,
// so large output cannot block it as a full pipe would. On a time-out the output written so far is
// still handed back.
int run_shell(const std::string& command, double timeout_s, std::string* output) {
    char tmpl[] = "/tmp/edh_outXXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // The shell leads a process group of its own, so the time-out below can kill it together
        // with the commands of its pipeline by the negative id, without touching the test itself.
        setpgid(0, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        int nul = open("/dev/null", O_RDONLY);
        if (nul >= 0) dup2(nul, 0);
        execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(fd);
    int status = wait_pid(pid, timeout_s);
    if (status == -2) {
        kill(-pid, SIGKILL);
        wait_pid(pid, 3);
    }
    if (output) *output = slurp(tmpl);
    unlink(tmpl);
    if (status < 0) return -1;
    // Follows the shell's convention for a death by signal: SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Each target pixel takes its colour from the source pixel found by integer division: with n = 2,
// target (3, 5) copies source (1, 2).
Image enlarge(const Image& img, int n) {
    Image big;
    big.w = img.w * n;
    big.h = img.h * n;
    big.rgb.resize((size_t)big.w * big.h * 3);
    for (int y = 0; y < big.h; y++)
        for (int x = 0; x < big.w; x++)
            memcpy(&big.rgb[((size_t)y * big.w + x) * 3], &img.rgb[((size_t)(y / n) * img.w + x / n) * 3], 3);
    return big;
}

// Sizes are compared first, so the scan may use one pair of bounds for both images. It goes row by
// row, so the pixel reported is the topmost, and the leftmost in its row.
std::string first_difference(const Image& a, const Image& b) {
    if (a.w != b.w || a.h != b.h)
        return "sizes " + std::to_string(a.w) + "x" + std::to_string(a.h) + " and " +
               std::to_string(b.w) + "x" + std::to_string(b.h);
    for (int y = 0; y < a.h; y++)
        for (int x = 0; x < a.w; x++) {
            Rgb p = a.at(x, y), q = b.at(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b) {
                char text[160];
                snprintf(text, sizeof text, "at (%d, %d): %d,%d,%d and %d,%d,%d", x, y, p.r, p.g, p.b,
                         q.r, q.g, q.b);
                return text;
            }
        }
    return "";
}

void GuiTest::SetUp() {
    char tmpl[] = "/tmp/edgui_XXXXXX";
    // On failure this returns with home still empty, which is how TearDown knows there is no tree
    // to delete.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string base = tmpl;
    home = base + "/home";
    work = base + "/work";
    fs::create_directories(home);
    fs::create_directories(work);
    start_xvfb();
}

// The program is a client of the old server, so it is stopped first. The window id belongs to that
// server too and is forgotten; until wait_window finds a new one, keys are sent without naming a
// window.
void GuiTest::restart_xvfb(const std::string& screen) {
    stop_program();
    stop_xvfb();
    xvfb_screen = screen;
    window.clear();
    start_xvfb();
}

void GuiTest::start_xvfb() {
    // -noreset: by default the server resets itself whenever its last client goes away (the
    // readiness probe, or one program run of a test ending), and refuses connections while it
    // does, so the next program could not reach it.
    edx::Server server;
    // Display numbers 90 to 489 are tried unless ED_TEST_DISPLAYS gives another range.
    std::string why = edx::start(&server, {"-screen", "0", xvfb_screen, "-nolisten", "tcp", "-noreset"},
                                 edx::display_range(90, 489));
    ASSERT_EQ(why, "") << "no Xvfb could be started";
    xvfb_pid = server.pid;
    xvfb_number = server.number;
    display = server.display;
}

void GuiTest::TearDown() {
    stop_program();
    stop_xvfb();
    if (!home.empty()) {
        std::error_code ec;
        // The parent of home holds home, work, the captured output and the screenshot file. With
        // the error code passed, a failed removal does not throw out of the teardown.
        fs::remove_all(fs::path(home).parent_path(), ec);
    }
}

void GuiTest::stop_program() {
    if (prog_pid > 0) {
        kill_and_reap(prog_pid);
        prog_pid = -1;
    }
}

void GuiTest::stop_xvfb() {
    // Rebuilds the record that edx::stop needs: the process id to signal, and the number to find
    // the lock file by if the server has to be killed. With no server running the id is -1 and the
    // call does nothing.
    edx::Server server{xvfb_pid, xvfb_number, display};
    edx::stop(&server);
    xvfb_pid = -1;
}

void GuiTest::write_file(const std::string& rel, const std::string& text) {
    fs::path p = fs::path(work) / rel;
    fs::create_directories(p.parent_path());
    // Opening for output truncates, so an existing file is replaced, not added to.
    std::ofstream f(p, std::ios::binary);
    f << text;
}

void GuiTest::make_project(const std::string& name) {
    write_file("editor.ini", "-project " + name + "\n");
    fs::create_directories(fs::path(work) / name);
}

void GuiTest::start(const std::string& program, const std::vector<std::string>& args) {
    stop_program();
    // Forgets the previous program's status, so that wait_exit cannot report it for this one.
    prog_status = -1;
    std::string outp = fs::path(home).parent_path() / "stdout.txt";
    std::string errp = fs::path(home).parent_path() / "stderr.txt";
    // This list is the program's entire environment, since execve passes nothing else on; any
    // other variable it needs has to be put in extra_env.
    std::vector<std::string> env_strings = {"HOME=" + home, "DISPLAY=" + display,
                                            "PATH=" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
    env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // Failures before the program runs show up through wait_exit as exit status 126 (work
        // directory) or 127 (program could not be executed).
        if (chdir(work.c_str()) != 0) _exit(126);
        int o = open(outp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(errp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int nul = open("/dev/null", O_RDONLY);
        if (o >= 0) dup2(o, 1);
        if (e >= 0) dup2(e, 2);
        if (nul >= 0) dup2(nul, 0);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        // The pointers refer to strings in env_strings, which must not change or go away before
        // execve.
        for (std::string& s : env_strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    prog_pid = pid;
}

void GuiTest::start_ed(const std::vector<std::string>& args) {
    start(std::string(ED_BINARY_DIR) + "/ed", args);
}

// Also reaps: when the program has ended, its status is kept for a later wait_exit and the id is
// cleared, as the system may give that number to another process.
bool GuiTest::running() {
    if (prog_pid <= 0) return false;
    int status = 0;
    pid_t r = waitpid(prog_pid, &status, WNOHANG);
    if (r == prog_pid) {
        prog_status = status;
        prog_pid = -1;
        return false;
    }
    return r == 0;
}

bool GuiTest::wait_window(double timeout_s, const std::string& title) {
    double end = now() + timeout_s;
    while (now() < end) {
        std::string id;
        // The status is that of head, the last command of the pipeline, so it is 0 even when
        // xdotool finds nothing; the test for an empty id below is what detects that.
        int rc = run_shell("DISPLAY=" + display + " xdotool search --name " +
                               quote("^" + title + "$") + " 2>/dev/null | head -1",
                           5, &id);
        while (!id.empty() && isspace((unsigned char)id.back())) id.pop_back();
        // The titled window is mapped in windowed modes; in full-screen modes the library draws
        // into a child of a screen-sized window instead. Either way the drawing area is the one
        // screen_w x screen_h times the scale (or, in the safe mode, 320 x 200) window on the
        // display.
        std::string tree;
        run_shell("DISPLAY=" + display + " xwininfo -root -tree", 5, &tree);
        bool found = false;
        std::istringstream in(tree);
        std::string line;
        // The size as xwininfo prints it: "640x480+" at scale 1, "1280x960+" at scale 2.
        std::string size = std::to_string(screen_w * scale) + "x" + std::to_string(screen_h * scale) + "+";
        while (std::getline(in, line)) {
            int w, h, rx, ry, ax, ay;
            size_t p = line.find(size);
            if (p == std::string::npos) p = line.find("320x200+");
            if (p == std::string::npos) continue;
            // A line ends such as "640x480+0+0  +192+144": size, position within the parent, then
            // position on the root. All six numbers must be read; the last two, here 192 and 144,
            // become win_x and win_y.
            if (sscanf(line.c_str() + p, "%dx%d+%d+%d +%d+%d", &w, &h, &rx, &ry, &ax, &ay) == 6) {
                std::string mapped;
                size_t idp = line.find("0x");
                if (idp == std::string::npos) continue;
                std::string wid = line.substr(idp, line.find(' ', idp) - idp);
                // IsViewable means that the window and all its ancestors are mapped, so a window
                // created but not yet shown is passed over.
                run_shell("DISPLAY=" + display + " xwininfo -id " + wid + " | grep -c IsViewable", 5,
                          &mapped);
                if (atoi(mapped.c_str()) < 1) continue;
                win_x = ax;
                win_y = ay;
                found = true;
                break;
            }
        }
        if (rc == 0 && !id.empty() && found) {
            window = id;
            // A window just mapped can miss the first press sent to it (seen once under load:
            // a button held 30 s never drawn pressed); half a second for it to settle.
            sleep_s(0.5);
            return true;
        }
        if (!running()) return false;
        sleep_s(0.1);
    }
    return false;
}

bool GuiTest::wait_log(const std::string& text, double timeout_s) {
    double end = now() + timeout_s;
    while (now() < end) {
        if (boot_log().find(text) != std::string::npos) return true;
        // Looks once more after the program has ended, since it may have written the text between
        // the first look and its end.
        if (!running()) return boot_log().find(text) != std::string::npos;
        sleep_s(0.05);
    }
    return false;
}

bool GuiTest::wait_stdout(const std::string& text, double timeout_s) {
    double end = now() + timeout_s;
    while (now() < end) {
        if (out().find(text) != std::string::npos) return true;
        if (!running()) return out().find(text) != std::string::npos;
        sleep_s(0.05);
    }
    return false;
}

// Program coordinates to root coordinates: with win_x = 192 and scale 2, x = 10 goes to 212.
void GuiTest::mouse_move(int x, int y) {
    run_shell("DISPLAY=" + display + " xdotool mousemove " + std::to_string(win_x + x * scale) +
                  " " + std::to_string(win_y + y * scale),
              5);
}

void GuiTest::click(int button) {
    std::string b = std::to_string(button);
    // Held as a person holds it, long enough for a program on a loaded machine to see it pressed
    // (the library reads the button's state, so a press and release it takes in together are lost).
    run_shell("DISPLAY=" + display + " xdotool mousedown " + b, 5);
    sleep_s(0.3);
    run_shell("DISPLAY=" + display + " xdotool mouseup " + b, 5);
}

void GuiTest::key(const std::string& keysym) {
    // Pressed and released 0.1 s apart, as a person types.
    key_down(keysym);
    sleep_s(0.1);
    key_up(keysym);
}

void GuiTest::key_down(const std::string& keysym) {
    std::string target = window.empty() ? "" : " --window " + window;
    run_shell("DISPLAY=" + display + " xdotool keydown" + target + " " + quote(keysym), 5);
}

void GuiTest::key_up(const std::string& keysym) {
    std::string target = window.empty() ? "" : " --window " + window;
    run_shell("DISPLAY=" + display + " xdotool keyup" + target + " " + quote(keysym), 5);
}

Image GuiTest::screenshot() {
    // ImageMagick's import, with the display named on its command line as well as in its
    // environment, no authority file of the calling session (the private server has no access
    // control) and its scratch files in the test's own directory. The file is read back and
    // checked; a failed or short capture is tried again a few times before the test is told why.
    std::string dir = fs::path(home).parent_path().string();
    std::string path = dir + "/shot.ppm";
    std::string command = "env -u XAUTHORITY DISPLAY=" + display + " MAGICK_TEMPORARY_PATH=" +
                          quote(dir) + " import -display " + display +
                          " -window root -depth 8 " + quote("ppm:" + path);
    std::string output;
    int rc = -1;
    // Up to four attempts, with pauses of 0.2, 0.4 and 0.6 s before the later ones. Success is
    // judged by the image read back; the command's status serves only the failure message.
    for (int attempt = 0; attempt < 4; attempt++) {
        if (attempt) sleep_s(0.2 * attempt);
        // Removes the last capture, so that an import that fails cannot pass off an old picture as
        // the new one.
        unlink(path.c_str());
        rc = run_shell(command, 20, &output);
        Image img = read_ppm(path);
        if (img.ok()) return img;
    }
    // Records the failure without ending the test, so callers still get an image and have to check
    // ok().
    ADD_FAILURE() << "screenshot of " << display << " failed (status " << rc << "): " << output;
    return Image();
}

Image GuiTest::window_shot() {
    Image root = screenshot();
    Image win;
    if (!root.ok()) return win;
    win.w = screen_w * scale;
    win.h = screen_h * scale;
    win.rgb.assign((size_t)win.w * win.h * 3, 0);
    for (int y = 0; y < win.h; y++)
        for (int x = 0; x < win.w; x++) {
            // Where the window reaches beyond the root image, at() gives -1, which the casts below
            // turn into 255: those pixels come out white.
            Rgb c = root.at(win_x + x, win_y + y);
            unsigned char* p = &win.rgb[((size_t)y * win.w + x) * 3];
            p[0] = (unsigned char)c.r;
            p[1] = (unsigned char)c.g;
            p[2] = (unsigned char)c.b;
        }
    return win;
}

bool GuiTest::wait_shown(const std::function<bool(const Image&)>& shown, double timeout_s) {
    return wait_until([&] {
        Image img = screenshot();
        // A failed capture counts as not shown yet, so `shown` is never handed an empty image.
        return img.ok() && shown(img);
    }, timeout_s);
}

bool GuiTest::wait_until(const std::function<bool()>& done, double timeout_s) {
    for (double end = now() + timeout_s; now() < end; sleep_s(0.05))
        if (done()) return true;
    // One last question after the time has run out, so `done` is asked at least once even with a
    // time-out of 0.
    return done();
}

double GuiTest::now_s() { return now(); }

void GuiTest::send_signal(int sig) {
    // With no program running the id is -1, which kill would take as every process the user may
    // signal.
    if (prog_pid > 0) kill(prog_pid, sig);
}

// If running() has already reaped the program, its stored status is used without waiting. A death
// by signal is returned as 128 plus its number, for example 139 for SIGSEGV (11); -1 also stands
// for no program having been started.
int GuiTest::wait_exit(double timeout_s) {
    if (prog_pid > 0) {
        int status = wait_pid(prog_pid, timeout_s);
        if (status == -2) {
            stop_program();
            return -1;
        }
        prog_pid = -1;
        prog_status = status;
    }
    if (prog_status < 0) return -1;
    return WIFEXITED(prog_status) ? WEXITSTATUS(prog_status) : 128 + WTERMSIG(prog_status);
}

std::string GuiTest::boot_log() const { return slurp(home + "/.kob/bootlog.txt"); }
std::string GuiTest::out() const { return slurp((fs::path(home).parent_path() / "stdout.txt").string()); }
std::string GuiTest::err() const { return slurp((fs::path(home).parent_path() / "stderr.txt").string()); }

}  // namespace edh
