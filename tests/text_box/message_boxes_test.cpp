// Centred saved boxes, the list box and the temporary message box: placement,
// what the user sees while the box waits, and everything put back after.
#include <gtest/gtest.h>

#include <string>

#include "keyboard/get_kbin.h"
#include "support/console_fixture.h"
#include "text_box/text_box.h"
#include "toolkit_state.h"

using namespace qv;

namespace {

using namespace toolkit_test;
using TbMessage = ConsoleTest;

// Draws boxes at computed places, reads the cells back from the console grid and compares them
// with fixed screen coordinates. The saving calls go through capture, draw, restore and compare,
// so a leftover window, cursor position or stack entry shows up as well as a wrong cell. The
// temporary message box waits for a key, so one is scripted before the call, and its picture is
// read afterwards from the last presented grid.
struct Placement {
    int16_t w, h, xo, yo;
    int l, t, r, b;
};

TEST_F(TbMessage, CenterSaveBoxPlacementAndRestore)
{
    // Unshifted boxes start at column 40 - w/2 + xo and row 12 - h/2 + yo in whole-number
    // division: the 21 by 6 box at (5, 3) gives 40 - 10 + 5 = 35 and 12 - 3 + 3 = 12. A box past
    // an edge is slid back at full size, so left 70 for xo 40 becomes 61; one larger than the
    // screen is cut to it.
    const Placement cases[] = {
        {10, 10, 0, 7, 35, 16, 44, 25}, // rows 14-23 would fit, moved to end on 25
        {10, 10, 0, 6, 35, 13, 44, 22}, {46, 7, 0, 0, 17, 9, 62, 15},
        {34, 7, 0, 0, 23, 9, 56, 15},   {40, 5, 0, -2, 20, 8, 59, 12},
        {40, 5, 0, 0, 20, 10, 59, 14},  {20, 5, 0, 9, 30, 19, 49, 23},
        {20, 5, 0, 10, 30, 21, 49, 25}, // odd H ending on 24
        {20, 5, 0, -12, 30, 1, 49, 5},  {20, 30, 0, 0, 30, 1, 49, 25},
        {90, 5, 0, 0, 1, 10, 80, 14},   {20, 5, -40, 0, 1, 10, 20, 14},
        {20, 5, 40, 0, 61, 10, 80, 14}, {21, 6, 5, 3, 35, 12, 55, 17},
    };
    for (const Placement& c : cases) {
        for (int16_t flag : {int16_t(0), int16_t(1)}) {
            SCOPED_TRACE(testing::Message() << "(" << c.w << ", " << c.h << ", " << c.xo << ", "
                                            << c.yo << ") flag " << flag);
            fill_pattern();
            WINDOW(3, 2, 78, 23);
            GOTOXY(5, 6);
            // A restore leaves the text colours set, so they are set before the capture too;
            // otherwise the full comparison below could differ in the attribute.
            RESTORE_TEXT_COLORS();
            const State before = capture();
            CENTER_SAVE_BOX_W(c.w, c.h, c.xo, c.yo, flag);
            expect_frame(console_grid(), c.l, c.t, c.r, c.b, 0x03);
            if (flag == 1) {
                expect_window(c.l + 1, c.t + 1, c.r - 1, c.b - 1);
                EXPECT_EQ(WHEREX(), 1);
                EXPECT_EQ(WHEREY(), 1);
            } else {
                expect_window(3, 2, 78, 23);
                EXPECT_EQ(WHEREX(), 5);
                EXPECT_EQ(WHEREY(), 6);
            }
            EXPECT_EQ(text_stack_depth(), 1);
            RESTORE_BOX();
            expect_same(before, capture());
        }
    }
}

TEST_F(TbMessage, TheTwoShortForms)
{
    CENTER_SAVE_BOX(40, 5, 0, -2);
    expect_window(1, 1, 80, 25);
    RESTORE_BOX();
    CENTER_SAVE_BOX_WINDOW(40, 5, 0, -2);
    expect_window(21, 9, 58, 11);
    RESTORE_BOX();
    EXPECT_EQ(text_stack_depth(), 0);
}

TEST_F(TbMessage, TempMessageBoxShowsAndPutsEverythingBack)
{
    fill_pattern();
    WINDOW(5, 3, 75, 22);
    GOTOXY(9, 4);
    RESTORE_TEXT_COLORS();
    const State before = capture();
    con.key('x');
    CENTER_TEMP_MESSAGE_BOX("File not saved", 0, 0);
    EXPECT_TRUE(con.script_done());
    // The screen as it stood while the box waited for its key.
    const Grid& shown = con.last_presented();
    // The width is the longer of message and prompt plus 6: the 28-character prompt beats the
    // 14-character message here, giving 34. The two texts are centred separately, so the message
    // starts at 40 - 14/2 = 33 and the prompt at 40 - 28/2 = 26.
    expect_frame(shown, 23, 9, 56, 15, 0x03);
    EXPECT_EQ(grid_text(shown, 11, 33, 46), "File not saved");
    EXPECT_EQ(grid_ch(shown, 32, 11), ' ');
    EXPECT_EQ(grid_ch(shown, 47, 11), ' ');
    EXPECT_EQ(grid_text(shown, 13, 26, 53), "Press any key to continue...");
    // Rows without text must be blank, which shows that the pattern under the box was cleared and
    // not just framed.
    for (int y : {10, 12, 14})
        EXPECT_EQ(grid_text(shown, y, 24, 55), std::string(32, ' ')) << "row " << y;
    EXPECT_EQ(grid_text(shown, 11, 24, 32), std::string(9, ' '));
    EXPECT_EQ(grid_attr(shown, 33, 11), 0x07);
    // Afterwards: cells, window, cursor, attribute and stacks as before.
    expect_same(before, capture());
}

TEST_F(TbMessage, TempMessageBoxExtendedKeyIsNotLeftBehind)
{
    fill_pattern();
    const State before = capture();
    // An extended key is commonly delivered as a zero followed by a scan code. The box has to take
    // both, or the next read would return the rest of the arrow key instead of 'm'.
    con.burst({ScriptKey::ext(qv::scan::up), ScriptKey::ch('m')});
    CENTER_TEMP_MESSAGE_BOX("Error opening file", 0, 0);
    expect_same(before, capture());
    unsigned char key = 0;
    int16_t extended = 0;
    ASSERT_EQ(GET_KBIN(&key, &extended), 0);
    EXPECT_EQ(key, 'm');
    EXPECT_EQ(extended, 0);
}

TEST_F(TbMessage, TempMessageBoxFortyCharacters)
{
    const std::string message(40, 'F');
    con.key(' ');
    CENTER_TEMP_MESSAGE_BOX(message.c_str(), 0, 0);
    const Grid& shown = con.last_presented();
    expect_frame(shown, 17, 9, 62, 15, 0x03);
    EXPECT_EQ(grid_text(shown, 11, 20, 59), message);
    EXPECT_EQ(grid_text(shown, 13, 26, 53), "Press any key to continue...");
}

TEST_F(TbMessage, TempMessageBoxWithAMessageWiderThanTheScreen)
{
    fill_pattern();
    // This window is 11 by 3 cells, far smaller than the box: placement must follow the screen,
    // and the small window must still come back.
    WINDOW(10, 10, 20, 12);
    GOTOXY(3, 2);
    const State before = capture();
    const std::string message(90, 'W');
    con.key(' ');
    CENTER_TEMP_MESSAGE_BOX(message.c_str(), 0, 0);
    const Grid& shown = con.last_presented();
    // Cut to the screen's width; the console wraps the message inside.
    expect_frame(shown, 1, 9, 80, 15, 0x03);
    EXPECT_EQ(grid_text(shown, 11, 2, 79), std::string(78, 'W'));
    expect_same(before, capture());
}

TEST_F(TbMessage, TempMessageBoxNestedInsideDialogs)
{
    // A dialog box open, then a message over it: both come off cleanly.
    fill_pattern();
    const State before = capture();
    CENTER_SAVE_BOX_WINDOW(40, 5, 0, -2);
    CPUTS("Save To:");
    // Taken after the text, so the cursor stands at column 9 and one save is on the stack; the
    // message box has to return to exactly this state.
    const State in_dialog = capture();
    con.key(' ');
    CENTER_TEMP_MESSAGE_BOX("Error writing file", 0, 0);
    expect_same(in_dialog, capture());
    RESTORE_BOX();
    expect_same(before, capture(), false);
}

TEST_F(TbMessage, CenterStringsBox)
{
    fill_pattern();
    WINDOW(5, 3, 75, 22);
    const char* lines[] = {"Current file: REP1.CFG", "Linking: Hub", "Audio: Voted",
                           "123456789012345678901234567890"};
    // The longest line has 30 characters, so the frame is 30 + 4 wide, with a blank column inside
    // either edge. The top is row 15, one lower than the 12 - 3 + 5 = 14 at which a centred saved
    // box of this height would start.
    CENTER_STRINGS_BOX(lines, 4, 0, 5);
    const Grid& g = console_grid();
    expect_frame(g, 23, 15, 56, 20, 0x03);
    for (int i = 0; i < 4; ++i) {
        const std::string line = lines[i];
        EXPECT_EQ(grid_text(g, 16 + i, 25, 25 + static_cast<int>(line.size()) - 1), line);
        EXPECT_EQ(grid_ch(g, 24, 16 + i), ' ');
    }
    EXPECT_EQ(grid_text(g, 17, 25 + 12, 55), std::string(55 - 36, ' '));
    // Unlike the saved boxes, this one leaves the full-screen window in place of the caller's and
    // nothing on the stacks, so it must not be paired with a restore.
    expect_window(1, 1, 80, 25);
    EXPECT_EQ(text_stack_depth(), 0);
    EXPECT_EQ(cursor_stack_depth(), 0);
}

TEST_F(TbMessage, CenterStringsBoxCutToTheScreen)
{
    std::vector<std::string> texts;
    std::vector<const char*> lines;
    for (int i = 0; i < 30; ++i)
        texts.push_back(std::string(static_cast<size_t>(i + 1), static_cast<char>('a' + i % 26)));
    // The pointers are taken once texts has stopped growing; a reallocation would leave earlier
    // c_str() results dangling.
    for (const std::string& t : texts)
        lines.push_back(t.c_str());
    CENTER_STRINGS_BOX(lines.data(), 30, 0, 0);
    // 23 interior rows: only the first 23 lines count for the width (23).
    expect_frame(console_grid(), 27, 1, 53, 25, 0x03);
    EXPECT_EQ(con.row_text(24, 29, 51), std::string(23, 'w'));
}

TEST_F(TbMessage, FillBoxWindow)
{
    fill_pattern();
    const char* lines[] = {"alpha", "beta", "a line too long for this box"};
    FILL_BOX_WINDOW(10, 5, 30, 10, lines, 3);
    const Grid& g = console_grid();
    expect_frame(g, 10, 5, 30, 10, 0x03);
    EXPECT_EQ(grid_text(g, 6, 11, 29), " alpha" + std::string(13, ' '));
    EXPECT_EQ(grid_text(g, 7, 11, 29), " beta" + std::string(14, ' '));
    // Text area (12..29): 17 characters shown, the last column blank.
    EXPECT_EQ(grid_text(g, 8, 11, 29), " a line too long f ");
    // Three lines in four inside rows: the spare row is cleared too.
    EXPECT_EQ(grid_text(g, 9, 11, 29), std::string(19, ' '));
    expect_window(1, 1, 80, 25);
}

} // namespace
