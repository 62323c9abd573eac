// The same-entry check shared by the use cases and the tools.
#include "quorvex/usecases/file_result.h"

#include "platform/dos_files.h"
#include "platform/file_pair.h"

bool SAME_ENTRY(const std::string& a, const std::string& b)
{
    // Each name is first turned into the entry it means, as every operation
    // of the file layer does; the check then compares the files themselves.
    const std::string on_disk_a = DOS_NAME_ON_DISK(a.c_str());
    const std::string on_disk_b = DOS_NAME_ON_DISK(b.c_str());
    return SAME_FILE(on_disk_a.c_str(), on_disk_b.c_str());
}
