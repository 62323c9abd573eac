// File helpers: the read-only test that guards every overwrite, and two
// single-file text streams opened on first use - one written piece by piece,
// one read line by line. The streams keep the DOS convention of text files: a
// line end is stored as carriage return and line feed, and read back as a line
// feed alone.
#include "file_io/file_io.h"

#include <cstdio>
#include <memory>

#include "console/console.h"
#include "platform/dos_files.h"

namespace qv {

namespace {

// What the file helpers remember: the two streams, their names and whether
// each is open. A fresh value has both closed with their first names.
struct FileIoState {
    // Write stream.
    char FILENAME[STREAM_NAME_SIZE] = "ERROR.LOG";
    int16_t INITIALIZED = 0;
    Stream FILEPTR2;
    // Read stream.
    char LOCAL_READ_FILENAME[STREAM_NAME_SIZE] = "AUTOEXEC.BAT";
    int16_t LOCAL_READ_INITIALIZED = 0;
    Stream READ_FILEPTR2;
};
FileIoState state;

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

void file_io_reset()
{
    state = FileIoState{};
}

int16_t EXIST_AND_RO(const char* name)
{
    // Only a file that is there and refuses writing: a missing file, or one
    // whose state cannot be learnt (a failing disk), is not read-only.
    return dos_target(name).state == TargetState::read_only ? 1 : 0;
}

void SET_WRITE_FILENAME(const char* name)
{
    CLOSE_WRITE_FILE();
    std::snprintf(state.FILENAME, sizeof state.FILENAME, "%s", name);
}

void WRITE_TO_FILE2(const char* text)
{
    if (!state.INITIALIZED) {
        state.FILEPTR2 = open_stream(state.FILENAME, true);
        if (!state.FILEPTR2) {
            CPUTS("\nError Opening File for Writing.");
            return;
        }
        state.INITIALIZED = 1;
    }
    for (const char* p = text; *p; ++p) {
        if (*p == '\n')
            std::fputc('\r', state.FILEPTR2.get());
        std::fputc(*p, state.FILEPTR2.get());
    }
}

void CLOSE_WRITE_FILE()
{
    if (!state.INITIALIZED)
        return;
    state.FILEPTR2.reset();
    state.INITIALIZED = 0;
}

void SET_READ_FILENAME(const char* name)
{
    CLOSE_READ_FILE();
    std::snprintf(state.LOCAL_READ_FILENAME, sizeof state.LOCAL_READ_FILENAME, "%s", name);
}

char* READ_STRING_FROM_FILE(char* buffer, int16_t size)
{
    if (!state.LOCAL_READ_INITIALIZED) {
        state.READ_FILEPTR2 = open_stream(state.LOCAL_READ_FILENAME, false);
        if (!state.READ_FILEPTR2) {
            CPUTS("\nError Opening File for Reading.");
            return nullptr;
        }
        state.LOCAL_READ_INITIALIZED = 1;
    }
    // A buffer without room for one character and the NUL can never make
    // progress; it reads nothing.
    if (buffer == nullptr || size < 2)
        return nullptr;

    std::FILE* f = state.READ_FILEPTR2.get();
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
    if (!state.LOCAL_READ_INITIALIZED)
        return;
    state.READ_FILEPTR2.reset();
    state.LOCAL_READ_INITIALIZED = 0;
}

} // namespace qv
