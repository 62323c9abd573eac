// How a PC attribute byte shows on a terminal, by the colours it has. Kept free
// of curses so that the rules can be tested on their own.
#pragma once

#include <cstdint>

namespace qv {

enum class ColorDepth { None, Eight, Sixteen };

struct TermAttr {
    int fg = -1; // terminal colour numbers (ANSI order), -1 without colours
    int bg = -1;
    bool bold = false;
    bool reverse = false;
    bool blink = false;
    bool operator==(const TermAttr&) const = default;
};

// The ANSI colour of PC colour 0 .. 7 (PC 1 is blue, ANSI 1 is red).
int pc_to_ansi(int pc);

// Foreground bits 0-3, background bits 4-6, blink bit 7. Bright foregrounds
// are the bright colours with 16 colours and bold with 8; without colours a
// light background shows as reverse video and a bright foreground as bold.
TermAttr map_attribute(uint8_t attr, ColorDepth depth);

// Colour pair number for a foreground and background of map_attribute, so
// that the pairs fit into count pairs (pair 0 being white on black).
int color_pair_index(const TermAttr& a, ColorDepth depth);
// Colour pairs a depth needs (pair 0 included).
int color_pairs_needed(ColorDepth depth);

} // namespace qv
