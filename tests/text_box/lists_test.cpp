// Vertical selection lists and the scrolling viewer on the in-memory console.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/console_fixture.h"
#include "support/toolkit_state.h"
#include "text_box/text_box.h"

using namespace qv;

namespace {

constexpr uint8_t TEXT_ATTR = 0x07;
constexpr uint8_t HIGHLIGHT_ATTR = 0x70;
constexpr uint8_t BOX_ATTR = 0x03;

// Lines "Line 00", "Line 01", ...
struct Lines {
    explicit Lines(int n)
    {
        for (int i = 0; i < n; ++i) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "Line %02d", i);
            texts.emplace_back(buf);
        }
        for (const auto& t : texts)
            ptrs.push_back(t.c_str());
    }
    const char* const* data() const { return ptrs.data(); }
    int16_t count() const { return static_cast<int16_t>(ptrs.size()); }
    std::vector<std::string> texts;
    std::vector<const char*> ptrs;
};

// What a list must give back: the caller's window, cursor, attribute and the
// depths of the three stacks (the list's own cells are its business).
void expect_same(const ToolkitState& before, const ToolkitState& after)
{
    ToolkitStateParts parts;
    parts.cells = false;
    parts.attribute = false; // the text role is checked on its own
    EXPECT_EQ(toolkit_state_differences(before, after, parts), "");
}

class Lists : public ConsoleTest {
protected:
    // The caller stands in a window of its own with the cursor inside it.
    void SetUp() override
    {
        ConsoleTest::SetUp();
        WINDOW(3, 2, 78, 24);
        GOTOXY(5, 6);
        before = toolkit_state();
    }
    void expect_caller_back()
    {
        expect_same(before, toolkit_state());
        TextInfo ti;
        GETTEXTINFO(&ti);
        EXPECT_EQ(ti.attribute, TEXT_ATTR) << "the text role is current after a list";
    }
    void keys(int downs, int ups = 0)
    {
        for (int i = 0; i < downs; ++i)
            con.ext(qv::scan::down);
        for (int i = 0; i < ups; ++i)
            con.ext(qv::scan::up);
    }
    // Row (1-based, within the list) that carries the bar, 0 if none; fails
    // when more than one does.
    int bar_row(int left, int top, int rows)
    {
        int found = 0;
        for (int r = 1; r <= rows; ++r) {
            if (con.attr(left, top + r - 1) == HIGHLIGHT_ATTR) {
                EXPECT_EQ(found, 0) << "two bars\n" << con.dump();
                found = r;
            } else {
                EXPECT_EQ(con.attr(left, top + r - 1), TEXT_ATTR);
            }
        }
        return found;
    }
    // Every visible row shows lines[first + r - 1].
    void expect_window_shows(const Lines& lines, int left, int top, int right, int rows, int first)
    {
        for (int r = 1; r <= rows; ++r) {
            std::string want = lines.texts[static_cast<size_t>(first + r - 1)];
            want.resize(static_cast<size_t>(right - left + 1), ' ');
            EXPECT_EQ(con.row_text(top + r - 1, left, right), want) << "row " << r;
        }
    }
    ToolkitState before;
};

// Eight lines in a ten-row window never scroll; the bar stops on the last line.
TEST_F(Lists, EightLinesInTenRows)
{
    struct Case {
        int downs;
        unsigned char last;
        int result;
        int bar;
    };
    const Case cases[] = {
        {0, 13, 0, 1}, {3, 13, 3, 4}, {7, 13, 7, 8}, {8, 13, 7, 8}, {12, 13, 7, 8}, {7, 27, -1, 8},
    };
    Lines lines(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.downs);
        keys(c.downs);
        con.key(c.last);
        EXPECT_EQ(SELECT_TEXT(23, 12, 57, 21, lines.data(), 8, 0), c.result);
        EXPECT_EQ(bar_row(23, 12, 10), c.bar);
        EXPECT_EQ(con.row_text(12, 23, 29), "Line 00");
        EXPECT_EQ(con.row_text(19, 23, 29), "Line 07");
        EXPECT_EQ(con.row_text(20, 23, 57), std::string(35, ' '));
        expect_caller_back();
    }
}

