// Shared between the files of the terminal backend. curses.h and console.h
// cannot meet in one file (both name WINDOW), so the backend's calls into the
// console core go through here.
#pragma once

// Ends the program through the console's fatal exit (terminal restored first).
[[noreturn]] void TERMINAL_FATAL(const char* message);

// What the terminal description of a TERM value offers.
enum class TerminalProbe { Usable, Unknown, NoDatabase, NoCursorAddressing };
TerminalProbe TERMINAL_PROBE(const char* term, int fd);
