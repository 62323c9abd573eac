#include "screen_cost.h"

#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/cp437.h"

namespace {

size_t cursor_move_bytes(int row, int col)
{
    char buf[32];
    return static_cast<size_t>(std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row, col));
}

// Bytes of one SGR that changes the attribute from `from` (-1: unknown) to `to`:
// only the parts that differ, each as two digits ("3f", "9f", "4b").
size_t sgr_bytes(int from, int to)
{
    if (from == to)
        return 0;
    int parts = 0;
    if (from < 0 || (from & 15) != (to & 15))
        ++parts;
    if (from < 0 || ((from >> 4) & 7) != ((to >> 4) & 7))
        ++parts;
    if (parts == 0)
        return 0;   // only the blink bit differs, which nothing shows
    return 3 + 2 * static_cast<size_t>(parts) + static_cast<size_t>(parts - 1);
}

size_t char_bytes(uint8_t ch)
{
    return ch == 0 ? 1 : cp437_utf8(ch).size();
}

const Cell& at(const Grid& g, int x, int y)
{
    return g[static_cast<size_t>(y * SCREEN_COLS + x)];
}

bool changed(const Grid& a, const Grid& b, int x, int y)
{
    const Cell& p = at(a, x, y);
    const Cell& q = at(b, x, y);
    if (p.ch != q.ch)
        return true;
    // A blank shows only its background.
    if (p.ch == ' ' || p.ch == 0)
        return ((p.attr >> 4) & 7) != ((q.attr >> 4) & 7);
    return (p.attr & 0x7f) != (q.attr & 0x7f);
}

}  // namespace

size_t CHANGED_RUNS(const Grid& before, const Grid& after)
{
    size_t runs = 0;
    for (int y = 0; y < SCREEN_ROWS; ++y) {
        bool in_run = false;
        for (int x = 0; x < SCREEN_COLS; ++x) {
            const bool c = changed(before, after, x, y);
            if (c && !in_run)
                ++runs;
            in_run = c;
        }
    }
    return runs;
}

size_t LEAST_UPDATE_BYTES(const Grid& before, const Grid& after)
{
    size_t bytes = 0;
    int attr = -1;
    for (int y = 0; y < SCREEN_ROWS; ++y) {
        bool in_run = false;
        for (int x = 0; x < SCREEN_COLS; ++x) {
            if (!changed(before, after, x, y)) {
                in_run = false;
                continue;
            }
            if (!in_run)
                bytes += cursor_move_bytes(y + 1, x + 1);
            in_run = true;
            const Cell& c = at(after, x, y);
            bytes += sgr_bytes(attr, c.attr);
            attr = c.attr;
            bytes += char_bytes(c.ch);
        }
    }
    return bytes;
}

size_t FULL_REDRAW_BYTES(const Grid& picture)
{
    size_t bytes = 0;
    int attr = -1;
    for (int y = 0; y < SCREEN_ROWS; ++y) {
        bytes += cursor_move_bytes(y + 1, 1);
        for (int x = 0; x < SCREEN_COLS; ++x) {
            const Cell& c = at(picture, x, y);
            bytes += sgr_bytes(attr, c.attr);
            attr = c.attr;
            bytes += char_bytes(c.ch);
        }
    }
    return bytes;
}
