// DOS file semantics on POSIX: names without regard to letter case, the
// read-only attribute, handles with block reads and writes, a rename that
// never replaces, delete, change of directory, the wildcard search for
// ordinary files, and the durable saves that never destroy a previous file.
// The functions live in one source file per job (dos_names.cpp: names and
// matching; dos_files.cpp: handles and single entries; dos_search.cpp: the
// search and the change of folder; durable_save.cpp: the saves), and all of
// them reach the system through the table of system_calls.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// Every function below that takes the name of an existing file of one of the
// program's own kinds (a configuration or backup, .CFG and .BAK; an EPROM
// image, .PR1 and .PR2; OPTIONS.DEF and COLOR.DEF) finds it without regard to
// letter case, as a DOS folder does: "REP1.CFG" opens, replaces or
// deletes "rep1.cfg" when no file of exactly the given name exists. Names are
// never changed on disk. The rule, one for every function: the entry of
// exactly that name when there is one; otherwise, of the entries of its
// folder equal to it without regard to case that are files of its kind (a
// .CFG, .BAK, .PR1 or .PR2 of exactly 4096 bytes, a regular OPTIONS.DEF or
// COLOR.DEF), the first in the order of the directory search (letters without
// case, then byte by byte: "REP1.BAK" before "rep1.BAK"); otherwise the name
// itself, not yet existing. Any other name (the text form, the HTML report)
// is taken exactly as given, as every Linux tool takes a name, and so is a
// name that a ChosenEntry holds. Each operation resolves its names once, at
// its start, and works on the entries found; where a folder holds several
// variants, only the one found is ever replaced or deleted, the others are
// left alone.

// While a NameScope lives, every folder is read at most once for the names
// resolved in it (the layer's own changes to a folder are taken into
// account): one user command or one run of a tool then costs one pass over a
// folder however many of its steps look up names. Scopes nest.
class NameScope {
public:
    NameScope();
    ~NameScope();
    NameScope(const NameScope&) = delete;
    NameScope& operator=(const NameScope&) = delete;
};

// While a ChosenEntry lives, its name stands for the entry the user was
// shown (listed, loaded or confirmed): every function given exactly that name
// works on the entry of exactly that name, and when that entry has gone, on
// nothing (a delete fails with ENOENT) or on a new file of that name (a
// save), never on another spelling of it. Scopes nest.
class ChosenEntry {
public:
    explicit ChosenEntry(const char* name);
    ~ChosenEntry();
    ChosenEntry(const ChosenEntry&) = delete;
    ChosenEntry& operator=(const ChosenEntry&) = delete;
};

// The name as it stands on disk (the given one when no file of that name
// exists in any case), and the comparison that the layer uses for names.
std::string dos_name_on_disk(const char* name);
bool dos_same_name(const char* a, const char* b);
bool dos_is_directory(const char* name);

// mode 0: does the file exist; mode 2: may it be written; mode 4: may it be
// read; mode 6: both. 0 = yes, -1 = no (errno set).
// A file counts as read-only when it has no write permission bit at all, or
// when the system refuses to let this process write it - also for root.
int ACCESS(const char* name, int mode);

// What a save would meet under a name, learnt without changing anything, so
// that a message can say what is in the way and why: the entry the name
// resolves to, and whether it is missing (a new file), a file that may be
// written, a read-only file (no write permission bit, or the system refuses
// to let this process write it), something other than a regular file, or
// in a folder that does not exist; unknown when a call failed otherwise (a
// failing disk: error holds the system's error).
enum class TargetState { missing, writable, read_only, not_a_file, no_folder, unknown };
struct Target {
    TargetState state = TargetState::missing;
    std::string name;   // the entry as on disk (the name itself when there is none)
    std::string folder; // no_folder: the folder that is missing
    int error = 0;      // unknown: errno of the call that failed
    bool exists() const
    {
        return state == TargetState::writable || state == TargetState::read_only ||
               state == TargetState::not_a_file;
    }
};
Target dos_target(const char* name);

// Handles: -1 on error. Only regular files are opened (a directory, FIFO or
// device of that name gives -1 and never blocks). Opening for writing refuses
// a read-only file and leaves it untouched.
int dos_open_read(const char* name);
int dos_open_write_trunc(const char* name); // write-only, create, truncate
// Block transfers: as many bytes as possible, retrying short transfers. The
// result is the count transferred (less than n only at the end of the file or
// when the device is full), or -1 when nothing could be transferred.
long dos_read(int handle, void* buffer, size_t n);
long dos_write(int handle, const void* buffer, size_t n);
long FILELENGTH(int handle); // -1 on error
int dos_close(int handle);   // 0, or -1 on error

