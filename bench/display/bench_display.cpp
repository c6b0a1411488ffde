// Frames per second of the editor's screen at window scales 1 to 4, at 16 and 32 bits a pixel.
//
// A frame is what the editor does when its whole picture changes: the back buffer redrawn (a
// picture of the map's size with text, moved a pixel each frame so every row changes) and Show,
// in pointer mode as in the editor, waited for until the X server has drawn it. Each depth runs
// on an Xvfb of its own at that depth (so the library converts no colours), each scale in a
// process of its own (the display opens once a process).
//
// The target: scale n is no slower than scale 1 by more than the cost of the enlargement itself,
// which is measured apart in the same process as two parts:
//   - making the picture: the back buffer enlarged into a memory bitmap of the window's size;
//   - handing n x n times the pixels to the display: an already enlarged picture copied to the
//     screen and waited for, less the same for the 640 x 480 picture at scale 1.
// Each figure is the tenth percentile of 300 timed calls, the three measures taken in turn. The
// frame time at scale n may exceed scale 1's by at most 1.25 times their sum plus 0.5 ms (room for
// the noise of a shared machine). Exits 1 when a scale misses it, 2 when it cannot run.
//
// The X servers run on free display numbers of ED_TEST_DISPLAYS (e.g. "200-299"), by default of
// 500-899.
//
// Usage: bench_display            (starts the X servers itself; needs Xvfb)
//        bench_display DEPTH SCALE (one measurement on $DISPLAY, printing one "=" line)
#include <allegro.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xalleg.h>
#include <allegro/platform/aintunix.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/console.h"
#include "media/media.h"
#include "support/options.h"
#include "support/support.h"
#include "tests/harness/xvfb.h"

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Waits until the X server has drawn everything asked of it.
void x_sync() {
    XLOCK();
    XSync(_xwin.display, False);
    XUNLOCK();
}

// Seconds that one call of f took.
template <typename F>
double timed(F f) {
    double start = now();
    f();
    return now() - start;
}

// The tenth percentile of the times: on a shared machine the other work only ever adds time.
double low(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 10];
}

constexpr int kRounds = 300;

int measure(int depth, int scale) {
    allegro_up = allegro_init() == 0;
    if (!allegro_up) return 2;
    M_init();
    // The start-up messages go to a boot log of the run's own, removed again at the end.
    char dir[] = "/tmp/bench_display_XXXXXX";
    if (!mkdtemp(dir)) return 2;
    std::string cur = std::string(dir) + "/bootlog.txt", prev = std::string(dir) + "/bootlog.prv";
    ilog_start(cur.c_str(), prev.c_str());
    VideoMode = -2;  // a window at the desktop's depth: the X server is started at `depth`
    window_scale = scale;
    init_media(0);
    kobcon_term();
    kobcon_mouse(1);
    if (kob_bpp != depth || kob_scale != scale) {
        fprintf(stderr, "asked for %d bpp at scale %d, got %d bpp at scale %d\n", depth, scale, kob_bpp,
                kob_scale);
        return 2;
    }

    // The picture the frames draw: bands of colour and text, larger than the screen.
    BITMAP* picture = create_bitmap(640 + 64, 480);
    for (int y = 0; y < 480; y++)
        hline(picture, 0, y, picture->w - 1, makecol((y * 3) & 255, (y * 7) & 255, (y * 11) & 255));
    for (int y = 0; y < 480; y += 10)
        textout_ex(picture, font, "The quick brown fox jumps over the lazy dog 0123456789", 4, y,
                   makecol(255, 255, 255), -1);
    int shift = 0;
    auto frame_step = [&] {
        blit(picture, swapscreen, shift, 0, 0, 0, 640, 480);
        shift = (shift + 1) & 63;
        Show();
        x_sync();
    };
    // The parts of the enlargement, apart.
    BITMAP* big = create_bitmap(640 * scale, 480 * scale);
    auto make_step = [&] { kob_enlarge(swapscreen, big, 0, 0, 640, 480, scale); };
    auto hand_step = [&] {
        acquire_screen();
        blit(big, screen, 0, 0, 0, 0, big->w, big->h);
        release_screen();
        x_sync();
    };
    // The three in turn, call after call, so that every measure sees the same moments.
    frame_step();
    make_step();
    hand_step();
    std::vector<double> frames, makes, hands;
    for (int round = 0; round < kRounds; round++) {
        frames.push_back(timed(frame_step));
        makes.push_back(scale > 1 ? timed(make_step) : 0);
        hands.push_back(timed(hand_step));
    }
    double frame = low(frames), make = low(makes), hand = low(hands);
    printf("= %d %d %.6f %.6f %.6f\n", depth, scale, frame, make, hand);
    fflush(stdout);
    destroy_bitmap(big);
    destroy_bitmap(picture);
    term_media();
    unlink(cur.c_str());
    unlink(prev.c_str());
    rmdir(dir);
    return 0;
}

