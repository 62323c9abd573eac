// File helpers: the read-only test that guards every overwrite, and two
// single-file text streams opened on first use - one written piece by piece,
// one read line by line. The streams keep the text-file convention of the
// original system: a line end is stored as carriage return and line feed, and
// read back as a line feed alone.
#include "file_io/file_io.h"

#include <cstdio>
#include <memory>

#include "console/console.h"
#include "platform/dos_files.h"

namespace qv {

FileIoState file_io_state;

namespace {

// Members of the module's state object, by their own names.
constexpr auto& FILENAME = file_io_state.FILENAME;
constexpr auto& INITIALIZED = file_io_state.INITIALIZED;
constexpr auto& FILEPTR2 = file_io_state.FILEPTR2;
constexpr auto& LOCAL_READ_FILENAME = file_io_state.LOCAL_READ_FILENAME;
constexpr auto& LOCAL_READ_INITIALIZED = file_io_state.LOCAL_READ_INITIALIZED;
constexpr auto& READ_FILEPTR2 = file_io_state.READ_FILEPTR2;

// Opens through the file layer so that a read-only file is refused (also for
// root) and a FIFO or directory of that name never blocks or is written.
Stream open_stream(const char* name, bool for_writing)
{
    int fd = for_writing ? dos_open_write_trunc(name) : dos_open_read(name);
    if (fd < 0)
        return nullptr;
    std::FILE* f = fdopen(fd, for_writing ? "wb" : "rb");
    if (!f) {
        dos_close(fd);
        return nullptr;
    }
    return Stream(f);
}

} // namespace

int16_t EXIST_AND_RO(const char* name)
{
    // Only a file that is there and refuses writing: a missing file, or one
    // whose state cannot be learnt (a failing disk), is not read-only.
    return dos_target(name).state == TargetState::read_only ? 1 : 0;
}

void SET_WRITE_FILENAME(const char* name)
{
    CLOSE_WRITE_FILE();
    std::snprintf(FILENAME, sizeof FILENAME, "%s", name);
}

void WRITE_TO_FILE2(const char* text)
{
    if (!INITIALIZED) {
        FILEPTR2 = open_stream(FILENAME, true);
        if (!FILEPTR2) {
            CPUTS("\nError Opening File for Writing.");
            return;
        }
        INITIALIZED = 1;
    }
    for (const char* p = text; *p; ++p) {
        if (*p == '\n')
            std::fputc('\r', FILEPTR2.get());
        std::fputc(*p, FILEPTR2.get());
    }
}

void CLOSE_WRITE_FILE()
{
    if (!INITIALIZED)
        return;
    FILEPTR2.reset();
    INITIALIZED = 0;
}

void SET_READ_FILENAME(const char* name)
{
    CLOSE_READ_FILE();
    std::snprintf(LOCAL_READ_FILENAME, sizeof LOCAL_READ_FILENAME, "%s", name);
}

char* READ_STRING_FROM_FILE(char* buffer, int16_t size)
{
    if (!LOCAL_READ_INITIALIZED) {
        READ_FILEPTR2 = open_stream(LOCAL_READ_FILENAME, false);
        if (!READ_FILEPTR2) {
            CPUTS("\nError Opening File for Reading.");
            return nullptr;
        }
        LOCAL_READ_INITIALIZED = 1;
    }
    // A buffer without room for one character and the NUL can never make
    // progress; it reads nothing.
    if (buffer == nullptr || size < 2)
        return nullptr;

    std::FILE* f = READ_FILEPTR2.get();
    int16_t n = 0;
    while (n < size - 1) {
        int c = std::fgetc(f);
        if (c == EOF)
            break;
        if (c == '\r') {
            int next = std::fgetc(f);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, f);
            }
        }
        buffer[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (n == 0)
        return nullptr; // end of the file
    buffer[n] = '\0';
    return buffer;
}

void CLOSE_READ_FILE()
{
    if (!LOCAL_READ_INITIALIZED)
        return;
    READ_FILEPTR2.reset();
    LOCAL_READ_INITIALIZED = 0;
}

} // namespace qv
