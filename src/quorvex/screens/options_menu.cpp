// The Options menu: the program's main loop. It owns the one configuration of
// the run, the name of the file it belongs to and the flag that tells whether it
// has unsaved changes.

#include "quorvex/screens/options_menu.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "console/console.h"
#include "keyboard/get_kbin.h"
#include "platform/dos_files.h"
#include "quorvex/screens/app.h"
#include "quorvex/screens/config_files.h"
#include "quorvex/screens/config_menu.h"
#include "quorvex/screens/folder_options.h"
#include "quorvex/model/configuration.h"
#include "quorvex/screens/save_menu.h"
#include "quorvex/screens/screen_help.h"
#include "strings/file_names.h"
#include "strings/line_editor.h"
#include "strings/str_helpers.h"
#include "text_box/text_box.h"

namespace qv {

namespace {

constexpr int16_t FILE_LIST_SLOTS = 100;
constexpr auto CONFIG_LENGTH = static_cast<int32_t>(CONFIG_FILE_SIZE);
constexpr int16_t DIRECTORY_LENGTH = 32;

enum OptionEntry : int16_t {
    LOAD = 0,
    EDIT = 1,
    SAVE = 2,
    DELETE = 3,
    CHANGE_DIRECTORY = 4,
    LOAD_BACKUP = 5,
    EXIT = 6,
};

bool is_yes(int answer)
{
    return answer == qv::key::enter || answer == 'Y' || answer == 'y';
}

struct OptionsState {
    Configuration config;
    char current_name[NAME_SIZE] = "UNNAMED.CFG";
    int16_t saved = 1;
};

void draw_screen(const OptionsState& state)
{
    whole_screen_window();
    TEXT_COLOR_CLRSCR();
    print_title();
    CPRINTF("\n");
    RESTORE_TITLE_COLORS();
    CENTER_STRING("Options Menu");
    RESTORE_TEXT_COLORS();
    CONFIGURATION_DESCRIPTION_BOX();
    CURRENT_FILE_BOX(state.current_name);
}

void load(OptionsState& state)
{
    if (state.saved == 0) {
        CENTER_SAVE_BOX_WINDOW(40, 5, 0, -2);
        CPRINTF("\n\r  Save current file %s [y]?", state.current_name);
        const int answer = get_one_keystroke();
        RESTORE_BOX();
        if (answer == qv::key::esc)
            return;
        // Whatever the save menu does - even nothing - the load follows.
        if (is_yes(answer))
            SAVEMENU(&state.saved, state.current_name, state.config);
    }
    LOAD_EXISTING_CONFIG(state.config, state.current_name, 0);
}

void delete_file()
{
    SAVE_BOX_WINDOW(20, 7, 60, 21);
    CPRINTF("\n\n");
    CENTER_STRING("Please select the file to delete:");

    // Backups first, then the configuration files behind them in the same list.
    FileNameList<FILE_LIST_SLOTS> names;
    int16_t count = GET_FILENAMES_SIZE("*.BAK", names.slot, FILE_LIST_SLOTS, CONFIG_LENGTH);
    count = static_cast<int16_t>(
        count + GET_FILENAMES_SIZE("*.CFG", names.slot + count,
                                   static_cast<int16_t>(FILE_LIST_SLOTS - count), CONFIG_LENGTH));
    int16_t choice = -1;
    {
        ListHelp help(DELETE_LIST_HELP);
        choice = SELECT_TEXT(34, 12, 46, 19, names.slot, count, 0, ListClicks::Move);
    }
    RESTORE_BOX();
    if (choice < 0)
        return;

    const char* name = names.slot[choice];
    CENTER_SAVE_BOX_WINDOW(58, 5, 0, -2);
    CPRINTF("\n\r  Are You Sure You Want To Delete %s [y]?", name);
    const int answer = get_one_keystroke();
    RESTORE_BOX();
    if (!is_yes(answer))
        return;
    // Exactly the entry that was listed and confirmed: when another program
    // has moved it away meanwhile, nothing is deleted (least of all another
    // spelling of it that was never listed), and the user is told. Any other
    // file that cannot be deleted is silently kept.
    const ChosenEntry confirmed(name);
    if (dos_delete_file(name) != 0 && errno == ENOENT) {
        std::snprintf(JUNK_STRING, sizeof JUNK_STRING, "%s is no longer there - nothing deleted",
                      name);
        CENTER_TEMP_MESSAGE_BOX(JUNK_STRING, 0, 0);
    }
}

void change_directory()
{
    CENTER_SAVE_BOX_WINDOW(71, 5, 0, -2);
    CPRINTF("\n  Please enter the new directory:  ");
    char directory[DIRECTORY_LENGTH + 1] = {};
    const int16_t length = GET_WORD_TOUPPER(directory, DIRECTORY_LENGTH);
    RESTORE_BOX();
    if (length <= 0)
        return;
    // The typed word goes to the system's change of directory as it is; it is
    // never handed to a command interpreter.
    if (change_to_typed_dir(directory) != 0) {
        CENTER_TEMP_MESSAGE_BOX("Error changing directories", 0, 0);
        return;
    }
    // The options in force stay those read at start unless the user takes
    // the new folder's own, which are named when they differ.
    offer_folder_options();
}

// Leaving with unsaved changes: true when the program is to end.
bool leave_unsaved(OptionsState& state)
{
    SAVE_BOX_WINDOW(25, 8, 53, 14);
    CPRINTF(" Current file not saved!!!");
    HeapString texts[3];
    char* raw[3] = {};
    static const char* const choices[3] = {"Save and Exit", "Exit Without Saving", "Do Not Exit"};
    for (int i = 0; i < 3; ++i)
        texts[i].reset(MALLOC_STRING(&raw[i], choices[i]));
    // This box chooses how work is lost, so it takes keys only: a stray click
    // can never throw unsaved changes away.
    int16_t choice = -1;
    {
        ListHelp help(NOT_SAVED_MENU_HELP);
        choice = SELECT_TEXT_HOTKEY(27, 11, 51, 13, raw, 3, 0, "SED", ListClicks::None);
    }
    for (HeapString& text : texts)
        text.reset();
    RESTORE_BOX();

    switch (choice) {
    case 0: {
        const ChosenEntry shown(state.current_name);
        const int16_t result = SAVE_CONFIG(state.config, state.current_name);
        if (result == 0)
            return true;
        if (result != -1)
            CENTER_TEMP_MESSAGE_BOX("Error saving configuration file", 0, 0);
        return false;
    }
    case 1: return true;
    default: return false;
    }
}

// Leaving with Esc and nothing unsaved: one question.
bool confirm_exit()
{
    CENTER_SAVE_BOX_WINDOW(44, 5, 0, -2);
    CENTER_STRING("\nAre you sure you want to exit [y]?");
    const int answer = std::toupper(get_one_keystroke());
    RESTORE_BOX();
    return answer == 'Y' || answer == qv::key::enter;
}

} // namespace

void CONFIGURATION_DESCRIPTION_BOX()
{
    static const char lines[4][40] = {
        "   All of these operations",
        "affect an entire configuration",
        "(a complete set of information",
        " for programming both EPROMs)",
    };
    const char* const list[4] = {lines[0], lines[1], lines[2], lines[3]};
    CENTER_STRINGS_BOX(list, 4, 0, 5);
}

void CURRENT_FILE_BOX(const char* current_name)
{
    CENTER_BOX_WINDOW(43, 3, 0, 10);
    CPRINTF("  The current configuration is %s", current_name);
}

void CONFIGURATION_OPTION_SCREEN()
{
    static const char* const entries[7] = {
        "Load", "Edit", "Save", "Delete", "Change Directory", "Load Backup", "eXit"};
    OptionsState state;
    INIT_CONFIG(state.config);
    int16_t last_choice = LOAD;
    bool leave = false;

    while (!leave) {
        draw_screen(state);
        int16_t choice = -1;
        {
            ListHelp help(OPTIONS_MENU_HELP);
            choice = BOX_HORIZONTAL_SELECT_TEXT_HOTKE(1, 4, 80, entries, 7, last_choice, "LESDCBX");
        }
        if (choice >= 0)
            last_choice = choice;
        switch (choice) {
        case LOAD: load(state); break;
        case EDIT: SET_CONFIG(state.config, &state.saved, state.current_name); break;
        case SAVE: SAVEMENU(&state.saved, state.current_name, state.config); break;
        case DELETE: delete_file(); break;
        case CHANGE_DIRECTORY: change_directory(); break;
        case LOAD_BACKUP: LOAD_EXISTING_CONFIG(state.config, state.current_name, 1); break;
        case EXIT: leave = state.saved == 0 ? leave_unsaved(state) : true; break;
        default: // Esc
            leave = state.saved == 0 ? leave_unsaved(state) : confirm_exit();
            break;
        }
    }
}

} // namespace qv
