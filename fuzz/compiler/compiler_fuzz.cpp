// The script compiler over a set of script files: the input is cut into files at each line that
// is exactly "%%file" (at most four files), compiled in the two passes the resource loader runs.
#include <cstring>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/pe_internal.h"
#include "resources/resources.h"
#include "fuzz/common/fuzz_common.h"
#include "support/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        // The demo's resources: the scripts name its sequences, tables and templates.
        static char prefix[] = "demo/";
        edfuzz::start("pe", true);
        strcpy(projectname, "demo");
        ifile_prefix = prefix;
        try {
            edfuzz::clear_resources();
            LoadResources("resource.txt");
        } catch (const edtest::Stop& s) {
            fprintf(stderr, "demo resources: %s %s\n", s.message.c_str(), s.detail.c_str());
            abort();
        }
        ifile_prefix = nullptr;
        started = true;
    }
    std::string text((const char*)data, size);
    std::vector<std::string> files;
    const std::string cut = "\n%%file\n";
    size_t at = 0;
    while (files.size() < 3) {
        size_t p = text.find(cut, at);
        if (p == std::string::npos) break;
        files.push_back(text.substr(at, p - at));
        at = p + cut.size();
    }
    files.push_back(text.substr(at));

    std::vector<std::string> names;
    for (size_t i = 0; i < files.size(); i++) {
        names.push_back("s" + std::to_string(i) + ".pe");
        edfuzz::put_file(names[i].c_str(), (const uint8_t*)files[i].data(), files[i].size());
    }
    compiler_reset_for_tests();
    std::vector<OBJCODE> records;
    try {
        compiler_init();
        std::vector<int> counts;
        for (auto& n : names) {
            compiler_openfile(n.c_str());
            counts.push_back(compiler_parse());
            compiler_closefile();
        }
        for (size_t i = 0; i < names.size(); i++) {
            compiler_openfile(names[i].c_str());
            if (counts[i] > 0) {
                records.assign((size_t)counts[i], OBJCODE{});
                compiler_build(records.data());
                for (OBJCODE& r : records)
                    if (r.code) M_free(r.code);
                records.clear();
            }
            compiler_closefile();
        }
        compiler_term();
    } catch (const edtest::Stop& s) {
        // The functions of the file that stopped, built before it did.
        for (OBJCODE& r : records)
            if (r.code) M_free(r.code);
        edfuzz::caught(s);
    }
    // The symbol table and the global storage of this input, freed before the next.
    compiler_reset_for_tests();
    return 0;
}
