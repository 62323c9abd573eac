// Durable saves: the whole-file save, the save that keeps the old file as the
// backup, and the save of a pair of files that belong together. Each is a
// small transaction with a registry of everything it has made and not yet
// committed (new content under a hidden name, an old file's copy kept aside),
// which a failure and the handler of a signal that ends the program both
// roll back. The steps keep every file that existed in place, whole, at every
// moment: new content is written and flushed under a hidden name beside its
// target, only then renamed over it, and the folder flushed after that.
//
// Hidden names: ".NAME.qv-new" (new content not yet in place) and
// ".NAME.qv-old" (a previous file kept until the save is committed). A save
// makes them only while it holds the lock of their folder, which every save
// takes before it looks at its targets and keeps until it has committed or
// rolled back; the kernel drops a lock whose process has ended, however it
// ended. So a hidden file that a save holding the lock finds belongs to no
// live save (its owner was killed outright, or could not remove it): any
// later save in that folder removes it. Two programs saving in one folder at
// once take turns, and neither touches the other's files. The one exception
// is a previous file that a failed rollback could not put back: it is the
// user's, kept under a lasting name (".NAME.qv-kept...") or, where none can
// be made, left as a read-only ".NAME.qv-old" that no cleanup removes.
#include "platform/file_pair.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/cleanup/cleanup_chain.h"
#include "platform/dos_files.h"
#include "platform_internal.h"

