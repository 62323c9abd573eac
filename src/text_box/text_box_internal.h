// Hooks between the toolkit's own modules, used to bring the whole toolkit
// back to its start state. Not for use outside src/text_box.
#pragma once

namespace text_box_internal {

// Both stacks of cursor positions and windows emptied.
void reset_window_stacks();
// Every saved screen block released, the text stack emptied.
void reset_save_stack();
// Colour roles back to their built-in defaults, unset, no warning shown yet,
// the colour slot emptied.
void reset_colors();

} // namespace text_box_internal

#include <cstdint>

namespace text_box_internal {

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

} // namespace text_box_internal

namespace text_box_internal {

// Index of the first of the first count hotkeys that matches key without
// regard to letter case, or -1. A hotkey string shorter than the list ends
// the search.
int16_t find_hotkey(const char* hotkeys, int16_t count, unsigned char key);

} // namespace text_box_internal

namespace text_box_internal {

// The lists' and menus' help key: when a page is set and the key is F1, or
// '?' that is none of the first count hotkeys, shows the page and returns
// true; otherwise false and nothing happens.
bool list_help(unsigned char key, int16_t extended, const char* hotkeys, int16_t count);
// No help page set.
void reset_list_help();

} // namespace text_box_internal
