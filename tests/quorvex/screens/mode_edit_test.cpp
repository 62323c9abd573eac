// The mode editing commands: cursor movement, setting codes, the saved flag,
// type-ahead, cut and paste, undo, the help page and what each key redraws.
#include <cstring>
#include <set>
#include <vector>

#include "quorvex/screens/mode_edit.h"
#include "quorvex/screens/mode_screen.h"
#include "support/screens_fixture.h"
#include "support/program_state.h"
#include "text_box/text_box.h"

using namespace qv;

namespace {

using Keys = std::vector<std::vector<ScriptKey>>;

// Takes the key's byte, so control keys such as 13 (Enter) and 27 (Esc) are built here as well as
// letters; the scan codes of arrows and function keys go through X instead.
ScriptKey K(uint8_t c)
{
    return ScriptKey::ch(c);
}
ScriptKey X(uint8_t scan)
{
    return ScriptKey::ext(scan);
}

// With code 7 in all 64 cells the table looks as if every line had been reset, so a Del changes
// nothing that can be seen; the redraw test counts on that.
ModeTable all_code(int16_t code)
{
    ModeTable t;
    for (auto& l : t.line)
        for (auto& c : l.port)
            c = code;
    return t;
}

// A table with a different code in most places, so that moved or lost codes
// show.
ModeTable pattern()
{
    ModeTable t;
    for (int l = 0; l < 16; ++l)
        for (int p = 0; p < 4; ++p)
            t.line[l].port[p] = static_cast<int16_t>((l + 3 * p) % 8);
    return t;
}

bool same(const ModeTable& a, const ModeTable& b)
{
    // The whole table is compared, so a code stored in the wrong cell fails a test just as a
    // missing one does.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Cursor {
    // The pair -1, -1 stands for no cursor. It matches no real position, since lines run from 0 to
    // 15 and ports from 0 to 3.
    int line = -1, port = -1;
    bool operator==(const Cursor&) const = default;
};

// The cursor as the screen shows it: the one highlighted audio cell.
Cursor cursor_on(const Grid& g)
{
    Cursor found;
    int lit = 0;
    for (int line = 0; line < 16; ++line)
        for (int p = 0; p < 4; ++p)
            if (at(g, 24 + 8 * p, line + 7).attr == ATTR_HIGHLIGHT) {
                found = {line, p};
                ++lit;
            }
    // Two lit cells count as a failure just like none: a highlight left behind on the old line
    // must not pass for a cursor.
    return lit == 1 ? found : Cursor{};
}

class ModeEditTest : public ScreensTest {
protected:
    // Runs the editor over the table with the bursts, then Esc.
    void run(const Keys& bursts)
    {
        // The script has to be complete before the editor is called, as EDIT_SCREEN returns only
        // once it has read its way to the Esc. The keys of one burst arrive together, as if typed
        // ahead; separate bursts are handled one after another.
        for (const auto& b : bursts)
            probe.burst(b);
        // Esc gets a screen of its own, so n bursts leave n + 1 snapshots: number 0 is the screen
        // on entry, number i the one after i bursts. Tests that index into snapshots rely on this.
        probe.key(27);
        EDIT_SCREEN(&table, &saved);
        // Keys left over would mean that the editor returned before the final Esc, for instance
        // because it took an earlier key as the end.
        EXPECT_TRUE(probe.script_done());
    }
    // The screen after the last burst before Esc.
    const Grid& before_esc() const { return snapshots.back(); }

