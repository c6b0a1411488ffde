/*
 * Sets up each undo test on its own demo copy and returns map files as bytes keyed by extension,
 * for comparing whole saves.
 */
#include "tests/editor_undo/fixture.h"

#include "mapfiles/mapfiles.h"
#include "tests/common/files.h"

void UndoTest::SetUp() {
    ASSERT_NO_FATAL_FAILURE(EditorTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(copy_demo("ed_undo"));
    ASSERT_NO_FATAL_FAILURE(load_demo());
    watch_undo();
}

std::map<std::string, std::string> UndoTest::originals() const {
    std::map<std::string, std::string> files;
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"})
        files[ext] = edtest::read_file(scratch.path + "/demo/demo0001" + ext);
    return files;
}

std::map<std::string, std::string> UndoTest::save9() {
    std::map<std::string, std::string> files;
    // EXPECT because gtest's ASSERT macros need a function returning void; after a failed save the
    // files are still read.
    EXPECT_EQ(SaveMapFiles(9), 1);
    for (const char* ext : {".map", ".mz1", ".mz2", ".mz3"})
        files[ext] = edtest::read_file(scratch.path + "/demo/demo0009" + ext);
    return files;
}
