// The help pages of the application's menus and file lists: each screen's
// keys in a user's words and how to leave it, shown on F1 (or '?').
#pragma once

#include "text_box/text_box.h"

namespace qv {

extern const HelpPage OPTIONS_MENU_HELP;
extern const HelpPage CONFIG_MENU_HELP;
extern const HelpPage MODE_LIST_HELP;
extern const HelpPage SAVE_MENU_HELP;
extern const HelpPage NOT_SAVED_MENU_HELP;
extern const HelpPage LOAD_LIST_HELP;
extern const HelpPage BACKUP_LIST_HELP;
extern const HelpPage DELETE_LIST_HELP;

} // namespace qv
