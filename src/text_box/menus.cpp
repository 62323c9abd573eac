// Horizontal menus: a row of choices spread evenly across a window, one of them
// highlighted, moved with Left and Right and taken with Enter or with the
// choice's hotkey letter; Esc gives -1. Bare or inside a three-row box.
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

[[noreturn]] void menu_fatal(const char* message)
{
    ERROR_BOX(message, 0, 0);
    console_fatal(message, false);
}

int16_t horizontal_select(int16_t left, int16_t row, int16_t right, const char* const* choices,
                          int16_t n, int16_t start, const char* hotkeys)
{
    SAVE_CUR_WINDOW();
    if (n >= MAXCHOICES)
        menu_fatal("Choices > MAXCHOICES in function horizontal_select_text");
    if (n < 1)
        menu_fatal("No choices in function horizontal_select_text");

    std::array<int16_t, MAXCHOICES> widths{};
    int sum = 0;
    for (int16_t i = 0; i < n; ++i) {
        widths[i] = static_cast<int16_t>(std::strlen(choices[i]));
        sum += widths[i];
    }
    const int width = right - left + 1;
    if (width < sum)
        menu_fatal("Sum of widths of choices > right - left in function horizontal_select_text");
    // The spare columns less one, shared evenly between the spaces between the
    // choices; a single choice has no space to share.
    const int16_t gap = static_cast<int16_t>(n > 1 ? (width - sum - 1) / (n - 1) : 0);

    WINDOW_PARAMETERS_OK(left, row, right, static_cast<int16_t>(row + 1));
    WINDOW(left, row, right, row + 2);

    int16_t selected = std::clamp<int16_t>(start, 0, static_cast<int16_t>(n - 1));
    // Each drawing starts on the window's first row: a row of choices that
    // fills the width leaves the cursor on the second.
    auto draw = [&] {
        GOTOXY(1, 1);
        DISPLAY_HORIZONTAL_MENU(choices, n, gap, selected);
    };
    draw();

    // The choice drawn at screen column x of the menu's row, -1 for none.
    auto choice_at = [&](int x) -> int16_t {
        int start = left;
        for (int16_t i = 0; i < n; ++i) {
            if (x >= start && x < start + widths[i])
                return i;
            start += widths[i] + gap;
        }
        return -1;
    };

    const auto select = [&](int16_t index) {
        selected = index;
        draw();
    };
    // A click on a choice takes it, as its hotkey (or Enter on it) would.
    // The second press of a double click belongs to its first.
    const auto on_mouse = [&](const MouseEvent& mouse) {
        const int16_t hit = mouse.action == MouseAction::Click && !mouse.repeat && mouse.y == row
                                ? choice_at(mouse.x)
                                : static_cast<int16_t>(-1);
        if (hit < 0)
            return false;
        select(hit);
        return true;
    };
    const auto on_extended = [&](unsigned char key) {
        if (key == qv::scan::left) {
            if (selected > 0)
                --selected;
            draw();
        } else if (key == qv::scan::right) {
            if (selected < n - 1)
                ++selected;
            draw();
        }
    };
    const bool taken = text_box_internal::choice_loop(n, hotkeys, on_mouse, on_extended, select);
    RESTORE_CUR_WINDOW();
    return taken ? selected : static_cast<int16_t>(-1);
}

} // namespace

void DISPLAY_HORIZONTAL_MENU(const char* const* choices, int16_t n, int16_t gap, int16_t selected)
{
    PUTCH('\r');
    for (int16_t i = 0; i < n; ++i) {
        if (i > 0 && gap > 0)
            CPUTS(STRING_OF_CHAR(' ', gap));
        if (i == selected) {
            HIGHLIGHT();
            CPUTS(choices[i]);
            UNHIGHLIGHT();
        } else {
            CPUTS(choices[i]);
        }
    }
    CLREOL();
}

int16_t HORIZONTAL_SELECT_TEXT(int16_t left, int16_t row, int16_t right, const char* const* choices,
                               int16_t n, int16_t start)
{
    return horizontal_select(left, row, right, choices, n, start, nullptr);
}

int16_t HORIZONTAL_SELECT_TEXT_HOTKEY(int16_t left, int16_t row, int16_t right,
                                      const char* const* choices, int16_t n, int16_t start,
                                      const char* hotkeys)
{
    return horizontal_select(left, row, right, choices, n, start, hotkeys);
}

int16_t BOX_HORIZONTAL_SELECT_TEXT(int16_t left, int16_t row, int16_t right,
                                   const char* const* choices, int16_t n, int16_t start)
{
    BOX(left, row, right, static_cast<int16_t>(row + 2));
    return HORIZONTAL_SELECT_TEXT(static_cast<int16_t>(left + 3), static_cast<int16_t>(row + 1),
                                  static_cast<int16_t>(right - 3), choices, n, start);
}

int16_t BOX_HORIZONTAL_SELECT_TEXT_HOTKE(int16_t left, int16_t row, int16_t right,
                                         const char* const* choices, int16_t n, int16_t start,
                                         const char* hotkeys)
{
    BOX(left, row, right, static_cast<int16_t>(row + 2));
    return HORIZONTAL_SELECT_TEXT_HOTKEY(
        static_cast<int16_t>(left + 3), static_cast<int16_t>(row + 1),
        static_cast<int16_t>(right - 3), choices, n, start, hotkeys);
}

} // namespace qv
