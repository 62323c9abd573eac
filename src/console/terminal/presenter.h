// The presenter: what the terminal should show, free of curses. It centres
// the console's 80 x 25 grid in the terminal, puts up the request to enlarge
// a terminal that is too small, tracks what the terminal shows, and hands
// the writer only the cells that changed.
#pragma once

#include <functional>
#include <cstdint>
#include <vector>

#include "console/console.h"
#include "console/terminal/writer.h"

namespace qv {

class Presenter {
public:
    // The terminal's size; the next draw repaints everything.
    void set_size(int rows, int cols);
    // What the terminal shows is unknown (after continuing, or at the start).
    void invalidate() { whole_ = true; }
    void set_grid(const Grid& grid, int cursor_x, int cursor_y);
    bool fits() const { return rows_ >= SCREEN_ROWS && cols_ >= SCREEN_COLS; }
    // Has anything of the program's own screen been on the terminal?
    bool shown_ever() const { return shown_ever_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // The cell of the grid that terminal column col, row row (1-based) shows:
    // false in the margins around the centred grid and while the request
    // to enlarge the terminal stands in its place.
    bool grid_cell(int col, int row, int* x, int* y) const;
    // Builds the wanted screen and writes what differs from the shown one;
    // whether anything did (a cell, the cursor or its visibility).
    //
    // budget (bytes, 0: none): on a slow line, a change whose bytes exceed
    // it goes out in slices. A slice is the screen shown with only the first
    // cells of the change (reading order) taken from the wanted one, as
    // many as the writer's bytes for them fit the budget (at least one),
    // and the cursor just after the last; the cells that have differed from
    // what the terminal shows the longest come first, and those of one age
    // in the order the writer would write them. pending() then says that more is
    // left, and the next draw goes on towards the picture wanted by then.
    // The slice that completes the picture places the cursor and sets its
    // visibility. Whole screens, and writers whose bytes are not counted,
    // are not sliced.
    bool draw(ScreenWriter& writer, size_t budget = 0);
    // Is the picture wanted at the last draw not yet all on the terminal?
    bool pending() const { return pending_; }
    // The screen as it was last handed to the writer (for tests).
    const TermScreen& shown() const { return shown_; }
    // The changed runs between two screens of one size (exposed for tests).
    static std::vector<ChangedRun> changes(const TermScreen& before, const TermScreen& after);

private:
    void build(TermScreen& out) const;
    TermScreen slice(const TermScreen& want, const std::vector<ChangedRun>& runs,
                     size_t cells) const;
    std::vector<ChangedRun> ordered(const ScreenWriter& writer, const TermScreen& want,
                                    const std::vector<ChangedRun>& runs) const;
    size_t cut(const TermScreen& want, const std::vector<ChangedRun>& runs, size_t good,
               size_t budget, const std::function<bool(size_t, size_t)>& fits) const;
    int rows_ = SCREEN_ROWS, cols_ = SCREEN_COLS;
    Grid grid_{};
    bool have_grid_ = false;
    int cursor_x_ = 1, cursor_y_ = 1;
    bool whole_ = true;
    bool shown_ever_ = false;
    bool pending_ = false;
    TermScreen shown_;
    // For each cell that differs from shown_, the draw since which it has
    // (0: it does not); draws_ counts the draws.
    std::vector<uint32_t> since_;
    // The cells of the last picture that reached the terminal whole.
    std::vector<Cell> complete_;
    uint32_t draws_ = 0;
    // The order the slices of the picture order_for_ follow, worked out
    // when it was first wanted.
    std::vector<ChangedRun> order_;
    TermScreen order_for_;
};

} // namespace qv
