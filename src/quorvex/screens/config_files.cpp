// Configuration files (".CFG") and backups (".BAK"): exactly 4096 bytes, the
// raw table. Loading lets the user pick a file of that size; saving writes
// under a given name after the two warnings about unusual names.
#include "quorvex/screens/config_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "console/console.h"
#include "keyboard/get_kbin.h"
#include "platform/dos_files.h"
#include "quorvex/screens/app.h"
#include "quorvex/screens/screen_help.h"
#include "quorvex/usecases/config_file.h"
#include "strings/file_names.h"
#include "text_box/text_box.h"

namespace qv {

namespace {

constexpr int LIST_SLOTS = 100;

// Shows the lines in a framed box, waits for one whole keystroke and removes
// the box again; true when that key was Esc.
bool warning_abandoned(int16_t left, int16_t top, int16_t right, int16_t bottom,
                       const char* const* lines, size_t count)
{
    SAVE_BOX_WINDOW(left, top, right, bottom);
    for (size_t i = 0; i < count; ++i)
        CPUTS(lines[i]);
    const int key = get_one_keystroke();
    RESTORE_BOX();
    return key == qv::key::esc;
}

} // namespace

int16_t LOAD_EXISTING_CONFIG(Configuration& config, char* current_name, int16_t selector)
{
    FileNameList<LIST_SLOTS> list;
    const int16_t count = GET_FILENAMES_SIZE(selector == 1 ? "*.BAK" : "*.CFG", list.slot,
                                             LIST_SLOTS, static_cast<int32_t>(CONFIG_FILE_SIZE));
    int16_t chosen = -1;
    {
        ListHelp help(selector == 1 ? BACKUP_LIST_HELP : LOAD_LIST_HELP);
        chosen = SELECT_BOX(3, 7, 19, 21, list.slot, count, 0, ListClicks::Move);
    }
    if (chosen < 0)
        return -1;

    // The shared load reads into a scratch copy: a short or failed read (or
    // a file that has grown or shrunk since the list was made) leaves the
    // table as it was instead of half overwritten. Exactly the entry listed
    // is read, never another spelling of it.
    const ChosenEntry listed(list.slot[chosen]);
    const FileResult loaded = load_config_file(list.slot[chosen], config);
    switch (loaded.failure) {
    case FileFailure::none: std::snprintf(current_name, NAME_SIZE, "%s", list.slot[chosen]); break;
    case FileFailure::missing:
    case FileFailure::not_openable:
        CENTER_TEMP_MESSAGE_BOX("Error opening file for reading", 0, 0);
        break;
    case FileFailure::read_failed:
    case FileFailure::wrong_size:
        CENTER_TEMP_MESSAGE_BOX("Error reading configuration file", 0, 0);
        break;
    }
    return chosen;
}

int16_t SAVE_CONFIG(const Configuration& config, const char* name)
{
    return SAVE_CONFIG(config, name, nullptr, nullptr);
}

int16_t SAVE_CONFIG(const Configuration& config, const char* name, const char* backup_name,
                    BackupFailure* why, NotPutBack* lost)
{
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr) {
        CENTER_TEMP_MESSAGE_BOX("Invalid filename (no '.') in function save_config", 0, 0);
        return 1;
    }
    if (!dos_same_name(dot + 1, "CFG")) {
        // The longest line is 36 characters: the box has 40 columns inside, as
        // the UNNAMED.CFG warning has, and every line starts at its left edge,
        // so nothing wraps or scrolls out of the box.
        static const char* const lines[] = {
            "  The current filename does not ",        "\n\r  have the normal extention '.CFG'. ",
            "\n\r  Press <ESC> and select the 'Save'", "\n\r  then 'Save to' menu options if you",
            "\n\r  wish to change it, or any other.",  "\n\r  key to continue.",
        };
        if (warning_abandoned(19, 8, 60, 16, lines, std::size(lines)))
            return -1;
    }
    // Names are the same file in any letter case, so "unnamed.cfg" is warned
    // about as "UNNAMED.CFG" is.
    if (dos_same_name(name, "UNNAMED.CFG")) {
        static const char* const lines[] = {
            "  The current filename is UNNAMED.CFG.",
            "\n\r  Press <ESC> and select the 'Save'",
            "\n\r  then 'Save to' menu options if you",
            "\n\r  wish to change it, or any other",
            "\n\r  key to continue.",
        };
        if (warning_abandoned(19, 9, 60, 15, lines, std::size(lines)))
            return -1;
    }

    // The new content goes completely into a file beside the old one and
    // replaces it only once it is on disk: a failed write never leaves the
    // previous configuration short or lost.
    uint8_t bytes[CONFIG_FILE_SIZE];
    config_to_bytes(config, bytes);
    const SaveResult saved =
        backup_name ? save_with_backup(name, backup_name, bytes, sizeof bytes, why, lost)
                    : save_whole_file(name, bytes, sizeof bytes);
    switch (saved) {
    case SaveResult::ok: return 0;
    case SaveResult::open_failed: {
        const int error = errno;
        if (!show_if_unreachable_link(name))
            CENTER_TEMP_MESSAGE_BOX(error == EBUSY ? "Another program is saving in this folder"
                                                   : "Error opening file for writing",
                                    0, 0);
        return 1;
    }
    case SaveResult::write_failed: break; // the caller reports it
    }
    return 1;
}

} // namespace qv
