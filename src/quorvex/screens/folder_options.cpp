// The current folder's OPTIONS.DEF against the options in force: the question
// after a change of folder and the warning before the EPROM images are written.
#include "quorvex/screens/folder_options.h"

#include <cstdio>
#include <string>

#include "console/console.h"
#include "keyboard/get_kbin.h"
#include "quorvex/model/configuration.h"
#include "quorvex/base/options.h"
#include "quorvex/screens/startup.h"
#include "quorvex/usecases/options_file.h"
#include "text_box/text_box.h"

namespace qv {

namespace {

// The folder's OPTIONS.DEF read as start-up reads it (a short file over the
// options in force); false when there is none or it cannot be read, so that
// there is nothing to compare.
bool folder_options(OptionSet& here)
{
    here = OPTIONS;
    return read_options_file(OPTIONS_FILE_NAME, here).failure == FileFailure::none;
}

// Every word counts as the screens show it: zero or not.
bool same_levels(const OptionSet& a, const OptionSet& b)
{
    for (int port = 0; port < PORTS; ++port)
        if ((a.ptt_active_level[port] != 0) != (b.ptt_active_level[port] != 0))
            return false;
    return true;
}

bool same_options(const OptionSet& a, const OptionSet& b)
{
    return same_levels(a, b) && (a.linking != 0) == (b.linking != 0) &&
           (a.audio != 0) == (b.audio != 0);
}

// "L H H L": the PTT active level of ports 0 to 3, L for Low and H for High.
std::string levels_text(const OptionSet& options)
{
    std::string out;
    for (int port = 0; port < PORTS; ++port) {
        if (port > 0)
            out += ' ';
        out += options.ptt_active_level[port] != 0 ? 'H' : 'L';
    }
    return out;
}

bool is_yes(int answer)
{
    return answer == qv::key::enter || answer == 'Y' || answer == 'y';
}

} // namespace

void offer_folder_options()
{
    OptionSet here{};
    if (!folder_options(here) || same_options(here, OPTIONS))
        return;
    CENTER_SAVE_BOX_WINDOW(58, 7, 0, -2);
    CPRINTF("\n\r  OPTIONS.DEF here: PTT levels %s, %s, %s;", levels_text(here).c_str(),
            linking_name(here.linking), audio_name(here.audio));
    CPRINTF("\n\r  in force: %s, %s, %s.", levels_text(OPTIONS).c_str(),
            linking_name(OPTIONS.linking), audio_name(OPTIONS.audio));
    CPRINTF("\n\r  Take this folder's options [y]?");
    const int answer = get_one_keystroke();
    RESTORE_BOX();
    if (is_yes(answer))
        READ_OPTIONS_FROM_DISK();
}

bool eprom_levels_confirmed()
{
    OptionSet here{};
    if (!folder_options(here) || same_levels(here, OPTIONS))
        return true;
    // In the box and the words of the other warnings that Esc answers; every
    // line fits the 40 columns inside.
    SAVE_BOX_WINDOW(19, 9, 60, 15);
    CPRINTF("  OPTIONS.DEF here: PTT levels %s,", levels_text(here).c_str());
    CPRINTF("\n\r  in force: %s.", levels_text(OPTIONS).c_str());
    CPRINTF("\n\r  Press <ESC> to write no EPROM files,");
    CPRINTF("\n\r  or any other key to write them with");
    CPRINTF("\n\r  the levels in force.");
    const int answer = get_one_keystroke();
    RESTORE_BOX();
    return answer != qv::key::esc;
}

} // namespace qv
