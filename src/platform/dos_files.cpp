// DOS file semantics on POSIX. The program was written for a file system with
// a read-only attribute, case-blind names and a directory search that hands
// out ordinary files one by one; this module gives it exactly that and nothing
// more, so that the layers above never see a POSIX detail.

#include "platform/dos_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long fail_writes_budget = -1;          // bytes the layer may still write; < 0 = no limit
std::string fail_open_read_name;       // open for reading of this name fails
bool fail_open_read_on = false;
bool force_rename_fallback = false;

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_ignoring_case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (upper(*a) != upper(*b)) return false;
    }
    return *a == *b;
}

// The read-only attribute of an existing file: no write permission bit at
// all, or the system would refuse this process write access. The first test
// matters for root, to whom access() grants writing regardless of the bits.
bool read_only(const char* name, const struct stat& st)
{
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0;
}

// Writes through the fault-injection budget.
ssize_t limited_write(int fd, const void* buffer, size_t n)
{
    if (fail_writes_budget >= 0) {
        if (fail_writes_budget == 0) {
            errno = ENOSPC;
            return -1;
        }
        n = std::min(n, static_cast<size_t>(fail_writes_budget));
    }
    ssize_t r = ::write(fd, buffer, n);
    if (r > 0 && fail_writes_budget >= 0) fail_writes_budget -= r;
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
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

// Open for writing: an existing file must be a regular file and not
// read-only; it is truncated only after both tests.
int open_for_writing(const char* name, int access_flags)
{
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
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(const std::string& dir, const std::string& name)
{
    if (dir == ".") return name;
    if (!dir.empty() && dir.back() == '/') return dir + name;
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
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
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
    if (!d) return {};
    std::string found;
    int count = 0;
    while (struct dirent* e = readdir(d)) {
        if (!same_ignoring_case(e->d_name, component.c_str())) continue;
        struct stat st;
        if (stat(join(dir, e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            found = e->d_name;
            ++count;
        }
    }
    closedir(d);
    return count == 1 ? found : std::string{};
}

}  // namespace

int ACCESS(const char* name, int mode)
{
    struct stat st;
    if (name == nullptr || stat(name, &st) != 0) return -1;
    if ((mode & 2) && read_only(name, st)) {
        errno = EACCES;
        return -1;
    }
    if ((mode & 4) && faccessat(AT_FDCWD, name, R_OK, AT_EACCESS) != 0) return -1;
    return 0;
}

int DOS_OPEN_READ(const char* name)
{
    if (fail_open_read_on && fail_open_read_name == name) {
        errno = EACCES;
        return -1;
    }
    return open_regular(name, O_RDONLY);
}

int DOS_OPEN_WRITE_TRUNC(const char* name)
{
    return open_for_writing(name, O_WRONLY);
}

int DOS_OPEN_READWRITE_TRUNC(const char* name)
{
    return open_for_writing(name, O_RDWR);
}

long DOS_READ(int handle, void* buffer, size_t n)
{
    auto* p = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(handle, p + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return got > 0 ? static_cast<long>(got) : -1;
        }
        if (r == 0) break;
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
            if (errno == EINTR) continue;
            return put > 0 ? static_cast<long>(put) : -1;
        }
        if (r == 0) break;
        put += static_cast<size_t>(r);
    }
    return static_cast<long>(put);
}

long FILELENGTH(int handle)
{
    struct stat st;
    if (fstat(handle, &st) != 0) return -1;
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
    if (handle_ < 0) return 0;
    int r = DOS_CLOSE(handle_);
    handle_ = -1;
    return r;
}

int DOS_RENAME(const char* from, const char* to)
{
    if (!force_rename_fallback) {
        if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
    }
    // No atomic no-replace rename here: a second name first (which fails when
    // the target exists), then the old name goes. Both names exist in between,
    // so nothing can be lost.
    if (link(from, to) != 0) return -1;
    if (unlink(from) != 0) {
        int saved = errno;
        unlink(to);
        errno = saved;
        return -1;
    }
    return 0;
}

int DELETE_FILE(const char* name)
{
    struct stat st;
    if (lstat(name, &st) != 0) return -1;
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

int CHANGE_DIR(const char* path)
{
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    if (chdir(path) == 0) return 0;
    if (errno != ENOENT) return -1;

    // Resolve each missing component without regard to case; a backslash,
    // as typed by a user of the original system, separates components too.
    std::string p = path;
    std::string resolved = (p[0] == '/' || p[0] == '\\') ? "/" : ".";
    size_t i = 0;
    while (i <= p.size()) {
        size_t slash = p.find_first_of("/\\", i);
        if (slash == std::string::npos) slash = p.size();
        std::string component = p.substr(i, slash - i);
        i = slash + 1;
        if (component.empty() || component == ".") continue;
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

SaveResult SAVE_WHOLE_FILE(const char* name, const void* data, size_t n)
{
    struct stat st;
    bool exists = stat(name, &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || read_only(name, st))) {
        errno = EACCES;
        return SaveResult::open_failed;
    }

    // A symbolic link stays a link: the file it points to is the one replaced.
    std::string target = name;
    struct stat link_st;
    if (exists && lstat(name, &link_st) == 0 && S_ISLNK(link_st.st_mode)) {
        if (char* real = realpath(name, nullptr)) {
            target = real;
            std::free(real);
        }
    }
    std::string dir = directory_of(target);
    // Built by appending: g++ 12 at -O3 warns falsely about "." + string.
    std::string leaf = ".";
    leaf += base_of(target);
    leaf += ".XXXXXX";
    std::string temp = join(dir, leaf);
    std::vector<char> temp_name(temp.begin(), temp.end());
    temp_name.push_back('\0');
    int fd = mkostemp(temp_name.data(), O_CLOEXEC);
    if (fd < 0) return SaveResult::open_failed;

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

    bool ok = write_all(fd, data, n) && fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok && rename(temp_name.data(), target.c_str()) != 0) ok = false;
    if (!ok) {
        int saved = errno;
        unlink(temp_name.data());
        errno = saved;
        return SaveResult::write_failed;
    }
    // Make the new directory entry durable too.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
    return SaveResult::ok;
}

bool DOS_WILDCARD_MATCH(const char* pattern, const char* name)
{
    // A final ".*" also matches a name without any extension ("*.*" is every
    // file, "READ.*" also matches "READ").
    size_t plen = std::strlen(pattern);
    if (plen >= 2 && pattern[plen - 2] == '.' && pattern[plen - 1] == '*' &&
        std::strchr(name, '.') == nullptr) {
        std::string stem(pattern, plen - 2);
        if (DOS_WILDCARD_MATCH(stem.c_str(), name)) return true;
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
    while (*p == '*') ++p;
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
        if (n[0] == '.') continue;                         // hidden, "." and ".."
        if (std::strlen(n) > FIND_NAME_MAX) continue;      // no room in the lists
        if (std::any_of(n, n + std::strlen(n), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
            }))
            continue;   // a control character would move the cursor when shown
        if (!DOS_WILDCARD_MATCH(mask.c_str(), n)) continue;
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
