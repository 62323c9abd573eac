// The cursor stack and the window stack: every temporary thing the toolkit
// puts up remembers the active window and the cursor here and takes them back
// when it goes away. Both are last-in-first-out with ten slots, of which at
// most nine are ever in use.

#include <array>
#include <cstdint>
#include <cstdio>

#include "console/console.h"
#include "text_box/text_box.h"
#include "text_box/text_box_internal.h"

namespace qv {

namespace {

constexpr int16_t STACK_SLOTS = 10;

// What the cursor and the window stacks remember. A fresh value is the start
// state: both empty.
struct WindowStackState {
    std::array<int16_t, STACK_SLOTS> CURSOR_X{};
    std::array<int16_t, STACK_SLOTS> CURSOR_Y{};
    int16_t CURRENT_CURSOR_BUFFER = 0;
    std::array<TextInfo, STACK_SLOTS> WINDOWINFO{};
    int16_t CURRENT_WINDOW_BUFFER = 0;
};
WindowStackState state;

// Reports an overflow of one of the stacks, waits for a key and ends.
[[noreturn]] void out_of_buffers(const char* function_name)
{
    char message[96];
    std::snprintf(message, sizeof message, "\nError:  Out of buffers (%d) in function %s.",
                  static_cast<int>(STACK_SLOTS), function_name);
    console_fatal(message, true);
}

} // namespace

void text_box_internal::window_stack_reset()
{
    state = WindowStackState{};
}

void SAVE_CURSOR_POSITION()
{
    if (state.CURRENT_CURSOR_BUFFER >= STACK_SLOTS - 1)
        out_of_buffers("save_cursor_position");
    state.CURSOR_X[state.CURRENT_CURSOR_BUFFER] = static_cast<int16_t>(WHEREX());
    state.CURSOR_Y[state.CURRENT_CURSOR_BUFFER] = static_cast<int16_t>(WHEREY());
    ++state.CURRENT_CURSOR_BUFFER;
}

void RESTORE_CURSOR_POSITION()
{
    if (state.CURRENT_CURSOR_BUFFER <= 0)
        console_fatal("\nError in restore_cursor_position - no more buffers to restore.\n", false);
    --state.CURRENT_CURSOR_BUFFER;
    GOTOXY(state.CURSOR_X[state.CURRENT_CURSOR_BUFFER],
           state.CURSOR_Y[state.CURRENT_CURSOR_BUFFER]);
}

void SAVE_WINDOW()
{
    if (state.CURRENT_WINDOW_BUFFER >= STACK_SLOTS - 1)
        out_of_buffers("save_window");
    GETTEXTINFO(&state.WINDOWINFO[state.CURRENT_WINDOW_BUFFER]);
    ++state.CURRENT_WINDOW_BUFFER;
}

void RESTORE_WINDOW()
{
    if (state.CURRENT_WINDOW_BUFFER <= 0)
        console_fatal("\nError in restore_window - no more buffers to restore.\n", false);
    --state.CURRENT_WINDOW_BUFFER;
    const TextInfo& saved = state.WINDOWINFO[state.CURRENT_WINDOW_BUFFER];
    WINDOW(saved.winleft, saved.wintop, saved.winright, saved.winbottom);
}

void SAVE_CUR_WINDOW()
{
    SAVE_CURSOR_POSITION();
    SAVE_WINDOW();
}

// The window first, so that the cursor is placed relative to it.
void RESTORE_CUR_WINDOW()
{
    RESTORE_WINDOW();
    RESTORE_CURSOR_POSITION();
}

int16_t cursor_stack_depth()
{
    return state.CURRENT_CURSOR_BUFFER;
}
int16_t window_stack_depth()
{
    return state.CURRENT_WINDOW_BUFFER;
}

} // namespace qv
