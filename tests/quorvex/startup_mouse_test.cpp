// The mouse in the whole program: each case reaches a screen by keys, then
// does one thing there by mouse and the same by keys, and the two runs must
// show the same screens from there on (characters, attributes and cursor), to
// the program's end. The cases where a click or the wheel must do nothing
// have no keys.

#include <algorithm>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "support/app_fixture.h"
#include "support/memory_run.h"
#include "support/param_names.h"

namespace {

using Bursts = std::vector<std::vector<ScriptKey>>;

// These constants stand above CASES on purpose: objects at namespace scope in one file are
// initialised in the order they are written, and the table copies them while it is being built.
const ScriptKey ENTER = ScriptKey::ch(qv::key::enter);
const ScriptKey ESC = ScriptKey::ch(qv::key::esc);
const ScriptKey UP = ScriptKey::ext(qv::scan::up);
const ScriptKey DOWN = ScriptKey::ext(qv::scan::down);
const ScriptKey RIGHT = ScriptKey::ext(qv::scan::right);
// The cast keeps a character code above 127 from turning negative where char is signed.
ScriptKey K(char c)
{
    return ScriptKey::ch(static_cast<uint8_t>(c));
}
// Column first, then row, both counted from 1 as on the screen: (1, 25) is the bottom left corner.
// The grids that picture() reads count from 0 instead.
ScriptKey CLICK(int x, int y)
{
    return ScriptKey::mouse_at(MouseAction::Click, x, y);
}
// Both presses arrive as a single input with a count of 2, so the program never sees the first
// press alone. SECOND covers the case where the two presses are read apart.
ScriptKey DOUBLE(int x, int y)
{
    return ScriptKey::mouse_at(MouseAction::Click, x, y, 2);
}
// The second press of a double click, its first press a burst before it.
ScriptKey SECOND(int x, int y)
{
    return ScriptKey::mouse_at(MouseAction::Click, x, y, 2, true);
}
// A wheel input carries a position too, but the Load list is expected to move wherever the pointer
// is: one case turns the wheel at (1, 1), outside the list's window, and still wants the bar to
// move.
ScriptKey WHEEL_UP(int x, int y)
{
    return ScriptKey::mouse_at(MouseAction::WheelUp, x, y);
}
// How far one turn goes depends on the screen. The cases expect three lines in the Load list and
// the colour list, but one line in the colour items and the mode screen.
ScriptKey WHEEL_DOWN(int x, int y)
{
    return ScriptKey::mouse_at(MouseAction::WheelDown, x, y);
}
// Each input of the list is a burst of its own.
Bursts ONE_EACH(std::initializer_list<ScriptKey> inputs)
{
    Bursts out;
    // The test counts on this split: a run records one screen for each burst, so the number of
    // inputs is also the number of screens. Two keys put into one burst would shift the positions
    // it compares.
    for (const ScriptKey& k : inputs)
        out.push_back({k});
    return out;
}
Bursts REPEAT(const ScriptKey& k, int n)
{
    // The round brackets choose the constructor that takes a count and a value, giving n bursts of
    // one key each. A negative n would become a huge size in the cast, so n must be zero or more.
    return Bursts(static_cast<size_t>(n), std::vector<ScriptKey>{k});
}

// One case is played twice, as before + keys + after and as before + mouse + after. The two middle
// parts may differ in length, because the test lines the runs up at the start of the last part.
struct MouseCase {
    const char* name;
    // May hold mouse input as well, when the case needs an earlier click: LoadListSecondClickLoads
    // first clicks the line that it clicks again.
    Bursts before; // keys that reach the screen
    Bursts keys;   // what the mouse does, by keys
    Bursts mouse;  // and by mouse
    // Empty when the action itself ends the program, as in StripClickOnExit; then the last screen
    // is what shows the result.
    Bursts after;  // keys that end the program from there
};

// The screens (from the Load list on) assume the 20 files F01.CFG .. F20.CFG:
// the list's window, columns 5 to 17 of rows 8 to 20, shows 13 of them.
const MouseCase CASES[] = {
    {"OpeningScreenClick", {}, ONE_EACH({ENTER}), ONE_EACH({CLICK(40, 12)}), ONE_EACH({K('x')})},
    {"OpeningScreenClickInCorner",
     {},
     ONE_EACH({K('q')}),
     ONE_EACH({CLICK(1, 25)}),
     ONE_EACH({K('x')})},
    {"OpeningScreenWheelIsNoKey",
     {},
     {},
     ONE_EACH({WHEEL_DOWN(40, 12)}),
     ONE_EACH({ENTER, K('x')})},
    {"StripClickOnEdit", ONE_EACH({ENTER}), ONE_EACH({K('e')}), ONE_EACH({CLICK(13, 5)}),
     ONE_EACH({ESC, K('x')})},
    {"StripClickOnLastLetterOfChangeDirectory", ONE_EACH({ENTER}), ONE_EACH({K('c')}),
     ONE_EACH({CLICK(53, 5)}), ONE_EACH({ESC, K('x')})},
    {"StripClickOnExit", ONE_EACH({ENTER}), ONE_EACH({K('x')}), ONE_EACH({CLICK(76, 5)}), {}},
    {"StripClickBetweenEntries",
     ONE_EACH({ENTER}),
     {},
     ONE_EACH({CLICK(9, 5)}),
     ONE_EACH({K('x')})},
    {"StripClickOnFrame", ONE_EACH({ENTER}), {}, ONE_EACH({CLICK(13, 4)}), ONE_EACH({K('x')})},
    {"StripWheelDoesNothing",
     ONE_EACH({ENTER}),
     {},
     ONE_EACH({WHEEL_DOWN(13, 5)}),
     ONE_EACH({K('x')})},
    {"LoadListClickMovesBar", ONE_EACH({ENTER, K('l')}), ONE_EACH({DOWN, DOWN}),
     ONE_EACH({CLICK(10, 10)}), ONE_EACH({ESC, K('x')})},
    {"LoadListClickOnBarLoads", ONE_EACH({ENTER, K('l')}), ONE_EACH({ENTER}),
     ONE_EACH({CLICK(5, 8)}), ONE_EACH({K('x')})},
    {"LoadListSecondClickLoads", ONE_EACH({ENTER, K('l'), CLICK(17, 11)}), ONE_EACH({ENTER}),
     ONE_EACH({CLICK(17, 11)}), ONE_EACH({K('x')})},
    {"LoadListDoubleClickLoads", ONE_EACH({ENTER, K('l')}), ONE_EACH({DOWN, DOWN, DOWN, ENTER}),
     ONE_EACH({DOUBLE(12, 11)}), ONE_EACH({K('x')})},
    {"LoadListClickBesideLines",
     ONE_EACH({ENTER, K('l')}),
     {},
     ONE_EACH({CLICK(4, 10)}),
     ONE_EACH({ESC, K('x')})},
    {"LoadListClickOnFrame",
     ONE_EACH({ENTER, K('l')}),
     {},
     ONE_EACH({CLICK(10, 7)}),
     ONE_EACH({ESC, K('x')})},
    {"LoadListWheelIsThreeLines", ONE_EACH({ENTER, K('l')}), REPEAT(DOWN, 3),
     ONE_EACH({WHEEL_DOWN(10, 12)}), ONE_EACH({ESC, K('x')})},
    {"LoadListWheelScrollsAsKeys", ONE_EACH({ENTER, K('l')}), REPEAT(DOWN, 15),
     REPEAT(WHEEL_DOWN(1, 1), 5), ONE_EACH({ENTER, K('x')})},
    {"LoadListWheelUpAsKeys", ONE_EACH({ENTER, K('l')}),
     [] {
         // 18 lines down and 6 up leave the bar 12 lines below its start. The mouse side must come
         // to the same sum in steps of three.
         Bursts b = REPEAT(DOWN, 18);
         for (const auto& k : REPEAT(UP, 6))
             b.push_back(k);
         return b;
     }(),
     [] {
         // Six turns down are 6 * 3 = 18 lines, and the two turns up below take back 2 * 3 = 6.
         Bursts b = REPEAT(WHEEL_DOWN(9, 9), 6);
         b.push_back({WHEEL_UP(9, 9)});
         b.push_back({WHEEL_UP(9, 9)});
         return b;
     }(),
     ONE_EACH({ENTER, K('x')})},
    {"LoadListClickAfterScrollingTakesShownLine", ONE_EACH({ENTER, K('l')}),
     [] {
         // 15 lines down and 2 up put the bar on the 14th file, with the list scrolled. The way
         // back up matters, since the window has to show the same lines as after the wheel turns.
         Bursts b = REPEAT(DOWN, 15);
         for (const auto& k : REPEAT(UP, 2))
             b.push_back(k);
         b.push_back({ENTER});
         return b;
     }(),
     [] {
         // 5 * 3 = 15 lines, the same way down as the keys take; the double click then stands for
         // both the two UP keys and ENTER.
         Bursts b = REPEAT(WHEEL_DOWN(9, 9), 5);
         b.push_back({DOUBLE(9, 16)}); // row 16 shows the 14th file now
         return b;
     }(),
     ONE_EACH({K('x')})},
    {"LoadListDoubleClickReadApart", ONE_EACH({ENTER, K('l')}), ONE_EACH({DOWN, DOWN, ENTER}),
     ONE_EACH({CLICK(10, 10), SECOND(10, 10)}), ONE_EACH({K('x')})},
    {"LoadListSecondPressOfAnotherLineDoesNothing",
     ONE_EACH({ENTER, K('l')}),
     {},
     ONE_EACH({SECOND(10, 10)}),
     ONE_EACH({ESC, K('x')})},
    {"OpeningScreenDoubleClickIsOneKey",
     {},
     ONE_EACH({ENTER}),
     ONE_EACH({CLICK(13, 5), SECOND(13, 5)}),
     ONE_EACH({K('x')})},
    {"MenuDoubleClickTakesOnce", ONE_EACH({ENTER, K('e')}), ONE_EACH({K('e')}),
     ONE_EACH({CLICK(30, 12), SECOND(30, 12)}), ONE_EACH({ESC, ESC, K('x')})},
    {"MenuDoubleClickReadAtOnceTakes", ONE_EACH({ENTER, K('e')}), ONE_EACH({K('e')}),
     ONE_EACH({DOUBLE(30, 12)}), ONE_EACH({ESC, ESC, K('x')})},
    {"ModeListDoubleClickMovesNoCursor", ONE_EACH({ENTER, K('e'), K('e')}), ONE_EACH({K('4')}),
     ONE_EACH({CLICK(30, 16), SECOND(30, 16)}), ONE_EACH({ESC, ESC, ESC, K('x')})},
    {"DeleteListClickThenQuestionIgnoresClicks", ONE_EACH({ENTER, K('d')}), ONE_EACH({DOWN, ENTER}),
     ONE_EACH({CLICK(40, 13), CLICK(40, 13), CLICK(40, 13)}), ONE_EACH({K('n'), K('x')})},
    {"ConfigMenuClickTogglesLinking", ONE_EACH({ENTER, K('e')}), ONE_EACH({K('l')}),
     ONE_EACH({CLICK(30, 13)}), ONE_EACH({ESC, K('x')})},
    {"ModeListClickOpensMode", ONE_EACH({ENTER, K('e'), K('e')}), ONE_EACH({K('5')}),
     ONE_EACH({CLICK(23, 17)}), ONE_EACH({ESC, ESC, ESC, K('x')})},
    {"ModeScreenClickOnAudioCell", ONE_EACH({ENTER, K('e'), K('e'), K('0')}),
     ONE_EACH({DOWN, DOWN, DOWN, RIGHT, RIGHT}), ONE_EACH({CLICK(46, 10)}),
     ONE_EACH({ESC, ESC, ESC, K('x')})},
    {"ModeScreenClickOnPttCell", ONE_EACH({ENTER, K('e'), K('e'), K('0')}),
     ONE_EACH({UP, RIGHT, RIGHT, RIGHT}), ONE_EACH({CLICK(71, 22)}),
     ONE_EACH({ESC, ESC, ESC, K('x')})},
    {"ModeScreenClickOnCorCellDoesNothing",
     ONE_EACH({ENTER, K('e'), K('e'), K('0')}),
     {},
     ONE_EACH({CLICK(10, 12)}),
     ONE_EACH({ESC, ESC, ESC, K('x')})},
    {"ModeScreenClickOnBarDoesNothing",
     ONE_EACH({ENTER, K('e'), K('e'), K('0'), DOWN}),
     {},
     ONE_EACH({CLICK(31, 12)}),
     ONE_EACH({ESC, ESC, ESC, K('x')})},
    {"ModeScreenClickBelowGridDoesNothing",
     ONE_EACH({ENTER, K('e'), K('e'), K('0')}),
     {},
     ONE_EACH({CLICK(30, 23)}),
     ONE_EACH({ESC, ESC, ESC, K('x')})},
    {"ModeScreenClickSetsNothingThenKeySets", ONE_EACH({ENTER, K('e'), K('e'), K('0')}),
     ONE_EACH({DOWN, RIGHT, K('3')}), ONE_EACH({CLICK(35, 8), K('3')}),
     ONE_EACH({ESC, ESC, ESC, K('x'), K('e')})},
    {"ModeScreenWheelMovesByLines", ONE_EACH({ENTER, K('e'), K('e'), K('0')}),
     ONE_EACH({DOWN, DOWN}), ONE_EACH({WHEEL_DOWN(40, 12), WHEEL_DOWN(1, 1)}),
     ONE_EACH({ESC, ESC, ESC, K('x')})},
    {"ModeScreenWheelStopsAtFirstLine",
     ONE_EACH({ENTER, K('e'), K('e'), K('0')}),
     {},
     ONE_EACH({WHEEL_UP(40, 12)}),
     ONE_EACH({ESC, ESC, ESC, K('x')})},
    {"ModeScreenHelpPageClick", ONE_EACH({ENTER, K('e'), K('e'), K('0'), K('?')}),
     ONE_EACH({K(' ')}), ONE_EACH({CLICK(2, 2)}), ONE_EACH({ESC, ESC, ESC, K('x')})},
    {"MenuHelpPageClick", ONE_EACH({ENTER, ScriptKey::ext(qv::scan::f1)}), ONE_EACH({K(' ')}),
     ONE_EACH({CLICK(2, 2)}), ONE_EACH({K('x')})},
    {"LoadListHelpPageClick", ONE_EACH({ENTER, K('l'), ScriptKey::ext(qv::scan::f1)}),
     ONE_EACH({K(' ')}), ONE_EACH({CLICK(60, 20)}), ONE_EACH({ESC, K('x')})},
    {"UndoQuestionIgnoresClick",
     ONE_EACH({ENTER, K('e'), K('e'), K('0'), K('3'), K('u')}),
     {},
     ONE_EACH({CLICK(40, 11)}),
     ONE_EACH({K('n'), ESC, ESC, ESC, K('x'), K('e')})},
    {"ExitQuestionIgnoresClick",
     ONE_EACH({ENTER, ESC}),
     {},
     ONE_EACH({CLICK(40, 12)}),
     ONE_EACH({K('y')})},
    {"SaveMenuClickOnSaveTo", ONE_EACH({ENTER, K('s')}), ONE_EACH({K('s')}),
     ONE_EACH({CLICK(30, 10)}), ONE_EACH({ESC, K(' '), K('x')})},
    {"MessageBoxClick", ONE_EACH({ENTER, K('s'), K('s'), ESC}), ONE_EACH({K(' ')}),
     ONE_EACH({CLICK(70, 24)}), ONE_EACH({K('x')})},
    {"MessageBoxWheelIsNoKey",
     ONE_EACH({ENTER, K('s'), K('s'), ESC}),
     {},
     ONE_EACH({WHEEL_UP(40, 12)}),
     ONE_EACH({K(' '), K('x')})},
    {"SaveMenuClickBesideDoesNothing",
     ONE_EACH({ENTER, K('s')}),
     {},
     ONE_EACH({CLICK(60, 10)}),
     ONE_EACH({ESC, K('x')})},
    {"ColourItemClickIsMoveAndEnter", ONE_EACH({K('s')}), ONE_EACH({DOWN, DOWN, ENTER}),
     ONE_EACH({CLICK(20, 13)}), ONE_EACH({ESC, ESC, K('n'), K('x')})},
    {"ColourItemsWheelIsOneLine", ONE_EACH({K('s')}), ONE_EACH({DOWN, DOWN}),
     ONE_EACH({WHEEL_DOWN(20, 12), WHEEL_DOWN(20, 12)}), ONE_EACH({ESC, K('n'), K('x')})},
    {"ColourListScrollsThreeLines", ONE_EACH({K('s'), ENTER}), REPEAT(DOWN, 6),
     ONE_EACH({WHEEL_DOWN(60, 12), WHEEL_DOWN(60, 12)}), ONE_EACH({ESC, ESC, K('n'), K('x')})},
};

class MouseTest : public AppTest, public ::testing::WithParamInterface<MouseCase> {
protected:
    // The base class goes first, because the files below are written through the dir it sets up.
    // Twenty files are more than the 13 lines the list can show, so the cases can scroll it.
    void SetUp() override
    {
        AppTest::SetUp();
        const std::string bytes = filled_config_bytes(0);
        for (int i = 1; i <= 20; ++i) {
            char name[16];
            // The two-digit number makes the order by name the same as the order by number: F02
            // comes before F10.
            std::snprintf(name, sizeof name, "F%02d.CFG", i);
            dir->write_file(name, bytes);
        }
        // The screens compared come from the MemoryRun results and not from the fixture's
        // recorder, so it is taken out before the test body starts its own runs.
        rec.uninstall();
    }
    // The result has exactly as many bursts as the three parts together, which the index sums in
    // the test rely on.
    static Bursts join(const Bursts& a, const Bursts& b, const Bursts& c)
    {
        Bursts out = a;
        out.insert(out.end(), b.begin(), b.end());
        out.insert(out.end(), c.begin(), c.end());
        return out;
    }
    // Turns a screen into text, so that a failed comparison prints something readable: each row
    // gives its characters, two spaces, then one hex digit for each cell, and the cursor comes at
    // the end.
    static std::string picture(const Grid& grid, std::pair<int, int> cursor)
    {
        std::string out;
        for (int y = 0; y < SCREEN_ROWS; ++y) {
            for (int x = 0; x < SCREEN_COLS; ++x) {
                // The grid is stored row by row from 0, so the cell at column 10, row 10 of the
                // screen is 9 * 80 + 9 = 729.
                const Cell& c = grid[static_cast<size_t>(y * SCREEN_COLS + x)];
                out += cp437_utf8(c.ch);
            }
            out += "  ";
            char hex[4];
            for (int x = 0; x < SCREEN_COLS; ++x) {
                // The shift keeps the high four bits, the background: the bar's 0x70 prints as 7
                // and ordinary 0x07 as 0. One digit per cell keeps the columns in line with the
                // characters.
                std::snprintf(hex, sizeof hex, "%X",
                              grid[static_cast<size_t>(y * SCREEN_COLS + x)].attr >> 4);
                out += hex;
            }
            out += '\n';
        }
        out += "cursor " + std::to_string(cursor.first) + "," + std::to_string(cursor.second);
        return out;
    }
};

TEST_P(MouseTest, SameScreensAsTheKeys)
{
    const MouseCase& c = GetParam();
    // Both runs start from the same files; each leaves them as it found them
    // or changes them the same way, so the second starts from a copy.
    const MemoryRun by_keys = RUN_PROGRAM_IN_MEMORY(join(c.before, c.keys, c.after), dir->path());
    // Writes the twenty files again with the names and bytes SetUp gave them, so that a change the
    // key run made to them cannot reach the mouse run. Names and contents must stay the same in
    // both places.
    for (int i = 1; i <= 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.CFG", i);
        dir->write_file(name, filled_config_bytes(0));
    }
    const MemoryRun by_mouse = RUN_PROGRAM_IN_MEMORY(join(c.before, c.mouse, c.after), dir->path());

    // Screen i is the one on which burst i is read, so k0 and m0 point at the first screen after
    // the action. For LoadListClickMovesBar, with 2 bursts before, 2 keys and 1 click, they are 4
    // and 3, and key screens 4 and 5 are compared with mouse screens 3 and 4.
    const size_t k0 = c.before.size() + c.keys.size();
    const size_t m0 = c.before.size() + c.mouse.size();
    // These stop the test when a run took fewer or more bursts than scripted, since the indexes
    // below would then point at the wrong screens or past the end.
    ASSERT_EQ(by_keys.screens.size(), k0 + c.after.size());
    ASSERT_EQ(by_mouse.screens.size(), m0 + c.after.size());
    for (size_t i = 0; i < c.after.size(); ++i) {
        // Stops at the first difference, because the screens after it would mostly repeat the same
        // fault.
        ASSERT_EQ(picture(by_mouse.screens[m0 + i], by_mouse.cursors[m0 + i]),
                  picture(by_keys.screens[k0 + i], by_keys.cursors[k0 + i]))
            << "screen " << i << " after the mouse";
    }
    // The only check on the outcome when nothing follows the action, as the loop above then has no
    // turns.
    EXPECT_EQ(by_mouse.last, by_keys.last);
    // The screen before the action is the same one in both runs.
    if (c.before.size() < std::min(k0, m0)) {
        // Skipped when either side has no action of its own: that run's screen at this index would
        // already belong to the part after, or not exist. StripClickBetweenEntries has 1 burst
        // before and no keys, so k0 is 1 and the check is left out.
        EXPECT_EQ(by_mouse.screens[c.before.size()], by_keys.screens[c.before.size()]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MouseTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<MouseCase>& info) {
                             // The case name becomes part of the test's name, which GoogleTest
                             // requires to be unique within the suite, so each new case needs a
                             // name of its own.
                             return test_name_of(info.param.name);
                         });

} // namespace
