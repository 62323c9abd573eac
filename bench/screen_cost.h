// What it must cost, in bytes, to bring a terminal from one picture of the
// console to the next: the least possible for a terminal type, counted from
// its description.
//
// The model writes only the cells whose look changes, in reading order, and
// reaches each from where the cursor stands by the cheapest way the terminal
// offers: an absolute address, a column or row address, steps forward, back,
// up or down, a carriage return (with steps forward), home, or rewriting the
// unchanged cells in between (with their own renditions). A change of
// rendition is one combined SGR sequence where the terminal takes ANSI
// renditions, only the parts that change (a reset where something must be
// turned off). The rendition and the cursor carry over from one update to
// the next, nothing is reset at the end, and placing the cursor where the
// program wants it counts. Erasing, scrolling and inserting are left out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "console/console_backend.h"
#include "console/terminal/attr_map.h"

class LeastCost {
public:
    // Reads the terminal's description; false when it has none.
    bool load(const std::string& term);
    // The least bytes from before to after, the cursor to end at (x, y) on
    // the screen, 1-based. Carries the rendition and cursor on.
    size_t update(const Grid& before, const Grid& after, int cursor_x, int cursor_y);
    // Every cell written, from an unknown state.
    size_t full(const Grid& picture, int cursor_x, int cursor_y);

private:
    size_t move(int row, int col) const;
    size_t horizontal(int from, int to) const;
    size_t vertical(int from, int to) const;
    size_t rendition(const std::optional<TermAttr>& from, const TermAttr& to) const;
    size_t text(uint8_t ch) const;
    bool looks_same(const Cell& a, const Cell& b) const;

    ColorDepth depth_ = ColorDepth::None;
    bool ansi_ = false;
    std::string term_;
    int row_ = -1, col_ = -1;
    std::optional<TermAttr> attr_;
};
