// Boxes and lines: the window check, framed boxes with a blanked interior,
// boxes placed by size around the middle of the screen, the toolkit's own error
// box, horizontal rules, a line clipped to a window and a window filled with a
// list of lines.

#include <algorithm>
#include <array>
#include <cstring>

#include "console/console.h"
#include "keyboard/get_kbin.h"
#include "strings/str_helpers.h"
#include "text_box/text_box.h"
#include "text_box/text_box_internal.h"

namespace qv {

namespace {

constexpr unsigned char FRAME_HORIZONTAL = 0xC4;
constexpr unsigned char FRAME_VERTICAL = 0xB3;
constexpr unsigned char FRAME_TOP_LEFT = 0xDA;
constexpr unsigned char FRAME_TOP_RIGHT = 0xBF;
constexpr unsigned char FRAME_BOTTOM_LEFT = 0xC0;
constexpr unsigned char FRAME_BOTTOM_RIGHT = 0xD9;

bool on_screen(int x, int y)
{
    return x >= 1 && x <= SCREEN_COLS && y >= 1 && y <= SCREEN_ROWS;
}

// Places one frame character in the current attribute, the whole screen being
// the active window. Cells off the screen are skipped (GOTOXY would ignore them
// and the character would land wherever the cursor is), and the bottom-right
// cell of the screen is written without PUTCH, whose advance past it would
// scroll the whole screen up.
void frame_char(int x, int y, unsigned char c)
{
    if (!on_screen(x, y))
        return;
    if (x == SCREEN_COLS && y == SCREEN_ROWS) {
        TextInfo info{};
        GETTEXTINFO(&info);
        const std::array<unsigned char, 2> cell{c, info.attribute};
        PUTTEXT(x, y, x, y, cell.data());
        return;
    }
    GOTOXY(x, y);
    PUTCH(c);
}

} // namespace

namespace text_box_internal {

void place_span(bool at_start, bool past_end, int start, int length, int limit, int& low, int& high)
{
    if (at_start) {
        low = 1;
        high = length;
    } else if (past_end) {
        high = limit;
        low = limit - length + 1;
    } else {
        low = start;
        high = start + length - 1;
    }
    high = std::min(high, limit);
    low = std::max(low, 1);
}

void place_center_box(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset,
                      BoxRect& box)
{
    // The row rule counts the interior rows k; the column rule the text width
    // plus the frame and a blank column on each side.
    const int k = height - 2;
    const int t = 12 - k / 2 + y_offset;
    int top, bottom;
    place_span((t <= 1), (k / 2 + y_offset + 14 > SCREEN_ROWS), t, k + 2, SCREEN_ROWS, top, bottom);

    const int c = 38 - width / 2 + x_offset;
    int left, right;
    place_span((c < 1), (width / 2 + x_offset + 42 > SCREEN_COLS), c, width + 4, SCREEN_COLS, left,
               right);

    box = {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
           static_cast<int16_t>(bottom)};
}

} // namespace text_box_internal

int16_t WINDOW_PARAMETERS_OK(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    if (left >= 1 && right <= SCREEN_COLS && top >= 1 && bottom <= SCREEN_ROWS)
        return 1;
    ERROR_BOX("Parameters to window command out of range -  it will be ignored", 0, 0);
    return 0;
}

void BOX(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    SAVE_CUR_WINDOW();
    RESTORE_BOX_COLORS();
    // The interior is blanked only when there is one on the screen: otherwise
    // the console would ignore the window and the caller's window would be
    // blanked instead.
    if (left + 1 <= right - 1 && top + 1 <= bottom - 1 && on_screen(left + 1, top + 1) &&
        on_screen(right - 1, bottom - 1)) {
        WINDOW(left + 1, top + 1, right - 1, bottom - 1);
        TEXT_COLOR_CLRSCR();
    }
    whole_screen_window();
    for (int x = left + 1; x <= right - 1; ++x) {
        frame_char(x, top, FRAME_HORIZONTAL);
        frame_char(x, bottom, FRAME_HORIZONTAL);
    }
    for (int y = top + 1; y <= bottom - 1; ++y) {
        frame_char(left, y, FRAME_VERTICAL);
        frame_char(right, y, FRAME_VERTICAL);
    }
    frame_char(left, top, FRAME_TOP_LEFT);
    frame_char(right, top, FRAME_TOP_RIGHT);
    frame_char(left, bottom, FRAME_BOTTOM_LEFT);
    frame_char(right, bottom, FRAME_BOTTOM_RIGHT);
    RESTORE_TEXT_COLORS();
    RESTORE_CUR_WINDOW();
}

void BOX_WINDOW(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    BOX(left, top, right, bottom);
    WINDOW(left + 1, top + 1, right - 1, bottom - 1);
}

void CENTER_BOX_W(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset,
                  int16_t window_flag)
{
    text_box_internal::BoxRect box{};
    text_box_internal::place_center_box(width, height, x_offset, y_offset, box);
    BOX(box.left, box.top, box.right, box.bottom);
    if (window_flag == 1)
        WINDOW(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
}

void CENTER_BOX(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset)
{
    CENTER_BOX_W(width, height, x_offset, y_offset, 0);
}

void CENTER_BOX_WINDOW(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset)
{
    CENTER_BOX_W(width, height, x_offset, y_offset, 1);
}

// The box is drawn unsaved and stays on the screen. The message is centred on
// the first interior row and the prompt on the third; for that the interior is
// made the window for a moment, and the caller's window and cursor are put back
// afterwards. The stacks are not used: this box reports their overflows.
void ERROR_BOX(const char* message, int16_t x_offset, int16_t y_offset)
{
    const auto width = static_cast<int16_t>(text_box_internal::press_any_key_width(message));

    TextInfo caller{};
    GETTEXTINFO(&caller);
    const int caller_x = WHEREX();
    const int caller_y = WHEREY();

    text_box_internal::BoxRect box{};
    text_box_internal::place_center_box(width, 5, x_offset, y_offset, box);
    CENTER_BOX(width, 5, x_offset, y_offset);

    WINDOW(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
    GOTOXY(1, 1);
    CENTER_STRING(message);
    GOTOXY(1, 3);
    text_box_internal::press_any_key();

    WINDOW(caller.winleft, caller.wintop, caller.winright, caller.winbottom);
    GOTOXY(caller_x, caller_y);
}

void whole_screen_window()
{
    WINDOW(1, 1, SCREEN_COLS, SCREEN_ROWS);
}

void LINE_H(int16_t first_column, int16_t row, int16_t last_column)
{
    RESTORE_BOX_COLORS();
    whole_screen_window();
    for (int x = first_column; x <= last_column; ++x)
        frame_char(x, row, FRAME_HORIZONTAL);
    GOTOXY(1, row);
    RESTORE_TEXT_COLORS();
}

void FILL_LINE(int16_t left, int16_t right, const char* text)
{
    std::array<char, 86> clipped{};
    const int limit = std::clamp(right - left, 0, static_cast<int>(clipped.size()) - 1);
    const int n = std::min(static_cast<int>(std::strlen(text)), limit);
    std::memcpy(clipped.data(), text, static_cast<size_t>(n));
    clipped[static_cast<size_t>(n)] = '\0';
    CPUTS(clipped.data());
    CLREOL();
}

void FILL_TEXT_WINDOW(int16_t left, int16_t top, int16_t right, int16_t bottom,
                      const char* const* lines, int16_t count)
{
    WINDOW_PARAMETERS_OK(left, top, right, bottom);
    WINDOW(left, top, right, bottom);
    const int n = std::min(bottom - top + 1, static_cast<int>(count));
    if (count > 0)
        FILL_LINE(left, right, lines[0]);
    for (int i = 1; i < n; ++i) {
        CPRINTF("\r\n");
        FILL_LINE(left, right, lines[i]);
    }
    whole_screen_window();
}

} // namespace qv
