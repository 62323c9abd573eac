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

// Members of the module's state object, by their own names.
constexpr auto& NORMATTR = text_box_internal::TEXT_BOX.NORMATTR;
constexpr auto& TEXT_COLORS_SET = text_box_internal::TEXT_BOX.TEXT_COLORS_SET;
constexpr auto& TITLENORMATTR = text_box_internal::TEXT_BOX.TITLENORMATTR;
constexpr auto& TITLE_COLORS_SET = text_box_internal::TEXT_BOX.TITLE_COLORS_SET;
constexpr auto& FOR_HIGHLIGHT_COLOR = text_box_internal::TEXT_BOX.FOR_HIGHLIGHT_COLOR;
constexpr auto& BACK_HIGHLIGHT_COLOR = text_box_internal::TEXT_BOX.BACK_HIGHLIGHT_COLOR;
constexpr auto& HIGHLIGHT_COLORS_SET = text_box_internal::TEXT_BOX.HIGHLIGHT_COLORS_SET;
constexpr auto& FOR_BOX_COLOR = text_box_internal::TEXT_BOX.FOR_BOX_COLOR;
constexpr auto& BACK_BOX_COLOR = text_box_internal::TEXT_BOX.BACK_BOX_COLOR;
constexpr auto& BOX_COLORS_SET = text_box_internal::TEXT_BOX.BOX_COLORS_SET;
constexpr auto& text_warned = text_box_internal::TEXT_BOX.text_warned;
constexpr auto& title_warned = text_box_internal::TEXT_BOX.title_warned;
constexpr auto& highlight_warned = text_box_internal::TEXT_BOX.highlight_warned;
constexpr auto& unhighlight_warned = text_box_internal::TEXT_BOX.unhighlight_warned;
constexpr auto& box_warned = text_box_internal::TEXT_BOX.box_warned;
constexpr auto& TEXTINFO = text_box_internal::TEXT_BOX.TEXTINFO;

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

void SET_TEXT_COLORS(int16_t foreground, int16_t background)
{
    TEXT_COLORS_SET = 1;
    NORMATTR = attribute_byte(foreground, background);
    RESTORE_TEXT_COLORS();
}

void SET_TITLE_COLORS(int16_t foreground, int16_t background)
{
    TITLE_COLORS_SET = 1;
    TITLENORMATTR = attribute_byte(foreground, background);
    RESTORE_TITLE_COLORS();
}

void SET_HIGHLIGHT_COLORS(int16_t foreground, int16_t background)
{
    FOR_HIGHLIGHT_COLOR = foreground;
    BACK_HIGHLIGHT_COLOR = background;
    HIGHLIGHT_COLORS_SET = 1;
}

void SET_BOX_COLORS(int16_t foreground, int16_t background)
{
    FOR_BOX_COLOR = foreground;
    BACK_BOX_COLOR = background;
    BOX_COLORS_SET = 1;
}

void RESTORE_TEXT_COLORS()
{
    check_role(TEXT_COLORS_SET, text_warned,
               "Set_text_colors has not been called - using default colors");
    TEXTATTR(NORMATTR);
}

void RESTORE_TITLE_COLORS()
{
    check_role(TITLE_COLORS_SET, title_warned,
               "Set_title_colors has not been called - using default colors");
    TEXTATTR(TITLENORMATTR);
}

void HIGHLIGHT()
{
    check_role(HIGHLIGHT_COLORS_SET, highlight_warned,
               "Set_highlight_colors has not been called - using default colors");
    TEXTCOLOR(FOR_HIGHLIGHT_COLOR);
    TEXTBACKGROUND(BACK_HIGHLIGHT_COLOR);
}

void UNHIGHLIGHT()
{
    check_role(TEXT_COLORS_SET, unhighlight_warned,
               "Set_text_colors has not been called - using default colors to unhighlight");
    RESTORE_TEXT_COLORS();
}

void RESTORE_BOX_COLORS()
{
    check_role(BOX_COLORS_SET, box_warned,
               "Set_box_colors has not been called - using default colors");
    TEXTCOLOR(FOR_BOX_COLOR);
    TEXTBACKGROUND(BACK_BOX_COLOR);
}

void SAVE_COLORS()
{
    GETTEXTINFO(&TEXTINFO);
}

void RESTORE_COLORS()
{
    TEXTATTR(TEXTINFO.attribute);
}

void TEXT_COLOR_CLRSCR()
{
    SAVE_COLORS();
    RESTORE_TEXT_COLORS();
    CLRSCR();
    RESTORE_COLORS();
}

} // namespace qv
