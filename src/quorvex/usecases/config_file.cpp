// Loading a configuration file, for the editor's Load and the tools.
#include "quorvex/usecases/config_file.h"

#include <cerrno>
#include <cstdint>

#include "platform/dos_files.h"
#include "quorvex/usecases/usecases_internal.h"

namespace qv {

FileResult load_config_file(const char* name, Configuration& config)
{
    FileResult result;
    FileHandle file(usecases_internal::open_for_reading(name, &result));
    if (!file.ok())
        return result;
    result.length = FILELENGTH(file.get());
    if (result.length < 0) {
        result.failure = FileFailure::read_failed;
        result.error = errno;
        return result;
    }
    if (result.length != static_cast<long>(CONFIG_FILE_SIZE)) {
        result.failure = FileFailure::wrong_size;
        return result;
    }
    // Into a scratch copy first, one byte more than a configuration: a file
    // that has grown or shrunk since its length was taken is refused, and a
    // failed read leaves the table as it was.
    uint8_t bytes[CONFIG_FILE_SIZE + 1];
    errno = 0;
    const long got = dos_read(file.get(), bytes, sizeof bytes);
    if (got != static_cast<long>(CONFIG_FILE_SIZE)) {
        result.failure = got > static_cast<long>(CONFIG_FILE_SIZE) ? FileFailure::wrong_size
                                                                   : FileFailure::read_failed;
        result.error = got < 0 ? errno : 0;
        if (got > static_cast<long>(CONFIG_FILE_SIZE))
            result.length = got;
        return result;
    }
    config_from_bytes(config, bytes);
    return result;
}

} // namespace qv
