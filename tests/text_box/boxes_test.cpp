// Boxes and lines: the window check, framed boxes, placement of centred boxes,
// the error box, rules, clipped lines and filled windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/get_kbin.h"
#include "support/console_fixture.h"
#include "support/program_state.h"
#include "text_box/text_box.h"
#include "toolkit_state.h"

using namespace qv;

namespace {

using namespace toolkit_test;
using TbBoxes = ConsoleTest;

const char WINDOW_WARNING[] = "Parameters to window command out of range -  it will be ignored";

// Each rectangle is tried with a smaller window and the cursor away from its corner, so a check
// that disturbed either would show. A rejected rectangle must show the warning and take one key.
TEST_F(TbBoxes, WindowParametersOk)
{
    struct Case {
        int16_t l, t, r, b;
        int16_t result;
    } cases[] = {
        {1, 1, 80, 25, 1},   {0, 1, 80, 25, 0},  {1, 1, 80, 26, 0}, {1, 0, 80, 25, 0},
        {1, 1, 81, 25, 0},   {50, 10, 40, 5, 1}, // the order of the edges is not tested
        {-5, -5, 90, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
        console_reset();
        WINDOW(10, 5, 70, 20);
        GOTOXY(2, 3);
        // A silent call must not wait: with no key scripted it would abort.
        if (c.result == 0)
            con.key(' ');
        EXPECT_EQ(WINDOW_PARAMETERS_OK(c.l, c.t, c.r, c.b), c.result);
        EXPECT_TRUE(con.script_done());
        const bool shown = con.row_text(12).find(WINDOW_WARNING) != std::string::npos;
        EXPECT_EQ(shown, c.result == 0);
        expect_window(10, 5, 70, 20);
        EXPECT_EQ(WHEREX(), 2);
        EXPECT_EQ(WHEREY(), 3);
    }
}

// The two roles and the current attribute all differ, so a cell's colour tells which was used: 14
// on 1 is 0x1E (1 x 16 + 14), 7 on 0 is 0x07, and 0x5A must not appear in the box.
TEST_F(TbBoxes, BoxFramesInTheBoxRoleAndBlanksInTheTextRole)
{
    fill_pattern();
    SET_BOX_COLORS(14, 1);
    SET_TEXT_COLORS(7, 0);
    WINDOW(5, 3, 75, 22);
    GOTOXY(7, 8);
    TEXTATTR(0x5A);
    const State before = capture();
    BOX(20, 7, 60, 21);
    const Grid& g = console_grid();
    expect_frame(g, 20, 7, 60, 21, 0x1E);
    for (int y = 8; y <= 20; ++y)
        for (int x = 21; x <= 59; ++x) {
            ASSERT_EQ(grid_ch(g, x, y), ' ') << x << "," << y;
            ASSERT_EQ(grid_attr(g, x, y), 0x07) << x << "," << y;
        }
    // Nothing outside the box changed.
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            if (x < 20 || x > 60 || y < 7 || y > 21) {
                // Cells are stored row by row, so (1, 2) is at index 80.
                ASSERT_EQ(g[static_cast<size_t>((y - 1) * 80 + x - 1)],
                          before.grid[static_cast<size_t>((y - 1) * 80 + x - 1)]);
            }
    expect_window(5, 3, 75, 22);
    EXPECT_EQ(WHEREX(), 7);
    EXPECT_EQ(WHEREY(), 8);
    EXPECT_EQ(current_attribute(), 0x07) << "the text role is current";
    EXPECT_EQ(cursor_stack_depth(), 0);
    EXPECT_EQ(window_stack_depth(), 0);
}

// The interior is one cell in from the frame on each side: 2,2-79,24 leaves 3,3-78,23. The cursor
// set at 30,10 must move to its first cell.
TEST_F(TbBoxes, BoxWindowMakesTheInteriorTheWindow)
{
    GOTOXY(30, 10);
    BOX_WINDOW(2, 2, 79, 24);
    expect_window(3, 3, 78, 23);
    EXPECT_EQ(WHEREX(), 1);
    EXPECT_EQ(WHEREY(), 1);
    expect_frame(console_grid(), 2, 2, 79, 24, 0x03);
}

// A frame two cells wide has an interior running from column 11 to column 10, which is no
// rectangle; blanking must be skipped rather than fall on the window in force.
TEST_F(TbBoxes, BoxWithoutInteriorBlanksNothingElse)
{
    fill_pattern();
    WINDOW(1, 1, 80, 25);
    const State before = capture();
    BOX(10, 5, 11, 6); // corners only, no interior
    EXPECT_EQ(con.ch(10, 5), 0xDA);
    EXPECT_EQ(con.ch(11, 6), 0xD9);
    EXPECT_EQ(con.ch(12, 5), grid_ch(before.grid, 12, 5));
    EXPECT_EQ(con.ch(1, 1), grid_ch(before.grid, 1, 1)) << "the caller's window is not blanked";
    EXPECT_EQ(con.ch(40, 12), grid_ch(before.grid, 40, 12));
}

// A character written to the last cell can make a text console scroll. Row 1 would then hold the
// old row 2 and the corner at (70, 20) would sit a row higher, which the checks below would show.
TEST_F(TbBoxes, CornerInTheLastCellDoesNotScroll)
{
    fill_pattern();
    const State before = capture();
    BOX(70, 20, 80, 25);
    EXPECT_EQ(con.ch(80, 25), 0xD9);
    EXPECT_EQ(con.attr(80, 25), 0x03);
    for (int x = 1; x <= 80; ++x)
        ASSERT_EQ(con.ch(x, 1), grid_ch(before.grid, x, 1));
    EXPECT_EQ(con.ch(70, 20), 0xDA);
    LINE_H(1, 25, 80);
    EXPECT_EQ(con.ch(80, 25), 0xC4);
    EXPECT_EQ(con.ch(5, 1), grid_ch(before.grid, 5, 1));
}

// A requested size and offsets from the centre, with the frame expected. The frame is w + 4
// columns by h rows: 60 x 15 shifted down by 1 spans columns 8 to 71 and rows 7 to 21.
struct Placement {
    int16_t w, h, xo, yo;
    int l, t, r, b;
};

// A frame that would cross an edge is moved back whole, and cut only if it is larger than the
// screen. Width 10 with offset 50 would start at column 83; its 14 columns end up at 67..80.
TEST_F(TbBoxes, CenterBoxPlacement)
{
    const Placement cases[] = {
        {60, 15, 0, 1, 8, 7, 71, 21},   {60, 17, 0, 1, 8, 6, 71, 22},
        {79, 24, 0, 0, 1, 1, 80, 24}, // starts at -1: moved to 1, cut at 80
        {43, 3, 0, 10, 17, 22, 63, 24}, {30, 5, 0, 0, 23, 11, 56, 15},
        {40, 5, 0, 0, 18, 11, 61, 15},  {10, 5, -50, 0, 1, 11, 14, 15},
        {10, 5, 50, 0, 67, 11, 80, 15}, {10, 5, 0, -20, 33, 1, 46, 5},
        {10, 5, 0, 20, 33, 21, 46, 25}, {10, 30, 0, 0, 33, 1, 46, 25},
        {90, 5, 0, 0, 1, 11, 80, 15},   {11, 6, 3, -2, 36, 8, 50, 13},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << c.w << ", " << c.h << ", " << c.xo << ", " << c.yo << ")");
        console_reset();
        WINDOW(10, 5, 70, 20);
        GOTOXY(4, 5);
        CENTER_BOX(c.w, c.h, c.xo, c.yo);
        expect_frame(console_grid(), c.l, c.t, c.r, c.b, 0x03);
        expect_window(10, 5, 70, 20);
        EXPECT_EQ(WHEREX(), 4);
        EXPECT_EQ(WHEREY(), 5);
        console_reset();
        CENTER_BOX_WINDOW(c.w, c.h, c.xo, c.yo);
        expect_frame(console_grid(), c.l, c.t, c.r, c.b, 0x03);
        expect_window(c.l + 1, c.t + 1, c.r - 1, c.b - 1);
        EXPECT_EQ(WHEREX(), 1);
        EXPECT_EQ(WHEREY(), 1);
        EXPECT_EQ(cursor_stack_depth(), 0);
    }
}

// The same box twice: flag 0 leaves the full-screen window, flag 1 selects the interior of the
// frame 17,22-63,24, a single row.
TEST_F(TbBoxes, CenterBoxWFlag)
{
    CENTER_BOX_W(43, 3, 0, 10, 0);
    expect_window(1, 1, 80, 25);
    CENTER_BOX_W(43, 3, 0, 10, 1);
    expect_window(18, 23, 62, 23);
}

TEST_F(TbBoxes, ErrorBoxShowsBothLinesAndPutsTheCallerBack)
{
    fill_pattern();
    WINDOW(5, 3, 75, 22);
    GOTOXY(9, 4);
    const State before = capture();
    // Both keys are waiting at once, so a box that emptied the queue instead of taking one key
    // would lose the q.
    con.burst({ScriptKey::ext(qv::scan::down), ScriptKey::ch('q')});
    ERROR_BOX("File not saved", 0, 0);
    const Grid& g = console_grid();
    // The 28-character prompt is longer than this message and sets the width: 28 + 2 = 30, and the
    // frame adds 4 for 34 columns, 23..56.
    expect_frame(g, 23, 11, 56, 15, 0x03);
    // Interior (24, 12)-(55, 14): message on its first row, prompt on its third.
    EXPECT_EQ(grid_text(g, 12, 24, 55),
              std::string(9, ' ') + "File not saved" + std::string(9, ' '));
    EXPECT_EQ(grid_text(g, 13, 24, 55), std::string(32, ' '));
    EXPECT_EQ(grid_text(g, 14, 24, 55), "  Press any key to continue...  ");
    // The first letter of the message, at interior column 24 plus 9 blanks.
    EXPECT_EQ(grid_attr(g, 33, 12), 0x07);
    // The box stays; the caller's window, cursor and the stacks are as before.
    expect_window(5, 3, 75, 22);
    EXPECT_EQ(WHEREX(), 9);
    EXPECT_EQ(WHEREY(), 4);
    EXPECT_EQ(cursor_stack_depth(), before.cursor_depth);
    EXPECT_EQ(window_stack_depth(), before.window_depth);
    EXPECT_EQ(text_stack_depth(), 0);
    // The extended key was read whole: the next reader sees 'q'.
    unsigned char key = 0;
    int16_t extended = 0;
    ASSERT_EQ(GET_KBIN(&key, &extended), 0);
    EXPECT_EQ(key, 'q');
    EXPECT_EQ(extended, 0);
}

// Now the message is longer than the prompt and sets the width. The prompt is centred on its own:
// (44 - 28) / 2 gives the 8 blanks on each side.
TEST_F(TbBoxes, ErrorBoxSizedToALongMessage)
{
    const std::string message(40, 'M');
    con.key(' ');
    ERROR_BOX(message.c_str(), 0, 0);
    // w = 42: box (17, 11)-(62, 15), interior 44 wide.
    expect_frame(console_grid(), 17, 11, 62, 15, 0x03);
    EXPECT_EQ(con.row_text(12, 18, 61), "  " + message + "  ");
    EXPECT_EQ(con.row_text(14, 18, 61),
              std::string(8, ' ') + "Press any key to continue..." + std::string(8, ' '));
}

// The arguments are first column, row and last column, in screen coordinates whatever the window.
// Unlike BOX, which puts window and cursor back, the line leaves the full screen as the window and
// the cursor on the row drawn.
TEST_F(TbBoxes, LineH)
{
    fill_pattern();
    SET_BOX_COLORS(14, 1);
    WINDOW(10, 5, 70, 20);
    TEXTATTR(0x5A);
    const State before = capture();
    LINE_H(1, 6, 79);
    for (int x = 1; x <= 79; ++x) {
        ASSERT_EQ(con.ch(x, 6), 0xC4);
        ASSERT_EQ(con.attr(x, 6), 0x1E);
    }
    EXPECT_EQ(con.cell(80, 6), before.grid[5 * 80 + 79]);
    expect_window(1, 1, 80, 25);
    EXPECT_EQ(WHEREX(), 1);
    EXPECT_EQ(WHEREY(), 6);
    EXPECT_EQ(current_attribute(), 0x07);
    LINE_H(30, 2, 35);
    EXPECT_EQ(con.row_text(2, 30, 35), "──────");
    EXPECT_EQ(con.cell(29, 2), before.grid[1 * 80 + 28]);
    EXPECT_EQ(con.cell(36, 2), before.grid[1 * 80 + 35]);
}

// The field 34..46 has 13 columns but takes at most 12 characters; the last column stays blank,
// and the cursor ends just after the text on the same row. The blanks use the current attribute.
TEST_F(TbBoxes, FillLineClipsAndBlanksTheRest)
{
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKL"}, // 20 characters: first 12
        {"abcde", "abcde"},
        {"", ""},
        {"123456789012", "123456789012"},
        {"1234567890123", "123456789012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fill_pattern();
        WINDOW(34, 10, 46, 12);
        TEXTATTR(0x1E);
        GOTOXY(1, 2);
        FILL_LINE(34, 46, c.text.c_str());
        const int n = static_cast<int>(c.shown.size());
        // Empty text would give the backward range 34..33.
        if (n > 0) {
            EXPECT_EQ(con.row_text(11, 34, 34 + n - 1), c.shown);
        }
        for (int x = 34 + n; x <= 46; ++x) {
            EXPECT_EQ(con.ch(x, 11), ' ');
            EXPECT_EQ(con.attr(x, 11), 0x1E);
        }
        EXPECT_EQ(WHEREX(), n + 1);
        EXPECT_EQ(WHEREY(), 2);
        EXPECT_NE(con.ch(34, 12), ' ') << "the next row is untouched";
    }
}

TEST_F(TbBoxes, FillTextWindow)
{
    // All the strings are added before a pointer is taken, since growing the vector can move them
    // and leave earlier pointers dangling.
    std::vector<std::string> texts;
    for (int i = 0; i < 10; ++i)
        texts.push_back("Line " + std::to_string(i) + " of the list, long");
    std::vector<const char*> lines;
    for (const std::string& t : texts)
        lines.push_back(t.c_str());

    // Rows 5..11 hold 7 lines, so a count of 10 writes 7 and a count of 3 leaves the lower 4 rows
    // as they were.
    struct Case {
        int16_t count;
        int rows_written;
    } cases[] = {{3, 3}, {10, 7}, {7, 7}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        fill_pattern();
        const State before = capture();
        // A window that matches neither the rectangle nor the full screen, to show that the
        // coordinates are the screen's and that the caller's window is replaced.
        WINDOW(3, 4, 60, 9);
        FILL_TEXT_WINDOW(10, 5, 30, 11, lines.data(), c.count);
        for (int row = 0; row < 7; ++row) {
            const int y = 5 + row;
            if (row < c.rows_written) {
                // 21 columns wide: 20 characters shown, the last column blank.
                EXPECT_EQ(con.row_text(y, 10, 30),
                          texts[static_cast<size_t>(row)].substr(0, 20) + " ");
            } else {
                EXPECT_EQ(grid_text(console_grid(), y, 10, 30), grid_text(before.grid, y, 10, 30))
                    << "row " << row + 1 << " untouched";
            }
        }
        EXPECT_EQ(grid_text(console_grid(), 12, 10, 30), grid_text(before.grid, 12, 10, 30));
        expect_window(1, 1, 80, 25);
    }
}

// Column 0 is outside the screen, so the call must take the scripted key for its warning and leave
// the full screen as the window.
TEST_F(TbBoxes, FillTextWindowWarnsOnABadRectangle)
{
    const char* lines[] = {"one"};
    con.key(' ');
    FILL_TEXT_WINDOW(0, 5, 30, 11, lines, 1);
    EXPECT_TRUE(con.script_done());
    expect_window(1, 1, 80, 25);
}

} // namespace
