/*
 * Gives the image tests their Allegro start-up, colour depth, panic catching and file handling.
 * Start-up installs the throwing exit hook that expect_panic depends on, so it has to run first.
 * Scratch directories get a name from the process id and a counter, and are deleted through the
 * shell.
 */
#include "tests/images/img_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/common/allegro_start.h"

void img_test_init() {
    if (!edtest::allegro_start()) FAIL() << "install_allegro failed";
    edtest::throw_stops();
}

void img_set_depth(int bpp) { edtest::use_depth(bpp); }

Panic expect_panic(const std::function<void()>& f) {
    try {
        f();
    } catch (const Panic& p) {
        // Clears the recorded stop so that the same test can go on to provoke another panic.
        vash_reset_for_tests();
        return p;
    }
    ADD_FAILURE() << "expected a panic";
    return Panic{0, "", ""};
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::vector<uint8_t> d;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return d;
    int c;
    while ((c = fgetc(f)) != EOF) d.push_back((uint8_t)c);
    fclose(f);
    return d;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& data) {
    ASSERT_TRUE(imgenc::write_file(path, data)) << path;
}

std::string hex_colour(int c) {
    char b[16];
    snprintf(b, sizeof b, "0x%x", c);
    return b;
}

std::string scratch_dir() {
    static int n = 0;
    char buf[128];
    snprintf(buf, sizeof buf, "/tmp/imgtest_%d_%d", (int)getpid(), n++);
    remove_tree(buf);
    mkdir(buf, 0700);
    return buf;
}

void remove_tree(const std::string& dir) {
    // Refuses "/tmp/" itself and paths that do not start with it.
    if (dir.size() > 5 && dir.compare(0, 5, "/tmp/") == 0) run_command("rm -rf '" + dir + "'");
}

int run_command(const std::string& cmd) {
    int rc = system(cmd.c_str());
    // A shell ended by a signal gives -1, distinct from every exit status.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

int cel_colour(int r6, int g6, int b6) {
    int c = makecol_depth(kob_bpp, _rgb_scale_6[r6], _rgb_scale_6[g6], _rgb_scale_6[b6]);
    return kob_bpp == 8 && c == 0 ? 1 : c;
}
