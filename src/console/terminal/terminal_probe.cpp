// Looks up a terminal type before the screen is set up, so that a failure can
// be named, and reads capabilities of the current terminal description.
// term.h defines macros for every capability name (bell, lines, ...), so it
// is kept to this file and the writers.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <cstdio>
#include <cstring>

#include "console/terminal/terminal_private.h"

namespace qv {

TerminalProbe terminal_probe(const char* term, int fd)
{
    int err = 0;
    if (setupterm(term, fd, &err) != OK)
        return err == -1 ? TerminalProbe::NoDatabase : TerminalProbe::Unknown;
    const char* cup = tigetstr("cup");
    // terminfo answers (char*)-1 for a name that is no string capability.
    const bool usable =
        cup != nullptr && cup != reinterpret_cast<char*>(-1); // NOLINT(performance-no-int-to-ptr)
    del_curterm(cur_term);
    return usable ? TerminalProbe::Usable : TerminalProbe::NoCursorAddressing;
}

namespace {

std::string without_padding(const char* s)
{
    std::string r;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        r += *p;
    }
    return r;
}

const char* raw_string(const char* name)
{
    char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) // NOLINT(performance-no-int-to-ptr)
        return nullptr;
    return s;
}

} // namespace

std::string terminfo_string(const char* name)
{
    const char* s = raw_string(name);
    return s ? without_padding(s) : std::string();
}

std::string terminfo_parm(const char* name, int a, int b)
{
    const char* s = raw_string(name);
    if (s == nullptr)
        return {};
    const char* out = tiparm(s, a, b);
    return out ? without_padding(out) : std::string();
}

int terminfo_number(const char* name)
{
    const int n = tigetnum(const_cast<char*>(name));
    return n < 0 ? -1 : n;
}

namespace {
TERMINAL* g_loaded = nullptr;
}

bool terminfo_load(const char* term, int fd)
{
    terminfo_unload();
    int err = 0;
    if (setupterm(term, fd, &err) != OK)
        return false;
    g_loaded = cur_term;
    return true;
}

void terminfo_unload()
{
    if (g_loaded != nullptr) {
        del_curterm(g_loaded);
        g_loaded = nullptr;
    }
}

bool terminfo_flag(const char* name)
{
    return tigetflag(const_cast<char*>(name)) > 0;
}

} // namespace qv
