// The Configuration menu (installation options, their file, the way to the
// modes) and the mode selection menu that opens a mode's table for the option
// combination in force.
#include "quorvex/screens/config_menu.h"

#include "platform/dos_files.h"

#include <array>
#include <cstdio>

#include "console/console.h"
#include "quorvex/base/options.h"
#include "quorvex/screens/app.h"
#include "quorvex/screens/mode_edit.h"
#include "quorvex/screens/mode_screen.h"
#include "quorvex/screens/screen_help.h"
#include "strings/str_helpers.h"
#include "text_box/text_box.h"

namespace qv {

namespace {

constexpr int16_t MENU_ENTRIES = 8;

// Whole screen as window, cleared in the text role, the title on row 1 and the
// menu's name under it, both in the title role; ends in the text role.
void menu_heading(const char* name)
{
    whole_screen_window();
    TEXT_COLOR_CLRSCR();
    print_title();
    RESTORE_TITLE_COLORS();
    CPUTS("\n");
    CENTER_STRING(name);
    RESTORE_TEXT_COLORS();
}

// The eight modes, each with its USR-line pattern: bits 4, 2, 1 of the mode
// number from left to right, marked in the cells of the frame drawn around the
// list.
constexpr size_t MODE_TEXT_SLOT = 35;
constexpr char MODE_TEXTS[MENU_ENTRIES][MODE_TEXT_SLOT] = {
    "Edit Mode #0       \xB3 \xFA \xB3 \xFA \xB3 \xFA \xB3",
    "Edit Mode #1       \xB3 \xFA \xB3 \xFA \xB3 x \xB3",
    "Edit Mode #2       \xB3 \xFA \xB3 x \xB3 \xFA \xB3",
    "Edit Mode #3       \xB3 \xFA \xB3 x \xB3 x \xB3",
    "Edit Mode #4       \xB3 x \xB3 \xFA \xB3 \xFA \xB3",
    "Edit Mode #5       \xB3 x \xB3 \xFA \xB3 x \xB3",
    "Edit Mode #6       \xB3 x \xB3 x \xB3 \xFA \xB3",
    "Edit Mode #7       \xB3 x \xB3 x \xB3 x \xB3",
};

void save_options_to_disk()
{
    uint8_t bytes[OPTIONS_FILE_SIZE];
    options_to_bytes(OPTIONS, bytes);
    // The new file is written whole beside the old one and only then takes
    // its place, so a failed write leaves the previous options intact.
    switch (save_whole_file(OPTIONS_FILE_NAME, bytes, sizeof bytes)) {
    case SaveResult::ok: break;
    case SaveResult::open_failed:
        if (!show_if_unreachable_link(OPTIONS_FILE_NAME))
            CENTER_TEMP_MESSAGE_BOX("Error opening options file", 0, 0);
        break;
    case SaveResult::write_failed:
        CENTER_TEMP_MESSAGE_BOX("Error writing to options file", 0, 0);
        break;
    }
}

} // namespace

void EDIT_CONFIG(Configuration& config, int16_t* saved, const char* current_name)
{
    const char* entries[MENU_ENTRIES];
    for (int i = 0; i < MENU_ENTRIES; ++i)
        entries[i] = MODE_TEXTS[i];

    int16_t choice = 0;
    for (;;) {
        menu_heading("Mode Selection Menu");
        CENTER_BOX_WINDOW(60, 17, 0, 1);
        CPUTS("\n");
        CENTER_STRING("Please select the mode you would like to edit.");

        whole_screen_window();
        GOTOXY(23, 10);
        CPUTS("                 Active USR Lines");
        GOTOXY(23, 11);
        CPUTS("                   \xDA\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xBF");
        GOTOXY(23, 20);
        CPUTS("                   \xC0\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xD9");

        int16_t mode = -1;
        {
            ListHelp help(MODE_LIST_HELP);
            mode = SELECT_TEXT_HOTKEY(23, 12, 55, 21, entries, MENU_ENTRIES, choice, "01234567");
        }
        if (mode < 0 || mode >= MENU_ENTRIES)
            return;
        choice = mode;

        const int combination = option_combination(OPTIONS);
        INIT_SCREEN(current_name, mode, audio_name(OPTIONS.audio), linking_label(OPTIONS.linking));
        EDIT_SCREEN(&config.table[mode][combination], saved);
    }
}

void SET_CONFIG(Configuration& config, int16_t* saved, const char* current_name)
{
    std::array<std::array<char, 50>, MENU_ENTRIES> texts{};
    const char* entries[MENU_ENTRIES];
    for (int i = 0; i < MENU_ENTRIES; ++i)
        entries[i] = texts[i].data();
    snprintf(texts[0].data(), texts[0].size(), "%s", "Edit Modes");
    snprintf(texts[7].data(), texts[7].size(), "%s", "Save Options to Disk");

    int16_t choice = 0;
    for (;;) {
        // The option entries show the values in force at every draw.
        snprintf(texts[1].data(), texts[1].size(), "Linking - Hub or Chain:  %s",
                 linking_name(OPTIONS.linking));
        snprintf(texts[2].data(), texts[2].size(), "Audio - Voted or Mixed:  %s",
                 audio_name(OPTIONS.audio));
        for (int port = 0; port < PORTS; ++port) {
            auto& text = texts[3 + port];
            int n = snprintf(text.data(), text.size(), "Link %d PTT Active Level:  ", port);
            if (n > 0 && static_cast<size_t>(n) < text.size())
                snprintf(text.data() + n, text.size() - n, "%s",
                         OPTIONS.ptt_active_level[port] == 0 ? "Low " : "High");
        }

        menu_heading("Configuration Menu");
        CENTER_BOX_WINDOW(60, 15, 0, 1);
        CPUTS("\n");
        CENTER_STRING("Please specify your linking and audio options");
        CPUTS("\n");
        CENTER_STRING("and your PTT polarities before choosing Edit Modes.");

        int16_t entry = -1;
        {
            ListHelp help(CONFIG_MENU_HELP);
            entry = SELECT_TEXT_HOTKEY(23, 12, 57, 21, entries, MENU_ENTRIES, choice, "ELA0123S");
        }
        if (entry < 0 || entry >= MENU_ENTRIES)
            return;
        choice = entry;

        switch (entry) {
        case 0: EDIT_CONFIG(config, saved, current_name); break;
        case 1:
            // Any non-zero linking counts as Chain, so one toggle gives Hub.
            OPTIONS.linking = OPTIONS.linking == 0 ? 1 : 0;
            break;
        case 2:
            // Any audio other than 1 is taken to Mixed first: a value from a
            // foreign file that shows as Mixed stays Mixed for one toggle.
            OPTIONS.audio = OPTIONS.audio == 1 ? 0 : 1;
            break;
        case 3:
        case 4:
        case 5:
        case 6: {
            int16_t& level = OPTIONS.ptt_active_level[entry - 3];
            level = level == 0 ? 1 : 0;
            break;
        }
        case 7: save_options_to_disk(); break;
        default: break;
        }
    }
}

} // namespace qv
