// The durable saves where names come in several letter cases, links and
// O_TMPFILE are missing, a symbolic link leads to another file system, a call
// fails, or a signal or SIGKILL ends the program in the middle.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_pair.h"
#include "support/console_fixture.h"
#include "support/fault_calls.h"

using namespace qv;

namespace {

class DurableSave : public ::testing::Test {
protected:
    void TearDown() override { fault_calls_reset(); }
    std::vector<std::string> listing() const { return dir.names(); }
    static long first_call(const std::string& prefix, const std::function<void()>& run)
    {
        return fault_first_call(prefix, run);
    }
    static long calls_of(const std::function<void()>& run)
    {
        fault_at_call(-1, CallFault::none, 0);
        run();
        return fault_calls_counted();
    }
    // Runs run() in a child with call k meeting what; the handler of SIGTERM
    // rolls back and ends the child, as the program's fatal-signal handler.
    static int in_child(long k, CallFault what, int value, const std::function<void()>& run)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            std::signal(SIGTERM, [](int) {
                remove_pending_temp_file();
                _exit(99);
            });
            fault_at_call(k, what, value);
            run();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    static PairSaveResult save_pair(const char* a, const std::string& da, const char* b,
                                    const std::string& db)
    {
        const char* const names[2] = {a, b};
        const void* const data[2] = {da.data(), db.data()};
        const size_t sizes[2] = {da.size(), db.size()};
        return save_file_pair(names, data, sizes);
    }
    static SaveResult backup_save(const char* name, const char* backup, const std::string& data)
    {
        BackupFailure why = BackupFailure::none;
        return save_with_backup(name, backup, data.data(), data.size(), &why);
    }
    TempDir dir;
};

bool is_leftover(const std::string& n)
{
    return n[0] == '.' && (n.ends_with(".qv-new") || n.ends_with(".qv-old"));
}

} // namespace

// Backup with two spellings of the backup on disk: the one the name resolves
// to (REP1.BAK, first in the order) is replaced in one step, the other is left
// alone, and the old configuration is kept.
TEST_F(DurableSave, BackupAmongCaseVariantsReplacesTheResolvedBackupOnly)
{
    dir.write_file("rep1.cfg", "old");
    dir.write_file("rep1.BAK", table_file("lower backup"));
    dir.write_file("REP1.BAK", table_file("upper backup"));
    ASSERT_EQ(backup_save("rep1.cfg", "rep1.bak", "new"), SaveResult::ok);
    EXPECT_EQ(dir.read_file("rep1.cfg"), "new");
    EXPECT_EQ(dir.read_file("REP1.BAK"), "old");
    EXPECT_EQ(dir.read_file("rep1.BAK"), table_file("lower backup"));
    EXPECT_EQ(listing(), (std::vector<std::string>{"REP1.BAK", "rep1.BAK", "rep1.cfg"}));
}

// The pair under other spellings: the second image's flush fails; both old
// images stay, under their own names, and nothing else is left.
TEST_F(DurableSave, PairInOtherCaseWithTheSecondFlushFailingKeepsBothOldImages)
{
    const auto seed = [&] {
        dir.write_file("REP1.PR1", table_file("old one"));
        dir.write_file("REP1.PR2", table_file("old two"));
    };
    seed();
    const long k = first_call("fsync .REP1.PR2.qv-new",
                              [] { save_pair("rep1.PR1", "new one", "rep1.PR2", "new two"); });
    ASSERT_GE(k, 0);
    seed();
    fault_at_call(k, CallFault::fail, EIO);
    const PairSaveResult r = save_pair("rep1.PR1", "new one", "rep1.PR2", "new two");
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(r.how, SaveResult::write_failed);
    EXPECT_TRUE(r.restored);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(dir.read_file("REP1.PR1"), table_file("old one"));
    EXPECT_EQ(dir.read_file("REP1.PR2"), table_file("old two"));
    EXPECT_EQ(listing(), (std::vector<std::string>{"REP1.PR1", "REP1.PR2"}));
}

