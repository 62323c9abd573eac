// The save menu: back up and save, replace, save under a new name, or write the
// EPROM programmer files.

#include "quorvex/screens/save_menu.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <string>

#include "console/console.h"
#include "keyboard/get_kbin.h"
#include "platform/dos_files.h"
#include "quorvex/screens/app.h"
#include "quorvex/screens/config_files.h"
#include "quorvex/screens/eprom_files.h"
#include "quorvex/screens/folder_options.h"
#include "quorvex/screens/screen_help.h"
#include "strings/line_editor.h"
#include "text_box/text_box.h"

namespace qv {

namespace {

constexpr int16_t SAVE_TO_WORD_LENGTH = 8;

std::string leaf_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void show_message(const char* message)
{
    CENTER_TEMP_MESSAGE_BOX(message, 0, 0);
}

// Formats a message (with a file name) into the shared buffer and shows it.
__attribute__((format(printf, 1, 2))) void show_name_message(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(JUNK_STRING, sizeof JUNK_STRING, format, args);
    va_end(args);
    show_message(JUNK_STRING);
}

// What stands in the way of saving under a name, shown: a read-only file,
// or a file whose state cannot be learnt (a failing disk), with the system's
// own words for it. True when the save must not go on.
bool refused(const Target& target)
{
    if (target.state == TargetState::read_only) {
        show_name_message("Can not overwrite read-only file %s - file not saved",
                          target.name.c_str());
        return true;
    }
    if (target.state == TargetState::unknown) {
        show_name_message("Can not check %s (%s) - file not saved", target.name.c_str(),
                          std::strerror(target.error));
        return true;
    }
    return false;
}

void copy_name(char* current_name, const std::string& name)
{
    std::snprintf(current_name, NAME_SIZE, "%s", name.c_str());
}

// A character that a plain DOS file name can hold: letters, digits and the
// punctuation the old file system allowed. Everything else - '/', '\\', ':',
// wildcards, quotes, blanks, control and non-ASCII characters - is refused, so
// a typed name can only ever name a plain file in the current directory.
bool is_name_character(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

void save_under_current_name(int16_t* saved, const char* current_name, const Configuration& config)
{
    if (SAVE_CONFIG(config, current_name) == 0)
        *saved = 1;
    else
        show_name_message("Error saving file %s", current_name);
}

// The backup name: the current name up to its first '.', and ".BAK"
// ("REPEAT.CFG" gives "REPEAT.BAK", "rep1.cfg" "rep1.BAK"). An existing
// backup in another letter case ("rep1.bak") is the same file and is the one
// replaced: the save resolves the name to it. Empty when the name has no '.'.
std::string backup_name_of(const char* current_name)
{
    const char* dot = std::strchr(current_name, '.');
    if (dot == nullptr)
        return {};
    return std::string(current_name, static_cast<size_t>(dot - current_name)) + ".BAK";
}

void backup(int16_t* saved, const char* current_name, const Configuration& config)
{
    const std::string backup_name = backup_name_of(current_name);
    if (backup_name.empty()) {
        show_message("Invalid filename in function configuration_option_screen");
        return;
    }

    // The file loaded or saved under the current name, and when it has gone,
    // a new file of exactly that name: never another spelling of it.
    const ChosenEntry shown(current_name);
    if (refused(dos_target(current_name)))
        return;

    // A name that already ends in ".BAK" (after "Load Backup") is its own backup
    // name: deleting the backup and renaming onto it would throw the only copy
    // away before the save has even started. So the file is simply saved in
    // place; SAVE_CONFIG replaces a file only once the new content is complete,
    // so an abandoned or failed save leaves it as it was.
    if (dos_same_name(backup_name.c_str(), current_name)) {
        save_under_current_name(saved, current_name, config);
        return;
    }

    // The old file is kept under the backup name (an existing backup found in
    // either letter case, and replaced in one step) only once the new content
    // is complete on disk, and the new content takes the old file's place only
    // after that; nothing is deleted first. When the backup cannot be made
    // nothing is saved: the configuration file and the old backup stay.
    BackupFailure why = BackupFailure::none;
    NotPutBack lost;
    if (SAVE_CONFIG(config, current_name, backup_name.c_str(), &why, &lost) == 0) {
        *saved = 1;
        return;
    }
    if (why != BackupFailure::none) {
        // What is in the way of the backup, asked as the save asked it:
        // read-only only when the backup refuses writing; a failing disk is
        // said in the system's words.
        const Target old_backup = dos_target(backup_name.c_str());
        if (old_backup.state == TargetState::unknown)
            show_name_message("Can not check %s (%s) - backup not made", old_backup.name.c_str(),
                              std::strerror(old_backup.error));
        else if (why == BackupFailure::read_only)
            show_name_message("Can not overwrite read-only file %s - backup not made",
                              old_backup.name.c_str());
        else
            show_message("Error renaming *.CFG to *.BAK");
    }
    show_name_message("Error saving file %s", current_name);
    if (!lost.over.empty()) {
        // The old backup could not go back (or a new one could not go): say
        // what is where now, or the user would take the backup for the one
        // it was.
        show_name_message("%s now holds the old %s", leaf_of(lost.over).c_str(),
                          dos_name_on_disk(current_name).c_str());
        // Kept where later saves leave it; otherwise only until the next
        // save in the folder, which the user must know.
        if (!lost.kept.empty())
            show_name_message(lost.lasting ? "The previous backup is kept as %s"
                                           : "The previous backup is left as %s - copy it now",
                              leaf_of(lost.kept).c_str());
    }
}

void replace(int16_t* saved, const char* current_name, const Configuration& config)
{
    const ChosenEntry shown(current_name);
    if (refused(dos_target(current_name)))
        return;
    const int16_t result = SAVE_CONFIG(config, current_name);
    if (result == 0)
        *saved = 1;
    else if (result != -1)
        show_message("Error saving configuration file");
}

// The word typed for "Save To" as a file name: the word cut at its first '.',
// followed by ".CFG". Empty when the word cannot name a plain file.
std::string save_to_name(const char* word, int16_t length)
{
    std::string stem(word, static_cast<size_t>(length));
    if (stem.size() > static_cast<size_t>(SAVE_TO_WORD_LENGTH))
        stem.resize(SAVE_TO_WORD_LENGTH);
    const size_t dot = stem.find('.');
    if (dot != std::string::npos)
        stem.resize(dot);
    if (stem.empty())
        return {};
    for (unsigned char c : stem)
        if (!is_name_character(c))
            return {};
    return stem + ".CFG";
}

void save_to(int16_t* saved, char* current_name, const Configuration& config)
{
    CENTER_SAVE_BOX_WINDOW(61, 5, 0, 0);
    CPRINTF("\r\n  Please enter the filename to save to (*.CFG):  ");
    char word[SAVE_TO_WORD_LENGTH + 1] = {};
    const int16_t length = GET_WORD_TOUPPER(word, SAVE_TO_WORD_LENGTH);
    const std::string typed_name = length > 0 ? save_to_name(word, length) : std::string();
    if (typed_name.empty()) {
        show_message("File not saved");
        RESTORE_BOX();
        return;
    }
    RESTORE_BOX();

    // A configuration of that name in another letter case is the same file,
    // as in a DOS folder: it is warned about and replaced, under
    // the name it has on disk, and never joined by a second one. A file of
    // that name that is no configuration is left alone.
    const Target target = dos_target(typed_name.c_str());
    const std::string& new_name = target.name;
    if (refused(target))
        return;
    if (target.exists()) {
        SAVE_BOX_WINDOW(19, 9, 60, 15);
        CPRINTF("  %s already exists. ", new_name.c_str());
        CPRINTF("\n\r  Press <ESC> and select the 'Save'");
        CPRINTF("\n\r  then 'Save to' menu options if you");
        CPRINTF("\n\r  wish to change it, or any other");
        CPRINTF("\n\r  key to replace it.");
        const int answer = get_one_keystroke();
        RESTORE_BOX();
        if (answer == qv::key::esc)
            return;
    }
    // The entry confirmed, or a new file of exactly the name shown.
    const ChosenEntry confirmed(new_name.c_str());
    if (SAVE_CONFIG(config, new_name.c_str()) == 0) {
        copy_name(current_name, new_name);
        *saved = 1;
    } else {
        show_message("Error saving configuration file");
    }
}

} // namespace

void SAVEMENU(int16_t* saved, char* current_name, Configuration& config)
{
    static const char* const entries[] = {"Backup", "Replace", "Save To",
                                          "Write Eprom Programmer File"};
    int16_t choice = -1;
    {
        ListHelp help(SAVE_MENU_HELP);
        choice = TEMP_SELECT_BOX_HOTKEY(20, 7, 51, 12, entries, 4, 0, "BRSW");
    }
    switch (choice) {
    case 0: backup(saved, current_name, config); break;
    case 1: replace(saved, current_name, config); break;
    case 2: save_to(saved, current_name, config); break;
    case 3:
        if (eprom_levels_confirmed())
            WRITE_EPROM_FILES(current_name, config);
        break;
    default: break;
    }
}

} // namespace qv
