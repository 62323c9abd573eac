// The durable saves in a folder shared with the world: a second program
// saving the same names at the same moment, what killed saves left behind, a
// file system without Unix permissions, symbolic links whose file cannot be
// reached, and permissions seen by an ordinary user.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_pair.h"
#include "support/console_fixture.h"
#include "support/fault_calls.h"

using namespace qv;

namespace {

constexpr uid_t nobody = 65534;

class SharedFolder : public ::testing::Test {
protected:
    void TearDown() override { fault_calls_reset(); }
    std::vector<std::string> listing() const { return dir.names(); }
    static long first_call(const std::string& prefix, const std::function<void()>& run)
    {
        return fault_first_call(prefix, run);
    }
    static PairSaveResult save_pair(const char* a, const std::string& da, const char* b,
                                    const std::string& db)
    {
        const char* const names[2] = {a, b};
        const void* const data[2] = {da.data(), db.data()};
        const size_t sizes[2] = {da.size(), db.size()};
        return save_file_pair(names, data, sizes);
    }
    static SaveResult whole(const char* name, const std::string& data)
    {
        return save_whole_file(name, data.data(), data.size());
    }
    static SaveResult backup_save(const char* name, const char* backup, const std::string& data)
    {
        BackupFailure why = BackupFailure::none;
        return save_with_backup(name, backup, data.data(), data.size(), &why);
    }
    static mode_t mode_of(const std::string& name)
    {
        struct stat st {};
        EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
        return st.st_mode;
    }
    // Runs run() in a child as user nobody; its exit status (0 = all held).
    static int as_nobody(const std::function<bool()>& run)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            if (setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(90);
            _exit(run() ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    TempDir dir;
};

bool is_leftover(const std::string& n)
{
    return n[0] == '.' && (n.ends_with(".qv-new") || n.ends_with(".qv-old"));
}

// ---- two saves at once ------------------------------------------------------

// The flows of a second program that saves while the first is half-way.
enum class Flow { whole, backup, pair };
struct Overlap {
    const char* label;
    Flow flow;
    bool fat_like;     // no unnamed files, links or no-replace renames
    bool second_waits; // the second save waits for the first (else it is refused at once)
};

class TwoSavesAtOnce : public SharedFolder, public ::testing::WithParamInterface<Overlap> {
protected:
    static bool save(Flow flow, const std::string& tag)
    {
        switch (flow) {
        case Flow::whole: return whole("X.CFG", tag + " whole") == SaveResult::ok;
        case Flow::backup: return backup_save("X.CFG", "X.BAK", tag + " whole") == SaveResult::ok;
        case Flow::pair: return save_pair("X.PR1", tag + " one", "X.PR2", tag + " two").failed == 0;
        }
        return false;
    }
    static const char* stop_at(Flow flow)
    {
        return flow == Flow::pair ? "rename .X.PR2.qv-new" : "rename .X.CFG.qv-new";
    }
};

// The first save (a child) is stopped just before its new content takes the
// file's place, its hidden files complete; the second save starts then. The
// second never takes the first's files away: it waits until the first is
// done and then saves (the last wins), or, when the wait is cut short, it is
// refused with EBUSY and touches nothing. Each says truly what it did, and
// the files are always one save's whole content.
TEST_P(TwoSavesAtOnce, NeitherTakesTheOthersFiles)
{
    const Overlap& c = GetParam();
    const auto seed = [&] {
        dir.write_file("X.CFG", "old whole");
        dir.write_file("X.BAK", "old backup");
        dir.write_file("X.PR1", "old one");
        dir.write_file("X.PR2", "old two");
    };
    seed();
    fault_as_fat(c.fat_like);
    const long k = first_call(stop_at(c.flow), [&] { save(c.flow, "probe"); });
    ASSERT_GE(k, 0);
    seed();

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t first = fork();
    if (first == 0) {
        close(ready[0]);
        fault_at_call(k, CallFault::signal, SIGSTOP);
        const bool ok = save(c.flow, "first");
        _exit(ok ? 0 : 1);
    }
    close(ready[1]);
    close(ready[0]);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, WUNTRACED), first);
    ASSERT_TRUE(WIFSTOPPED(status));

