// Handles and single entries: the existence and permission test, open by
// handle with block reads and writes, the length of an open file, and the
// rename that never replaces and the delete of one entry, each on the entry
// its name resolves to.
#include "platform/dos_files.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform_internal.h"

namespace qv {

using namespace platform_internal;

namespace {

// Opens a regular file without ever blocking on a FIFO or device, then puts
// the handle back into blocking mode.
int open_regular(const char* name, int flags)
{
    const SystemCalls& sys = system_calls();
    const int fd = sys.open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat st;
    if (sys.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        sys.close(fd);
        errno = EACCES;
        return -1;
    }
    sys.make_blocking(fd);
    return fd;
}

// Open for writing: an existing file must be a regular file and not
// read-only; it is truncated only after both tests.
int open_for_writing(const char* given, int access_flags)
{
    const Entry e = resolve(given);
    if (e.failed)
        return -1;
    const char* name = e.path.c_str();
    struct stat st;
    if (system_calls().stat(name, &st) == 0) {
        if (!S_ISREG(st.st_mode) || read_only(name, st)) {
            errno = EACCES;
            return -1;
        }
    }
    forget_listings();
    return open_regular(name, access_flags | O_CREAT | O_TRUNC);
}

} // namespace

int ACCESS(const char* name, int mode)
{
    if (name == nullptr)
        return -1;
    const SystemCalls& sys = system_calls();
    const Entry e = resolve(name);
    if (e.failed)
        return mode == 0 ? 0 : -1; // as after any other error, below
    const std::string& path = e.path;
    struct stat st;
    if (sys.stat(path.c_str(), &st) != 0) {
        // Only a name known to be missing is missing: after any other error
        // (a failing disk) the caller goes on as with an existing file and
        // meets the error where it opens it, instead of taking defaults.
        const bool unknown =
            errno == EIO || errno == EINTR || errno == ENOMEM || errno == EOVERFLOW;
        return mode == 0 && unknown ? 0 : -1;
    }
    if ((mode & 2) && read_only(path.c_str(), st)) {
        errno = EACCES;
        return -1;
    }
    if ((mode & 4) && sys.access(path.c_str(), R_OK) != 0)
        return -1;
    return 0;
}

Target platform_internal::target_of(const Entry& e)
{
    const SystemCalls& sys = system_calls();
    Target t;
    t.name = e.path;
    if (e.failed) {
        t.state = TargetState::unknown;
        t.error = errno;
        return t;
    }
    struct stat st;
    if (!e.exists) {
        const std::string dir = directory_of(e.path);
        const bool found = sys.stat(dir.c_str(), &st) == 0;
        if (found && S_ISDIR(st.st_mode))
            return t; // missing: a new file
        if (found || errno == ENOENT || errno == ENOTDIR) {
            t.state = TargetState::no_folder;
            t.folder = dir;
        } else {
            t.state = TargetState::unknown;
            t.error = errno;
        }
        return t;
    }
    if (sys.stat(e.path.c_str(), &st) != 0) {
        if (e.is_link && (errno == ENOENT || errno == ELOOP))
            return t; // a link that leads nowhere counts as missing: the save decides
        t.state = TargetState::unknown;
        t.error = errno;
        return t;
    }
    if (!S_ISREG(st.st_mode)) {
        t.state = TargetState::not_a_file;
        return t;
    }
    if (const int refusal = write_refusal(e.path.c_str(), st)) {
        // Only a refusal makes a file read-only; any other failure says
        // nothing about the file.
        t.state = refuses_writing(refusal) ? TargetState::read_only : TargetState::unknown;
        t.error = refusal;
        return t;
    }
    t.state = TargetState::writable;
    return t;
}

Target dos_target(const char* name)
{
    return target_of(resolve(name));
}

int dos_open_read(const char* name)
{
    return open_regular(resolve(name).path.c_str(), O_RDONLY);
}

int dos_open_write_trunc(const char* name)
{
    watch("dos_open_write_trunc", name);
    return open_for_writing(name, O_WRONLY);
}

long dos_read(int handle, void* buffer, size_t n)
{
    auto* p = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = system_calls().read(handle, p + got, n - got);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return got > 0 ? static_cast<long>(got) : -1;
        }
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return static_cast<long>(got);
}

long dos_write(int handle, const void* buffer, size_t n)
{
    const auto* p = static_cast<const char*>(buffer);
    size_t put = 0;
    while (put < n) {
        const ssize_t r = system_calls().write(handle, p + put, n - put);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return put > 0 ? static_cast<long>(put) : -1;
        }
        if (r == 0)
            break;
        put += static_cast<size_t>(r);
    }
    return static_cast<long>(put);
}

long FILELENGTH(int handle)
{
    struct stat st;
    if (system_calls().fstat(handle, &st) != 0)
        return -1;
    return static_cast<long>(st.st_size);
}

int dos_close(int handle)
{
    if (handle < 0) {
        errno = EBADF;
        return -1;
    }
    return system_calls().close(handle) == 0 ? 0 : -1;
}

int FileHandle::close()
{
    if (handle_ < 0)
        return 0;
    const int r = dos_close(handle_);
    handle_ = -1;
    return r;
}

int dos_rename(const char* given_from, const char* given_to)
{
    watch("dos_rename", given_from);
    watch("dos_rename", given_to);
    NameScope scope;
    const SystemCalls& sys = system_calls();
    const Entry from = resolve(given_from);
    const Entry to = resolve(given_to);
    if (from.failed || to.failed)
        return -1;
    if (!from.exists) {
        errno = ENOENT;
        return -1;
    }
    // Never onto a name that exists in any case, unless that is the file
    // itself (a change of letter case only).
    if (to.exists && !(from.st.st_ino == to.st.st_ino && from.st.st_dev == to.st.st_dev)) {
        errno = EEXIST;
        return -1;
    }
    forget_listings();
    const char* source = from.path.c_str();
    const char* target = given_to; // the spelling asked for
    if (sys.rename_noreplace(source, target) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    // No atomic no-replace rename here: a second name first (which fails when
    // the target exists), then the old name goes. Both names exist in between,
    // so nothing can be lost.
    if (sys.link(source, target) == 0) {
        if (sys.unlink(source) != 0) {
            const int saved = errno;
            sys.unlink(target);
            errno = saved;
            return -1;
        }
        return 0;
    }
    if (errno == EEXIST)
        return -1;
    // Neither (a FAT stick): the plain rename, the target having been found
    // missing just above.
    struct stat st;
    if (sys.lstat(target, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return sys.rename(source, target) == 0 ? 0 : -1;
}

int dos_delete_file(const char* given)
{
    watch("dos_delete_file", given);
    const SystemCalls& sys = system_calls();
    const Entry e = resolve(given);
    if (e.failed)
        return -1;
    const char* name = e.path.c_str();
    if (!e.exists) {
        errno = ENOENT;
        return -1;
    }
    if (S_ISDIR(e.st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    struct stat target;
    if (sys.stat(name, &target) == 0 && read_only(name, target)) {
        errno = EACCES;
        return -1;
    }
    forget_listings();
    return sys.unlink(name) == 0 ? 0 : -1;
}

} // namespace qv
