// The same-entry check shared by the use cases and the tools, and the
// opening of a file that the reading use cases share.
#include "quorvex/usecases/file_result.h"

#include <cerrno>

#include "platform/dos_files.h"
#include "platform/file_pair.h"
#include "quorvex/usecases/usecases_internal.h"

namespace qv {

bool same_entry(const std::string& a, const std::string& b)
{
    // Each name is first turned into the entry it means, as every operation
    // of the file layer does; the check then compares the files themselves.
    const std::string on_disk_a = dos_name_on_disk(a.c_str());
    const std::string on_disk_b = dos_name_on_disk(b.c_str());
    return same_file(on_disk_a.c_str(), on_disk_b.c_str());
}

int usecases_internal::open_for_reading(const char* name, FileResult* result)
{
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
