// Fixture of the undo tests: the demo project copied to a scratch directory and its map 1 loaded
// with the demo's real resources and scripts, the view canvases as memory bitmaps, the toolkit
// started, the history watching; keys for the dialogs typed through the keyboard hooks. Saving
// writes map 9 beside map 1, so map 1's files stay the originals.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

struct OBJECT;

class UndoTest : public ::testing::Test {
public:
    // The four files of map 1 (the originals) and of map 9 after SaveMapFiles(9).
    std::map<std::string, std::string> originals() const;
    std::map<std::string, std::string> save9();

protected:
    void SetUp() override;
    void TearDown() override;

    // Keys the drawn dialogs read from now on (readkey values).
    void type(const std::vector<int>& keys);
    static std::vector<int> text_then_enter(const std::string& text);

    // The demo's resources and map 1 loaded afresh (the world before forgotten).
    void load_demo();

    std::string dir;   // the scratch directory holding demo/
    std::string cwd;
};