// Sixteen lines in eight rows: the bar keeps two rows from the edges while
// there are lines beyond them.
TEST_F(Lists, SixteenLinesInEightRowsScrollWalk)
{
    struct Case {
        int downs, ups;
        int index;
        int bar;
        int first;
    };
    const Case cases[] = {
        {5, 0, 5, 6, 0},                      // no scrolling yet
        {6, 0, 6, 6, 1},                      // the sixth Down scrolls; line 8 comes onto row 8
        {7, 0, 7, 6, 2},   {13, 0, 13, 6, 8}, // line 15 on the bottom row
        {14, 0, 14, 7, 8}, {15, 0, 15, 8, 8}, // the bar moves on to the last row
        {20, 0, 15, 8, 8},                    // and stops there
        {15, 5, 10, 3, 8},                    // back up to row 3 without scrolling
        {15, 6, 9, 3, 7},                     // the next Up scrolls; line 7 onto row 1
        {15, 30, 0, 1, 0},
    };
    Lines lines(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.downs << " down, " << c.ups << " up");
        keys(c.downs, c.ups);
        con.key(13);
        EXPECT_EQ(SELECT_TEXT(34, 12, 46, 19, lines.data(), 16, 0), c.index);
        EXPECT_EQ(bar_row(34, 12, 8), c.bar);
        expect_window_shows(lines, 34, 12, 46, 8, c.first);
        expect_caller_back();
    }
}

// Lines are cut to right - left characters; the last column stays blank.
TEST_F(Lists, LinesAreClippedAndTheBarFillsTheRow)
{
    const char* const lines[] = {"ABCDEFGHIJKLMNOPQRST", "short"};
    con.key(13);
    EXPECT_EQ(SELECT_TEXT(34, 12, 46, 19, lines, 2, 0), 0);
    EXPECT_EQ(con.row_text(12, 34, 46), "ABCDEFGHIJKL ");
    EXPECT_EQ(con.row_text(13, 34, 46), "short        ");
    for (int x = 34; x <= 46; ++x)
        EXPECT_EQ(con.attr(x, 12), HIGHLIGHT_ATTR) << x;
    EXPECT_EQ(con.ch(47, 12), ' ');
    EXPECT_EQ(con.attr(47, 12), TEXT_ATTR) << "the bar ends at the list's right edge";
}