namespace qv {

using namespace platform_internal;

namespace {

// ---- the registry -------------------------------------------------------

// What a rollback does with a registered file.
enum class Undo : sig_atomic_t {
    nothing,     // a step that needs no undoing (any more)
    remove_it,   // made by the save: removed
    put_back,    // a previous file kept aside: renamed back over `original`
    drop_at_end, // a previous file kept aside that the committed save no longer needs
};

// One step of a save: a file it made or kept aside.
struct Step {
    volatile Undo undo;
    char path[PATH_MAX];
    char original[PATH_MAX];
};

// The most steps one save registers. The backup save: its new content, the
// copy of the old file for the backup, and the old backup kept aside (or the
// backup made new). The pair: both new contents, and the first file kept
// aside (or made new). The whole-file save: its new content.
constexpr int backup_save_steps = 3;
constexpr int pair_save_steps = 3;
constexpr int most_steps =
    backup_save_steps > pair_save_steps ? backup_save_steps : pair_save_steps;

// Where a rollback could not put a file back: the copy kept aside and the
// file it should have gone back over.
struct PutBackFailure {
    char kept[PATH_MAX];
    char over[PATH_MAX];
    volatile sig_atomic_t failed;
};

// The steps of the save in progress, in the order they were taken, and what
// its rollback could not put back; free standing because the handler of a
// signal that ends the program reads it.
struct StepList {
    static constexpr int capacity = 8;
    Step steps[capacity];
    volatile sig_atomic_t used = 0; // steps 0 .. used-1, undone from the last
    PutBackFailure put_back_failure;
};
static_assert(StepList::capacity >= most_steps, "every save's steps fit the registry");
StepList registry;

// The place of a step in the registry, given by the transaction that took it.
struct StepId {
    int index;
};

// True for the hidden files of a save (".NAME.qv-new" and ".NAME.qv-old");
// async-signal-safe.
bool hidden_name(const char* path)
{
    const char* leaf = std::strrchr(path, '/');
    leaf = leaf ? leaf + 1 : path;
    const size_t n = std::strlen(leaf);
    constexpr size_t k = 7; // ".qv-new", ".qv-old"
    return leaf[0] == '.' && n > k + 1 &&
           (std::strcmp(leaf + n - k, ".qv-new") == 0 || std::strcmp(leaf + n - k, ".qv-old") == 0);
}

// Undoes every registered step, the last first; async-signal-safe (only
// unlink and rename). False when a step could not be undone.
bool undo_all()
{
    const SystemCalls& sys = system_calls();
    bool ok = true;
    for (int i = registry.used - 1; i >= 0; --i) {
        Step& s = registry.steps[i];
        if (s.undo == Undo::remove_it) {
            if (sys.unlink(s.path) != 0 && errno != ENOENT) {
                ok = false;
                // A file the save put where none was (not one of its hidden
                // files) stays: it holds the new content, and nothing of the
                // name's past is kept anywhere.
                if (!registry.put_back_failure.failed && !hidden_name(s.path)) {
                    registry.put_back_failure.kept[0] = '\0';
                    std::memcpy(registry.put_back_failure.over, s.path, sizeof s.path);
                    registry.put_back_failure.failed = 1;
                }
            }
        } else if (s.undo == Undo::put_back) {
            if (sys.rename(s.path, s.original) != 0) {
                ok = false;
                if (!registry.put_back_failure.failed) {
                    std::memcpy(registry.put_back_failure.kept, s.path, sizeof s.path);
                    std::memcpy(registry.put_back_failure.over, s.original, sizeof s.original);
                    registry.put_back_failure.failed = 1;
                }
            }
        } else if (s.undo == Undo::drop_at_end) {
            sys.unlink(s.path);
        }
        s.undo = Undo::nothing;
    }
    registry.used = 0;
    return ok;
}

// One save in progress. It owns the registry's steps from the first it takes
// until commit() or its one rollback (the rollback of a failure, or on
// leaving the scope), whose result it keeps.
void undo_from_handler();

class Transaction {
public:
    // A signal that ends the program while the save runs rolls it back.
    Transaction() { cleanup_chain_add(undo_from_handler, CleanupOrder::first); }
    ~Transaction()
    {
        if (!done_)
            rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // A file the save has made, removed by a rollback. Call with the signals
    // held, together with the call that made it. Every save takes at most
    // most_steps steps, which the registry holds.
    StepId stage(const std::string& path) { return add(Undo::remove_it, path); }
    // A staged file has been renamed over its target: nothing of it is left
    // to remove, and a rollback must now put the previous file back from
    // `aside` (a copy kept aside) or, with none, remove the new file there.
    // Call with the signals held, together with that rename.
    void replaced(StepId staged, const std::optional<StepId>& aside, const std::string& target)
    {
        registry.steps[staged.index].undo = Undo::nothing;
        if (aside) {
            Step& s = registry.steps[aside->index];
            std::snprintf(s.original, sizeof s.original, "%s", target.c_str());
            s.undo = Undo::put_back;
        } else {
            add(Undo::remove_it, target);
        }
    }
    // A staged file renamed over its target by the last rename of the save:
    // from now on nothing may be undone, what was kept aside only goes. Call
    // with the signals held, together with that rename.
    void in_place(StepId staged)
    {
        registry.steps[staged.index].undo = Undo::nothing;
        in_place();
    }
    void in_place()
    {
        for (int i = 0; i < registry.used; ++i) {
            Step& s = registry.steps[i];
            if (s.undo == Undo::put_back)
                s.undo = Undo::drop_at_end;
            else if (s.undo == Undo::remove_it)
                s.undo = Undo::nothing;
        }
    }
    // Undoes the steps, once; true when every file is as before. Later calls
    // give the first one's result.
    bool rollback()
    {
        if (done_)
            return restored_;
        const int saved = errno;
        {
            SignalsHeld held;
            registry.put_back_failure.failed = 0;
            restored_ = undo_all();
        }
        done_ = true;
        forget_listings();
        errno = saved;
        return restored_;
    }
    // The save is complete: what was kept aside goes.
    void commit()
    {
        SignalsHeld held;
        const SystemCalls& sys = system_calls();
        for (int i = registry.used - 1; i >= 0; --i) {
            Step& s = registry.steps[i];
            if (s.undo == Undo::drop_at_end || s.undo == Undo::put_back) {
                // Tried again when interrupted and a few times when it fails;
                // what still stays is removed by the next save in its folder.
                int failures = 0;
                while (sys.unlink(s.path) != 0 && errno != ENOENT &&
                       (errno == EINTR || ++failures < 3)) {
                }
            }
            s.undo = Undo::nothing;
        }
        registry.used = 0;
        done_ = true;
        forget_listings();
    }

private:
    StepId add(Undo undo, const std::string& path)
    {
        const int i = registry.used;
        if (i >= StepList::capacity)
            std::abort(); // more steps than any save takes (see most_steps)
        Step& s = registry.steps[i];
        std::snprintf(s.path, sizeof s.path, "%s", path.c_str());
        s.original[0] = '\0';
        s.undo = undo;
        registry.used = i + 1;
        return StepId{i};
    }

    bool done_ = false;
    bool restored_ = true;
};

// ---- the steps -----------------------------------------------------------

std::string hidden(const std::string& target, const char* kind)
{
    std::string leaf(1, '.');
    leaf.append(base_of(target)).append(kind);
    return join(directory_of(target), leaf);
}

bool sync_to_disk(int fd)
{
    while (system_calls().fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void sync_directory(const std::string& dir)
{
    const SystemCalls& sys = system_calls();
    const int fd = sys.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        // The entries are in place whether or not this succeeds; it only
        // makes them durable sooner.
        sync_to_disk(fd);
        sys.close(fd);
    }
}

bool write_all(int fd, const void* data, size_t n)
{
    return dos_write(fd, data, n) == static_cast<long>(n);
}

// A file system without Unix permissions (FAT, also through FUSE) refuses to
// set them; its files all show the mount's permissions, so there is nothing
// to keep.
bool no_permissions_here(int error)
{
    // (ENOTSUP is the same number as EOPNOTSUPP here.)
    return error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

// The permissions (and, where allowed, the owner) of the file replaced, or
// for a new file those the umask leaves of 0666; false when the permissions
// cannot be set on a file system that has them (the file would not be the
// one it replaces).
bool take_permissions(int fd, const struct stat* old)
{
    const SystemCalls& sys = system_calls();
    mode_t mode;
    if (old) {
        mode = old->st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (sys.fchmod(fd, mode) != 0 && !no_permissions_here(errno))
        return false;
    if (old && sys.fchown(fd, old->st_uid, old->st_gid) != 0) {
        // Not permitted for an ordinary user: the file stays ours.
    }
    return true;
}

// Closes fd keeping errno.
void close_quietly(int fd)
{
    const int saved = errno;
    system_calls().close(fd);
    errno = saved;
}

bool is_hidden_leftover(const std::string& leaf)
{
    auto ends = [&](const char* kind) {
        const size_t k = std::strlen(kind);
        return leaf.size() > k + 1 && leaf.compare(leaf.size() - k, k, kind) == 0;
    };
    return leaf[0] == '.' && (ends(".qv-new") || ends(".qv-old"));
}

bool kept_by_a_failed_rollback(const std::string& leaf, const struct stat& st);

// The locks of the folders a save makes hidden files in (at most two: the
// target's and the backup's or the second file's, with those behind links),
// released when the object goes. Every save takes them before it resolves
// its names, so what it finds there stays as it found it until it is done.
class FolderLocks {
public:
    FolderLocks() = default;
    ~FolderLocks()
    {
        for (int i = 0; i < count_; ++i)
            if (held_[i].fd >= 0)
                close_quietly(held_[i].fd);
    }
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;

    // Takes the lock of each folder not yet held (taken in one order, by
    // device and inode, so that two saves of the same two folders do not wait
    // for each other) and removes what killed saves left in it. False (errno
    // EBUSY) only when another save holds one of them beyond the wait; a
    // folder that cannot be locked at all (a file system without locks, a
    // folder that cannot be opened) is saved in unlocked, and its hidden
    // files are left alone.
    bool take(const std::string* dirs, int n)
    {
        const SystemCalls& sys = system_calls();
        const int first_new = count_;
        for (int i = 0; i < n && count_ < max_folders; ++i) {
            if (covers(dirs[i]))
                continue;
            Held& h = held_[count_++];
            h = Held{};
            h.dir = dirs[i];
            h.fd = sys.open(h.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
            struct stat st {};
            if (h.fd >= 0 && sys.fstat(h.fd, &st) != 0) {
                close_quietly(h.fd);
                h.fd = -1;
            }
            h.dev = st.st_dev;
            h.ino = st.st_ino;
            // The same folder by another path: its lock is held already.
            for (int j = 0; h.fd >= 0 && j < count_ - 1; ++j) {
                if (held_[j].fd >= 0 && held_[j].dev == h.dev && held_[j].ino == h.ino) {
                    close_quietly(h.fd);
                    h.fd = -1;
                    h.locked = held_[j].locked;
                    h.alias = true;
                }
            }
        }
        std::sort(held_ + first_new, held_ + count_, [](const Held& a, const Held& b) {
            return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
        });
        for (int i = first_new; i < count_; ++i) {
            Held& h = held_[i];
            if (h.fd < 0 || !sys.lock_folder)
                continue;
            if (sys.lock_folder(h.fd) != 0) {
                if (errno == EBUSY)
                    return false;
                continue;
            }
            h.locked = true;
            clean(h.dir);
        }
        return true;
    }
    // True when dir is one of the folders taken (locked or not lockable).
    bool covers(const std::string& dir) const
    {
        for (int i = 0; i < count_; ++i)
            if (held_[i].dir == dir)
                return true;
        return false;
    }

private:
    // Removes the hidden files of a locked folder: no live save owns them.
    static void clean(const std::string& dir)
    {
        const SystemCalls& sys = system_calls();
        std::vector<std::string> fresh;
        std::vector<std::string>* names = folder_names(dir, &fresh);
        if (!names)
            return;
        std::vector<std::string> left;
        for (std::string& leaf : *names) {
            if (is_hidden_leftover(leaf)) {
                const std::string path = join(dir, leaf);
                struct stat st;
                if (sys.lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                    !kept_by_a_failed_rollback(leaf, st) && sys.unlink(path.c_str()) == 0)
                    continue;
            }
            left.push_back(std::move(leaf));
        }
        *names = std::move(left);
    }

    static constexpr int max_folders = 4;
    struct Held {
        std::string dir;
        int fd = -1;
        bool locked = false;
        bool alias = false;
        dev_t dev = 0;
        ino_t ino = 0;
    };
    Held held_[max_folders];
    int count_ = 0;
};

// The folders of names as given, locked before they are resolved.
bool lock_named_folders(FolderLocks& locks, const char* const* names, int n)
{
    std::string dirs[2];
    for (int i = 0; i < n && i < 2; ++i)
        dirs[i] = directory_of(names[i]);
    return locks.take(dirs, n < 2 ? n : 2);
}

// The folder of a file behind a link, when it is another one, locked too.
bool lock_folder_behind(FolderLocks& locks, const std::string& target)
{
    const std::string dir = directory_of(target);
    return locks.covers(dir) || locks.take(&dir, 1);
}

// Puts content complete and flushed under the hidden name `temp` (registered
// for removal). The content goes first into a file without a name where the
// file system allows it, so that until it is complete nothing can be left
// behind, not even by SIGKILL; it is named only once complete. Returns its
// step, or none (errno set; *how says whether nothing could be created or the
// content could not be written).
std::optional<StepId> put_new_content(Transaction& t, const std::string& target, const void* data,
                                      size_t n, const struct stat* old, const std::string& temp,
                                      SaveResult* how)
{
    const SystemCalls& sys = system_calls();
    const std::string dir = directory_of(target);
    for (bool unnamed : {true, false}) {
        int fd = -1;
        std::optional<StepId> step;
        if (unnamed) {
            fd = sys.open_unnamed(dir.c_str(), 0600);
            if (fd < 0)
                continue;
        } else {
            SignalsHeld held;
            fd = sys.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                *how = SaveResult::open_failed;
                return std::nullopt;
            }
            step = t.stage(temp);
        }
        if (!take_permissions(fd, old) || !write_all(fd, data, n) || !sync_to_disk(fd)) {
            close_quietly(fd);
            *how = SaveResult::write_failed;
            return std::nullopt;
        }
        if (unnamed) {
            SignalsHeld held;
            if (sys.link_unnamed(fd, temp.c_str()) != 0) {
                // No way to name it here (no /proc, or a file system that
                // cannot): written again as a named file.
                close_quietly(fd);
                continue;
            }
            step = t.stage(temp);
        }
        if (sys.close(fd) != 0) {
            *how = SaveResult::write_failed;
            return std::nullopt;
        }
        return step;
    }
    *how = SaveResult::open_failed;
    return std::nullopt;
}

// A copy of the file `from` under the hidden name `copy` (registered for
// removal): a second link where the file system has them, otherwise its
// content copied and flushed. Returns its step, or none.
std::optional<StepId> keep_copy(Transaction& t, const std::string& from, const std::string& copy)
{
    const SystemCalls& sys = system_calls();
    {
        SignalsHeld held;
        if (sys.link(from.c_str(), copy.c_str()) == 0)
            return t.stage(copy);
    }
    if (errno == EEXIST)
        return std::nullopt;
    // No hard links here, or not to there (another file system): a copy.
    // Opened without waiting (a FIFO put there would block the open), and
    // only a regular file is copied.
    const int in = sys.open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (in < 0)
        return std::nullopt;
    struct stat st {};
    const bool got_state = sys.fstat(in, &st) == 0;
    if (!got_state || !S_ISREG(st.st_mode)) {
        if (got_state)
            errno = EACCES;
        close_quietly(in);
        return std::nullopt;
    }
    std::string content;
    char block[8192];
    for (;;) {
        const long got = dos_read(in, block, sizeof block);
        if (got < 0) {
            close_quietly(in);
            return std::nullopt;
        }
        content.append(block, static_cast<size_t>(got));
        if (got < static_cast<long>(sizeof block))
            break;
    }
    sys.close(in);
    SaveResult how;
    return put_new_content(t, copy, content.data(), content.size(), &st, copy, &how);
}

// Renames from over to (a step that is undone by the registry), with the
// registry brought up to date in the same moment by then(): what undoing the
// rename takes.
template <typename Then> bool rename_step(const std::string& from, const std::string& to, Then then)
{
    SignalsHeld held;
    if (system_calls().rename(from.c_str(), to.c_str()) != 0)
        return false;
    then();
    return true;
}

// A symbolic link whose file cannot be reached (it does not exist, lies in a
// folder this process may not search, or the link leads back to itself): the
// link's text in *target, errno why. The one test of the layer, for the saves
// and for their callers' words.
bool unreachable_link(const Entry& e, std::string* target)
{
    const SystemCalls& sys = system_calls();
    struct stat st;
    if (!e.exists || !e.is_link || sys.stat(e.path.c_str(), &st) == 0)
        return false;
    const int error = errno;
    if (sys.read_link(e.path.c_str(), target) != 0)
        target->clear();
    errno = error;
    return true;
}

// The one rule of every save for what it may replace: nothing (a new file,
// *fresh), or a regular file that may be written; a symbolic link is written
// through to its file. Anything else is refused and left as it is: a link
// whose file cannot be reached (never replaced by a file of its own: the link
// is what the user made, and its file may come back), a folder, a FIFO or a
// device (EACCES), a read-only file (EACCES), and a name whose state cannot
// be learnt (the system's error). Asked once before anything is written, and
// again by still_as_checked() just before the steps that read or replace the
// entry, since another program may change it in between.
bool writable_target(const Entry& e, struct stat* st, bool* fresh)
{
    *fresh = !e.exists;
    if (e.failed)
        return false;
    std::string ignored;
    if (unreachable_link(e, &ignored))
        return false;
    const Target t = target_of(e);
    switch (t.state) {
    case TargetState::missing: *fresh = true; return true;
    case TargetState::no_folder: errno = ENOENT; return false;
    case TargetState::unknown: errno = t.error; return false;
    case TargetState::read_only:
    case TargetState::not_a_file: errno = EACCES; return false;
    case TargetState::writable: break;
    }
    if (system_calls().stat(e.path.c_str(), st) != 0)
        return false;
    if (!S_ISREG(st->st_mode)) {
        errno = EACCES;
        return false;
    }
    return true;
}

// The file behind a checked target (`path`, never a link itself unless the
// target was new) is still what writable_target() found: absent for a new
// file, a regular file otherwise. Another program may have put a link, a
// folder or a FIFO there since; such an entry is refused (EEXIST where a new
// file was to be, EISDIR for a folder, EACCES otherwise) and left alone.
bool still_as_checked(const std::string& path, bool fresh)
{
    struct stat st;
    if (system_calls().lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return false;
        if (fresh)
            return true;
        errno = ENOENT; // the file to be replaced has gone
        return false;
    }
    if (fresh) {
        errno = EEXIST;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        return false;
    }
    return true;
}

// Keeps the old file `from` (the file behind the resolved name) under the
// backup name: its copy is made complete beside the backup and renamed over
// the old backup in one step, the old backup itself kept aside until commit.
// Nothing is deleted first.
bool keep_old(Transaction& t, FolderLocks& locks, const std::string& from, const char* backup_name,
              BackupFailure* why)
{
    const Entry b = resolve(backup_name);
    struct stat bst {};
    bool fresh_backup = false;
    if (!writable_target(b, &bst, &fresh_backup)) {
        *why = b.exists && errno == EACCES ? BackupFailure::read_only : BackupFailure::not_kept;
        return false;
    }
    const std::string backup = file_behind(b);
    if (!lock_folder_behind(locks, backup)) {
        *why = BackupFailure::not_kept;
        return false;
    }
    struct stat fst {};
    if (!fresh_backup && system_calls().stat(from.c_str(), &fst) == 0 && fst.st_ino == bst.st_ino &&
        fst.st_dev == bst.st_dev) {
        if (b.is_link) {
            errno = EINVAL; // the backup would be the file itself
            *why = BackupFailure::not_kept;
            return false;
        }
        return true; // a second name of the old file already
    }
    if (!still_as_checked(from, false)) {
        *why = BackupFailure::not_kept;
        return false;
    }
    const std::optional<StepId> copy = keep_copy(t, from, hidden(backup, ".qv-new"));
    if (!copy) {
        *why = BackupFailure::not_kept;
        return false;
    }
    std::optional<StepId> aside;
    if (!fresh_backup) {
        aside = still_as_checked(backup, false) ? keep_copy(t, backup, hidden(backup, ".qv-old"))
                                                : std::nullopt;
        if (!aside) {
            *why = BackupFailure::not_kept;
            return false;
        }
    }
    const bool ok =
        still_as_checked(backup, fresh_backup) &&
        rename_step(hidden(backup, ".qv-new"), backup, [&] { t.replaced(*copy, aside, backup); });
    if (!ok)
        *why = BackupFailure::not_kept;
    return ok;
}

// The rollback of the save in progress, for the handler of a signal that ends
// the program.
void undo_from_handler()
{
    remove_pending_temp_file();
}

// A previous file that a failed rollback could not put back is kept under a
// lasting name beside the file it belongs over: ".NAME.qv-kept", then
// ".NAME.qv-kept.2" .. ".NAME.qv-kept.9" while earlier failures hold those.
// No save removes them; they are the user's.
constexpr int lasting_names = 9;

std::string lasting_name(const std::string& over, int n)
{
    std::string name = hidden(over, ".qv-kept");
    if (n > 1) {
        char number[16]; // "." and any int
        std::snprintf(number, sizeof number, ".%d", n);
        name.append(number);
    }
    return name;
}

// Gives the file `kept` a lasting name (renamed, a second link, or a copy);
// true with the name in *lasting.
bool give_lasting_name(const std::string& kept, const std::string& over, std::string* lasting)
{
    const SystemCalls& sys = system_calls();
    for (int n = 1; n <= lasting_names; ++n) {
        const std::string name = lasting_name(over, n);
        if (sys.rename_noreplace(kept.c_str(), name.c_str()) == 0) {
            *lasting = name;
            return true;
        }
        if (errno == EEXIST)
            continue;
        if (sys.link(kept.c_str(), name.c_str()) == 0) {
            sys.unlink(kept.c_str());
            *lasting = name;
            return true;
        }
        if (errno == EEXIST)
            continue;
        // No second name on this file system: a copy under the lasting name.
        Transaction rescue;
        if (keep_copy(rescue, kept, name)) {
            rescue.in_place();
            rescue.commit();
            sys.unlink(kept.c_str());
            *lasting = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Where the folder takes no new name at all, the copy stays under its hidden
// name ".NAME.qv-old" with its write permissions taken away: a mark that no
// save's own copy ever has (every file a save keeps aside is one it may
// write), so that the cleanup of later saves leaves it. False where the file
// system keeps no permissions (or refuses the change).
bool mark_as_kept(const std::string& kept)
{
    const SystemCalls& sys = system_calls();
    const int fd = sys.open(kept.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0);
    if (fd < 0)
        return false;
    struct stat st {};
    bool marked = sys.fstat(fd, &st) == 0 &&
                  sys.fchmod(fd, st.st_mode & 07777 & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0 &&
                  sys.fstat(fd, &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (sys.close(fd) != 0)
        marked = false;
    return marked;
}

bool kept_by_a_failed_rollback(const std::string& leaf, const struct stat& st)
{
    constexpr size_t k = 7; // ".qv-old"
    return leaf.size() > k && leaf.compare(leaf.size() - k, k, ".qv-old") == 0 &&
           (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// After a rollback that could not put a previous file back: that file's copy
// stays for the user where later saves leave it (see above); where it is,
// and what it belongs over, in *lost.
void report_not_put_back(NotPutBack* lost)
{
    if (!registry.put_back_failure.failed || !lost)
        return;
    const std::string kept = registry.put_back_failure.kept;
    lost->over = registry.put_back_failure.over;
    lost->kept = kept;
    lost->lasting = true;
    if (kept.empty())
        return;              // there was no previous file
    const int error = errno; // why the save failed, for the caller's message
    {
        SignalsHeld held;
        std::string lasting;
        if (give_lasting_name(kept, lost->over, &lasting))
            lost->kept = lasting;
        else
            lost->lasting = mark_as_kept(kept);
    }
    forget_listings();
    errno = error;
}

// The whole-file save, keeping the old file under backup_name first when one
// is given.
SaveResult save_whole(const char* name, const void* data, size_t n, const char* backup_name,
                      BackupFailure* why, NotPutBack* lost)
{
    NameScope scope;
    FolderLocks locks;
    const char* const names[2] = {name, backup_name};
    if (!lock_named_folders(locks, names, backup_name ? 2 : 1))
        return SaveResult::open_failed;
    const Entry e = resolve(name);
    struct stat old {};
    bool fresh = false;
    if (!writable_target(e, &old, &fresh))
        return SaveResult::open_failed;
    // A symbolic link stays a link: the file it points to is the one replaced.
    const std::string target = file_behind(e);
    if (!lock_folder_behind(locks, target))
        return SaveResult::open_failed;
    Transaction t;
    const std::string temp = hidden(target, ".qv-new");
    SaveResult how = SaveResult::ok;
    const std::optional<StepId> step =
        put_new_content(t, target, data, n, fresh ? nullptr : &old, temp, &how);
    const auto failed = [&](SaveResult result) {
        if (!t.rollback())
            report_not_put_back(lost);
        return result;
    };
    if (!step)
        return failed(how);
    if (backup_name && !fresh && !keep_old(t, locks, target, backup_name, why))
        return failed(SaveResult::write_failed);
    if (!still_as_checked(target, fresh) || !rename_step(temp, target, [&] { t.in_place(*step); }))
        return failed(SaveResult::write_failed);
    sync_directory(directory_of(target));
    t.commit();
    return SaveResult::ok;
}

} // namespace

bool dos_unreachable_link(const char* name, std::string* target)
{
    std::string ignored;
    return unreachable_link(resolve(name), target ? target : &ignored);
}

SaveResult save_whole_file(const char* name, const void* data, size_t n)
{
    watch("save_whole_file", name);
    BackupFailure why = BackupFailure::none;
    return save_whole(name, data, n, nullptr, &why, nullptr);
}

SaveResult save_with_backup(const char* name, const char* backup_name, const void* data, size_t n,
                            BackupFailure* why, NotPutBack* lost)
{
    watch("save_with_backup", name);
    watch("save_with_backup", backup_name);
    BackupFailure ignored = BackupFailure::none;
    if (!why)
        why = &ignored;
    *why = BackupFailure::none;
    if (lost)
        *lost = NotPutBack{};
    return save_whole(name, data, n, backup_name, why, lost);
}

void remove_pending_temp_file()
{
    if (registry.used == 0)
        return;
    const int saved = errno;
    undo_all();
    errno = saved;
}

bool save_target_openable(const char* name)
{
    const Entry e = resolve(name);
    if (e.failed)
        return false;
    if (!e.exists)
        return true;
    FileHandle file(dos_open_read(e.path.c_str()));
    return file.ok();
}

PairSaveResult save_file_pair(const char* const names[2], const void* const data[2],
                              const size_t sizes[2], NotPutBack* lost)
{
    if (lost)
        *lost = NotPutBack{};
    watch("save_file_pair", names[0]);
    watch("save_file_pair", names[1]);
    NameScope scope;
    FolderLocks locks;
    if (!lock_named_folders(locks, names, 2))
        return {1, SaveResult::open_failed, true};
    const Entry e[2] = {resolve(names[0]), resolve(names[1])};
    struct stat old[2]{};
    bool fresh[2] = {};
    std::string target[2];
    for (int i = 0; i < 2; ++i) {
        if (!writable_target(e[i], &old[i], &fresh[i]))
            return {i + 1, SaveResult::open_failed, true};
        target[i] = file_behind(e[i]);
        if (!lock_folder_behind(locks, target[i]))
            return {i + 1, SaveResult::open_failed, true};
    }
    // One file under two names (a link, another path to it): the second save
    // would overwrite the first.
    if (target[0] == target[1] || (!fresh[0] && !fresh[1] && old[0].st_dev == old[1].st_dev &&
                                   old[0].st_ino == old[1].st_ino)) {
        errno = EINVAL;
        return {2, SaveResult::open_failed, true};
    }

    Transaction t;
    std::optional<StepId> step[2];
    for (int i = 0; i < 2; ++i) {
        SaveResult how = SaveResult::ok;
        step[i] = put_new_content(t, target[i], data[i], sizes[i], fresh[i] ? nullptr : &old[i],
                                  hidden(target[i], ".qv-new"), &how);
        if (!step[i])
            return {i + 1, how, t.rollback()};
    }
    // The previous first file is kept until the second is in place too, so
    // that a failure in between can put it back.
    std::optional<StepId> aside;
    if (!fresh[0]) {
        aside = still_as_checked(target[0], false)
                    ? keep_copy(t, target[0], hidden(target[0], ".qv-old"))
                    : std::nullopt;
        if (!aside)
            return {1, SaveResult::write_failed, t.rollback()};
    }
    for (int i = 0; i < 2; ++i)
        if (!still_as_checked(target[i], fresh[i]))
            return {i + 1, SaveResult::open_failed, t.rollback()};
    if (!rename_step(hidden(target[0], ".qv-new"), target[0],
                     [&] { t.replaced(*step[0], aside, target[0]); }))
        return {1, SaveResult::write_failed, t.rollback()};
    if (!rename_step(hidden(target[1], ".qv-new"), target[1], [&] { t.in_place(*step[1]); })) {
        const bool restored = t.rollback();
        if (!restored)
            report_not_put_back(lost);
        return {2, SaveResult::write_failed, restored};
    }
    sync_directory(directory_of(target[0]));
    if (directory_of(target[1]) != directory_of(target[0]))
        sync_directory(directory_of(target[1]));
    t.commit();
    return {0, SaveResult::ok, true};
}

} // namespace qv
