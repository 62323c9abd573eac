// What the files of the file layer share and nothing above it sees: the path
// helpers, the one resolution of a name to its entry, and the signal mask
// held around the steps a signal handler must see whole.
#pragma once

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/dos_files.h"
#include "platform/system_calls.h"

namespace qv {

namespace platform_internal {

// What the resolution of names remembers: the listings read while a
// NameScope is open, by folder, the names that ChosenEntry scopes hold to
// their exact entries, and the watch on every resolution. (The
// registry of durable saves and the table of system calls stay apart: the
// fatal-signal handler reads them.)
struct NamesState {
    int scope_depth = 0;
    std::map<std::string, std::vector<std::string>> listings;
    std::vector<std::string> chosen;
    PlatformNameWatch name_watch = nullptr;
};
// The state back to its start (the tests' reset of the whole program).
void names_reset();

// The names of a folder: the listing the open NameScope has read, or one
// read now (and kept for the scope), so that an operation still reads each
// folder once. Null when the folder cannot be read (errno set). A caller
// that removes entries updates the listing it was given.
std::vector<std::string>* folder_names(const std::string& dir, std::vector<std::string>* fresh);

char upper(char c);
bool same_ignoring_case(const char* a, const char* b);
// Case-insensitive, then byte order: the layer's one order of names.
bool name_before(const std::string& a, const std::string& b);

std::string directory_of(const std::string& path);
std::string base_of(const std::string& path);
std::string join(const std::string& dir, const std::string& name);

// The program's own kinds of file, the only names that follow the DOS rule
// of letter case: configurations, backups and EPROM images (.CFG, .BAK,
// .PR1, .PR2: a regular file of 4096 bytes) and the two settings files
// (OPTIONS.DEF, COLOR.DEF: a regular file). Any other name (the text form,
// the report, a HEX file) is taken as given, as any Linux tool takes it.
enum class DosKind { none, table, settings };
constexpr long DOS_TABLE_FILE_SIZE = 4096;
DosKind dos_kind_of(const std::string& leaf);
// Is a file of that status (behind a link) of the kind?
bool of_kind(DosKind kind, const struct stat& st);

// An entry of a folder as a name resolves to it.
struct Entry {
    std::string path; // the entry's path as it is on disk (the name itself when none exists)
    bool exists = false;
    bool is_link = false;
    bool failed = false; // the folder could not be read: nothing is known (errno set)
    struct stat st {};   // of the entry itself (lstat), when it exists
};
Entry resolve(const char* name);
// The file an entry stands for: behind a symbolic link, the file it points to.
std::string file_behind(const Entry& e);
// The folder listings read by the resolutions since it was last called no
// longer hold: the layer has changed a folder.
void forget_listings();

// What is in the way of writing the entry e (see dos_target, which is this
// for a name): the one answer for the checks made before a save and for the
// words of its callers.
Target target_of(const Entry& e);

// The read-only attribute of an existing file.
// What writing an existing file of that status meets: 0 when it may be
// written, EACCES when it has no write bit, else the errno of the refused or
// failed access(W_OK).
int write_refusal(const char* name, const struct stat& st);
// Whether that errno is a refusal to write (the file is read-only), not a
// failure to ask (an I/O error, say).
bool refuses_writing(int error);
// Any answer but "may be written" (a failed question too).
bool read_only(const char* name, const struct stat& st);

void watch(const char* function, const char* name);

// All signals held back for the few calls that create, rename or remove a
// file that a signal handler may have to undo, so that a handler sees every
// such step whole or not at all.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

} // namespace platform_internal

} // namespace qv
