// What the colour setup and the application's screens both use: the screen
// title and the buffer for messages that name a file (the option set in force
// is in options.h).
#pragma once

#include <cstddef>

#include "quorvex/model/version.h"

namespace qv {

constexpr const char* TITLE_FORMAT = "The Tarnwick Quorvex Mode Editor V%s";

// Messages with a file name are formatted here (snprintf, never past its end)
// before they are shown with CENTER_TEMP_MESSAGE_BOX.
constexpr size_t JUNK_STRING_SIZE = 80;
extern char JUNK_STRING[JUNK_STRING_SIZE];

// Prints the title centred on the cursor's row in the title role, then
// switches back to the text role.
void print_title();

} // namespace qv
