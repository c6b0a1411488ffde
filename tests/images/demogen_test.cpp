// The demo image generator reproduces the committed demo pictures byte for byte, and reports a
// bad manifest line with its number.
#include "tests/images/img_fixture.h"

#include <fstream>
#include <sstream>

namespace {

const std::string kDemogen = std::string(ED_BINARY_DIR) + "/tools/demogen/demogen";

// A file that cannot be opened gives an empty string, so a missing err file shows up as a failed
// comparison in the caller.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Demogen, ReproducesTheCommittedDemoImages) {
    std::string out = scratch_dir();
    const std::string demo = std::string(ED_SOURCE_DIR) + "/demo/";
    ASSERT_EQ(run_command("'" + kDemogen + "' '" + demo + "images.txt' '" + out + "' > /dev/null"), 0);
    std::ifstream manifest(demo + "images.txt");
    std::string line;
    int images = 0;
    while (std::getline(manifest, line)) {
        std::istringstream words(line);
        std::string path;
        // Blank lines and lines starting with '#' name no picture. The extraction is tested first,
        // so path[0] is read only when a word was found.
        if (!(words >> path) || path[0] == '#') continue;
        images++;
        std::vector<uint8_t> made = read_bytes(out + "/" + path);
        // read_bytes returns an empty vector for a file it cannot open, so without this check a
        // picture missing on both sides would compare equal.
        ASSERT_FALSE(made.empty()) << path << " was not written";
        EXPECT_TRUE(made == read_bytes(demo + path)) << path << " differs from the committed file";
    }
    // A manifest that could not be opened would skip the loop and pass without comparing a
    // picture.
    EXPECT_GT(images, 0);
    remove_tree(out);
}

TEST(Demogen, NamesTheBadLineAndFails) {
    std::string dir = scratch_dir();
    // "#-12345" has the same length as a valid #rrggbb, so checking the length alone would not
    // refuse it.
    struct Case {
        const char* line;
        const char* error;
    } cases[] = {
        {"a.cel cel 4 4 zigzag #000000", "unknown pattern \"zigzag\""},
        {"a.cel gif 4 4 solid #000000", "unknown format \"gif\" (cel, pcx8, pcx24, jpeg or jpeggrey)"},
        {"a.cel cel 4 4 solid red", "bad colour \"red\" (use #rrggbb or t)"},
        {"a.cel cel 4 4 solid #-12345", "bad colour \"#-12345\" (use #rrggbb or t)"},
        {"a.cel cel 0 4 solid #000000", "bad number \"0\" (1 to 1024)"},
        {"a.pcx pcx8 300 1 hgrad #000000 #ffffff", "more than 255 colours in a palette image"},
        {"../a.cel cel 4 4 solid #000000", "path must stay below the output directory"},
        {"a.cel cel 4 4 checker #000000 #ffffff", "missing square size"},
    };
    for (const Case& c : cases) {
        // The comment line puts the bad line at number 2. The temporary stream closes at the end
        // of the statement, so the file is complete before demogen reads it.
        std::ofstream(dir + "/m.txt") << "# comment\n" << c.line << "\n";
        int rc = run_command("'" + kDemogen + "' '" + dir + "/m.txt' '" + dir + "/out' 2> '" + dir + "/err'");
        EXPECT_EQ(rc, 1) << c.line;
        EXPECT_EQ(slurp(dir + "/err"), "demogen: " + dir + "/m.txt line 2: " + c.error + "\n") << c.line;
    }
    remove_tree(dir);
}

}  // namespace
