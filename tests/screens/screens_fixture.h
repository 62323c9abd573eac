// Helpers for the editing-screen tests: a console backend that keeps a copy of
// the screen as it stood before each burst of keys (the screen after the
// previous burst was handled), and that can scribble a marker over the whole
// grid just before a chosen burst is handled, so a test sees exactly which
// cells the program drew for that burst.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "support/console_fixture.h"

constexpr uint8_t ATTR_TEXT = 0x07;
constexpr uint8_t ATTR_TITLE = 0x0F;
constexpr uint8_t ATTR_BOX = 0x03;
constexpr uint8_t ATTR_HIGHLIGHT = 0x70;

constexpr uint8_t MARKER_CH = 0x01;
constexpr uint8_t MARKER_ATTR = 0x5A;

class ProbeBackend : public MemoryBackend {
public:
    // snapshots[i]: the grid just before burst i was delivered.
    std::vector<Grid> snapshots;
    // Burst indices before whose handling the grid is covered with the marker.
    std::set<size_t> scribble_before;

    void fetch(KeyQueue& keys, bool wait) override
    {
        const size_t before = bursts_left();
        MemoryBackend::fetch(keys, wait);
        if (bursts_left() < before) {
            const size_t index = snapshots.size();
            snapshots.push_back(last_presented());
            if (scribble_before.count(index))
                scribble();
        }
    }

    static void scribble()
    {
        std::vector<uint8_t> cells(SCREEN_COLS * SCREEN_ROWS * 2);
        for (size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = MARKER_CH;
            cells[i + 1] = MARKER_ATTR;
        }
        PUTTEXT(1, 1, SCREEN_COLS, SCREEN_ROWS, cells.data());
    }
};

inline const Cell& AT(const Grid& g, int x, int y)
{
    return g[static_cast<size_t>((y - 1) * SCREEN_COLS + (x - 1))];
}

// Text of a row of a snapshot (code page 437 shown as UTF-8, like row_text).
std::string SNAPSHOT_ROW(const Grid& g, int y, int x1 = 1, int x2 = SCREEN_COLS);
// Whole snapshot as 25 lines, for failure messages.
std::string SNAPSHOT_DUMP(const Grid& g);
// Does any row of the snapshot contain the text?
bool SNAPSHOT_CONTAINS(const Grid& g, const std::string& text);

// The in-memory console with the probe installed in place of the fixture's own.
class ScreensTest : public ConsoleTest {
protected:
    void SetUp() override;
    void TearDown() override;
    ProbeBackend probe;
};

class ScreensDirTest : public ConsoleDirTest {
protected:
    void SetUp() override;
    void TearDown() override;
    ProbeBackend probe;
};
