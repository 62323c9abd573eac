#include "console/terminal/presenter.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace qv {

namespace {

constexpr uint8_t REQUEST_ATTR = 0x07;

void put_text(TermScreen& s, int row, const char* text)
{
    if (row < 0 || row >= s.rows)
        return;
    const int len = static_cast<int>(std::strlen(text));
    // Text wider than the terminal starts at column 0 and is cut at the right edge by the loop
    // below.
    const int x = s.cols > len ? (s.cols - len) / 2 : 0;
    for (int i = 0; i < len && x + i < s.cols; ++i)
        s.cells[static_cast<size_t>(row) * static_cast<size_t>(s.cols) +
                static_cast<size_t>(x + i)] = Cell{static_cast<uint8_t>(text[i]), REQUEST_ATTR};
}

} // namespace

void Presenter::set_size(int rows, int cols)
{
    // At least one row and column, so that the cell array is never empty and a full-row run never
    // ends at column -1.
    rows_ = rows < 1 ? 1 : rows;
    cols_ = cols < 1 ? 1 : cols;
    whole_ = true;
}

void Presenter::set_grid(const Grid& grid, int cursor_x, int cursor_y)
{
    grid_ = grid;
    have_grid_ = true;
    cursor_x_ = cursor_x;
    cursor_y_ = cursor_y;
}

void Presenter::build(TermScreen& s) const
{
    s.rows = rows_;
    s.cols = cols_;
    s.cells.assign(static_cast<size_t>(rows_) * static_cast<size_t>(cols_),
                   Cell{' ', REQUEST_ATTR});
    if (!fits()) {
        char line1[64], line2[64];
        std::snprintf(line1, sizeof line1, "Please make the terminal at least %d x %d.",
                      SCREEN_COLS, SCREEN_ROWS);
        std::snprintf(line2, sizeof line2, "It is now %d x %d.", cols_, rows_);
        const char* const lines[3] = {line1, line2, "Press Esc to leave."};
        // Leaving is offered only while nothing of the program has been shown.
        const int count = shown_ever_ ? 2 : 3;
        // With 24 rows the lines start at row 11; with one row the result would be -1, so it
        // becomes 0 and put_text drops the lines that fall below the screen.
        const int y = rows_ / 2 - 1 < 0 ? 0 : rows_ / 2 - 1;
        for (int i = 0; i < count; ++i)
            put_text(s, y + i, lines[i]);
        s.cursor_row = 0;
        s.cursor_col = 0;
        s.cursor_visible = false;
        return;
    }
    // A terminal of 100 x 30 gives ox 10 and oy 2. An odd spare column or row goes to the right or
    // the bottom.
    const int ox = (cols_ - SCREEN_COLS) / 2;
    const int oy = (rows_ - SCREEN_ROWS) / 2;
    if (have_grid_)
        for (int y = 0; y < SCREEN_ROWS; ++y)
            for (int x = 0; x < SCREEN_COLS; ++x)
                s.cells[static_cast<size_t>(oy + y) * static_cast<size_t>(cols_) +
                        static_cast<size_t>(ox + x)] =
                    grid_[static_cast<size_t>(y * SCREEN_COLS + x)];
    const int cx = cursor_x_ < 1 ? 1 : cursor_x_ > SCREEN_COLS ? SCREEN_COLS : cursor_x_;
    const int cy = cursor_y_ < 1 ? 1 : cursor_y_ > SCREEN_ROWS ? SCREEN_ROWS : cursor_y_;
    // The grid's cursor counts from 1 and the screen's from 0, hence the -1.
    s.cursor_row = oy + cy - 1;
    s.cursor_col = ox + cx - 1;
    s.cursor_visible = true;
}

bool Presenter::grid_cell(int col, int row, int* x, int* y) const
{
    if (!fits())
        return false;
    // Both col and gx count from 1, so only the margin is taken off: in 100 columns, column 11 is
    // grid column 1.
    const int gx = col - (cols_ - SCREEN_COLS) / 2;
    const int gy = row - (rows_ - SCREEN_ROWS) / 2;
    if (gx < 1 || gx > SCREEN_COLS || gy < 1 || gy > SCREEN_ROWS)
        return false;
    *x = gx;
    *y = gy;
    return true;
}

