// Program start-up: the colour scheme, the opening screen, the option set, the
// offer of the colour setup, the Options menu, and a cleared screen at the end.

#include "quorvex/screens/startup.h"

#include <cstdint>

#include "console/console.h"
#include "keyboard/get_kbin.h"
#include "quorvex/screens/app.h"
#include "quorvex/base/options.h"
#include "quorvex/model/configuration.h"
#include "quorvex/screens/options_menu.h"
#include "quorvex/usecases/options_file.h"
#include "quorvex/setcolor/setcolor.h"
#include "strings/file_names.h"
#include "strings/str_helpers.h"
#include "text_box/text_box.h"

namespace qv {

namespace {

constexpr const char* MAKER_NOTICE = "Made for the Quorvex by Tarnwick Signal Works";
constexpr const char* MAKER_RIGHTS = "Copyright (c) Tarnwick Signal Works.  All rights reserved.";
constexpr const char* MAKER_ADDRESS_1 = "Unit 7, Kestrel Yard, Mill Lane";
constexpr const char* MAKER_ADDRESS_2 = "Tarnwick Vale  TW4 9QR";
constexpr const char* MAKER_TELEPHONE = "Telephone (01632) 960 418";

// The file-name lists report a file they cannot open through this box.
void show_file_names_message(const char* message)
{
    CENTER_TEMP_MESSAGE_BOX(message, 0, 0);
}

void clear_options()
{
    OPTIONS = OptionSet{};
}

} // namespace

void OPENING_SCREEN()
{
    whole_screen_window();
    TEXT_COLOR_CLRSCR();
    BOX_WINDOW(2, 2, 79, 24);
    CPRINTF("\n\n\n\r");
    print_title();
    CPRINTF("\n\n\n\n\r");
    CENTER_STRING(MAKER_NOTICE);
    CPRINTF("\n\r");
    CENTER_STRING(MAKER_RIGHTS);
    CPRINTF("\n\n\n\n\r");
    CENTER_STRING(MAKER_ADDRESS_1);
    CPRINTF("\n\r");
    CENTER_STRING(MAKER_ADDRESS_2);
    CPRINTF("\n\r");
    CENTER_STRING(MAKER_TELEPHONE);
    CPRINTF("\n\n\n\n\r");
    CENTER_STRING("Press 'S' for setup or any other key to continue...");
    whole_screen_window();
}

void READ_OPTIONS_FROM_DISK()
{
    // A short file replaces only the words it holds; a missing one means
    // every word 0, without a message.
    const FileResult read = read_options_file(OPTIONS_FILE_NAME, OPTIONS);
    switch (read.failure) {
    case FileFailure::none: return;
    case FileFailure::missing: break;
    case FileFailure::not_openable:
        CENTER_TEMP_MESSAGE_BOX("Error opening options file.", 0, 0);
        break;
    case FileFailure::read_failed:
    case FileFailure::wrong_size:
        CENTER_TEMP_MESSAGE_BOX("Error reading options file", 0, 0);
        break;
    }
    clear_options();
}

int MAIN()
{
    set_file_names_message_box(show_file_names_message);
    SET_COLORS();
    OPENING_SCREEN();
    READ_OPTIONS_FROM_DISK();
    const int answer = get_any_key_or_click();
    if (answer == 'S' || answer == 's')
        CHANGE_COLORS();
    CONFIGURATION_OPTION_SCREEN();
    // Leave the screen cleared in plain light grey on black, as a fresh command
    // prompt would show it.
    whole_screen_window();
    TEXTATTR(7);
    CLRSCR();
    return 0;
}

} // namespace qv
