// The pair save: the first file's previous content is renamed aside (a rename
// needs no free space, so it can be undone on a full disk too), both files are
// written through the whole-file save, and the hidden copy is removed once the
// second file is in place or renamed back when it is not.
#include "platform/file_pair.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace {

// The hidden name beside `name` (same directory) under which its previous
// content waits: ".NAME.PR1.1", ".NAME.PR1.2", ... so that a copy left by an
// earlier crash is never replaced.
std::string aside_name(const std::string& name, int n)
{
    const size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    return dir + "." + base + "." + std::to_string(n);
}

bool exists(const char* name)
{
    return ACCESS(name, 0) == 0;
}

} // namespace

bool SAVE_TARGET_OPENABLE(const char* name)
{
    if (!exists(name))
        return true;
    FileHandle file(DOS_OPEN_READ(name));
    return file.ok();
}

bool SAME_FILE(const char* a, const char* b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The file a name stands for: a symbolic link stays a link, the file it
// points to is the one replaced (as with the whole-file save).
std::string file_behind(const char* name)
{
    struct stat st;
    if (lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(name, nullptr)) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return name;
}

PairSaveResult SAVE_FILE_PAIR(const char* const names[2], const void* const data[2],
                              const size_t sizes[2])
{
    const std::string first_file = file_behind(names[0]);
    const char* const first = first_file.c_str();
    std::string aside;
    struct stat old {};
    if (exists(first) && stat(first, &old) == 0) {
        for (int n = 1; n <= 9 && aside.empty(); ++n) {
            const std::string candidate = aside_name(first_file, n);
            if (DOS_RENAME(first, candidate.c_str()) == 0)
                aside = candidate;
        }
        if (aside.empty()) {
            errno = EEXIST;
            return {1, SaveResult::open_failed, true};
        }
    }
    // Puts the previous first file back; the new one (if any) goes first.
    const auto put_back = [&](bool remove_new) {
        const int saved_errno = errno;
        bool ok = true;
        if (remove_new && DELETE_FILE(first) != 0)
            ok = false;
        if (ok && !aside.empty() && DOS_RENAME(aside.c_str(), first) != 0)
            ok = false;
        errno = saved_errno;
        return ok;
    };

    const SaveResult first_result = SAVE_WHOLE_FILE(first, data[0], sizes[0]);
    if (first_result != SaveResult::ok)
        return {1, first_result, put_back(false)};
    // The new file keeps the permissions of the one it replaces.
    if (!aside.empty())
        chmod(first, old.st_mode & 07777);
    const SaveResult second = SAVE_WHOLE_FILE(names[1], data[1], sizes[1]);
    if (second != SaveResult::ok)
        return {2, second, put_back(true)};
    if (!aside.empty())
        DELETE_FILE(aside.c_str());
    return {0, SaveResult::ok, true};
}
