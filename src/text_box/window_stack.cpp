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

using text_box_internal::STACK_SLOTS;

// Members of the module's state object, by their own names.
constexpr auto& CURSOR_X = text_box_internal::TEXT_BOX.CURSOR_X;
constexpr auto& CURSOR_Y = text_box_internal::TEXT_BOX.CURSOR_Y;
constexpr auto& CURRENT_CURSOR_BUFFER = text_box_internal::TEXT_BOX.CURRENT_CURSOR_BUFFER;
constexpr auto& WINDOWINFO = text_box_internal::TEXT_BOX.WINDOWINFO;
constexpr auto& CURRENT_WINDOW_BUFFER = text_box_internal::TEXT_BOX.CURRENT_WINDOW_BUFFER;

// Reports an overflow of one of the stacks, waits for a key and ends.
[[noreturn]] void out_of_buffers(const char* function_name)
{
    char message[96];
    std::snprintf(message, sizeof message, "\nError:  Out of buffers (%d) in function %s.",
                  static_cast<int>(STACK_SLOTS), function_name);
    console_fatal(message, true);
}

} // namespace

void SAVE_CURSOR_POSITION()
{
    if (CURRENT_CURSOR_BUFFER >= STACK_SLOTS - 1)
        out_of_buffers("save_cursor_position");
    CURSOR_X[CURRENT_CURSOR_BUFFER] = static_cast<int16_t>(WHEREX());
    CURSOR_Y[CURRENT_CURSOR_BUFFER] = static_cast<int16_t>(WHEREY());
    ++CURRENT_CURSOR_BUFFER;
}

void RESTORE_CURSOR_POSITION()
{
    if (CURRENT_CURSOR_BUFFER <= 0)
        console_fatal("\nError in restore_cursor_position - no more buffers to restore.\n", false);
    --CURRENT_CURSOR_BUFFER;
    GOTOXY(CURSOR_X[CURRENT_CURSOR_BUFFER], CURSOR_Y[CURRENT_CURSOR_BUFFER]);
}

void SAVE_WINDOW()
{
    if (CURRENT_WINDOW_BUFFER >= STACK_SLOTS - 1)
        out_of_buffers("save_window");
    GETTEXTINFO(&WINDOWINFO[CURRENT_WINDOW_BUFFER]);
    ++CURRENT_WINDOW_BUFFER;
}

void RESTORE_WINDOW()
{
    if (CURRENT_WINDOW_BUFFER <= 0)
        console_fatal("\nError in restore_window - no more buffers to restore.\n", false);
    --CURRENT_WINDOW_BUFFER;
    const TextInfo& saved = WINDOWINFO[CURRENT_WINDOW_BUFFER];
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
    return CURRENT_CURSOR_BUFFER;
}
int16_t window_stack_depth()
{
    return CURRENT_WINDOW_BUFFER;
}

} // namespace qv
