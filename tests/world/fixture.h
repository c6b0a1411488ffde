// A small world for the world-model tests: sprites, sequences, tiles, character templates and a
// 40 x 30 map, with panics turned into exceptions and the boot log readable.
#pragma once

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

#include "resources/resources.h"
#include "support/support.h"
#include "tests/common/stops.h"
#include "world/object.h"
#include "world/world.h"

using Fatal = edtest::Stop;

// Tile numbers of the fixture.
enum { T_GRASS = 0, T_WALL = 1, T_WATER = 2 };

// Sequence numbers of the fixture (one frame each; the sprite sizes are in fixture.cpp).
enum { S_SMALL = 0, S_SMALL2, S_WIDE, S_TALL, S_BIG };

class World : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The boot log written since SetUp (or since the last call with clear = true).
    std::string log(bool clear = false);
    std::string previousLog();
    // A new object of template `type` standing on (x, y) (off the map: left on the anchor chain).
    OBJECT* make(const char* type, int x, int y);
    // A new object of template `type` inside `container`.
    OBJECT* inside(const char* type, OBJECT* container);
    // The objects of square (x, y), in chain order.
    std::vector<OBJECT*> chain(int x, int y);
    std::vector<OBJECT*> chainof(OBJECT* head);
    // Count of MasterList nodes; checks the list's links both ways on the way.
    int masterCount();

    OBJECT* tmpl(const char* name);
    void setTile(int x, int y, int tile) { curmap->tiles[x + ytab[y]] = (uint16_t)tile; }

    // Runs `body` and returns the fatal exit it ended in (fails the test when it returned). The
    // boot log starts again afterwards.
    Fatal fatal(const std::function<void()>& body);

    std::string logpath;
};