std::vector<ChangedRun> Presenter::changes(const TermScreen& before, const TermScreen& after)
{
    std::vector<ChangedRun> runs;
    for (int r = 0; r < after.rows; ++r) {
        if (same_row(before, after, r))
            continue;
        int first = -1;
        for (int c = 0; c <= after.cols; ++c) {
            const bool changed = c < after.cols && !(before.at(r, c) == after.at(r, c));
            if (changed && first < 0)
                first = c;
            if (!changed && first >= 0) {
                runs.push_back({r, first, c - 1});
                first = -1;
            }
        }
    }
    return runs;
}

// The screen shown with the first `cells` cells of the runs taken from want,
// the cursor just after the last of them (on it at the end of a row).
TermScreen Presenter::slice(const TermScreen& want, const std::vector<ChangedRun>& runs,
                            size_t cells) const
{
    TermScreen mid = shown_;
    size_t left = cells;
    for (const ChangedRun& run : runs) {
        for (int c = run.first; c <= run.last && left > 0; ++c, --left) {
            const size_t at = static_cast<size_t>(run.row) * static_cast<size_t>(mid.cols) +
                              static_cast<size_t>(c);
            mid.cells[at] = want.cells[at];
            mid.cursor_row = run.row;
            mid.cursor_col = c + 1 < mid.cols ? c + 1 : c;
        }
        if (left == 0)
            break;
    }
    return mid;
}

namespace {

// The cell of want that the n-th changed cell (0-based, reading order) is.
struct Place {
    int row, col;
};
std::vector<Place> places_of(const std::vector<ChangedRun>& runs)
{
    std::vector<Place> places;
    for (const ChangedRun& run : runs)
        for (int c = run.first; c <= run.last; ++c)
            places.push_back({run.row, c});
    return places;
}

} // namespace

// Where a slice of `good` cells (the most that fit) best ends. Not inside a
// run of equal cells: the writer sends such a run as one glyph and a repeat,
// or one erase, and cut in two it costs that twice. So the slice ends before
// the run where something comes before it in the slice; where the slice is
// all inside one run, it takes the whole run, if that fits twice the budget
// (a repeat or an erase is one sequence, the unit the line may carry whole).
size_t Presenter::cut(const TermScreen& want, const std::vector<ChangedRun>& runs, size_t good,
                      size_t budget, const std::function<bool(size_t, size_t)>& fits) const
{
    const std::vector<Place> places = places_of(runs);
    if (good >= places.size())
        return good;
    const auto same = [&](size_t a, size_t b) { // changed cells a and a + 1 = b
        return places[a].row == places[b].row && places[a].col + 1 == places[b].col &&
               want.at(places[a].row, places[a].col) == want.at(places[b].row, places[b].col);
    };
    if (!same(good - 1, good))
        return good;         // the slice ends where a run does
    size_t start = good - 1; // the run the cut falls in starts here
    while (start > 0 && same(start - 1, start))
        --start;
    if (start > 0)
        return start;
    size_t end = good; // ... and ends before this one
    while (end < places.size() && same(end - 1, end))
        ++end;
    return fits(end, 2 * budget) ? end : good;
}

