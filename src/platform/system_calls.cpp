// The system-call table of the file layer: the real calls, and the pointer to
// the table in use.
#include "platform/system_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>

namespace qv {

namespace {

// open is variadic in C, so this fixed three-argument form gives the table a pointer of a plain
// type.
int real_open(const char* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

// The file has no name until link_unnamed gives it one; closed before that, it vanishes with its
// content.
int real_open_unnamed(const char* dir, mode_t mode)
{
    return ::open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

int real_make_blocking(int fd)
{
    // The current flags are read first because F_SETFL replaces the whole set: only O_NONBLOCK may
    // go.
    const int fl = fcntl(fd, F_GETFL);
    return fl < 0 ? -1 : fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

int real_access(const char* path, int mode)
{
    // Plain access() would ask for the real ids; AT_EACCESS asks for the ids that a later open
    // uses.
    return faccessat(AT_FDCWD, path, mode, AT_EACCESS);
}

int real_rename_noreplace(const char* from, const char* to)
{
    // When the target exists, the kernel refuses with EEXIST in one step, so no separate existence
    // check can be overtaken by another process.
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int real_link(const char* from, const char* to)
{
    return linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

int real_link_unnamed(int fd, const char* to)
{
    char proc_path[64];
    // The /proc entry is a symbolic link to the open file, which AT_SYMLINK_FOLLOW resolves; this
    // needs /proc mounted.
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, proc_path, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

int real_list_directory(const char* dir, std::vector<std::string>* names)
{
    DIR* d = opendir(dir);
    if (!d)
        return -1;
    names->clear();
    // readdir returns null both at the end and on an error, and only a changed errno tells them
    // apart.
    errno = 0;
    while (struct dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        names->emplace_back(n);
    }
    // Saved because closedir may change errno.
    const int error = errno;
    closedir(d);
    errno = error;
    return error == 0 ? 0 : -1;
}

int real_real_path(const char* path, std::string* real)
{
    char* r = ::realpath(path, nullptr);
    if (!r)
        return -1;
    *real = r;
    std::free(r);
    return 0;
}

// A save holds its folder's lock for milliseconds; one on a slow disk for
// longer. Ten seconds of waiting covers that; a lock held longer is reported.
int real_lock_folder(int fd)
{
    // 1000 tries with pauses of 10 ms make the ten seconds; an interrupted try counts too, but
    // without a pause.
    constexpr int tries = 1000;
    for (int i = 0; i < tries; ++i) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return -1;
        const struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    errno = EBUSY;
    return -1;
}

int real_read_link(const char* path, std::string* text)
{
    char buffer[4096];
    const ssize_t n = ::readlink(path, buffer, sizeof buffer);
    if (n < 0)
        return -1;
    // readlink writes no terminating NUL, so the length must come from n.
    text->assign(buffer, static_cast<size_t>(n));
    return 0;
}

// The order must follow the members of SystemCalls: stat and lstat, for instance, share a type, so
// swapping them would still compile.
const SystemCalls real_calls = {
    real_open,
    real_open_unnamed,
    ::read,
    ::write,
    ::fsync,
    ::close,
    ::fstat,
    ::fchmod,
    ::fchown,
    real_make_blocking,
    ::stat,
    ::lstat,
    real_access,
    ::rename,
    real_rename_noreplace,
    real_link,
    real_link_unnamed,
    ::unlink,
    real_list_directory,
    real_real_path,
    ::chdir,
    real_lock_folder,
    real_read_link,
};

// The pointer itself is volatile, so every call of system_calls() reads it afresh.
const SystemCalls* volatile current = &real_calls;

} // namespace

const SystemCalls& system_calls()
{
    return *current;
}

const SystemCalls& real_system_calls()
{
    return real_calls;
}

void use_system_calls(const SystemCalls* table)
{
    current = table ? table : &real_calls;
}

} // namespace qv
