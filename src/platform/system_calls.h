// The table of the calls the file layer makes to the system: the real ones
// unless another table has been put in their place. Every function of the layer goes through system_calls(), so a
// table that fails, interrupts or records calls sees all of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace qv {

struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*open_unnamed)(const char* dir, mode_t mode); // a file without a name (O_TMPFILE)
    ssize_t (*read)(int fd, void* buffer, size_t n);
    ssize_t (*write)(int fd, const void* buffer, size_t n);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*fstat)(int fd, struct stat* st);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t uid, gid_t gid);
    int (*make_blocking)(int fd);
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*access)(const char* path, int mode);                 // with the effective ids
    int (*rename)(const char* from, const char* to);           // replaces to atomically
    int (*rename_noreplace)(const char* from, const char* to); // never replaces to
    int (*link)(const char* from, const char* to);             // follows a symbolic link
    int (*link_unnamed)(int fd, const char* to);               // names an unnamed file
    int (*unlink)(const char* path);
    // The names of a folder's entries, "." and ".." left out: one pass.
    int (*list_directory)(const char* dir, std::vector<std::string>* names);
    int (*real_path)(const char* path, std::string* real);
    int (*chdir)(const char* path);
    // Takes the lock of a folder opened as fd, held until fd is closed (or the
    // process ends), waiting a bounded time while another process holds it:
    // 0, or -1 with EBUSY (still held by another) or why it cannot be locked.
    int (*lock_folder)(int fd);
    // The text of a symbolic link, as readlink gives it.
    int (*read_link)(const char* path, std::string* text);
};

// The table in use.
const SystemCalls& system_calls();
// The real calls.
const SystemCalls& real_system_calls();
// Puts table in place of the real calls (nullptr: the real ones again). The
// table must outlive its use; its functions may be called from a signal
// handler that rolls back a save in progress.
void use_system_calls(const SystemCalls* table);

} // namespace qv
