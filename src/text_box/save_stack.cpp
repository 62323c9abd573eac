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

struct BlockDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
// One saved rectangle of the screen, as the console's GETTEXT fills it.
using Block = std::unique_ptr<uint8_t[], BlockDeleter>;

constexpr int16_t TEXT_SLOTS = 20; // of which at most 19 are ever in use

// What the screen save stack remembers. A fresh value is the start state: the
// stack empty, no block held, no watch.
struct SaveStackState {
    std::array<Block, TEXT_SLOTS> BUFFERS;
    std::array<int16_t, TEXT_SLOTS> SAVE_L{};
    std::array<int16_t, TEXT_SLOTS> SAVE_T{};
    std::array<int16_t, TEXT_SLOTS> SAVE_R{};
    std::array<int16_t, TEXT_SLOTS> SAVE_B{};
    TextStackWatch stack_watch = nullptr;
    int16_t CURRENT_BUFFER = 0;
};
SaveStackState state;

[[noreturn]] void restore_failure(const char* message)
{
    ERROR_BOX(message, 0, 0);
    console_fatal(message, false);
}

} // namespace

void text_box_internal::save_stack_reset()
{
    state = SaveStackState{};
}

void SAVE_TEXT(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    if (state.stack_watch)
        state.stack_watch(true, state.CURRENT_BUFFER);
    SAVE_CUR_WINDOW();
    if (state.CURRENT_BUFFER >= TEXT_SLOTS - 1) {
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
    state.BUFFERS[state.CURRENT_BUFFER] = std::move(block);
    state.SAVE_L[state.CURRENT_BUFFER] = left;
    state.SAVE_T[state.CURRENT_BUFFER] = top;
    state.SAVE_R[state.CURRENT_BUFFER] = right;
    state.SAVE_B[state.CURRENT_BUFFER] = bottom;
    ++state.CURRENT_BUFFER;
}

void RESTORE_TEXT()
{
    if (state.CURRENT_BUFFER <= 0)
        restore_failure("Error in restore_text:  no more buffers to restore.");
    --state.CURRENT_BUFFER;
    Block block = std::move(state.BUFFERS[state.CURRENT_BUFFER]);
    if (!block)
        restore_failure("Error in restore_text:  buffer -> NULL");
    PUTTEXT(state.SAVE_L[state.CURRENT_BUFFER], state.SAVE_T[state.CURRENT_BUFFER],
            state.SAVE_R[state.CURRENT_BUFFER], state.SAVE_B[state.CURRENT_BUFFER], block.get());
    block.reset();
    RESTORE_CUR_WINDOW();
    if (state.stack_watch)
        state.stack_watch(false, state.CURRENT_BUFFER);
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
    return state.CURRENT_BUFFER;
}

void watch_text_stack(TextStackWatch watch)
{
    state.stack_watch = watch;
}

} // namespace qv
