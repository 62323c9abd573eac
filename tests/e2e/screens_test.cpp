// Every screen of the program through a real terminal, compared cell by cell
// (characters and colours) with the in-memory console at the same moment; the
// editing keys under three terminal types; keys typed ahead.
#include <filesystem>
#include <string>
#include <tuple>

#include "console/scan_codes.h"
#include "e2e/e2e_fixture.h"

using namespace qv;

namespace {

std::string config_file(char code)
{
    std::string bytes;
    for (int i = 0; i < 2048; ++i) {
        bytes += code;
        bytes += '\0';
    }
    return bytes;
}

// Opening screen, colour setup, Load, Delete, Change Directory, Load Backup,
// the save menu, the exit question, the Configuration menu, the mode list, the
// mode screen with its help page and undo question, the save question before a
// load, the unsaved-changes box, the UNNAMED.CFG warning, and the way out.
Script tour()
{
    Script s;
    s.push_back(plain_key('s'));          // opening screen: colour setup
    s.push_back(ext_key(qv::scan::down)); // setup list
    s.push_back(plain_key(ENTER));        // the colour list of a background
    s.push_back(ext_key(qv::scan::down));
    s.push_back(plain_key(ESC));   // colour kept
    s.push_back(plain_key(ESC));   // leave the list: save question
    s.push_back(plain_key('n'));   // not saved; Options menu
    s.push_back(plain_key('l'));   // Load: the file list
    s.push_back(plain_key(ENTER)); // A.CFG
    s.push_back(plain_key('d'));   // Delete: backups, then configurations
    s.push_back(ext_key(qv::scan::down));
    s.push_back(plain_key(ENTER)); // "Are You Sure You Want To Delete A.CFG [y]?"
    s.push_back(plain_key('n'));
    s.push_back(plain_key('c')); // Change Directory prompt
    s.push_back(plain_key(ESC));
    s.push_back(plain_key('b')); // Load Backup list
    s.push_back(plain_key(ESC));
    s.push_back(plain_key('s')); // save menu
    s.push_back(ext_key(qv::scan::down));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC)); // "Are you sure you want to exit [y]?"
    s.push_back(plain_key('n'));
    s.push_back(ext_key(qv::scan::right)); // menu bar to "Save"
    s.push_back(plain_key('e'));           // Configuration menu
    s.push_back(ext_key(qv::scan::down));
    s.push_back(plain_key('3')); // PTT of port 3
    s.push_back(plain_key('e')); // mode list
    s.push_back(ext_key(qv::scan::down));
    s.push_back(plain_key(ENTER));      // mode 1
    s.push_back(ext_key(qv::scan::f1)); // help page
    s.push_back(plain_key('z'));
    s.push_back(plain_key('5')); // a change
    s.push_back(plain_key('u')); // undo question
    s.push_back(plain_key('y')); // undone
    s.push_back(plain_key('t')); // another change
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC)); // Options menu
    s.push_back(plain_key('l')); // "Save current file ... [y]?"
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC)); // unsaved-changes box
    s.push_back(plain_key('d')); // Do Not Exit
    s.push_back(plain_key('s')); // save menu
    s.push_back(plain_key('s')); // Save To an existing name
    s.push_back(plain_key('b'));
    s.push_back(plain_key(ENTER)); // "B.CFG already exists."
    s.push_back(plain_key(ESC));
    s.push_back(plain_key('s'));
    s.push_back(plain_key('r')); // Replace A.CFG
    s.push_back(plain_key('s'));
    s.push_back(plain_key('s')); // Save To
    type(s, "unnamed");
    s.push_back(plain_key(ENTER)); // the UNNAMED.CFG warning
    s.push_back(plain_key(ESC));   // "Error saving configuration file"
    s.push_back(plain_key(ENTER));
    s.push_back(plain_key('x')); // saved: leaves at once
    return s;
}

