// The opening of a file that the reading use cases share.
#include "quorvex/usecases/file_result.h"

#include <cerrno>

#include "platform/dos_files.h"
#include "quorvex/usecases/usecases_internal.h"

namespace qv {

int usecases_internal::open_for_reading(const char* name, FileResult* result)
{
    // One pass over the folder for the name, its check and its opening (the
    // options file at every start, in a folder of perhaps thousands of
    // configurations).
    NameScope scope;
    result->name = dos_name_on_disk(name);
    if (ACCESS(result->name.c_str(), 0) != 0) {
        result->failure = FileFailure::missing;
        result->error = ENOENT;
        return -1;
    }
    errno = 0;
    const int handle = dos_open_read(result->name.c_str());
    if (handle < 0) {
        result->failure = FileFailure::not_openable;
        result->error = errno;
    }
    return handle;
}

} // namespace qv
