// What the colour setup and the application's screens both use: the screen
// title and the buffer for messages that name a file (the option set in force
// is in options.h).
#pragma once

#include <cstddef>
#include <string>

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

// The message for a save refused because name is a symbolic link whose file
// cannot be reached (target: where it leads): "Link NAME -> TARGET can not be
// reached".
void show_unreachable_link(const char* name, const std::string& target);
// When name is such a link, its message is shown: true then.
bool show_if_unreachable_link(const char* name);

} // namespace qv
