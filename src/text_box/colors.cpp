// The four colour roles: text, title, highlight and box. Text and title are
// kept as one attribute byte each; highlight and box as a foreground and a
// background applied through TEXTCOLOR and TEXTBACKGROUND. A role used before
// it has been set falls back to its built-in default and warns once.

#include <cstdint>

#include "console/console.h"
#include "text_box/text_box.h"
#include "text_box/text_box_internal.h"

namespace qv {

namespace {

constexpr uint8_t DEFAULT_NORMATTR = 7;       // light grey on black
constexpr uint8_t DEFAULT_TITLENORMATTR = 15; // white on black
constexpr int16_t DEFAULT_FOR_HIGHLIGHT = 0;
constexpr int16_t DEFAULT_BACK_HIGHLIGHT = 15;
constexpr int16_t DEFAULT_FOR_BOX = 3; // cyan
constexpr int16_t DEFAULT_BACK_BOX = 0;

// What the colour roles remember. A fresh value is the start state: every
// role unset at its default, no warning shown.
struct ColorsState {
    uint8_t NORMATTR = DEFAULT_NORMATTR;
    uint16_t TEXT_COLORS_SET = 0;
    uint8_t TITLENORMATTR = DEFAULT_TITLENORMATTR;
    uint16_t TITLE_COLORS_SET = 0;
    int16_t FOR_HIGHLIGHT_COLOR = DEFAULT_FOR_HIGHLIGHT;
    int16_t BACK_HIGHLIGHT_COLOR = DEFAULT_BACK_HIGHLIGHT;
    uint16_t HIGHLIGHT_COLORS_SET = 0;
    int16_t FOR_BOX_COLOR = DEFAULT_FOR_BOX;
    int16_t BACK_BOX_COLOR = DEFAULT_BACK_BOX;
    uint16_t BOX_COLORS_SET = 0;
    uint16_t text_warned = 0;
    uint16_t title_warned = 0;
    uint16_t highlight_warned = 0;
    uint16_t unhighlight_warned = 0;
    uint16_t box_warned = 0;
    TextInfo TEXTINFO{};
};
ColorsState state;

// Background shifted into the high nibble (a background of 8..15 reaches the
// blink bit) plus the foreground, in 8 bits: a foreground above 15 carries
// into the background.
uint8_t attribute_byte(int16_t foreground, int16_t background)
{
    const auto high = static_cast<uint8_t>(background << 4);
    return static_cast<uint8_t>(high + foreground);
}

// Shows a role's warning the first time it is needed. The flag is set before
// the box is drawn, so the box's own use of the roles cannot repeat it.
void check_role(uint16_t set_flag, uint16_t& warned, const char* message)
{
    if (set_flag != 0 || warned != 0)
        return;
    warned = 1;
    ERROR_BOX(message, 0, 0);
    whole_screen_window();
}

} // namespace

void text_box_internal::colors_reset()
{
    state = ColorsState{};
}

void SET_TEXT_COLORS(int16_t foreground, int16_t background)
{
    state.TEXT_COLORS_SET = 1;
    state.NORMATTR = attribute_byte(foreground, background);
    RESTORE_TEXT_COLORS();
}

void SET_TITLE_COLORS(int16_t foreground, int16_t background)
{
    state.TITLE_COLORS_SET = 1;
    state.TITLENORMATTR = attribute_byte(foreground, background);
    RESTORE_TITLE_COLORS();
}

void SET_HIGHLIGHT_COLORS(int16_t foreground, int16_t background)
{
    state.FOR_HIGHLIGHT_COLOR = foreground;
    state.BACK_HIGHLIGHT_COLOR = background;
    state.HIGHLIGHT_COLORS_SET = 1;
}

void SET_BOX_COLORS(int16_t foreground, int16_t background)
{
    state.FOR_BOX_COLOR = foreground;
    state.BACK_BOX_COLOR = background;
    state.BOX_COLORS_SET = 1;
}

void RESTORE_TEXT_COLORS()
{
    check_role(state.TEXT_COLORS_SET, state.text_warned,
               "Set_text_colors has not been called - using default colors");
    TEXTATTR(state.NORMATTR);
}

void RESTORE_TITLE_COLORS()
{
    check_role(state.TITLE_COLORS_SET, state.title_warned,
               "Set_title_colors has not been called - using default colors");
    TEXTATTR(state.TITLENORMATTR);
}

void HIGHLIGHT()
{
    check_role(state.HIGHLIGHT_COLORS_SET, state.highlight_warned,
               "Set_highlight_colors has not been called - using default colors");
    TEXTCOLOR(state.FOR_HIGHLIGHT_COLOR);
    TEXTBACKGROUND(state.BACK_HIGHLIGHT_COLOR);
}

void UNHIGHLIGHT()
{
    check_role(state.TEXT_COLORS_SET, state.unhighlight_warned,
               "Set_text_colors has not been called - using default colors to unhighlight");
    RESTORE_TEXT_COLORS();
}

void RESTORE_BOX_COLORS()
{
    check_role(state.BOX_COLORS_SET, state.box_warned,
               "Set_box_colors has not been called - using default colors");
    TEXTCOLOR(state.FOR_BOX_COLOR);
    TEXTBACKGROUND(state.BACK_BOX_COLOR);
}

void SAVE_COLORS()
{
    GETTEXTINFO(&state.TEXTINFO);
}

void RESTORE_COLORS()
{
    TEXTATTR(state.TEXTINFO.attribute);
}

void TEXT_COLOR_CLRSCR()
{
    SAVE_COLORS();
    RESTORE_TEXT_COLORS();
    CLRSCR();
    RESTORE_COLORS();
}

} // namespace qv
