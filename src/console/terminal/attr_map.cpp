#include "console/terminal/attr_map.h"

namespace qv {

int pc_to_ansi(int pc)
{
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi[pc & 7];
}

TermAttr map_attribute(uint8_t attr, ColorDepth depth)
{
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    TermAttr t;
    t.blink = (attr & 0x80) != 0;
    switch (depth) {
    case ColorDepth::Sixteen:
        t.fg = pc_to_ansi(fg) + (fg & 8);
        t.bg = pc_to_ansi(bg);
        break;
    case ColorDepth::Eight:
        t.fg = pc_to_ansi(fg);
        t.bg = pc_to_ansi(bg);
        t.bold = (fg & 8) != 0;
        break;
    case ColorDepth::None:
        // Green, cyan, brown and light grey are the light backgrounds.
        t.reverse = bg == 2 || bg == 3 || bg == 6 || bg == 7;
        t.bold = (fg & 8) != 0;
        break;
    }
    return t;
}

int color_pair_index(const TermAttr& a, ColorDepth depth)
{
    if (depth == ColorDepth::None || a.fg < 0 || a.bg < 0)
        return 0;
    // With 16 colours every colour has a pair of its own and pair 0 stays the
    // terminal's default colours, which curses returns to at the end of every
    // update: going back to it then costs one short reset, not a reset plus
    // two colour changes. With 8 colours all 64 pairs are needed, so white (7)
    // on black is pair 0 and its own pair takes black on black.
    if (depth == ColorDepth::Sixteen)
        return 1 + a.fg * 8 + a.bg;
    const int index = a.fg * 8 + a.bg;
    const int white_on_black = 7 * 8;
    if (index == white_on_black)
        return 0;
    if (index == 0)
        return white_on_black;
    return index;
}

int color_pairs_needed(ColorDepth depth)
{
    switch (depth) {
    case ColorDepth::Sixteen: return 1 + 16 * 8;
    case ColorDepth::Eight: return 8 * 8;
    case ColorDepth::None: return 0;
    }
    return 0;
}

} // namespace qv
