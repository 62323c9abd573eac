// Helpers for the editing-screen tests: fixtures that keep a copy of the
// screen as it stood before each burst of keys (the screen after the previous
// burst was handled), and a marker to scribble over the whole grid just before
// a chosen burst is handled, so a test sees exactly which cells the program
// drew for that burst.
#pragma once

#include <string>
#include <vector>

#include "support/console_fixture.h"

namespace qv {

constexpr uint8_t ATTR_TEXT = 0x07;
constexpr uint8_t ATTR_TITLE = 0x0F;
constexpr uint8_t ATTR_BOX = 0x03;
constexpr uint8_t ATTR_HIGHLIGHT = 0x70;

constexpr uint8_t MARKER_CH = 0x01;
constexpr uint8_t MARKER_ATTR = 0x5A;

// Covers the whole grid with the marker (as an action of on_burst: just
// before a chosen burst is handled, so the test sees which cells it drew).
inline void scribble()
{
    std::vector<uint8_t> cells(SCREEN_COLS * SCREEN_ROWS * 2);
    for (size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = MARKER_CH;
        cells[i + 1] = MARKER_ATTR;
    }
    PUTTEXT(1, 1, SCREEN_COLS, SCREEN_ROWS, cells.data());
}

inline const Cell& at(const Grid& g, int x, int y)
{
    return g[static_cast<size_t>((y - 1) * SCREEN_COLS + (x - 1))];
}

// Text of a row of a snapshot (code page 437 shown as UTF-8, like row_text).
std::string snapshot_row(const Grid& g, int y, int x1 = 1, int x2 = SCREEN_COLS);
// Whole snapshot as 25 lines, for failure messages.
std::string snapshot_dump(const Grid& g);
// Does any row of the snapshot contain the text?
bool snapshot_contains(const Grid& g, const std::string& text);

// The in-memory console installed in place of the fixture's own, keeping
// the screen as it stood before each burst.
class ScreensTest : public ConsoleTest {
protected:
    void SetUp() override;
    void TearDown() override;
    MemoryBackend probe;
    std::vector<Grid> snapshots; // [i]: the grid just before burst i was delivered
};

class ScreensDirTest : public ConsoleDirTest {
protected:
    void SetUp() override;
    void TearDown() override;
    MemoryBackend probe;
    std::vector<Grid> snapshots;
};

} // namespace qv
