// String helpers shared by the screens and the toolkit.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace qv {

// Heap copy of src (length + 1 bytes), stored in *slot and returned. The caller
// owns it and releases it with std::free (or holds it in a HeapString).
char* MALLOC_STRING(char** slot, const char* src);
// count copies of c and a NUL in the module's buffer, valid until the next call.
char* STRING_OF_CHAR(char c, int16_t count);
// Prints s centred on the cursor's row of the active window.
void CENTER_STRING(const char* s);
char* STRCAT_CHAR(char* s, char c);

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using HeapString = std::unique_ptr<char, FreeDeleter>;

// The buffer of STRING_OF_CHAR released, as at the start; test support calls
// it between runs of the program in one process.
void str_helpers_reset();

} // namespace qv
