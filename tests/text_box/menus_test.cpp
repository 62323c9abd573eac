// Horizontal menus on the in-memory console.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/console_fixture.h"
#include "support/toolkit_state.h"
#include "text_box/text_box.h"

using namespace qv;

namespace {

// Runs the horizontal menus against scripted keys and checks the drawn row, the returned index and
// what the caller gets back. The fixture puts the caller in a window of its own and records the
// toolkit state; a test queues its keys, calls a menu, then compares the row and that state. Keys
// have to be queued first because the menu reads them before it returns. The Options entries,
// their hotkeys, columns and full row describe one layout and must be changed together. The last
// tests expect the program to end, so their calls run inside EXPECT_EXIT, in a child process.
constexpr uint8_t TEXT_ATTR = 0x07;
constexpr uint8_t HIGHLIGHT_ATTR = 0x70;
constexpr uint8_t BOX_ATTR = 0x03;

// The entries hold 49 characters. In the 74 columns from 4 to 77 the gap is (74 - 49 - 1) / 6 = 4.
const char* const OPTIONS[] = {"Load",        "Edit", "Save", "Delete", "Change Directory",
                               "Load Backup", "eXit"};
// Matched by position: the nth letter chooses the nth entry. "Load Backup" answers to B because L
// belongs to "Load".
const char* const OPTION_KEYS = "LESDCBX";
// First column of each entry on the Options row (gap 4 from column 4).
const int OPTION_COLUMN[] = {4, 12, 20, 28, 38, 58, 73};
// 49 characters and six gaps of 4 make 73, so the row covers columns 4 to 76.
const std::string OPTION_ROW =
    "Load    Edit    Save    Delete    Change Directory    Load Backup    eXit";

class Menus : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        // Differs from the areas the menus use, so a menu that leaves its own window or cursor
        // behind is noticed.
        WINDOW(2, 10, 79, 20);
        GOTOXY(6, 3);
        before = toolkit_state();
        EXPECT_EQ(before.x, 6);
        // Guards the baseline: were a stack not empty here, comparing depths later would prove
        // less.
        EXPECT_EQ(before.text_depth + before.cursor_depth + before.window_depth, 0);
    }
    // The caller's window, cursor and empty stacks as they were, the text role
    // current (the menu's own cells are its business).
    void expect_caller_back()
    {
        // Cells are left out since the menu stays on the screen. The attribute is left out since
        // the caller's own is not restored; the text role must be current instead.
        ToolkitStateParts parts;
        parts.cells = false;
        parts.attribute = false;
        EXPECT_EQ(toolkit_state_differences(before, toolkit_state(), parts), "");
        TextInfo ti;
        GETTEXTINFO(&ti);
        EXPECT_EQ(ti.attribute, TEXT_ATTR);
    }
    ToolkitState before{};
    // The Options menu row: entry `selected` highlighted, nothing else.
    void expect_options_row(int selected)
    {
        EXPECT_EQ(con.row_text(5, 4, 76), OPTION_ROW);
        // Columns 2, 3 and 77 to 79 are the blanks between the entries and the frame at columns 1
        // and 80.
        EXPECT_EQ(con.row_text(5, 2, 3), "  ");
        EXPECT_EQ(con.row_text(5, 77, 79), "   ");
        for (int i = 0; i < 7; ++i) {
            const int len = static_cast<int>(std::strlen(OPTIONS[i]));
            const uint8_t want = i == selected ? HIGHLIGHT_ATTR : TEXT_ATTR;
            // Every character of an entry is checked, so a bar that is too short fails here, and
            // one that is too long fails on the blanks below.
            for (int x = OPTION_COLUMN[i]; x < OPTION_COLUMN[i] + len; ++x)
                EXPECT_EQ(con.attr(x, 5), want) << OPTIONS[i] << " column " << x;
            // The blanks around the selected entry stay in the text role.
            EXPECT_EQ(con.attr(OPTION_COLUMN[i] - 1, 5), TEXT_ATTR);
            EXPECT_EQ(con.attr(OPTION_COLUMN[i] + len, 5), TEXT_ATTR);
        }
    }
};

TEST_F(Menus, OptionsMenuRowHasGapFourFromColumnFourToSeventySix)
{
    con.key(27);
    EXPECT_EQ(BOX_HORIZONTAL_SELECT_TEXT_HOTKE(1, 4, 80, OPTIONS, 7, 0, OPTION_KEYS), -1);
    // The box (1, 4)-(80, 6) in the box role.
    EXPECT_EQ(con.ch(1, 4), 0xDA);
    // The corners, edge and side are the single-line box characters of code page 437.
    EXPECT_EQ(con.ch(80, 4), 0xBF);
    EXPECT_EQ(con.ch(1, 6), 0xC0);
    EXPECT_EQ(con.ch(80, 6), 0xD9);
    EXPECT_EQ(con.ch(40, 4), 0xC4);
    EXPECT_EQ(con.ch(1, 5), 0xB3);
    EXPECT_EQ(con.attr(80, 5), BOX_ATTR);
    expect_options_row(0);
    expect_caller_back();
}

