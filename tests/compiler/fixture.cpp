/*
 * Writes script files into a scratch directory, runs the compiler over them in two passes and
 * hands back the results as plain values. The first pass parses the files and counts their
 * functions; the second opens them again in the same order and builds into records sized from
 * those counts. Set-up makes a fatal error throw, so a failed script lands in the catch block,
 * which turns it into a message and a detail. Compiler state outlives a run, hence the resets
 * around a test and at the start of a compile.
 */
#include "tests/compiler/fixture.h"

#include <cstring>

#include "compiler/pe_internal.h"
#include "support/support.h"
#include "tests/common/capture.h"
#include "tests/common/stops.h"

std::vector<uint32_t> CompiledFunc::words() const {
    std::vector<uint32_t> out;
    // Writing the bound as i + 3 keeps an empty block from wrapping the unsigned size; one to
    // three trailing bytes are dropped.
    for (size_t i = 0; i + 3 < block.size(); i += 4)
        out.push_back(block[i] | block[i + 1] << 8 | block[i + 2] << 16 | (uint32_t)block[i + 3] << 24);
    return out;
}

void CompilerTest::SetUp() {
    ASSERT_TRUE(scratch_.enter("ed_comptest"));
    ilog_start("bootlog.txt", "bootlog.prv");
    edtest::throw_stops();
    compiler_reset_for_tests();
}

void CompilerTest::TearDown() {
    compiler_reset_for_tests();
    ilog_printf = ilog_text;
    vash_exit_hook = nullptr;
    vash_reset_for_tests();
    scratch_.leave();
}

CompileResult CompilerTest::compile(const ScriptFiles& files) {
    for (const auto& f : files) edtest::write_file(f.first, f.second);
    compiler_reset_for_tests();
    CompileResult r;
    edtest::start_capture();
    // The records of the file being built: code blocks a stop leaves in them are freed below.
    std::vector<OBJCODE> recs;
    try {
        compiler_init();
        for (const auto& f : files) {
            compiler_openfile(f.first.c_str());
            r.perfile.push_back(compiler_parse());
            compiler_closefile();
        }
        for (size_t i = 0; i < files.size(); i++) {
            compiler_openfile(files[i].first.c_str());
            int n = r.perfile[i];
            if (n) {
                recs.assign((size_t)n, OBJCODE{});
                compiler_build(recs.data());
                for (OBJCODE& rec : recs) {
                    CompiledFunc f;
                    f.name = rec.name ? rec.name : "";
                    f.size = rec.size;
                    f.codeend = rec.codeend;
                    f.local = rec.local;
                    f.kind = rec.kind;
                    if (rec.code) {
                        f.block.assign(rec.code, rec.code + rec.size);
                        M_free(rec.code);
                        // Cleared so that a stop while the next file is opened does not free this
                        // block a second time in the catch.
                        rec.code = nullptr;
                    }
                    r.funcs.push_back(f);
                }
            }
            compiler_closefile();
        }
        compiler_term();
        r.ok = true;
    } catch (const edtest::Stop& e) {
        for (OBJCODE& rec : recs)
            if (rec.code) M_free(rec.code);
        r.message = e.message;
        r.detail = e.detail;
        vash_reset_for_tests();
        // The log is started anew after a stop, and the failed run's log is then read from
        // bootlog.prv.
        ilog_start("bootlog.txt", "bootlog.prv");
    }
    ilog_printf = ilog_text;
    r.report = edtest::captured();
    r.bootlog = read_file(r.ok ? "bootlog.txt" : "bootlog.prv");
    return r;
}

CompiledFunc CompilerTest::only(const std::string& text) {
    CompileResult r = compile1(text);
    EXPECT_TRUE(r.ok) << r.message << " / " << r.detail << "\n" << r.report;
    EXPECT_EQ(1u, r.funcs.size());
    return r.funcs.empty() ? CompiledFunc() : r.funcs[0];
}