// The changed cells in the order the slices take them: the oldest
// differences first (a stable sort keeps the writer's order among those of
// one age), so that a picture that replaces one not yet all shown puts what
// is left of the older change before its own and the terminal falls no
// further behind, whichever way the changes move; among those of one age,
// the order the writer would write them in (cells it leaves out last).
std::vector<ChangedRun> Presenter::ordered(const ScreenWriter& writer, const TermScreen& want,
                                           const std::vector<ChangedRun>& runs) const
{
    std::vector<ChangedRun> order = writer.write_order(shown_, want);
    const auto at = [&](int row, int col) {
        return static_cast<size_t>(row) * static_cast<size_t>(want.cols) + static_cast<size_t>(col);
    };
    std::vector<bool> listed(want.cells.size(), false);
    for (const ChangedRun& run : order)
        for (int c = run.first; c <= run.last; ++c)
            listed[at(run.row, c)] = true;
    for (const ChangedRun& run : runs)
        for (int c = run.first; c <= run.last; ++c)
            if (!listed[at(run.row, c)])
                order.push_back({run.row, c, c});
    // A cell that goes back to what the last complete picture showed there
    // undoes part of a picture that was given up half-written: those come
    // first, so that the terminal shows a picture whole again soonest (a
    // held key would otherwise leave a trail of half-drawn rows, each to be
    // undone after the last key).
    const bool known = complete_.size() == want.cells.size();
    std::vector<std::pair<uint64_t, ChangedRun>> aged;
    for (const ChangedRun& run : order)
        for (int c = run.first; c <= run.last; ++c) {
            const size_t i = at(run.row, c);
            const bool undo = known && want.cells[i] == complete_[i];
            const uint64_t a = (undo ? 0 : uint64_t{1} << 32) | since_[i];
            if (c > run.first && aged.back().first == a)
                aged.back().second.last = c;
            else
                aged.push_back({a, {run.row, c, c}});
        }
    std::stable_sort(aged.begin(), aged.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    order.clear();
    for (const auto& a : aged)
        order.push_back(a.second);
    return order;
}

bool Presenter::draw(ScreenWriter& writer, size_t budget)
{
    TermScreen want;
    build(want);
    const bool whole = whole_ || shown_.rows != want.rows || shown_.cols != want.cols;
    std::vector<ChangedRun> runs;
    if (whole) {
        for (int r = 0; r < want.rows; ++r)
            runs.push_back({r, 0, want.cols - 1});
    } else {
        runs = changes(shown_, want);
    }
    if (fits() && have_grid_)
        shown_ever_ = true;
    whole_ = false;
    // Since when each cell has differed.
    ++draws_;
    if (!whole)
        for (const ChangedRun& run : runs)
            for (int c = run.first; c <= run.last; ++c) {
                uint32_t& since =
                    since_[static_cast<size_t>(run.row) * static_cast<size_t>(want.cols) +
                           static_cast<size_t>(c)];
                if (since == 0)
                    since = draws_;
            }
    size_t cells = 0;
    for (const ChangedRun& run : runs)
        cells += static_cast<size_t>(run.last - run.first + 1);
    // A change too large for the budget: the most cells whose bytes fit it
    // (the bytes grow with the cells, if not strictly: doubling, then
    // halving the gap, finds a count that fits), at least one. The whole
    // change is sized only where doubling reaches it, so that a large one
    // costs the writer's search over all its cells once, not per slice.
    if (!whole && budget > 0 && cells > 1 && writer.counts_bytes()) {
        // The slices follow the order the writer would write the change in
        // (so that together they cost what the update whole would), worked
        // out once for each picture and followed slice after slice.
        // What is left of it: all that still differs, or (a picture not
        // seen before, or one shown whole meanwhile) the order anew.
        const auto left_of = [&](std::vector<ChangedRun>& left) {
            left.clear();
            size_t n = 0;
            for (const ChangedRun& run : order_)
                for (int c = run.first; c <= run.last; ++c) {
                    if (shown_.at(run.row, c) == want.at(run.row, c))
                        continue;
                    ++n;
                    if (!left.empty() && left.back().row == run.row && left.back().last == c - 1)
                        left.back().last = c;
                    else
                        left.push_back({run.row, c, c});
                }
            return n;
        };
        std::vector<ChangedRun> left;
        if (order_for_.cells != want.cells || order_for_.cursor_row != want.cursor_row ||
            order_for_.cursor_col != want.cursor_col || left_of(left) != cells) {
            order_ = ordered(writer, want, runs);
            order_for_ = want;
            left_of(left);
        }
        runs.swap(left);
        const auto fits = [&](size_t n, size_t bytes) {
            return writer.update_size(shown_, n < cells ? slice(want, runs, n) : want, false) <=
                   bytes;
        };
        const auto fits_budget = [&](size_t n) { return fits(n, budget); };
        size_t good = 0, bad = 0; // 0: none found yet
        for (size_t n = 1;; n *= 2) {
            if (n >= cells) {
                if (!fits_budget(cells))
                    bad = cells;
                break;
            }
            if (!fits_budget(n)) {
                bad = n;
                break;
            }
            good = n;
        }
        if (bad != 0) {
            if (good == 0)
                good = 1; // one cell, whatever it takes
            while (bad - good > 1) {
                const size_t n = good + (bad - good) / 2;
                (fits_budget(n) ? good : bad) = n;
            }
            good = cut(want, runs, good, budget, fits);
            TermScreen mid = slice(want, runs, good);
            writer.update(shown_, mid, changes(shown_, mid), false);
            shown_ = std::move(mid);
            for (size_t i = 0; i < since_.size(); ++i)
                if (shown_.cells[i] == want.cells[i])
                    since_[i] = 0;
            pending_ = true;
            return true;
        }
    }
    writer.update(shown_, want, runs, whole);
    const bool changed = whole || !runs.empty() || want.cursor_row != shown_.cursor_row ||
                         want.cursor_col != shown_.cursor_col ||
                         want.cursor_visible != shown_.cursor_visible;
    shown_ = std::move(want);
    since_.assign(shown_.cells.size(), 0);
    complete_ = shown_.cells;
    pending_ = false;
    return changed;
}

} // namespace qv
