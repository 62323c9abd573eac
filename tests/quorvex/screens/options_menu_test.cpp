// The Options menu: its screen, leaving with and without unsaved changes, Load,
// Load Backup, Delete and Change Directory.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "support/app_fixture.h"
#include "quorvex/screens/options_menu.h"

using namespace qv;

namespace {

class OptionsMenuTest : public AppTest {
protected:
    void run()
    {
        CONFIGURATION_OPTION_SCREEN();
        EXPECT_TRUE(rec.script_done()) << all_screens();
        EXPECT_EQ(text_stack_depth(), 0);
        EXPECT_EQ(cursor_stack_depth(), 0);
        EXPECT_EQ(window_stack_depth(), 0);
    }
    // Edit -> Edit Modes -> mode 0 -> "3" on line 0, port 0 -> back to the menu.
    void make_a_change()
    {
        key('e');
        key('e');
        key('0');
        key('3');
        esc();
        esc();
        esc();
    }
    bool screen_has(size_t i, const std::string& text) const
    {
        return screens.at(i).find(text) != std::string::npos;
    }
};

const std::string NOT_SAVED = " Current file not saved!!!";
const std::string SURE = "Are you sure you want to exit [y]?";

TEST_F(OptionsMenuTest, ScreenAtStartAndExitWithoutQuestion)
{
    key('x');
    run();
    ASSERT_EQ(screens.size(), 1u);
    const std::string& s = screens[0];
    EXPECT_NE(s.find("The Tarnwick Quorvex Mode Editor V1.10"), std::string::npos) << s;
    EXPECT_NE(text_at(0, 2, 1, 80).find("Options Menu"), std::string::npos) << s;
    EXPECT_EQ(text_at(0, 5, 4, 76),
              "Load    Edit    Save    Delete    Change Directory    Load Backup    eXit");
    EXPECT_EQ(text_at(0, 23, 18, 59), "  The current configuration is UNNAMED.CFG");
    for (const char* line : {"All of these operations", "affect an entire configuration",
                             "(a complete set of information", "for programming both EPROMs)"})
        EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << s;
    EXPECT_EQ(cell_at(0, 4, 5).attr, 0x70); // "Load" highlighted first
    EXPECT_FALSE(seen(SURE));
}

struct ConfirmCase {
    const char* label;
    ScriptKey answer;
    bool leaves;
};

class ConfirmExitTable : public OptionsMenuTest,
                         public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmExitTable, EscAsksBeforeLeaving)
{
    const ConfirmCase& c = GetParam();
    esc();
    rec.burst({c.answer});
    if (!c.leaves)
        key('x');
    run();
    EXPECT_EQ(seen_count(SURE), 1) << all_screens();
    EXPECT_EQ(screens.size(), c.leaves ? 2u : 3u);
}

INSTANTIATE_TEST_SUITE_P(Answers, ConfirmExitTable,
                         ::testing::Values(ConfirmCase{"y", ScriptKey::ch('y'), true},
                                           ConfirmCase{"Y", ScriptKey::ch('Y'), true},
                                           ConfirmCase{"enter", ScriptKey::ch(13), true},
                                           ConfirmCase{"n", ScriptKey::ch('n'), false},
                                           ConfirmCase{"esc", ScriptKey::ch(27), false},
                                           ConfirmCase{"shift_f6", ScriptKey::ext(89), false}),
                         [](const ::testing::TestParamInfo<ConfirmCase>& info) {
                             return info.param.label;
                         });

// Leaving with unsaved changes, through "eXit" or Esc, and each of the three
// choices.
struct LeaveCase {
    const char* label;
    uint8_t leave_key;           // 'x' or Esc
    std::vector<ScriptKey> then; // the choice and what follows it
    bool leaves_at_once;
    bool writes_unnamed;
    const char* message;
};

