// A snapshot of everything a temporary box, list or message must leave as it
// found it: the screen's cells, the active window, the cursor, the current
// attribute and the depths of the toolkit's three stacks. The tests, and the
// fuzz harness after every restore, compare two snapshots.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/console_backend.h"

namespace qv {

struct ToolkitState {
    Grid grid;
    TextInfo info; // window edges, attribute, cursor within the window
    int x, y;      // WHEREX, WHEREY
    int16_t text_depth, cursor_depth, window_depth;
};

ToolkitState toolkit_state();

// Which parts of two snapshots are compared.
struct ToolkitStateParts {
    bool cells = true;     // every cell of the screen, character and attribute
    bool attribute = true; // the current attribute
    bool depths = true;    // the text, cursor and window stack depths
    // The window and the cursor are always compared.
};

// What differs between before and after, one phrase per difference ("window
// 3,2-78,24, was 1,1-80,25"; at most five cells are named); empty when
// nothing does.
std::string toolkit_state_differences(const ToolkitState& before, const ToolkitState& after,
                                      ToolkitStateParts parts = {});

} // namespace qv
