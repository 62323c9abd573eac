// DOS file semantics on POSIX, in one small place: the read-only attribute,
// handles with block reads and writes, a rename that never replaces, delete,
// change of directory, the wildcard search for ordinary files, and a whole-file
// save that never destroys the previous file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// mode 0: does the file exist; mode 2: may it be written. 0 = yes, -1 = no.
// A file counts as read-only when it has no write permission bit at all, or
// when the system refuses to let this process write it - also for root.
int ACCESS(const char* name, int mode);

// Handles: -1 on error. Opening for writing refuses a read-only file.
int DOS_OPEN_READ(const char* name);
int DOS_OPEN_WRITE_TRUNC(const char* name);       // write-only, create, truncate
int DOS_OPEN_READWRITE_TRUNC(const char* name);   // read-write, create, truncate
long DOS_READ(int handle, void* buffer, size_t n);        // bytes read, -1 on error
long DOS_WRITE(int handle, const void* buffer, size_t n); // bytes written, -1 on error
long FILELENGTH(int handle);
int DOS_CLOSE(int handle);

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

// 0 on success. Never replaces an existing target; at no moment can either
// file be lost.
int RENAME_NOREPLACE(const char* from, const char* to);
// 0 on success; a read-only file is not deleted.
int DELETE_FILE(const char* name);
int CHANGE_DIR(const char* path);

// Whole-file save: the new content is written completely beside the old file,
// flushed, and only then put in its place. A read-only target is refused.
enum class SaveResult { ok, open_failed, write_failed };
SaveResult SAVE_WHOLE_FILE(const char* name, const void* data, size_t n);

// Wildcard search for ordinary files of the current directory: regular files
// only, the pattern matched without regard to case, names in sorted order.
struct FindData {
    char name[13];          // at most 12 characters and a NUL
    long size;
    // search state
    std::vector<std::string> matches;
    size_t next = 0;
};
int FINDFIRST(const char* pattern, FindData* data, int attributes);  // 0 = found
int FINDNEXT(FindData* data);                                         // 0 = found

// Fault injection for tests: when set, the layer's writes fail after this many
// more bytes (negative = off).
void PLATFORM_FAIL_WRITES_AFTER(long bytes);
