/*
 * Stands between the file layer and the real system calls, so that a test can count, record, fail,
 * delay or interrupt them. The fault_ functions set plain process-wide variables and install the
 * table of f_ functions. A call through that table first goes to fails(), which numbers it,
 * records it and applies the faults chosen by number or by name; after that the standing refusals
 * are checked, and what is left reaches the real call. Settings add up until fault_calls_reset(),
 * so a test that sets one must reset it.
 */
#include "support/fault_calls.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/system_calls.h"

namespace qv {

namespace {

// Bytes that may still be written before ENOSPC; -1 means no limit.
long write_budget = -1;
std::string fail_open_read;
int eintr_left = 0;
bool refuse_noreplace = false;
bool refuse_unnamed = false;
bool refuse_links = false;
bool cross_devices = false;
unsigned sync_delay_ms = 0;
int fchmod_error = 0;
int renames_left = -1; // renames that still pass before every later one fails
int rename_error = 0;
std::string confine_root;
bool recording = false;
std::vector<std::string> record;
// Names open descriptors for the record. Entries go at close, because the system gives the same
// number out again.
std::map<int, std::string> fd_paths;

// The fault chosen by name: the call as fails() is told it, such as "rename", and the last part of
// its path.
std::string failing_call, failing_leaf;
int failing_error = 0;

// The number the next call gets, starting from 0.
volatile long counted = 0;
long fault_at = -1;
CallFault fault_kind = CallFault::none;
// An errno for CallFault::fail and a signal number for CallFault::signal; the other kinds do not
// use it.
int fault_value = 0;
// A second fault of the same count, and an action before a chosen call.
long second_at = -1;
CallFault second_kind = CallFault::none;
int second_value = 0;
long action_at = -1;
std::function<void()> action;

const SystemCalls& real()
{
    return real_system_calls();
}

void note(const char* call, const std::string& detail)
{
    if (recording)
        record.push_back(std::string(call) + " " + detail);
}

// Counts the call; true when it is to fail (errno set).
bool fails(const char* call, const std::string& detail)
{
    // The count moves on before the action runs, so calls the action makes through this table take
    // later numbers and cannot set it off again.
    const long n = counted;
    counted = n + 1;
    if (n == action_at && action) {
        // The action must not leak its own errno into the call it precedes.
        const int saved = errno;
        action();
        errno = saved;
    }
    // Checked before the named and the first fault, so it wins when both numbers are equal.
    if (n == second_at && second_kind != CallFault::none) {
        note(call, detail);
        switch (second_kind) {
        case CallFault::none: break;
        case CallFault::fail: errno = second_value; return true;
        case CallFault::interrupt: errno = EINTR; return true;
        case CallFault::signal: raise(second_value); return false;
        case CallFault::kill: raise(SIGKILL); return false;
        }
    }
    note(call, detail);
    if (!failing_call.empty() && failing_call == call) {
        // Takes what follows the last slash: "/tmp/t/A.CFG" gives "A.CFG". The detail of a rename
        // ends with the target, so "t/X t/Y" is matched by "Y", not by "X".
        const size_t slash = detail.rfind('/');
        if (detail.substr(slash == std::string::npos ? 0 : slash + 1) == failing_leaf) {
            errno = failing_error;
            return true;
        }
    }
    if (n != fault_at)
        return false;
    // A signal is raised before the call, which then goes ahead if the process survives; fail and
    // interrupt skip the real call altogether.
    switch (fault_kind) {
    case CallFault::none: return false;
    case CallFault::fail: errno = fault_value; return true;
    case CallFault::interrupt: errno = EINTR; return true;
    case CallFault::signal: raise(fault_value); return false;
    case CallFault::kill: raise(SIGKILL); return false;
    }
    return false;
}

// A descriptor that was not opened through this table shows as its number, such as "fd 7".
std::string fd_path(int fd)
{
    const auto it = fd_paths.find(fd);
    return it == fd_paths.end() ? "fd " + std::to_string(fd) : it->second;
}

bool same_leaf(const char* path, const std::string& name)
{
    const char* slash = std::strrchr(path, '/');
    return strcasecmp(slash ? slash + 1 : path, name.c_str()) == 0;
}

int f_open(const char* path, int flags, mode_t mode)
{
    if (fails("open", path))
        return -1;
    // Only read-only opens of files are refused, with the name compared regardless of letter case;
    // opening a folder or opening for writing still passes.
    if (!fail_open_read.empty() && (flags & O_ACCMODE) == O_RDONLY && !(flags & O_DIRECTORY) &&
        same_leaf(path, fail_open_read)) {
        errno = EACCES;
        return -1;
    }
    const int fd = real().open(path, flags, mode);
    // The "directory " prefix is what lets fault_durable_steps() tell a folder's fsync from a
    // file's.
    if (fd >= 0)
        fd_paths[fd] = (flags & O_DIRECTORY) ? std::string("directory ") + path : path;
    return fd;
}

int f_open_unnamed(const char* dir, mode_t mode)
{
    if (fails("open_unnamed", dir))
        return -1;
    if (refuse_unnamed) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = real().open_unnamed(dir, mode);
    // Not reset between tests, so a placeholder is never given out twice in one process.
    static long unnamed = 0;
    if (fd >= 0)
        fd_paths[fd] = "(unnamed " + std::to_string(++unnamed) + ")";
    return fd;
}

// Reads and writes draw on the same count. A call that fails() already stopped does not use one
// up.
bool interrupted()
{
    if (eintr_left <= 0)
        return false;
    --eintr_left;
    errno = EINTR;
    return true;
}

ssize_t f_read(int fd, void* buffer, size_t n)
{
    if (fails("read", fd_path(fd)) || interrupted())
        return -1;
    return real().read(fd, buffer, n);
}

ssize_t f_write(int fd, const void* buffer, size_t n)
{
    if (fails("write", fd_path(fd)) || interrupted())
        return -1;
    if (write_budget >= 0) {
        if (write_budget == 0) {
            errno = ENOSPC;
            return -1;
        }
        // The write that reaches the limit is cut short, not failed. With a budget of 10, two
        // writes of 8 bytes store 8 and then 2, and the next one gets ENOSPC.
        n = std::min(n, static_cast<size_t>(write_budget));
    }
    const ssize_t r = real().write(fd, buffer, n);
    if (r > 0 && write_budget >= 0)
        write_budget -= r;
    return r;
}

int f_fsync(int fd)
{
    if (sync_delay_ms > 0) {
        // Whole seconds and the rest in nanoseconds: 1500 ms becomes 1 s and 500000000 ns. After a
        // signal the sleep goes on with the time left.
        timespec left{static_cast<time_t>(sync_delay_ms / 1000),
                      static_cast<long>(sync_delay_ms % 1000) * 1000000L};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
    if (fails("fsync", fd_path(fd)))
        return -1;
    return real().fsync(fd);
}

int f_close(int fd)
{
    // Copied before the entry is erased, since the record still needs the name.
    const std::string path = fd_path(fd);
    fd_paths.erase(fd);
    if (fails("close", path)) {
        real().close(fd); // a failing close still releases the handle
        return -1;
    }
    return real().close(fd);
}

int f_fstat(int fd, struct stat* st)
{
    return fails("fstat", fd_path(fd)) ? -1 : real().fstat(fd, st);
}

int f_fchmod(int fd, mode_t mode)
{
    if (fails("fchmod", fd_path(fd)))
        return -1;
    if (fchmod_error != 0) {
        errno = fchmod_error;
        return -1;
    }
    return real().fchmod(fd, mode);
}

int f_fchown(int fd, uid_t uid, gid_t gid)
{
    return fails("fchown", fd_path(fd)) ? -1 : real().fchown(fd, uid, gid);
}

int f_make_blocking(int fd)
{
    return fails("make_blocking", fd_path(fd)) ? -1 : real().make_blocking(fd);
}

int f_stat(const char* path, struct stat* st)
{
    return fails("stat", path) ? -1 : real().stat(path, st);
}

int f_lstat(const char* path, struct stat* st)
{
    return fails("lstat", path) ? -1 : real().lstat(path, st);
}

int f_access(const char* path, int mode)
{
    return fails("access", path) ? -1 : real().access(path, mode);
}

// True when the renames allowed before a read-only disk are used up.
bool renames_refused()
{
    if (renames_left < 0)
        return false;
    // With 2 allowed, two renames pass and the third fails; the counter then stays at 0, so later
    // ones fail too. Both kinds of rename share it.
    if (renames_left > 0) {
        --renames_left;
        return false;
    }
    errno = rename_error;
    return true;
}

int f_rename(const char* from, const char* to)
{
    if (fails("rename", std::string(from) + " " + to) || renames_refused())
        return -1;
    return real().rename(from, to);
}

int f_rename_noreplace(const char* from, const char* to)
{
    if (fails("rename_noreplace", std::string(from) + " " + to) || renames_refused())
        return -1;
    if (refuse_noreplace) {
        errno = EINVAL;
        return -1;
    }
    return real().rename_noreplace(from, to);
}

int f_link(const char* from, const char* to)
{
    if (fails("link", std::string(from) + " " + to))
        return -1;
    if (refuse_links) {
        errno = EPERM;
        return -1;
    }
    struct stat st;
    // Only a link made from a symbolic link is refused. The lstat goes to the real call directly,
    // so it is neither counted nor recorded.
    if (cross_devices && real().lstat(from, &st) == 0 && S_ISLNK(st.st_mode)) {
        errno = EXDEV;
        return -1;
    }
    return real().link(from, to);
}

int f_link_unnamed(int fd, const char* to)
{
    if (fails("link_unnamed", fd_path(fd) + " " + to))
        return -1;
    if (refuse_links) {
        errno = EPERM;
        return -1;
    }
    const int r = real().link_unnamed(fd, to);
    if (r == 0) {
        // From now on the file has a name: so have its earlier calls.
        const std::string placeholder = fd_path(fd);
        // The closing bracket in the placeholder keeps "(unnamed 1)" from matching "(unnamed 10)".
        for (std::string& line : record) {
            const size_t at = line.find(placeholder);
            if (at != std::string::npos)
                line.replace(at, placeholder.size(), to);
        }
        fd_paths[fd] = to;
    }
    return r;
}

int f_unlink(const char* path)
{
    return fails("unlink", path) ? -1 : real().unlink(path);
}

int f_list_directory(const char* dir, std::vector<std::string>* names)
{
    return fails("list_directory", dir) ? -1 : real().list_directory(dir, names);
}

int f_real_path(const char* path, std::string* r)
{
    return fails("real_path", path) ? -1 : real().real_path(path, r);
}

// The character after the root must be a slash: with root "/tmp/a", "/tmp/a/b" is inside but
// "/tmp/ab" is not. Root "/" already ends in its slash and needs its own case.
bool inside(const std::string& dir)
{
    return dir.compare(0, confine_root.size(), confine_root) == 0 &&
           (dir.size() == confine_root.size() || dir[confine_root.size()] == '/' ||
            confine_root == "/");
}

int f_chdir(const char* path)
{
    if (fails("chdir", path))
        return -1;
    if (confine_root.empty())
        return real().chdir(path);
    // Keeps a handle on the present folder, so the way back does not depend on its path.
    const int before = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int result = real().chdir(path);
    std::string now;
    // Checked after the move, on the resolved path, so a symbolic link or ".." cannot lead out
    // unnoticed. A place whose path cannot be found counts as outside.
    if (result == 0 && (real().real_path(".", &now) != 0 || !inside(now))) {
        if (before >= 0 && fchdir(before) != 0) {
            // The way back is gone: the harness that set the limit reports it.
        }
        errno = EACCES;
        result = -1;
    }
    const int saved = errno;
    if (before >= 0)
        ::close(before);
    errno = saved;
    return result;
}

// One try, no waiting: a test that holds a folder's lock in one process sees
// the second at once.
int f_lock_folder(int fd)
{
    if (fails("lock_folder", fd_path(fd)))
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return 0;
    // A lock held elsewhere is reported as EBUSY; other errors keep their own errno.
    if (errno == EWOULDBLOCK)
        errno = EBUSY;
    return -1;
}

int f_read_link(const char* path, std::string* text)
{
    return fails("read_link", path) ? -1 : real().read_link(path, text);
}

// Filled by position, so the order must follow the members of SystemCalls.
const SystemCalls fault_calls = {
    f_open,  f_open_unnamed, f_read,      f_write,          f_fsync,
    f_close, f_fstat,        f_fchmod,    f_fchown,         f_make_blocking,
    f_stat,  f_lstat,        f_access,    f_rename,         f_rename_noreplace,
    f_link,  f_link_unnamed, f_unlink,    f_list_directory, f_real_path,
    f_chdir, f_lock_folder,  f_read_link,
};

void install()
{
    use_system_calls(&fault_calls);
}

} // namespace

void fault_calls_reset()
{
    use_system_calls(nullptr);
    write_budget = -1;
    fail_open_read.clear();
    eintr_left = 0;
    refuse_noreplace = refuse_unnamed = refuse_links = cross_devices = false;
    sync_delay_ms = 0;
    fchmod_error = 0;
    renames_left = -1;
    rename_error = 0;
    confine_root.clear();
    recording = false;
    record.clear();
    second_at = action_at = -1;
    second_kind = CallFault::none;
    action = nullptr;
    // A descriptor still open across the reset is known only by its number afterwards.
    fd_paths.clear();
    counted = 0;
    fault_at = -1;
    fault_kind = CallFault::none;
    failing_call.clear();
    failing_leaf.clear();
}

void fault_fail_calls_on(const char* call, const char* leaf, int error)
{
    install();
    // A null call or leaf turns this fault off, since an empty failing_call is never compared.
    failing_call = call && leaf ? call : "";
    failing_leaf = leaf ? leaf : "";
    failing_error = error;
}

void fault_fail_writes_after(long bytes)
{
    install();
    // 0 makes the first write fail; a negative number lifts the limit.
    write_budget = bytes < 0 ? -1 : bytes;
}

void fault_fail_open_read(const char* name)
{
    install();
    fail_open_read = name ? name : "";
}

void fault_fail_renames_after(int n, int error)
{
    install();
    renames_left = n;
    rename_error = error;
}

void fault_fchmod_fails(int error)
{
    install();
    fchmod_error = error;
}

void fault_inject_eintr(int count)
{
    install();
    eintr_left = count < 0 ? 0 : count;
}

void fault_refuse_no_replace_rename(bool on)
{
    install();
    refuse_noreplace = on;
}

void fault_refuse_unnamed(bool on)
{
    install();
    refuse_unnamed = on;
}

void fault_refuse_links(bool on)
{
    install();
    refuse_links = on;
}

void fault_as_fat(bool on)
{
    install();
    // Sets the three separate switches, so passing false also undoes any of them set on its own.
    refuse_noreplace = refuse_unnamed = refuse_links = on;
}

void fault_links_cross_devices(bool on)
{
    install();
    cross_devices = on;
}

void fault_delay_syncs(unsigned milliseconds)
{
    install();
    sync_delay_ms = milliseconds;
}

void fault_confine_directory(const char* root)
{
    install();
    confine_root.clear();
    if (root == nullptr)
        return;
    // Resolved because inside() compares it with resolved paths; a root that cannot be resolved is
    // used as given.
    char* r = realpath(root, nullptr);
    confine_root = r ? r : root;
    std::free(r);
}

void fault_record_calls(bool on)
{
    install();
    recording = on;
    // Cleared when switching off as well, so read the record before stopping.
    record.clear();
}

const std::vector<std::string>& fault_call_record()
{
    return record;
}

// Reduces the record to the steps that make a save of leaf durable, in order: new file synced,
// renamed into place, folder synced.
std::vector<std::string> fault_durable_steps(const std::string& leaf)
{
    const auto base = [](const std::string& path) {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };
    std::vector<std::string> steps;
    bool renamed = false;
    for (const std::string& line : record) {
        // Tested before the plain "fsync " prefix, which would match these lines too. Folder syncs
        // before the rename are left out, as they cannot make it durable.
        if (line.rfind("fsync directory ", 0) == 0) {
            if (renamed)
                steps.push_back("fsync directory");
        } else if (line.rfind("fsync ", 0) == 0) {
            if (base(line.substr(6)) == "." + leaf + ".qv-new")
                steps.push_back("fsync new " + leaf);
        } else if (line.rfind("rename ", 0) == 0) {
            // The target follows the last space, so its path must not contain one.
            // "rename_noreplace" lines do not match the prefix above.
            const std::string to = line.substr(line.rfind(' ') + 1);
            if (base(to) == leaf) {
                steps.push_back("rename to " + leaf);
                renamed = true;
            }
        }
    }
    return steps;
}

void fault_at_call(long k, CallFault what, int value)
{
    install();
    // Counting starts again and the second fault and the action are dropped, so
    // fault_also_at_call() and fault_action_at_call() must come after this. A k of -1 matches no
    // call and only counts.
    counted = 0;
    fault_at = k;
    fault_kind = what;
    fault_value = value;
    second_at = action_at = -1;
    second_kind = CallFault::none;
    action = nullptr;
}

void fault_also_at_call(long k, CallFault what, int value)
{
    install();
    second_at = k;
    second_kind = what;
    second_value = value;
}

void fault_action_at_call(long k, std::function<void()> then)
{
    install();
    action_at = k;
    action = std::move(then);
}

long fault_calls_counted()
{
    return counted;
}

// Gives the position in the record, which equals the call's number only if recording and counting
// started together; -1 if nothing matches.
long fault_first_call(const std::string& prefix)
{
    for (size_t i = 0; i < record.size(); ++i)
        if (record[i].rfind(prefix, 0) == 0)
            return static_cast<long>(i);
    return -1;
}

long fault_first_call(const std::string& prefix, const std::function<void()>& run)
{
    // Zeroing the count and clearing the record together makes positions and call numbers agree: a
    // match at record[4] can be faulted with fault_at_call(4, ...) on an identical run.
    fault_at_call(-1, CallFault::none, 0);
    fault_record_calls(true);
    run();
    // Searched before recording stops, because stopping empties the record.
    const long k = fault_first_call(prefix);
    fault_record_calls(false);
    return k;
}

} // namespace qv
