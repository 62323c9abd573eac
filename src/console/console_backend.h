// What a console backend does for the console core: present the grid, deliver
// keys, ring the bell, make tones and delays, and give the terminal back.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 7;
    bool operator==(const Cell&) const = default;
};
using Grid = std::array<Cell, 80 * 25>;   // row-major, row 0 first

// Keystrokes as GETCH delivers them: an ordinary key is one code, an extended
// key the two codes 0 and its scan code.
using KeyQueue = std::deque<uint8_t>;

// The function set with CONSOLE_SET_SIGNAL_CLEANUP (nullptr when none), for
// a backend's handler of the signals that end the program.
using ConsoleSignalCleanup = void (*)();
ConsoleSignalCleanup CONSOLE_SIGNAL_CLEANUP();

class ConsoleBackend {
public:
    virtual ~ConsoleBackend() = default;
    // Show the grid with the cursor at screen column x, row y (1-based).
    virtual void present(const Grid& grid, int cursor_x, int cursor_y) = 0;
    // Append the keys that have arrived. With wait, block until at least one
    // key, a resize or a signal arrives; without, never block.
    virtual void fetch(KeyQueue& keys, bool wait) = 0;
    // Waiting for the one key of a fatal report; the default blocks as fetch.
    virtual void fatal_wait(KeyQueue& keys) { fetch(keys, true); }
    // The core found the keyboard empty and said so to the program.
    virtual void reported_empty() {}
    virtual void bell() {}
    virtual void sound(unsigned /*hz*/) {}
    virtual void nosound() {}
    virtual void delay(unsigned milliseconds) = 0;
    // Give the terminal back (normal end and fatal exits); idempotent.
    virtual void shutdown() {}
    // Called by CONSOLE_FATAL after shutdown, with the message already printed.
    virtual void fatal_message(const char* /*message*/) {}
};

// Install the backend that the console uses (not owned). Without one the
// console draws into its grid only and has no keyboard.
void CONSOLE_SET_BACKEND(ConsoleBackend* backend);
ConsoleBackend* CONSOLE_BACKEND();
// The grid, for backends and tests.
const Grid& CONSOLE_GRID();
// Whole screen as window, attribute 7, grid blank, cursor (1, 1), no keys.
void CONSOLE_RESET();
// Hand the grid to the backend now (used before waits outside KBHIT/GETCH).
void CONSOLE_PRESENT();
