// What turns "these cells changed, the cursor goes here" into bytes for the
// terminal. Two writers stand behind this interface: our own, which picks
// every byte from the terminal's description, and one on ncurses, kept as
// a fallback. Neither tracks changes: the presenter hands over what the
// terminal shows, what it should show and the runs of cells that differ.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/console.h"
#include "console/terminal/attr_map.h"

namespace qv {

// The whole terminal as the program wants it shown: rows x cols cells (the
// console's grid centred in it, or the request to enlarge it), and the cursor.
struct TermScreen {
    int rows = 0, cols = 0;
    std::vector<Cell> cells;            // row-major
    int cursor_row = 0, cursor_col = 0; // 0-based
    bool cursor_visible = true;
    const Cell& at(int row, int col) const
    {
        return cells[static_cast<size_t>(row) * static_cast<size_t>(cols) +
                     static_cast<size_t>(col)];
    }
};

// Does row `row` show alike on two screens of one size? (Compared as bytes:
// most rows of an update have not changed.)
inline bool same_row(const TermScreen& a, const TermScreen& b, int row)
{
    static_assert(sizeof(Cell) == 2, "a cell is its two bytes");
    const size_t at = static_cast<size_t>(row) * static_cast<size_t>(a.cols);
    return std::memcmp(&a.cells[at], &b.cells[at], static_cast<size_t>(a.cols) * sizeof(Cell)) == 0;
}

// One run of changed cells in a row: columns first .. last, inclusive.
struct ChangedRun {
    int row, first, last;
};

struct WriterOptions {
    std::string term;
    bool utf8 = true;
    bool colours = true; // false: draw as on a terminal without colours
};

class ScreenWriter {
public:
    virtual ~ScreenWriter() = default;
    // Looks up the terminal; false, with a reason, when it cannot be used.
    virtual bool open(const WriterOptions& options, std::string* error) = 0;
    // Takes the screen over (alternate screen, keypad mode) and clears it;
    // what it shows is unknown from here on. At the start and on continuing.
    virtual void enter() = 0;
    // Gives the screen back: normal attributes, the cursor shown, the normal
    // screen. Before stopping and at the end.
    virtual void leave() = 0;
    // The same bytes as leave(), for the handler of a signal that ends the
    // program.
    virtual std::string leave_bytes() const = 0;
    // Clears the terminal after leave() at the normal end.
    virtual void clear_after_leave() = 0;
    // The terminal's size changed; the next update repaints it whole.
    virtual void resize(int rows, int cols) = 0;
    // Brings the terminal from showing before to showing screen (runs: the
    // cells that differ) and places the cursor. whole: the screen's content
    // is unknown (cleared first).
    virtual void update(const TermScreen& before, const TermScreen& screen,
                        const std::vector<ChangedRun>& runs, bool whole) = 0;
    // Does the writer hand over its bytes, so that they can be counted and
    // an update's size known beforehand? (Ours does; ncurses writes its own.)
    virtual bool counts_bytes() const { return false; }
    // The bytes update(before, screen, ..., whole) would send now, sending
    // nothing and changing nothing (0 where the bytes are not counted).
    virtual size_t update_size(const TermScreen& /*before*/, const TermScreen& /*screen*/,
                               bool /*whole*/) const
    {
        return 0;
    }
    // The changed cells in the order update(before, screen, ..., false)
    // would write them now, as runs of one row each written left to right
    // (empty: not known; reading order will do).
    virtual std::vector<ChangedRun> write_order(const TermScreen& /*before*/,
                                                const TermScreen& /*screen*/) const
    {
        return {};
    }
    // The bytes of the updates so far, for the terminal layer to write (a
    // writer that writes for itself gives none).
    virtual std::string take_output() { return {}; }
    virtual void bell() = 0;
    // Asks the terminal to grow to rows x cols where it understands the
    // request; false when it does not.
    virtual bool request_size(int rows, int cols) = 0;
    virtual void close() = 0;
    virtual ColorDepth depth() const = 0;
};

std::unique_ptr<ScreenWriter> make_own_writer();
std::unique_ptr<ScreenWriter> make_curses_writer();

// Does a terminal of this TERM understand the xterm window-size request
// (CSI 8 ; rows ; cols t)? The xterm family does.
bool term_resizes_on_request(const char* term);
// The letter by which the alternate character set names a glyph (0: none).
char acs_letter(AltGlyph glyph);
// The colour depth to draw with: None when NO_COLOR is set to a non-empty
// value, otherwise what the terminal offers.
ColorDepth choose_depth(int colours, bool can_colour, const char* no_color);

} // namespace qv
