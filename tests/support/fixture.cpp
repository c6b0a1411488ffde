#include "fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/support.h"

namespace {
void throwing_hook(int status, const char* message, const char* detail) {
    throw Exit{status, message ? message : "", detail ? detail : "", detail != nullptr};
}

void remove_tree(const std::string& path) {
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << path;
}
}  // namespace

void SupportTest::SetUp() {
    char tmpl[] = "/tmp/ed_support_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd = cwd;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    if (const char* h = getenv("HOME")) {
        had_home = true;
        old_home = h;
    }
    setenv("HOME", dir.c_str(), 1);
    unsetenv("SUPERPANIC");
    vash_reset_for_tests();
    vash_exit_hook = throwing_hook;
    ifile_prefix = nullptr;
    projectname[0] = 0;
    buggy = 0;
}

void SupportTest::TearDown() {
    vash_reset_for_tests();
    vash_exit_hook = nullptr;
    vash_gfx_text_hook = nullptr;
    vash_console_detach_hook = nullptr;
    vash_bug_console_hook = nullptr;
    vash_sound_term_hook = nullptr;
    ifile_prefix = nullptr;
    projectname[0] = 0;
    if (had_home) setenv("HOME", old_home.c_str(), 1);
    else unsetenv("HOME");
    if (chdir(old_cwd.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
    remove_tree(dir);
}

void SupportTest::write_file(const std::string& path, const std::string& bytes) {
    std::string parent = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    if (!parent.empty()) {
        std::string cmd = "mkdir -p '" + parent + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string SupportTest::read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool SupportTest::exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
