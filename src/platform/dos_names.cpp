// Names and matching: how a name given to the file layer (typed, derived such
// as NAME.BAK or NAME.PR1, or from the command line) becomes the one entry of
// its folder that it means, the layer's comparison and order of names, the
// wildcard match of the directory search, and the test whether two names
// lead to the same file.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/dos_files.h"
#include "platform/file_pair.h"
#include "platform_internal.h"

namespace qv {

namespace platform_internal {

NamesState names_state;

namespace {

// Members of the module's state object, by their own names.
constexpr auto& scope_depth = names_state.scope_depth;
constexpr auto& listings = names_state.listings;
constexpr auto& name_watch = names_state.name_watch;

} // namespace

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

bool name_before(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char ua = upper(a[i]), ub = upper(b[i]);
        if (ua != ub)
            return static_cast<unsigned char>(ua) < static_cast<unsigned char>(ub);
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

std::string directory_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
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

// The rule, the same for every operation: a name resolves to the entry of
// exactly that name when there is one; otherwise to the entry of its folder
// that equals it without regard to letter case, and where the folder holds
// several such variants, to the first of them in the layer's order of names
// (letters compared without case, then byte by byte, so "REP1.BAK" comes
// before "rep1.BAK"); when there is none, to the name itself, which does not
// exist yet. Only the last component is matched this way. Every later step of
// an operation works on the entry found here and never on the name again.
Entry resolve(const char* name)
{
    const SystemCalls& sys = system_calls();
    Entry e;
    e.path = name ? name : "";
    if (e.path.empty())
        return e;
    if (sys.lstat(e.path.c_str(), &e.st) == 0) {
        e.exists = true;
        e.is_link = S_ISLNK(e.st.st_mode);
        return e;
    }
    if (errno != ENOENT) {
        // Not known to be missing (a failing disk, a folder not searchable).
        e.failed = errno != ENOTDIR;
        return e;
    }
    const std::string dir = directory_of(e.path);
    const std::string leaf = base_of(e.path);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return e;

    // One pass over the folder however many names of one operation need it.
    std::vector<std::string> fresh;
    const std::vector<std::string>* names = &fresh;
    const auto cached = listings.find(dir);
    if (scope_depth > 0 && cached != listings.end()) {
        names = &cached->second;
    } else {
        if (sys.list_directory(dir.c_str(), &fresh) != 0) {
            // Whether a variant exists is unknown: an operation that went on
            // could make a second spelling of the file.
            e.failed = true;
            return e;
        }
        if (scope_depth > 0)
            names = &(listings[dir] = std::move(fresh));
    }
    const std::string* best = nullptr;
    for (const std::string& candidate : *names) {
        if (same_ignoring_case(candidate.c_str(), leaf.c_str()) &&
            (!best || name_before(candidate, *best)))
            best = &candidate;
    }
    if (!best)
        return e;
    const std::string found =
        dir == "." && e.path.find('/') == std::string::npos ? *best : join(dir, *best);
    Entry r;
    r.path = found;
    if (sys.lstat(found.c_str(), &r.st) == 0) {
        r.exists = true;
        r.is_link = S_ISLNK(r.st.st_mode);
        return r;
    }
    e.failed = errno != ENOENT; // else gone since the folder was read
    return e;
}

std::string file_behind(const Entry& e)
{
    std::string real;
    if (e.exists && e.is_link && system_calls().real_path(e.path.c_str(), &real) == 0)
        return real;
    return e.path;
}

void forget_listings()
{
    listings.clear();
}

bool read_only(const char* name, const struct stat& st)
{
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return system_calls().access(name, W_OK) != 0;
}

void watch(const char* function, const char* name)
{
    if (name_watch)
        name_watch(function, name);
}

SignalsHeld::SignalsHeld()
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old_);
}

SignalsHeld::~SignalsHeld()
{
    sigprocmask(SIG_SETMASK, &old_, nullptr);
}

} // namespace platform_internal

using namespace platform_internal;

NameScope::NameScope()
{
    ++scope_depth;
}

NameScope::~NameScope()
{
    if (--scope_depth == 0)
        forget_listings();
}

std::string dos_name_on_disk(const char* name)
{
    return resolve(name).path;
}

bool dos_same_name(const char* a, const char* b)
{
    return same_ignoring_case(a, b);
}

bool dos_is_directory(const char* name)
{
    struct stat st;
    return system_calls().stat(resolve(name).path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool same_file(const char* a, const char* b)
{
    NameScope scope;
    const SystemCalls& sys = system_calls();
    struct stat sa, sb;
    return sys.stat(resolve(a).path.c_str(), &sa) == 0 &&
           sys.stat(resolve(b).path.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool dos_wildcard_match(const char* pattern, const char* name)
{
    // A final ".*" also matches a name without any extension ("*.*" is every
    // file, "READ.*" also matches "READ").
    const size_t plen = std::strlen(pattern);
    if (plen >= 2 && pattern[plen - 2] == '.' && pattern[plen - 1] == '*' &&
        std::strchr(name, '.') == nullptr) {
        const std::string stem(pattern, plen - 2);
        if (dos_wildcard_match(stem.c_str(), name))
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

void platform_watch_names(PlatformNameWatch watch_function)
{
    name_watch = watch_function;
}

} // namespace qv
