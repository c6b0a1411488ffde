// Compiles a generated set of script files of 100,000 lines and compares the time with the time
// taken only to load the same files and split them into words. Fails when compiling takes more
// than 30 times as long.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/pe_internal.h"
#include "support/support.h"
#include "support/textfile.h"

namespace {

// The line count is a target: each file gets 100000 / 25 = 4000 lines and is then rounded up to a
// whole function, so slightly more is written.
const int kLines = 100000;
const int kFiles = 25;

// One function of about 40 lines, using globals, locals, every kind of block and structure access.
void function_text(std::string& out, int file, int n, int* lines) {
    char buf[512];
    // Every line of a function goes through here, so the caller's count stays equal to the
    // newlines written; one function adds 40.
    auto line = [&](const char* text) {
        out += text;
        out += '\n';
        (*lines)++;
    };
    snprintf(buf, sizeof buf, "function fn_%d_%d", file, n);
    line(buf);
    line("integer count = 0");
    line("integer total");
    line("object who");
    line("integer_array marks[8]");
    // The remainder keeps the name within the 50 globals that generate() declares at the top of
    // each file: function 98 reads global 48.
    snprintf(buf, sizeof buf, "let total = g_%d_%d + 1", file, n % 50);
    line(buf);
    line("let who = me");
    line("for count = 0 to 7");
    line("  let marks[count] = 1");
    line("  if count > 3");
    line("  or total == 2");
    line("    add total + 1");
    line("  else");
    line("    print \"under four\"");
    line("  endif");
    line("next");
    line("do");
    line("  add total - 1");
    line("  if total < 0");
    line("    break");
    line("  endif");
    line("  if_flag who IS_SOLID");
    line("    continue");
    line("  endif");
    line("while total > 10");
    line("label again");
    line("let me.stats.hp = total");
    line("let party[2].wield.r_hand = null");
    snprintf(buf, sizeof buf, "if me.target == player.target");
    line(buf);
    line("  print who.name");
    line("  goto again");
    line("endif");
    // Half of n is never above n, so the action named is an earlier function of the same file, or
    // function 0 itself.
    snprintf(buf, sizeof buf, "start_action who to fn_%d_%d", file, n / 2);
    line(buf);
    line("move_object who to 10 12");
    line("let total = total * 2");
    line("print marks[3]");
    line("printx who");
    line("print \"done\"   # a comment");
    line("end");
    line("");
}

// Writes the files under relative names, so the scratch directory must already be the current one.
// The names are returned in the order written.
std::vector<std::string> generate() {
    std::vector<std::string> names;
    int lines = 0;
    int per_file = kLines / kFiles;
    for (int f = 0; f < kFiles; f++) {
        std::string text;
        int file_lines = 0;
        for (int g = 0; g < 50; g++) {
            text += "integer g_" + std::to_string(f) + "_" + std::to_string(g) + " = " + std::to_string(g) + "\n";
            file_lines++;
        }
        text += "/* functions of file " + std::to_string(f) + "\n*/\n";
        file_lines += 2;
        // The length is tested only between functions, so none is cut short. From 52 lines, 99
        // functions of 40 lines bring a file to 4012, and 25 files to 100,300.
        for (int n = 0; file_lines < per_file; n++) function_text(text, f, n, &file_lines);
        std::string name = "bench" + std::to_string(f) + ".txt";
        FILE* out = fopen(name.c_str(), "wb");
        if (!out) {
            perror(name.c_str());
            exit(2);
        }
        fwrite(text.data(), 1, text.size(), out);
        fclose(out);
        names.push_back(name);
        lines += file_lines;
    }
    printf("Generated %d files, %d lines\n", kFiles, lines);
    return names;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double load_and_split(const std::vector<std::string>& files) {
    auto t0 = std::chrono::steady_clock::now();
    long words = 0;
    for (const std::string& f : files) {
        TEXTFILE tf;
        TF_init(&tf);
        TF_load(&tf, f.c_str());
        TF_splitwords(&tf, '#');
        for (long i = 0; i < tf.lines; i++) words += tf.linewords[i];
        TF_term(&tf);
    }
    double t = seconds_since(t0);
    // Without a single word in any file there is nothing to compare with, so the benchmark stops.
    // The time was taken before this test.
    if (words == 0) exit(2);
    return t;
}

// Two passes over the files, both timed: the first parses every file and keeps its function count,
// the second opens them again in the same order and builds the code. Only the reset stays outside
// the clock.
double compile_all(const std::vector<std::string>& files, int* functions) {
    compiler_reset_for_tests();
    auto t0 = std::chrono::steady_clock::now();
    compiler_init();
    std::vector<int> counts;
    for (const std::string& f : files) {
        compiler_openfile(f.c_str());
        counts.push_back(compiler_parse());
        compiler_closefile();
    }
    *functions = 0;
    for (size_t i = 0; i < files.size(); i++) {
        compiler_openfile(files[i].c_str());
        if (counts[i]) {
            std::vector<OBJCODE> recs((size_t)counts[i]);
            // Cleared beforehand so that a record the build leaves unfilled still has size 0 and
            // is caught below.
            memset(recs.data(), 0, sizeof(OBJCODE) * recs.size());
            compiler_build(recs.data());
            for (OBJCODE& r : recs) {
                if (!r.size) {
                    fprintf(stderr, "function %s has no code\n", r.name);
                    exit(2);
                }
                // The code block of each record is released here by the caller; the vector frees
                // only the records themselves.
                M_free(r.code);
                (*functions)++;
            }
        }
        compiler_closefile();
    }
    compiler_term();
    return seconds_since(t0);
}

}  // namespace

int main() {
    M_init();
    char tmpl[] = "/tmp/edbenchXXXXXX";
    // mkdtemp replaces the X's in tmpl with the name it made, which chdir and the final removal
    // both use.
    if (!mkdtemp(tmpl) || chdir(tmpl)) {
        perror("scratch directory");
        return 2;
    }
    ilog_start("bootlog.txt", "bootlog.prv");
    std::vector<std::string> files = generate();

    double split = 1e9, compile = 1e9;
    int functions = 0;
    // The two measures alternate and each keeps its smallest time, since other work on the machine
    // can only lengthen a run.
    for (int run = 0; run < 5; run++) {
        double s = load_and_split(files);
        if (s < split) split = s;
        double c = compile_all(files, &functions);
        if (c < compile) compile = c;
    }
    double ratio = compile / split;
    printf("Functions compiled: %d\n", functions);
    printf("Load and split:     %8.2f ms\n", split * 1000);
    printf("Compile (2 passes): %8.2f ms\n", compile * 1000);
    printf("Ratio:              %8.1f (limit 30)\n", ratio);

    std::string cmd = std::string("rm -rf '") + tmpl + "'";
    if (system(cmd.c_str())) {
    }
    // With 10 ms to split, compiling in 250 ms gives 25 and passes, while 310 ms gives 31 and
    // returns 1. Exactly 30 still passes; status 2 means that the benchmark could not finish.
    return ratio <= 30.0 ? 0 : 1;
}