class LeaveUnsavedTable : public OptionsMenuTest,
                          public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveUnsavedTable, ChoiceDecides)
{
    const LeaveCase& c = GetParam();
    make_a_change();
    key(c.leave_key);
    for (const ScriptKey& k : c.then)
        rec.burst({k});
    if (!c.leaves_at_once) {
        // Still in the menu, still unsaved: leave without saving now.
        key('x');
        key('e');
    }
    run();
    EXPECT_EQ(seen_count(NOT_SAVED), c.leaves_at_once ? 1 : 2) << all_screens();
    EXPECT_FALSE(seen(SURE));
    EXPECT_EQ(dir->exists("UNNAMED.CFG"), c.writes_unnamed);
    if (c.writes_unnamed) {
        Configuration expected = fresh_config();
        expected.table[0][0].line[0].port[0] = 3;
        EXPECT_EQ(dir->read_file("UNNAMED.CFG"), config_bytes(expected));
    }
    if (!c.then.empty() && c.then[0].code == 's') {
        EXPECT_TRUE(seen("The current filename is UNNAMED.CFG.")) << all_screens();
    }
    if (c.message) {
        EXPECT_TRUE(seen(c.message)) << all_screens();
    } else {
        EXPECT_FALSE(seen("Error saving configuration file")) << all_screens();
    }
}

const ScriptKey S = ScriptKey::ch('s');
const ScriptKey E = ScriptKey::ch('e');
const ScriptKey D = ScriptKey::ch('d');
const ScriptKey ESCAPE = ScriptKey::ch(27);
const ScriptKey GO_ON = ScriptKey::ch('g');

INSTANTIATE_TEST_SUITE_P(
    Choices, LeaveUnsavedTable,
    ::testing::Values(
        LeaveCase{"exit_without_saving", 'x', {E}, true, false, nullptr},
        LeaveCase{"esc_exit_without_saving", 27, {E}, true, false, nullptr},
        LeaveCase{"do_not_exit", 'x', {D}, false, false, nullptr},
        LeaveCase{"esc_in_choice", 27, {ESCAPE}, false, false, nullptr},
        LeaveCase{"save_and_exit", 'x', {S, GO_ON}, true, true, nullptr},
        LeaveCase{"esc_save_and_exit", 27, {S, GO_ON}, true, true, nullptr},
        LeaveCase{"save_abandoned_stays_silently", 'x', {S, ESCAPE}, false, false, nullptr}),
    [](const ::testing::TestParamInfo<LeaveCase>& info) { return info.param.label; });

TEST_F(OptionsMenuTest, SaveAndExitFailureStays)
{
    dir->write_file("UNNAMED.CFG", filled_config_bytes(1));
    make_read_only("UNNAMED.CFG");
    make_a_change();
    key('x');
    key('s');
    key('g'); // at the UNNAMED.CFG warning
    enter();  // SAVE_CONFIG's own message
    enter();  // Error saving configuration file
    key('x');
    key('e');
    run();
    EXPECT_TRUE(seen("Error saving configuration file")) << all_screens();
    EXPECT_EQ(seen_count(NOT_SAVED), 2);
    EXPECT_EQ(dir->read_file("UNNAMED.CFG"), filled_config_bytes(1));
}

TEST_F(OptionsMenuTest, LoadAfterChangeWithoutSavingKeepsUnsaved)
{
    dir->write_file("A.CFG", filled_config_bytes(5));
    make_a_change();
    key('l');
    key('n'); // do not save
    enter();  // A.CFG in the file list
    key('x'); // still unsaved
    key('e');
    run();
    EXPECT_TRUE(seen("Save current file UNNAMED.CFG [y]?")) << all_screens();
    EXPECT_TRUE(seen("The current configuration is A.CFG")) << all_screens();
    EXPECT_EQ(seen_count(NOT_SAVED), 1);
    EXPECT_FALSE(dir->exists("UNNAMED.CFG"));
}

TEST_F(OptionsMenuTest, LoadQuestionEscDoesNothing)
{
    dir->write_file("A.CFG", filled_config_bytes(5));
    make_a_change();
    key('l');
    esc();
    key('x');
    key('e');
    run();
    EXPECT_FALSE(seen("A.CFG")) << all_screens(); // no file list came up
}

