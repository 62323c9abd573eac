// Shared between the files of the terminal backend. curses.h and console.h
// cannot meet in one file (both name WINDOW), so the backend's calls into the
// console core go through here.
#pragma once

#include <string>

// Ends the program through the console's fatal exit (terminal restored first).
[[noreturn]] void TERMINAL_FATAL(const char* message);

// What the terminal description of a TERM value offers.
enum class TerminalProbe { Usable, Unknown, NoDatabase, NoCursorAddressing };
TerminalProbe TERMINAL_PROBE(const char* term, int fd);

// Makes the description of term the current one for the TERMINFO_ calls
// below, until TERMINFO_UNLOAD.
bool TERMINFO_LOAD(const char* term, int fd);
void TERMINFO_UNLOAD();
// A boolean capability.
bool TERMINFO_FLAG(const char* name);
// A string capability of the current terminal description, empty when it
// has none. Padding ("$<5>") is left out: the strings are written directly.
std::string TERMINFO_STRING(const char* name);
// A capability with its parameters filled in (tiparm), padding left out;
// empty when the terminal has no such capability.
std::string TERMINFO_PARM(const char* name, int a, int b = 0);
// A numeric capability, -1 when absent.
int TERMINFO_NUMBER(const char* name);

// Does nothing; calling it links in the leak checker's settings.
void TERMINAL_SANITIZER_SETTINGS();

// The requests that switch the terminal's mouse reports on and off (both
// empty: the terminal has no mouse, or setting, QUORVEX_MOUSE's value, is
// "0"), for the current terminal description.
struct MouseMode {
    std::string on, off;
};
MouseMode MOUSE_MODE_FROM_TERMINFO(const char* setting);
