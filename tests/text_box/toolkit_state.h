// Helpers of the toolkit's screen tests: a patterned screen to draw over, the
// comparison of two toolkit snapshots (support/toolkit_state.h), frames.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/console_backend.h"
#include "support/memory_backend.h"
#include "support/toolkit_state.h"
#include "text_box/text_box.h"

using namespace qv;

namespace toolkit_test {

// Every cell distinct enough that a cell put back in the wrong place shows.
inline void fill_pattern()
{
    std::array<uint8_t, 80 * 25 * 2> cells{};
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
            const size_t i = static_cast<size_t>((y * 80 + x) * 2);
            cells[i] = static_cast<uint8_t>('!' + (x * 7 + y * 3) % 90);
            cells[i + 1] = static_cast<uint8_t>(0x40 + (x + y) % 0x30);
        }
    PUTTEXT(1, 1, 80, 25, cells.data());
}

// The snapshot is the test support's one; these name it for the toolkit tests.
using State = ToolkitState;

inline State capture()
{
    return toolkit_state();
}

inline void expect_grid_equal(const Grid& expected, const Grid& actual)
{
    ToolkitState before{}, after{};
    before.grid = expected;
    after.grid = actual;
    EXPECT_EQ(toolkit_state_differences(before, after), "") << "cells changed";
}

// Screen cells, window, cursor and stack depths as before; the attribute too
// unless the caller expects it to be the text role.
inline void expect_same(const State& before, const State& after, bool attribute_too = true)
{
    ToolkitStateParts parts;
    parts.attribute = attribute_too;
    EXPECT_EQ(toolkit_state_differences(before, after, parts), "");
}

inline void expect_window(int left, int top, int right, int bottom)
{
    TextInfo ti{};
    GETTEXTINFO(&ti);
    EXPECT_EQ(ti.winleft, left);
    EXPECT_EQ(ti.wintop, top);
    EXPECT_EQ(ti.winright, right);
    EXPECT_EQ(ti.winbottom, bottom);
}

inline int current_attribute()
{
    TextInfo ti{};
    GETTEXTINFO(&ti);
    return ti.attribute;
}

inline uint8_t grid_ch(const Grid& g, int x, int y)
{
    return g[static_cast<size_t>((y - 1) * 80 + (x - 1))].ch;
}

inline uint8_t grid_attr(const Grid& g, int x, int y)
{
    return g[static_cast<size_t>((y - 1) * 80 + (x - 1))].attr;
}

// Text of row y, columns x1..x2, of a grid (plain bytes).
inline std::string grid_text(const Grid& g, int y, int x1, int x2)
{
    std::string out;
    for (int x = x1; x <= x2; ++x)
        out += static_cast<char>(grid_ch(g, x, y));
    return out;
}

// The frame of a box (left, top)-(right, bottom) in the grid, in one attribute.
inline void expect_frame(const Grid& g, int left, int top, int right, int bottom, int attr)
{
    EXPECT_EQ(grid_ch(g, left, top), 0xDA);
    EXPECT_EQ(grid_ch(g, right, top), 0xBF);
    EXPECT_EQ(grid_ch(g, left, bottom), 0xC0);
    EXPECT_EQ(grid_ch(g, right, bottom), 0xD9);
    for (int x = left + 1; x < right; ++x) {
        EXPECT_EQ(grid_ch(g, x, top), 0xC4) << "top edge at " << x;
        EXPECT_EQ(grid_ch(g, x, bottom), 0xC4) << "bottom edge at " << x;
    }
    for (int y = top + 1; y < bottom; ++y) {
        EXPECT_EQ(grid_ch(g, left, y), 0xB3) << "left edge at " << y;
        EXPECT_EQ(grid_ch(g, right, y), 0xB3) << "right edge at " << y;
    }
    for (int x = left; x <= right; ++x) {
        EXPECT_EQ(grid_attr(g, x, top), attr);
        EXPECT_EQ(grid_attr(g, x, bottom), attr);
    }
    for (int y = top; y <= bottom; ++y) {
        EXPECT_EQ(grid_attr(g, left, y), attr);
        EXPECT_EQ(grid_attr(g, right, y), attr);
    }
}

} // namespace toolkit_test
