// Looks up a terminal type before the screen is set up, so that a failure can
// be named, and reads capabilities of the current terminal description.
// term.h defines macros for every capability name (bell, lines, ...), so it
// is kept to this file and the writers.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/terminal/terminal_private.h"

namespace qv {

namespace {

// The description loaded by terminfo_load or kept by terminal_probe, with
// the terminal type and descriptor it was loaded for.
struct Loaded {
    TERMINAL* term = nullptr;
    std::string name;
    int fd = -1;
};
Loaded g_loaded;

// Loads term's description as the current one; err: setupterm's report.
bool load(const char* term, int fd, int* err)
{
    terminfo_unload();
    if (setupterm(term, fd, err) != OK)
        return false;
    g_loaded.term = cur_term;
    g_loaded.name = term;
    g_loaded.fd = fd;
    return true;
}

} // namespace

// A usable description stays loaded: the screen writer reads it next, and
// terminfo_load of the same type takes it as it is instead of reading and
// parsing the file a second time.
TerminalProbe terminal_probe(const char* term, int fd)
{
    int err = 0;
    if (!load(term, fd, &err))
        return err == -1 ? TerminalProbe::NoDatabase : TerminalProbe::Unknown;
    const char* cup = tigetstr("cup");
    // terminfo answers (char*)-1 for a name that is no string capability.
    const bool usable =
        cup != nullptr && cup != reinterpret_cast<char*>(-1); // NOLINT(performance-no-int-to-ptr)
    if (!usable)
        terminfo_unload();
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

bool terminfo_load(const char* term, int fd)
{
    if (g_loaded.term != nullptr && g_loaded.fd == fd && g_loaded.name == term) {
        // Already loaded (by the probe): made current again, in case curses
        // has set up a terminal of its own since.
        if (cur_term != g_loaded.term)
            set_curterm(g_loaded.term);
        return true;
    }
    int err = 0;
    return load(term, fd, &err);
}

void terminfo_unload()
{
    if (g_loaded.term != nullptr) {
        del_curterm(g_loaded.term);
        g_loaded = Loaded{};
    }
}

bool terminfo_flag(const char* name)
{
    return tigetflag(const_cast<char*>(name)) > 0;
}

} // namespace qv
