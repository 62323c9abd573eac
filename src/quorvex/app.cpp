/*
 * Prints the centred, versioned title in its own colours and then returns to the text colours. A
 * separate reset puts options and colours back to their defaults and resets text box, console and
 * platform faults.
 */
#include "quorvex/app.h"

#include <cstdio>

#include "console/console_backend.h"
#include "platform/dos_files.h"
#include "quorvex/model/configuration.h"
#include "setcolor/setcolor.h"
#include "strings/str_helpers.h"
#include "text_box/text_box.h"

char JUNK_STRING[JUNK_STRING_SIZE];

void PRINT_TITLE()
{
    char title[64];
    std::snprintf(title, sizeof title, TITLE_FORMAT, QUORVEX_VERSION);
    RESTORE_TITLE_COLORS();
    CENTER_STRING(title);
    RESTORE_TEXT_COLORS();
}

void RESET_PROGRAM_STATE()
{
    TEXT_BOX_RESET();
    CONSOLE_RESET();
    OPTIONS = OptionSet{};
    COLORSTRUCT = ColorSet{};
    PLATFORM_RESET_FAULTS();
}
