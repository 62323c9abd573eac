// String helpers shared by the screens and the toolkit.

#include "strings/str_helpers.h"

#include <cstring>

#include "console/console.h"

namespace qv {

namespace {

// What the string helpers remember: the buffer behind STRING_OF_CHAR,
// replaced on every call.
struct StringsState {
    HeapString string_buffer;
};
StringsState state;

} // namespace

void str_helpers_reset()
{
    state = StringsState{};
}

char* MALLOC_STRING(char** slot, const char* src)
{
    const size_t length = std::strlen(src);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) {
        static const char message[] =
            "\n\rError in malloc in function malloc_string - out of memory?\n\r";
        CPUTS(message);
        console_fatal(message, false);
    }
    std::memcpy(copy, src, length + 1);
    *slot = copy;
    return copy;
}

char* STRING_OF_CHAR(char c, int16_t count)
{
    // A negative count would write in front of the buffer: it gives an empty
    // string instead.
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    state.string_buffer.reset();
    state.string_buffer.reset(static_cast<char*>(std::malloc(n + 1)));
    if (!state.string_buffer)
        console_fatal("Error in malloc in function string_of_char - aborting", false);
    std::memset(state.string_buffer.get(), static_cast<unsigned char>(c), n);
    state.string_buffer.get()[n] = '\0';
    return state.string_buffer.get();
}

// Centres s on the cursor's row; the extra column of an odd difference goes to
// the right. A string wider than the window starts at its left edge.
void CENTER_STRING(const char* s)
{
    TextInfo info{};
    GETTEXTINFO(&info);
    const int width = info.winright - info.winleft + 1;
    const int length = static_cast<int>(std::strlen(s));
    CPRINTF("\r");
    if (length <= width)
        GOTOXY((width - length) / 2 + 1, WHEREY());
    CPUTS(s);
}

char* STRCAT_CHAR(char* s, char c)
{
    const char one[2] = {c, '\0'};
    return std::strcat(s, one);
}

} // namespace qv
