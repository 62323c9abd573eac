// The presenter on its own, with a writer that only records what it is
// handed: the changed runs, the centring in a larger terminal and the request
// to enlarge a smaller one. And with our own writer, slices for a slow line:
// every slice's bytes replayed in the VT model.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/terminal/attr_map.h"
#include "console/terminal/presenter.h"
#include "console/terminal/term_caps.h"
#include "support/vt_screen.h"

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

// ---- slices for a slow line ----------------------------------------------

// The characters the random pictures use and what a UTF-8 terminal shows
// for each (CP437: a line, a shade, a block, sharp s).
struct Shown {
    uint8_t code;
    char32_t ch;
};
const Shown GLYPHS[] = {{' ', U' '},       {'A', U'A'},       {'q', U'q'},
                        {'7', U'7'},       {0xC4, U'\u2500'}, {0xB3, U'\u2502'},
                        {0xB0, U'\u2591'}, {0xFE, U'\u25A0'}, {0xE1, U'\u00DF'}};
const uint8_t SLICE_ATTRS[] = {0x07, 0x70, 0x1F, 0x4E, 0x0F, 0x30};

char32_t glyph_shown(uint8_t code)
{
    for (const Shown& g : GLYPHS)
        if (g.code == code)
            return g.ch;
    return U'?';
}

// Does the VT model show the screen (cells; the cursor where it is
// visible)? Empty when it does; otherwise the first difference.
std::string differs(const VtScreen& vt, const TermScreen& want, ColorDepth depth)
{
    for (int r = 0; r < want.rows; ++r)
        for (int c = 0; c < want.cols; ++c) {
            const Cell cell = want.at(r, c);
            const TermAttr a = map_attribute(cell.attr, depth);
            const VtCell& got = vt.at(r, c);
            const char32_t ch = glyph_shown(cell.ch);
            const bool same = vt_shows(got, ch, a);
            if (!same)
                return "cell " + std::to_string(r) + "," + std::to_string(c);
        }
    if (vt.cursor_visible() != want.cursor_visible)
        return "cursor visibility";
    if (want.cursor_visible && (vt.row() != want.cursor_row || vt.col() != want.cursor_col))
        return "cursor at " + std::to_string(vt.row()) + "," + std::to_string(vt.col()) +
               ", wanted " + std::to_string(want.cursor_row) + "," +
               std::to_string(want.cursor_col);
    if (!vt.errors().empty())
        return "not understood: " + vt.errors();
    return {};
}

// Is what changed from a to b one unit the line must carry whole: one
// cell, or one run of equal cells in a row (one glyph and a repeat, or one
// erase)?
bool one_unit(const TermScreen& a, const TermScreen& b)
{
    int row = -1, first = -1, last = -1;
    for (int r = 0; r < a.rows; ++r)
        for (int c = 0; c < a.cols; ++c) {
            if (a.at(r, c) == b.at(r, c))
                continue;
            if (row < 0) {
                row = r, first = c, last = c;
                continue;
            }
            if (r != row || c != last + 1 || !(b.at(r, c) == b.at(row, first)))
                return false;
            last = c;
        }
    return row >= 0;
}

// A few spans of the grid changed (of one glyph or of several, in one
// rendition), sometimes a whole row, and the cursor moved.
void change_grid(Grid& g, int* cx, int* cy, std::mt19937& rng)
{
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int spans = 1 + pick(6);
    for (int i = 0; i < spans; ++i) {
        const int row = pick(SCREEN_ROWS), first = pick(4) == 0 ? 0 : pick(SCREEN_COLS);
        const int len = 1 + pick(pick(4) == 0 ? SCREEN_COLS : 12);
        const uint8_t attr = SLICE_ATTRS[pick(static_cast<int>(std::size(SLICE_ATTRS)))];
        const bool one = pick(3) == 0;
        const uint8_t ch0 = GLYPHS[pick(static_cast<int>(std::size(GLYPHS)))].code;
        for (int c = first; c < first + len && c < SCREEN_COLS; ++c)
            g[static_cast<size_t>(row * SCREEN_COLS + c)] =
                Cell{one ? ch0 : GLYPHS[pick(static_cast<int>(std::size(GLYPHS)))].code, attr};
    }
    *cx = 1 + pick(SCREEN_COLS);
    *cy = 1 + pick(SCREEN_ROWS);
}

// The picture the grid makes on an 80 x 25 terminal.
TermScreen picture_of(const Grid& g, int cx, int cy)
{
    TermScreen s;
    s.rows = SCREEN_ROWS;
    s.cols = SCREEN_COLS;
    s.cells.assign(g.begin(), g.end());
    s.cursor_row = cy - 1;
    s.cursor_col = cx - 1;
    s.cursor_visible = true;
    return s;
}

