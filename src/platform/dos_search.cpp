// The directory search and the change of folder: the wildcard search that
// hands out ordinary files one by one in a stable order, and the change of the
// current folder with each component found without regard to letter case.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_files.h"
#include "platform_internal.h"

namespace qv {

using namespace platform_internal;

namespace {

// Delivers the next match that is still a regular file.
int deliver_next(FindData* data)
{
    while (data->next < data->matches.size()) {
        const std::string& name = data->matches[data->next++];
        struct stat st;
        if (system_calls().stat(join(data->directory, name).c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        std::snprintf(data->name, sizeof data->name, "%s", name.c_str());
        data->size = static_cast<long>(st.st_size);
        return 0;
    }
    data->name[0] = '\0';
    data->size = 0;
    errno = ENOENT;
    return -1;
}

// The one entry of dir whose name equals component without regard to case
// and which is a directory; empty when there is none or more than one.
std::string find_directory_ignoring_case(const std::string& dir, const std::string& component)
{
    const SystemCalls& sys = system_calls();
    std::vector<std::string> names;
    if (sys.list_directory(dir.c_str(), &names) != 0)
        return {};
    // Of several directories equal to it without regard to case ("Two" and
    // "two"), the first in the order of the file lists, as every other name
    // resolves.
    std::string found;
    for (const std::string& n : names) {
        if (!same_ignoring_case(n.c_str(), component.c_str()))
            continue;
        if (!found.empty() && !name_before(n, found))
            continue;
        struct stat st;
        if (sys.stat(join(dir, n).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            found = n;
    }
    return found;
}

} // namespace

int dos_change_dir(const char* path)
{
    const SystemCalls& sys = system_calls();
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    forget_listings();
    if (sys.chdir(path) == 0)
        return 0;
    if (errno != ENOENT)
        return -1;

    // Resolve each missing component without regard to case; a backslash,
    // the DOS separator a user may type, separates components too.
    const std::string p = path;
    std::string resolved = (p[0] == '/' || p[0] == '\\') ? "/" : ".";
    size_t i = 0;
    while (i <= p.size()) {
        size_t slash = p.find_first_of("/\\", i);
        if (slash == std::string::npos)
            slash = p.size();
        const std::string component = p.substr(i, slash - i);
        i = slash + 1;
        if (component.empty() || component == ".")
            continue;
        std::string candidate = join(resolved, component);
        struct stat st;
        if (component != ".." && sys.stat(candidate.c_str(), &st) != 0) {
            const std::string actual = find_directory_ignoring_case(resolved, component);
            if (actual.empty()) {
                errno = ENOENT;
                return -1;
            }
            candidate = join(resolved, actual);
        }
        resolved = candidate;
    }
    return sys.chdir(resolved.c_str()) == 0 ? 0 : -1;
}

int FINDFIRST(const char* pattern, FindData* data, int /*attributes*/)
{
    data->matches.clear();
    data->next = 0;
    data->name[0] = '\0';
    data->size = 0;
    const std::string pat = pattern ? pattern : "";
    data->directory = directory_of(pat);
    const std::string mask = base_of(pat);

    std::vector<std::string> names;
    if (system_calls().list_directory(data->directory.c_str(), &names) != 0) {
        errno = ENOENT;
        return -1;
    }
    for (std::string& n : names) {
        if (n[0] == '.')
            continue; // hidden
        if (n.size() > FIND_NAME_MAX)
            continue; // no room in the lists
        if (std::any_of(n.begin(), n.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
            continue; // a control character would move the cursor when shown
        if (!dos_wildcard_match(mask.c_str(), n.c_str()))
            continue;
        data->matches.push_back(std::move(n));
    }
    std::sort(data->matches.begin(), data->matches.end(), name_before);
    return deliver_next(data);
}

int FINDNEXT(FindData* data)
{
    return deliver_next(data);
}

} // namespace qv
