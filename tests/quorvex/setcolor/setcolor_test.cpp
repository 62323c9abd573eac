// The colour scheme file and the colour setup screen.

#include "support/app_fixture.h"
#include "support/fault_calls.h"

using namespace qv;

namespace {

class ColorTest : public AppTest {
protected:
    static std::array<int16_t, 8> words()
    {
        const ColorSet& c = COLORSTRUCT;
        return {c.text_foreground,      c.text_background,     c.title_foreground,
                c.title_background,     c.box_foreground,      c.box_background,
                c.highlight_foreground, c.highlight_background};
    }
    static std::string bytes_of(std::array<int16_t, 8> w)
    {
        std::string out;
        for (int16_t v : w) {
            out += static_cast<char>(v & 0xFF);
            out += static_cast<char>((v >> 8) & 0xFF);
        }
        return out;
    }
    void run_setup()
    {
        CHANGE_COLORS();
        EXPECT_TRUE(rec.script_done()) << all_screens();
        EXPECT_EQ(text_stack_depth(), 0);
        EXPECT_EQ(cursor_stack_depth(), 0);
        EXPECT_EQ(window_stack_depth(), 0);
        TextInfo ti;
        GETTEXTINFO(&ti);
        EXPECT_EQ(ti.winleft, 1);
        EXPECT_EQ(ti.winright, 80);
        EXPECT_EQ(ti.wintop, 1);
        EXPECT_EQ(ti.winbottom, 25);
    }
};

const std::array<int16_t, 8> DEFAULTS = {7, 0, 15, 0, 3, 0, 0, 15};
const std::string DEFAULT_BYTES("\x07\0\0\0\x0F\0\0\0\x03\0\0\0\0\0\x0F\0", 16);

struct ColorFileCase {
    const char* label;
    int size; // -1: no file
    std::string bytes;
    std::array<int16_t, 8> expected;
};

class ColorFileTable : public ColorTest, public ::testing::WithParamInterface<ColorFileCase> {};

TEST_P(ColorFileTable, LoadsStartOfFileOverZeros)
{
    const ColorFileCase& c = GetParam();
    if (c.size >= 0)
        dir->write_file("COLOR.DEF", c.bytes);
    SET_COLORS(); // no key scripted: a message would abort
    EXPECT_EQ(words(), c.expected);
    // The text role is handed over: a clear shows its attribute.
    TEXT_COLOR_CLRSCR();
    EXPECT_EQ(rec.attr(1, 1), static_cast<uint8_t>(((c.expected[1] << 4) & 0xFF) + c.expected[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ColorFileTable,
    ::testing::Values(
        ColorFileCase{"missing", -1, "", DEFAULTS},
        ColorFileCase{"sixteen",
                      16,
                      std::string("\x0E\0\x01\0\x0C\0\x01\0\x0B\0\x01\0\x01\0\x07\0", 16),
                      {14, 1, 12, 1, 11, 1, 1, 7}},
        ColorFileCase{"four", 4, std::string("\x0E\0\x01\0", 4), {14, 1, 0, 0, 0, 0, 0, 0}},
        ColorFileCase{
            "twenty",
            20,
            std::string("\x0E\0\x01\0\x0C\0\x01\0\x0B\0\x01\0\x01\0\x07\0\x05\0\x05\0", 20),
            {14, 1, 12, 1, 11, 1, 1, 7}},
        ColorFileCase{"three", 3, std::string("\x0E\0\x02", 3), {14, 2, 0, 0, 0, 0, 0, 0}},
        ColorFileCase{"empty", 0, "", {0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<ColorFileCase>& info) { return info.param.label; });

TEST_F(ColorTest, UnopenableFileIsReportedAndDefaultsUsed)
{
    dir->write_file("COLOR.DEF", std::string(16, '\x01'));
    fault_fail_open_read("COLOR.DEF");
    enter();
    SET_COLORS();
    EXPECT_TRUE(seen("Error opening color definition file COLOR.DEF")) << all_screens();
    EXPECT_EQ(words(), DEFAULTS);
}

// The save question: only the character code counts.
struct SaveKeyCase {
    const char* label;
    ScriptKey key;
    bool saves;
};

class SaveQuestionTable : public ColorTest, public ::testing::WithParamInterface<SaveKeyCase> {};

TEST_P(SaveQuestionTable, AnswerDecides)
{
    const SaveKeyCase& c = GetParam();
    SET_COLORS();
    esc(); // leave the item list at once
    rec.burst({c.key});
    run_setup();
    ASSERT_EQ(screens.size(), 2u);
    // The question stands on row 23 from column 28 in the title colours.
    EXPECT_EQ(text_at(1, 23, 28, 52), "Save Changes to Disk [y]?");
    EXPECT_EQ(cell_at(1, 28, 23).attr, 0x0F);
    EXPECT_NE(screens[1].find("Color Selection Menu"), std::string::npos); // still behind
    EXPECT_EQ(dir->exists("COLOR.DEF"), c.saves);
    if (c.saves) {
        EXPECT_EQ(dir->read_file("COLOR.DEF"), DEFAULT_BYTES);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SaveQuestionTable,
    ::testing::Values(SaveKeyCase{"enter", ScriptKey::ch(13), true},
                      SaveKeyCase{"y", ScriptKey::ch('y'), true},
                      SaveKeyCase{"Y", ScriptKey::ch('Y'), true},
                      SaveKeyCase{"shift_f6", ScriptKey::ext(89), true},
                      SaveKeyCase{"alt_2", ScriptKey::ext(121), true},
                      SaveKeyCase{"n", ScriptKey::ch('n'), false},
                      SaveKeyCase{"esc", ScriptKey::ch(27), false},
                      SaveKeyCase{"f1", ScriptKey::ext(qv::scan::f1), false},
                      SaveKeyCase{"down", ScriptKey::ext(qv::scan::down), false}),
    [](const ::testing::TestParamInfo<SaveKeyCase>& info) { return info.param.label; });

TEST_F(ColorTest, ChosenColourIsShownAtOnceAndSaved)
{
    SET_COLORS();
    enter();             // item 0: text foreground
    ext(qv::scan::down); // BLUE
    enter();
    esc(); // item list
    key('y');
    run_setup();
    ASSERT_EQ(screens.size(), 5u);
    // The colour list: sixteen names for a foreground, starting on BLACK.
    EXPECT_NE(screens[1].find("BLACK"), std::string::npos);
    EXPECT_EQ(cell_at(1, 52, 11).attr, 0x70); // the bar on BLACK
    // Redrawn in the new text colour, the list opened on the item edited.
    EXPECT_EQ(cell_at(3, 8, 12).attr, 0x01) << screens[3];
    EXPECT_EQ(cell_at(3, 8, 11).attr, 0x70);
    EXPECT_EQ(words()[0], 1);
    std::array<int16_t, 8> expected = DEFAULTS;
    expected[0] = 1;
    EXPECT_EQ(dir->read_file("COLOR.DEF"), bytes_of(expected));
}

// A new text background shows at once on the whole screen, also on the
// columns outside the frame, not only inside the window of the last pass.
TEST_F(ColorTest, NewTextBackgroundClearsTheWholeScreen)
{
    SET_COLORS();
    ext(qv::scan::down); // item 1: text background
    enter();
    ext(qv::scan::down); // BLUE
    enter();
    esc(); // item list, redrawn in the new colours
    key('n');
    run_setup();
    ASSERT_EQ(screens.size(), 6u);
    for (auto [x, y] : {std::pair{1, 1}, std::pair{80, 1}, std::pair{1, 25}, std::pair{80, 25},
                        std::pair{3, 2}, std::pair{78, 24}, std::pair{50, 12}})
        EXPECT_EQ(cell_at(4, x, y).attr, 0x17) << x << "," << y << "\n" << screens[4];
    EXPECT_EQ(cell_at(4, 2, 1).attr, 0x03); // the frame in the box colours
}

TEST_F(ColorTest, BackgroundListOffersEightColours)
{
    SET_COLORS();
    ext(qv::scan::down); // item 1: text background
    enter();
    for (int i = 0; i < 10; ++i)
        ext(qv::scan::down);
    enter(); // stops on the eighth name
    esc();
    key('n');
    run_setup();
    EXPECT_EQ(words()[1], 7);
    EXPECT_FALSE(dir->exists("COLOR.DEF"));
    EXPECT_FALSE(seen("DARKGRAY")) << all_screens();
}

TEST_F(ColorTest, EscInColourListKeepsColourAndReopensOnItem)
{
    SET_COLORS();
    ext(qv::scan::down);
    ext(qv::scan::down); // item 2: title foreground
    enter();
    esc(); // colour list: nothing chosen
    esc(); // item list
    key('n');
    run_setup();
    EXPECT_EQ(words(), DEFAULTS);
    ASSERT_EQ(screens.size(), 6u);
    EXPECT_EQ(cell_at(4, 8, 13).attr, 0x70) << screens[4]; // item 2 highlighted
    EXPECT_EQ(cell_at(4, 8, 11).attr, 0x07);
}

TEST_F(ColorTest, SameForegroundAndBackgroundAccepted)
{
    SET_COLORS();
    ext(qv::scan::down); // text background
    enter();
    for (int i = 0; i < 7; ++i)
        ext(qv::scan::down);
    enter(); // LIGHTGRAY, the same as the foreground
    esc();
    key('y');
    run_setup();
    EXPECT_EQ(words()[0], 7);
    EXPECT_EQ(words()[1], 7);
    EXPECT_EQ(dir->read_file("COLOR.DEF").substr(0, 4), std::string("\x07\0\x07\0", 4));
}

TEST_F(ColorTest, ReadOnlyFileKeepsOldSchemeButColoursStayInEffect)
{
    dir->write_file("COLOR.DEF", DEFAULT_BYTES);
    make_read_only("COLOR.DEF");
    SET_COLORS();
    enter();
    ext(qv::scan::down);
    enter(); // text foreground BLUE
    esc();
    key('y');
    enter(); // the message
    run_setup();
    EXPECT_TRUE(seen("Error opening color definition file COLOR.DEF")) << all_screens();
    EXPECT_EQ(dir->read_file("COLOR.DEF"), DEFAULT_BYTES);
    EXPECT_EQ(words()[0], 1);
}

TEST_F(ColorTest, FailedWriteKeepsThePreviousFile)
{
    std::string old = DEFAULT_BYTES;
    old[0] = 2;
    dir->write_file("COLOR.DEF", old);
    SET_COLORS();
    esc();
    key('y');
    enter(); // the message
    fault_fail_writes_after(4);
    run_setup();
    fault_fail_writes_after(-1);
    EXPECT_TRUE(seen("Error writing color definition file COLOR.DEF")) << all_screens();
    EXPECT_EQ(dir->read_file("COLOR.DEF"), old);
}

} // namespace