TEST(Presenter, SlicesOfAChangeEachFitTheBudgetAndShowWhatThePresenterRecords)
{
    // Random changes, at budgets from a few bytes (the line's 10 ms at 9600
    // baud) to more than most changes take. Each slice's bytes, fed to the
    // VT model after all before them, show what the presenter now records
    // as shown; the last shows the picture wanted; no slice is larger than
    // the budget unless it takes a single cell or a single run of equal
    // cells (one glyph and a repeat, or an erase). Now and then a newer picture
    // comes before the last slice and replaces the target.
    const std::string term = "xterm-256color";
    for (const size_t budget : {8u, 9u, 16u, 40u, 200u}) {
        SCOPED_TRACE(testing::Message() << "budget " << budget);
        std::unique_ptr<ScreenWriter> w = make_own_writer();
        WriterOptions options;
        options.term = term;
        std::string error;
        ASSERT_TRUE(w->open(options, &error)) << error;
        ASSERT_TRUE(w->counts_bytes());
        VtScreen vt(VtOptions{});
        std::mt19937 rng(static_cast<unsigned>(budget));
        Grid g;
        g.fill(Cell{' ', 0x07});
        int cx = 1, cy = 1;
        change_grid(g, &cx, &cy, rng);
        Presenter p;
        p.set_size(SCREEN_ROWS, SCREEN_COLS);
        p.set_grid(g, cx, cy);
        // The first screen is whole, never sliced.
        ASSERT_TRUE(p.draw(*w, budget));
        EXPECT_FALSE(p.pending());
        vt.feed(w->take_output());
        ASSERT_EQ(differs(vt, picture_of(g, cx, cy), w->depth()), "");
        size_t slices = 0, sliced = 0;
        for (int round = 0; round < 200; ++round) {
            change_grid(g, &cx, &cy, rng);
            p.set_grid(g, cx, cy);
            int steps = 0;
            do {
                const TermScreen before = p.shown();
                p.draw(*w, budget);
                const std::string bytes = w->take_output();
                vt.feed(bytes);
                ++slices;
                ASSERT_EQ(differs(vt, p.shown(), w->depth()), "")
                    << "round " << round << ", slice " << steps;
                if (bytes.size() > budget) {
                    EXPECT_TRUE(one_unit(before, p.shown()))
                        << "round " << round << ", slice " << steps << ": " << bytes.size()
                        << " bytes";
                }
                // (Only early in a round: at a few bytes a slice, pictures
                // that keep coming would never be done.)
                if (++steps % 5 == 0 && steps < 40 && p.pending() && rng() % 3 == 0) {
                    change_grid(g, &cx, &cy, rng);
                    p.set_grid(g, cx, cy);
                }
                ASSERT_LT(steps, 10000);
            } while (p.pending());
            sliced += steps > 1 ? 1 : 0;
            ASSERT_EQ(differs(vt, picture_of(g, cx, cy), w->depth()), "") << "round " << round;
        }
        // The small budgets did slice (and the checks above saw slices).
        if (budget < 40) {
            EXPECT_GT(sliced, 100u);
        }
        EXPECT_GT(slices, 200u);
    }
}

TEST(Presenter, NoSlicesForAWholeScreenOrWithoutABudget)
{
    std::unique_ptr<ScreenWriter> w = make_own_writer();
    WriterOptions options;
    options.term = "xterm-256color";
    std::string error;
    ASSERT_TRUE(w->open(options, &error)) << error;
    Grid g;
    g.fill(Cell{'A', 0x1F});
    Presenter p;
    p.set_size(SCREEN_ROWS, SCREEN_COLS);
    p.set_grid(g, 1, 1);
    // (A row of one glyph is the glyph and a repeat: some 12 bytes a row.)
    p.draw(*w, 8);
    EXPECT_FALSE(p.pending());
    EXPECT_GT(w->take_output().size(), 25u * 8);
    g.fill(Cell{'q', 0x4E});
    p.set_grid(g, 1, 1);
    p.draw(*w, 0);
    EXPECT_FALSE(p.pending());
    EXPECT_GT(w->take_output().size(), 25u * 8);
    // A writer whose bytes are not counted is not sliced either.
    RecordingWriter r;
    g.fill(Cell{'7', 0x07});
    p.set_grid(g, 1, 1);
    p.draw(r, 8);
    EXPECT_FALSE(p.pending());
    EXPECT_EQ(r.last.cells, picture_of(g, 1, 1).cells);
}

TEST(Presenter, AHalfWrittenPictureGivenUpIsUndoneFirst)
{
    // A bar held moving up the screen: row 10 (1-based) lit, then row 9
    // wanted and sliced, then row 8 wanted before row 9 is done. What the
    // given-up picture half-wrote on row 9 goes back first (the terminal
    // shows a whole picture again soonest); row 10, lit in the last picture
    // shown whole, and the new row 8 follow.
    std::unique_ptr<ScreenWriter> w = make_own_writer();
    WriterOptions options;
    options.term = "xterm-256color";
    std::string error;
    ASSERT_TRUE(w->open(options, &error)) << error;
    const auto bar_at = [](int row) {
        Grid g;
        g.fill(Cell{'.', 0x07});
        for (int c = 0; c < SCREEN_COLS; ++c)
            g[static_cast<size_t>((row - 1) * SCREEN_COLS + c)] =
                Cell{static_cast<uint8_t>('a' + c % 26), 0x70};
        return g;
    };
    Presenter p;
    p.set_size(SCREEN_ROWS, SCREEN_COLS);
    p.set_grid(bar_at(10), 1, 10);
    p.draw(*w, 16);
    ASSERT_FALSE(p.pending());
    p.set_grid(bar_at(9), 1, 9);
    p.draw(*w, 16);
    ASSERT_TRUE(p.pending());
    // The first slice lit the start of row 9 (reading order: it comes first).
    const TermScreen half = p.shown();
    ASSERT_EQ(half.at(8, 0), (Cell{'a', 0x70}));
    ASSERT_EQ(half.at(9, 0), (Cell{'a', 0x70})); // row 10 still lit
    p.set_grid(bar_at(8), 1, 8);
    p.draw(*w, 16);
    const TermScreen next = p.shown();
    EXPECT_EQ(next.at(8, 0), (Cell{'.', 0x07})) << "row 9 undone first";
    EXPECT_EQ(next.at(7, 0), (Cell{'.', 0x07})) << "row 8 not yet";
    EXPECT_EQ(next.at(9, 0), (Cell{'a', 0x70})) << "row 10 not yet";
    while (p.pending())
        p.draw(*w, 16);
    EXPECT_EQ(p.shown().cells, picture_of(bar_at(8), 1, 8).cells);
}

} // namespace
