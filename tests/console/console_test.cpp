// The console's semantics on the in-memory backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_backend.h"
#include "support/memory_backend.h"
#include "support/program_state.h"

using namespace qv;

namespace {

class Console : public ::testing::Test {
protected:
    void SetUp() override { con.install(); }
    void TearDown() override { con.uninstall(); }
    std::string row(int y, int x1, int x2) { return con.row_text(y, x1, x2); }
    MemoryBackend con;
};

TEST_F(Console, WindowRelativePositionsAndIgnoredBadWindows)
{
    WINDOW(10, 5, 70, 20);
    EXPECT_EQ(WHEREX(), 1);
    EXPECT_EQ(WHEREY(), 1);
    GOTOXY(3, 4);
    PUTCH('A');
    EXPECT_EQ(con.ch(12, 8), 'A');
    EXPECT_EQ(WHEREX(), 4);

    struct {
        int l, t, r, b;
    } bad[] = {
        {0, 1, 80, 25}, {1, 0, 80, 25},   {1, 1, 81, 25},
        {1, 1, 80, 26}, {50, 10, 40, 12}, {10, 12, 20, 11},
    };
    for (auto w : bad) {
        WINDOW(w.l, w.t, w.r, w.b);
        TextInfo ti;
        GETTEXTINFO(&ti);
        EXPECT_EQ(ti.winleft, 10);
        EXPECT_EQ(ti.wintop, 5);
        EXPECT_EQ(ti.winright, 70);
        EXPECT_EQ(ti.winbottom, 20);
        EXPECT_EQ(WHEREX(), 4) << "a bad window leaves the cursor";
    }
    // Positions outside the window are ignored.
    GOTOXY(62, 1);
    GOTOXY(0, 1);
    GOTOXY(1, 17);
    EXPECT_EQ(WHEREX(), 4);
    EXPECT_EQ(WHEREY(), 4);
    GOTOXY(61, 16);
    EXPECT_EQ(WHEREX(), 61);
    EXPECT_EQ(WHEREY(), 16);
}

TEST_F(Console, LineFeedKeepsColumnCarriageReturnGoesToColumnOne)
{
    WINDOW(5, 3, 20, 6);
    CPUTS("ab\ncd\r\nef");
    EXPECT_EQ(row(3, 5, 8), "ab  ");
    EXPECT_EQ(row(4, 5, 10), "  cd  ");
    EXPECT_EQ(row(5, 5, 8), "ef  ");
    EXPECT_EQ(WHEREX(), 3);
    EXPECT_EQ(WHEREY(), 3);
}

TEST_F(Console, BellRingsAndDoesNotMove)
{
    PUTCH(7);
    EXPECT_EQ(con.bells(), 1);
    EXPECT_EQ(WHEREX(), 1);
    EXPECT_EQ(con.ch(1, 1), ' ');
}

// Only line feed, carriage return and the bell are special: every other code,
// backspace and tab included, is a character of its own that takes a cell.
TEST_F(Console, OtherControlCodesAreWrittenAsCharacters)
{
    GOTOXY(5, 2);
    CPUTS("a\bb\tc");
    PUTCH(0);
    EXPECT_EQ(con.ch(5, 2), 'a');
    EXPECT_EQ(con.ch(6, 2), 8);
    EXPECT_EQ(con.ch(7, 2), 'b');
    EXPECT_EQ(con.ch(8, 2), 9);
    EXPECT_EQ(con.ch(9, 2), 'c');
    EXPECT_EQ(con.ch(10, 2), 0);
    EXPECT_EQ(WHEREX(), 11);
    EXPECT_EQ(WHEREY(), 2);
}

TEST_F(Console, WrapAtRightEdgeAndScrollInsideWindow)
{
    WINDOW(11, 11, 14, 12); // 4 x 2
    TEXTATTR(0x1E);
    CPUTS("abcdefgh"); // fills both rows; the last column scrolls at once
    EXPECT_EQ(row(11, 11, 14), "efgh");
    EXPECT_EQ(row(12, 11, 14), "    ");
    EXPECT_EQ(con.attr(11, 12), 0x1E) << "the new row is blanked in the current attribute";
    EXPECT_EQ(WHEREX(), 1);
    EXPECT_EQ(WHEREY(), 2);
    EXPECT_EQ(con.ch(10, 11), ' ');
    EXPECT_EQ(con.ch(15, 11), ' ');
}

TEST_F(Console, LastCellOfScreenScrollsTheScreen)
{
    GOTOXY(1, 25);
    PUTCH('z');
    GOTOXY(80, 25);
    PUTCH('Z');
    EXPECT_EQ(con.ch(1, 24), 'z');
    EXPECT_EQ(con.ch(80, 24), 'Z');
    EXPECT_EQ(con.ch(1, 25), ' ');
}

TEST_F(Console, ClearingAndLineInsertDelete)
{
    for (int y = 1; y <= 25; ++y) {
        GOTOXY(1, y);
        CPRINTF("%02d%s", y, std::string(77, 'x').c_str());
    }
    WINDOW(3, 2, 10, 5);
    GOTOXY(4, 2);
    CLREOL();
    EXPECT_EQ(row(3, 1, 12), "03xxx     xx") << "blanked to the window's edge only";
    EXPECT_EQ(WHEREX(), 4);
    GOTOXY(1, 1);
    INSLINE();
    EXPECT_EQ(row(2, 1, 12), "02        xx");
    EXPECT_EQ(row(3, 3, 10), "xxxxxxxx");
    EXPECT_EQ(row(4, 1, 12), "04xxx     xx");
    EXPECT_EQ(row(6, 1, 4), "06xx") << "rows below the window are kept";
    DELLINE();
    EXPECT_EQ(row(2, 3, 10), "xxxxxxxx");
    EXPECT_EQ(row(3, 1, 12), "03xxx     xx");
    EXPECT_EQ(row(5, 1, 12), "05        xx") << "the bottom row turns blank";
    CLRSCR();
    EXPECT_EQ(row(2, 1, 12), "02        xx");
    EXPECT_EQ(row(5, 1, 12), "05        xx");
    EXPECT_EQ(row(1, 1, 12), "01xxxxxxxxxx");
    EXPECT_EQ(WHEREX(), 1);
    EXPECT_EQ(WHEREY(), 1);
}

TEST_F(Console, AttributeOperations)
{
    struct Case {
        int start;
        char op;
        int arg;
        int expect;
    };
    const Case cases[] = {
        {0x07, 'a', 0x1E, 0x1E}, {0x07, 'a', 0x1FF, 0xFF},
        {0x17, 'c', 14, 0x1E},   {0x17, 'c', 0x8E, 0x9E}, // bit 7 from the colour: blink
        {0x97, 'c', 0x0E, 0x1E}, {0x17, 'c', 0x7E, 0x1E}, // bits 4-6 of the colour are not taken
        {0x1E, 'b', 4, 0x4E},    {0x9E, 'b', 9, 0x9E}, // only the low 3 bits: 9 -> blue, blink kept
        {0x0E, 'b', 15, 0x7E},
    };
    for (const Case& c : cases) {
        TEXTATTR(c.start);
        if (c.op == 'a')
            TEXTATTR(c.arg);
        if (c.op == 'c')
            TEXTCOLOR(c.arg);
        if (c.op == 'b')
            TEXTBACKGROUND(c.arg);
        TextInfo ti;
        GETTEXTINFO(&ti);
        EXPECT_EQ(ti.attribute, c.expect) << c.op << " " << c.arg;
    }
}

TEST_F(Console, GetTextPutTextTwoBytesPerCell)
{
    TEXTATTR(0x4F);
    GOTOXY(10, 3);
    CPUTS("AB");
    GOTOXY(10, 4);
    CPUTS("CD");
    std::vector<uint8_t> buf(2 * 2 * 2);
    ASSERT_EQ(GETTEXT(10, 3, 11, 4, buf.data()), 1);
    EXPECT_EQ(buf, (std::vector<uint8_t>{'A', 0x4F, 'B', 0x4F, 'C', 0x4F, 'D', 0x4F}));
    ASSERT_EQ(PUTTEXT(1, 1, 2, 2, buf.data()), 1);
    EXPECT_EQ(row(1, 1, 2), "AB");
    EXPECT_EQ(row(2, 1, 2), "CD");
    EXPECT_EQ(con.attr(2, 2), 0x4F);
    EXPECT_EQ(GETTEXT(0, 1, 2, 2, buf.data()), 0);
    EXPECT_EQ(PUTTEXT(79, 1, 81, 1, buf.data()), 0);
}

TEST_F(Console, ExtendedKeysArriveAsZeroThenScanCode)
{
    con.burst({ScriptKey::ext(72), ScriptKey::ch('a')});
    EXPECT_EQ(GETCH(), 0);
    EXPECT_EQ(GETCH(), 72);
    EXPECT_TRUE(KBHIT());
    EXPECT_EQ(GETCH(), 'a');
}

TEST_F(Console, NextBurstOnlyAfterTheKeyboardWasFoundEmpty)
{
    con.key('1');
    con.key('2');
    EXPECT_TRUE(KBHIT());
    EXPECT_EQ(GETCH(), '1');
    EXPECT_FALSE(KBHIT()) << "the second burst waits until the program found no key";
    EXPECT_TRUE(KBHIT());
    EXPECT_EQ(GETCH(), '2');
}

TEST_F(Console, ScriptThatRunsOutFailsWithTheScreen)
{
    CPUTS("hello screen");
    EXPECT_DEATH(GETCH(), "keyboard script ran out(.|\n)*hello screen");
}

TEST_F(Console, FatalEndsWithStatusOneAndTheMessage)
{
    EXPECT_EXIT(console_fatal("\nError in something.", false), ::testing::ExitedWithCode(1),
                "Error in something\\.");
}

TEST_F(Console, CprintfFormatsLongText)
{
    WINDOW(1, 1, 80, 25);
    const std::string longtext(300, 'q');
    CPRINTF("%s|%d", longtext.c_str(), 42);
    EXPECT_EQ(con.ch(61, 4), '|');
    EXPECT_EQ(row(4, 62, 63), "42");
}

} // namespace

