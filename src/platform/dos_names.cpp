// Names and matching: how a name given to the file layer (typed, derived such
// as NAME.BAK or NAME.PR1, from the command line, or an entry the user was
// shown) becomes the one entry of its folder that it means, the layer's comparison and order of names, the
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

namespace {

NamesState state;

} // namespace

void names_reset()
{
    state = NamesState{};
}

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

DosKind dos_kind_of(const std::string& leaf)
{
    const size_t dot = leaf.rfind('.');
    if (dot != std::string::npos) {
        const char* extension = leaf.c_str() + dot + 1;
        for (const char* table : {"CFG", "BAK", "PR1", "PR2"})
            if (same_ignoring_case(extension, table))
                return DosKind::table;
    }
    if (same_ignoring_case(leaf.c_str(), "OPTIONS.DEF") ||
        same_ignoring_case(leaf.c_str(), "COLOR.DEF"))
        return DosKind::settings;
    return DosKind::none;
}

bool of_kind(DosKind kind, const struct stat& st)
{
    switch (kind) {
    case DosKind::none: return false;
    case DosKind::table: return S_ISREG(st.st_mode) && st.st_size == DOS_TABLE_FILE_SIZE;
    case DosKind::settings: return S_ISREG(st.st_mode);
    }
    return false;
}

namespace {

bool is_chosen(const std::string& name)
{
    return std::find(state.chosen.begin(), state.chosen.end(), name) != state.chosen.end();
}

} // namespace

std::vector<std::string>* folder_names(const std::string& dir, std::vector<std::string>* fresh)
{
    const auto cached = state.listings.find(dir);
    if (state.scope_depth > 0 && cached != state.listings.end())
        return &cached->second;
    if (system_calls().list_directory(dir.c_str(), fresh) != 0)
        return nullptr;
    if (state.scope_depth > 0)
        return &(state.listings[dir] = std::move(*fresh));
    return fresh;
}

// The rule, the same for every operation: a name resolves to the entry of
// exactly that name when there is one. Only a name of one of the program's
// own kinds of file (DosKind) is looked for in other letter cases, and never
// a name a ChosenEntry holds: the user was shown that entry, and another
// spelling is a file the user never saw. Of the entries of its folder that
// equal it without regard to letter case, it resolves to the first in the
// layer's order of names (letters compared without case, then byte by byte,
// so "REP1.BAK" comes before "rep1.BAK") that is a file of its kind: a
// "rep1.cfg" of 360 bytes is no configuration and is left alone. When there
// is none, to the name itself, which does not exist yet. Only the last
// component is matched this way. Every later step of an operation works on
// the entry found here and never on the name again.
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
        // Not known to be missing (a failing disk, a folder not searchable);
        // ENOTDIR: no such folder, so no such file.
        e.failed = errno != ENOTDIR;
        return e;
    }
    const std::string dir = directory_of(e.path);
    const std::string leaf = base_of(e.path);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return e;
    const DosKind kind = dos_kind_of(leaf);
    if (kind == DosKind::none || is_chosen(e.path))
        return e;

    // One pass over the folder however many names of one operation need it.
    std::vector<std::string> fresh;
    const std::vector<std::string>* names = folder_names(dir, &fresh);
    if (!names) {
        // No such folder: no such file in any case. Otherwise whether a
        // variant exists is unknown: an operation that went on could make a
        // second spelling of the file.
        e.failed = errno != ENOENT && errno != ENOTDIR;
        return e;
    }
    std::vector<std::string> variants;
    for (const std::string& candidate : *names)
        if (same_ignoring_case(candidate.c_str(), leaf.c_str()))
            variants.push_back(candidate);
    std::sort(variants.begin(), variants.end(), name_before);
    const bool bare = dir == "." && e.path.find('/') == std::string::npos;
    for (const std::string& variant : variants) {
        Entry r;
        r.path = bare ? variant : join(dir, variant);
        if (sys.lstat(r.path.c_str(), &r.st) != 0) {
            if (errno == ENOENT)
                continue; // gone since the folder was read
            e.failed = true;
            return e;
        }
        r.exists = true;
        r.is_link = S_ISLNK(r.st.st_mode);
        struct stat behind = r.st;
        if (r.is_link && sys.stat(r.path.c_str(), &behind) != 0) {
            if (errno == ENOENT || errno == ELOOP)
                return r; // a link that leads nowhere: the operation decides
            e.failed = true;
            return e;
        }
        if (of_kind(kind, behind))
            return r;
    }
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
    state.listings.clear();
}

int write_refusal(const char* name, const struct stat& st)
{
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return EACCES;
    if (system_calls().access(name, W_OK) == 0)
        return 0;
    return errno != 0 ? errno : EACCES;
}

bool refuses_writing(int error)
{
    return error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY;
}

bool read_only(const char* name, const struct stat& st)
{
    return write_refusal(name, st) != 0;
}

void watch(const char* function, const char* name)
{
    if (state.name_watch)
        state.name_watch(function, name);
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
    ++state.scope_depth;
}

NameScope::~NameScope()
{
    if (--state.scope_depth == 0)
        forget_listings();
}

ChosenEntry::ChosenEntry(const char* name)
{
    state.chosen.emplace_back(name ? name : "");
}

ChosenEntry::~ChosenEntry()
{
    state.chosen.pop_back();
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
    state.name_watch = watch_function;
}

} // namespace qv