TEST_F(OptionsMenuTest, LoadQuestionYesOpensSaveMenuThenLoads)
{
    dir->write_file("A.CFG", filled_config_bytes(5));
    make_a_change();
    key('l');
    key('y');
    key('s'); // Save To
    rec.type("keep");
    enter();
    enter();  // A.CFG in the file list
    key('x'); // saved by the save menu: leaves at once
    run();
    EXPECT_TRUE(seen("Write Eprom Programmer File")) << all_screens();
    Configuration expected = fresh_config();
    expected.table[0][0].line[0].port[0] = 3;
    EXPECT_EQ(dir->read_file("KEEP.CFG"), config_bytes(expected));
    EXPECT_TRUE(seen("The current configuration is A.CFG")) << all_screens();
    EXPECT_FALSE(seen(NOT_SAVED));
}

// The answer to "Save current file ... [y]?" is one whole keystroke: Enter, y
// and Y open the save menu (left here with Esc) and the load follows; Esc
// loads nothing; any other key, an extended one included, loads at once. The
// extended key's scan code never reaches the file list.
struct LoadAnswerCase {
    const char* label;
    ScriptKey answer;
    bool save_menu;
    bool loads;
};

class LoadAnswerTable : public OptionsMenuTest,
                        public ::testing::WithParamInterface<LoadAnswerCase> {};

