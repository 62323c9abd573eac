// The help pages of the application's menus and file lists. Each names every
// key the screen takes, says how to leave it, and adds what a newcomer needs
// to know there (Ctrl-C does not quit; which files a list shows).
#include "quorvex/screens/screen_help.h"

#include <cstddef>

namespace qv {

namespace {

// Each row is a finished line of text: three blanks, the key, then the description from the
// nineteenth column, so a new row has to be padded by hand to line up. The keys are plain text
// here, and a hot key changed in a menu must be changed in its page too.
const char* const OPTIONS_MENU_LINES[] = {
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
};

// The four tables are the pairs of two linking and two audio settings: Hub or Chain with Voted or
// Mixed, 2 x 2 = 4. Ports count from 0, so the digits 0 to 3 cover four PTT levels.
const char* const CONFIG_MENU_LINES[] = {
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
};

// The digits also start at 0, so 0 to 7 reach eight modes. The mode alone does not settle which
// table opens, which is why the page points back to the linking and audio settings.
const char* const MODE_LIST_LINES[] = {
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
};

// The rows for B, R, S and W follow the entries in SAVEMENU, where the hot-key string "BRSW" and
// the switch on 0 to 3 depend on the same order. The limit of 8 is SAVE_TO_WORD_LENGTH;
// save_to_name also cuts the word at its first '.', so AB.CD becomes AB.CFG.
const char* const SAVE_MENU_LINES[] = {
    "   Up, Down       move the bar",
    "   Enter          carry out the entry under the bar",
    "   B              Backup: keep the file on disk as NAME.BAK, then save",
    "   R              Replace: save over the current file",
    "   S              Save To: save under a new name of up to 8 characters",
    "   W              Write the EPROM programmer files NAME.PR1 and NAME.PR2",
    "   Esc            back without saving",
    "   F1 or ?        this page",
};

// Esc is promised to act as D, so the key that means "back" on the other pages does not discard
// changes here.
const char* const NOT_SAVED_MENU_LINES[] = {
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
};

// REPEATER1 has nine characters before the extension, one over the limit. Save To cannot create
// such a name, because it cuts the word to 8 before adding ".CFG".
const char* const LOAD_LIST_LINES[] = {
    "   Up, Down       move the bar (a long list scrolls)",
    "   Enter          load the configuration under the bar",
    "   Esc            back without loading",
    "   F1 or ?        this page",
    "",
    "   Listed are the .CFG files of the current directory that are exactly",
    "   4096 bytes long and whose names have at most 8 characters before the",
    "   extension (REPEATER1.CFG is not listed); letter case does not matter.",
    "   An empty list closes with any key.",
};

// With a name ending in ".BAK" current, Backup in the save menu makes no second file: backup()
// finds that the backup name is the same and saves in place.
const char* const BACKUP_LIST_LINES[] = {
    "   Up, Down       move the bar (a long list scrolls)",
    "   Enter          load the backup under the bar",
    "   Esc            back without loading",
    "   F1 or ?        this page",
    "",
    "   Listed are the .BAK files of the current directory that are exactly",
    "   4096 bytes long and whose names have at most 8 characters before the",
    "   extension; letter case does not matter. Loading a backup does not ask",
    "   about unsaved changes. An empty list closes with any key.",
};

// The order is spelt out because a Backup of REPEAT.CFG leaves REPEAT.BAK beside it, two entries
// that differ only in their extension.
const char* const DELETE_LIST_LINES[] = {
    "   Up, Down       move the bar (a long list scrolls)",
    "   Enter          delete the file under the bar (you are asked first)",
    "   Esc            back without deleting",
    "   F1 or ?        this page",
    "",
    "   Backups (.BAK) are listed first, then configurations (.CFG): the",
    "   files of exactly 4096 bytes whose names have at most 8 characters",
    "   before the extension; letter case does not matter. An empty list",
    "   closes with any key.",
};

} // namespace

// A const at namespace scope is private to its source file unless declared extern first, so the
// header must stay included here for other files to link to these pages.
const HelpPage OPTIONS_MENU_HELP =
    help_page("Keys of the Options Menu", OPTIONS_MENU_LINES, HELP_BACK_TO_MENU);
const HelpPage CONFIG_MENU_HELP =
    help_page("Keys of the Configuration Menu", CONFIG_MENU_LINES, HELP_BACK_TO_MENU);
const HelpPage MODE_LIST_HELP =
    help_page("Keys of the Mode Selection Menu", MODE_LIST_LINES, HELP_BACK_TO_MENU);
// SAVEMENU holds this page in a ListHelp whose block ends before the chosen action runs.
const HelpPage SAVE_MENU_HELP =
    help_page("Keys of the Save Menu", SAVE_MENU_LINES, HELP_BACK_TO_MENU);
const HelpPage NOT_SAVED_MENU_HELP =
    help_page("Leaving with Unsaved Changes", NOT_SAVED_MENU_LINES, HELP_BACK_TO_MENU);
// The file lists pass HELP_BACK_TO_LIST where the menus pass HELP_BACK_TO_MENU.
const HelpPage LOAD_LIST_HELP =
    help_page("Loading a Configuration", LOAD_LIST_LINES, HELP_BACK_TO_LIST);
const HelpPage BACKUP_LIST_HELP =
    help_page("Loading a Backup", BACKUP_LIST_LINES, HELP_BACK_TO_LIST);
const HelpPage DELETE_LIST_HELP =
    help_page("Deleting a File", DELETE_LIST_LINES, HELP_BACK_TO_LIST);

} // namespace qv