// Starts Xvfb at a depth on a free display of ED_TEST_DISPLAYS (by default 500-899); "" or why not.
std::string start_xvfb(int depth, edx::Server* server) {
    std::string screen = "2600x2000x" + std::to_string(depth == 32 ? 24 : depth);
    return edx::start(server, {"-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, edx::display_range(500, 899));
}

struct Result {
    double frame = 0, make = 0, hand = 0;
    bool ok = false;
};

Result run_child(const char* self, int depth, int scale, const std::string& display) {
    Result r;
    std::string command = "DISPLAY=" + display + " HOME=/tmp " + self + " " + std::to_string(depth) +
                          " " + std::to_string(scale) + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char line[512];
    while (fgets(line, sizeof line, p)) {
        int d, s;
        if (sscanf(line, "= %d %d %lf %lf %lf", &d, &s, &r.frame, &r.make, &r.hand) == 5) r.ok = true;
    }
    int status = pclose(p);
    if (status != 0) r.ok = false;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) return measure(atoi(argv[1]), atoi(argv[2]));

    int failures = 0;
    printf("depth scale   frames/s   frame ms   enlarge ms   to display ms   allowed ms\n");
    for (int depth : {16, 32}) {
        edx::Server xvfb;
        std::string why = start_xvfb(depth, &xvfb);
        if (!why.empty()) {
            fprintf(stderr, "no Xvfb could be started: %s\n", why.c_str());
            return 2;
        }
        const std::string& display = xvfb.display;
        Result one;
        for (int scale = 1; scale <= 4; scale++) {
            Result r = run_child(argv[0], depth, scale, display);
            if (!r.ok) {
                fprintf(stderr, "the measurement at %d bpp, scale %d did not run\n", depth, scale);
                edx::stop(&xvfb);
                return 2;
            }
            if (scale == 1) one = r;
            // Scale 1's frame plus the enlargement: making the picture, and the extra pixels.
            double cost = r.make + (r.hand - one.hand);
            double allowed = one.frame + 1.25 * cost + 0.0005;
            bool ok = scale == 1 || r.frame <= allowed;
            printf("%5d %5d %10.1f %10.2f %12.2f %15.2f %12s%s\n", depth, scale, 1 / r.frame, r.frame * 1e3,
                   r.make * 1e3, r.hand * 1e3, scale == 1 ? "-" : std::to_string(allowed * 1e3).substr(0, 6).c_str(),
                   ok ? "" : "   SLOWER THAN ALLOWED");
            if (!ok) failures++;
        }
        edx::stop(&xvfb);   // SIGTERM: the server removes its lock file and socket
    }
    if (failures) {
        printf("%d scale(s) slower than scale 1 by more than the cost of the enlargement\n", failures);
        return 1;
    }
    printf("every scale within scale 1's frame and the cost of its enlargement\n");
    return 0;
}