// SIGTERM at any call of the pair save: the handler's rollback leaves both
// old or both new, and nothing else.
TEST_F(DurableSave, SignalAtAnyCallOfThePairLeavesBothOldOrBothNew)
{
    const auto seed = [&] {
        dir.write_file("REP1.PR1", "old one");
        dir.write_file("REP1.PR2", "old two");
    };
    const auto run = [] { save_pair("REP1.PR1", "new one", "REP1.PR2", "new two"); };
    seed();
    const long n = calls_of(run);
    ASSERT_GT(n, 10);
    for (long k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        seed();
        in_child(k, CallFault::signal, SIGTERM, run);
        const std::string one = dir.read_file("REP1.PR1"), two = dir.read_file("REP1.PR2");
        EXPECT_TRUE((one == "old one" && two == "old two") ||
                    (one == "new one" && two == "new two"))
            << one << " / " << two;
        EXPECT_EQ(listing(), (std::vector<std::string>{"REP1.PR1", "REP1.PR2"}));
    }
}

// What killed saves leave is recognised and removed by the next save, which
// never fails because of it, however many there were.
TEST_F(DurableSave, LeftoversOfKilledSavesAreRemovedByTheNextSave)
{
    dir.write_file("REP1.PR1", "mixed one");
    dir.write_file("REP1.PR2", "old two");
    for (const char* n : {".REP1.PR1.qv-old", ".REP1.PR1.qv-new", ".REP1.PR2.qv-new"})
        dir.write_file(n, "left by a killed save");
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(save_pair("REP1.PR1", "new one", "REP1.PR2", "new two").failed, 0) << i;
    EXPECT_EQ(listing(), (std::vector<std::string>{"REP1.PR1", "REP1.PR2"}));
    EXPECT_EQ(dir.read_file("REP1.PR1"), "new one");
}

// Backup whose last rename fails: the configuration and the previous backup
// both as they were.
TEST_F(DurableSave, BackupWhoseLastRenameFailsKeepsThePreviousBackup)
{
    const auto seed = [&] {
        dir.write_file("REP1.CFG", "old");
        dir.write_file("REP1.BAK", "older");
    };
    seed();
    const long k = first_call("rename .REP1.CFG.qv-new REP1.CFG",
                              [] { backup_save("REP1.CFG", "REP1.BAK", "new"); });
    ASSERT_GE(k, 0);
    seed();
    fault_at_call(k, CallFault::fail, EIO);
    EXPECT_EQ(backup_save("REP1.CFG", "REP1.BAK", "new"), SaveResult::write_failed);
    EXPECT_EQ(dir.read_file("REP1.CFG"), "old");
    EXPECT_EQ(dir.read_file("REP1.BAK"), "older");
    EXPECT_EQ(listing(), (std::vector<std::string>{"REP1.BAK", "REP1.CFG"}));
}

// Without hard links, unnamed files and no-replace renames (FAT): the pair
// and the backup save again and again, through copies and plain renames.
TEST_F(DurableSave, WithoutLinksOrNoReplaceRenamesSavesRepeatWithoutLoss)
{
    fault_as_fat(true);
    dir.write_file("REP1.CFG", "v0");
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const std::string v = std::string(1, 'v').append(std::to_string(i));
        const std::string before = std::string(1, 'v').append(std::to_string(i - 1));
        ASSERT_EQ(save_pair("REP1.PR1", v + " one", "REP1.PR2", v + " two").failed, 0);
        ASSERT_EQ(backup_save("REP1.CFG", "REP1.BAK", v), SaveResult::ok);
        EXPECT_EQ(dir.read_file("REP1.PR1"), v + " one");
        EXPECT_EQ(dir.read_file("REP1.PR2"), v + " two");
        EXPECT_EQ(dir.read_file("REP1.CFG"), v);
        EXPECT_EQ(dir.read_file("REP1.BAK"), before);
        EXPECT_EQ(listing(),
                  (std::vector<std::string>{"REP1.BAK", "REP1.CFG", "REP1.PR1", "REP1.PR2"}));
    }
}

// A configuration that is a symbolic link to another file system: the file
// behind it gets the new content (the link stays a link), the backup is a
// copy beside the link.
TEST_F(DurableSave, BackupOfASymlinkAcrossFileSystemsWritesThroughAndCopiesBeside)
{
    fault_links_cross_devices(true);
    std::filesystem::create_directory("elsewhere");
    dir.write_file("elsewhere/real.cfg", "old");
    std::filesystem::create_symlink("elsewhere/real.cfg", "REP1.CFG");
    ASSERT_EQ(backup_save("REP1.CFG", "REP1.BAK", "new"), SaveResult::ok);
    EXPECT_TRUE(std::filesystem::is_symlink("REP1.CFG"));
    EXPECT_EQ(dir.read_file("elsewhere/real.cfg"), "new");
    EXPECT_FALSE(std::filesystem::is_symlink("REP1.BAK"));
    EXPECT_EQ(dir.read_file("REP1.BAK"), "old");
    EXPECT_EQ(listing(), (std::vector<std::string>{"REP1.BAK", "REP1.CFG", "elsewhere"}));
}

