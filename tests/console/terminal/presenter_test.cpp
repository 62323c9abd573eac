// The presenter on its own, with a writer that only records what it is
// handed: the changed runs, the centring in a larger terminal and the request
// to enlarge a smaller one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/presenter.h"

using namespace qv;

namespace {

struct RecordingWriter : ScreenWriter {
    bool open(const WriterOptions&, std::string*) override { return true; }
    void enter() override {}
    void leave() override {}
    std::string leave_bytes() const override { return {}; }
    void clear_after_leave() override {}
    void resize(int, int) override {}
    void update(const TermScreen&, const TermScreen& screen, const std::vector<ChangedRun>& r,
                bool w) override
    {
        last = screen;
        runs = r;
        whole = w;
        ++updates;
    }
    void bell() override {}
    bool request_size(int, int) override { return false; }
    void close() override {}
    ColorDepth depth() const override { return ColorDepth::Sixteen; }

    TermScreen last;
    std::vector<ChangedRun> runs;
    bool whole = false;
    int updates = 0;
};

Grid blank_grid()
{
    Grid g;
    g.fill(Cell{' ', 0x07});
    return g;
}

std::string row_text(const TermScreen& s, int row)
{
    std::string out;
    for (int c = 0; c < s.cols; ++c)
        out += static_cast<char>(s.at(row, c).ch);
    return out;
}

TEST(Presenter, HandsOnlyTheChangedRunsAfterTheFirstWholeScreen)
{
    Presenter p;
    RecordingWriter w;
    p.set_size(25, 80);
    Grid g = blank_grid();
    p.set_grid(g, 1, 1);
    p.draw(w);
    EXPECT_TRUE(w.whole);
    EXPECT_EQ(w.runs.size(), 25u); // every row, whole
    // Cells 3..5 and 9 of row 2 (1-based 4..6 and 10), and the last cell.
    for (int x : {3, 4, 5, 9})
        g[static_cast<size_t>(1 * 80 + x)] = Cell{'x', 0x07};
    g[static_cast<size_t>(24 * 80 + 79)] = Cell{' ', 0x17};
    p.set_grid(g, 7, 2);
    p.draw(w);
    EXPECT_FALSE(w.whole);
    ASSERT_EQ(w.runs.size(), 3u);
    EXPECT_EQ(w.runs[0].row, 1);
    EXPECT_EQ(w.runs[0].first, 3);
    EXPECT_EQ(w.runs[0].last, 5);
    EXPECT_EQ(w.runs[1].first, 9);
    EXPECT_EQ(w.runs[1].last, 9);
    EXPECT_EQ(w.runs[2].row, 24);
    EXPECT_EQ(w.runs[2].first, 79);
    EXPECT_EQ(w.last.cursor_row, 1);
    EXPECT_EQ(w.last.cursor_col, 6);
    // Nothing changed: no run at all.
    p.draw(w);
    EXPECT_TRUE(w.runs.empty());
    // After invalidate (a continue), all of it again.
    p.invalidate();
    p.draw(w);
    EXPECT_TRUE(w.whole);
}

TEST(Presenter, CentresTheScreenInALargerTerminal)
{
    const struct {
        int rows, cols, top, left;
    } cases[] = {
        {25, 80, 0, 0},
        {30, 100, 2, 10},
        {26, 81, 0, 0},
        {100, 300, 37, 110},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
        Presenter p;
        RecordingWriter w;
        p.set_size(c.rows, c.cols);
        Grid g = blank_grid();
        g[0] = Cell{'A', 0x1E};
        g[static_cast<size_t>(24 * 80 + 79)] = Cell{'Z', 0x70};
        p.set_grid(g, 5, 3);
        p.draw(w);
        ASSERT_EQ(w.last.rows, c.rows);
        ASSERT_EQ(w.last.cols, c.cols);
        EXPECT_EQ(w.last.at(c.top, c.left), (Cell{'A', 0x1E}));
        EXPECT_EQ(w.last.at(c.top + 24, c.left + 79), (Cell{'Z', 0x70}));
        EXPECT_EQ(w.last.cursor_row, c.top + 2);
        EXPECT_EQ(w.last.cursor_col, c.left + 4);
        EXPECT_TRUE(w.last.cursor_visible);
    }
}

TEST(Presenter, ATerminalTooSmallShowsTheRequestAndItsWayOutOnlyAtFirst)
{
    Presenter p;
    RecordingWriter w;
    p.set_size(20, 60);
    p.set_grid(blank_grid(), 1, 1);
    p.draw(w);
    EXPECT_FALSE(w.last.cursor_visible);
    // Rows 9, 10, 11 (20 / 2 - 1 on), each line centred in 60 columns.
    EXPECT_EQ(row_text(w.last, 9), "         Please make the terminal at least 80 x 25.         ");
    EXPECT_EQ(row_text(w.last, 10), "                     It is now 60 x 20.                     ");
    EXPECT_EQ(row_text(w.last, 11), "                    Press Esc to leave.                     ");
    EXPECT_FALSE(p.shown_ever());
    p.set_size(25, 80);
    p.draw(w);
    EXPECT_TRUE(p.shown_ever());
    p.set_size(3, 20); // narrower than the lines: they start in column 1
    p.draw(w);
    EXPECT_EQ(row_text(w.last, 0), "Please make the term");
    EXPECT_EQ(row_text(w.last, 1), " It is now 20 x 3.  ");
    EXPECT_EQ(row_text(w.last, 2), std::string(20, ' ')) << "no way out once shown";
}

// One column or one row short of the grid is too small (the request, 42
// characters, centred: from column (79 - 42) / 2 or (80 - 42) / 2, 0-based);
// the smallest size that fits shows the grid whole, its last cell in the
// terminal's last cell.
TEST(Presenter, OneColumnOrOneRowShortIsTooSmall)
{
    const struct {
        int rows, cols;
        bool fits;
        size_t request_at;
    } cases[] = {{25, 79, false, 18}, {24, 80, false, 19}, {25, 80, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
        Presenter p;
        RecordingWriter w;
        p.set_size(c.rows, c.cols);
        Grid g = blank_grid();
        g[static_cast<size_t>(24 * 80 + 79)] = Cell{'Z', 0x70};
        p.set_grid(g, 1, 1);
        p.draw(w);
        EXPECT_EQ(p.fits(), c.fits);
        ASSERT_EQ(w.last.cells.size(), static_cast<size_t>(c.rows * c.cols));
        EXPECT_EQ(w.last.cursor_visible, c.fits);
        if (c.fits)
            EXPECT_EQ(w.last.at(24, 79), (Cell{'Z', 0x70}));
        else
            EXPECT_EQ(row_text(w.last, c.rows / 2 - 1).find("Please make the terminal"),
                      c.request_at);
    }
}

} // namespace
