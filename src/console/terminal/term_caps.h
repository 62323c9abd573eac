// What our screen writer knows of a terminal type: its capabilities, read
// once from the terminal's description into a plain value. The writer works
// from this value alone, so that tests can hand it any terminal, real or
// made up (a terminal without bce, without the newline glitch, without
// column addressing).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/terminal/attr_map.h"

namespace qv {

// A capability with up to two numeric parameters, kept as literal text and
// decimal numbers (parameter plus an offset) in between: the form every
// ANSI-like terminal uses. Empty: the terminal has no such capability.
struct ParmCap {
    struct Piece {
        std::string text;
        int param = -1; // 0 or 1: a number follows the text; -1: none
        int add = 0;
    };
    std::vector<Piece> pieces;
    bool empty() const { return pieces.empty(); }
    std::string operator()(int a, int b = 0) const;
    // The length of operator()(a, b), counted without building it.
    size_t size(int a, int b = 0) const;
    // Built from literal text with %1 and %2 for the parameters, for a
    // made-up terminal (tests): "\x1b[%1;%2H" with add 1 for cup.
    static ParmCap from_template(const std::string& text, int add);
};

struct TermCaps {
    std::string term;
    bool utf8 = true;
    ColorDepth depth = ColorDepth::None;
    bool ansi_sgr = false; // several renditions combine into one ESC [ ... m
    bool am = false;       // writing the last column wraps
    bool xenl = false;     // ... but only when the next character comes
    bool bce = false;      // erasing fills with the current background
    ParmCap cup, hpa, vpa, cuf, cub, cuu, cud, ech;
    // What follows a character so that it shows n times in all (rep without
    // its character; the parameter is n), empty: no such capability.
    ParmCap rep;
    // ind and ri: one row down and up (never used where they would scroll);
    // nel: to the start of the next row. Empty where absent, or where the
    // terminal driver may turn the line feed they are into a carriage return too.
    std::string cuf1, cub1, cuu1, cud1, cr, home, ind, ri, nel;
    std::string clear, smcup, rmcup, rmkx, cnorm, civis;
    std::string sgr0, bold, rev, blink, smacs, rmacs, enacs, bel, el;
    std::array<std::string, 16> setaf, setab;
    std::array<char, 128> acs{}; // the character of each line-drawing letter, 0: none
};

// Reads the capabilities of term from its description. False when it has
// none, or when its cursor addressing cannot be expressed as above.
bool read_term_caps(const std::string& term, bool utf8, bool colours, TermCaps& caps);

} // namespace qv
