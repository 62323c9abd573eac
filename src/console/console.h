// The text console: an 80 x 25 grid of code page 437 cells with attribute bytes,
// an active window, a cursor and a current attribute. The grid kept here is the
// single source of truth; a backend (the terminal, or the in-memory one used by
// the tests) only presents it and delivers keystrokes.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;

// A code page 437 character and its attribute byte (bits 0-3 foreground,
// 4-6 background, 7 blink).
struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 7;
    bool operator==(const Cell&) const = default;
};
using Grid = std::array<Cell, SCREEN_COLS * SCREEN_ROWS>; // row-major, row 0 first

// Window edges in screen coordinates and the current attribute; curx/cury are
// window-relative. The other fields of the classic record are kept for shape.
struct TextInfo {
    unsigned char winleft, wintop, winright, winbottom;
    unsigned char attribute, normattr;
    unsigned char currmode, screenheight, screenwidth;
    unsigned char curx, cury;
};

void WINDOW(int left, int top, int right, int bottom);
void GOTOXY(int x, int y);
int WHEREX();
int WHEREY();
int PUTCH(int c);
int CPUTS(const char* s);
int CPRINTF(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CLRSCR();
void CLREOL();
void INSLINE();
void DELLINE();
void TEXTATTR(int attribute);
void TEXTCOLOR(int color);
void TEXTBACKGROUND(int color);
void GETTEXTINFO(TextInfo* record);
int GETTEXT(int left, int top, int right, int bottom, void* destination);
int PUTTEXT(int left, int top, int right, int bottom, const void* source);
// Waits for a keystroke (no echo). An extended key gives 0, then its scan code.
int GETCH();
// Non-zero while a keystroke waits; never waits itself, so a loop that polls
// while it works keeps working.
int KBHIT();
// The idle wait of a key loop: shows the screen and sleeps until input, a
// resize or a signal arrives (at once when a keystroke already waits). A loop
// that polls KBHIT for its next key calls it after each empty poll.
void wait_for_key();

// The mouse, a second way to press the keys a screen takes. GETCH and KBHIT
// never see mouse events: a loop that does not ask for them drops them.
// Only a press of the left button (clicks 2 for the second press of a double
// click on one cell) and a notch of the wheel are reported, at a cell of the
// 80 x 25 screen (x column, y row, 1-based).
enum class MouseAction : uint8_t { Click, WheelUp, WheelDown };
struct MouseEvent {
    MouseAction action = MouseAction::Click;
    int x = 0, y = 0;
    int clicks = 1;
    // The second press of a double click whose first press came before it,
    // in an earlier read: that first press has been seen already, by the
    // screen that was waiting then, and this one belongs to the same gesture.
    // (When both come at once, only this one is seen, with repeat false.)
    bool repeat = false;
};
// Non-zero while a keystroke or a mouse event waits; never waits itself.
int input_hit();
// Takes the mouse event at the front of the input: 1 when there was one,
// 0 (event untouched) when a keystroke or nothing comes first.
int get_mouse(MouseEvent* event);
void SOUND(unsigned hz);
void NOSOUND();
void DELAY(unsigned milliseconds);

// Ends the program with exit status 1 after a programming error: the terminal
// is given back first so that the message, written to standard output, can be
// read. With ask_for_key the user is asked for one key before the end, as the
// toolkit's overflow reports do.
[[noreturn]] void console_fatal(const char* message, bool ask_for_key);

} // namespace qv