TEST_F(Lists, StartMinusOneTakesTheMiddle)
{
    struct Case {
        int count;
        int expected;
    };
    const Case cases[] = {{16, 3}, {4, 2}, {1, 0}, {2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        SetUp(); // a blank screen for each list
        Lines lines(c.count);
        con.key(13);
        EXPECT_EQ(SELECT_TEXT(34, 12, 46, 19, lines.data(), lines.count(), -1), c.expected);
        EXPECT_EQ(bar_row(34, 12, 8), c.expected + 1);
        expect_caller_back();
    }
}

// A start outside the first window would put the bar outside the list (or read
// past the lines); it is brought onto the nearest shown line.
TEST_F(Lists, StartOutsideTheFirstWindowIsBroughtIntoIt)
{
    struct Case {
        int count;
        int start;
        int expected;
    };
    const Case cases[] = {{4, 9, 3}, {16, 12, 7}, {16, -5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Lines lines(c.count);
        con.key(13);
        EXPECT_EQ(
            SELECT_TEXT(34, 12, 46, 19, lines.data(), lines.count(), static_cast<int16_t>(c.start)),
            c.expected);
        expect_caller_back();
    }
}

TEST_F(Lists, HotkeysTakeTheirLineAtOnce)
{
    struct Case {
        std::vector<ScriptKey> keys;
        int expected;
    };
    const Case cases[] = {
        {{ScriptKey::ch('a')}, 2},
        {{ScriptKey::ch('A')}, 2},
        {{ScriptKey::ch('e')}, 0},
        {{ScriptKey::ch('0')}, 3},
        {{ScriptKey::ch('s')}, 7},
        {{ScriptKey::ch('x'), ScriptKey::ch(13)}, 4}, // not a hotkey: ignored
        {{ScriptKey::ext(qv::scan::down), ScriptKey::ch('1')}, 4},
        {{ScriptKey::ch(27)}, -1},
    };
    Lines lines(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        for (const ScriptKey& k : c.keys)
            con.burst({k});
        EXPECT_EQ(SELECT_TEXT_HOTKEY(23, 12, 57, 21, lines.data(), 8, 4, "ELA0123S"), c.expected);
        EXPECT_TRUE(con.script_done());
        if (c.expected >= 0) {
            EXPECT_EQ(bar_row(23, 12, 10), c.expected + 1);
        }
        expect_caller_back();
    }
}

TEST_F(Lists, HotkeysBeyondTheListAreNotUsed)
{
    Lines lines(3);
    con.key('0'); // fourth hotkey, but only three lines
    con.key(13);
    EXPECT_EQ(SELECT_TEXT_HOTKEY(23, 12, 57, 21, lines.data(), 3, 1, "ELA0123S"), 1);
    con.key('S'); // hotkey string shorter than the list: no match, no overrun
    con.key(27);
    EXPECT_EQ(SELECT_TEXT_HOTKEY(23, 12, 57, 21, lines.data(), 3, 1, "EL"), -1);
}

// An empty list writes nothing, reads one whole keystroke and gives -1.
TEST_F(Lists, EmptyListReadsOneKeystroke)
{
    for (int y = 12; y <= 19; ++y) {
        GOTOXY(32, y - 1);
        CPUTS("################");
    }
    GOTOXY(5, 6);
    const std::string screen = con.dump();
    const std::string attrs = con.dump_attrs();
    con.ext(qv::scan::down); // both of its codes are taken
    con.key(13);
    EXPECT_EQ(SELECT_TEXT(34, 12, 46, 19, nullptr, 0, 0), -1);
    EXPECT_EQ(con.dump(), screen);
    EXPECT_EQ(con.dump_attrs(), attrs);
    expect_same(before, toolkit_state());
    EXPECT_EQ(con.bursts_left(), 1u) << "only the one keystroke is read";
    EXPECT_EQ(SELECT_TEXT_HOTKEY(34, 12, 46, 19, nullptr, 0, 0, "ABC"), -1);
    EXPECT_TRUE(con.script_done());
}

TEST_F(Lists, OtherExtendedAndOrdinaryKeysDoNothing)
{
    Lines lines(16);
    for (uint8_t scan : {qv::scan::pgdn, qv::scan::pgup, qv::scan::home, qv::scan::end,
                         qv::scan::left, qv::scan::right, qv::scan::f1, qv::scan::del})
        con.ext(scan);
    con.type("q 9\t");
    con.key(13);
    EXPECT_EQ(SELECT_TEXT(34, 12, 46, 19, lines.data(), 16, 2), 2);
    EXPECT_EQ(bar_row(34, 12, 8), 3);
    expect_window_shows(lines, 34, 12, 46, 8, 0);
}

// Only the last key of a burst typed ahead acts.
TEST_F(Lists, TypeAheadOnlyTheLastKeyActs)
{
    const auto D = ScriptKey::ext(qv::scan::down);
    const auto U = ScriptKey::ext(qv::scan::up);
    const auto ENTER = ScriptKey::ch(13);
    const auto ESC = ScriptKey::ch(27);
    struct Case {
        std::vector<std::vector<ScriptKey>> bursts;
        int expected;
    };
    const Case cases[] = {
        {{{D, D, D}, {ENTER}}, 1},  {{{D, D, D}, {D, D, D}, {ENTER}}, 2},
        {{{D, ENTER}}, 0}, // Enter acts, the Down before it is dropped
        {{{ENTER, D}, {ENTER}}, 1}, {{{ESC, D}, {ENTER}}, 1},
        {{{D, ESC}}, -1},           {{{D}, {U, U, U}, {ENTER}}, 0},
    };
    Lines lines(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        for (const auto& b : c.bursts)
            con.burst(b);
        EXPECT_EQ(SELECT_TEXT(34, 12, 46, 19, lines.data(), 16, 0), c.expected);
        EXPECT_TRUE(con.script_done());
    }
}

TEST_F(Lists, SelectBoxDrawsItsBoxAndItStays)
{
    Lines lines(16);
    con.ext(qv::scan::down);
    con.key(13);
    EXPECT_EQ(SELECT_BOX(3, 7, 19, 21, lines.data(), 16, 0), 1);
    EXPECT_EQ(con.ch(3, 7), 0xDA);
    EXPECT_EQ(con.ch(19, 21), 0xD9);
    EXPECT_EQ(con.attr(3, 7), BOX_ATTR);
    // The list sits two columns inside the frame, one row below it.
    EXPECT_EQ(con.row_text(8, 4, 18), " Line 00       ");
    EXPECT_EQ(con.attr(5, 9), HIGHLIGHT_ATTR);
    EXPECT_EQ(con.attr(4, 9), TEXT_ATTR);
    EXPECT_EQ(bar_row(5, 8, 13), 2);
    expect_caller_back();

    con.key('w');
    EXPECT_EQ(SELECT_BOX_HOTKEY(20, 7, 51, 12, lines.data(), 4, 0, "BRSW"), 3);
    EXPECT_EQ(con.ch(20, 12), 0xC0);
    EXPECT_EQ(con.row_text(11, 22, 28), "Line 03");
    expect_caller_back();
}

// The temporary boxes leave the screen, window, cursor and stacks as before.
TEST_F(Lists, TemporarySelectBoxesPutEverythingBack)
{
    for (int y = 1; y <= 25; ++y) {
        WINDOW(1, 1, 80, 25);
        GOTOXY(1, y);
        TEXTATTR(0x10 + (y % 7));
        CPUTS(std::string(y == 25 ? 79 : 80, static_cast<char>('a' + y % 26)).c_str());
    }
    RESTORE_TEXT_COLORS();
    WINDOW(3, 2, 78, 24);
    GOTOXY(5, 6);
    const std::string screen = con.dump();
    const std::string attrs = con.dump_attrs();
    Lines lines(4);

    con.ext(qv::scan::down);
    con.key(13);
    EXPECT_EQ(TEMP_SELECT_BOX(20, 7, 51, 12, lines.data(), 4, 0), 1);
    EXPECT_EQ(con.dump(), screen);
    EXPECT_EQ(con.dump_attrs(), attrs);
    expect_caller_back();

    con.key('s');
    EXPECT_EQ(TEMP_SELECT_BOX_HOTKEY(20, 7, 51, 12, lines.data(), 4, 0, "BRSW"), 2);
    EXPECT_EQ(con.dump(), screen);
    EXPECT_EQ(con.dump_attrs(), attrs);
    expect_caller_back();

    con.key(27);
    EXPECT_EQ(TEMP_SELECT_BOX_HOTKEY(20, 7, 51, 12, lines.data(), 4, 0, "BRSW"), -1);
    EXPECT_EQ(con.dump(), screen);
    expect_caller_back();
}

TEST_F(Lists, HighlightAndUnhighlightLine)
{
    Lines lines(16);
    WINDOW(34, 12, 46, 19);
    HIGHLIGHT_LINE(9, 7, 34, 46, lines.data());
    EXPECT_EQ(con.row_text(14, 34, 40), "Line 09");
    EXPECT_EQ(con.attr(34, 14), HIGHLIGHT_ATTR);
    EXPECT_EQ(con.attr(46, 14), HIGHLIGHT_ATTR);
    TextInfo ti;
    GETTEXTINFO(&ti);
    EXPECT_EQ(ti.attribute, TEXT_ATTR);
    UNHIGHLIGHT_LINE(9, 7, 34, 46, lines.data());
    EXPECT_EQ(con.attr(34, 14), TEXT_ATTR);
    EXPECT_EQ(con.row_text(14, 34, 40), "Line 09");
}

TEST_F(Lists, ScrollTextViewer)
{
    struct Case {
        int first;
        int downs, ups;
        int shown;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {0, 3, 0, 3}, {0, 20, 0, 8}, {0, 20, 2, 6}, {5, 0, 9, 0}, {8, 0, 0, 8},
    };
    Lines lines(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.downs << " " << c.ups);
        keys(c.downs, c.ups);
        con.key(13); // ignored
        con.key(27);
        SCROLL_TEXT(34, 12, 46, 19, lines.data(), 16, static_cast<int16_t>(c.first));
        EXPECT_TRUE(con.script_done());
        EXPECT_EQ(bar_row(34, 12, 8), 0) << "the viewer has no bar";
        expect_window_shows(lines, 34, 12, 46, 8, c.shown);
        expect_caller_back();
    }
}

TEST_F(Lists, ScrollTextShorterThanItsWindowNeverScrolls)
{
    Lines lines(3);
    keys(4);
    con.key(27);
    SCROLL_TEXT(34, 12, 46, 19, lines.data(), 3, 0);
    EXPECT_EQ(con.row_text(12, 34, 40), "Line 00");
    EXPECT_EQ(con.row_text(14, 34, 40), "Line 02");
    EXPECT_EQ(con.row_text(15, 34, 46), std::string(13, ' '));
    expect_caller_back();
}

TEST_F(Lists, ScrollBoxViewsOneCellInsideTheFrame)
{
    Lines lines(16);
    con.ext(qv::scan::down);
    con.key(27);
    SCROLL_BOX(33, 11, 47, 20, lines.data(), 16, 0);
    EXPECT_EQ(con.ch(33, 11), 0xDA);
    EXPECT_EQ(con.ch(47, 20), 0xD9);
    expect_window_shows(lines, 34, 12, 46, 8, 1);
    expect_caller_back();
}

} // namespace