TEST_P(LoadAnswerTable, AnswerDecides)
{
    const LoadAnswerCase& c = GetParam();
    dir->write_file("A.CFG", filled_config_bytes(5));
    make_a_change();
    key('l');
    rec.burst({c.answer});
    if (c.save_menu)
        esc(); // leave the save menu without saving
    if (c.loads)
        enter(); // A.CFG in the file list
    key('x');    // still unsaved
    key('e');
    run();
    EXPECT_EQ(seen("Write Eprom Programmer File"), c.save_menu) << all_screens();
    EXPECT_EQ(seen("The current configuration is A.CFG"), c.loads) << all_screens();
    EXPECT_EQ(seen_count(NOT_SAVED), 1);
    EXPECT_FALSE(dir->exists("UNNAMED.CFG"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LoadAnswerTable,
    ::testing::Values(LoadAnswerCase{"enter", ScriptKey::ch(13), true, true},
                      LoadAnswerCase{"y", ScriptKey::ch('y'), true, true},
                      LoadAnswerCase{"Y", ScriptKey::ch('Y'), true, true},
                      LoadAnswerCase{"esc", ScriptKey::ch(27), false, false},
                      LoadAnswerCase{"n", ScriptKey::ch('n'), false, true},
                      LoadAnswerCase{"shift_f6", ScriptKey::ext(89), false, true},
                      LoadAnswerCase{"down", ScriptKey::ext(qv::scan::down), false, true}),
    [](const ::testing::TestParamInfo<LoadAnswerCase>& info) { return info.param.label; });

TEST_F(OptionsMenuTest, LoadWhenSavedAsksNothing)
{
    dir->write_file("A.CFG", filled_config_bytes(5));
    key('l');
    enter();
    key('x');
    run();
    EXPECT_FALSE(seen("Save current file"));
    EXPECT_TRUE(seen("The current configuration is A.CFG")) << all_screens();
}

TEST_F(OptionsMenuTest, LoadBackupAfterChangeAsksNothing)
{
    dir->write_file("A.BAK", filled_config_bytes(5));
    make_a_change();
    key('b');
    enter();
    key('x');
    key('e');
    run();
    EXPECT_FALSE(seen("Save current file"));
    EXPECT_TRUE(seen("The current configuration is A.BAK")) << all_screens();
    EXPECT_EQ(seen_count(NOT_SAVED), 1); // a load does not set saved
}

// After "Load Backup" the current name ends in ".BAK", so "Replace" and
// "Backup" both meet the extension warning: it stands whole in its box, row by
// row (columns 19 to 60, rows 8 to 16), any key but Esc goes on and saves the
// backup file in place, and the screen is restored after it.
class ExtensionWarningAfterLoadBackup : public OptionsMenuTest,
                                        public ::testing::WithParamInterface<char> {};

TEST_P(ExtensionWarningAfterLoadBackup, WholeInsideItsBox)
{
    dir->write_file("REP1.BAK", filled_config_bytes(5));
    key('b');
    enter();
    make_a_change();
    key('s');
    key(static_cast<uint8_t>(GetParam()));
    key('c'); // at the warning: any key but Esc
    key('x'); // saved: leaves at once
    run();
    const size_t at_warning = screens.size() - 2;
    const char* const rows[] = {
        "  The current filename does not         ", "  have the normal extention '.CFG'.     ",
        "  Press <ESC> and select the 'Save'     ", "  then 'Save to' menu options if you    ",
        "  wish to change it, or any other.      ", "  key to continue.                      ",
        "                                        ",
    };
    EXPECT_EQ(cell_at(at_warning, 19, 8).ch, 0xDA);  // top-left corner
    EXPECT_EQ(cell_at(at_warning, 60, 8).ch, 0xBF);  // top-right corner
    EXPECT_EQ(cell_at(at_warning, 19, 16).ch, 0xC0); // bottom-left corner
    EXPECT_EQ(cell_at(at_warning, 60, 16).ch, 0xD9); // bottom-right corner
    for (int y = 9; y <= 15; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(cell_at(at_warning, 19, y).ch, 0xB3);
        EXPECT_EQ(text_at(at_warning, y, 20, 59), rows[y - 9]);
        EXPECT_EQ(cell_at(at_warning, 60, y).ch, 0xB3);
    }
    // Nothing of it outside the box: the row above is the menu's screen.
    EXPECT_EQ(text_at(at_warning, 7, 19, 60), text_at(0, 7, 19, 60));
    // Saved in place, and the menu came back without the box.
    uint8_t want[CONFIG_FILE_SIZE];
    Configuration changed;
    for (auto& mode : changed.table)
        for (auto& table : mode)
            for (auto& line : table.line)
                for (int16_t& p : line.port)
                    p = 5;
    changed.table[0][0].line[0].port[0] = 3;
    config_to_bytes(changed, want);
    EXPECT_EQ(dir->read_file("REP1.BAK"),
              std::string(reinterpret_cast<const char*>(want), sizeof want));
    EXPECT_EQ(screens.back().find("normal extention"), std::string::npos);
    EXPECT_FALSE(seen("Error")) << all_screens();
}

INSTANTIATE_TEST_SUITE_P(Table, ExtensionWarningAfterLoadBackup, ::testing::Values('r', 'b'),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return info.param == 'r' ? std::string("Replace")
                                                      : std::string("Backup");
                         });

TEST_F(OptionsMenuTest, DeleteListShowsBackupsFirstAndOnly4096Bytes)
{
    dir->write_file("Z.BAK", 4096);
    dir->write_file("A.BAK", 4096);
    dir->write_file("E.BAK", 100);
    dir->write_file("C.CFG", 4096);
    dir->write_file("B.CFG", 4096);
    dir->write_file("D.CFG", 4095);
    dir->write_file("F.CFG", 4097);
    key('d');
    ext(qv::scan::down);
    ext(qv::scan::down);
    enter(); // the third entry
    key('y');
    key('x');
    run();
    // The screen when the first Down arrived shows the list.
    ASSERT_GE(screens.size(), 2u);
    EXPECT_NE(screens[1].find("Please select the file to delete:"), std::string::npos);
    const std::vector<std::string> rows = {"A.BAK", "Z.BAK", "B.CFG", "C.CFG"};
    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(text_at(1, static_cast<int>(12 + r), 34, 38), rows[r]) << screens[1];
    EXPECT_EQ(text_at(1, 16, 34, 46), std::string(13, ' ')) << screens[1];
    EXPECT_TRUE(seen("Are You Sure You Want To Delete B.CFG [y]?")) << all_screens();
    EXPECT_FALSE(dir->exists("B.CFG"));
    EXPECT_TRUE(dir->exists("A.BAK") && dir->exists("Z.BAK") && dir->exists("C.CFG"));
}

TEST_F(OptionsMenuTest, DeleteKeptUnlessYes)
{
    dir->write_file("A.CFG", 4096);
    key('d');
    enter();
    key('n');
    key('d');
    enter();
    esc();
    key('x');
    run();
    EXPECT_TRUE(dir->exists("A.CFG"));
    EXPECT_EQ(seen_count("Are You Sure You Want To Delete A.CFG [y]?"), 2);
}

// The delete question: Enter, y and Y delete; every other key keeps the file,
// an extended key read whole so that nothing of it reaches the menu.
struct DeleteAnswerCase {
    const char* label;
    ScriptKey answer;
    bool deletes;
};

class DeleteAnswerTable : public OptionsMenuTest,
                          public ::testing::WithParamInterface<DeleteAnswerCase> {};

TEST_P(DeleteAnswerTable, AnswerDecides)
{
    const DeleteAnswerCase& c = GetParam();
    dir->write_file("A.CFG", 4096);
    key('d');
    enter();
    rec.burst({c.answer});
    key('x');
    run();
    EXPECT_EQ(seen_count("Are You Sure You Want To Delete A.CFG [y]?"), 1) << all_screens();
    EXPECT_EQ(dir->exists("A.CFG"), !c.deletes);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DeleteAnswerTable,
    ::testing::Values(DeleteAnswerCase{"enter", ScriptKey::ch(13), true},
                      DeleteAnswerCase{"y", ScriptKey::ch('y'), true},
                      DeleteAnswerCase{"Y", ScriptKey::ch('Y'), true},
                      DeleteAnswerCase{"n", ScriptKey::ch('n'), false},
                      DeleteAnswerCase{"esc", ScriptKey::ch(27), false},
                      DeleteAnswerCase{"alt_2", ScriptKey::ext(121), false},
                      DeleteAnswerCase{"right", ScriptKey::ext(qv::scan::right), false}),
    [](const ::testing::TestParamInfo<DeleteAnswerCase>& info) { return info.param.label; });

// The editor acts on the entry it listed, loaded or confirmed. Beside
// REP1.CFG lies rep1.cfg: a notes file the lists never show, or a second
// configuration. When REP1.CFG has gone (deleted in the editor, or moved away
// by another program while the delete question waits), Replace writes a new
// REP1.CFG and Delete deletes nothing and says so: rep1.cfg, a file the user
// never chose, is never touched.
struct ChosenEntryCase {
    const char* label;
    bool other_is_notes; // rep1.cfg: 360 bytes of notes, or else a configuration
    bool moved_away;     // REP1.CFG moved away during the delete question
};
void PrintTo(const ChosenEntryCase& c, std::ostream* os)
{
    *os << c.label;
}

class ChosenEntryTable : public OptionsMenuTest,
                         public ::testing::WithParamInterface<ChosenEntryCase> {};

TEST_P(ChosenEntryTable, NoOtherSpellingIsReplacedOrDeleted)
{
    const ChosenEntryCase& c = GetParam();
    const std::string other = c.other_is_notes ? std::string(360, 'n') : filled_config_bytes(6);
    dir->write_file("REP1.CFG", filled_config_bytes(1));
    dir->write_file("rep1.cfg", other);
    std::map<std::string, std::string> want = {{"rep1.cfg", other}};
    if (c.moved_away) {
        key('d');
        enter(); // REP1.CFG, first in the list
        rec.on_burst(2, [] { ASSERT_EQ(std::rename("REP1.CFG", "AWAY.TXT"), 0); });
        key('y');
        key('y'); // dismisses the message (and is no menu key without one)
        want["AWAY.TXT"] = filled_config_bytes(1);
    } else {
        key('l');
        enter(); // load REP1.CFG
        key('d');
        enter(); // delete REP1.CFG
        key('y');
        key('s');
        key('r'); // Replace
        want["REP1.CFG"] = filled_config_bytes(1);
    }
    key('x');
    run();
    EXPECT_TRUE(seen("Are You Sure You Want To Delete REP1.CFG [y]?")) << all_screens();
    EXPECT_EQ(seen("REP1.CFG is no longer there - nothing deleted"), c.moved_away) << all_screens();
    EXPECT_EQ(dir->snapshot(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ChosenEntryTable,
    ::testing::Values(ChosenEntryCase{"replace_after_delete_beside_notes", true, false},
                      ChosenEntryCase{"replace_after_delete_beside_a_configuration", false, false},
                      ChosenEntryCase{"moved_away_beside_notes", true, true},
                      ChosenEntryCase{"moved_away_beside_a_configuration", false, true}),
    [](const ::testing::TestParamInfo<ChosenEntryCase>& info) { return info.param.label; });

TEST_F(OptionsMenuTest, DeleteOfCurrentFileKeepsNameAndSaved)
{
    dir->write_file("A.CFG", filled_config_bytes(5));
    key('l');
    enter();
    key('d');
    enter();
    enter();  // yes
    key('x'); // saved is still 1: leaves at once
    run();
    EXPECT_FALSE(dir->exists("A.CFG"));
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens.back().find("The current configuration is A.CFG"), std::string::npos);
}

TEST_F(OptionsMenuTest, MenuReopensOnLastChoice)
{
    key('d');
    key('q'); // the empty delete list waits for one key
    esc();    // Esc keeps the previous choice
    key('n');
    key('x');
    run();
    // Screens: 'd' at Load, 'q' in the list, Esc at the menu, 'n', 'x'.
    ASSERT_EQ(screens.size(), 5u);
    EXPECT_EQ(cell_at(2, 28, 5).attr, 0x70) << screens[2]; // "Delete"
    EXPECT_EQ(cell_at(2, 4, 5).attr, 0x07);
    EXPECT_EQ(cell_at(4, 28, 5).attr, 0x70) << screens[4];
}

TEST_F(OptionsMenuTest, ChangeDirectoryFollowsTheTypedName)
{
    std::filesystem::create_directory(dir->path() + "/sub");
    key('c');
    rec.type("sub");
    enter();
    key('x');
    run();
    EXPECT_TRUE(seen("Please enter the new directory:")) << all_screens();
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir->path() + "/sub"));
    EXPECT_FALSE(seen("Error changing directories"));
}

