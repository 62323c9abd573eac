// The whole program from MAIN: the typical use from the first key to the last,
// the opening screen and its key, the options file, and the cleared screen.

#include <cstring>

#include "support/app_fixture.h"
#include "quorvex/model/eprom.h"
#include "quorvex/base/options.h"
#include "quorvex/screens/startup.h"
#include "support/reference_eprom.h"
#include "support/fault_calls.h"

using namespace qv;

namespace {

class StartupTest : public AppTest {
protected:
    void run_main()
    {
        EXPECT_EQ(MAIN(), 0);
        EXPECT_TRUE(rec.script_done()) << all_screens();
        EXPECT_EQ(text_stack_depth(), 0);
        EXPECT_EQ(cursor_stack_depth(), 0);
        EXPECT_EQ(window_stack_depth(), 0);
    }
    void expect_screen_cleared()
    {
        for (int y = 1; y <= SCREEN_ROWS; ++y)
            for (int x = 1; x <= SCREEN_COLS; ++x) {
                ASSERT_EQ(rec.ch(x, y), ' ') << "at " << x << "," << y << "\n" << rec.dump();
                ASSERT_EQ(rec.attr(x, y), 7) << "at " << x << "," << y;
            }
        TextInfo ti;
        GETTEXTINFO(&ti);
        EXPECT_EQ(ti.winleft, 1);
        EXPECT_EQ(ti.wintop, 1);
        EXPECT_EQ(ti.winright, 80);
        EXPECT_EQ(ti.winbottom, 25);
        EXPECT_EQ(rec.cursor_x(), 1);
        EXPECT_EQ(rec.cursor_y(), 1);
    }
};

const std::string SETUP_TITLE = "Color Selection Menu";
const std::string PROMPT = "Press 'S' for setup or any other key to continue...";

TEST_F(StartupTest, TypicalUseFromFirstKeyToLast)
{
    enter();             // opening screen
    key('e');            // Options menu: Edit
    key('l');            // Configuration menu: linking Chain
    key('a');            // audio Mixed
    key('0');            // PTT of port 0 High
    key('e');            // Edit Modes
    key('2');            // mode 2
    ext(qv::scan::down); // to line 3
    ext(qv::scan::down);
    ext(qv::scan::down);
    key('3'); // port 3's audio to port 0
    esc();    // mode screen
    esc();    // mode selection
    esc();    // Configuration menu
    key('s'); // Save
    key('s'); // Save To
    rec.type("rep1");
    enter();
    key('s'); // Save
    key('w'); // Write Eprom Programmer File
    key('x'); // eXit: saved, so no question
    run_main();

    Configuration expected = fresh_config();
    expected.table[2][3].line[3].port[0] = 3;
    EXPECT_EQ(OPTIONS.ptt_active_level[0], 1);
    EXPECT_EQ(OPTIONS.linking, 1);
    EXPECT_EQ(OPTIONS.audio, 1);
    EXPECT_EQ(dir->read_file("REP1.CFG"), config_bytes(expected));
    const int16_t levels[PORTS] = {1, 0, 0, 0};
    const qvref::EpromPair want = qvref::eprom_images(config_bytes(expected), levels);
    EXPECT_EQ(dir->read_file("REP1.PR1"), want.first);
    EXPECT_EQ(dir->read_file("REP1.PR2"), want.second);
    // The line edited: mode 2, Chain and Mixed, COR of port 2 and 3 active.
    const int address = eprom_address_of(2, 3, 3);
    EXPECT_EQ(static_cast<uint8_t>(dir->read_file("REP1.PR1")[address]) & 0x07, 3);

    // Along the way: the mode screen showed the file name, then the current
    // file box the new name; no message box came up.
    EXPECT_TRUE(seen("UNNAMED.CFG")) << all_screens();
    EXPECT_TRUE(seen("The current configuration is REP1.CFG")) << all_screens();
    EXPECT_FALSE(seen("Press any key to continue...")) << all_screens();
    EXPECT_FALSE(seen(" Current file not saved!!!"));
    EXPECT_FALSE(dir->exists("UNNAMED.CFG"));
    expect_screen_cleared();
}

TEST_F(StartupTest, OpeningScreenLayout)
{
    OPENING_SCREEN();
    EXPECT_EQ(rec.ch(2, 2), 0xDA);
    EXPECT_EQ(rec.ch(79, 24), 0xD9);
    const std::string title = "The Tarnwick Quorvex Mode Editor V1.10";
    // Centred in the window of columns 3..78 (76 wide).
    const int title_x = 3 + (76 - static_cast<int>(title.size())) / 2;
    EXPECT_EQ(rec.row_text(6, title_x, title_x + static_cast<int>(title.size()) - 1), title);
    EXPECT_EQ(rec.attr(title_x, 6), 15);
    for (int y : {10, 11, 15, 16, 17})
        EXPECT_NE(rec.row_text(y, 3, 78), std::string(76, ' ')) << "row " << y;
    EXPECT_NE(rec.row_text(10).find("Tarnwick"), std::string::npos);
    for (int y : {7, 8, 9, 12, 13, 14, 18, 19, 20, 22, 23})
        EXPECT_EQ(rec.row_text(y, 3, 78), std::string(76, ' ')) << "row " << y;
    const int prompt_x = 3 + (76 - static_cast<int>(PROMPT.size())) / 2;
    EXPECT_EQ(rec.row_text(21, prompt_x, prompt_x + static_cast<int>(PROMPT.size()) - 1), PROMPT);
    EXPECT_EQ(rec.attr(prompt_x, 21), 7);
    TextInfo ti;
    GETTEXTINFO(&ti);
    EXPECT_EQ(ti.winleft, 1);
    EXPECT_EQ(ti.winbottom, 25);
    EXPECT_EQ(WHEREX(), 1);
    EXPECT_EQ(WHEREY(), 1);
}

// The one key at the opening screen.
struct OpeningKeyCase {
    const char* label;
    ScriptKey key;
    bool setup;
};

class OpeningKeyTable : public StartupTest, public ::testing::WithParamInterface<OpeningKeyCase> {};

TEST_P(OpeningKeyTable, OnlySOpensTheSetupAndNothingReachesTheMenu)
{
    const OpeningKeyCase& c = GetParam();
    rec.burst({c.key});
    if (c.setup) {
        esc();    // leave the setup list
        key('n'); // do not save
    }
    key('x');
    run_main();
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens[0].find(PROMPT), std::string::npos) << screens[0];
    EXPECT_EQ(seen(SETUP_TITLE), c.setup) << all_screens();
    // The Options menu got the 'x' alone, with "Load" still highlighted: the
    // scan code of an extended key was consumed at the opening screen (Del
    // reads as 'S' and F10 as 'D', hotkeys of the menu, if it leaked).
    const size_t menu = screens.size() - 1;
    EXPECT_NE(screens[menu].find("Options Menu"), std::string::npos) << screens[menu];
    EXPECT_EQ(cell_at(menu, 4, 5).attr, 0x70) << screens[menu];
    EXPECT_FALSE(dir->exists("COLOR.DEF"));
    expect_screen_cleared();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, OpeningKeyTable,
    ::testing::Values(OpeningKeyCase{"upper_S", ScriptKey::ch('S'), true},
                      OpeningKeyCase{"lower_s", ScriptKey::ch('s'), true},
                      OpeningKeyCase{"X", ScriptKey::ch('X'), false},
                      OpeningKeyCase{"enter", ScriptKey::ch(13), false},
                      OpeningKeyCase{"esc", ScriptKey::ch(27), false},
                      OpeningKeyCase{"right", ScriptKey::ext(qv::scan::right), false},
                      OpeningKeyCase{"del", ScriptKey::ext(qv::scan::del), false},
                      OpeningKeyCase{"f10", ScriptKey::ext(qv::scan::f10), false}),
    [](const ::testing::TestParamInfo<OpeningKeyCase>& info) { return info.param.label; });

