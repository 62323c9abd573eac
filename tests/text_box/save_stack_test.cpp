// The screen save stack: rectangles put back exactly, the window and cursor
// with them, nesting limits and the fatal reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/console_fixture.h"
#include "support/program_state.h"
#include "text_box/text_box.h"
#include "toolkit_state.h"

using namespace qv;

namespace {

using namespace toolkit_test;
using TbSave = ConsoleTest;
using TbSaveDeathTest = ConsoleTest;

// The save-stack watch sees each save before anything is saved or drawn and
// each restore once screen, window and cursor are back, with the depths.
struct WatchCall {
    bool saving;
    // Saves held without the one in question: counted before a save adds its entry and after a
    // restore has removed it.
    int16_t depth;
    State state;
};
// At file scope because the callback has no argument through which a test could hand it a list;
// the test clears it before use.
std::vector<WatchCall> watch_calls;
void note_watch(bool saving, int16_t depth)
{
    watch_calls.push_back({saving, depth, capture()});
}

// A first save reports depth 0, a second 1, and their restores 1 and then 0. Both restore calls
// take an entry from the same stack, so RESTORE_TEXT may take off what a box call saved.
TEST_F(TbSave, WatchSeesEverySaveBeforeAndEveryRestoreAfter)
{
    watch_calls.clear();
    watch_text_stack(note_watch);
    fill_pattern();
    WINDOW(5, 3, 75, 22);
    GOTOXY(7, 8);
    const State outer = capture();
    SAVE_BOX_WINDOW(10, 5, 40, 15);
    const State inner = capture();
    SAVE_BOX(20, 8, 30, 12);
    RESTORE_BOX();
    RESTORE_TEXT();
    ASSERT_EQ(watch_calls.size(), 4u);
    EXPECT_TRUE(watch_calls[0].saving);
    EXPECT_EQ(watch_calls[0].depth, 0);
    expect_same(outer, watch_calls[0].state); // nothing drawn yet
    EXPECT_TRUE(watch_calls[1].saving);
    EXPECT_EQ(watch_calls[1].depth, 1);
    expect_same(inner, watch_calls[1].state);
    EXPECT_FALSE(watch_calls[2].saving);
    EXPECT_EQ(watch_calls[2].depth, 1);
    expect_same(inner, watch_calls[2].state, false); // put back already
    EXPECT_FALSE(watch_calls[3].saving);
    EXPECT_EQ(watch_calls[3].depth, 0);
    expect_same(outer, watch_calls[3].state, false);
    text_box_reset(); // removes the watch
    SAVE_TEXT(1, 1, 2, 2);
    RESTORE_TEXT();
    EXPECT_EQ(watch_calls.size(), 4u);
}

TEST_F(TbSave, SaveTextChangesNothingRestoreTextPutsItBack)
{
    fill_pattern();
    WINDOW(5, 3, 75, 22);
    GOTOXY(7, 8);
    const State before = capture();
    SAVE_TEXT(1, 1, 80, 25);
    {
        State during = capture();
        expect_grid_equal(before.grid, during.grid);
        expect_window(5, 3, 75, 22);
        EXPECT_EQ(WHEREX(), 7);
        EXPECT_EQ(WHEREY(), 8);
        // One SAVE_TEXT also pushes a cursor and a window entry, which is how the restore can
        // bring both back and why the cursor stack's limit applies to it.
        EXPECT_EQ(text_stack_depth(), 1);
        EXPECT_EQ(cursor_stack_depth(), 1);
        EXPECT_EQ(window_stack_depth(), 1);
    }
    WINDOW(1, 1, 80, 25);
    TEXT_COLOR_CLRSCR();
    CPUTS("scribble");
    RESTORE_TEXT();
    // The attribute is left out because a restore leaves the text colour, not the attribute the
    // caller had.
    expect_same(before, capture(), false);
}

TEST_F(TbSave, SaveBoxWindowDrawRestore)
{
    fill_pattern();
    WINDOW(5, 3, 75, 22);
    GOTOXY(7, 8);
    TEXTATTR(0x07);
    const State before = capture();
    SAVE_BOX_WINDOW(20, 7, 60, 21);
    expect_frame(console_grid(), 20, 7, 60, 21, 0x03);
    expect_window(21, 8, 59, 20);
    EXPECT_EQ(WHEREX(), 1);
    EXPECT_EQ(WHEREY(), 1);
    EXPECT_EQ(text_stack_depth(), 1);
    EXPECT_EQ(cursor_stack_depth(), 1);
    CPUTS("Drawing inside the box\r\nover two rows");
    RESTORE_BOX();
    expect_same(before, capture());
}

TEST_F(TbSave, SaveBoxLeavesTheCallersWindow)
{
    fill_pattern();
    WINDOW(5, 3, 75, 22);
    GOTOXY(2, 2);
    const State before = capture();
    // The corners are screen coordinates. Taken relative to the window at (5, 3), they would put
    // the frame's first corner at (34, 7).
    SAVE_BOX(30, 5, 50, 10);
    expect_frame(console_grid(), 30, 5, 50, 10, 0x03);
    expect_window(5, 3, 75, 22);
    EXPECT_EQ(WHEREX(), 2);
    EXPECT_EQ(WHEREY(), 2);
    RESTORE_BOX();
    expect_same(before, capture(), false);
}

TEST_F(TbSave, NestedBoxesComeOffInReverseOrder)
{
    fill_pattern();
    const State before = capture();
    std::vector<State> levels;
    // Eight is the most that fits, since drawing a box takes one more cursor entry for a moment.
    // Each later box overlaps the one before it, so a level put back out of turn would leave wrong
    // cells.
    for (int i = 0; i < 8; ++i) {
        levels.push_back(capture());
        SAVE_BOX_WINDOW(static_cast<int16_t>(2 + 3 * i), static_cast<int16_t>(1 + 2 * i),
                        static_cast<int16_t>(40 + 4 * i), static_cast<int16_t>(12 + i));
        GOTOXY(2, 2);
        CPRINTF("level %d", i);
    }
    EXPECT_EQ(text_stack_depth(), 8);
    EXPECT_EQ(cursor_stack_depth(), 8);
    for (int i = 7; i >= 0; --i) {
        RESTORE_BOX();
        SCOPED_TRACE(i);
        expect_same(levels[static_cast<size_t>(i)], capture(), false);
    }
    expect_same(before, capture(), false);
}

TEST_F(TbSave, NineNestedSaveTextsFit)
{
    fill_pattern();
    const State before = capture();
    for (int i = 0; i < 9; ++i)
        SAVE_TEXT(1, 1, 80, 25);
    EXPECT_EQ(text_stack_depth(), 9);
    for (int i = 0; i < 9; ++i)
        RESTORE_TEXT();
    expect_same(before, capture());
}

TEST_F(TbSave, ResetReleasesEverything)
{
    SAVE_BOX_WINDOW(10, 5, 30, 10);
    SAVE_TEXT(1, 1, 80, 25);
    text_box_reset();
    EXPECT_EQ(text_stack_depth(), 0);
    EXPECT_EQ(cursor_stack_depth(), 0);
    EXPECT_EQ(window_stack_depth(), 0);
}

TEST_F(TbSaveDeathTest, TenthNestedSaveTextOverflowsTheCursorStack)
{
    for (int i = 0; i < 9; ++i)
        SAVE_TEXT(1, 1, 10, 10);
    // An overflow waits for a key before it ends the program, so one is scripted. The failing call
    // runs in a child process, which leaves the stacks of this one as they were.
    con.key(' ');
    EXPECT_EXIT(SAVE_TEXT(1, 1, 10, 10), ::testing::ExitedWithCode(1),
                "Error:  Out of buffers \\(10\\) in function save_cursor_position\\.");
}

// Eight boxes hold eight cursor entries. The ninth takes the last free one for its text save, and
// drawing the frame then needs a tenth, so boxes nest one level less deep than plain text saves.
TEST_F(TbSaveDeathTest, NinthNestedSaveBoxOverflowsWhileDrawing)
{
    for (int i = 0; i < 8; ++i)
        SAVE_BOX(1, 1, 10, 10);
    con.key(' ');
    EXPECT_EXIT(SAVE_BOX(1, 1, 10, 10), ::testing::ExitedWithCode(1),
                "Error:  Out of buffers \\(10\\) in function save_cursor_position\\.");
}

TEST_F(TbSaveDeathTest, EmptyBlockIsRefused)
{
    // The sizes come out as zero or less in different ways: no columns, minus one column, no rows.
    // The last block is 32767 by 2 cells at two bytes each, 131068 bytes, which as a signed 16-bit
    // number is -4, so it gets the same report.
    struct Rect {
        int16_t l, t, r, b;
    } rects[] = {{10, 5, 9, 5}, {10, 5, 8, 5}, {10, 5, 10, 4}, {1, 1, 32767, 2}};
    for (const Rect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.l << "," << r.t << "," << r.r << "," << r.b);
        con.key(' ');
        EXPECT_EXIT(SAVE_TEXT(r.l, r.t, r.r, r.b), ::testing::ExitedWithCode(1),
                    "^\nError in malloc for function save_text: size of block <= 0\n");
    }
}

