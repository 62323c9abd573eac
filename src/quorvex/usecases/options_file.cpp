// Reading an options file, for the editor's start-up and the tools.
#include "quorvex/usecases/options_file.h"

#include <cerrno>
#include <cstdint>

#include "platform/dos_files.h"

FileResult READ_OPTIONS_FILE(const char* name, OptionSet& options)
{
    FileResult result;
    result.name = DOS_NAME_ON_DISK(name);
    if (ACCESS(result.name.c_str(), 0) != 0) {
        result.failure = FileFailure::missing;
        result.error = ENOENT;
        return result;
    }
    errno = 0;
    FileHandle file(DOS_OPEN_READ(result.name.c_str()));
    if (!file.ok()) {
        result.failure = FileFailure::not_openable;
        result.error = errno;
        return result;
    }
    result.length = FILELENGTH(file.get());
    uint8_t bytes[OPTIONS_FILE_SIZE] = {};
    errno = 0;
    const long got = DOS_READ(file.get(), bytes, sizeof bytes);
    if (got < 0) {
        result.failure = FileFailure::read_failed;
        result.error = errno;
        return result;
    }
    OPTIONS_FROM_BYTES(options, bytes, static_cast<size_t>(got));
    return result;
}
