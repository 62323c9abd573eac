// The terminal backend: presents the console's grid on the terminal through
// one of its screen writers (our own on terminfo, or ncurses) and decodes the
// terminal's key and mouse sequences into PC keystrokes and mouse events.
#pragma once

#include <string>

class ConsoleBackend;

namespace qv {

// Starts curses on the controlling terminal and installs the backend. Returns
// false, with a one-line reason, when there is no usable terminal (standard
// input or output not a terminal, TERM unset or unknown).
bool terminal_start(std::string* error);
// Gives the terminal back; safe to call more than once.
void terminal_stop();

} // namespace qv
