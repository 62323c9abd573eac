// The colour scheme file "COLOR.DEF" and the colour setup screen.
#pragma once

#include <cstdint>

namespace qv {

struct ColorSet {
    int16_t text_foreground;
    int16_t text_background;
    int16_t title_foreground;
    int16_t title_background;
    int16_t box_foreground;
    int16_t box_background;
    int16_t highlight_foreground;
    int16_t highlight_background;
};
static_assert(sizeof(ColorSet) == 16);

// The colour scheme in use, all zero until it has been read or chosen.
extern ColorSet COLORSTRUCT;

void SET_COLORS();
int16_t COLOR_MENU(int16_t background);
void CHANGE_COLORS();

} // namespace qv
