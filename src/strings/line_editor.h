// The one-line text field: typed in place at the cursor of the active window.
// Every entry point returns the accepted length on Enter, -1 on Esc.
#pragma once

#include <cstdint>

namespace qv {

int16_t EDIT_STRING_SPACE(char* buffer, int16_t maxlen, int16_t no_spaces, unsigned char first_key,
                          int16_t first_extended);
int16_t GET_WORD(char* buffer, int16_t maxlen);
int16_t GET_STRING(char* buffer, int16_t maxlen);
int16_t GET_WORD_TOUPPER(char* buffer, int16_t maxlen);
int16_t GET_STRING_TOUPPER(char* buffer, int16_t maxlen);
int16_t EDIT_WORD_OR_STRING(char* buffer, int16_t maxlen, int16_t no_spaces);
int16_t EDIT_WORD(char* buffer, int16_t maxlen);
int16_t EDIT_STRING(char* buffer, int16_t maxlen);

} // namespace qv
