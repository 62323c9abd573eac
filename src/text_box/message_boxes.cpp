// Centred boxes that save what they cover, a box showing a list of lines, and
// the temporary message box through which every notice of the program goes.

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "keyboard/get_kbin.h"
#include "strings/str_helpers.h"
#include "text_box/text_box.h"
#include "text_box/text_box_internal.h"

namespace qv {

namespace {

// Rows of a box of full height H. The test of the bottom uses the same
// expression as for the unsaved centred boxes, but on the full height, so boxes
// ending on row 23 or 24 are moved down to end on row 25.
void place_rows(int height, int y_offset, int& top, int& bottom)
{
    const int t = 12 - height / 2 + y_offset;
    text_box_internal::place_span((t <= 1), (height / 2 + y_offset + 14 > SCREEN_ROWS), t, height,
                                  SCREEN_ROWS, top, bottom);
}

void place_columns(int width, int x_offset, int& left, int& right)
{
    const int c = 40 - width / 2 + x_offset;
    text_box_internal::place_span((c < 1), (width / 2 + x_offset + 40 > SCREEN_COLS), c, width,
                                  SCREEN_COLS, left, right);
}

} // namespace

void CENTER_SAVE_BOX_W(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset,
                       int16_t window_flag)
{
    int top, bottom, left, right;
    place_rows(height, y_offset, top, bottom);
    place_columns(width, x_offset, left, right);
    const auto l = static_cast<int16_t>(left), t = static_cast<int16_t>(top);
    const auto r = static_cast<int16_t>(right), b = static_cast<int16_t>(bottom);
    if (window_flag == 1)
        SAVE_BOX_WINDOW(l, t, r, b);
    else
        SAVE_BOX(l, t, r, b);
}

void CENTER_SAVE_BOX(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset)
{
    CENTER_SAVE_BOX_W(width, height, x_offset, y_offset, 0);
}

void CENTER_SAVE_BOX_WINDOW(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset)
{
    CENTER_SAVE_BOX_W(width, height, x_offset, y_offset, 1);
}

void FILL_BOX_WINDOW(int16_t left, int16_t top, int16_t right, int16_t bottom,
                     const char* const* lines, int16_t count)
{
    BOX(left, top, right, bottom);
    FILL_TEXT_WINDOW(static_cast<int16_t>(left + 2), static_cast<int16_t>(top + 1),
                     static_cast<int16_t>(right - 1), static_cast<int16_t>(bottom - 1), lines,
                     count);
}

// Sized to the longest of the lines that fit in the box once its rows are cut
// to the screen.
void CENTER_STRINGS_BOX(const char* const* lines, int16_t n, int16_t x_offset, int16_t y_offset)
{
    text_box_internal::BoxRect rows{};
    text_box_internal::place_center_box(0, static_cast<int16_t>(n + 2), 0, y_offset, rows);
    const int count = std::clamp(rows.bottom - rows.top - 1, 0, std::max<int>(n, 0));
    int widest = 0;
    for (int i = 0; i < count; ++i)
        widest = std::max(widest, static_cast<int>(std::strlen(lines[i])));
    text_box_internal::BoxRect columns{};
    text_box_internal::place_center_box(static_cast<int16_t>(widest), 3, x_offset, 0, columns);
    FILL_BOX_WINDOW(columns.left, rows.top, columns.right, rows.bottom, lines,
                    static_cast<int16_t>(count));
}

void CENTER_TEMP_MESSAGE_BOX(const char* message, int16_t x_offset, int16_t y_offset)
{
    const int width = text_box_internal::press_any_key_width(message);
    SAVE_CUR_WINDOW();
    CENTER_SAVE_BOX_WINDOW(static_cast<int16_t>(width + 4), 7, x_offset, y_offset);
    PUTCH(10);
    CENTER_STRING(message);
    CPUTS("\n\n\r");
    text_box_internal::press_any_key();
    RESTORE_BOX();
    RESTORE_CUR_WINDOW();
}

const char text_box_internal::PRESS_ANY_KEY[] = "Press any key to continue...";

int text_box_internal::press_any_key_width(const char* message)
{
    return 2 + std::max(static_cast<int>(std::strlen(message)),
                        static_cast<int>(std::strlen(PRESS_ANY_KEY)));
}

void text_box_internal::press_any_key()
{
    CENTER_STRING(PRESS_ANY_KEY);
    get_any_key_or_click();
}

} // namespace qv
