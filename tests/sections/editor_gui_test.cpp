// The real editor in Xvfb on a copy of the demo project: the function listing, a script error's
// report and key wait, and start-up past the binding of the templates' functions.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace {

class EditorScripts : public edh::GuiTest {
protected:
    // The demo project copied to work/demo, run with "-project demo" from work.
    void SetUp() override {
        GuiTest::SetUp();
        make_project("demo");
        fs::copy(ED_SOURCE_DIR "/demo", fs::path(work) / "demo",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    std::string read(const std::string& rel) {
        std::ifstream f(fs::path(work) / rel, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // The functions the demo's script files declare, one per line, in file order.
    std::string declared() {
        std::string list;
        for (const char* f : {"demo/scripts/system.pe", "demo/scripts/people.pe", "demo/scripts/items.pe"}) {
            std::istringstream text(read(f));
            for (std::string line; std::getline(text, line);) {
                std::istringstream s(line);
                std::string word, name;
                if (s >> word >> name && word == "function") list += name + "\n";
            }
        }
        return list;
    }
};

}  // namespace

TEST_F(EditorScripts, ShowfuncsWritesTheListInOrderAndExits) {
    start_ed({"-vx", "-showfuncs"});
    EXPECT_EQ(wait_exit(30), 1);
    EXPECT_NE(out().find("Function names written to funcs.txt as requested.\n"), std::string::npos) << out();
    std::string list = read("funcs.txt");
    EXPECT_FALSE(list.empty());
    EXPECT_EQ(list, declared());
}

TEST_F(EditorScripts, AScriptErrorIsReportedAndWaitsForAKey) {
    {
        std::ofstream f(fs::path(work) / "demo/scripts/items.pe", std::ios::app);
        f << "\nfunction broken\n    fly to the moon\nend\n";
    }
    int line = 0;
    {
        std::istringstream text(read("demo/scripts/items.pe"));
        int n = 0;
        for (std::string l; std::getline(text, l);) {
            n++;
            if (l.find("fly to the moon") != std::string::npos) line = n;
        }
    }
    start_ed({"-vx"});
    ASSERT_TRUE(wait_window(30));
    ASSERT_TRUE(wait_log("Press a key to exit", 30)) << boot_log();
    EXPECT_TRUE(running());  // waiting for the key
    key("space");
    EXPECT_EQ(wait_exit(20), 1);
    std::string o = boot_log();  // the report went to the console and the log
    EXPECT_NE(o.find("Error in SCRIPTS/ITEMS.PE at line " + std::to_string(line) + ":\nUnknown command\n"),
              std::string::npos)
        << o;
    char listed[64];
    snprintf(listed, sizeof listed, "%6d: fly to the moon \n", line);
    EXPECT_NE(o.find(listed), std::string::npos) << o;
    EXPECT_NE(o.find("\nfly\n"), std::string::npos);
    EXPECT_EQ(boot_log().find("VRM fixups"), std::string::npos);
}

TEST_F(EditorScripts, StartUpBindsTheTemplatesAndGoesOnToTheMap) {
    start_ed({"-vx"});
    ASSERT_TRUE(wait_log("Load Map", 30)) << boot_log();
    std::string log = boot_log();
    size_t fixups = log.find("VRM fixups\n");
    ASSERT_NE(fixups, std::string::npos);
    EXPECT_LT(log.find("  Compilation finished.\n"), fixups);
    EXPECT_EQ(log.find("BUG:"), std::string::npos) << log;
    EXPECT_EQ(log.find("Did not find system function"), std::string::npos);
}