// "OPTIONS.DEF" at start-up.
struct OptionsFileCase {
    const char* label;
    int size; // -1: no file
    std::vector<uint8_t> bytes;
    int16_t before; // every word of OPTIONS before the read
    std::array<int16_t, 6> after;
};

class OptionsFileTable : public StartupTest,
                         public ::testing::WithParamInterface<OptionsFileCase> {};

TEST_P(OptionsFileTable, ReadsWhatTheFileHolds)
{
    const OptionsFileCase& c = GetParam();
    if (c.size >= 0)
        dir->write_file("OPTIONS.DEF", std::string(c.bytes.begin(), c.bytes.end()));
    OPTIONS = OptionSet{{c.before, c.before, c.before, c.before}, c.before, c.before};
    READ_OPTIONS_FROM_DISK(); // no key scripted: any message box would abort
    const std::array<int16_t, 6> got = {OPTIONS.ptt_active_level[0],
                                        OPTIONS.ptt_active_level[1],
                                        OPTIONS.ptt_active_level[2],
                                        OPTIONS.ptt_active_level[3],
                                        OPTIONS.linking,
                                        OPTIONS.audio};
    EXPECT_EQ(got, c.after);
    EXPECT_TRUE(screens.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, OptionsFileTable,
    ::testing::Values(
        OptionsFileCase{"missing", -1, {}, 9, {0, 0, 0, 0, 0, 0}},
        OptionsFileCase{"empty", 0, {}, 0, {0, 0, 0, 0, 0, 0}},
        OptionsFileCase{"four_bytes", 4, {1, 0, 1, 0}, 0, {1, 1, 0, 0, 0, 0}},
        OptionsFileCase{"three_bytes", 3, {1, 0, 2}, 0, {1, 2, 0, 0, 0, 0}},
        OptionsFileCase{
            "twelve_bytes", 12, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 0, {1, 0, 0, 0, 1, 0}},
        OptionsFileCase{
            "longer", 14, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 7, 7}, 0, {0, 0, 0, 1, 0, 1}}),
    [](const ::testing::TestParamInfo<OptionsFileCase>& info) { return info.param.label; });

