// Shared between the files of the terminal backend: the terminal description
// (terminfo) and what the backend reads from it.
#pragma once

#include <string>

namespace qv {

// What the terminal description of a TERM value offers. A usable one stays
// loaded, as terminfo_load leaves it.
enum class TerminalProbe { Usable, Unknown, NoDatabase, NoCursorAddressing };
TerminalProbe terminal_probe(const char* term, int fd);

// Makes the description of term the current one for the terminfo_ calls
// below, until terminfo_unload. The one already loaded for the same type and
// descriptor is kept as it is (not read again).
bool terminfo_load(const char* term, int fd);
void terminfo_unload();
// A boolean capability.
bool terminfo_flag(const char* name);
// A string capability of the current terminal description, empty when it
// has none. Padding ("$<5>") is left out: the strings are written directly.
std::string terminfo_string(const char* name);
// A capability with its parameters filled in (tiparm), padding left out;
// empty when the terminal has no such capability.
std::string terminfo_parm(const char* name, int a, int b = 0);
// A numeric capability, -1 when absent.
int terminfo_number(const char* name);

// Does nothing; calling it links in the leak checker's settings.
void terminal_sanitizer_settings();

// The requests that switch the terminal's mouse reports on and off (both
// empty: the terminal has no mouse, or setting, QUORVEX_MOUSE's value, is
// "0"), for the current terminal description.
struct MouseMode {
    std::string on, off;
};
MouseMode mouse_mode_from_terminfo(const char* setting);

} // namespace qv
