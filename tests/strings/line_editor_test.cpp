// The one-line text field and the beeps on the in-memory console.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file_io/beep.h"
#include "strings/line_editor.h"
#include "support/console_fixture.h"

using namespace qv;

namespace {

// The field starts at screen column FX, row FY (behind a prompt).
constexpr int FX = 22;
// The window starts at column 5, row 3. The 17 characters of the prompt put the field at column 5
// + 17 = 22, and window row FY - 2 = 4 is screen row 3 + 4 - 1 = 6.
constexpr int FY = 6;

using K = ScriptKey;
// Extended keys are given by scan code and are kept apart from characters, so a scan code cannot
// be mistaken for a letter with the same number.
const K LEFT = K::ext(qv::scan::left);
const K RIGHT = K::ext(qv::scan::right);
const K DEL = K::ext(qv::scan::del);
const K BS = K::ch(8);
const K ENTER = K::ch(13);
const K ESC = K::ch(27);

class LineEditor : public ConsoleTest {
protected:
    // Tests that loop over cases call this again by hand for each round, so it has to bring the
    // console, the window, the prompt and buf back to the start.
    void SetUp() override
    {
        ConsoleTest::SetUp();
        WINDOW(5, 3, 75, 20);
        GOTOXY(1, FY - 2);
        CPRINTF("Name to save to: ");
        // Every later check of cells and cursor counts from FX and FY, so a changed prompt or
        // window must stop the test here.
        ASSERT_EQ(con.cursor_x(), FX);
        ASSERT_EQ(con.cursor_y(), FY);
        std::memset(buf, 0, sizeof buf);
    }
    // Each key gets its own burst and so arrives separately; TypeAheadIsKept covers keys that
    // arrive together.
    void press(const std::vector<K>& keys)
    {
        for (const K& k : keys)
            con.burst({k});
    }
    // n cells of the field as shown.
    std::string field(int n) { return con.row_text(FY, FX, FX + n - 1); }
    // Room for the longest field, 255 characters, and the terminating zero.
    char buf[256];
};

// Keys typed into an empty word or string field, and what comes out.
struct TypedCase {
    const char* name;
    // True calls GET_WORD_TOUPPER, where spaces are dropped; false calls GET_STRING, where they
    // are kept.
    bool word; // GET_WORD_TOUPPER or GET_STRING
    int16_t maxlen;
    std::vector<K> keys; // ending with Enter or Esc
    // The length of the accepted text, or -1 after Esc.
    int16_t result;
    std::string buffer;
    // Written as typed, before any change to upper case. Trailing blanks are part of the check:
    // they show that cells behind the text are empty.
    std::string screen; // the field's cells afterwards
    int bells;
};

// Number of screen cells in a row text (UTF-8 for code page 437).
int cells(const std::string& utf8)
{
    int n = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The circle
    // \xe2\x97\x8b is three bytes but one cell.
    for (unsigned char b : utf8)
        if ((b & 0xC0) != 0x80)
            ++n;
    return n;
}

std::vector<K> text(const std::string& s)
{
    std::vector<K> keys;
    // Read as unsigned, so that a code such as \x82 stays 0x82 and does not turn negative where
    // char is signed.
    for (unsigned char c : s)
        keys.push_back(K::ch(c));
    return keys;
}

// Lets a case be written as typed text followed by special keys. The left side is a copy, so the
// operands stay as they were.
std::vector<K> operator+(std::vector<K> a, const std::vector<K>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(LineEditor, TypingIntoAnEmptyField)
{
    const K HOME = K::ext(qv::scan::home), END = K::ext(qv::scan::end), UP = K::ext(qv::scan::up),
            DOWN = K::ext(qv::scan::down), INS = K::ext(qv::scan::ins), F1 = K::ext(qv::scan::f1);
    // In the upper-case rows the screen keeps "abc" while the buffer gets "ABC": the change is
    // made to the result, not to the keys as they are typed. A refused key costs one bell, so two
    // Rights at the end of a full field give 2.
    const TypedCase cases[] = {
        {"abc to upper", true, 8, text("abc") + std::vector<K>{ENTER}, 3, "ABC", "abc     ", 0},
        {"Enter on empty", true, 8, {ENTER}, 0, "", "        ", 0},
        {"Esc blanks the field", true, 8, text("abc") + std::vector<K>{ESC}, -1, "", "        ", 0},
        {"ninth character beeps", true, 8, text("abcdefghi") + std::vector<K>{ENTER}, 8, "ABCDEFGH",
         "abcdefgh  ", 1},
        {"Right at the end of a full field beeps", false, 4,
         text("abcd") + std::vector<K>{RIGHT, RIGHT, ENTER}, 4, "abcd", "abcd ", 2},
        {"Right at the end appends a space in string mode", false, 8,
         text("ab") + std::vector<K>{RIGHT} + text("c") + std::vector<K>{ENTER}, 4, "ab c",
         "ab c    ", 0},
        {"Right at the end does nothing in word mode", true, 8,
         text("ab") + std::vector<K>{RIGHT} + text("c") + std::vector<K>{ENTER}, 3, "ABC",
         "abc     ", 0},
        {"space bar in word mode is silent", true, 8, text("a b ") + std::vector<K>{ENTER}, 2, "AB",
         "ab      ", 0},
        {"spaces in string mode", false, 8, text("a b") + std::vector<K>{ENTER}, 3, "a b",
         "a b     ", 0},
        {"Tab and control characters are inserted", false, 8,
         text("a\tb\x01") + std::vector<K>{ENTER}, 4, "a\tb\x01",
         "a\xe2\x97\x8b"
         "b\xe2\x98\xba    ",
         0},
        {"maximum 0 beeps on every character", false, 0, text("ab") + std::vector<K>{ENTER}, 0, "",
         "  ", 2},
        {"Home End Up Down Ins F1 do nothing", true, 8,
         text("ab") + std::vector<K>{HOME, END, UP, DOWN, INS, F1} + text("c") +
             std::vector<K>{ENTER},
         3, "ABC", "abc ", 0},
        {"Backspace at the start and Del at the end do nothing", false, 8,
         text("abc") + std::vector<K>{DEL, LEFT, LEFT, LEFT, LEFT, BS, ENTER}, 3, "abc", "abc ", 0},
        {"insert in the middle", false, 8,
         text("abd") + std::vector<K>{LEFT} + text("c") + std::vector<K>{ENTER}, 4, "abcd", "abcd ",
         0},
        {"Backspace and Del in the middle", false, 8,
         text("abcd") + std::vector<K>{LEFT, LEFT, BS, DEL, ENTER}, 2, "ad", "ad    ", 0},
        {"Right moves over the text", false, 8,
         text("abc") + std::vector<K>{LEFT, LEFT, RIGHT} + text("x") + std::vector<K>{ENTER}, 4,
         "abxc", "abxc ", 0},
        {"full field refuses an insert in the middle", false, 3,
         text("abc") + std::vector<K>{LEFT} + text("x") + std::vector<K>{ENTER}, 3, "abc", "abc ",
         1},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest runs SetUp once per test, not per row; without this call the text and cursor
        // of the previous row would carry over.
        SetUp();
        // Bells are compared as a difference, so a count carried over from an earlier row does no
        // harm.
        const int bells = con.bells();
        // All keys are queued beforehand, because the call below returns only once it has met
        // Enter or Esc.
        press(c.keys);
        int16_t r = c.word ? GET_WORD_TOUPPER(buf, c.maxlen) : GET_STRING(buf, c.maxlen);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(std::string(buf), c.buffer);
        // The width comes from cells and not from the string's size, since some characters take
        // several bytes.
        EXPECT_EQ(field(cells(c.screen)), c.screen);
        EXPECT_EQ(con.bells() - bells, c.bells);
        // Shows that the field took every key up to the closing one and did not return early.
        EXPECT_TRUE(con.script_done());
    }
}

// Keys that arrive together are all handled: the field does not drop
// typed-ahead keys the way the lists do.
TEST_F(LineEditor, TypeAheadIsKept)
{
    con.burst({K::ch('a'), K::ch('b'), K::ch('c'), LEFT, K::ch('x'), ENTER});
    EXPECT_EQ(GET_STRING(buf, 8), 4);
    EXPECT_STREQ(buf, "abxc");
}

TEST_F(LineEditor, EnterLeavesTheCursorBehindTheText)
{
    // Enter is pressed with the cursor two places inside the text, so ending at FX + 4 proves that
    // it was moved.
    press(text("abcd") + std::vector<K>{LEFT, LEFT, ENTER});
    EXPECT_EQ(GET_STRING(buf, 8), 4);
    EXPECT_EQ(con.cursor_x(), FX + 4);
    EXPECT_EQ(con.cursor_y(), FY);
}

TEST_F(LineEditor, EscLeavesTheCursorAtTheFieldStart)
{
    press(text("abcd") + std::vector<K>{ESC});
    EXPECT_EQ(GET_STRING(buf, 8), -1);
    EXPECT_EQ(con.cursor_x(), FX);
    EXPECT_EQ(field(4), "    ");
}

TEST_F(LineEditor, UpperCaseOnlyForLettersAToZ)
{
    // \x82 is a lower-case e acute in code page 437 and must pass unchanged, as must the digit and
    // the dash.
    press(text("aZ1-\x82q") + std::vector<K>{ENTER});
    EXPECT_EQ(GET_STRING_TOUPPER(buf, 10), 6);
    EXPECT_STREQ(buf, "AZ1-\x82Q");
    // buf still holds the first result here; Esc has to empty it, not leave the old text.
    press(text("ab") + std::vector<K>{ESC});
    EXPECT_EQ(GET_STRING_TOUPPER(buf, 10), -1);
    EXPECT_STREQ(buf, "");
}

// A full field that ends in a space gives the space up for a new character.
TEST_F(LineEditor, FullFieldEndingInASpace)
{
    struct Case {
        std::vector<K> keys;
        std::string result;
        int bells;
    };
    // The cursor starts behind the text, at 8. Three Lefts take it to 5, so x lands between e and
    // f and the last space drops out: "abcdexfg". In the third row x has used up the space, so y
    // is refused with a beep. Right alone does not use up the space and beeps.
    const Case cases[] = {
        {text("x") + std::vector<K>{ENTER}, "abcdefgx", 0},
        {std::vector<K>{LEFT, LEFT, LEFT} + text("x") + std::vector<K>{ENTER}, "abcdexfg", 0},
        {text("xy") + std::vector<K>{ENTER}, "abcdefgx", 1},
        {std::vector<K>{RIGHT, ENTER}, "abcdefg ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        SetUp();
        const int bells = con.bells();
        // Has to follow SetUp, which clears buf.
        std::strcpy(buf, "abcdefg ");
        press(c.keys);
        EXPECT_EQ(EDIT_STRING_SPACE(buf, 8, 0, 0, 0), 8);
        EXPECT_EQ(std::string(buf), c.result);
        EXPECT_EQ(field(9), c.result + " ");
        EXPECT_EQ(con.bells() - bells, c.bells);
    }
}

TEST_F(LineEditor, FirstKeyOfTheCoreIsHandledBeforeTheKeyboard)
{
    std::strcpy(buf, "abc");
    press({ENTER});
    // The last two arguments are a first key and whether it is an extended one. 'd' is handled as
    // if typed behind "abc"; 0, 0 elsewhere in these tests passes no key.
    EXPECT_EQ(EDIT_STRING_SPACE(buf, 8, 1, 'd', 0), 4);
    EXPECT_STREQ(buf, "abcd");
    std::strcpy(buf, "abc");
    press({K::ch('x'), ENTER});
    // The same number as a plain character would be inserted; the final 1 makes it Left, so x goes
    // before the c.
    EXPECT_EQ(EDIT_STRING_SPACE(buf, 8, 1, qv::scan::left, 1), 4);
    EXPECT_STREQ(buf, "abxc");
    // The caller's buffer is written only on Enter.
    std::strcpy(buf, "abc");
    press({ESC});
    // The z has been taken into the field when Esc arrives, yet "abc" in the buffer must not
    // change.
    EXPECT_EQ(EDIT_STRING_SPACE(buf, 8, 0, 'z', 0), -1);
    EXPECT_STREQ(buf, "abc");
}

// EDIT_WORD on OLD: moving or accepting first edits the old text, anything else
// replaces it; Esc always gives the old text back, on the screen and in the buffer.
TEST_F(LineEditor, EditWordReplacesOrEdits)
{
    struct Case {
        const char* name;
        std::vector<K> keys;
        int16_t result;
        std::string buffer;
        std::string screen;
    };
    // The first key decides. Left then Z gives "OLZD", because the old text stays and the cursor
    // starts behind it. Del and Home do not count as moving here: they clear the text and add
    // nothing. A first space also clears it, and word mode then drops the space itself.
    const Case cases[] = {
        {"typed x replaces", {K::ch('x'), ENTER}, 1, "x", "x   "},
        {"Left edits before the D", {LEFT, K::ch('Z'), ENTER}, 4, "OLZD", "OLZD "},
        {"Right keeps the text", {RIGHT, K::ch('S'), ENTER}, 4, "OLDS", "OLDS "},
        {"Backspace edits", {BS, ENTER}, 2, "OL", "OL  "},
        {"Enter accepts", {ENTER}, 3, "OLD", "OLD "},
        {"Esc keeps OLD", {ESC}, -1, "OLD", "OLD "},
        {"Del empties", {DEL, ENTER}, 0, "", "    "},
        {"Home empties too", {K::ext(qv::scan::home), ENTER}, 0, "", "    "},
        {"Esc after replacing brings OLD back", {K::ch('x'), K::ch('y'), ESC}, -1, "OLD", "OLD "},
        {"space replaces but is not typed", {K::ch(' '), K::ch('a'), ENTER}, 1, "a", "a   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::strcpy(buf, "OLD");
        press(c.keys);
        EXPECT_EQ(EDIT_WORD(buf, 8), c.result);
        EXPECT_EQ(std::string(buf), c.buffer);
        // These texts are plain ASCII, so the string's size is also the number of cells.
        EXPECT_EQ(field(static_cast<int>(c.screen.size())), c.screen);
        EXPECT_TRUE(con.script_done());
    }
}

TEST_F(LineEditor, EditStringKeepsSpaces)
{
    std::strcpy(buf, "old text");
    // Right behind the last character adds a space in string mode: 8 characters, the space and x
    // make 10.
    press({RIGHT, K::ch('x'), ENTER});
    EXPECT_EQ(EDIT_STRING(buf, 12), 10);
    EXPECT_STREQ(buf, "old text x");
    SetUp();
    std::strcpy(buf, "old text");
    press({K::ch('n'), K::ch(' '), K::ch('w'), ENTER});
    EXPECT_EQ(EDIT_WORD_OR_STRING(buf, 12, 0), 3);
    EXPECT_STREQ(buf, "n w");
    // Nine cells cover the whole of the old 8-character text, so leftovers of it would show.
    EXPECT_EQ(field(9), "n w      ");
}

using LineEditorDeathTest = LineEditor;

TEST_F(LineEditorDeathTest, InitialTextLongerThanTheFieldEndsTheProgram)
{
    std::strcpy(buf, "toolong");
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program and
    // buf still holds its 7 characters for the next check.
    EXPECT_EXIT(EDIT_STRING_SPACE(buf, 3, 1, 0, 0), ::testing::ExitedWithCode(1),
                "Initial String Longer than Maxlen in function edit_string_space\\. ");
    // EDIT_WORD chooses by its first key, so an Enter is supplied. It is queued inside the
    // statement and thus only in the child; the parent's script stays empty.
    EXPECT_EXIT(
        {
            press({K::ch(13)});
            EDIT_WORD(buf, 6);
        },
        ::testing::ExitedWithCode(1), "Initial String Longer than Maxlen");
}

TEST_F(LineEditorDeathTest, MaximumOutsideTheFieldLimitEndsTheProgram)
{
    // 256 is one above the longest field, and is reported with a different message from a text
    // that is too long.
    EXPECT_EXIT(GET_WORD(buf, 256), ::testing::ExitedWithCode(1),
                "Maxlen out of range in function edit_string_space");
}

// A negative maximum leaves no room even for an empty text.
TEST_F(LineEditorDeathTest, NegativeMaximumIsShorterThanAnyText)
{
    // Even the empty text, of length 0, is longer than -1, so the length message is expected and
    // not the range one.
    EXPECT_EXIT(GET_WORD(buf, -1), ::testing::ExitedWithCode(1),
                "Initial String Longer than Maxlen in function edit_string_space\\. ");
}

TEST_F(LineEditor, TheLongestFieldIsAccepted)
{
    // The full screen is needed for the room: 255 cells fill three rows of 80 and 15 cells of a
    // fourth.
    WINDOW(1, 1, 80, 25);
    GOTOXY(1, 10);
    std::string full(255, 'k');
    std::strcpy(buf, full.c_str());
    // The text is full and ends in k, not in a space, so z is refused with the single bell checked
    // below.
    press({K::ch('z'), ENTER});
    EXPECT_EQ(EDIT_STRING_SPACE(buf, 255, 1, 0, 0), 255);
    EXPECT_EQ(con.bells(), 1);
    EXPECT_EQ(std::string(buf), full);
}

TEST_F(LineEditor, BeepRingsTheBellAndWritesNothing)
{
    const std::string screen = con.dump();
    const int x = con.cursor_x(), y = con.cursor_y();
    BEEP();
    EXPECT_EQ(con.bells(), 1);
    EXPECT_EQ(con.dump(), screen);
    EXPECT_EQ(con.cursor_x(), x);
    EXPECT_EQ(con.cursor_y(), y);
    // Adds a delay instead of a bell: the bell count stays at the 1 from BEEP, and the total delay
    // reads 250 ms.
    BEEP2();
    EXPECT_EQ(con.delayed_ms(), 250u);
    EXPECT_EQ(con.bells(), 1);
    EXPECT_EQ(con.dump(), screen);
}

} // namespace