TEST_F(Menus, LeftRightEnterAndEsc)
{
    using K = ScriptKey;
    // An inner vector is one burst, keys typed ahead together. `shown` is kept apart from `result`
    // because Esc returns -1 while the bar stays on the entry it had reached.
    struct Case {
        int start;
        std::vector<std::vector<ScriptKey>> bursts;
        int result;
        int shown;
    };
    // Three Rights in one burst move the bar by one, from 0 to 1, because the first two are
    // dropped. In the last case the Right before Enter is dropped too, so entry 0 is chosen.
    const Case cases[] = {
        {0, {{K::ext(qv::scan::left)}, {K::ch(13)}}, 0, 0},  // stops at the first
        {6, {{K::ext(qv::scan::right)}, {K::ch(13)}}, 6, 6}, // and at the last
        {0,
         {{K::ext(qv::scan::right)},
          {K::ext(qv::scan::right)},
          {K::ext(qv::scan::left)},
          {K::ch(13)}},
         1,
         1},
        {0,
         {{K::ext(qv::scan::right), K::ext(qv::scan::right), K::ext(qv::scan::right)}, {K::ch(13)}},
         1,
         1},
        {4, {{K::ch(27)}}, -1, 4},
        {2, {{K::ext(qv::scan::right)}, {K::ch(27)}}, -1, 3},
        {3,
         {{K::ext(qv::scan::up)},
          {K::ext(qv::scan::down)},
          {K::ext(qv::scan::home)},
          {K::ch('q')},
          {K::ch(13)}},
         3,
         3},
        {0, {{K::ext(qv::scan::right), K::ch(13)}}, 0, 0}, // only the last key of a burst
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " result " << c.result);
        for (const auto& b : c.bursts)
            con.burst(b);
        EXPECT_EQ(BOX_HORIZONTAL_SELECT_TEXT(1, 4, 80, OPTIONS, 7, static_cast<int16_t>(c.start)),
                  c.result);
        // Proves that the menu did not return early: a key still queued would also upset the next
        // case.
        EXPECT_TRUE(con.script_done());
        expect_options_row(c.shown);
        expect_caller_back();
    }
}

