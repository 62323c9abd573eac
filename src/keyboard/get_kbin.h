// Keyboard input: the system's one way of reading keystrokes.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "console/scan_codes.h"

namespace qv {

// Never blocks: -1 when no keystroke waits (both outputs untouched), else 0 with
// key = the character (extended 0) or the scan code (extended 1).
int16_t GET_KBIN(unsigned char* key, int16_t* extended);
// Waits for a keystroke and delivers the last one typed; always 0.
int16_t GET_LAST_KEY(unsigned char* key, int16_t* extended);
int16_t KBIN2FKEY(int16_t scan);
int16_t KBIN2CTRL_FKEY(int16_t scan);
int16_t KBIN2ALT_FKEY(int16_t scan);
int16_t IS_FKEY(int16_t scan);

// Waits for the next keystroke: polls GET_KBIN, sleeping in wait_for_key
// after each empty poll. Keys typed ahead stay waiting (the line editor
// keeps every one of them).
void get_next_key(unsigned char* key, int16_t* extended);

// The key loops' wait: polls GET_KBIN, sleeping in wait_for_key after each
// empty poll, until a key arrives, and drops every key that has another one
// already waiting behind it, so of a burst of keys typed ahead only the last
// one is delivered.
void get_last_of_burst(unsigned char* key, int16_t* extended);

// A one-keystroke answer: waits for one whole keystroke and returns its first
// character; an extended key is consumed with its scan code and answers 0.
int get_one_keystroke();

// get_last_of_burst for a key loop that takes the mouse as well: the last of
// the keys and mouse events waiting. True for a mouse event (in *mouse; key
// and extended untouched), false for a key.
bool get_last_input_of_burst(unsigned char* key, int16_t* extended, MouseEvent* mouse);

// The wait for "any key": one whole keystroke or a click. Returns what
// get_one_keystroke would; a click answers 0, as an extended key does. The
// wheel is no key here, nor the second press of a double click whose first
// was seen already; a double click that closes the wait is taken whole, its
// second press too when it came in the same read, so nothing of it reaches
// the next screen. A yes/no question never calls this.
int get_any_key_or_click();

// For a wait that a click has just closed: takes the second press of its
// double click too when both came in the same read, so that the gesture
// ends there (get_any_key_or_click does this itself).
void take_rest_of_click(const MouseEvent& click);

} // namespace qv
