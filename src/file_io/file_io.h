// File helpers: the read-only test and two single-file text streams.
#pragma once

#include <cstdint>

// 1 when the file exists and may not be written, otherwise 0.
int16_t EXIST_AND_RO(const char* name);

void SET_WRITE_FILENAME(const char* name);
void WRITE_TO_FILE2(const char* text);
void CLOSE_WRITE_FILE();
void SET_READ_FILENAME(const char* name);
char* READ_STRING_FROM_FILE(char* buffer, int16_t size);
void CLOSE_READ_FILE();
