// PC keyboard scan codes, as the second code of an extended key.
#pragma once

enum ScanCode : unsigned char {
    SC_SHIFT_TAB = 15,
    SC_F1 = 59,
    SC_F2,
    SC_F3,
    SC_F4,
    SC_F5,
    SC_F6,
    SC_F7,
    SC_F8,
    SC_F9,
    SC_F10,
    SC_HOME = 71,
    SC_UP = 72,
    SC_PGUP = 73,
    SC_LEFT = 75,
    SC_RIGHT = 77,
    SC_END = 79,
    SC_DOWN = 80,
    SC_PGDN = 81,
    SC_INS = 82,
    SC_DEL = 83,
    SC_SHIFT_F1 = 84, // .. 93
    SC_CTRL_F1 = 94,  // .. 103
    SC_ALT_F1 = 104,  // .. 113
    SC_CTRL_LEFT = 115,
    SC_CTRL_RIGHT = 116,
    SC_CTRL_END = 117,
    SC_CTRL_PGDN = 118,
    SC_CTRL_HOME = 119,
    SC_ALT_1 = 120, // .. Alt-9 = 128, Alt-0 = 129
    SC_ALT_MINUS = 130,
    SC_ALT_EQUALS = 131,
    SC_CTRL_PGUP = 132,
    SC_F11 = 133,
    SC_F12 = 134,
    SC_SHIFT_F11 = 135,
    SC_SHIFT_F12 = 136,
    SC_CTRL_F11 = 137,
    SC_CTRL_F12 = 138,
    SC_ALT_F11 = 139,
    SC_ALT_F12 = 140,
    SC_CTRL_UP = 141,
    SC_CTRL_DOWN = 145,
    SC_CTRL_INS = 146,
    SC_CTRL_DEL = 147,
};
// Alt with a letter: the scan code of the letter's key.
//   Alt-Q..P = 16..25, Alt-A..L = 30..38, Alt-Z..M = 44..50

// The ordinary keys the program tests by their character.
enum KeyChar : unsigned char {
    KEY_CTRL_C = 3,
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESC = 27,
    KEY_SPACE = 32,
};
