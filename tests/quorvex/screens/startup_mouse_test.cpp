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

using namespace qv;

namespace {

using Bursts = std::vector<std::vector<ScriptKey>>;

const ScriptKey ENTER = ScriptKey::ch(qv::key::enter);
const ScriptKey ESC = ScriptKey::ch(qv::key::esc);
const ScriptKey UP = ScriptKey::ext(qv::scan::up);
const ScriptKey DOWN = ScriptKey::ext(qv::scan::down);
const ScriptKey RIGHT = ScriptKey::ext(qv::scan::right);
ScriptKey K(char c)
{
    return ScriptKey::ch(static_cast<uint8_t>(c));
}
// x is the column and y the row, both counted from 1: click(1, 25) is the bottom left corner of
// the screen.
ScriptKey click(int x, int y)
{
    return ScriptKey::mouse_at(MouseAction::Click, x, y);
}
// A press with a click count of 2 in one input. Alone it must move to a line and take it as well;
// behind a click in the same burst it is the second press of one gesture.
ScriptKey double_click(int x, int y)
{
    return ScriptKey::mouse_at(MouseAction::Click, x, y, 2);
}
// The second press of a double click, its first press a burst before it.
ScriptKey SECOND(int x, int y)
{
    // The last argument is what sets this apart from double_click. After a click on the same line
    // it takes that line once; without one, on a line the bar is not on, it must do nothing, as
    // LoadListSecondPressOfAnotherLineDoesNothing expects.
    return ScriptKey::mouse_at(MouseAction::Click, x, y, 2, true);
}
ScriptKey wheel_up(int x, int y)
{
    return ScriptKey::mouse_at(MouseAction::WheelUp, x, y);
}
// The place need not be over the list: LoadListWheelScrollsAsKeys turns the wheel at (1, 1) and
// the bar must still move.
ScriptKey wheel_down(int x, int y)
{
    return ScriptKey::mouse_at(MouseAction::WheelDown, x, y);
}
// Each input of the list is a burst of its own.
Bursts one_each(std::initializer_list<ScriptKey> inputs)
{
    // Separate bursts mean a screen is recorded before each input. Cases where two presses must be
    // read together write the braces out instead: {{click(5, 5), double_click(5, 5)}} is one burst
    // of two inputs.
    Bursts out;
    for (const ScriptKey& k : inputs)
        out.push_back({k});
    return out;
}
// n must not be negative, as the cast would turn it into a huge size. In the file lists
// repeat(DOWN, 3) is the equal of one wheel step.
Bursts repeat(const ScriptKey& k, int n)
{
    return Bursts(static_cast<size_t>(n), std::vector<ScriptKey>{k});
}

// One run plays before, keys and after, the other before, mouse and after. The two middle parts
// may differ in length, because the screens are matched from the first burst of after, wherever it
// falls in each run.
struct MouseCase {
    const char* name;
    Bursts before; // keys that reach the screen
    // Empty when the mouse must do nothing. The run by keys then goes straight from before to
    // after, so the first screen compared is the very one the mouse acted on.
    Bursts keys;   // what the mouse does, by keys
    // Rows turn into key presses by counting from the first line: the Load list starts on row 8,
    // so click(10, 10) is two lines down and equals DOWN, DOWN. On the Delete list three clicks at
    // (40, 13) equal DOWN, ENTER: the first moves the bar, the second brings up the question and
    // the third is ignored.
    Bursts mouse;  // and by mouse
    // Has to fit the screen the action leaves behind, and is empty when the click itself ends the
    // program, as in StripClickOnExit. Where a mode's table was changed, x is followed by e, which
    // leaves without saving.
    Bursts after;  // keys that end the program from there
};

// The screens (from the Load list on) assume the 20 files F01.CFG .. F20.CFG:
// the list's window, columns 5 to 17 of rows 8 to 20, shows 13 of them.
const MouseCase CASES[] = {
    {"OpeningScreenClick", {}, one_each({ENTER}), one_each({click(40, 12)}), one_each({K('x')})},
    {"OpeningScreenClickInCorner",
     {},
     one_each({K('q')}),
     one_each({click(1, 25)}),
     one_each({K('x')})},
    {"OpeningScreenWheelIsNoKey",
     {},
     {},
     one_each({wheel_down(40, 12)}),
     one_each({ENTER, K('x')})},
    {"StripClickOnEdit", one_each({ENTER}), one_each({K('e')}), one_each({click(13, 5)}),
     one_each({ESC, K('x')})},
    {"StripClickOnLastLetterOfChangeDirectory", one_each({ENTER}), one_each({K('c')}),
     one_each({click(53, 5)}), one_each({ESC, K('x')})},
    {"StripClickOnExit", one_each({ENTER}), one_each({K('x')}), one_each({click(76, 5)}), {}},
    {"StripClickBetweenEntries",
     one_each({ENTER}),
     {},
     one_each({click(9, 5)}),
     one_each({K('x')})},
    {"StripClickOnFrame", one_each({ENTER}), {}, one_each({click(13, 4)}), one_each({K('x')})},
    {"StripWheelDoesNothing",
     one_each({ENTER}),
     {},
     one_each({wheel_down(13, 5)}),
     one_each({K('x')})},
    {"LoadListClickMovesBar", one_each({ENTER, K('l')}), one_each({DOWN, DOWN}),
     one_each({click(10, 10)}), one_each({ESC, K('x')})},
    {"LoadListClickOnBarLoads", one_each({ENTER, K('l')}), one_each({ENTER}),
     one_each({click(5, 8)}), one_each({K('x')})},
    {"LoadListSecondClickLoads", one_each({ENTER, K('l'), click(17, 11)}), one_each({ENTER}),
     one_each({click(17, 11)}), one_each({K('x')})},
    {"LoadListDoubleClickLoads", one_each({ENTER, K('l')}), one_each({DOWN, DOWN, DOWN, ENTER}),
     one_each({double_click(12, 11)}), one_each({K('x')})},
    {"LoadListClickBesideLines",
     one_each({ENTER, K('l')}),
     {},
     one_each({click(4, 10)}),
     one_each({ESC, K('x')})},
    {"LoadListClickOnFrame",
     one_each({ENTER, K('l')}),
     {},
     one_each({click(10, 7)}),
     one_each({ESC, K('x')})},
    {"LoadListWheelIsThreeLines", one_each({ENTER, K('l')}), repeat(DOWN, 3),
     one_each({wheel_down(10, 12)}), one_each({ESC, K('x')})},
    {"LoadListWheelScrollsAsKeys", one_each({ENTER, K('l')}), repeat(DOWN, 15),
     repeat(wheel_down(1, 1), 5), one_each({ENTER, K('x')})},
    {"LoadListWheelUpAsKeys", one_each({ENTER, K('l')}),
     [] {
         // 18 down and 6 up leave the bar on the 13th file, 1 + 18 - 6. At three lines a step the
         // wheel needs 6 steps down and 2 up for the same.
         Bursts b = repeat(DOWN, 18);
         for (const auto& k : repeat(UP, 6))
             b.push_back(k);
         return b;
     }(),
     [] {
         Bursts b = repeat(wheel_down(9, 9), 6);
         b.push_back({wheel_up(9, 9)});
         b.push_back({wheel_up(9, 9)});
         return b;
     }(),
     one_each({ENTER, K('x')})},
    {"LoadListClickAfterScrollingTakesShownLine", one_each({ENTER, K('l')}),
     [] {
         // The bar ends on the 14th file, 1 + 15 - 2, and Enter loads it.
         Bursts b = repeat(DOWN, 15);
         for (const auto& k : repeat(UP, 2))
             b.push_back(k);
         b.push_back({ENTER});
         return b;
     }(),
     [] {
         // Five steps of three lines take the bar to the 16th file, beyond the 13 that fit, so the
         // list has scrolled. Row 16 is the ninth line of the window: a click that took no account
         // of the scrolling would load the ninth file instead of the 14th.
         Bursts b = repeat(wheel_down(9, 9), 5);
         b.push_back({double_click(9, 16)}); // row 16 shows the 14th file now
         return b;
     }(),
     one_each({K('x')})},
    {"LoadListDoubleClickReadApart", one_each({ENTER, K('l')}), one_each({DOWN, DOWN, ENTER}),
     one_each({click(10, 10), SECOND(10, 10)}), one_each({K('x')})},
    {"LoadListSecondPressOfAnotherLineDoesNothing",
     one_each({ENTER, K('l')}),
     {},
     one_each({SECOND(10, 10)}),
     one_each({ESC, K('x')})},
    {"OpeningScreenDoubleClickIsOneKey",
     {},
     one_each({ENTER}),
     one_each({click(13, 5), SECOND(13, 5)}),
     one_each({K('x')})},
    // Both presses of a double click in one read: the wait for any key takes
    // the whole gesture, and its second press reaches no screen after it.
    {"OpeningScreenDoubleClickReadAtOnceIsOneKey",
     {},
     one_each({ENTER}),
     {{click(13, 5), double_click(13, 5)}},
     one_each({K('x')})},
    {"SaveMenuHelpDoubleClickReadAtOnceRunsNoReplace",
     one_each({ENTER, K('s'), ScriptKey::ext(qv::scan::f1)}),
     one_each({K(' ')}),
     {{click(30, 9), double_click(30, 9)}},
     one_each({ESC, K('x')})},
    {"ConfigMenuHelpDoubleClickReadAtOnceTogglesNothing",
     one_each({ENTER, K('e'), ScriptKey::ext(qv::scan::f1)}),
     one_each({K(' ')}),
     {{click(30, 13), double_click(30, 13)}},
     one_each({ESC, K('x')})},
    {"MessageBoxDoubleClickReadAtOnceOpensNoMenu",
     one_each({ENTER, K('s'), K('s'), ESC}),
     one_each({K(' ')}),
     {{click(21, 5), double_click(21, 5)}},
     one_each({K('x')})},
    {"ModeScreenHelpDoubleClickReadAtOnceMovesNoCursor",
     one_each({ENTER, K('e'), K('e'), K('0'), K('?')}),
     one_each({K(' ')}),
     {{click(35, 9), double_click(35, 9)}},
     one_each({ESC, ESC, ESC, K('x')})},
    // No backups: the Load Backup list is empty, and a click closes it.
    {"EmptyListDoubleClickReadAtOnceOpensNoMenu",
     one_each({ENTER, K('b')}),
     one_each({K(' ')}),
     {{click(5, 5), double_click(5, 5)}},
     one_each({K('x')})},
    // The box that chooses how unsaved work is lost takes keys only.
    {"NotSavedBoxIgnoresClicksAndTheWheel",
     one_each({ENTER, K('e'), K('e'), K('0'), K('3'), ESC, ESC, ESC, K('x')}),
     {},
     one_each({click(30, 12), click(30, 11), double_click(30, 12), wheel_down(30, 12)}),
     one_each({K('d'), K('x'), K('e')})},
    {"ConfigMenuClickJustBelowItsLastEntry",
     one_each({ENTER, K('e')}),
     {},
     one_each({click(30, 20)}),
     one_each({ESC, K('x')})},
    {"ModeListClickJustBelowItsLastEntry",
     one_each({ENTER, K('e'), K('e')}),
     {},
     one_each({click(30, 20)}),
     one_each({ESC, ESC, K('x')})},
    {"StripClickJustAfterAnEntry",
     one_each({ENTER}),
     {},
     one_each({click(8, 5), click(16, 5), click(24, 5)}),
     one_each({K('x')})},
    {"MenuDoubleClickTakesOnce", one_each({ENTER, K('e')}), one_each({K('e')}),
     one_each({click(30, 12), SECOND(30, 12)}), one_each({ESC, ESC, K('x')})},
    {"MenuDoubleClickReadAtOnceTakes", one_each({ENTER, K('e')}), one_each({K('e')}),
     one_each({double_click(30, 12)}), one_each({ESC, ESC, K('x')})},
    {"ModeListDoubleClickMovesNoCursor", one_each({ENTER, K('e'), K('e')}), one_each({K('4')}),
     one_each({click(30, 16), SECOND(30, 16)}), one_each({ESC, ESC, ESC, K('x')})},
    {"DeleteListClickThenQuestionIgnoresClicks", one_each({ENTER, K('d')}), one_each({DOWN, ENTER}),
     one_each({click(40, 13), click(40, 13), click(40, 13)}), one_each({K('n'), K('x')})},
    {"ConfigMenuClickTogglesLinking", one_each({ENTER, K('e')}), one_each({K('l')}),
     one_each({click(30, 13)}), one_each({ESC, K('x')})},
    {"ModeListClickOpensMode", one_each({ENTER, K('e'), K('e')}), one_each({K('5')}),
     one_each({click(23, 17)}), one_each({ESC, ESC, ESC, K('x')})},
    {"ModeScreenClickOnAudioCell", one_each({ENTER, K('e'), K('e'), K('0')}),
     one_each({DOWN, DOWN, DOWN, RIGHT, RIGHT}), one_each({click(46, 10)}),
     one_each({ESC, ESC, ESC, K('x')})},
    {"ModeScreenClickOnPttCell", one_each({ENTER, K('e'), K('e'), K('0')}),
     one_each({UP, RIGHT, RIGHT, RIGHT}), one_each({click(71, 22)}),
     one_each({ESC, ESC, ESC, K('x')})},
    {"ModeScreenClickOnCorCellDoesNothing",
     one_each({ENTER, K('e'), K('e'), K('0')}),
     {},
     one_each({click(10, 12)}),
     one_each({ESC, ESC, ESC, K('x')})},
    {"ModeScreenClickOnBarDoesNothing",
     one_each({ENTER, K('e'), K('e'), K('0'), DOWN}),
     {},
     one_each({click(31, 12)}),
     one_each({ESC, ESC, ESC, K('x')})},
    {"ModeScreenClickBelowGridDoesNothing",
     one_each({ENTER, K('e'), K('e'), K('0')}),
     {},
     one_each({click(30, 23)}),
     one_each({ESC, ESC, ESC, K('x')})},
    {"ModeScreenClickSetsNothingThenKeySets", one_each({ENTER, K('e'), K('e'), K('0')}),
     one_each({DOWN, RIGHT, K('3')}), one_each({click(35, 8), K('3')}),
     one_each({ESC, ESC, ESC, K('x'), K('e')})},
    {"ModeScreenWheelMovesByLines", one_each({ENTER, K('e'), K('e'), K('0')}),
     one_each({DOWN, DOWN}), one_each({wheel_down(40, 12), wheel_down(1, 1)}),
     one_each({ESC, ESC, ESC, K('x')})},
    {"ModeScreenWheelStopsAtFirstLine",
     one_each({ENTER, K('e'), K('e'), K('0')}),
     {},
     one_each({wheel_up(40, 12)}),
     one_each({ESC, ESC, ESC, K('x')})},
    {"ModeScreenHelpPageClick", one_each({ENTER, K('e'), K('e'), K('0'), K('?')}),
     one_each({K(' ')}), one_each({click(2, 2)}), one_each({ESC, ESC, ESC, K('x')})},
    {"MenuHelpPageClick", one_each({ENTER, ScriptKey::ext(qv::scan::f1)}), one_each({K(' ')}),
     one_each({click(2, 2)}), one_each({K('x')})},
    {"LoadListHelpPageClick", one_each({ENTER, K('l'), ScriptKey::ext(qv::scan::f1)}),
     one_each({K(' ')}), one_each({click(60, 20)}), one_each({ESC, K('x')})},
    {"UndoQuestionIgnoresClick",
     one_each({ENTER, K('e'), K('e'), K('0'), K('3'), K('u')}),
     {},
     one_each({click(40, 11)}),
     one_each({K('n'), ESC, ESC, ESC, K('x'), K('e')})},
    {"ExitQuestionIgnoresClick",
     one_each({ENTER, ESC}),
     {},
     one_each({click(40, 12)}),
     one_each({K('y')})},
    {"SaveMenuClickOnSaveTo", one_each({ENTER, K('s')}), one_each({K('s')}),
     one_each({click(30, 10)}), one_each({ESC, K(' '), K('x')})},
    {"MessageBoxClick", one_each({ENTER, K('s'), K('s'), ESC}), one_each({K(' ')}),
     one_each({click(70, 24)}), one_each({K('x')})},
    {"MessageBoxWheelIsNoKey",
     one_each({ENTER, K('s'), K('s'), ESC}),
     {},
     one_each({wheel_up(40, 12)}),
     one_each({K(' '), K('x')})},
    {"SaveMenuClickBesideDoesNothing",
     one_each({ENTER, K('s')}),
     {},
     one_each({click(60, 10)}),
     one_each({ESC, K('x')})},
    {"ColourItemClickIsMoveAndEnter", one_each({K('s')}), one_each({DOWN, DOWN, ENTER}),
     one_each({click(20, 13)}), one_each({ESC, ESC, K('n'), K('x')})},
    {"ColourItemsWheelIsOneLine", one_each({K('s')}), one_each({DOWN, DOWN}),
     one_each({wheel_down(20, 12), wheel_down(20, 12)}), one_each({ESC, K('n'), K('x')})},
    {"ColourListScrollsThreeLines", one_each({K('s'), ENTER}), repeat(DOWN, 6),
     one_each({wheel_down(60, 12), wheel_down(60, 12)}), one_each({ESC, ESC, K('n'), K('x')})},
};

// Supplies the directory of twenty files that the table's list cases count on, and the helpers
// that put a run's script together and turn its screens into text.
class MouseTest : public AppTest, public ::testing::WithParamInterface<MouseCase> {
protected:
    void SetUp() override
    {
        // Comes first, because the lines below use dir and rec of the base class.
        AppTest::SetUp();
        // All twenty files get these same bytes, so they differ by name only.
        const std::string bytes = filled_config_bytes(0);
        for (int i = 1; i <= 20; ++i) {
            char name[16];
            // The leading zero keeps the order by name equal to the order by number; without it
            // F10.CFG would sort before F2.CFG. A name takes 7 characters and the terminator, well
            // within the 16 bytes.
            std::snprintf(name, sizeof name, "F%02d.CFG", i);
            dir->write_file(name, bytes);
        }
        // Done at the end of SetUp, so that both runs in the test body start with rec no longer
        // installed.
        rec.uninstall();
    }
    // Works on a copy of a, so the lists of the case, which both runs use, stay unchanged.
    static Bursts join(const Bursts& a, const Bursts& b, const Bursts& c)
    {
        Bursts out = a;
        out.insert(out.end(), b.begin(), b.end());
        out.insert(out.end(), c.begin(), c.end());
        return out;
    }
    // Makes one string of a screen and its cursor, with a line for each row, so that a single
    // comparison covers both and a failure can be read as a picture.
    static std::string picture(const Grid& grid, std::pair<int, int> cursor)
    {
        std::string out;
        for (int y = 0; y < SCREEN_ROWS; ++y) {
            for (int x = 0; x < SCREEN_COLS; ++x) {
                // Cells lie row after row, and x and y count from 0 here, unlike the mouse's
                // coordinates: the cell that click(10, 8) hits is x 9, y 7, element 7 *
                // SCREEN_COLS + 9.
                const Cell& c = grid[static_cast<size_t>(y * SCREEN_COLS + x)];
                // Cells hold CP437 codes; as UTF-8 the frames stay legible in the test's output.
                out += cp437_utf8(c.ch);
            }
            out += "  ";
            char hex[4];
            for (int x = 0; x < SCREEN_COLS; ++x) {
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

// Plays the whole program twice, by keys and by mouse, and compares the two runs from the end of
// the action onwards.
TEST_P(MouseTest, SameScreensAsTheKeys)
{
    const MouseCase& c = GetParam();
    // Both runs start from the same files; each leaves them as it found them
    // or changes them the same way, so the second starts from a copy.
    const MemoryRun by_keys = run_program_in_memory(join(c.before, c.keys, c.after), dir->path());
    // Puts back the names and bytes that SetUp wrote, in case the first run deleted or overwrote
    // one. The range has to stay the same as there.
    for (int i = 1; i <= 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.CFG", i);
        dir->write_file(name, filled_config_bytes(0));
    }
    const MemoryRun by_mouse = run_program_in_memory(join(c.before, c.mouse, c.after), dir->path());

    // Index of the first screen after the action in each run. LoadListClickMovesBar has 2 bursts
    // before, 2 keys against 1 click, and 2 after: k0 is 4 and m0 is 3, so screens 4 and 5 by keys
    // are compared with 3 and 4 by mouse.
    const size_t k0 = c.before.size() + c.keys.size();
    const size_t m0 = c.before.size() + c.mouse.size();
    // One screen is recorded per burst, so a smaller count means the program ended before its
    // script did. These two must hold before the loop may index the screens.
    ASSERT_EQ(by_keys.screens.size(), k0 + c.after.size());
    ASSERT_EQ(by_mouse.screens.size(), m0 + c.after.size());
    for (size_t i = 0; i < c.after.size(); ++i) {
        // Stops at the first screen that differs, so the message shows where the two runs part.
        ASSERT_EQ(picture(by_mouse.screens[m0 + i], by_mouse.cursors[m0 + i]),
                  picture(by_keys.screens[k0 + i], by_keys.cursors[k0 + i]))
            << "screen " << i << " after the mouse";
    }
    // With an empty after, as in StripClickOnExit, the loop above does nothing, and this is what
    // compares the outcome of the action.
    EXPECT_EQ(by_mouse.last, by_keys.last);
    // The screen before the action is the same one in both runs.
    if (c.before.size() < std::min(k0, m0)) {
        // Reached only when keys and mouse both hold something. With keys empty, this index is k0
        // and the loop has already compared that screen.
        EXPECT_EQ(by_mouse.screens[c.before.size()], by_keys.screens[c.before.size()]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MouseTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<MouseCase>& info) {
                             // Two cases must not end up with the same name, since GoogleTest
                             // refuses duplicate names within a suite.
                             return test_name_of(info.param.name);
                         });

} // namespace
