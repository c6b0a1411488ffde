/*
 * Reads and writes whole files, builds small CEL pictures in memory and manages scratch
 * directories. enter() remembers the current directory before it moves, and leave() must follow to
 * go back there and delete the scratch one.
 */
#include "tests/common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace edtest {

void write_file(const std::string& path, const std::string& bytes) {
    size_t slash = path.rfind('/');
    // A file directly under / has no folder to make.
    if (slash != std::string::npos && slash > 0) {
        std::string parent = path.substr(0, slash);
        if (system(("mkdir -p '" + parent + "'").c_str()) != 0) ADD_FAILURE() << "mkdir " << parent;
    }
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    if (!f) ADD_FAILURE() << "cannot write " << path;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string cel_picture(int w, int h, int index, int cycle) {
    // 32 header bytes and 256 palette entries of 3 bytes come before the pixels: 32 + 768 = 800.
    std::string d(800 + (size_t)w * h, '\0');
    d[0] = 0x19;
    d[1] = (char)0x91;
    d[2] = (char)(w & 255);
    d[3] = (char)(w >> 8);
    d[4] = (char)(h & 255);
    d[5] = (char)(h >> 8);
    // Components have 6 bits, so entry 255 becomes 63.
    for (int i = 0; i < 256; i++) d[32 + 3 * i] = d[33 + 3 * i] = d[34 + 3 * i] = (char)(i / 4);
    for (int i = 0; i < w * h; i++) d[800 + i] = (char)(index + i % cycle);
    return d;
}

bool ScratchDir::enter(const std::string& prefix, const std::string& subdir) {
    static int serial = 0;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return false;
    old_ = cwd;
    // The serial number keeps directories apart within one process.
    path = "/tmp/" + prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    std::string made = subdir.empty() ? path : path + "/" + subdir;
    if (system(("rm -rf '" + path + "' && mkdir -p '" + made + "'").c_str()) != 0) return false;
    return chdir(path.c_str()) == 0;
}

void ScratchDir::leave() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_;
    if (path.empty()) return;
    // Read-only folders must become writable first, or rm could not empty them.
    if (system(("chmod -R u+w '" + path + "' 2>/dev/null; rm -rf '" + path + "'").c_str()) != 0)
        ADD_FAILURE() << "cannot remove " << path;
    path.clear();
}

std::string cel_colour(int w, int h, int r6, int g6, int b6) {
    std::string d = cel_picture(w, h, 7);
    // Entry 7 starts at 32 + 3 * 7, hence the 21.
    d[32 + 21] = (char)r6, d[33 + 21] = (char)g6, d[34 + 21] = (char)b6;
    return d;
}

}  // namespace edtest