namespace {

// A backend like the terminal's when a burst ends in a lone Esc: the keys
// before it are there at once, the Esc only after its wait (a blocking
// fetch), and meanwhile a key is pending.
class EscDecidingBackend : public ConsoleBackend {
public:
    explicit EscDecidingBackend(std::vector<KeyPress> before, bool pending_esc)
        : before_(std::move(before)), esc_(pending_esc)
    {
    }
    void present(const Grid&, int, int) override { ++presents; }
    void fetch(KeyQueue& keys, bool wait) override
    {
        if (wait)
            presents_before_wait = presents;
        keys.insert(keys.end(), before_.begin(), before_.end());
        before_.clear();
        if (wait && esc_) {
            keys.push_back(KeyPress::ch(27));
            esc_ = false;
        }
        if (wait)
            ++blocking_fetches;
    }
    bool key_pending() const override { return esc_ && before_.empty(); }
    void delay(unsigned) override {}
    int blocking_fetches = 0;
    int presents = 0;
    int presents_before_wait = 0; // as it stood at the last blocking fetch

private:
    std::vector<KeyPress> before_;
    bool esc_;
};

} // namespace

TEST(ConsoleKeys, AnEscStillDecidingCountsAsAKeyWaiting)
{
    const struct {
        std::vector<KeyPress> before;
        bool esc;
        std::vector<int> codes; // GETCH after each KBHIT that said yes
    } cases[] = {
        {{KeyPress::ch('3')}, true, {'3', 27}},
        {{KeyPress::ch('a')}, true, {'a', 27}},
        {{KeyPress::ext(83)}, true, {0, 83, 27}}, // Del, then the Esc
        {{KeyPress::ch('3')}, false, {'3'}},
    };
    for (const auto& c : cases) {
        EscDecidingBackend b(c.before, c.esc);
        console_set_backend(&b);
        console_reset();
        std::vector<int> got;
        while (KBHIT())
            got.push_back(GETCH());
        EXPECT_EQ(got, c.codes);
        EXPECT_EQ(b.blocking_fetches > 0, c.esc) << "only a pending Esc is waited for";
        console_set_backend(nullptr);
    }
}

