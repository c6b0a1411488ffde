// Compiles script files written into a scratch directory, catching the error report.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compiler.h"
#include "tests/common/files.h"

struct CompiledFunc {
    std::string name;
    std::vector<uint8_t> block;
    int size = 0;
    int codeend = 0;
    int local = 0;
    int kind = 0;
    std::vector<uint32_t> words() const;   // the block as little-endian words
};

struct CompileResult {
    bool ok = false;
    std::vector<CompiledFunc> funcs;
    std::vector<int> perfile;   // functions counted by the first pass, per file
    std::string message;        // of the error report, when !ok
    std::string detail;
    std::string report;         // everything the report printed
    std::string bootlog;        // the boot log after the run
};

typedef std::vector<std::pair<std::string, std::string>> ScriptFiles;  // name, text

class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the driver over the files in order, as the resource script's loader does.
    CompileResult compile(const ScriptFiles& files);
    CompileResult compile1(const std::string& text) { return compile({{"test.txt", text}}); }

    // The one function of a single-function script; fails the test on an error.
    CompiledFunc only(const std::string& text);

    edtest::ScratchDir scratch_;
};

using edtest::read_file;