// SIGKILL at any call of Backup: both names always hold a whole file, old or
// new; only hidden leftovers appear, and the next Backup removes them.
TEST_F(DurableSave, KillAtAnyCallOfBackupLosesNoFile)
{
    for (bool fat : {false, true}) {
        SCOPED_TRACE(fat);
        fault_as_fat(fat);
        const auto seed = [&] {
            for (const std::string& n : listing())
                std::filesystem::remove(n);
            dir.write_file("REP1.CFG", "old");
            dir.write_file("REP1.BAK", "older");
        };
        const auto run = [] { backup_save("REP1.CFG", "REP1.BAK", "new"); };
        seed();
        const long n = calls_of(run);
        for (long k = 0; k < n; ++k) {
            SCOPED_TRACE(k);
            seed();
            in_child(k, CallFault::kill, 0, run);
            const std::string cfg = dir.read_file("REP1.CFG"), bak = dir.read_file("REP1.BAK");
            EXPECT_TRUE(cfg == "old" || cfg == "new") << cfg;
            EXPECT_TRUE(bak == "older" || bak == "old") << bak;
            for (const std::string& e : listing())
                EXPECT_TRUE(e == "REP1.CFG" || e == "REP1.BAK" || is_leftover(e)) << e;
            ASSERT_EQ(backup_save("REP1.CFG", "REP1.BAK", "newer"), SaveResult::ok);
            EXPECT_EQ(listing(), (std::vector<std::string>{"REP1.BAK", "REP1.CFG"}));
        }
    }
}

// A name resolves to exactly one entry: the exact name first, otherwise the
// first case variant in the search's order; a missing one stays as given.
TEST_F(DurableSave, OneResolutionRuleForEveryOperation)
{
    dir.write_file("rep1.BAK", table_file("lower"));
    dir.write_file("REP1.BAK", table_file("upper"));
    dir.write_file("Rep1.Bak", table_file("mixed"));
    EXPECT_EQ(dos_name_on_disk("rep1.BAK"), "rep1.BAK"); // exact
    EXPECT_EQ(dos_name_on_disk("rep1.bak"), "REP1.BAK"); // first variant
    EXPECT_EQ(dos_name_on_disk("REP2.BAK"), "REP2.BAK"); // none: as given
    EXPECT_EQ(dos_delete_file("rep1.bak"), 0);           // the resolved one only
    EXPECT_EQ(listing(), (std::vector<std::string>{"Rep1.Bak", "rep1.BAK"}));
    EXPECT_TRUE(same_file("rep1.bak", "Rep1.Bak"));
    EXPECT_FALSE(same_file("rep1.BAK", "Rep1.Bak"));
    std::filesystem::create_symlink("rep1.BAK", "LINK.BAK");
    EXPECT_TRUE(same_file("link.bak", "REP1.bak") == same_file("LINK.BAK", "Rep1.Bak"));
    EXPECT_TRUE(same_file("link.bak", "rep1.BAK"));
}

// Within one scope, however many names of a folder are resolved, the folder
// is read once (and again only after the layer changed it).
TEST_F(DurableSave, OneFolderReadPerOperation)
{
    dir.write_file("rep1.cfg", "c");
    const auto reads = [](const std::function<void()>& run) {
        fault_at_call(-1, CallFault::none, 0);
        fault_record_calls(true);
        run();
        const std::vector<std::string>& r = fault_call_record();
        return std::count_if(r.begin(), r.end(),
                             [](const std::string& l) { return l.starts_with("list_directory"); });
    };
    EXPECT_EQ(reads([] { save_pair("rep1.PR1", "1", "rep1.PR2", "2"); }), 1);
    EXPECT_EQ(reads([] {
                  NameScope scope;
                  for (const char* n : {"REP1.PR1", "REP1.PR2", "X.PR1", "X.PR2"}) {
                      ACCESS(n, 0);
                      save_target_openable(n);
                  }
                  save_pair("X.PR1", "1", "X.PR2", "2");
              }),
              1);
}
