// A library to preload into any program (LD_PRELOAD) that makes every folder
// behave as a FAT stick does for the calls that matter to saving: no hard
// links (link, linkat: EPERM), no files without a name (open with O_TMPFILE:
// EOPNOTSUPP) and no renames that refuse to replace (renameat2 with
// RENAME_NOREPLACE: EINVAL). Everything else goes to the C library. Used by
// the stress run of several saves at once (bench/save_stress.sh).
#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

// Finds the definition that comes after this library in the search order, normally the C
// library's. Calling open or renameat2 by name here would come straight back into the shim.
template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared. A plain non-zero test
// would also refuse an ordinary open of a folder.
bool is_unnamed(int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE;
}

// The caller passes a mode only when a file may be created. Reading an argument that was not
// passed is undefined, so other opens get 0, which the real call ignores.
mode_t mode_of(int flags, va_list args)
{
    return (flags & O_CREAT) || is_unnamed(flags) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

// C linkage keeps the symbol name plain, which is what lets the preloaded definition take the
// place of the library's. The paths are not looked at, so even a missing source gives EPERM.
int link(const char*, const char*)
{
    errno = EPERM;
    return -1;
}

int linkat(int, const char*, int, const char*, int)
{
    errno = EPERM;
    return -1;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags)
{
    // Refused before the paths are looked at, so the answer is EINVAL even when the target is
    // free. Other flags, and a plain replacing rename with flags 0, go on to the real call.
    if (flags & RENAME_NOREPLACE) {
        errno = EINVAL;
        return -1;
    }
    using Fn = int (*)(int, const char*, int, const char*, unsigned);
    // Looked up once, at the first call that gets this far.
    static const Fn real = next<Fn>("renameat2");
    return real(from_dir, from, to_dir, to, flags);
}

// Defines one variadic open function. #NAME turns the macro argument into the symbol to look up,
// so QV_OPEN_SHIM(open64) forwards to the real open64. The mode is passed on in every case, as 0
// when the caller gave none.
#define QV_OPEN_SHIM(NAME)                                                                         \
    int NAME(const char* path, int flags, ...)                                                     \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        const mode_t mode = mode_of(flags, args);                                                  \
        va_end(args);                                                                              \
        if (is_unnamed(flags)) {                                                                   \
            errno = EOPNOTSUPP;                                                                    \
            return -1;                                                                             \
        }                                                                                          \
        using Fn = int (*)(const char*, int, ...);                                                 \
        static const Fn real = next<Fn>(#NAME);                                                    \
        return real(path, flags, mode);                                                            \
    }

// The same with a leading folder descriptor, which is handed on unchanged.
#define QV_OPENAT_SHIM(NAME)                                                                       \
    int NAME(int dir, const char* path, int flags, ...)                                            \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        const mode_t mode = mode_of(flags, args);                                                  \
        va_end(args);                                                                              \
        if (is_unnamed(flags)) {                                                                   \
            errno = EOPNOTSUPP;                                                                    \
            return -1;                                                                             \
        }                                                                                          \
        using Fn = int (*)(int, const char*, int, ...);                                            \
        static const Fn real = next<Fn>(#NAME);                                                    \
        return real(dir, path, flags, mode);                                                       \
    }

// The 64-bit names are symbols of their own, and a program built for large files may call them
// instead, so they need the same treatment.
QV_OPEN_SHIM(open)
QV_OPEN_SHIM(open64)
QV_OPENAT_SHIM(openat)
QV_OPENAT_SHIM(openat64)
}
