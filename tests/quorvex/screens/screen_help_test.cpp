// The help pages of the menus, file lists and colour setup, on the whole
// program run on the in-memory console: F1 and '?' open the screen's page in a
// box over the whole screen, a key closes it without doing anything else, and
// the screen, cursor included, is back exactly as it was.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/scan_codes.h"
#include "support/console_fixture.h"
#include "support/memory_run.h"
#include "support/screens_fixture.h"

using namespace qv;

namespace {

using Bursts = std::vector<std::vector<ScriptKey>>;

// Takes a character or its code, so K(' ') and K(27) are built alike. F1 has no character and goes
// through ScriptKey::ext in the test instead.
ScriptKey K(uint8_t c)
{
    return ScriptKey::ch(c);
}

// Gives each key a burst of its own. A run records one screen per burst, before that burst is
// handed over, so the screen between any two keys can be looked at afterwards.
Bursts key_bursts(std::initializer_list<ScriptKey> keys)
{
    Bursts b;
    for (ScriptKey k : keys)
        b.push_back({k});
    return b;
}

// One screen that has a help page. The test itself puts the help key and the closing Enter between
// to_screen and leave, so the cases do not list those two.
struct HelpCase {
    const char* name;
    bool files;        // the directory holds a configuration and a backup
    Bursts to_screen;  // from the start to the screen
    // Needs at least one key: the screen left after the page closes is recorded when the first of
    // these bursts is due.
    Bursts leave;      // from the screen to the end of the program
    std::string title; // the page as it must read
    // One entry for each row from row 5 down, "" for a blank one. An entry has at most 78
    // characters, and at most 17 entries fit: the eighteenth would land on the row of the closing
    // words.
    std::vector<std::string> lines;
    std::string closing;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HelpCase. Without it a failing case is printed as raw bytes instead of its name.
void PrintTo(const HelpCase& c, std::ostream* os)
{
    *os << c.name;
}

// These strings and keys, and LIST_FILE_RULE below, are used to build CASES. Objects of one source
// file are initialised in the order of their definitions, so they must stay above the table.
const std::string TO_MENU = "Press any key to return to the menu...";
const std::string TO_LIST = "Press any key to return to the list...";
const ScriptKey ESC = K(27);
const ScriptKey ENTER = K(13);

const std::vector<std::string> LIST_FILE_RULE = {
    "   Listed are the .CFG files of the current directory that are exactly",
    "   4096 bytes long and whose names have at most 8 characters before the",
    "   extension (REPEATER1.CFG is not listed); letter case does not matter.",
    "   An empty list closes with any key.",
};

// Appends to its own copy of a and leaves b as it was for the next case that uses it. LoadList
// gets 5 lines of its own and the 4 shared ones, which fill rows 5 to 13.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A space leaves the opening screen for the Options menu, while S there goes to the colour setup;
// from then on the routes use the menus' own keys. NotSavedMenu has to make a change first: 0
// opens a mode, 3 alters its table, three Esc go back to the Options menu and X brings up the box.
// On the way out D returns to the menu, X opens the box again and E leaves without saving. The
// colour cases answer n to the question about saving before X ends the program.
const HelpCase CASES[] = {
    {"OptionsMenu",
     true,
     key_bursts({K(' ')}),
     key_bursts({K('X')}),
     "Keys of the Options Menu",
     {
         "   Left, Right    move the bar along the menu",
         "   Enter          carry out the entry under the bar",
         "   L              Load a configuration (.CFG) of the current directory",
         "   E              Edit: the linking, audio and PTT options, then the modes",
         "   S              Save the configuration, or write the EPROM files",
         "   D              Delete a configuration or backup file",
         "   C              Change the current directory",
         "   B              load a Backup (.BAK)",
         "   X              eXit the program (asks first if changes are not saved)",
         "   Esc            leave the program, after a question",
         "   F1 or ?        this page",
         "",
         "   Ctrl-C does not end the program, so that no work is lost by accident:",
         "   leave with X or Esc.",
     },
     TO_MENU},
    {"ConfigurationMenu",
     true,
     key_bursts({K(' '), K('E')}),
     key_bursts({ESC, K('X')}),
     "Keys of the Configuration Menu",
     {
         "   Up, Down       move the bar",
         "   Enter          carry out the entry under the bar",
         "   E              Edit Modes: choose a mode and edit its routing table",
         "   L              switch linking between Hub and Chain",
         "   A              switch audio between Voted and Mixed",
         "   0 to 3         switch that port's PTT active level (Low or High)",
         "   S              save these options to OPTIONS.DEF for the next start",
         "   Esc            back to the Options menu",
         "   F1 or ?        this page",
         "",
         "   Linking and audio choose which of each mode's four tables you edit.",
         "   Port 0 is the main port; the menu calls every port a Link. Options",
         "   changed and not saved stay in force until the program ends.",
     },
     TO_MENU},
    {"ModeList",
     true,
     key_bursts({K(' '), K('E'), K('E')}),
     key_bursts({ESC, ESC, K('X')}),
     "Keys of the Mode Selection Menu",
     {
         "   Up, Down       move the bar",
         "   Enter          edit the mode under the bar",
         "   0 to 7         edit that mode at once",
         "   Esc            back to the Configuration menu",
         "   F1 or ?        this page",
         "",
         "   The marks show the USR lines that select each mode on the controller",
         "   (x: active). You edit the mode's table for the linking and audio set",
         "   in the Configuration menu. On the editing screen F1 or ? lists its",
         "   keys, and Esc comes back here.",
     },
     TO_MENU},
    {"SaveMenu",
     true,
     key_bursts({K(' '), K('S')}),
     key_bursts({ESC, K('X')}),
     "Keys of the Save Menu",
     {
         "   Up, Down       move the bar",
         "   Enter          carry out the entry under the bar",
         "   B              Backup: keep the file on disk as NAME.BAK, then save",
         "   R              Replace: save over the current file",
         "   S              Save To: save under a new name of up to 8 characters",
         "   W              Write the EPROM programmer files NAME.PR1 and NAME.PR2",
         "   Esc            back without saving",
         "   F1 or ?        this page",
     },
     TO_MENU},
    // After a change, eXit leads to the choice of how to leave; '?' is none of
    // its hotkeys there, so it opens the page as F1 does.
    {"NotSavedMenu",
     true,
     key_bursts({K(' '), K('E'), K('E'), K('0'), K('3'), ESC, ESC, ESC, K('X')}),
     key_bursts({K('D'), K('X'), K('E')}),
     "Leaving with Unsaved Changes",
     {
         "   Up, Down       move the bar",
         "   Enter          carry out the entry under the bar",
         "   S              Save and Exit: save over the current file, then leave",
         "   E              Exit Without Saving: leave, and the changes are lost",
         "   D              Do Not Exit: back to the Options menu",
         "   Esc            back to the Options menu, as Do Not Exit",
         "   F1 or ?        this page",
         "",
         "   The current configuration has changes that are not on disk. Only the",
         "   keys choose here: a click of the mouse does nothing in this box.",
     },
     TO_MENU},
    {"LoadList", true, key_bursts({K(' '), K('L')}), key_bursts({ESC, K('X')}),
     "Loading a Configuration",
     join(
         {
             "   Up, Down       move the bar (a long list scrolls)",
             "   Enter          load the configuration under the bar",
             "   Esc            back without loading",
             "   F1 or ?        this page",
             "",
         },
         LIST_FILE_RULE),
     TO_LIST},
    // An empty list, which any other key closes, stays open under its help.
    {"EmptyLoadList", false, key_bursts({K(' '), K('L')}), key_bursts({ESC, K('X')}),
     "Loading a Configuration",
     join(
         {
             "   Up, Down       move the bar (a long list scrolls)",
             "   Enter          load the configuration under the bar",
             "   Esc            back without loading",
             "   F1 or ?        this page",
             "",
         },
         LIST_FILE_RULE),
     TO_LIST},
    {"LoadBackupList",
     true,
     key_bursts({K(' '), K('B')}),
     key_bursts({ESC, K('X')}),
     "Loading a Backup",
     {
         "   Up, Down       move the bar (a long list scrolls)",
         "   Enter          load the backup under the bar",
         "   Esc            back without loading",
         "   F1 or ?        this page",
         "",
         "   Listed are the .BAK files of the current directory that are exactly",
         "   4096 bytes long and whose names have at most 8 characters before the",
         "   extension; letter case does not matter. Loading a backup does not ask",
         "   about unsaved changes. An empty list closes with any key.",
     },
     TO_LIST},
    {"DeleteList",
     true,
     key_bursts({K(' '), K('D')}),
     key_bursts({ESC, K('X')}),
     "Deleting a File",
     {
         "   Up, Down       move the bar (a long list scrolls)",
         "   Enter          delete the file under the bar (you are asked first)",
         "   Esc            back without deleting",
         "   F1 or ?        this page",
         "",
         "   Backups (.BAK) are listed first, then configurations (.CFG): the",
         "   files of exactly 4096 bytes whose names have at most 8 characters",
         "   before the extension; letter case does not matter. An empty list",
         "   closes with any key.",
     },
     TO_LIST},
    {"ColorSetup",
     true,
     key_bursts({K('S')}),
     key_bursts({ESC, K('n'), K('X')}),
     "Keys of the Color Selection Menu",
     {
         "   Up, Down       move the bar",
         "   Enter          choose a new colour for the setting under the bar",
         "   Esc            finish: you are then asked \"Save Changes to Disk [y]?\"",
         "                  (Enter or Y keeps the colours in COLOR.DEF for later",
         "                  runs, any other key keeps them for this run only)",
         "   F1 or ?        this page",
         "",
         "   Every change shows at once on the redrawn screen.",
     },
     TO_MENU},
    {"ColorList",
     true,
     key_bursts({K('S'), ENTER}),
     key_bursts({ESC, ESC, K('n'), K('X')}),
     "Choosing a Colour",
     {
         "   Up, Down       move the bar (the list of 16 foregrounds scrolls)",
         "   Enter          take the colour under the bar",
         "   Esc            back, the colour unchanged",
         "   F1 or ?        this page",
         "",
         "   A background can be one of the first eight colours only.",
     },
     TO_LIST},
};

// s must not be longer than width: the subtraction is unsigned, so a longer string would ask for a
// huge number of blanks and make std::string throw.
std::string pad(const std::string& s, size_t width)
{
    return s + std::string(width - s.size(), ' ');
}

// The box over the whole screen: frame from (1, 1) to (80, 24), the title
// centred in the title role on row 3, the lines from row 5 at column 2, the
// closing words centred on row 22, everything else blank.
void expect_page(const Grid& page, const HelpCase& c)
{
    // The corners fix the extent of the frame; the row comparison further down takes columns 2 to
    // 79 and so leaves the border out.
    EXPECT_EQ(at(page, 1, 1).ch, 0xDA);
    EXPECT_EQ(at(page, 80, 1).ch, 0xBF);
    EXPECT_EQ(at(page, 1, 24).ch, 0xC0);
    EXPECT_EQ(at(page, 80, 24).ch, 0xD9);
    const auto centred = [](const std::string& s) {
        // An odd remainder goes to the right: "Deleting a File" has 15 characters, which leaves 63
        // blanks, 31 before it and 32 after it.
        const size_t left = (78 - s.size()) / 2;
        return pad(std::string(left, ' ') + s, 78);
    };
    // Element i stands for row i + 2, so the title at 1 is row 3 and the closing words at 20 are
    // row 22. Starting from blanks makes a stray character on an unused row fail the comparison.
    std::vector<std::string> inside(22, std::string(78, ' '));
    inside[1] = centred(c.title);
    for (size_t i = 0; i < c.lines.size(); ++i)
        inside[3 + i] = pad(c.lines[i], 78);
    inside[20] = centred(c.closing);
    for (int y = 2; y <= 23; ++y)
        EXPECT_EQ(snapshot_row(page, y, 2, 79), inside[y - 2]) << "row " << y;
    // The frame ends on row 24, so the last row has to be checked on its own: nothing of the
    // screen underneath may show there.
    EXPECT_EQ(snapshot_row(page, 25), std::string(80, ' '));
    // The same halving as in centred, moved by 2 because the inside starts at column 2: "Deleting
    // a File" begins at 2 + 31 = 33.
    const int title_col = 2 + static_cast<int>((78 - c.title.size()) / 2);
    EXPECT_EQ(at(page, title_col, 3).attr, ATTR_TITLE);
    // The first line of each page starts with three blanks, in columns 2 to 4, so this cell holds
    // the first letter of the text.
    EXPECT_EQ(at(page, 5, 5).attr, ATTR_TEXT);
}

class ScreenHelp : public ::testing::TestWithParam<HelpCase> {};

// Looks at three screens in a row: the one the help is opened on, the page, and what is there once
// the page has closed. The first and the third must be equal.
TEST_P(ScreenHelp, F1AndQuestionMarkShowThePageAndPutTheScreenBack)
{
    const HelpCase& c = GetParam();
    // Each help key gets a new directory and a whole run of the program, so files left by the
    // first run are not there for the second.
    for (ScriptKey help : {ScriptKey::ext(qv::scan::f1), K('?')}) {
        SCOPED_TRACE(help.extended ? "F1" : "?");
        TempDir dir;
        if (c.files) {
            // Both files have the size and the short names that the lists accept, so the Load,
            // Load Backup and Delete lists each have something to show.
            dir.write_file("REPEATER.CFG", 4096, 7);
            dir.write_file("SITE.BAK", 4096, 7);
        }
        Bursts bursts = c.to_screen;
        // For OptionsMenu this is 1: the bursts become space, help, Enter and X, and screens 1, 2
        // and 3 are the menu, the page and the menu again.
        const size_t at_help = bursts.size();
        // Enter closes the page: handed on, it would take an entry or close
        // the list, and the screen would not be as before.
        bursts.push_back({help});
        bursts.push_back({ENTER});
        bursts.insert(bursts.end(), c.leave.begin(), c.leave.end());

        const MemoryRun run = run_program_in_memory(bursts, dir.path());
        // Guards the indexing below, since a program that ended early has recorded fewer screens.
        // A failure here leaves the whole test, so the other help key is not tried after it.
        ASSERT_GT(run.screens.size(), at_help + 2);
        expect_page(run.screens[at_help + 1], c);
        EXPECT_EQ(run.screens[at_help + 2], run.screens[at_help])
            << snapshot_dump(run.screens[at_help]) << "\n"
            << snapshot_dump(run.screens[at_help + 2]);
        EXPECT_EQ(run.cursors[at_help + 2], run.cursors[at_help]);
        EXPECT_EQ(run.screens.size(), bursts.size()); // every key read, the program ended
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenHelp, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<HelpCase>& info) {
                             // GoogleTest makes this part of the test's name, so it has to be
                             // unique in the table and made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace
