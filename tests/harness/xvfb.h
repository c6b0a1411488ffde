// A private Xvfb for the GUI tests and the benchmarks that drive a real window: started on a free
// display number of a range (ED_TEST_DISPLAYS, e.g. "200-299", confines it, so that several users
// of one machine keep apart), checked to be its own (the lock file names its process id), tried
// again on the next number when it does not answer, and ended with SIGTERM so that it removes its
// lock file and socket itself.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace edx {

// The display numbers to use: first..last.
struct Range {
    int first = 0, last = -1;
    std::string error;   // why ED_TEST_DISPLAYS could not be read (the range is then empty)
};

// "N" or "N-M" with 0 <= N <= M <= 65535, in `text`; the defaults when it is empty or null.
inline Range parse_range(const char* text, int first, int last) {
    Range r;
    if (!text || !*text) {
        r.first = first;
        r.last = last;
        return r;
    }
    int a = -1, b = -1, used = 0;
    std::string s = text;
    if ((sscanf(s.c_str(), "%d-%d%n", &a, &b, &used) == 2 && used == (int)s.size()) ||
        (sscanf(s.c_str(), "%d%n", &a, &used) == 1 && used == (int)s.size() && (b = a, true))) {
        if (a >= 0 && b >= a && b <= 65535) {
            r.first = a;
            r.last = b;
            return r;
        }
    }
    r.error = "ED_TEST_DISPLAYS=" + s + " is not a range of display numbers such as 200-299";
    return r;
}

inline Range display_range(int first, int last) { return parse_range(getenv("ED_TEST_DISPLAYS"), first, last); }

inline double clock_s() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

inline std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline std::string lock_file(int n) { return "/tmp/.X" + std::to_string(n) + "-lock"; }
inline std::string socket_file(int n) { return "/tmp/.X11-unix/X" + std::to_string(n); }

// Waits up to timeout_s for pid to end: its wait status, or -1.
inline int reap(pid_t pid, double timeout_s) {
    for (double end = clock_s() + timeout_s;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0 || clock_s() > end) return -1;
        usleep(20000);
    }
}

// True when a client can talk to the display within timeout_s (xdpyinfo answers).
inline bool answers(const std::string& display, double timeout_s) {
    pid_t pid = fork();
    if (pid == 0) {
        int nul = open("/dev/null", O_RDWR);
        if (nul >= 0) {
            dup2(nul, 0);
            dup2(nul, 1);
            dup2(nul, 2);
        }
        setenv("DISPLAY", display.c_str(), 1);
        execlp("xdpyinfo", "xdpyinfo", (char*)nullptr);
        _exit(127);
    }
    if (pid < 0) return false;
    int status = reap(pid, timeout_s);
    if (status == -1) {
        kill(pid, SIGKILL);
        reap(pid, 2);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Server {
    pid_t pid = -1;
    int number = -1;
    std::string display;   // ":N"
};

// Ends the server with SIGTERM (it removes its lock file and socket); SIGKILL only when it has not
// ended after some seconds, and then its lock file and socket are removed here, if still its own.
inline void stop(Server* s) {
    if (s->pid <= 0) return;
    kill(s->pid, SIGTERM);
    if (reap(s->pid, 10) == -1) {
        kill(s->pid, SIGKILL);
        reap(s->pid, 5);
        if (atoi(read_text(lock_file(s->number)).c_str()) == s->pid) {
            unlink(socket_file(s->number).c_str());
            unlink(lock_file(s->number).c_str());
        }
    }
    s->pid = -1;
}

// Starts `Xvfb :N <args>` on a free number of the range, beginning at a place that depends on
// the process id so that parallel runs rarely try the same numbers. A number is free when it has
// neither a lock file nor a socket; two runs may still pick the same one at once, so a server
// counts only when the lock file names its own process id (the loser ends at once and the next
// number is tried). A server that does not answer a client within answer_s is ended and another
// number tried, up to `attempts` servers. Returns "" on success, or why no server could be had.
inline std::string start(Server* s, const std::vector<std::string>& args, const Range& range,
                         int attempts = 8, double answer_s = 15) {
    s->pid = -1;
    if (!range.error.empty()) return range.error;
    int size = range.last - range.first + 1;
    if (size <= 0) return "no display numbers to use";
    int n = range.first + (int)(getpid() % size);
    auto next = [&](int k) { return range.first + (k - range.first + 1) % size; };
    std::string why = "every display number of " + std::to_string(range.first) + "-" +
                      std::to_string(range.last) + " is taken";
    for (int attempt = 0; attempt < attempts; attempt++, n = next(n)) {
        int tries = 0;
        for (; tries < size; tries++, n = next(n))
            if (access(lock_file(n).c_str(), F_OK) != 0 && access(socket_file(n).c_str(), F_OK) != 0) break;
        if (tries == size) return why;
        std::string display = ":" + std::to_string(n);
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            int nul = open("/dev/null", O_RDWR);
            if (nul >= 0) {
                dup2(nul, 0);
                dup2(nul, 1);
                dup2(nul, 2);
            }
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>("Xvfb"));
            argv.push_back(const_cast<char*>(display.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        if (pid < 0) return std::string("fork: ") + strerror(errno);
        Server candidate{pid, n, display};
        bool own = false, ended = false;
        for (double end = clock_s() + 15;;) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;   // lost the number to another server, or cannot start at all
                if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "Xvfb cannot be started (is it installed?)";
                break;
            }
            if (access(socket_file(n).c_str(), F_OK) == 0 && atoi(read_text(lock_file(n)).c_str()) == pid) {
                own = true;
                break;
            }
            if (clock_s() > end) break;
            usleep(50000);
        }
        if (ended) {
            why = "the servers started ended at once";
            continue;
        }
        // The socket appears slightly before the server takes clients; one that never answers is
        // replaced by another.
        bool up = false;
        for (double end = clock_s() + answer_s; own && !up && clock_s() < end;) {
            up = answers(display, 5);
            if (!up) usleep(100000);
        }
        if (up) {
            *s = candidate;
            return "";
        }
        why = "the X server on " + display + " did not answer";
        stop(&candidate);
    }
    return why;
}

}  // namespace edx
