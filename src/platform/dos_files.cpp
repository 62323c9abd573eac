// DOS file semantics on POSIX. The program was written for a file system with
// a read-only attribute, case-blind names and a directory search that hands
// out ordinary files one by one; this module gives it exactly that and nothing
// more, so that the layers above never see a POSIX detail.

#include "platform/dos_files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long fail_writes_budget = -1;    // bytes the layer may still write; < 0 = no limit
std::string fail_open_read_name; // open for reading of this name fails
bool fail_open_read_on = false;
bool force_rename_fallback = false;
bool force_named_temp = false; // act as on a file system without O_TMPFILE
int inject_eintr = 0;          // reads and writes still to fail with EINTR
bool record_syncs = false;
std::vector<std::string> sync_record; // what the whole-file save made durable, in order
unsigned sync_delay_ms = 0;           // a slow disk: each fsync of a save waits this long
PlatformNameWatch name_watch = nullptr;
std::string confine_root; // CHANGE_DIR stays at or below it; empty = anywhere

void watch(const char* function, const char* name)
{
    if (name_watch)
        name_watch(function, name);
}

// The hidden temporary file of a save in progress, named beside its target:
// kept in a fixed buffer so that a signal handler can remove it with unlink()
// alone. Changed only with the signals blocked, so a handler always sees a
// whole name or none.
char pending_temp[4096];
volatile sig_atomic_t pending_temp_set = 0;

std::string on_disk(const char* name);

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_ignoring_case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (upper(*a) != upper(*b))
            return false;
    }
    return *a == *b;
}

// The read-only attribute of an existing file: no write permission bit at
// all, or the system would refuse this process write access. The first test
// matters for root, to whom access() grants writing regardless of the bits.
bool read_only(const char* name, const struct stat& st)
{
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0;
}

// One injected interruption, as a signal arriving during the call would give.
bool interrupted()
{
    if (inject_eintr <= 0)
        return false;
    --inject_eintr;
    errno = EINTR;
    return true;
}

ssize_t checked_read(int fd, void* buffer, size_t n)
{
    if (interrupted())
        return -1;
    return ::read(fd, buffer, n);
}

// Writes through the fault-injection budget.
ssize_t limited_write(int fd, const void* buffer, size_t n)
{
    if (interrupted())
        return -1;
    if (fail_writes_budget >= 0) {
        if (fail_writes_budget == 0) {
            errno = ENOSPC;
            return -1;
        }
        n = std::min(n, static_cast<size_t>(fail_writes_budget));
    }
    ssize_t r = ::write(fd, buffer, n);
    if (r > 0 && fail_writes_budget >= 0)
        fail_writes_budget -= r;
    return r;
}

// Writes all n bytes; false on any failure.
bool write_all(int fd, const void* buffer, size_t n)
{
    return DOS_WRITE(fd, buffer, n) == static_cast<long>(n);
}