TEST_F(TbSaveDeathTest, RestoreWithNothingSaved)
{
    con.key(' ');
    EXPECT_EXIT(RESTORE_TEXT(), ::testing::ExitedWithCode(1),
                "Error in restore_text:  no more buffers to restore\\.");
    con.key(' ');
    EXPECT_EXIT(RESTORE_BOX(), ::testing::ExitedWithCode(1),
                "Error in restore_text:  no more buffers to restore\\.");
}

TEST_F(TbSaveDeathTest, RestoreWithNothingSavedWaitsInAnErrorBox)
{
    // No key: the box's wait runs the script out, and the screen at that
    // moment is reported.
    con.on_exhausted([this] {
        std::fputs(con.dump().c_str(), stderr);
        // Status 3 tells a stop at the wait from the status 1 of a finished report.
        std::_Exit(3);
    });
    // The pattern asks for the message row, one blank row and the prompt row between the side
    // edges, as in the temporary message box; its loose parts skip what the dump shows beside the
    // box.
    EXPECT_EXIT(RESTORE_TEXT(), ::testing::ExitedWithCode(3),
                "│ +Error in restore_text:  no more buffers to restore\\. +│[^\n]*\n"
                "[^\n]*│ +│[^\n]*\n"
                "[^\n]*│ +Press any key to continue\\.\\.\\. +│");
}

} // namespace
