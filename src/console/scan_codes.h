// PC keyboard scan codes, as the second code of an extended key, and the
// ordinary keys the program tests by their character. Lower-case names in
// namespaces of their own, so that they cannot meet the upper-case key macros
// of a terminal library.
#pragma once

namespace qv::scan {

enum Code : unsigned char {
    shift_tab = 15,
    f1 = 59,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    home = 71,
    up = 72,
    pgup = 73,
    left = 75,
    right = 77,
    end = 79,
    down = 80,
    pgdn = 81,
    ins = 82,
    del = 83,
    shift_f1 = 84, // .. 93
    ctrl_f1 = 94,  // .. 103
    alt_f1 = 104,  // .. 113
    ctrl_left = 115,
    ctrl_right = 116,
    ctrl_end = 117,
    ctrl_pgdn = 118,
    ctrl_home = 119,
    alt_1 = 120, // .. Alt-9 = 128, Alt-0 = 129
    alt_minus = 130,
    alt_equals = 131,
    ctrl_pgup = 132,
    f11 = 133,
    f12 = 134,
    shift_f11 = 135,
    shift_f12 = 136,
    ctrl_f11 = 137,
    ctrl_f12 = 138,
    alt_f11 = 139,
    alt_f12 = 140,
    ctrl_up = 141,
    ctrl_down = 145,
    ctrl_ins = 146,
    ctrl_del = 147,
};
// Alt with a letter: the scan code of the letter's key.
//   Alt-Q..P = 16..25, Alt-A..L = 30..38, Alt-Z..M = 44..50

} // namespace qv::scan

namespace qv::key {

// The ordinary keys the program tests by their character.
enum Char : unsigned char {
    ctrl_c = 3,
    backspace = 8,
    tab = 9,
    enter = 13,
    esc = 27,
    space = 32,
};

} // namespace qv::key
