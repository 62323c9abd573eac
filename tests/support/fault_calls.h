// The file layer's system calls with faults: a table put in place of the real
// calls that fails, interrupts, slows down or records them, or ends the
// program at a chosen call, for the tests, the fuzz targets and the test
// programs. Any of the switches below puts the table in place;
// fault_calls_reset takes it away again.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qv {

// Every fault off, the real calls back, the record cleared.
void fault_calls_reset();

// The layer's writes fail after this many more bytes (negative = off): a
// write that reaches the limit is cut short there, later writes fail with
// ENOSPC, as on a full disk.
void fault_fail_writes_after(long bytes);
// Opening a file of this name (any folder, any letter case) for reading fails
// with EACCES; nullptr = off.
void fault_fail_open_read(const char* name);
// The next count reads and writes fail with EINTR before transferring
// anything, as when a signal arrives during the call.
void fault_inject_eintr(int count);
// What a FAT stick or some network file systems lack: no-replace renames
// (EINVAL), files without a name (EOPNOTSUPP), hard links (EPERM).
void fault_refuse_no_replace_rename(bool on);
void fault_refuse_unnamed(bool on);
void fault_refuse_links(bool on);
void fault_as_fat(bool on); // all three
// After n more renames pass, every rename (no-replace renames too) fails
// with error, as on a disk that turns read-only; n < 0: off.
void fault_fail_renames_after(int n, int error);
// Every fchmod fails with error (0 = off): a file system without Unix
// permissions (a FAT mount through FUSE gives ENOSYS).
void fault_fchmod_fails(int error);
// A link to a file behind a symbolic link fails with EXDEV, as when the link
// points to another file system.
void fault_links_cross_devices(bool on);
// A slow disk: every fsync first waits this long.
void fault_delay_syncs(unsigned milliseconds);
// A change of folder that would leave root and everything below it is
// refused (EACCES) and the folder stays; nullptr = no limit.
void fault_confine_directory(const char* root);

// The record of the calls made since it was switched on (switching it on
// clears it): one line per call, "fsync PATH" (the path an open gave the
// handle), "rename FROM TO", "open PATH", ...
void fault_record_calls(bool on);
const std::vector<std::string>& fault_call_record();
// What the record shows a save of the file leaf making durable, in order:
// "fsync new LEAF" (its complete new content), "rename to LEAF" and "fsync
// directory" (every flush of a folder after that rename).
std::vector<std::string> fault_durable_steps(const std::string& leaf);

// Every call of that name ("lstat", "stat", "access" ...) on a path whose last
// component is exactly leaf fails with error, as on a failing disk; nullptr =
// off.
void fault_fail_calls_on(const char* call, const char* leaf, int error);

// What happens at a chosen call.
enum class CallFault {
    none,
    fail,      // the call fails with errno value, doing nothing
    interrupt, // the call fails once with EINTR, doing nothing
    signal,    // signal value is raised just before the call
    kill,      // the program ends at once, as by SIGKILL
};
// Counting from now, call number k (0 = the next) meets what; later calls
// pass (and the second fault and the action below are off again).
// fault_calls_counted() tells how many calls were made since.
void fault_at_call(long k, CallFault what, int value);
// A second call of the same count (set after fault_at_call) meets what as
// well: two faults in one run, such as a rollback's own step failing after
// the failure that started it.
void fault_also_at_call(long k, CallFault what, int value);
// Just before call k of the same count is made, action runs (another
// program at work in the folder, say); errno is kept across it. The action
// reaches the system directly, not through this table.
void fault_action_at_call(long k, std::function<void()> action);
long fault_calls_counted();
// The number of the first call of the record (switched on together with
// fault_at_call) whose line starts with prefix; -1 when none.
long fault_first_call(const std::string& prefix);
// The same for one clean run of run(), its calls recorded and nothing failed.
long fault_first_call(const std::string& prefix, const std::function<void()>& run);

} // namespace qv
