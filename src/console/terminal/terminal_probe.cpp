// Looks up a terminal type before curses starts, so that a failure can be
// named. term.h defines macros for every capability name (bell, lines, ...),
// so it is kept to this file.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <cstdio>

#include "console/terminal/terminal_private.h"

TerminalProbe TERMINAL_PROBE(const char* term, int fd)
{
    int err = 0;
    if (setupterm(term, fd, &err) != OK)
        return err == -1 ? TerminalProbe::NoDatabase : TerminalProbe::Unknown;
    const char* cup = tigetstr("cup");
    const bool usable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    return usable ? TerminalProbe::Usable : TerminalProbe::NoCursorAddressing;
}