// The editing keys of the mode screen, each one drawn: F1 and back, the four
// arrows, Home, End, PgUp, PgDn, Del, Ins, and a lone Esc to leave.
Script editing_keys()
{
    Script s;
    s.push_back(plain_key(ENTER));
    s.push_back(plain_key('e'));
    s.push_back(plain_key('e'));
    s.push_back(plain_key('1'));
    s.push_back(ext_key(qv::scan::f1));
    s.push_back(plain_key('q'));
    for (uint8_t k :
         {qv::scan::right, qv::scan::right, qv::scan::end, qv::scan::left, qv::scan::home,
          qv::scan::down, qv::scan::down, qv::scan::pgdn, qv::scan::up, qv::scan::pgup})
        s.push_back(ext_key(k));
    s.push_back(plain_key('4'));
    s.push_back(ext_key(qv::scan::right));
    s.push_back(plain_key('m'));
    s.push_back(ext_key(qv::scan::del));
    s.push_back(ext_key(qv::scan::down));
    s.push_back(ext_key(qv::scan::ins));
    s.push_back(ext_key(qv::scan::pgdn));
    s.push_back(ext_key(qv::scan::ins));
    s.push_back(ext_key(qv::scan::f1));
    s.push_back(plain_key(ESC)); // a lone Esc answers the help page
    s.push_back(plain_key(ESC)); // and leaves the mode screen
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key('x'));
    s.push_back(plain_key('e')); // Exit Without Saving
    return s;
}

} // namespace

TEST_P(E2eWriters, EveryScreenShowsWhatTheConsoleDrew)
{
    for (const std::string& d : {mem_dir, pty_dir}) {
        write_file(d, "A.CFG", config_file(2));
        write_file(d, "B.CFG", config_file(3));
        write_file(d, "A.BAK", config_file(1));
        write_file(d, "SHORT.CFG", "abc");
    }
    run_compared(tour(), pane(), KeyMode::Named, true);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(program_status(), 0);
    // The tour did reach every screen and box.
    std::string seen;
    for (const Grid& g : grids)
        seen += rows_text(expected_cells(g, false));
    for (const char* text : {"Color Selection Menu",
                             "LIGHTGRAY",
                             "Save Changes to Disk [y]?",
                             "Options Menu",
                             "A.CFG",
                             "Please select the file to delete:",
                             "Are You Sure You Want To Delete",
                             "Please enter the new directory:",
                             "A.BAK",
                             "Write Eprom Programmer File",
                             "Are you sure you want to exit [y]?",
                             "Configuration Menu",
                             "Mode Selection Menu",
                             "Press 'F1' to see description",
                             "Description of Available Commands",
                             "Lose all changes to this mode [n]?",
                             "Save current file A.CFG [y]?",
                             "Current file not saved!!!",
                             "already exists.",
                             "Please enter the filename to save to",
                             "The current filename is UNNAMED.CFG.",
                             "Error saving configuration file"})
        EXPECT_NE(seen.find(text), std::string::npos) << text;
    // Nothing was saved under a name other than the loaded file's.
    EXPECT_EQ(read_file(pty_dir, "A.CFG"), read_file(mem_dir, "A.CFG"));
    EXPECT_FALSE(std::filesystem::exists(pty_dir + "/UNNAMED.CFG"));
}

struct TermCase {
    const char* term;
    KeyMode mode;
    bool colours; // the terminal shows colours (else reverse video and bold)
    // (vt220 has no Home and End keys in its description: tmux types them.)
};

class TermKeys : public E2eTest,
                 public ::testing::WithParamInterface<std::tuple<TermCase, const char*>> {
protected:
    void SetUp() override
    {
        writer = std::get<1>(GetParam());
        E2eTest::SetUp();
    }
};

