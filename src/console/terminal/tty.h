// The controlling terminal itself: raw mode, the signals, the wake-up pipe,
// the window size, and stopping and continuing under job control. Nothing
// here draws; the signal handlers only note what happened and wake the
// program, except the handlers of the signals that end it, which give the
// terminal back with the bytes the writer left for them.
#pragma once

#include <cstddef>
#include <string>

namespace qv {

// Checks that standard input and output are a terminal, keeps the modes to
// give back and makes the wake-up pipe. False, with a reason, when not.
bool tty_open(std::string* error);
// Restores the modes (keys typed meanwhile thrown away), removes the
// handlers and closes the pipe; safe to call more than once.
void tty_close();

// Throws away the keys typed and not yet read.
void tty_discard_input();

// Raw mode: every key arrives as its byte, Ctrl-C and Ctrl-Z included.
void tty_raw();
// The modes as they were before; flush also throws typed keys away.
void tty_cooked(bool flush);
// The bytes a handler writes to give the screen back when a signal ends the
// program (taken from the writer; empty to write none).
void tty_set_leave_bytes(const std::string& bytes);
// While the program's modes are on, a signal that ends the program gives the
// terminal back first.
void tty_set_active(bool active);

void tty_install_signals();
void tty_remove_signals();
// Holds the job-control and resize signals back (they stay pending) while
// the terminal changes hands, so that none meets a disposition a library
// set for the moment; released, they reach our handlers.
void tty_hold_signals(bool hold);

// The window size from the kernel (never from LINES or COLUMNS).
bool tty_size(int* rows, int* cols);
// Is the program in the terminal's foreground (may it touch the terminal)?
bool tty_in_foreground();

// What the handlers noted since the last call; the pipe is drained.
struct TtyEvents {
    bool resized = false;
    bool stop = false;      // SIGTSTP: give the terminal back and stop
    bool continued = false; // SIGCONT: the program runs again
};
TtyEvents tty_take_events();
// Stops the program as SIGTSTP by default would; returns once continued.
void tty_stop_now();

// Waits up to timeout_ms (-1: without end) for input or a handler's wake-up;
// without terminal, for the wake-up alone (while the terminal is not ours).
struct TtyReady {
    bool input = false;
    bool woken = false;
    bool failed = false; // the terminal has gone away
};
TtyReady tty_wait(int timeout_ms, bool terminal = true);
// Reads what has arrived: the count, 0 at the terminal's end, -1 for none.
long tty_read(unsigned char* buffer, size_t size);
// Writes all of it (a terminal that has gone away is not an error here).
void tty_write(const char* bytes, size_t count);
inline void tty_write(const std::string& bytes)
{
    tty_write(bytes.data(), bytes.size());
}

// Bytes written to the terminal that its driver has not yet sent on (the
// output queue; 0 where the driver cannot tell, as on a pseudo-terminal).
size_t tty_output_queued();
// Bytes a second the line carries by the speed set on it; 0 for 38400 baud
// and above, the nominal figure of pseudo-terminals and consoles.
long tty_output_rate();

} // namespace qv