    // Each test starts from this table with the flag at 1, meaning no unsaved edits. A test that
    // runs the editor several times must set both again itself, and clear snapshots if it looks at
    // them by number.
    ModeTable table = pattern();
    int16_t saved = 1;
};

TEST_F(ModeEditTest, EntryDrawsTheGridWithTheCursorOnLineZeroPortZero)
{
    run({});
    ASSERT_EQ(snapshots.size(), 1u);
    const Grid& g = snapshots[0];
    EXPECT_EQ(cursor_on(g), (Cursor{0, 0}));
    // The cursor lights two cells of its port. cursor_on looks at the audio cell only, so the PTT
    // cell is checked here.
    EXPECT_EQ(at(g, 59, 7).attr, ATTR_HIGHLIGHT);
    // The lower left corner of the bottom frame shows that the grid was drawn to its end and not
    // just the cursor's line.
    EXPECT_EQ(at(g, 4, 23).ch, 0xC0);
    EXPECT_TRUE(snapshot_contains(g, "Press <ESC> when through editing this mode"));
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(same(table, pattern()));
}

struct MoveCase {
    const char* name;
    Keys keys;
    Cursor want;
};

TEST_F(ModeEditTest, CursorKeys)
{
    // Each inner brace list is one burst. The four separate Rights therefore step through ports 1,
    // 2 and 3 and stop there, while three Rights in a single burst move just one port.
    const MoveCase cases[] = {
        {"Up on line 0 wraps to 15", {{X(qv::scan::up)}}, {15, 0}},
        {"Down", {{X(qv::scan::down)}}, {1, 0}},
        {"Down on line 15 wraps to 0", {{X(qv::scan::pgdn)}, {X(qv::scan::down)}}, {0, 0}},
        {"Up then Down", {{X(qv::scan::up)}, {X(qv::scan::down)}}, {0, 0}},
        {"Left on port 0 stays", {{X(qv::scan::left)}}, {0, 0}},
        {"Right", {{X(qv::scan::right)}}, {0, 1}},
        {"Right on port 3 stays", {{X(qv::scan::end)}, {X(qv::scan::right)}}, {0, 3}},
        {"four Rights",
         {{X(qv::scan::right)}, {X(qv::scan::right)}, {X(qv::scan::right)}, {X(qv::scan::right)}},
         {0, 3}},
        {"End", {{X(qv::scan::end)}}, {0, 3}},
        {"Home", {{X(qv::scan::end)}, {X(qv::scan::home)}}, {0, 0}},
        {"PgDn", {{X(qv::scan::pgdn)}}, {15, 0}},
        {"PgUp", {{X(qv::scan::down)}, {X(qv::scan::down)}, {X(qv::scan::pgup)}}, {0, 0}},
        {"ports kept across lines",
         {{X(qv::scan::end)}, {X(qv::scan::left)}, {X(qv::scan::down)}, {X(qv::scan::down)}},
         {2, 2}},
        {"three Rights typed ahead move one port",
         {{X(qv::scan::right), X(qv::scan::right), X(qv::scan::right)}},
         {0, 1}},
        {"a burst acts on its last key only",
         {{X(qv::scan::down), X(qv::scan::down), K('7'), X(qv::scan::up)}},
         {15, 0}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        console_reset();
        snapshots.clear();
        table = pattern();
        saved = 1;
        run(c.keys);
        EXPECT_EQ(cursor_on(before_esc()), c.want) << snapshot_dump(before_esc());
        EXPECT_EQ(saved, 1);
        // In the last case this also proves that the '7' in the middle of the burst was thrown
        // away and not stored on the way.
        EXPECT_TRUE(same(table, pattern()));
    }
}

TEST_F(ModeEditTest, EveryLetterAndDigit)
{
    // Gives the code a key should store, or -1 for a key that must leave the table and the flag
    // alone. The digits 8 and 9 fall through to -1, as the codes the editor sets end at 7.
    auto expected = [](int c) -> int {
        if (c >= '0' && c <= '7')
            return c - '0';
        switch (c) {
        case 'M':
        case 'm': return 4;
        case 'E':
        case 'e':
        case 'X':
        case 'x': return 5;
        case 'T':
        case 't': return 6;
        case 'O':
        case 'o': return 7;
        default: return -1; // does nothing
        }
    };
    std::vector<int> keys;
    for (int c = '0'; c <= '9'; ++c)
        keys.push_back(c);
    // U is left out because it opens the undo question: the Esc that ends the run would be taken
    // as its answer, and the editor would then wait for a key the script doesn't have. Adding 32
    // gives the small letter, 65 'A' to 97 'a'.
    for (int c = 'A'; c <= 'Z'; ++c)
        if (c != 'U')
            keys.push_back(c), keys.push_back(c + 32);
    for (int c : {int{'!'}, int{','}, int{'-'}, 13, 9, 8, 127, 200, 224, 255})
        keys.push_back(c);
    for (int c : keys) {
        SCOPED_TRACE("key " + std::to_string(c));
        console_reset();
        snapshots.clear();
        // Cursor to line 2, port 1, which holds 5 in the pattern.
        table = pattern();
        saved = 1;
        run({{X(qv::scan::down)},
             {X(qv::scan::down)},
             {X(qv::scan::right)},
             {K(static_cast<uint8_t>(c))}});
        // The cell already holds 5, so for the keys 5, E and X the table stays equal and only the
        // cleared flag shows that the key was accepted.
        ModeTable want = pattern();
        const int code = expected(c);
        if (code >= 0)
            want.line[2].port[1] = static_cast<int16_t>(code);
        EXPECT_TRUE(same(table, want)) << "got " << table.line[2].port[1];
        EXPECT_EQ(saved, code >= 0 ? 0 : 1);
        EXPECT_EQ(cursor_on(before_esc()), (Cursor{2, 1}));
    }
}

TEST_F(ModeEditTest, SettingTheSameCodeStillClearsSaved)
{
    // The new code equals the old one here, so the flag must be cleared by the act of setting and
    // not by a comparison of the tables.
    table = all_code(3);
    run({{K('3')}});
    EXPECT_TRUE(same(table, all_code(3)));
    EXPECT_EQ(saved, 0);
}

TEST_F(ModeEditTest, SpaceCycles)
{
    struct Case {
        int16_t from, to;
    };
    // From 0 to 7 the code goes up by one and wraps. Outside that range the result is 0 and not
    // the next number: 9 doesn't become 10, nor 2 by a plain modulo 8, -5 doesn't become -4, and
    // 32767 must not overflow.
    const Case cases[] = {{0, 1},
                          {5, 6},
                          {6, 7},
                          {7, 0},
                          // a code from a foreign file comes round to 0
                          {9, 0},
                          {-1, 0},
                          {-5, 0},
                          {32767, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from));
        console_reset();
        table = all_code(7);
        table.line[0].port[0] = c.from;
        saved = 1;
        run({{K(' ')}});
        EXPECT_EQ(table.line[0].port[0], c.to);
        EXPECT_EQ(saved, 0);
    }
    // 6 -> 7 -> 0 on the screen too.
    console_reset();
    // The loop above read only the table and let its snapshots pile up; they must go before the
    // screens are picked by number below.
    snapshots.clear();
    table = all_code(6);
    run({{K(' ')}, {K(' ')}});
    EXPECT_EQ(snapshot_row(snapshots[1], 7, 24, 30), "   ·   ");
    EXPECT_EQ(snapshot_row(snapshots[2], 7, 24, 30), " main  ");
    EXPECT_EQ(table.line[0].port[0], 0);
}

TEST_F(ModeEditTest, DelAndInsOnTheSameLine)
{
    const ModeTable start = pattern();
    run({{X(qv::scan::pgdn)},
         {X(qv::scan::up)},
         {X(qv::scan::up)},
         {X(qv::scan::up)},
         {X(qv::scan::up)},
         {X(qv::scan::up)},
         {X(qv::scan::up)},
         {X(qv::scan::up)},
         {X(qv::scan::up)},
         {X(qv::scan::up)},
         {X(qv::scan::up)},
         {X(qv::scan::del)}});
    // Line 5 is reset.
    ModeTable want = start;
    // Code 7 is off for both audio and PTT, so a reset line is four sevens and not four zeros,
    // which would connect every port to main.
    want.line[5] = {{7, 7, 7, 7}};
    EXPECT_TRUE(same(table, want));
    EXPECT_EQ(saved, 0);

    console_reset();
    table = start;
    saved = 1;
    run({{X(qv::scan::down)},
         {X(qv::scan::down)},
         {X(qv::scan::down)},
         {X(qv::scan::down)},
         {X(qv::scan::down)},
         {X(qv::scan::del)},
         {X(qv::scan::ins)}});
    EXPECT_TRUE(same(table, start));
    // The table is back as it was, yet the flag stays 0: Del and Ins each count as an edit even
    // when the second cancels the first.
    EXPECT_EQ(saved, 0);
}

// A paste overwrites the cursor's line without shifting others and doesn't use up the remembered
// line, so two lines can take the same copy. The screen comparison starts at column 21 because the
// COR marks to the left follow the line number and differ between the two rows.
TEST_F(ModeEditTest, DelThenInsOnFollowingLines)
{
    const ModeTable start = pattern();
    run({{X(qv::scan::down)},
         {X(qv::scan::down)},
         {X(qv::scan::down)},
         {X(qv::scan::down)},
         {X(qv::scan::down)},
         {X(qv::scan::del)},
         {X(qv::scan::down)},
         {X(qv::scan::ins)},
         {X(qv::scan::down)},
         {X(qv::scan::ins)}});
    ModeTable want = start;
    want.line[5] = {{7, 7, 7, 7}};
    want.line[6] = start.line[5];
    want.line[7] = start.line[5];
    EXPECT_TRUE(same(table, want));
    EXPECT_EQ(saved, 0);
    // The screen shows the pasted line.
    EXPECT_EQ(snapshot_row(before_esc(), 14, 21, 74), snapshot_row(before_esc(), 13, 21, 74));
}

// With no line remembered yet, Ins is no edit: the table and the saved flag
// stay as they are. A Del typed in the same burst as the Ins is dropped by the
// last-key rule, so it remembers nothing either.
struct NothingRemembered {
    const char* label;
    Keys bursts;
};
// GoogleTest finds this function by argument-dependent lookup and prints the label in a failure
// message in place of the raw bytes. It has to stay in the same namespace as the struct.
void PrintTo(const NothingRemembered& c, std::ostream* os)
{
    *os << c.label;
}

// Deriving from ModeEditTest as well gives the parameterised tests the same run(), table and flag.
class InsWithNothingRemembered : public ModeEditTest,
                                 public ::testing::WithParamInterface<NothingRemembered> {};

TEST_P(InsWithNothingRemembered, ChangesNothing)
{
    // Both starting values are needed: from 1 only a wrongly cleared flag would show, from 0 only
    // a wrongly set one.
    for (const int16_t start_flag : {int16_t{1}, int16_t{0}}) {
        console_reset();
        table = pattern();
        saved = start_flag;
        run(GetParam().bursts);
        EXPECT_TRUE(same(table, pattern()));
        EXPECT_EQ(saved, start_flag);
    }
}

// The label becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(
    Table, InsWithNothingRemembered,
    ::testing::Values(
        NothingRemembered{"InsAlone", {{X(qv::scan::ins)}}},
        NothingRemembered{"InsTwiceOnTwoLines",
                          {{X(qv::scan::ins)}, {X(qv::scan::down)}, {X(qv::scan::ins)}}},
        NothingRemembered{"DelAndInsInOneBurst", {{X(qv::scan::del), X(qv::scan::ins)}}},
        NothingRemembered{
            "DelAndInsInOneBurstThenIns",
            {{X(qv::scan::down)}, {X(qv::scan::del), X(qv::scan::ins)}, {X(qv::scan::ins)}}}),
    [](const ::testing::TestParamInfo<NothingRemembered>& info) { return info.param.label; });

