// File helpers: the read-only test and two single-file text streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace qv {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Stream = std::unique_ptr<std::FILE, FileCloser>;

constexpr size_t STREAM_NAME_SIZE = 20; // at most 19 characters and a NUL

// Both streams closed and given their first names again, as at the start;
// test support calls it between runs of the program in one process.
void file_io_reset();

// 1 when the file exists and may not be written, otherwise 0.
int16_t EXIST_AND_RO(const char* name);

void SET_WRITE_FILENAME(const char* name);
void WRITE_TO_FILE2(const char* text);
void CLOSE_WRITE_FILE();
void SET_READ_FILENAME(const char* name);
char* READ_STRING_FROM_FILE(char* buffer, int16_t size);
void CLOSE_READ_FILE();

} // namespace qv
