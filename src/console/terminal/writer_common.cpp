// What both screen writers decide alike.
#include <cstring>

#include "console/terminal/writer.h"

namespace qv {

char acs_letter(AltGlyph g)
{
    switch (g) {
    case AltGlyph::HLine: return 'q';
    case AltGlyph::VLine: return 'x';
    case AltGlyph::ULCorner: return 'l';
    case AltGlyph::URCorner: return 'k';
    case AltGlyph::LLCorner: return 'm';
    case AltGlyph::LRCorner: return 'j';
    case AltGlyph::LTee: return 't';
    case AltGlyph::RTee: return 'u';
    case AltGlyph::TTee: return 'w';
    case AltGlyph::BTee: return 'v';
    case AltGlyph::Plus: return 'n';
    case AltGlyph::CkBoard: return 'a';
    case AltGlyph::Block: return '0';
    case AltGlyph::Diamond: return '`';
    case AltGlyph::Degree: return 'f';
    case AltGlyph::PlusMinus: return 'g';
    case AltGlyph::Bullet: return '~';
    case AltGlyph::LArrow: return ',';
    case AltGlyph::RArrow: return '+';
    case AltGlyph::UArrow: return '-';
    case AltGlyph::DArrow: return '.';
    case AltGlyph::LessEqual: return 'y';
    case AltGlyph::GreaterEqual: return 'z';
    case AltGlyph::Pi: return '{';
    case AltGlyph::Sterling: return '}';
    case AltGlyph::None: return 0;
    }
    return 0;
}

bool term_resizes_on_request(const char* term)
{
    // xterm and the terminals that describe themselves as it (xterm-256color,
    // xterm-color, ...) carry out the window operations of CSI ... t; screen,
    // tmux and the Linux console have no window to resize.
    return term != nullptr && std::strncmp(term, "xterm", 5) == 0;
}

ColorDepth choose_depth(int colours, bool can_colour, const char* no_color)
{
    if (no_color != nullptr && *no_color != '\0')
        return ColorDepth::None;
    if (!can_colour)
        return ColorDepth::None;
    if (colours >= 16)
        return ColorDepth::Sixteen;
    if (colours >= 8)
        return ColorDepth::Eight;
    return ColorDepth::None;
}

} // namespace qv