// Once a Del has remembered a line, an Ins that came before it does not stand
// in the way: the paste works as usual.
TEST_F(ModeEditTest, InsBeforeDelThenDelAndInsPaste)
{
    const ModeTable start = pattern();
    run({{X(qv::scan::ins)},
         {X(qv::scan::down)},
         {X(qv::scan::del)},
         {X(qv::scan::down)},
         {X(qv::scan::ins)}});
    ModeTable want = start;
    want.line[1] = {{7, 7, 7, 7}};
    want.line[2] = start.line[1];
    EXPECT_TRUE(same(table, want));
    EXPECT_EQ(saved, 0);
}

TEST_F(ModeEditTest, CommandsThatAreNoEditsLeaveSavedAlone)
{
    // Cursor keys, F1, U and Esc never touch the flag; saved 0 stays 0 too.
    saved = 0;
    // The 'n' answers the undo question, and the last key, an exclamation mark, only closes the
    // help page opened by F1.
    run({{X(qv::scan::down)}, {K('u')}, {K('n')}, {X(qv::scan::f1)}, {K(' ' + 1)}});
    EXPECT_EQ(saved, 0);
    console_reset();
    saved = 1;
    // Here the question is answered with yes: copying the undo table back over an unedited one
    // must not clear the flag either. Each 'a' closes a help page; F5 and Ctrl-Left are keys
    // without a command.
    run({{X(qv::scan::down)},
         {K('u')},
         {K('y')},
         {X(qv::scan::f1)},
         {K('a')},
         {K('?')},
         {K('a')},
         {X(qv::scan::f5)},
         {X(qv::scan::ctrl_left)}});
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(same(table, pattern()));
}