// KBHIT only looks: however often an empty keyboard is polled, nothing waits.
// The wait is wait_for_key's, which shows the screen first, and which returns
// at once while a key, or a lone Esc still deciding, is there.
TEST(ConsoleKeys, OnlyWaitForKeySleeps)
{
    const struct {
        const char* what;
        std::vector<KeyPress> before;
        bool esc;
        int polls;       // KBHIT calls before the wait
        bool wait;       // then wait_for_key
        int blocking;    // blocking fetches expected
        int shown_first; // presents before the blocking fetch
    } cases[] = {
        {"polls alone", {}, false, 5, false, 0, 0},
        {"wait on an empty keyboard", {}, false, 1, true, 1, 1},
        {"wait with a key there", {KeyPress::ch('a')}, false, 1, true, 0, 0},
        {"wait with an Esc deciding", {}, true, 3, true, 0, 0},
    };
    for (const auto& c : cases) {
        EscDecidingBackend b(c.before, c.esc);
        console_set_backend(&b);
        console_reset();
        for (int i = 0; i < c.polls; ++i)
            KBHIT();
        if (c.wait)
            wait_for_key();
        EXPECT_EQ(b.blocking_fetches, c.blocking) << c.what;
        EXPECT_EQ(b.presents_before_wait, c.shown_first) << c.what;
        console_set_backend(nullptr);
    }
}
