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
// ".NAME.qv-old" (a previous file kept until the save is committed). Only a
// program killed outright (SIGKILL, a power loss) can leave them; the next
// save of NAME removes them before it starts.
#include "platform/file_pair.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/dos_files.h"
#include "platform_internal.h"

namespace qv {

using namespace platform_internal;

namespace {

// ---- the registry -------------------------------------------------------

// What a rollback does with a registered file.
enum Undo : int {
    unused = 0,
    remove_it = 1,   // made by the save: removed
    put_back = 2,    // a previous file kept aside: renamed back over `original`
    drop_at_end = 3, // a previous file kept aside that the committed save no longer needs
};

struct Slot {
    volatile sig_atomic_t undo;
    char path[PATH_MAX];
    char original[PATH_MAX];
};

constexpr int slot_count = 8;
Slot slots[slot_count];
// Entries in use are 0 .. used-1, undone from the last to the first.
volatile sig_atomic_t used = 0;

// Undoes every registered step, the last first; async-signal-safe (only
// unlink and rename). False when a step could not be undone.
bool undo_all()
{
    const SystemCalls& sys = system_calls();
    bool ok = true;
    for (int i = used - 1; i >= 0; --i) {
        Slot& s = slots[i];
        if (s.undo == remove_it) {
            if (sys.unlink(s.path) != 0 && errno != ENOENT)
                ok = false;
        } else if (s.undo == put_back) {
            if (sys.rename(s.path, s.original) != 0)
                ok = false;
        } else if (s.undo == drop_at_end) {
            sys.unlink(s.path);
        }
        s.undo = unused;
    }
    used = 0;
    return ok;
}

// One save in progress; the registry holds its steps until commit() or the
// rollback of a failure (also on leaving the scope).
class Transaction {
public:
    Transaction() = default;
    ~Transaction()
    {
        if (used > 0)
            rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Call with the signals held, together with the step it records.
    int add(Undo undo, const std::string& path, const std::string& original = {})
    {
        if (used >= slot_count)
            return -1;
        Slot& s = slots[used];
        std::snprintf(s.path, sizeof s.path, "%s", path.c_str());
        std::snprintf(s.original, sizeof s.original, "%s", original.c_str());
        s.undo = undo;
        const int slot = used;
        used = slot + 1;
        return slot;
    }
    static void set(int slot, Undo undo)
    {
        if (slot >= 0)
            slots[slot].undo = undo;
    }
    bool rollback()
    {
        const int saved = errno;
        bool ok;
        {
            SignalsHeld held;
            ok = undo_all();
        }
        forget_listings();
        errno = saved;
        return ok;
    }
    // The last rename has put the save in place: from now on nothing may be
    // undone, what was kept aside only goes. Call with the signals held,
    // together with that rename.
    static void in_place()
    {
        for (int i = 0; i < used; ++i) {
            if (slots[i].undo == put_back)
                slots[i].undo = drop_at_end;
            else if (slots[i].undo == remove_it)
                slots[i].undo = unused;
        }
    }
    // The save is complete: what was kept aside goes.
    void commit()
    {
        SignalsHeld held;
        const SystemCalls& sys = system_calls();
        for (int i = used - 1; i >= 0; --i) {
            if (slots[i].undo == drop_at_end || slots[i].undo == put_back) {
                while (sys.unlink(slots[i].path) != 0 && errno == EINTR) {
                }
            }
            slots[i].undo = unused;
        }
        used = 0;
        forget_listings();
    }
};

// ---- the steps -----------------------------------------------------------

std::string hidden(const std::string& target, const char* kind)
{
    std::string leaf(1, '.');
    leaf.append(base_of(target)).append(kind);
    return join(directory_of(target), leaf);
}

// What a killed save of target may have left: removed before a new save.
void clean_leftovers(const std::string& target)
{
    const SystemCalls& sys = system_calls();
    for (const char* kind : {".qv-new", ".qv-old"}) {
        const std::string name = hidden(target, kind);
        struct stat st;
        if (sys.lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            sys.unlink(name.c_str());
    }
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

// The permissions (and, where allowed, the owner) of the file replaced, or
// those of a freshly created file; false when the permissions cannot be set
// (the file would not be the one it replaces).
bool take_permissions(int fd, const struct stat* old)
{
    const SystemCalls& sys = system_calls();
    if (old) {
        if (sys.fchmod(fd, old->st_mode & 07777) != 0)
            return false;
        if (sys.fchown(fd, old->st_uid, old->st_gid) != 0) {
            // Not permitted for an ordinary user: the file stays ours.
        }
        return true;
    }
    const mode_t mask = umask(0);
    umask(mask);
    return sys.fchmod(fd, 0666 & ~mask) == 0;
}

// Closes fd keeping errno.
void close_quietly(int fd)
{
    const int saved = errno;
    system_calls().close(fd);
    errno = saved;
}

// Puts content complete and flushed under the hidden name `temp` (registered
// for removal). The content goes first into a file without a name where the
// file system allows it, so that until it is complete nothing can be left
// behind, not even by SIGKILL; it is named only once complete. Returns the
// registry slot, or -1 (errno set; *how says whether nothing could be created
// or the content could not be written).
int put_new_content(Transaction& t, const std::string& target, const void* data, size_t n,
                    const struct stat* old, const std::string& temp, SaveResult* how)
{
    const SystemCalls& sys = system_calls();
    const std::string dir = directory_of(target);
    for (bool unnamed : {true, false}) {
        int fd = -1;
        int slot = -1;
        if (unnamed) {
            fd = sys.open_unnamed(dir.c_str(), 0600);
            if (fd < 0)
                continue;
        } else {
            SignalsHeld held;
            fd = sys.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                *how = SaveResult::open_failed;
                return -1;
            }
            slot = t.add(remove_it, temp);
        }
        if (!take_permissions(fd, old) || !write_all(fd, data, n) || !sync_to_disk(fd)) {
            close_quietly(fd);
            *how = SaveResult::write_failed;
            return -1;
        }
        if (unnamed) {
            SignalsHeld held;
            if (sys.link_unnamed(fd, temp.c_str()) != 0) {
                // No way to name it here (no /proc, or a file system that
                // cannot): written again as a named file.
                close_quietly(fd);
                continue;
            }
            slot = t.add(remove_it, temp);
        }
        if (sys.close(fd) != 0) {
            *how = SaveResult::write_failed;
            return -1;
        }
        return slot;
    }
    *how = SaveResult::open_failed;
    return -1;
}

// A copy of the file `from` under the hidden name `copy` (registered for
// removal): a second link where the file system has them, otherwise its
// content copied and flushed. Returns the slot, or -1.
int keep_copy(Transaction& t, const std::string& from, const std::string& copy)
{
    const SystemCalls& sys = system_calls();
    {
        SignalsHeld held;
        if (sys.link(from.c_str(), copy.c_str()) == 0)
            return t.add(remove_it, copy);
    }
    if (errno == EEXIST)
        return -1;
    // No hard links here, or not to there (another file system): a copy.
    const int in = sys.open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (in < 0)
        return -1;
    struct stat st;
    if (sys.fstat(in, &st) != 0) {
        close_quietly(in);
        return -1;
    }
    std::string content;
    char block[8192];
    for (;;) {
        const long got = dos_read(in, block, sizeof block);
        if (got < 0) {
            close_quietly(in);
            return -1;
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
// registry brought up to date in the same moment: from_slot no longer needs
// removing, and then() records what undoing the rename takes.
template <typename Then>
bool rename_step(const std::string& from, const std::string& to, int from_slot, Then then)
{
    SignalsHeld held;
    if (system_calls().rename(from.c_str(), to.c_str()) != 0)
        return false;
    Transaction::set(from_slot, unused);
    then();
    return true;
}

// An existing target must be a regular file that may be written.
bool writable_target(const Entry& e, struct stat* st)
{
    if (e.failed)
        return false;
    if (!e.exists)
        return true;
    if (system_calls().stat(e.path.c_str(), st) != 0) {
        // A symbolic link that leads nowhere is replaced itself.
        *st = e.st;
        return S_ISLNK(e.st.st_mode);
    }
    if (!S_ISREG(st->st_mode) || read_only(e.path.c_str(), *st)) {
        errno = EACCES;
        return false;
    }
    return true;
}

// Keeps the old file `from` (the file behind the resolved name) under the
// backup name: its copy is made complete beside the backup and renamed over
// the old backup in one step, the old backup itself kept aside until commit.
// Nothing is deleted first.
bool keep_old(Transaction& t, const std::string& from, const char* backup_name, BackupFailure* why)
{
    const Entry b = resolve(backup_name);
    struct stat bst {};
    if (!writable_target(b, &bst)) {
        *why = b.exists && errno == EACCES ? BackupFailure::read_only : BackupFailure::not_kept;
        return false;
    }
    const std::string backup = file_behind(b);
    clean_leftovers(backup);
    struct stat fst {};
    if (b.exists && system_calls().stat(from.c_str(), &fst) == 0 && fst.st_ino == bst.st_ino &&
        fst.st_dev == bst.st_dev) {
        if (b.is_link) {
            errno = EINVAL; // the backup would be the file itself
            *why = BackupFailure::not_kept;
            return false;
        }
        return true; // a second name of the old file already
    }
    const int copy = keep_copy(t, from, hidden(backup, ".qv-new"));
    if (copy < 0) {
        *why = BackupFailure::not_kept;
        return false;
    }
    int aside = -1;
    if (b.exists) {
        aside = keep_copy(t, backup, hidden(backup, ".qv-old"));
        if (aside < 0) {
            *why = BackupFailure::not_kept;
            return false;
        }
    }
    const bool ok = rename_step(hidden(backup, ".qv-new"), backup, copy, [&] {
        if (aside >= 0) {
            std::snprintf(slots[aside].original, sizeof slots[aside].original, "%s",
                          backup.c_str());
            Transaction::set(aside, put_back);
        } else {
            t.add(remove_it, backup);
        }
    });
    if (!ok)
        *why = BackupFailure::not_kept;
    return ok;
}

// The whole-file save, keeping the old file under backup_name first when one
// is given.
SaveResult save_whole(const char* name, const void* data, size_t n, const char* backup_name,
                      BackupFailure* why)
{
    NameScope scope;
    const Entry e = resolve(name);
    struct stat old {};
    if (!writable_target(e, &old))
        return SaveResult::open_failed;
    // A symbolic link stays a link: the file it points to is the one replaced.
    const std::string target = file_behind(e);
    clean_leftovers(target);
    Transaction t;
    const std::string temp = hidden(target, ".qv-new");
    SaveResult how = SaveResult::ok;
    const int slot = put_new_content(t, target, data, n, e.exists ? &old : nullptr, temp, &how);
    if (slot < 0) {
        t.rollback();
        return how;
    }
    if (backup_name && e.exists && !keep_old(t, target, backup_name, why)) {
        t.rollback();
        return SaveResult::write_failed;
    }
    if (!rename_step(temp, target, slot, [] { Transaction::in_place(); })) {
        t.rollback();
        return SaveResult::write_failed;
    }
    sync_directory(directory_of(target));
    t.commit();
    return SaveResult::ok;
}

} // namespace

SaveResult save_whole_file(const char* name, const void* data, size_t n)
{
    watch("save_whole_file", name);
    BackupFailure why = BackupFailure::none;
    return save_whole(name, data, n, nullptr, &why);
}

SaveResult save_with_backup(const char* name, const char* backup_name, const void* data, size_t n,
                            BackupFailure* why)
{
    watch("save_with_backup", name);
    watch("save_with_backup", backup_name);
    BackupFailure ignored = BackupFailure::none;
    if (!why)
        why = &ignored;
    *why = BackupFailure::none;
    return save_whole(name, data, n, backup_name, why);
}

int keep_old_as(const char* name, const char* backup)
{
    watch("keep_old_as", name);
    watch("keep_old_as", backup);
    NameScope scope;
    const Entry e = resolve(name);
    if (e.failed)
        return -1;
    if (!e.exists) {
        errno = ENOENT;
        return -1;
    }
    Transaction t;
    BackupFailure why = BackupFailure::none;
    if (!keep_old(t, file_behind(e), backup, &why)) {
        t.rollback();
        return -1;
    }
    {
        SignalsHeld held;
        Transaction::in_place();
    }
    sync_directory(directory_of(file_behind(resolve(backup))));
    t.commit();
    return 0;
}

void remove_pending_temp_file()
{
    if (used == 0)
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
                              const size_t sizes[2])
{
    watch("save_file_pair", names[0]);
    watch("save_file_pair", names[1]);
    NameScope scope;
    const Entry e[2] = {resolve(names[0]), resolve(names[1])};
    struct stat old[2]{};
    std::string target[2];
    for (int i = 0; i < 2; ++i) {
        if (!writable_target(e[i], &old[i]))
            return {i + 1, SaveResult::open_failed, true};
        target[i] = file_behind(e[i]);
    }
    if (target[0] == target[1]) {
        errno = EINVAL;
        return {2, SaveResult::open_failed, true};
    }
    for (const std::string& name : target)
        clean_leftovers(name);

    Transaction t;
    int slot[2];
    for (int i = 0; i < 2; ++i) {
        SaveResult how = SaveResult::ok;
        slot[i] = put_new_content(t, target[i], data[i], sizes[i], e[i].exists ? &old[i] : nullptr,
                                  hidden(target[i], ".qv-new"), &how);
        if (slot[i] < 0)
            return {i + 1, how, t.rollback()};
    }
    // The previous first file is kept until the second is in place too, so
    // that a failure in between can put it back.
    int aside = -1;
    if (e[0].exists) {
        aside = keep_copy(t, target[0], hidden(target[0], ".qv-old"));
        if (aside < 0)
            return {1, SaveResult::write_failed, t.rollback()};
    }
    if (!rename_step(hidden(target[0], ".qv-new"), target[0], slot[0], [&] {
            if (aside >= 0) {
                std::snprintf(slots[aside].original, sizeof slots[aside].original, "%s",
                              target[0].c_str());
                Transaction::set(aside, put_back);
            } else {
                t.add(remove_it, target[0]);
            }
        }))
        return {1, SaveResult::write_failed, t.rollback()};
    if (!rename_step(hidden(target[1], ".qv-new"), target[1], slot[1],
                     [] { Transaction::in_place(); }))
        return {2, SaveResult::write_failed, t.rollback()};
    sync_directory(directory_of(target[0]));
    if (directory_of(target[1]) != directory_of(target[0]))
        sync_directory(directory_of(target[1]));
    t.commit();
    return {0, SaveResult::ok, true};
}

} // namespace qv
