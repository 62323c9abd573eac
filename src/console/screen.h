// The screen both sides of the console share: its size and its cells. Kept
// apart from console.h so that the terminal backend, whose curses headers
// clash with the console's names, can include it too.
#pragma once

#include <array>
#include <cstdint>

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;

// A code page 437 character and its attribute byte (bits 0-3 foreground,
// 4-6 background, 7 blink).
struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 7;
    bool operator==(const Cell&) const = default;
};
using Grid = std::array<Cell, SCREEN_COLS * SCREEN_ROWS>; // row-major, row 0 first
