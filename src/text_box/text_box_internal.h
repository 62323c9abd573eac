// What the toolkit's own modules share: the resets of their state, the
// placement of spans and boxes, and the key loop of the lists and menus. Not
// for use outside src/text_box.
#pragma once

#include <cstdint>
#include <functional>

#include "console/console.h"
#include "text_box/text_box.h"

namespace qv {

namespace text_box_internal {

// Each module of the toolkit back to its start state: colour roles unset at
// their defaults with no warning shown (colors.cpp), the screen save stack
// empty with every saved block released and no watch (save_stack.cpp), the
// cursor and window stacks empty (window_stack.cpp), no help page set
// (help_pages.cpp). text_box_reset calls all four.
void colors_reset();
void save_stack_reset();
void window_stack_reset();
void help_pages_reset();

// A rectangle in screen coordinates.
struct BoxRect {
    int16_t left, top, right, bottom;
};

// Places a span of length cells on a line of limit cells: from cell 1 when
// at_start, ending on the last cell when past_end, otherwise from start; then
// cut to the line.
void place_span(bool at_start, bool past_end, int start, int length, int limit, int& low,
                int& high);

// Where CENTER_BOX_W puts a box for a text of the given width and a box of the
// given full height: kept on the screen, cut to it when larger.
void place_center_box(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset,
                      BoxRect& box);

// The key loop of the lists and the menus: waits for the last input of each
// burst; a mouse event goes to on_mouse (true: it took a choice), the help
// key shows the help page, an extended key goes to on_extended (the moves),
// a hotkey letter goes to on_hotkey with its choice and takes it, Enter takes
// the choice under the highlight and Esc gives up. True when a choice was
// taken, false for Esc; other keys do nothing.
bool choice_loop(int16_t count, const char* hotkeys,
                 const std::function<bool(const MouseEvent&)>& on_mouse,
                 const std::function<void(unsigned char)>& on_extended,
                 const std::function<void(int16_t)>& on_hotkey);

// Index of the first of the first count hotkeys that matches key without
// regard to letter case, or -1. A hotkey string shorter than the list ends
// the search.
int16_t find_hotkey(const char* hotkeys, int16_t count, unsigned char key);

// The lists' and menus' help key: when a page is set and the key is F1, or
// '?' that is none of the first count hotkeys, shows the page and returns
// true; otherwise false and nothing happens.
bool list_help(unsigned char key, int16_t extended, const char* hotkeys, int16_t count);

// The closing line of the message boxes and the error box, "Press any key to
// continue...", and the interior width of such a box for a message: the
// longer of the two, with a column on either side.
extern const char PRESS_ANY_KEY[];
int press_any_key_width(const char* message);
// The closing line centred on the cursor's row, then the wait for a key or a
// click.
void press_any_key();

} // namespace text_box_internal

} // namespace qv
