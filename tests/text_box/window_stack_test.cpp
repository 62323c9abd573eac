// The cursor and window stacks: last in first out, limits of nine entries and
// the fatal reports of overflow and underflow.
#include <gtest/gtest.h>

#include "support/console_fixture.h"
#include "support/program_state.h"
#include "text_box/text_box.h"
#include "toolkit_state.h"

using namespace qv;

namespace {

using namespace toolkit_test;
using TbStacks = ConsoleTest;
using TbStacksDeathTest = ConsoleTest;

// Checks how cursor positions and windows are pushed, popped and refused. SAVE_CUR_WINDOW puts one
// entry on either stack, cursor first, and RESTORE_CUR_WINDOW takes them back window first,
// because restoring a window homes the cursor. The separate calls touch one stack, so the two can
// hold different numbers of entries. The fatal reports are caught in child processes, which leave
// the stacks of the test itself unchanged.
TEST_F(TbStacks, RestoreBringsBackWindowAndCursor)
{
    WINDOW(10, 5, 70, 20);
    GOTOXY(3, 4);
    SAVE_CUR_WINDOW();
    EXPECT_EQ(cursor_stack_depth(), 1);
    EXPECT_EQ(window_stack_depth(), 1);
    WINDOW(1, 1, 80, 25);
    GOTOXY(50, 20);
    RESTORE_CUR_WINDOW();
    expect_window(10, 5, 70, 20);
    EXPECT_EQ(WHEREX(), 3);
    EXPECT_EQ(WHEREY(), 4);
    EXPECT_EQ(cursor_stack_depth(), 0);
    EXPECT_EQ(window_stack_depth(), 0);
}

TEST_F(TbStacks, RestoreWindowLeavesTheAttributeAndHomesTheCursor)
{
    WINDOW(10, 5, 70, 20);
    GOTOXY(5, 5);
    TEXTATTR(0x1E);
    SAVE_WINDOW();
    WINDOW(1, 1, 80, 25);
    GOTOXY(40, 12);
    TEXTATTR(0x70);
    RESTORE_WINDOW();
    expect_window(10, 5, 70, 20);
    // The window entry holds no cursor position, so neither (5, 5) nor (40, 12) comes back.
    EXPECT_EQ(WHEREX(), 1);
    EXPECT_EQ(WHEREY(), 1);
    EXPECT_EQ(current_attribute(), 0x70);
}

TEST_F(TbStacks, CursorIsRestoredRelativeToTheWindowActiveThen)
{
    WINDOW(10, 5, 70, 20);
    GOTOXY(3, 4);
    SAVE_CURSOR_POSITION();
    WINDOW(20, 10, 60, 20);
    // The entry is relative to the window: (3, 4) was screen column 12, row 8, and is now column
    // 22, row 13.
    RESTORE_CURSOR_POSITION();
    expect_window(20, 10, 60, 20);
    EXPECT_EQ(WHEREX(), 3);
    EXPECT_EQ(WHEREY(), 4);
}

TEST_F(TbStacks, NineNestedSavesComeBackInReverseOrder)
{
    for (int i = 0; i < 9; ++i) {
        // Window and cursor differ from pass to pass, so a swapped entry shows; the last is (9,
        // 9)-(72, 17) with the cursor at (10, 3).
        WINDOW(1 + i, 1 + i, 80 - i, 25 - i);
        GOTOXY(2 + i, 1 + i % 3);
        SAVE_CUR_WINDOW();
    }
    EXPECT_EQ(cursor_stack_depth(), 9);
    EXPECT_EQ(window_stack_depth(), 9);
    WINDOW(1, 1, 80, 25);
    for (int i = 8; i >= 0; --i) {
        RESTORE_CUR_WINDOW();
        expect_window(1 + i, 1 + i, 80 - i, 25 - i);
        EXPECT_EQ(WHEREX(), 2 + i);
        EXPECT_EQ(WHEREY(), 1 + i % 3);
    }
    EXPECT_EQ(cursor_stack_depth(), 0);
    EXPECT_EQ(window_stack_depth(), 0);
}

TEST_F(TbStacks, ResetEmptiesBothStacks)
{
    SAVE_CUR_WINDOW();
    // Makes two cursor entries against one window entry, so the reset has to empty stacks of
    // unequal depth.
    SAVE_CURSOR_POSITION();
    text_box_reset();
    EXPECT_EQ(cursor_stack_depth(), 0);
    EXPECT_EQ(window_stack_depth(), 0);
}

TEST_F(TbStacksDeathTest, TenthSaveCurWindowOverflowsTheCursorStack)
{
    for (int i = 0; i < 9; ++i)
        SAVE_CUR_WINDOW();
    con.key(' ');
    // Both stacks hold nine entries, yet the report names the cursor stack because that push comes
    // first.
    EXPECT_EXIT(SAVE_CUR_WINDOW(), ::testing::ExitedWithCode(1),
                "^\nError:  Out of buffers \\(10\\) in function save_cursor_position\\.");
}

TEST_F(TbStacksDeathTest, TenthSaveWindowOverflowsTheWindowStack)
{
    // Window saves alone add nothing to the cursor stack, so the overflow is reported by
    // save_window itself.
    for (int i = 0; i < 9; ++i)
        SAVE_WINDOW();
    con.key(' ');
    EXPECT_EXIT(SAVE_WINDOW(), ::testing::ExitedWithCode(1),
                "^\nError:  Out of buffers \\(10\\) in function save_window\\.");
}

// The underflow reports end at once: no key is scripted, so a wait would run
// the script out and abort instead of exiting with status 1.
TEST_F(TbStacksDeathTest, UnderflowsEndAtOnce)
{
    EXPECT_EXIT(RESTORE_CURSOR_POSITION(), ::testing::ExitedWithCode(1),
                "^\nError in restore_cursor_position - no more buffers to restore\\.\n");
    EXPECT_EXIT(RESTORE_WINDOW(), ::testing::ExitedWithCode(1),
                "^\nError in restore_window - no more buffers to restore\\.\n");
    // Both stacks are empty here; a report from restore_window shows that the window is popped
    // first.
    EXPECT_EXIT(RESTORE_CUR_WINDOW(), ::testing::ExitedWithCode(1),
                "^\nError in restore_window - no more buffers to restore\\.");
    // A cursor entry alone does not satisfy the window stack.
    SAVE_CURSOR_POSITION();
    EXPECT_EXIT(RESTORE_CUR_WINDOW(), ::testing::ExitedWithCode(1),
                "Error in restore_window - no more buffers to restore\\.");
}

} // namespace