// Closes the handle when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(int handle = -1) : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return handle_; }
    bool ok() const { return handle_ >= 0; }
    int close();

private:
    int handle_;
};

// 0 on success. Never replaces an existing target (in any case); at no moment
// can either file be lost.
int dos_rename(const char* from, const char* to);
// 0 on success; a read-only file, a directory or a missing file is not
// deleted (-1).
int dos_delete_file(const char* name);
// 0 on success. When the path does not exist as typed, each component is
// looked up without regard to case, as in a DOS folder (the
// program turns typed directory names to upper case), and a backslash counts
// as a separator. Of several directories differing only in case ("Two" and
// "two"), the first in the order of the file lists is taken ("Two").
int dos_change_dir(const char* path);

// Whole-file save: the new content is written completely into a file beside
// the old file (unnamed where the file system allows, otherwise hidden as
// ".NAME.CFG.qv-new"), flushed to disk, and only then renamed over the old
// file (through a symbolic link, the file it points to); the folder is
// flushed after that. A read-only target is refused (open_failed) and left
// untouched; on any failure everything is as before and nothing is left.
// Two programs saving in one folder at once take turns: a save waits while
// another holds the folder, and after a long wait fails (open_failed, errno
// EBUSY) without touching anything.
enum class SaveResult { ok, open_failed, write_failed };
SaveResult save_whole_file(const char* name, const void* data, size_t n);

// The whole-file save that keeps the old file as the backup: once the new
// content is complete, a copy (or second link) of the old file is put under
// backup_name by one rename over the old backup, and only then is the new
// content renamed over name. Nothing is deleted first: at every moment both
// names hold a whole file. When the backup cannot be made, nothing is saved
// and both files stay as they were (write_failed, *why says why). A name that
// does not exist yet is simply saved.
// When the rollback of a failed backup save could not put the old backup
// back (renames refused half-way, a disk turning read-only), *lost says where
// its copy is kept and which file it belongs over: under ".NAME.qv-kept"
// (".NAME.qv-kept.2" and on when earlier failures hold that name), which
// later saves leave alone, where the folder allows one more name; otherwise
// under its hidden name, made read-only so that later saves leave it too
// (lasting false only when not even that could be done);
// the backup then holds the old file. Both are empty otherwise.
enum class BackupFailure { none, read_only, not_kept };
struct NotPutBack {
    std::string kept;    // the copy of the previous file
    std::string over;    // the file it should have gone back over
    bool lasting = true; // kept where later saves leave it
};
SaveResult save_with_backup(const char* name, const char* backup_name, const void* data, size_t n,
                            BackupFailure* why, NotPutBack* lost = nullptr);
// A symbolic link whose file cannot be reached (missing, in a folder that may
// not be searched, or a link that leads back to itself): every save refuses it (open_failed) and leaves the
// link as it is. True with the link's text in *target (errno says why).
bool dos_unreachable_link(const char* name, std::string* target);
// Rolls back every save in progress: its hidden files removed, an old file
// kept aside put back, so that each file is old or new whole and a pair is
// both old or both new. Async-signal-safe: for the handler of a signal that
// ends the program.
void remove_pending_temp_file();

// Wildcard search for ordinary files: regular files only (no directories,
// no hidden dot files), the pattern ('*' any run, '?' one character, a final
// ".*" also matching names without an extension) matched without regard to
// case, names in a stable sorted order (case-insensitive, ties by bytes).
// Names longer than 12 characters cannot be held by the system's lists and
// are left out, and so are names with a control character (no DOS file name
// has one, and shown on the console it would move the cursor). The pattern may carry a directory part; names are delivered
// bare. The attributes argument is accepted for shape: only ordinary files
// are ever delivered.
constexpr size_t FIND_NAME_MAX = 12;
struct FindData {
    char name[FIND_NAME_MAX + 1]; // at most 12 characters and a NUL
    long size;
    // search state
    std::string directory;
    std::vector<std::string> matches;
    size_t next = 0;
};
int FINDFIRST(const char* pattern, FindData* data, int attributes); // 0 = found
int FINDNEXT(FindData* data);                                       // 0 = found
// The pattern matcher of the search, for its own tests.
bool dos_wildcard_match(const char* pattern, const char* name);

// For tests and fuzzing, watching only: every name the layer is given to create, replace,
// rename or delete a file is first shown to watch, with the function's name
// ("dos_rename" ...); nullptr = none.
using PlatformNameWatch = void (*)(const char* function, const char* name);
void platform_watch_names(PlatformNameWatch watch);

} // namespace qv