// Opens a regular file without ever blocking on a FIFO or device, then puts
// the handle back into blocking mode.
int open_regular(const char* name, int flags)
{
    int fd = ::open(name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0)
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

// Open for writing: an existing file must be a regular file and not
// read-only; it is truncated only after both tests.
int open_for_writing(const char* given, int access_flags)
{
    const std::string path = on_disk(given);
    const char* name = path.c_str();
    struct stat st;
    if (stat(name, &st) == 0) {
        if (!S_ISREG(st.st_mode) || read_only(name, st)) {
            errno = EACCES;
            return -1;
        }
    }
    return open_regular(name, access_flags | O_CREAT | O_TRUNC);
}

std::string directory_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(const std::string& dir, const std::string& name)
{
    if (dir == ".")
        return name;
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

// Case-insensitive, then byte order: a stable order whatever the directory
// order of the file system.
bool name_before(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char ua = upper(a[i]), ub = upper(b[i]);
        if (ua != ub) {
            return static_cast<unsigned char>(ua) < static_cast<unsigned char>(ub);
        }
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// The name as it stands on disk, as the original case-blind file system would
// find it: the name itself when an entry of exactly that name exists, or when
// none exists in any case; otherwise the entry of its directory whose name
// equals it without regard to case (the first in the search's order when there
// are several).
std::string on_disk(const char* name)
{
    struct stat st;
    std::string path = name ? name : "";
    if (path.empty() || lstat(path.c_str(), &st) == 0)
        return path;
    const std::string dir = directory_of(path);
    const std::string leaf = base_of(path);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return path;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return path;
    std::string best;
    while (struct dirent* e = readdir(d)) {
        if (!same_ignoring_case(e->d_name, leaf.c_str()))
            continue;
        if (best.empty() || name_before(e->d_name, best))
            best = e->d_name;
    }
    closedir(d);
    if (best.empty())
        return path;
    return dir == "." && path.find('/') == std::string::npos ? best : join(dir, best);
}

bool exists_in_any_case(const char* name)
{
    struct stat st;
    return lstat(on_disk(name).c_str(), &st) == 0;
}

// All signals held back for the few calls that create, name or remove the
// pending temporary file, so that a handler sees either no such file or its
// whole name.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &old_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

void set_pending(const std::string& path)
{
    std::snprintf(pending_temp, sizeof pending_temp, "%s", path.c_str());
    pending_temp_set = 1;
}

void note_sync(const std::string& what)
{
    if (record_syncs)
        sync_record.push_back(what);
}

// fsync, retried when a signal interrupts it, after the injected delay of a
// slow disk; noted in the record under what.
bool sync_to_disk(int fd, const std::string& what)
{
    if (sync_delay_ms > 0) {
        timespec left{static_cast<time_t>(sync_delay_ms / 1000),
                      static_cast<long>(sync_delay_ms % 1000) * 1000000L};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
    while (fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    note_sync(what);
    return true;
}

// A name for the temporary file beside the target: ".NAME.CFG.XXXXXX", hidden
// from the directory search.
std::string temp_name_for(const std::string& dir, const std::string& leaf)
{
    static unsigned long state = 0;
    if (state == 0)
        state = static_cast<unsigned long>(time(nullptr)) ^
                (static_cast<unsigned long>(getpid()) << 16) ^ 0x9E3779B9UL;
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%06lX", state & 0xFFFFFFUL);
    std::string temp_leaf = ".";
    temp_leaf += leaf;
    temp_leaf += suffix;
    return join(dir, temp_leaf);
}

// Creates the named temporary file (and records it as pending); -1 on error.
int create_named_temp(const std::string& dir, const std::string& leaf, std::string* temp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = temp_name_for(dir, leaf);
        SignalsHeld held;
        const int fd =
            ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            set_pending(*temp);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Gives the unnamed file of fd the name of a fresh temporary file beside the
// target (recorded as pending); false when this system cannot.
bool name_unnamed_temp(int fd, const std::string& dir, const std::string& leaf, std::string* temp)
{
    char proc_path[64];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = temp_name_for(dir, leaf);
        SignalsHeld held;
        if (linkat(AT_FDCWD, proc_path, AT_FDCWD, temp->c_str(), AT_SYMLINK_FOLLOW) == 0) {
            set_pending(*temp);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void remove_pending(const std::string& temp)
{
    SignalsHeld held;
    unlink(temp.c_str());
    pending_temp_set = 0;
}

// Delivers the next match that is still a regular file.
int deliver_next(FindData* data)
{
    while (data->next < data->matches.size()) {
        const std::string& name = data->matches[data->next++];
        struct stat st;
        if (stat(join(data->directory, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        std::snprintf(data->name, sizeof data->name, "%s", name.c_str());
        data->size = static_cast<long>(st.st_size);
        return 0;
    }
    data->name[0] = '\0';
    data->size = 0;
    errno = ENOENT;
    return -1;
}

// The one directory entry of dir whose name equals component without regard
// to case and which is a directory; empty when there is none or more than one.
std::string find_directory_ignoring_case(const std::string& dir, const std::string& component)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return {};
    std::string found;
    int count = 0;
    while (struct dirent* e = readdir(d)) {
        if (!same_ignoring_case(e->d_name, component.c_str()))
            continue;
        struct stat st;
        if (stat(join(dir, e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            found = e->d_name;
            ++count;
        }
    }
    closedir(d);
    return count == 1 ? found : std::string{};
}

} // namespace

int ACCESS(const char* name, int mode)
{
    struct stat st;
    if (name == nullptr)
        return -1;
    const std::string path = on_disk(name);
    if (stat(path.c_str(), &st) != 0)
        return -1;
    if ((mode & 2) && read_only(path.c_str(), st)) {
        errno = EACCES;
        return -1;
    }
    if ((mode & 4) && faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        return -1;
    return 0;
}

int DOS_OPEN_READ(const char* name)
{
    if (fail_open_read_on && fail_open_read_name == name) {
        errno = EACCES;
        return -1;
    }
    return open_regular(on_disk(name).c_str(), O_RDONLY);
}

int DOS_OPEN_WRITE_TRUNC(const char* name)
{
    watch("DOS_OPEN_WRITE_TRUNC", name);
    return open_for_writing(name, O_WRONLY);
}

int DOS_OPEN_READWRITE_TRUNC(const char* name)
{
    watch("DOS_OPEN_READWRITE_TRUNC", name);
    return open_for_writing(name, O_RDWR);
}

long DOS_READ(int handle, void* buffer, size_t n)
{
    auto* p = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < n) {
        ssize_t r = checked_read(handle, p + got, n - got);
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

long DOS_WRITE(int handle, const void* buffer, size_t n)
{
    const auto* p = static_cast<const char*>(buffer);
    size_t put = 0;
    while (put < n) {
        ssize_t r = limited_write(handle, p + put, n - put);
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
    if (fstat(handle, &st) != 0)
        return -1;
    return static_cast<long>(st.st_size);
}

int DOS_CLOSE(int handle)
{
    if (handle < 0) {
        errno = EBADF;
        return -1;
    }
    return ::close(handle) == 0 ? 0 : -1;
}

int FileHandle::close()
{
    if (handle_ < 0)
        return 0;
    int r = DOS_CLOSE(handle_);
    handle_ = -1;
    return r;
}

int DOS_RENAME(const char* given_from, const char* to)
{
    watch("DOS_RENAME", given_from);
    watch("DOS_RENAME", to);
    const std::string from_path = on_disk(given_from);
    const char* from = from_path.c_str();
    // Never onto a name that exists in another case either, unless that is
    // the file itself (a change of case only).
    const std::string to_path = on_disk(to);
    struct stat to_st, from_st;
    if (to_path != to && lstat(to_path.c_str(), &to_st) == 0 &&
        !(lstat(from, &from_st) == 0 && from_st.st_ino == to_st.st_ino &&
          from_st.st_dev == to_st.st_dev)) {
        errno = EEXIST;
        return -1;
    }
    if (!force_rename_fallback) {
        if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return -1;
    }
    // No atomic no-replace rename here: a second name first (which fails when
    // the target exists), then the old name goes. Both names exist in between,
    // so nothing can be lost.
    if (link(from, to) != 0)
        return -1;
    if (unlink(from) != 0) {
        int saved = errno;
        unlink(to);
        errno = saved;
        return -1;
    }
    return 0;
}

int DELETE_FILE(const char* given)
{
    watch("DELETE_FILE", given);
    const std::string path = on_disk(given);
    const char* name = path.c_str();
    struct stat st;
    if (lstat(name, &st) != 0)
        return -1;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    struct stat target;
    if (stat(name, &target) == 0 && read_only(name, target)) {
        errno = EACCES;
        return -1;
    }
    return unlink(name) == 0 ? 0 : -1;
}

namespace {

int change_dir(const char* path)
{
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    if (chdir(path) == 0)
        return 0;
    if (errno != ENOENT)
        return -1;

    // Resolve each missing component without regard to case; a backslash,
    // as typed by a user of the original system, separates components too.
    std::string p = path;
    std::string resolved = (p[0] == '/' || p[0] == '\\') ? "/" : ".";
    size_t i = 0;
    while (i <= p.size()) {
        size_t slash = p.find_first_of("/\\", i);
        if (slash == std::string::npos)
            slash = p.size();
        std::string component = p.substr(i, slash - i);
        i = slash + 1;
        if (component.empty() || component == ".")
            continue;
        std::string candidate = join(resolved, component);
        struct stat st;
        if (component != ".." && stat(candidate.c_str(), &st) != 0) {
            std::string actual = find_directory_ignoring_case(resolved, component);
            if (actual.empty()) {
                errno = ENOENT;
                return -1;
            }
            candidate = join(resolved, actual);
        }
        resolved = candidate;
    }
    return chdir(resolved.c_str()) == 0 ? 0 : -1;
}

// True when the current directory is confine_root or lies below it.
bool inside_confinement()
{
    char* now = realpath(".", nullptr);
    if (!now)
        return false;
    const std::string dir = now;
    std::free(now);
    return dir.compare(0, confine_root.size(), confine_root) == 0 &&
           (dir.size() == confine_root.size() || dir[confine_root.size()] == '/' ||
            confine_root == "/");
}

} // namespace

int CHANGE_DIR(const char* path)
{
    if (confine_root.empty())
        return change_dir(path);
    const int before = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (before < 0)
        return -1;
    int result = change_dir(path);
    if (result == 0 && !inside_confinement()) {
        if (fchdir(before) != 0) {
            // The way back is gone: the harness that set the limit reports it.
        }
        errno = EACCES;
        result = -1;
    }
    const int saved = errno;
    ::close(before);
    errno = saved;
    return result;
}

SaveResult SAVE_WHOLE_FILE(const char* name, const void* data, size_t n)
{
    return SAVE_WHOLE_FILE(name, data, n, {});
}

SaveResult SAVE_WHOLE_FILE(const char* name, const void* data, size_t n,
                           const std::function<void()>& before_replacing)
{
    watch("SAVE_WHOLE_FILE", name);
    const std::string path = on_disk(name);
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || read_only(path.c_str(), st))) {
        errno = EACCES;
        return SaveResult::open_failed;
    }

    // A symbolic link stays a link: the file it points to is the one replaced.
    std::string target = path;
    struct stat link_st;
    if (exists && lstat(path.c_str(), &link_st) == 0 && S_ISLNK(link_st.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    const std::string dir = directory_of(target);
    const std::string leaf = base_of(target);

    // The new content goes into a file without a name (O_TMPFILE) where the
    // file system allows it: until it is complete and about to replace the old
    // file nothing can be left behind, not even by SIGKILL. Elsewhere it is a
    // hidden named file, removed on every failure and by the signal handler.
    bool named = force_named_temp;
    bool replacing_prepared = false;
    for (;;) {
        std::string temp;
        int fd = -1;
        if (!named) {
            fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0)
                named = true;
        }
        if (named) {
            fd = create_named_temp(dir, leaf, &temp);
            if (fd < 0)
                return SaveResult::open_failed;
        }

        // The new file gets the permissions (and, where allowed, the owner) of
        // the one it replaces, or those of a freshly created file.
        if (exists) {
            fchmod(fd, st.st_mode & 07777);
            if (fchown(fd, st.st_uid, st.st_gid) != 0) {
                // Not permitted for an ordinary user: the file stays ours.
            }
        } else {
            mode_t mask = umask(0);
            umask(mask);
            fchmod(fd, 0666 & ~mask);
        }

        bool ok = write_all(fd, data, n) && sync_to_disk(fd, "fsync new " + leaf);
        if (!ok) {
            const int saved = errno;
            ::close(fd);
            if (named)
                remove_pending(temp);
            errno = saved;
            return SaveResult::write_failed;
        }
        if (before_replacing && !replacing_prepared)
            before_replacing();
        replacing_prepared = true;
        if (!named && !name_unnamed_temp(fd, dir, leaf, &temp)) {
            // No way to name an unnamed file here (no /proc): write it again
            // as a named one.
            ::close(fd);
            named = true;
            continue;
        }
        if (::close(fd) != 0)
            ok = false;
        if (ok) {
            SignalsHeld held;
            ok = rename(temp.c_str(), target.c_str()) == 0;
            if (ok)
                pending_temp_set = 0;
        }
        if (!ok) {
            const int saved = errno;
            remove_pending(temp);
            errno = saved;
            return SaveResult::write_failed;
        }
        note_sync("rename to " + leaf);
        break;
    }
    // Make the new directory entry durable too.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        sync_to_disk(dfd, "fsync directory");
        ::close(dfd);
    }
    return SaveResult::ok;
}

int KEEP_OLD_AS(const char* name, const char* backup)
{
    watch("KEEP_OLD_AS", name);
    watch("KEEP_OLD_AS", backup);
    const std::string from = on_disk(name);
    if (exists_in_any_case(backup)) {
        errno = EEXIST;
        return -1;
    }
    // A second name for the old file: the file of that name stays in place
    // until the new content replaces it.
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, backup, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno == EEXIST)
        return -1;
    // No hard links on this file system: the old file moves to the backup name.
    return DOS_RENAME(from.c_str(), backup);
}

void REMOVE_PENDING_TEMP_FILE()
{
    if (!pending_temp_set)
        return;
    const int saved = errno;
    unlink(pending_temp);
    errno = saved;
}

std::string DOS_NAME_ON_DISK(const char* name)
{
    return on_disk(name);
}

bool DOS_SAME_NAME(const char* a, const char* b)
{
    return same_ignoring_case(a, b);
}

bool DOS_IS_DIRECTORY(const char* name)
{
    struct stat st;
    return stat(on_disk(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DOS_WILDCARD_MATCH(const char* pattern, const char* name)
{
    // A final ".*" also matches a name without any extension ("*.*" is every
    // file, "READ.*" also matches "READ").
    size_t plen = std::strlen(pattern);
    if (plen >= 2 && pattern[plen - 2] == '.' && pattern[plen - 1] == '*' &&
        std::strchr(name, '.') == nullptr) {
        std::string stem(pattern, plen - 2);
        if (DOS_WILDCARD_MATCH(stem.c_str(), name))
            return true;
    }
    const char* p = pattern;
    const char* s = name;
    const char* star = nullptr;   // last '*' seen in the pattern
    const char* resume = nullptr; // where the name resumes after that '*'
    while (*s) {
        if (*p == '*') {
            star = p++;
            resume = s;
        } else if (*p == '?' || (*p && upper(*p) == upper(*s))) {
            ++p;
            ++s;
        } else if (star) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*')
        ++p;
    return *p == '\0';
}

int FINDFIRST(const char* pattern, FindData* data, int /*attributes*/)
{
    data->matches.clear();
    data->next = 0;
    data->name[0] = '\0';
    data->size = 0;
    std::string pat = pattern ? pattern : "";
    data->directory = directory_of(pat);
    std::string mask = base_of(pat);

    DIR* d = opendir(data->directory.c_str());
    if (!d) {
        errno = ENOENT;
        return -1;
    }
    while (struct dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.')
            continue; // hidden, "." and ".."
        if (std::strlen(n) > FIND_NAME_MAX)
            continue; // no room in the lists
        if (std::any_of(n, n + std::strlen(n),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
            continue; // a control character would move the cursor when shown
        if (!DOS_WILDCARD_MATCH(mask.c_str(), n))
            continue;
        data->matches.emplace_back(n);
    }
    closedir(d);
    std::sort(data->matches.begin(), data->matches.end(), name_before);
    return deliver_next(data);
}

int FINDNEXT(FindData* data)
{
    return deliver_next(data);
}

void PLATFORM_FAIL_WRITES_AFTER(long bytes)
{
    fail_writes_budget = bytes < 0 ? -1 : bytes;
}

void PLATFORM_FAIL_OPEN_READ(const char* name)
{
    fail_open_read_on = name != nullptr;
    fail_open_read_name = name ? name : "";
}

void PLATFORM_FORCE_RENAME_FALLBACK(bool on)
{
    force_rename_fallback = on;
}

void PLATFORM_FORCE_NAMED_TEMP(bool on)
{
    force_named_temp = on;
}

void PLATFORM_INJECT_EINTR(int count)
{
    inject_eintr = count < 0 ? 0 : count;
}

void PLATFORM_RECORD_SYNCS(bool on)
{
    record_syncs = on;
    sync_record.clear();
}

const std::vector<std::string>& PLATFORM_SYNC_RECORD()
{
    return sync_record;
}

void PLATFORM_DELAY_SYNCS(unsigned milliseconds)
{
    sync_delay_ms = milliseconds;
}

void PLATFORM_WATCH_NAMES(PlatformNameWatch watch)
{
    name_watch = watch;
}

void PLATFORM_CONFINE_DIRECTORY(const char* root)
{
    confine_root.clear();
    if (root == nullptr)
        return;
    char* real = realpath(root, nullptr);
    confine_root = real ? real : root;
    std::free(real);
}

void PLATFORM_RESET_FAULTS()
{
    name_watch = nullptr;
    confine_root.clear();
    fail_writes_budget = -1;
    fail_open_read_on = false;
    fail_open_read_name.clear();
    force_rename_fallback = false;
    force_named_temp = false;
    inject_eintr = 0;
    record_syncs = false;
    sync_record.clear();
    sync_delay_ms = 0;
}
