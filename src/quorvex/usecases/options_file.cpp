// Reading an options file, for the editor's start-up and the tools.
#include "quorvex/usecases/options_file.h"

#include <cerrno>
#include <cstdint>

#include "platform/dos_files.h"
#include "quorvex/usecases/usecases_internal.h"

namespace qv {

// Reads into a local buffer and decodes into options only once the read has succeeded.
FileResult read_options_file(const char* name, OptionSet& options)
{
    FileResult result;
    FileHandle file(usecases_internal::open_for_reading(name, &result));
    if (!file.ok())
        return result;
    result.length = FILELENGTH(file.get());
    uint8_t bytes[OPTIONS_FILE_SIZE] = {};
    errno = 0;
    const long got = dos_read(file.get(), bytes, sizeof bytes);
    // An empty file gives 0 here, which is no failure.
    if (got < 0) {
        result.failure = FileFailure::read_failed;
        result.error = errno;
        return result;
    }
    // Passing the count keeps the buffer's zero fill out of words the file lacks: 4 bytes read
    // replace two words and leave four.
    options_from_bytes(options, bytes, static_cast<size_t>(got));
    return result;
}

} // namespace qv
