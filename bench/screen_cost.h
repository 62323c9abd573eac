// What it must cost, in bytes, to bring a terminal from one picture of the
// console to the next: the least possible (each changed run of cells: one
// cursor move, the colour changes within it, the characters) and one full
// redraw of a picture (every row: one cursor move, colours, characters).
// Colours are counted as 16-colour SGR sequences, characters as UTF-8.
#pragma once

#include <cstddef>

#include "console/console_backend.h"

size_t LEAST_UPDATE_BYTES(const Grid& before, const Grid& after);
size_t FULL_REDRAW_BYTES(const Grid& picture);
// Number of runs of changed cells (one cursor move each).
size_t CHANGED_RUNS(const Grid& before, const Grid& after);
