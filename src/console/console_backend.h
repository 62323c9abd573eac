// What a console backend does for the console core: present the grid, deliver
// keys, ring the bell, make tones and delays, and give the terminal back.
#pragma once

#include <cstdint>
#include <deque>

#include "console/console.h"

namespace qv {

// One keystroke: an ordinary key with its character, or an extended key with
// its scan code. GETCH alone turns an extended key into the two codes 0 and
// the scan code. A mouse event travels in the same queue, in the order it
// came among the keys: then mouse is set, code is its MouseAction, x and y
// its cell (screen coordinates; the terminal's own cell until the backend
// has mapped it), clicks 2 for the second press of a double click, and
// repeat when that press's first came in an earlier read (see MouseEvent).
struct KeyPress {
    bool extended = false;
    uint8_t code = 0;
    bool mouse = false;
    uint8_t clicks = 0;
    int16_t x = 0, y = 0;
    bool repeat = false;
    static constexpr KeyPress ch(uint8_t c) { return {false, c}; }
    static constexpr KeyPress ext(uint8_t scan) { return {true, scan}; }
    static constexpr KeyPress mouse_at(MouseAction action, int col, int row, int clicks = 1,
                                       bool repeat = false)
    {
        return {false,
                static_cast<uint8_t>(action),
                true,
                static_cast<uint8_t>(clicks),
                static_cast<int16_t>(col),
                static_cast<int16_t>(row),
                repeat};
    }
    bool operator==(const KeyPress&) const = default;
};
using KeyQueue = std::deque<KeyPress>;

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
    // A byte has arrived that may still become a key (a lone Esc waiting to
    // learn whether more follows): the keyboard is not empty, and the next
    // blocking fetch delivers it.
    virtual bool key_pending() const { return false; }
    // The core found the keyboard empty and said so to the program.
    virtual void reported_empty() {}
    virtual void bell() {}
    virtual void sound(unsigned /*hz*/) {}
    virtual void nosound() {}
    virtual void delay(unsigned milliseconds) = 0;
    // Give the terminal back (normal end and fatal exits); idempotent.
    virtual void shutdown() {}
    // Called by console_fatal after shutdown, with the message already printed.
    virtual void fatal_message(const char* /*message*/) {}
};

// Install the backend that the console uses (not owned). Without one the
// console draws into its grid only and has no keyboard.
void console_set_backend(ConsoleBackend* backend);
ConsoleBackend* console_backend();
// The grid, for backends and tests.
const Grid& console_grid();
// Everything the console remembers: a fresh value is the start state (whole
// screen as window, attribute 7, grid blank, cursor (1, 1), no keys, no
// backend).
struct ConsoleState {
    Grid grid{};
    int left = 1, top = 1, right = SCREEN_COLS, bottom = SCREEN_ROWS;
    int x = 1, y = 1; // window-relative
    uint8_t attr = 7;
    KeyQueue keys;
    bool scan_code_next = false; // the 0 of keys.front() has been delivered
    ConsoleBackend* backend = nullptr;
};
// The console's one state.
ConsoleState& console_state();
// Hand the grid to the backend now (used before waits outside GETCH/wait_for_key).
void console_present();

} // namespace qv
