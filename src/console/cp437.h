// Code page 437: the character set of the console's cells.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Unicode code point shown for each of the 256 codes (0 shows as a blank).
extern const char32_t CP437_UNICODE[256];

// UTF-8 text of a code, as a UTF-8 terminal shows it.
std::string cp437_utf8(uint8_t c);

// The code 128 .. 255 whose character is u, or -1 when code page 437 has no
// such character above ASCII (keyboard input of non-ASCII characters).
int cp437_from_unicode(char32_t u);

// Glyphs that a terminal's alternate character set offers. Where a terminal
// cannot show Unicode, line drawing and a few symbols use these; the terminal
// backend maps each kind to its own.
enum class AltGlyph : uint8_t {
    None,
    HLine,
    VLine,
    ULCorner,
    URCorner,
    LLCorner,
    LRCorner,
    LTee, // joins right:  |-
    RTee, // joins left:  -|
    TTee, // joins down
    BTee, // joins up
    Plus,
    CkBoard,
    Block,
    Diamond,
    Degree,
    PlusMinus,
    Bullet,
    LArrow,
    RArrow,
    UArrow,
    DArrow,
    LessEqual,
    GreaterEqual,
    Pi,
    Sterling,
};

// How a code shows on a terminal without Unicode: the glyph of the alternate
// set where one fits (double lines become single ones), and an ASCII character
// (always printable, 32 .. 126) for terminals without that set.
struct Cp437Fallback {
    AltGlyph glyph;
    char ascii;
};
Cp437Fallback cp437_fallback(uint8_t c);

} // namespace qv