    fault_at_call(-1, CallFault::none, 0);
    if (c.second_waits)
        fault_calls_reset(); // the real lock, which waits
    std::thread go_on([first, waits = c.second_waits] {
        if (waits) {
            // Let the second save start waiting; whenever the first goes on,
            // the second must see it whole.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(first, SIGCONT);
    });
    if (!c.second_waits)
        go_on.join();
    errno = 0;
    const bool second_ok = save(c.flow, "second");
    const int second_errno = errno;
    if (go_on.joinable())
        go_on.join();
    ASSERT_EQ(waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the first save failed";

    std::vector<std::string> expected = {"X.BAK", "X.CFG", "X.PR1", "X.PR2"};
    EXPECT_EQ(listing(), expected);
    const std::string last = second_ok ? "second" : "first";
    if (c.second_waits) {
        EXPECT_TRUE(second_ok) << "errno " << second_errno;
    } else {
        EXPECT_FALSE(second_ok);
        EXPECT_EQ(second_errno, EBUSY);
    }
    switch (c.flow) {
    case Flow::whole: EXPECT_EQ(dir.read_file("X.CFG"), last + " whole"); break;
    case Flow::backup:
        EXPECT_EQ(dir.read_file("X.CFG"), last + " whole");
        EXPECT_EQ(dir.read_file("X.BAK"), second_ok ? "first whole" : "old whole");
        break;
    case Flow::pair:
        EXPECT_EQ(dir.read_file("X.PR1"), last + " one");
        EXPECT_EQ(dir.read_file("X.PR2"), last + " two");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TwoSavesAtOnce,
                         ::testing::Values(Overlap{"whole_refused", Flow::whole, false, false},
                                           Overlap{"whole_waits", Flow::whole, false, true},
                                           Overlap{"whole_fat_refused", Flow::whole, true, false},
                                           Overlap{"whole_fat_waits", Flow::whole, true, true},
                                           Overlap{"backup_fat_refused", Flow::backup, true, false},
                                           Overlap{"backup_waits", Flow::backup, false, true},
                                           Overlap{"pair_refused", Flow::pair, false, false},
                                           Overlap{"pair_fat_waits", Flow::pair, true, true}),
                         [](const ::testing::TestParamInfo<Overlap>& i) {
                             return std::string(i.param.label);
                         });

// ---- leftovers ------------------------------------------------------------

// What a killed save left (no live save holds the folder) goes with the next
// save in the folder, whatever names that save writes; a dot file of the
// user's that is not one of ours stays.
TEST_F(SharedFolder, AnySaveInTheFolderRemovesWhatKilledSavesLeft)
{
    dir.write_file("OTHER.CFG", "other");
    dir.write_file(".OTHER.CFG.qv-new", "half new");
    dir.write_file(".OTHER.BAK.qv-old", "old backup");
    dir.write_file(".profile", "mine");
    ASSERT_EQ(whole("X.CFG", "x"), SaveResult::ok);
    EXPECT_EQ(listing(), (std::vector<std::string>{".profile", "OTHER.CFG", "X.CFG"}));
}

// While another program holds the folder (a save in progress), its hidden
// files are its own: a save refused for the wait leaves them all.
TEST_F(SharedFolder, TheHiddenFilesOfALiveSaveStay)
{
    dir.write_file(".OTHER.CFG.qv-new", "being written");
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    const pid_t other = fork();
    if (other == 0) {
        const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
        flock(fd, LOCK_EX);
        char c = 'h';
        if (write(held[1], &c, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(held[0], &c, 1), 1);
    fault_at_call(-1, CallFault::none, 0); // the table's lock does not wait
    errno = 0;
    EXPECT_EQ(whole("X.CFG", "x"), SaveResult::open_failed);
    EXPECT_EQ(errno, EBUSY);
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    close(held[0]);
    close(held[1]);
    EXPECT_EQ(listing(), (std::vector<std::string>{".OTHER.CFG.qv-new"}));
}

// The old file kept aside goes when the save is committed: an interrupted or
// failing unlink is tried again (a copy that still could not go is removed by
// the next save in the folder, as any leftover above).
TEST_F(SharedFolder, TheOldCopyOfACommittedSaveDoesNotStay)
{
    const auto seed = [&] {
        dir.write_file("A.PR1", "old one");
        dir.write_file("A.PR2", "old two");
    };
    seed();
    const long k =
        first_call("unlink .A.PR1.qv-old", [] { save_pair("A.PR1", "1", "A.PR2", "2"); });
    ASSERT_GE(k, 0);
    for (const CallFault what : {CallFault::interrupt, CallFault::fail}) {
        SCOPED_TRACE(what == CallFault::interrupt ? "interrupted" : "failing once");
        seed();
        fault_at_call(k, what, EIO);
        EXPECT_EQ(save_pair("A.PR1", "1", "A.PR2", "2").failed, 0);
        EXPECT_EQ(listing(), (std::vector<std::string>{"A.PR1", "A.PR2"}));
    }
}

// ---- no Unix permissions ----------------------------------------------------

// On a file system without Unix permissions fchmod fails (ENOSYS through FUSE,
// EPERM or EOPNOTSUPP elsewhere): every save goes on as on any other.
TEST_F(SharedFolder, NoPermissionsToSetIsNoFailure)
{
    for (const int error : {ENOSYS, EPERM, EOPNOTSUPP}) {
        SCOPED_TRACE(error);
        dir.write_file("R.CFG", "old");
        dir.write_file("R.PR1", "old one");
        fault_fchmod_fails(error);
        EXPECT_EQ(whole("N.CFG", "new file"), SaveResult::ok);
        EXPECT_EQ(whole("R.CFG", "replaced"), SaveResult::ok);
        EXPECT_EQ(backup_save("R.CFG", "R.BAK", "again"), SaveResult::ok);
        EXPECT_EQ(save_pair("R.PR1", "one", "R.PR2", "two").failed, 0);
        fault_fchmod_fails(0);
        EXPECT_EQ(dir.read_file("N.CFG"), "new file");
        EXPECT_EQ(dir.read_file("R.CFG"), "again");
        EXPECT_EQ(dir.read_file("R.BAK"), "replaced");
        EXPECT_EQ(dir.read_file("R.PR1"), "one");
        EXPECT_EQ(dir.read_file("R.PR2"), "two");
        for (const std::string& n : listing())
            EXPECT_FALSE(is_leftover(n)) << n;
        for (const char* n : {"N.CFG", "R.CFG", "R.BAK", "R.PR1", "R.PR2"})
            std::filesystem::remove(n);
    }
    // Any other failure to set them still fails the save, and nothing changes.
    dir.write_file("R.CFG", "old");
    fault_fchmod_fails(EIO);
    EXPECT_NE(whole("R.CFG", "replaced"), SaveResult::ok);
    fault_fchmod_fails(0);
    EXPECT_EQ(dir.read_file("R.CFG"), "old");
    EXPECT_EQ(listing(), (std::vector<std::string>{"R.CFG"}));
}

// ---- permissions ----------------------------------------------------------

// A new file has the permissions the umask leaves of 0666; a replaced file
// keeps its own, also through a link (never the link's own 0777).
TEST_F(SharedFolder, PermissionsComeFromTheUmaskOrTheFileReplaced)
{
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const mode_t before = umask(mask);
        for (const bool fat : {false, true}) {
            fault_as_fat(fat);
            EXPECT_EQ(whole("NEW.CFG", "n"), SaveResult::ok);
            EXPECT_EQ(mode_of("NEW.CFG") & 07777, 0666 & ~mask);
            EXPECT_EQ(save_pair("NEW.PR1", "1", "NEW.PR2", "2").failed, 0);
            EXPECT_EQ(mode_of("NEW.PR1") & 07777, 0666 & ~mask);
            EXPECT_EQ(mode_of("NEW.PR2") & 07777, 0666 & ~mask);
            for (const char* n : {"NEW.CFG", "NEW.PR1", "NEW.PR2"})
                std::filesystem::remove(n);
        }
        umask(before);
    }
    dir.write_file("REAL.CFG", "old");
    ASSERT_EQ(::chmod("REAL.CFG", 0640), 0);
    ASSERT_EQ(::symlink("REAL.CFG", "L.CFG"), 0);
    EXPECT_EQ(whole("L.CFG", "new"), SaveResult::ok);
    EXPECT_TRUE(S_ISLNK(mode_of("L.CFG")));
    EXPECT_EQ(mode_of("REAL.CFG") & 07777, 0640);
    EXPECT_EQ(dir.read_file("REAL.CFG"), "new");
}

// ---- links whose file cannot be reached ------------------------------------

// A link into a folder that is gone (a stick unplugged), or to a file that is
// not there: every save refuses it, the link stays as it is, and the layer
// names the link's target for the message.
TEST_F(SharedFolder, ALinkWhoseFileCannotBeReachedIsRefused)
{
    ASSERT_EQ(::symlink("/nonexistent-stick/SITE.CFG", "S.CFG"), 0);
    ASSERT_EQ(::symlink("MISSING.PR1", "S.PR1"), 0);
    dir.write_file("S.BAK", "backup");
    std::string target;
    EXPECT_TRUE(dos_unreachable_link("S.CFG", &target));
    EXPECT_EQ(target, "/nonexistent-stick/SITE.CFG");
    EXPECT_TRUE(dos_unreachable_link("s.pr1", &target));
    EXPECT_EQ(target, "MISSING.PR1");
    EXPECT_FALSE(dos_unreachable_link("S.BAK", &target));
    EXPECT_FALSE(dos_unreachable_link("NONE.CFG", &target));

    for (const bool fat : {false, true}) {
        fault_as_fat(fat);
        EXPECT_EQ(whole("S.CFG", "new"), SaveResult::open_failed);
        EXPECT_NE(backup_save("S.CFG", "S.BAK", "new"), SaveResult::ok);
        const PairSaveResult r = save_pair("S.PR1", "one", "S.PR2", "two");
        EXPECT_EQ(r.failed, 1);
        EXPECT_EQ(r.how, SaveResult::open_failed);
    }
    fault_calls_reset();
    EXPECT_TRUE(S_ISLNK(mode_of("S.CFG")));
    EXPECT_TRUE(S_ISLNK(mode_of("S.PR1")));
    EXPECT_EQ(dir.read_file("S.BAK"), "backup");
    EXPECT_EQ(listing(), (std::vector<std::string>{"S.BAK", "S.CFG", "S.PR1"}));
}

// The same for an ordinary user whose link leads into a folder it may not
// search (another user's): refused, not replaced.
TEST_F(SharedFolder, ALinkIntoAFolderThatMayNotBeSearchedIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(::mkdir("private", 0700), 0);
    dir.write_file("private/SITE.CFG", "site");
    ASSERT_EQ(::mkdir("work", 0777), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::symlink("../private/SITE.CFG", "work/S.CFG"), 0);
    EXPECT_EQ(as_nobody([] {
                  std::string target;
                  return dos_unreachable_link("work/S.CFG", &target) &&
                         target == "../private/SITE.CFG" &&
                         save_whole_file("work/S.CFG", "new", 3) == SaveResult::open_failed;
              }),
              0);
    EXPECT_TRUE(S_ISLNK(mode_of("work/S.CFG")));
    EXPECT_EQ(dir.read_file("private/SITE.CFG"), "site");
}

// As an ordinary user, root's 0644 file is read-only (its mode alone would
// not say so) and is refused untouched; the user's own 0644 file is saved.
TEST_F(SharedFolder, ReadOnlyForAnOrdinaryUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    dir.write_file("ROOTS.PR1", "root's");
    ASSERT_EQ(::chmod("ROOTS.PR1", 0644), 0);
    EXPECT_EQ(as_nobody([] {
                  if (ACCESS("ROOTS.PR1", 0) != 0 || ACCESS("ROOTS.PR1", 2) == 0)
                      return false;
                  if (save_whole_file("ROOTS.PR1", "mine", 4) != SaveResult::open_failed)
                      return false;
                  if (save_whole_file("MINE.PR1", "mine", 4) != SaveResult::ok)
                      return false;
                  return ACCESS("MINE.PR1", 2) == 0 &&
                         save_whole_file("MINE.PR1", "again", 5) == SaveResult::ok;
              }),
              0);
    EXPECT_EQ(dir.read_file("ROOTS.PR1"), "root's");
    EXPECT_EQ(dir.read_file("MINE.PR1"), "again");
}

// ---- the pair and the backup copy -------------------------------------------

// Two names of one file (the second image a link to the first) are refused
// with EINVAL before anything is written.
TEST_F(SharedFolder, APairOfOneFileIsRefused)
{
    dir.write_file("P.PR1", "old one");
    ASSERT_EQ(::symlink("P.PR1", "P.PR2"), 0);
    errno = 0;
    const PairSaveResult r = save_pair("P.PR1", "one", "P.PR2", "two");
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(r.how, SaveResult::open_failed);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(dir.read_file("P.PR1"), "old one");
    EXPECT_EQ(listing(), (std::vector<std::string>{"P.PR1", "P.PR2"}));
}

// Without links the backup is a copy: of an old file of any size, every byte.
TEST_F(SharedFolder, TheBackupCopyOnAFatLikeFolderIsWhole)
{
    std::string old;
    for (int i = 0; i < 20000; ++i)
        old += static_cast<char>('a' + i % 26 + (i / 8192));
    dir.write_file("BIG.CFG", old);
    fault_as_fat(true);
    EXPECT_EQ(backup_save("BIG.CFG", "BIG.BAK", "new"), SaveResult::ok);
    fault_calls_reset();
    EXPECT_EQ(dir.read_file("BIG.BAK"), old);
    EXPECT_EQ(dir.read_file("BIG.CFG"), "new");
}

// Whether a file may be written is asked of the system; only its answers
// that mean "read-only" make the file read-only. Any other failure of that
// question (an I/O error, no memory) is the system's own error, and a backup
// that cannot be asked about is "not kept", never "read-only".
TEST_F(SharedFolder, OnlyARefusalToWriteMeansReadOnly)
{
    struct Case {
        int error;    // what the question of the target fails with
        int reported; // errno after the refused save
        BackupFailure why;
    };
    const Case cases[] = {
        {EACCES, EACCES, BackupFailure::read_only}, {EROFS, EACCES, BackupFailure::read_only},
        {EPERM, EACCES, BackupFailure::read_only},  {ETXTBSY, EACCES, BackupFailure::read_only},
        {EIO, EIO, BackupFailure::not_kept},        {ENOMEM, ENOMEM, BackupFailure::not_kept}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        dir.write_file("X.CFG", "old");
        dir.write_file("X.BAK", "old backup");
        long k = first_call("access", [] { whole("X.CFG", "probe"); });
        ASSERT_GE(k, 0);
        dir.write_file("X.CFG", "old");
        fault_at_call(k, CallFault::fail, c.error);
        errno = 0;
        EXPECT_EQ(whole("X.CFG", "new"), SaveResult::open_failed);
        EXPECT_EQ(errno, c.reported);
        fault_calls_reset();
        EXPECT_EQ(dir.read_file("X.CFG"), "old");

        // The second question of a backup save is the backup's.
        fault_at_call(-1, CallFault::none, 0);
        fault_record_calls(true);
        BackupFailure why = BackupFailure::none;
        save_with_backup("X.CFG", "X.BAK", "probe", 5, &why);
        const auto& record = fault_call_record();
        long second = -1;
        int seen_access = 0;
        for (size_t i = 0; i < record.size(); ++i)
            if (record[i].starts_with("access") && ++seen_access == 2)
                second = static_cast<long>(i);
        fault_calls_reset();
        ASSERT_GE(second, 0);
        dir.write_file("X.CFG", "old");
        dir.write_file("X.BAK", "old backup");
        fault_at_call(second, CallFault::fail, c.error);
        why = BackupFailure::none;
        EXPECT_NE(save_with_backup("X.CFG", "X.BAK", "new", 3, &why), SaveResult::ok);
        fault_calls_reset();
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(dir.read_file("X.CFG"), "old");
        EXPECT_EQ(dir.read_file("X.BAK"), "old backup");
    }
}

// ---- a previous file that could not be put back -----------------------------

// The old backup could not go back (the disk turned read-only half-way): its
// copy is kept under a name that no later save removes, also when an earlier
// failure holds the first such name, and the name given is where it is.
TEST_F(SharedFolder, ACopyThatCouldNotGoBackOutlivesLaterSaves)
{
    for (const bool fat : {false, true}) {
        SCOPED_TRACE(fat ? "FAT-like" : "ordinary");
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove(e.path());
        dir.write_file(".X.BAK.qv-kept", "kept before");
        const char* const names[] = {".X.BAK.qv-kept.2", ".X.BAK.qv-kept.3"};
        for (int round = 0; round < 2; ++round) {
            // (The failed save left X.BAK a second name of X.CFG.)
            std::filesystem::remove("X.CFG");
            std::filesystem::remove("X.BAK");
            dir.write_file("X.CFG", "old");
            dir.write_file("X.BAK", round == 0 ? "backup one" : "backup two");
            fault_as_fat(fat);
            fault_fail_renames_after(1, EROFS);
            BackupFailure why = BackupFailure::none;
            NotPutBack lost;
            EXPECT_NE(save_with_backup("X.CFG", "X.BAK", "new", 3, &why, &lost), SaveResult::ok);
            fault_calls_reset();
            EXPECT_EQ(std::filesystem::path(lost.kept).filename(), names[round]);
            EXPECT_TRUE(lost.lasting);
            EXPECT_EQ(std::filesystem::path(lost.over).filename(), "X.BAK");
            EXPECT_EQ(dir.read_file("X.BAK"), "old");
            EXPECT_EQ(dir.read_file("X.CFG"), "old");
        }
        EXPECT_EQ(whole("OTHER.CFG", "x"), SaveResult::ok);
        EXPECT_EQ(backup_save("X.CFG", "X.BAK", "newer"), SaveResult::ok);
        EXPECT_EQ(dir.read_file(".X.BAK.qv-kept"), "kept before");
        EXPECT_EQ(dir.read_file(".X.BAK.qv-kept.2"), "backup one");
        EXPECT_EQ(dir.read_file(".X.BAK.qv-kept.3"), "backup two");
        EXPECT_EQ(listing(),
                  (std::vector<std::string>{".X.BAK.qv-kept", ".X.BAK.qv-kept.2",
                                            ".X.BAK.qv-kept.3", "OTHER.CFG", "X.BAK", "X.CFG"}));
    }
}

// Where the folder takes no new name at all (renames refused, no links, the
// disk full for a copy), the copy stays under its hidden name, marked
// read-only; later saves in the folder leave it there, so the name the
// message gives stays true (a backup that needs that name waits for the user
// to take the copy away).
TEST_F(SharedFolder, ACopyThatCouldNotBeNamedIsLeftByLaterSaves)
{
    dir.write_file("X.CFG", "old");
    dir.write_file("X.BAK", "old backup");
    fault_fail_renames_after(1, EIO);
    fault_refuse_links(true);
    fault_refuse_unnamed(true);
    // The new content, the backup's copy of X.CFG and the old backup kept
    // aside (3 + 3 + 10 bytes): the copy under a lasting name finds the disk
    // full.
    fault_fail_writes_after(16);
    BackupFailure why = BackupFailure::none;
    NotPutBack lost;
    EXPECT_NE(save_with_backup("X.CFG", "X.BAK", "new", 3, &why, &lost), SaveResult::ok);
    fault_calls_reset();
    EXPECT_EQ(std::filesystem::path(lost.kept).filename(), ".X.BAK.qv-old");
    EXPECT_TRUE(lost.lasting);
    EXPECT_EQ(dir.read_file(".X.BAK.qv-old"), "old backup");
    EXPECT_EQ(mode_of(".X.BAK.qv-old") & 0222, 0u);
    EXPECT_EQ(whole("OTHER.CFG", "x"), SaveResult::ok);
    EXPECT_EQ(whole("X.CFG", "newer"), SaveResult::ok);
    // A backup over X.BAK would need that hidden name: refused until the
    // user has taken the copy away, and nothing changes.
    EXPECT_NE(backup_save("X.CFG", "X.BAK", "newest"), SaveResult::ok);
    EXPECT_EQ(dir.read_file(".X.BAK.qv-old"), "old backup");
    EXPECT_EQ(dir.read_file("X.CFG"), "newer");
    EXPECT_EQ(listing(),
              (std::vector<std::string>{".X.BAK.qv-old", "OTHER.CFG", "X.BAK", "X.CFG"}));
    std::filesystem::remove(".X.BAK.qv-old");
    EXPECT_EQ(backup_save("X.CFG", "X.BAK", "newest"), SaveResult::ok);
    EXPECT_EQ(dir.read_file("X.BAK"), "newer");
}

} // namespace