TEST_F(Menus, HotkeyChoosesAtOnceInEitherCase)
{
    struct Case {
        unsigned char key;
        int result;
    };
    // No expected result is 1, the starting entry, so the bar has to move in each case.
    const Case cases[] = {{'d', 3}, {'D', 3}, {'x', 6}, {'l', 0}, {'b', 5}, {'C', 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        con.key(c.key);
        EXPECT_EQ(BOX_HORIZONTAL_SELECT_TEXT_HOTKE(1, 4, 80, OPTIONS, 7, 1, OPTION_KEYS), c.result);
        EXPECT_TRUE(con.script_done());
        expect_options_row(c.result);
        expect_caller_back();
    }
    // A letter that is no hotkey is ignored.
    con.key('z');
    // Enter is needed because 'z' does not end the menu; the result 2 shows that the bar has not
    // moved either.
    con.key(13);
    EXPECT_EQ(HORIZONTAL_SELECT_TEXT_HOTKEY(4, 5, 77, OPTIONS, 7, 2, OPTION_KEYS), 2);
    // The unboxed variant takes no hotkeys.
    con.key('d');
    con.key(13);
    // 'd' would pick entry 3 with OPTION_KEYS, but here it is passed over and Enter takes the
    // starting entry.
    EXPECT_EQ(HORIZONTAL_SELECT_TEXT(4, 5, 77, OPTIONS, 7, 2), 2);
    expect_options_row(2);
}

// Choices that fill the width exactly: no blanks between them, the row full,
// the window's second row blanked; redrawing keeps to the first row.
TEST_F(Menus, ChoicesThatSumExactlyTheWidth)
{
    // Columns 4 to 77 are 74 wide, so nothing is left for gaps. The formula gives (74 - 74 - 1) /
    // 1 = -1 for two entries, yet they must stand side by side without overlapping.
    const char* const two[] = {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                               "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"}; // 37 + 37
    const char* const seven[] = {"ccccccccccc", "ddddddddddd", "eeeeeeeeeee", "fffffffffff",
                                 "ggggggggggg", "hhhhhhhhhhh", "iiiiiiii"}; // 6 * 11 + 8
    struct Case {
        const char* const* choices;
        int16_t n;
    };
    for (const Case& c : {Case{two, 2}, Case{seven, 7}}) {
        SCOPED_TRACE(c.n);
        std::string all;
        for (int i = 0; i < c.n; ++i)
            all += c.choices[i];
        // The remaining checks mean something only at exactly 74 characters, so a wrong table
        // stops the test here.
        ASSERT_EQ(all.size(), 74u);
        // The whole screen has to be the window while rows 5 to 7 are filled, because GOTOXY and
        // CPUTS work relative to it.
        WINDOW(1, 1, 80, 25);
        for (int y = 5; y <= 7; ++y) {
            GOTOXY(1, y);
            CPUTS(std::string(80, '#').c_str());
        }
        // Puts back the window and cursor that SetUp recorded; expect_caller_back compares with
        // those.
        WINDOW(2, 10, 79, 20);
        GOTOXY(6, 3);
        // Three moves redraw the full row several times. Writing its last column must not push the
        // text on or scroll the window, which the row checks below would show.
        con.ext(qv::scan::right);
        con.ext(qv::scan::left);
        con.ext(qv::scan::right);
        con.key(13);
        EXPECT_EQ(HORIZONTAL_SELECT_TEXT(4, 5, 77, c.choices, c.n, 0), 1);
        EXPECT_EQ(con.row_text(5, 4, 77), all);
        EXPECT_EQ(con.row_text(6, 4, 77), std::string(74, ' '));
        EXPECT_EQ(con.row_text(7, 4, 77), std::string(74, '#')) << "the third row is not touched";
        EXPECT_EQ(con.attr(4, 5), TEXT_ATTR);
        // The second entry starts right after the first: column 4 + 37 = 41 for two entries, 4 +
        // 11 = 15 for seven.
        EXPECT_EQ(con.attr(4 + static_cast<int>(std::strlen(c.choices[0])), 5), HIGHLIGHT_ATTR);
        expect_caller_back();
    }
}

// Fourteen is the largest number accepted; fifteen ends the program in the test further down.
TEST_F(Menus, FourteenChoicesAreAccepted)
{
    const char* const many[] = {"A", "B", "C", "D", "E", "F", "G",
                                "H", "I", "J", "K", "L", "M", "N"};
    con.key('n');
    EXPECT_EQ(HORIZONTAL_SELECT_TEXT_HOTKEY(4, 5, 77, many, 14, 0, "ABCDEFGHIJKLMN"), 13);
    // gap (74 - 14 - 1) / 13 = 4
    EXPECT_EQ(con.row_text(5, 4, 13), "A    B    ");
    expect_caller_back();
}

TEST_F(Menus, DisplayHorizontalMenuDrawsAtTheCursorRow)
{
    WINDOW(4, 5, 77, 7);
    // Row 2 of a window that starts at row 5 is screen row 6. The cursor's column 30 has no
    // effect, as the entries still start at column 4.
    GOTOXY(30, 2);
    // The arguments after the count are the gap, 4, and the selected entry, 6, which starts at
    // column 73.
    DISPLAY_HORIZONTAL_MENU(OPTIONS, 7, 4, 6);
    EXPECT_EQ(con.row_text(6, 4, 76), OPTION_ROW);
    EXPECT_EQ(con.attr(73, 6), HIGHLIGHT_ATTR);
    EXPECT_EQ(con.attr(72, 6), TEXT_ATTR);
    EXPECT_EQ(con.row_text(5, 4, 77), std::string(74, ' '));
}

using MenusDeathTest = Menus;

TEST_F(MenusDeathTest, FifteenChoicesEndTheProgram)
{
    const char* const many[] = {"A", "B", "C", "D", "E", "F", "G", "H",
                                "I", "J", "K", "L", "M", "N", "O"};
    // The key is queued inside the statement, so it exists only in the child process. The pattern
    // is matched against what the child writes to stderr.
    EXPECT_EXIT(
        {
            con.key(' '); // for the error box
            HORIZONTAL_SELECT_TEXT(4, 5, 77, many, 15, 0);
        },
        ::testing::ExitedWithCode(1), "Choices > MAXCHOICES in function horizontal_select_text");
    EXPECT_EXIT(
        {
            con.key(' ');
            BOX_HORIZONTAL_SELECT_TEXT_HOTKE(1, 4, 80, many, 15, 0, "ABCDEFGHIJKLMNO");
        },
        ::testing::ExitedWithCode(1), "Choices > MAXCHOICES");
}

TEST_F(MenusDeathTest, TooNarrowEndsTheProgram)
{
    // One character more than the 74 columns hold; a sum of exactly 74 is accepted above.
    const char* const wide[] = {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                                "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"}; // 37 + 38 = 75
    EXPECT_EXIT(
        {
            con.key(' ');
            HORIZONTAL_SELECT_TEXT(4, 5, 77, wide, 2, 0);
        },
        ::testing::ExitedWithCode(1),
        "Sum of widths of choices > right - left in function horizontal_select_text");
}

// The message stands in an error box, which waits for its key, before the end.
TEST_F(MenusDeathTest, FatalMessageIsShownInAnErrorBoxFirst)
{
    const char* const many[] = {"A", "B", "C", "D", "E", "F", "G", "H",
                                "I", "J", "K", "L", "M", "N", "O"};
    // No key is queued, so the error box runs the script out and the handler ends the child with
    // code 3. Code 1 would mean that the program ended without waiting for a key.
    EXPECT_EXIT(
        {
            con.on_exhausted([] {
                // Written to stderr because that is the stream EXPECT_EXIT searches for the
                // pattern.
                std::fputs("no key for the error box", stderr);
                std::exit(3);
            });
            HORIZONTAL_SELECT_TEXT(4, 5, 77, many, 15, 0);
        },
        ::testing::ExitedWithCode(3), "no key for the error box");
}

} // namespace
