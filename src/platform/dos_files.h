// DOS file semantics on POSIX, in one small place: names without regard to
// letter case, the read-only attribute,
// handles with block reads and writes, a rename that never replaces, delete,
// change of directory, the wildcard search for ordinary files, and a whole-file
// save that never destroys the previous file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Every function below that takes the name of an existing file finds it
// without regard to letter case, as the original file system did: "REP1.CFG"
// opens, replaces or deletes "rep1.cfg" when no file of exactly the given name
// exists. Names are never changed on disk.

// The name as it stands on disk (the given one when no file of that name
// exists in any case), and the comparison that the layer uses for names.
std::string DOS_NAME_ON_DISK(const char* name);
bool DOS_SAME_NAME(const char* a, const char* b);
bool DOS_IS_DIRECTORY(const char* name);

// mode 0: does the file exist; mode 2: may it be written; mode 4: may it be
// read; mode 6: both. 0 = yes, -1 = no (errno set).
// A file counts as read-only when it has no write permission bit at all, or
// when the system refuses to let this process write it - also for root.
int ACCESS(const char* name, int mode);

// Handles: -1 on error. Only regular files are opened (a directory, FIFO or
// device of that name gives -1 and never blocks). Opening for writing refuses
// a read-only file and leaves it untouched.
int DOS_OPEN_READ(const char* name);
int DOS_OPEN_WRITE_TRUNC(const char* name);     // write-only, create, truncate
int DOS_OPEN_READWRITE_TRUNC(const char* name); // read-write, create, truncate
// Block transfers: as many bytes as possible, retrying short transfers. The
// result is the count transferred (less than n only at the end of the file or
// when the device is full), or -1 when nothing could be transferred.
long DOS_READ(int handle, void* buffer, size_t n);
long DOS_WRITE(int handle, const void* buffer, size_t n);
long FILELENGTH(int handle); // -1 on error
int DOS_CLOSE(int handle);   // 0, or -1 on error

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
int DOS_RENAME(const char* from, const char* to);
// 0 on success; a read-only file, a directory or a missing file is not
// deleted (-1).
int DELETE_FILE(const char* name);
// 0 on success. When the path does not exist as typed, each component is
// looked up without regard to case, as on the original file system (the
// program turns typed directory names to upper case), and a backslash counts
// as a separator. An ambiguous name (two directories differing only in case)
// is not guessed.
int CHANGE_DIR(const char* path);

// Whole-file save: the new content is written completely into a temporary
// file beside the old file (unnamed where the file system allows, otherwise
// hidden as ".NAME.CFG.XXXXXX"), flushed to disk, and only then put in its
// place (through a symbolic link, the file it points to); the directory is
// flushed after that. A read-only target is refused (open_failed) and left
// untouched; on any failure the temporary file is removed and the old file
// stays intact. before_replacing, when given, runs once the new content is
// complete on disk, just before it replaces the old file (Backup keeps the old
// file under its backup name there).
enum class SaveResult { ok, open_failed, write_failed };
SaveResult SAVE_WHOLE_FILE(const char* name, const void* data, size_t n);
SaveResult SAVE_WHOLE_FILE(const char* name, const void* data, size_t n,
                           const std::function<void()>& before_replacing);
// Gives the existing file name the second name backup as well (never
// replacing a file of that name in any case); where the file system has no
// hard links, name is renamed to backup instead. 0 on success. Run just before
// a whole-file save replaces name, this leaves the old content under backup
// while name stays in place until the very end.
int KEEP_OLD_AS(const char* name, const char* backup);
// Removes the temporary file of a save in progress, if it has a name yet.
// Async-signal-safe: for the handler of a signal that ends the program.
void REMOVE_PENDING_TEMP_FILE();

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
bool DOS_WILDCARD_MATCH(const char* pattern, const char* name);

// Fault injection for tests: when set, the layer's writes fail after this many
// more bytes (negative = off): a write that reaches the limit is cut short
// there, and later writes fail with ENOSPC, as on a full disk.
void PLATFORM_FAIL_WRITES_AFTER(long bytes);
// Fault injection for tests: opening the named file (as given to the open
// functions) for reading fails with EACCES; nullptr = off.
void PLATFORM_FAIL_OPEN_READ(const char* name);
// For tests: take the hard-link path of DOS_RENAME, as on a file
// system without an atomic no-replace rename.
void PLATFORM_FORCE_RENAME_FALLBACK(bool on);
// For tests: a whole-file save uses a named temporary file, as on a file
// system without O_TMPFILE.
void PLATFORM_FORCE_NAMED_TEMP(bool on);
// For tests: the next count reads and writes of the layer fail with EINTR
// before transferring anything, as when a signal arrives during the call.
void PLATFORM_INJECT_EINTR(int count);
// For tests: a record of what the whole-file save makes durable, in order:
// "fsync new NAME" (the complete new file, before it replaces the old one),
// "rename to NAME", "fsync directory". Switching it on clears it.
void PLATFORM_RECORD_SYNCS(bool on);
const std::vector<std::string>& PLATFORM_SYNC_RECORD();
// For tests: a slow disk; every fsync of a save first waits this long.
void PLATFORM_DELAY_SYNCS(unsigned milliseconds);
// For tests and fuzzing: every name the layer is given to create, replace,
// rename or delete a file is first shown to watch, with the function's name
// ("DOS_RENAME" ...); nullptr = none.
using PlatformNameWatch = void (*)(const char* function, const char* name);
void PLATFORM_WATCH_NAMES(PlatformNameWatch watch);
// For tests and fuzzing: CHANGE_DIR refuses (-1, EACCES) a change that would
// leave the directory root and everything below it, and stays where it was;
// nullptr = no limit.
void PLATFORM_CONFINE_DIRECTORY(const char* root);
// Every fault injection, watch and limit above off.
void PLATFORM_RESET_FAULTS();