TEST_F(StartupTest, UnopenableOptionsFileIsReportedThenZero)
{
    dir->write_file("OPTIONS.DEF", std::string("\1\0\1\0\1\0\1\0\1\0\1\0", 12));
    fault_fail_open_read("OPTIONS.DEF");
    OPTIONS = OptionSet{{5, 5, 5, 5}, 5, 5};
    enter();
    READ_OPTIONS_FROM_DISK();
    EXPECT_TRUE(seen("Error opening options file.")) << all_screens();
    EXPECT_EQ(OPTIONS.ptt_active_level[0], 0);
    EXPECT_EQ(OPTIONS.linking, 0);
    EXPECT_EQ(OPTIONS.audio, 0);
}

TEST_F(StartupTest, OptionsMessageComesBeforeTheOpeningKey)
{
    dir->write_file("OPTIONS.DEF", 12);
    fault_fail_open_read("OPTIONS.DEF");
    key('s'); // dismisses the message: must not open the setup
    enter();  // the opening screen's own key
    key('x');
    run_main();
    ASSERT_GE(screens.size(), 2u);
    EXPECT_NE(screens[0].find("Error opening options file."), std::string::npos) << screens[0];
    EXPECT_NE(screens[0].find("Tarnwick"), std::string::npos); // the opening screen behind
    EXPECT_NE(screens[1].find(PROMPT), std::string::npos) << screens[1];
    EXPECT_EQ(screens[1].find("Error opening options file."), std::string::npos);
    EXPECT_FALSE(seen(SETUP_TITLE));
}

TEST_F(StartupTest, OptionsFromFileChooseTheTableEdited)
{
    // Chain and Voted: the mode editor works on option combination 2.
    dir->write_file("OPTIONS.DEF", std::string("\1\0\0\0\0\0\0\0\1\0\0\0", 12));
    enter();
    key('e');
    key('e');
    key('1'); // mode 1
    key('5'); // external audio on line 0, port 0
    esc();
    esc();
    esc();
    key('s');
    key('s');
    rec.type("opt");
    enter();
    key('x');
    run_main();
    Configuration expected = fresh_config();
    expected.table[1][2].line[0].port[0] = 5;
    EXPECT_EQ(dir->read_file("OPT.CFG"), config_bytes(expected));
    EXPECT_EQ(OPTIONS.ptt_active_level[0], 1);
}

TEST_F(StartupTest, FileListMessagesGoThroughTheMessageBox)
{
    dir->write_file("A.CFG", 4096);
    dir->write_file("B.CFG", 4096);
    fault_fail_open_read("B.CFG");
    enter();
    key('l');
    enter(); // the message about B.CFG
    esc();   // the file list
    key('x');
    run_main();
    EXPECT_TRUE(seen("Error opening file B.CFG to determine size")) << all_screens();
}

TEST_F(StartupTest, EscAtTheMenuWithConfirmationEndsCleared)
{
    enter();
    esc();
    key('y');
    run_main();
    EXPECT_TRUE(seen("Are you sure you want to exit [y]?"));
    expect_screen_cleared();
}

TEST_F(StartupTest, ColorFileColoursTheOpeningScreen)
{
    // Text yellow on blue from a 4-byte file; the other words stay 0.
    dir->write_file("COLOR.DEF", std::string("\x0E\0\x01\0", 4));
    enter();
    key('x');
    run_main();
    ASSERT_FALSE(grids.empty());
    EXPECT_EQ(cell_at(0, 40, 12).attr, 0x1E); // a blank inside the frame
    EXPECT_EQ(COLORSTRUCT.title_foreground, 0);
    EXPECT_EQ(COLORSTRUCT.highlight_background, 0);
    expect_screen_cleared();
}

} // namespace