TEST_F(ModeEditTest, Undo)
{
    struct Case {
        uint8_t answer;
        bool extended;
        bool restores;
    };
    // Only y in either case restores. Enter takes the default n shown in the question, Esc closes
    // the question and not the editor, and an extended key counts as a refusal.
    const Case cases[] = {{'y', false, true},         {'Y', false, true}, {'n', false, false},
                          {13, false, false},         {27, false, false}, {'x', false, false},
                          {qv::scan::f1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("answer " + std::to_string(c.answer));
        console_reset();
        snapshots.clear();
        table = pattern();
        saved = 1;
        // Changes by a digit, Del and Ins on three lines, then undo from line 3 port 2.
        run({{K('5')},
             {X(qv::scan::down)},
             {X(qv::scan::del)},
             {X(qv::scan::down)},
             {X(qv::scan::ins)},
             {X(qv::scan::down)},
             {X(qv::scan::right)},
             {X(qv::scan::right)},
             {K('T')},
             {K('U')},
             {c.extended ? X(c.answer) : K(c.answer)}});
        ModeTable changed = pattern();
        changed.line[0].port[0] = 5;
        changed.line[2] = pattern().line[1];
        changed.line[1] = {{7, 7, 7, 7}};
        changed.line[3].port[2] = 6;
        EXPECT_TRUE(same(table, c.restores ? pattern() : changed));
        EXPECT_EQ(saved, 0); // as the edits left it

        // The question was on the screen while the answer was awaited.
        const Grid& asking = snapshots[snapshots.size() - 2];
        // The last snapshot belongs to the final Esc, so the one before it shows the screen while
        // the answer was awaited. The text fills columns 21 to 58, between the sides of the box.
        EXPECT_EQ(snapshot_row(asking, 10, 21, 58), "  Lose all changes to this mode [n]?  ");
        EXPECT_EQ(at(asking, 20, 8).ch, 0xDA);
        EXPECT_EQ(at(asking, 59, 12).ch, 0xD9);

        // Afterwards: the box is gone, the grid shows the table, the cursor stayed.
        const Grid& after = before_esc();
        EXPECT_EQ(cursor_on(after), (Cursor{3, 2}));
        EXPECT_FALSE(snapshot_contains(after, "Lose all changes"));
        ModeTable shown;
        std::memcpy(&shown, &table, sizeof shown);
        console_reset();
        DISPLAY_SCREEN(&shown);
        DISPLAY_LINE(3, &shown, 2);
        for (int y = 7; y <= 22; ++y)
            EXPECT_EQ(snapshot_row(after, y), probe.row_text(y)) << "row " << y;
    }
}

TEST_F(ModeEditTest, UndoGoesBackToTheTableOnEntryOnly)
{
    // A second call takes a new undo copy: undo there keeps the first call's edits.
    run({{K('4')}});
    // This table has 4 in its first cell. The second call turns port 1 from 3 to 2, and its undo
    // must take back the 2 but leave the 4.
    const ModeTable after_first = table;
    console_reset();
    run({{X(qv::scan::right)}, {K('2')}, {K('u')}, {K('y')}});
    EXPECT_TRUE(same(table, after_first));
}

TEST_F(ModeEditTest, HelpPageOnF1AndQuestionMark)
{
    for (ScriptKey help : {X(qv::scan::f1), K('?')}) {
        SCOPED_TRACE(help.extended ? "F1" : "?");
        console_reset();
        snapshots.clear();
        table = pattern();
        saved = 1;
        // An extended key closes the page and is not seen by the editor.
        run({{X(qv::scan::down)}, {help}, {X(qv::scan::down)}});
        ASSERT_EQ(snapshots.size(), 4u);
        const Grid& page = snapshots[2];
        EXPECT_EQ(at(page, 1, 1).ch, 0xDA);
        EXPECT_EQ(at(page, 80, 24).ch, 0xD9);
        const std::string title = "Description of Available Commands";
        // The title is centred in the 78 columns inside the frame. Its 33 characters leave 45,
        // half of which is 22 rounded down, so it starts at column 24.
        const int col = 2 + (78 - static_cast<int>(title.size())) / 2;
        EXPECT_EQ(snapshot_row(page, 3, col, col + static_cast<int>(title.size()) - 1), title);
        EXPECT_EQ(at(page, col, 3).attr, ATTR_TITLE);
        const auto text_at = [&page](int x, int y, const std::string& text) {
            return snapshot_row(page, y, x, x + static_cast<int>(text.size()) - 1) == text;
        };
        EXPECT_TRUE(text_at(2, 5, "   Please Note:  Port 0 is the Main Port"));
        EXPECT_TRUE(
            text_at(2, 7, "   Cursor Control:    <arrow keys> <home> <end> <page up> <page down>"));
        EXPECT_TRUE(text_at(2, 9, "   Commands Available Anywhere On the Editing Screen:"));
        EXPECT_TRUE(text_at(2, 10, "       <space>        Cycle through available options"));
        EXPECT_TRUE(text_at(
            2, 12, "       <delete>       Reset Line (turn all audio and PTT options off) "));
        EXPECT_TRUE(text_at(2, 13, "       <insert>       Copy Last Line Deleted To Current Line"));
        EXPECT_TRUE(text_at(2, 15, "   Commands Affecting Audio Outputs:"));
        EXPECT_TRUE(text_at(2, 16, "       0..3           Select Numbered Port as Audio Source "));
        EXPECT_TRUE(text_at(2, 20, "       O or 7         Turn Audio and PTT Off "));
        EXPECT_TRUE(snapshot_row(page, 22).find("Press any key to continue editing...") !=
                    std::string::npos);
        EXPECT_EQ(at(page, 5, 5).attr, ATTR_TEXT);

        // Back on the editing screen exactly as it was, and the closing key did nothing.
        EXPECT_EQ(snapshots[3], snapshots[1]);
        EXPECT_EQ(saved, 1);
        // Whatever was pushed to save the screen and the cursor must have been popped again, or
        // each visit to the page would leave an entry behind.
        EXPECT_EQ(text_stack_depth(), 0);
        EXPECT_EQ(cursor_stack_depth(), 0);
    }
}

// What one key draws: the grid is covered with a marker just before the key
// is handled; every cell without the marker afterwards was drawn for it.
struct RedrawCase {
    const char* name;
    Keys before;        // keys handled first
    Keys key;           // the key (or key and answer) measured
    std::set<int> rows; // rows drawn
    int changed;        // cells that differ from the screen before the key
};

TEST_F(ModeEditTest, RedrawOnlyTheCursorLineAndTheLineLeftBehind)
{
    // A cursor move changes 20 cells: 7 audio and 3 PTT cells lose the highlight and as many gain
    // it. Setting a digit changes 6: five letters of the label and one PTT mark. An accepted undo
    // redraws everything from the first grid line to the footer, while a refused one and the help
    // page put back what they covered, marker included.
    const RedrawCase cases[] = {
        {"Right", {}, {{X(qv::scan::right)}}, {7}, 20},
        {"Left at port 0", {}, {{X(qv::scan::left)}}, {7}, 0},
        {"End", {}, {{X(qv::scan::end)}}, {7}, 20},
        {"Home", {{X(qv::scan::end)}}, {{X(qv::scan::home)}}, {7}, 20},
        {"Down", {}, {{X(qv::scan::down)}}, {7, 8}, 20},
        {"Up from 0", {}, {{X(qv::scan::up)}}, {7, 22}, 20},
        {"Up from 15", {{X(qv::scan::pgdn)}}, {{X(qv::scan::up)}}, {22, 21}, 20},
        {"Down from 15", {{X(qv::scan::pgdn)}}, {{X(qv::scan::down)}}, {22, 7}, 20},
        {"PgDn", {}, {{X(qv::scan::pgdn)}}, {7, 22}, 20},
        {"PgUp", {{X(qv::scan::down)}, {X(qv::scan::down)}}, {{X(qv::scan::pgup)}}, {9, 7}, 20},
        {"PgUp on line 0", {}, {{X(qv::scan::pgup)}}, {7}, 0},
        {"three Rights typed ahead",
         {},
         {{X(qv::scan::right), X(qv::scan::right), X(qv::scan::right)}},
         {7},
         20},
        {"digit", {}, {{K('3')}}, {7}, 6},
        {"key doing nothing", {}, {{K('z')}}, {7}, 0},
        {"Del", {}, {{X(qv::scan::del)}}, {7}, 0},
        {"undo refused", {{K('1')}}, {{K('u')}, {K('n')}}, {7}, 0},
        {"undo taken",
         {{K('1')}},
         {{K('u')}, {K('y')}},
         {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
         6},
        {"help page", {}, {{X(qv::scan::f1)}, {K(' ')}}, {7}, 0},
    };
    for (const RedrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        console_reset();
        snapshots.clear();
        // The marker goes on when the first measured burst comes up, after those in before have
        // been handled. Counting from bursts_delivered() makes the number right for this run.
        probe.on_burst(probe.bursts_delivered() + c.before.size(), scribble);
        table = all_code(7);
        saved = 1;
        Keys all = c.before;
        all.insert(all.end(), c.key.begin(), c.key.end());
        run(all);

        const Grid& after = before_esc();
        std::set<int> rows;
        for (int y = 1; y <= 25; ++y) {
            int drawn = 0;
            for (int x = 1; x <= 80; ++x)
                if (!(at(after, x, y) == Cell{MARKER_CH, MARKER_ATTR}))
                    ++drawn;
            if (drawn) {
                rows.insert(y);
                // A grid line is drawn in full or not at all: 74 cells, with columns 75 to 80
                // untouched. The frame and footer rows have other widths and are left out of this
                // check.
                if (y >= 7 && y <= 22) {
                    EXPECT_EQ(drawn, 74) << "row " << y;
                }
            }
        }
        EXPECT_EQ(rows, c.rows) << snapshot_dump(after);
        if (c.changed >= 0) {
            // Rerun without the marker to compare the screens themselves.
            console_reset();
            snapshots.clear();
            table = all_code(7);
            run(all);
            // As many bursts as before holds have been handled at this point, so this is the
            // screen the measured key found. For "Up from 15" it is number 1, after the PgDn.
            const Grid& b = snapshots[c.before.size()];
            const Grid& a = before_esc();
            int changed = 0;
            for (size_t i = 0; i < a.size(); ++i)
                changed += !(a[i] == b[i]);
            // A cell counts once whether its character, its colour or both differ, so this number
            // can be smaller than the number of cells drawn.
            EXPECT_EQ(changed, c.changed);
        }
    }
}

} // namespace
