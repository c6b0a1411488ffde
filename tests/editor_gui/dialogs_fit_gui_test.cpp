// Dialogs of the real editor fit the screen and show every row: the type chooser over a template
// name of 31 characters stays inside 640 x 480 with its prompt drawn, and the kit's list (the tag
// list) outlines its chosen first row without covering the row's letters.
#include <cctype>
#include <fstream>

#include "tests/editor_gui/fixture.h"

using namespace edgui;

namespace {

class DialogsFitGui : public EditorGui {
protected:
    // Rows of the screenshot between y0 and y1 whose pixels from x0 to x1 alternate black and
    // white: the dotted outline the kit's list draws around its chosen row.
    std::vector<int> dotted_rows(const edh::Image& img, int x0, int x1, int y0, int y1) {
        std::vector<int> rows;
        for (int yy = y0; yy <= y1; yy++) {
            bool dotted = true;
            for (int xx = x0; xx < x1 && dotted; xx++) {
                edh::Rgb a = pixel(img, xx, yy), b = pixel(img, xx + 1, yy);
                bool bw = (a.r + a.g + a.b == 0 || a.r + a.g + a.b == 765);
                dotted = bw && (a.r != b.r);
            }
            if (dotted) rows.push_back(yy);
        }
        return rows;
    }
};

TEST_F(DialogsFitGui, TheTypeChooserOverALongNameFitsTheScreen) {
    const std::string longname = "barrel_of_the_old_miller_of_kob";  // 31 characters
    ASSERT_EQ(longname.size(), 31u);
    std::ofstream(work + "/demo/resource.txt", std::ios::app)
        << "\nname " << longname << "\n    up barrel\n    down barrel\n    left barrel\n    right barrel\n"
        << "    description \"A barrel with a long name\"\n";
    start_editor();
    ASSERT_TRUE(changes([&] { key("3"); }, 290, 250, 350, 220)) << "no Objects mode";
    edh::Image before = screenshot();
    // "New Item" opens the type chooser for the new object.
    ASSERT_TRUE(click_opens_dialog(300 + 30, 400 + 10)) << "no type chooser";
    edh::Image shown = screenshot();
    // The screen's edges are untouched: the dialog lies inside them.
    int edge_changed = 0, face = 0, ink = 0;
    for (int yy = 100; yy < 380; yy++)
        for (int xx : {0, 1, 638, 639}) {
            edh::Rgb a = pixel(shown, xx, yy), b = pixel(before, xx, yy);
            edge_changed += a.r != b.r || a.g != b.g || a.b != b.b;
        }
    EXPECT_EQ(edge_changed, 0) << "the chooser reaches over the screen's edge";
    // Its prompt is drawn: white letters on the grey face, in the prompt's line at the top of the
    // dialog (the dialog is 277 pixels high, centred: its top at 101, the prompt 8 lower).
    for (int yy = 109; yy < 117; yy++)
        for (int xx = 20; xx < 620; xx++) {
            edh::Rgb a = pixel(shown, xx, yy);
            face += a.r == 160 && a.g == 160 && a.b == 160;
            ink += a.r + a.g + a.b == 765;
        }
    EXPECT_GT(face, 1000) << "no dialog face in the prompt's line";
    EXPECT_GT(ink, 40) << "no prompt drawn";
    // The long name can be chosen whole.
    type(longname);
    answer("Return");
    save();
    std::string mz1 = slurp(demo + "0001.mz1");
    for (char& c : mz1) c = (char)tolower((unsigned char)c);
    EXPECT_NE(mz1.find("\t\ttype " + longname + "\n"), std::string::npos);
    quit("Escape");
}

TEST_F(DialogsFitGui, TheChosenFirstRowOfAKitListKeepsItsLetters) {
    start_editor();
    ASSERT_TRUE(changes([&] { key("3"); }, 290, 250, 350, 220)) << "no Objects mode";
    // "Show tags": the wide kit list, its list box at (139, 177), the first entry chosen.
    ASSERT_TRUE(click_opens_dialog(300 + 30, 432 + 10)) << "no tag list";
    edh::Image img = screenshot();
    std::vector<int> rows = dotted_rows(img, 150, 380, 178, 210);
    ASSERT_GE(rows.size(), 2u) << "no outline around the chosen row";
    // The outline's top and bottom lines leave the 8 pixel rows of the letters between them.
    // (The list box's own outline may lie right above the row's: the top line is the last of the
    // first run of dotted rows.)
    size_t k = 0;
    while (k + 1 < rows.size() && rows[k + 1] == rows[k] + 1) k++;
    int top = rows[k], bottom = k + 1 < rows.size() ? rows[k + 1] : -1;
    ASSERT_GT(bottom, 0);
    EXPECT_GE(bottom - top - 1, 8) << "outline at " << top << " and " << bottom;
    answer("Escape");
    quit("Escape");
}

}  // namespace
