/*
 * Builds two test-only file operations on the DOS file layer, reporting failure as -1.
 */
#include "support/dos_test_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos_files.h"

namespace qv {

int dos_open_readwrite_trunc(const char* name)
{
    const int handle = dos_open_write_trunc(name);
    if (handle < 0)
        return -1;
    // The same file opened again for both: the layer's handle writes only.
    char path[64];
    // The /proc entry leads to the very file behind the handle, whatever letter case name was
    // given in.
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", handle);
    const int both = ::open(path, O_RDWR | O_CLOEXEC);
    // dos_close may change errno, so the reopening's error is kept across it.
    const int error = errno;
    dos_close(handle);
    errno = error;
    return both;
}

int keep_old_as(const char* name, const char* backup)
{
    FileHandle in(dos_open_read(name));
    if (!in.ok())
        return -1;
    const long size = FILELENGTH(in.get());
    if (size < 0)
        return -1;
    std::string content(static_cast<size_t>(size), '\0');
    // A short read counts as failure, so a partial copy is never saved.
    if (dos_read(in.get(), content.data(), content.size()) != size)
        return -1;
    in.close();
    BackupFailure why = BackupFailure::none;
    return save_with_backup(name, backup, content.data(), content.size(), &why) == SaveResult::ok
               ? 0
               : -1;
}

} // namespace qv