// Keys beyond ASCII arrive in the console's character set (0x82 is e with an
// acute accent); the directory on disk has the same name in UTF-8.
TEST_F(OptionsMenuTest, ChangeDirectoryFindsANameBeyondAscii)
{
    std::filesystem::create_directory(dir->path() + "/caf\xc3\xa9");
    key('c');
    rec.type("caf\x82");
    enter();
    key('x');
    run();
    EXPECT_FALSE(seen("Error changing directories")) << all_screens();
    EXPECT_EQ(std::filesystem::current_path(),
              std::filesystem::canonical(dir->path() + "/caf\xc3\xa9"));
}

TEST_F(OptionsMenuTest, ChangeDirectoryFailureIsReported)
{
    key('c');
    rec.type("nowhere");
    enter();
    enter();
    key('c');
    esc(); // nothing entered: no message
    key('x');
    run();
    EXPECT_EQ(seen_count("Error changing directories"), 1) << all_screens();
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir->path()));
}

TEST_F(OptionsMenuTest, ChangeDirectoryNeverRunsTheText)
{
    key('c');
    rec.type("x;touch${IFS}pwned");
    enter();
    enter();
    key('x');
    run();
    EXPECT_TRUE(seen("Error changing directories")) << all_screens();
    EXPECT_FALSE(dir->exists("pwned"));
    EXPECT_FALSE(dir->exists("PWNED"));
}

} // namespace