TEST_P(TermKeys, EditingKeysAndLoneEscAsTheTerminalSendsThem)
{
    const TermCase& c = std::get<0>(GetParam());
    run_compared(editing_keys(), pane(c.term), c.mode, c.colours);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(program_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TermKeys,
    ::testing::Combine(::testing::Values(TermCase{"xterm-256color", KeyMode::Raw, true},
                                         TermCase{"screen-256color", KeyMode::Named, true},
                                         TermCase{"screen-256color", KeyMode::Raw, true},
                                         TermCase{"linux", KeyMode::Raw, true},
                                         TermCase{"xterm", KeyMode::Raw, true},
                                         TermCase{"vt220", KeyMode::Named, false}),
                       all_writers()),
    [](const ::testing::TestParamInfo<std::tuple<TermCase, const char*>>& info) {
        const TermCase& c = std::get<0>(info.param);
        return test_name_part(c.term) + (c.mode == KeyMode::Raw ? "_terminfo_" : "_tmux_") +
               std::get<1>(info.param);
    });

TEST_P(E2eWriters, KeysTypedAheadArriveTogetherAndOnlyTheLastCounts)
{
    Script s;
    s.push_back(plain_key(ENTER));
    s.push_back(plain_key('e'));
    s.push_back(plain_key('e'));
    s.push_back(plain_key('2'));
    s.push_back(burst({ScriptKey::ext(qv::scan::right), ScriptKey::ext(qv::scan::right),
                       ScriptKey::ext(qv::scan::right)}));
    s.push_back(burst({ScriptKey::ch('1'), ScriptKey::ch('2'), ScriptKey::ch('3')}));
    s.push_back(burst({ScriptKey::ext(qv::scan::down), ScriptKey::ext(qv::scan::down),
                       ScriptKey::ext(qv::scan::down), ScriptKey::ext(qv::scan::down)}));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC));
    s.push_back(burst({ScriptKey::ch('l'), ScriptKey::ch('x')})); // eXit, not Load
    s.push_back(plain_key('e'));
    for (KeyMode mode : {KeyMode::Named, KeyMode::Raw}) {
        SCOPED_TRACE(mode == KeyMode::Named ? "tmux keys" : "terminfo bytes");
        run_compared(s, pane(), mode, true);
        if (HasFatalFailure())
            return;
        tmux = std::make_unique<TmuxSession>();
    }
    // Three Rights moved the cursor by one port: the audio cell of port 1 on
    // line 0 (row 7, columns 32..38) is highlighted, that of port 2 is not.
    auto attr = [&](size_t moment, int x, int y) {
        return grids.at(moment)[static_cast<size_t>((y - 1) * 80 + (x - 1))].attr;
    };
    EXPECT_EQ(attr(5, 32, 7), 0x70);
    EXPECT_NE(attr(5, 40, 7), 0x70);
}

// A lone Esc typed right after another key is the last key of that burst:
// the key before it is dropped, as the last-key rule says, although the
// terminal can tell the Esc from the start of a sequence only after a wait.
// Typed as raw bytes the keys of a burst arrive in one read.
TEST_P(E2eWriters, LoneEscAtTheEndOfABurstIsItsLastKey)
{
    Script s;
    s.push_back(plain_key(ENTER));
    s.push_back(plain_key('e'));                                  // Configuration menu
    s.push_back(burst({ScriptKey::ch('a'), ScriptKey::ch(ESC)})); // audio not toggled
    s.push_back(plain_key('e'));
    s.push_back(plain_key('e')); // mode list
    s.push_back(plain_key('2'));
    s.push_back(ext_key(qv::scan::down));
    s.push_back(burst({ScriptKey::ch('3'), ScriptKey::ch(ESC)})); // the 3 is not stored
    s.push_back(plain_key('2'));
    s.push_back(ext_key(qv::scan::down));
    s.push_back(plain_key('1'));
    s.push_back(burst({ScriptKey::ext(qv::scan::del), ScriptKey::ext(qv::scan::ins)})); // Ins alone
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key('x'));
    s.push_back(plain_key('e'));
    run_compared(s, pane("xterm-256color"), KeyMode::Raw, true);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(program_status(), 0);
    // grids[i] is the screen when step i was typed. Each burst left its
    // screen, and the screen entered again shows nothing of the key before
    // the Esc: the Configuration menu as before "a" + Esc (audio still
    // Voted), the mode screen as before "3" + Esc.
    const std::string options_menu = rows_text(expected_cells(grids.at(3), false));
    EXPECT_NE(options_menu.find("Options Menu"), std::string::npos) << options_menu;
    EXPECT_EQ(grids.at(4), grids.at(2));
    EXPECT_NE(rows_text(expected_cells(grids.at(4), false)).find("Voted"), std::string::npos);
    const std::string mode_list = rows_text(expected_cells(grids.at(8), false));
    EXPECT_NE(mode_list.find("Mode Selection Menu"), std::string::npos) << mode_list;
    EXPECT_EQ(grids.at(10), grids.at(7));
}
