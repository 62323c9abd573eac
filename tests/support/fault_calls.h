// The file layer's system calls with faults: a table put in place of the real
// calls that fails, interrupts, slows down or records them, or ends the
// program at a chosen call, for the tests, the fuzz targets and the test
// programs. Any of the switches below puts the table in place;
// FAULT_CALLS_RESET takes it away again.
#pragma once

#include <string>
#include <vector>

// Every fault off, the real calls back, the record cleared.
void FAULT_CALLS_RESET();

// The layer's writes fail after this many more bytes (negative = off): a
// write that reaches the limit is cut short there, later writes fail with
// ENOSPC, as on a full disk.
void FAULT_FAIL_WRITES_AFTER(long bytes);
// Opening a file of this name (any folder, any letter case) for reading fails
// with EACCES; nullptr = off.
void FAULT_FAIL_OPEN_READ(const char* name);
// The next count reads and writes fail with EINTR before transferring
// anything, as when a signal arrives during the call.
void FAULT_INJECT_EINTR(int count);
// What a FAT stick or some network file systems lack: no-replace renames
// (EINVAL), files without a name (EOPNOTSUPP), hard links (EPERM).
void FAULT_REFUSE_NO_REPLACE_RENAME(bool on);
void FAULT_REFUSE_UNNAMED(bool on);
void FAULT_REFUSE_LINKS(bool on);
void FAULT_AS_FAT(bool on); // all three
// A link to a file behind a symbolic link fails with EXDEV, as when the link
// points to another file system.
void FAULT_LINKS_CROSS_DEVICES(bool on);
// A slow disk: every fsync first waits this long.
void FAULT_DELAY_SYNCS(unsigned milliseconds);
// A change of folder that would leave root and everything below it is
// refused (EACCES) and the folder stays; nullptr = no limit.
void FAULT_CONFINE_DIRECTORY(const char* root);

// The record of the calls made since it was switched on (switching it on
// clears it): one line per call, "fsync PATH" (the path an open gave the
// handle), "rename FROM TO", "open PATH", ...
void FAULT_RECORD_CALLS(bool on);
const std::vector<std::string>& FAULT_CALL_RECORD();
// What the record shows a save of the file leaf making durable, in order:
// "fsync new LEAF" (its complete new content), "rename to LEAF" and "fsync
// directory" (every flush of a folder after that rename).
std::vector<std::string> FAULT_DURABLE_STEPS(const std::string& leaf);

// What happens at a chosen call.
enum class CallFault {
    none,
    fail,      // the call fails with errno value, doing nothing
    interrupt, // the call fails once with EINTR, doing nothing
    signal,    // signal value is raised just before the call
    kill,      // the program ends at once, as by SIGKILL
};
// Counting from now, call number k (0 = the next) meets what; later calls
// pass. FAULT_CALLS_COUNTED() tells how many calls were made since.
void FAULT_AT_CALL(long k, CallFault what, int value);
long FAULT_CALLS_COUNTED();
// The number of the first call of the record (switched on together with
// FAULT_AT_CALL) whose line starts with prefix; -1 when none.
long FAULT_FIRST_CALL(const std::string& prefix);
