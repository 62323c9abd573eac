/*
 * Shows the screen title and the message about a link whose file cannot be reached.
 * show_if_unreachable_link asks the file layer and passes the target on to be formatted in the
 * shared JUNK_STRING, which overwrites its previous text.
 */
#include "quorvex/base/app_base.h"

#include <cstdio>

#include "platform/dos_files.h"
#include "strings/str_helpers.h"
#include "text_box/text_box.h"

namespace qv {

char JUNK_STRING[JUNK_STRING_SIZE]{};

void print_title()
{
    char title[64];
    std::snprintf(title, sizeof title, TITLE_FORMAT, QUORVEX_VERSION);
    RESTORE_TITLE_COLORS();
    CENTER_STRING(title);
    RESTORE_TEXT_COLORS();
}

void show_unreachable_link(const char* name, const std::string& target)
{
    // One line in the message box (at most 74 characters): a long target is
    // shown by its end, where its file's name is.
    constexpr size_t widest = 74;
    const std::string head = std::string("Link ") + name + " -> ";
    const std::string tail = " can not be reached";
    std::string shown = target;
    // For A.CFG the head takes 14 characters and the tail 19, leaving 41: a target of 50 becomes
    // "..." and its last 38. A very long name still leaves 3, just the dots.
    const size_t room =
        widest > head.size() + tail.size() + 3 ? widest - head.size() - tail.size() : 3;
    if (shown.size() > room)
        shown = "..." + shown.substr(shown.size() - (room - 3));
    std::snprintf(JUNK_STRING, sizeof JUNK_STRING, "%s%s%s", head.c_str(), shown.c_str(),
                  tail.c_str());
    CENTER_TEMP_MESSAGE_BOX(JUNK_STRING, 0, 0);
}

bool show_if_unreachable_link(const char* name)
{
    std::string target;
    if (!dos_unreachable_link(name, &target))
        return false;
    show_unreachable_link(name, target);
    return true;
}

} // namespace qv
