// Files and scratch directories in tests.
#pragma once

#include <string>

namespace edtest {

// Writes the bytes to path, making the folders on the way; a failure fails the test.
void write_file(const std::string& path, const std::string& bytes);
// The whole file ("" when it cannot be read).
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// The bytes of an 8-bit CEL picture of w x h pixels with a grey ramp palette (entry i is i / 4 in
// every component); pixel i is palette index index + i % cycle.
std::string cel_picture(int w, int h, int index, int cycle = 1);
// A CEL picture of one colour: every pixel palette entry 7, set to the 6-bit components.
std::string cel_colour(int w, int h, int r6, int g6, int b6);

// A fresh empty directory /tmp/<prefix>_<pid>_<serial> (all lower case, so that names the file
// layer normalises keep pointing into it) that is the current directory until leave().
class ScratchDir {
public:
    // Makes the directory (and `subdir` inside it, when given) and enters it; false on failure.
    bool enter(const std::string& prefix, const std::string& subdir = "");
    // Back to the directory the test started in; removes the scratch one, read-only parts too.
    // A failure fails the test.
    void leave();

    std::string path;  // without a trailing "/"

private:
    std::string old_;
};

}  // namespace edtest
