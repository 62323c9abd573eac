#include "console/terminal/attr_map.h"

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
    // White (7) on black is pair 0; the pair it would have had takes black on black.
    const int index = depth == ColorDepth::Sixteen ? 1 + a.fg * 8 + a.bg : a.fg * 8 + a.bg;
    const int white_on_black = depth == ColorDepth::Sixteen ? 1 + 7 * 8 : 7 * 8;
    const int black_on_black = depth == ColorDepth::Sixteen ? 1 : 0;
    if (index == white_on_black)
        return 0;
    if (index == black_on_black && depth == ColorDepth::Eight)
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
