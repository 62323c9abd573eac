// Vertical selection lists: a list of lines in a window, a highlighted bar
// moved with Up and Down (the list scrolls when it is longer than the window),
// Enter takes the line under the bar, Esc gives -1. The hotkey variants also
// take a line at once when its letter is typed. A plain scrolling viewer
// without a bar completes the family.
#include <algorithm>

#include "console/console.h"
#include "keyboard/get_kbin.h"
#include "text_box/text_box.h"
#include "text_box/text_box_internal.h"

namespace qv {

namespace {

// The bar keeps this many rows away from the window's top and bottom edges
// while there are lines beyond them.
constexpr int16_t SCROLL_MARGIN = 2;

// Scrolls the active window down one row: a blank row comes in at the top
// and the line lines[first] is written there.
void scroll_down(int16_t left, int16_t right, const char* const* lines, int16_t first)
{
    GOTOXY(1, 1);
    INSLINE();
    GOTOXY(1, 1);
    FILL_LINE(left, right, lines[first]);
}

// Scrolls the active window up one row: the top row goes and the line that
// comes into view on the bottom row is written.
void scroll_up(int16_t left, int16_t right, const char* const* lines, int16_t first, int16_t rows)
{
    GOTOXY(1, 1);
    DELLINE();
    GOTOXY(1, rows);
    FILL_LINE(left, right, lines[first + rows - 1]);
}

int16_t select_text(int16_t left, int16_t top, int16_t right, int16_t bottom,
                    const char* const* lines, int16_t count, int16_t start, const char* hotkeys,
                    ListClicks clicks)
{
    SAVE_CUR_WINDOW();
    WINDOW_PARAMETERS_OK(left, top, right, bottom);
    WINDOW(left, top, right, bottom);
    FILL_TEXT_WINDOW(left, top, right, bottom, lines, count);
    WINDOW(left, top, right, bottom);

    const int16_t rows = static_cast<int16_t>(bottom - top + 1);
    int16_t first = 0;

    if (count <= 0) {
        // Any one keystroke or click closes an empty list; the help key
        // shows its help first.
        for (;;) {
            while (!input_hit())
                wait_for_key();
            MouseEvent event;
            if (get_mouse(&event)) {
                if (event.action == MouseAction::Click && !event.repeat &&
                    clicks != ListClicks::None) {
                    take_rest_of_click(event);
                    break;
                }
                continue;
            }
            const int first_code = GETCH();
            const int16_t extended = first_code == 0 ? 1 : 0;
            const auto key = static_cast<unsigned char>(extended ? GETCH() : first_code);
            if (!text_box_internal::list_help(key, extended, hotkeys, count))
                break;
        }
        RESTORE_CUR_WINDOW();
        return -1;
    }

    int16_t selected = start;
    if (start == -1) // a line near the middle
        selected = static_cast<int16_t>(std::min((bottom - top) / 2, count / 2));
    // The bar must start on a shown line; a start outside the first window
    // would put it outside the list (or past the end of the lines).
    const int16_t last_shown = static_cast<int16_t>(std::max(1, std::min<int>(count, rows)) - 1);
    selected = std::clamp<int16_t>(selected, 0, last_shown);

    HIGHLIGHT_LINE(selected, first, left, right, lines);

    auto up = [&] {
        UNHIGHLIGHT_LINE(selected, first, left, right, lines);
        if (selected > 0) {
            --selected;
            if (first > 0 && selected - first < SCROLL_MARGIN) {
                --first;
                scroll_down(left, right, lines, first);
            }
        }
        HIGHLIGHT_LINE(selected, first, left, right, lines);
    };
    auto down = [&] {
        UNHIGHLIGHT_LINE(selected, first, left, right, lines);
        if (selected + 1 < count) {
            ++selected;
            if (first + rows < count && selected - first > rows - 1 - SCROLL_MARGIN) {
                ++first;
                scroll_up(left, right, lines, first, rows);
            }
        }
        HIGHLIGHT_LINE(selected, first, left, right, lines);
    };
    // A notch of the wheel is three lines in a list that scrolls, one in a
    // list that the window shows whole.
    const int notch = count > rows ? 3 : 1;

    const auto move_to = [&](int16_t index) {
        UNHIGHLIGHT_LINE(selected, first, left, right, lines);
        selected = index;
        HIGHLIGHT_LINE(selected, first, left, right, lines);
    };
    const auto on_mouse = [&](const MouseEvent& mouse) {
        if (clicks == ListClicks::None)
            return false; // keys only
        if (mouse.action == MouseAction::WheelUp) {
            for (int i = 0; i < notch; ++i)
                up();
            return false;
        }
        if (mouse.action == MouseAction::WheelDown) {
            for (int i = 0; i < notch; ++i)
                down();
            return false;
        }
        const int index = first + (mouse.y - top);
        if (mouse.x < left || mouse.x > right || mouse.y < top || mouse.y > bottom ||
            index >= count)
            return false; // a click beside the lines does nothing
        // A file list moves the bar to the line clicked; a second click on
        // it, or a double click, takes it. A menu takes the line at once.
        // The second press of a double click whose first press was seen
        // already takes only the line that first press put the bar on.
        if (mouse.repeat && (clicks == ListClicks::Take || index != selected))
            return false;
        const bool take = clicks == ListClicks::Take || index == selected || mouse.clicks >= 2;
        move_to(static_cast<int16_t>(index));
        return take;
    };
    const auto on_extended = [&](unsigned char key) {
        if (key == qv::scan::up)
            up();
        else if (key == qv::scan::down)
            down();
        // PgUp, PgDn, Home, End, Left, Right and function keys do nothing.
    };
    const bool taken =
        text_box_internal::choice_loop(count, hotkeys, on_mouse, on_extended, move_to);
    RESTORE_CUR_WINDOW();
    return taken ? selected : static_cast<int16_t>(-1);
}

} // namespace

int16_t SELECT_TEXT(int16_t left, int16_t top, int16_t right, int16_t bottom,
                    const char* const* lines, int16_t count, int16_t start, ListClicks clicks)
{
    return select_text(left, top, right, bottom, lines, count, start, nullptr, clicks);
}

int16_t SELECT_TEXT_HOTKEY(int16_t left, int16_t top, int16_t right, int16_t bottom,
                           const char* const* lines, int16_t count, int16_t start,
                           const char* hotkeys, ListClicks clicks)
{
    return select_text(left, top, right, bottom, lines, count, start, hotkeys, clicks);
}

int16_t SELECT_BOX(int16_t left, int16_t top, int16_t right, int16_t bottom,
                   const char* const* lines, int16_t count, int16_t start, ListClicks clicks)
{
    BOX(left, top, right, bottom);
    return SELECT_TEXT(static_cast<int16_t>(left + 2), static_cast<int16_t>(top + 1),
                       static_cast<int16_t>(right - 2), static_cast<int16_t>(bottom - 1), lines,
                       count, start, clicks);
}

int16_t SELECT_BOX_HOTKEY(int16_t left, int16_t top, int16_t right, int16_t bottom,
                          const char* const* lines, int16_t count, int16_t start,
                          const char* hotkeys)
{
    BOX(left, top, right, bottom);
    return SELECT_TEXT_HOTKEY(static_cast<int16_t>(left + 2), static_cast<int16_t>(top + 1),
                              static_cast<int16_t>(right - 2), static_cast<int16_t>(bottom - 1),
                              lines, count, start, hotkeys);
}

int16_t TEMP_SELECT_BOX(int16_t left, int16_t top, int16_t right, int16_t bottom,
                        const char* const* lines, int16_t count, int16_t start)
{
    SAVE_BOX(left, top, right, bottom);
    int16_t result = SELECT_BOX(left, top, right, bottom, lines, count, start);
    RESTORE_BOX();
    return result;
}

int16_t TEMP_SELECT_BOX_HOTKEY(int16_t left, int16_t top, int16_t right, int16_t bottom,
                               const char* const* lines, int16_t count, int16_t start,
                               const char* hotkeys)
{
    SAVE_BOX(left, top, right, bottom);
    int16_t result = SELECT_BOX_HOTKEY(left, top, right, bottom, lines, count, start, hotkeys);
    RESTORE_BOX();
    return result;
}

void HIGHLIGHT_LINE(int16_t index, int16_t first, int16_t left, int16_t right,
                    const char* const* lines)
{
    HIGHLIGHT();
    GOTOXY(1, index - first + 1);
    FILL_LINE(left, right, lines[index]);
    UNHIGHLIGHT();
}

void UNHIGHLIGHT_LINE(int16_t index, int16_t first, int16_t left, int16_t right,
                      const char* const* lines)
{
    UNHIGHLIGHT();
    GOTOXY(1, index - first + 1);
    FILL_LINE(left, right, lines[index]);
}

void SCROLL_TEXT(int16_t left, int16_t top, int16_t right, int16_t bottom, const char* const* lines,
                 int16_t count, int16_t first)
{
    SAVE_CUR_WINDOW();
    WINDOW_PARAMETERS_OK(left, top, right, bottom);
    // A first line past the end would make Up read beyond the lines.
    first = std::clamp<int16_t>(first, 0, std::max<int16_t>(count, 0));
    FILL_TEXT_WINDOW(left, top, right, bottom, lines + first, static_cast<int16_t>(count - first));
    WINDOW(left, top, right, bottom);

    const int16_t rows = static_cast<int16_t>(bottom - top + 1);
    for (;;) {
        unsigned char key = 0;
        int16_t extended = 0;
        get_last_of_burst(&key, &extended);
        if (extended && key == qv::scan::up) {
            if (first > 0) {
                --first;
                scroll_down(left, right, lines, first);
            }
        } else if (extended && key == qv::scan::down) {
            if (first + rows < count) {
                ++first;
                scroll_up(left, right, lines, first, rows);
            }
        } else if (!extended && key == qv::key::esc) {
            RESTORE_CUR_WINDOW();
            return;
        }
    }
}

void SCROLL_BOX(int16_t left, int16_t top, int16_t right, int16_t bottom, const char* const* lines,
                int16_t count, int16_t first)
{
    BOX(left, top, right, bottom);
    SCROLL_TEXT(static_cast<int16_t>(left + 1), static_cast<int16_t>(top + 1),
                static_cast<int16_t>(right - 1), static_cast<int16_t>(bottom - 1), lines, count,
                first);
}

bool text_box_internal::choice_loop(int16_t count, const char* hotkeys,
                                    const std::function<bool(const MouseEvent&)>& on_mouse,
                                    const std::function<void(unsigned char)>& on_extended,
                                    const std::function<void(int16_t)>& on_hotkey)
{
    for (;;) {
        unsigned char key = 0;
        int16_t extended = 0;
        MouseEvent mouse;
        if (get_last_input_of_burst(&key, &extended, &mouse)) {
            if (on_mouse(mouse))
                return true;
            continue;
        }
        if (list_help(key, extended, hotkeys, count))
            continue;
        if (extended) {
            on_extended(key);
            continue;
        }
        const int16_t hit = find_hotkey(hotkeys, count, key);
        if (hit >= 0) {
            on_hotkey(hit);
            return true;
        }
        if (key == qv::key::enter)
            return true;
        if (key == qv::key::esc)
            return false;
    }
}

int16_t text_box_internal::find_hotkey(const char* hotkeys, int16_t count, unsigned char key)
{
    if (!hotkeys)
        return -1;
    const auto upper = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
    };
    for (int16_t i = 0; i < count && hotkeys[i] != '\0'; ++i)
        if (upper(static_cast<unsigned char>(hotkeys[i])) == upper(key))
            return i;
    return -1;
}

} // namespace qv
