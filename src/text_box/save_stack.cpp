// The screen save stack: rectangles of the screen saved before a temporary box
// is put up and written back, last in first out, when it goes. A save also
// pushes the window and the cursor, and the restore pops them.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "console/console.h"
#include "text_box/text_box.h"
#include "text_box/text_box_internal.h"

namespace qv {

namespace {

using text_box_internal::Block;
using text_box_internal::TEXT_SLOTS;

// Members of the module's state object, by their own names.
constexpr auto& BUFFERS = text_box_internal::TEXT_BOX.BUFFERS;
constexpr auto& SAVE_L = text_box_internal::TEXT_BOX.SAVE_L;
constexpr auto& SAVE_T = text_box_internal::TEXT_BOX.SAVE_T;
constexpr auto& SAVE_R = text_box_internal::TEXT_BOX.SAVE_R;
constexpr auto& SAVE_B = text_box_internal::TEXT_BOX.SAVE_B;
constexpr auto& stack_watch = text_box_internal::TEXT_BOX.stack_watch;
constexpr auto& CURRENT_BUFFER = text_box_internal::TEXT_BOX.CURRENT_BUFFER;

[[noreturn]] void restore_failure(const char* message)
{
    ERROR_BOX(message, 0, 0);
    console_fatal(message, false);
}

} // namespace

void SAVE_TEXT(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    if (stack_watch)
        stack_watch(true, CURRENT_BUFFER);
    SAVE_CUR_WINDOW();
    if (CURRENT_BUFFER >= TEXT_SLOTS - 1) {
        char message[80];
        std::snprintf(message, sizeof message,
                      "\nError:  Out of buffers (%d) in function save_text.",
                      static_cast<int>(TEXT_SLOTS));
        console_fatal(message, true);
    }
    // The size is kept to 16 bits: an inverted rectangle gives a size of zero
    // or less and is refused.
    const auto size = static_cast<int16_t>((right - left + 1) * (bottom - top + 1) * 2);
    if (size <= 0)
        console_fatal("\nError in malloc for function save_text: size of block <= 0\n", true);
    // Zeroed, so that a rectangle the console refuses to copy leaves no stale
    // heap contents behind.
    Block block(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1)));
    if (!block)
        console_fatal("\nError in malloc for function save_text: out of memory?\n", true);
    GETTEXT(left, top, right, bottom, block.get());
    BUFFERS[CURRENT_BUFFER] = std::move(block);
    SAVE_L[CURRENT_BUFFER] = left;
    SAVE_T[CURRENT_BUFFER] = top;
    SAVE_R[CURRENT_BUFFER] = right;
    SAVE_B[CURRENT_BUFFER] = bottom;
    ++CURRENT_BUFFER;
}

void RESTORE_TEXT()
{
    if (CURRENT_BUFFER <= 0)
        restore_failure("Error in restore_text:  no more buffers to restore.");
    --CURRENT_BUFFER;
    Block block = std::move(BUFFERS[CURRENT_BUFFER]);
    if (!block)
        restore_failure("Error in restore_text:  buffer -> NULL");
    PUTTEXT(SAVE_L[CURRENT_BUFFER], SAVE_T[CURRENT_BUFFER], SAVE_R[CURRENT_BUFFER],
            SAVE_B[CURRENT_BUFFER], block.get());
    block.reset();
    RESTORE_CUR_WINDOW();
    if (stack_watch)
        stack_watch(false, CURRENT_BUFFER);
}

void SAVE_BOX(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    SAVE_TEXT(left, top, right, bottom);
    BOX(left, top, right, bottom);
}

void SAVE_BOX_WINDOW(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    SAVE_BOX(left, top, right, bottom);
    WINDOW(left + 1, top + 1, right - 1, bottom - 1);
}

void RESTORE_BOX()
{
    RESTORE_TEXT();
}

int16_t text_stack_depth()
{
    return CURRENT_BUFFER;
}

void watch_text_stack(TextStackWatch watch)
{
    stack_watch = watch;
}

} // namespace qv
