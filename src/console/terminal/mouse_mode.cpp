// Which mouse reports to ask the terminal for, from its terminfo description:
// button presses and releases (no motion), in the SGR form where the
// description names it (its XM capability, or kmous beginning "ESC [ <"),
// else in the older form where it names a mouse at all (kmous), and none on
// a terminal without one. Both forms are switched off by the same request
// that switched them on, with 'l' for 'h'.
#include "console/terminal/terminal_private.h"

#include <cstring>

namespace qv {

MouseMode mouse_mode_from_terminfo(const char* setting)
{
    MouseMode mode;
    if (setting != nullptr && std::strcmp(setting, "0") == 0)
        return mode;
    const std::string xm_on = terminfo_parm("XM", 1);
    const std::string xm_off = terminfo_parm("XM", 0);
    const std::string kmous = terminfo_string("kmous");
    if (!xm_on.empty() && !xm_off.empty() && xm_on != xm_off) {
        mode.on = xm_on;
        mode.off = xm_off;
    } else if (kmous == "\x1b[<") {
        mode.on = "\x1b[?1000h\x1b[?1006h";
        mode.off = "\x1b[?1006l\x1b[?1000l";
    } else if (!kmous.empty()) {
        mode.on = "\x1b[?1000h";
        mode.off = "\x1b[?1000l";
    }
    return mode;
}

} // namespace qv
