// The DOS file layer against a real temporary directory. CI runs these as
// root, so every read-only case uses a file without write bits (chmod 0444),
// which root could otherwise write at will.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos_files.h"
#include "support/dos_test_files.h"
#include "support/console_fixture.h"
#include "support/fault_calls.h"

using namespace qv;

namespace {

// Runs in a child process: the file-size limit makes the kernel refuse the
// bytes beyond it (SIGXFSZ ignored, so write() reports EFBIG instead).
void limit_file_size(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &lim);
}

[[noreturn]] void short_write_child()
{
    limit_file_size(100);
    FileHandle h(dos_open_write_trunc("OUT.BIN"));
    std::vector<char> block(4096, 'z');
    long n = dos_write(h.get(), block.data(), block.size());
    long m = dos_write(h.get(), block.data(), 1);
    std::exit(n == 100 && m == -1 ? 0 : 2);
}

[[noreturn]] void limited_save_child()
{
    limit_file_size(1000);
    std::string next(4096, 'n');
    SaveResult r = save_whole_file("REP1.CFG", next.data(), next.size());
    std::exit(r == SaveResult::write_failed ? 0 : 2);
}

class DosFiles : public ::testing::Test {
protected:
    void TearDown() override
    {
        fault_fail_writes_after(-1);
        fault_fail_open_read(nullptr);
        fault_calls_reset();
        platform_watch_names(nullptr);
    }
    void make_read_only(const char* name) { ASSERT_EQ(chmod(name, 0444), 0); }
    // The next save of REP1.CFG with "new" meets a signal at its first call
    // starting with `call`: the folder as it is then goes to `during`, and
    // with `roll_back` the handler rolls the save back, as the program's
    // fatal-signal handler does.
    void during_signal(const char* call, bool roll_back)
    {
        fault_at_call(-1, CallFault::none, 0);
        fault_record_calls(true);
        const std::string old = dir.read_file("REP1.CFG");
        ASSERT_EQ(save_whole_file("REP1.CFG", "new", 3), SaveResult::ok);
        dir.write_file("REP1.CFG", old);
        const long k = fault_first_call(call);
        ASSERT_GE(k, 0) << call;
        fault_record_calls(false);
        static DosFiles* self;
        static bool undo;
        self = this;
        undo = roll_back;
        std::signal(SIGUSR1, [](int) {
            self->during = self->listing();
            if (undo)
                remove_pending_temp_file();
        });
        fault_at_call(k, CallFault::signal, SIGUSR1);
    }
    std::vector<std::string> during;
    std::vector<std::string> listing() const { return dir.names(); }
    std::vector<std::string> find_all(const char* pattern) const
    {
        std::vector<std::string> names;
        FindData fd;
        for (int r = FINDFIRST(pattern, &fd, 0); r == 0; r = FINDNEXT(&fd)) {
            names.emplace_back(fd.name);
        }
        return names;
    }
    TempDir dir;
};

// --- names without regard to letter case -----------------------------------

// Each operation on a name given in another case than the file on disk acts
// on that file; it is never joined by a second file of the typed name.
TEST_F(DosFiles, EveryOperationFindsTheFileInAnyCase)
{
    dir.write_file("rep1.cfg", table_file("old"));
    dir.write_file("Keep.Bak", table_file("bak"));
    make_read_only("Keep.Bak");
    EXPECT_EQ(ACCESS("REP1.CFG", 0), 0);
    EXPECT_EQ(ACCESS("REP1.CFG", 2), 0);
    EXPECT_EQ(ACCESS("KEEP.BAK", 0), 0);
    EXPECT_EQ(ACCESS("KEEP.BAK", 2), -1); // read-only whatever the case typed
    EXPECT_EQ(ACCESS("REP2.CFG", 0), -1);
    EXPECT_EQ(dos_name_on_disk("REP1.CFG"), "rep1.cfg");
    EXPECT_EQ(dos_name_on_disk("REP2.CFG"), "REP2.CFG"); // none: as given
    {
        FileHandle h(dos_open_read("Rep1.CFG"));
        ASSERT_TRUE(h.ok());
        char buf[8] = {};
        EXPECT_EQ(dos_read(h.get(), buf, 3), 3);
        EXPECT_STREQ(buf, "old");
    }
    EXPECT_EQ(dos_open_write_trunc("KEEP.BAK"), -1);
    const std::string fresh = table_file("new");
    EXPECT_EQ(save_whole_file("REP1.CFG", fresh.data(), fresh.size()), SaveResult::ok);
    EXPECT_EQ(listing(), (std::vector<std::string>{"Keep.Bak", "rep1.cfg"}));
    EXPECT_EQ(dir.read_file("rep1.cfg"), fresh);
    EXPECT_EQ(save_whole_file("keep.bak", "x", 1), SaveResult::open_failed);
    // A rename never lands on a name that exists in another case.
    EXPECT_EQ(dos_rename("rep1.cfg", "KEEP.BAK"), -1);
    EXPECT_EQ(keep_old_as("rep1.cfg", "keep.bak"), -1);
    EXPECT_EQ(dir.read_file("Keep.Bak"), table_file("bak"));
    EXPECT_EQ(dos_delete_file("KEEP.BAK"), -1); // read-only
    EXPECT_EQ(dos_delete_file("REP1.CFG"), 0);
    EXPECT_EQ(listing(), std::vector<std::string>{"Keep.Bak"});
}

// Delete finds its file in any case, keeps a read-only one, and of two files
// that differ only in case deletes the one of exactly the given name, or else
// the first in the search's order: never both.
struct DeleteCaseCase {
    const char* label;
    std::vector<std::string> on_disk;
    bool read_only;
    const char* given;
    int result;
    std::vector<std::string> left;
};
void PrintTo(const DeleteCaseCase& c, std::ostream* os)
{
    *os << c.label;
}

class DeleteLetterCase : public DosFiles, public ::testing::WithParamInterface<DeleteCaseCase> {};

TEST_P(DeleteLetterCase, OneFileWhateverTheCase)
{
    const DeleteCaseCase& c = GetParam();
    for (const std::string& n : c.on_disk) {
        dir.write_file(n, table_file(n));
        if (c.read_only)
            make_read_only(n.c_str());
    }
    EXPECT_EQ(dos_delete_file(c.given), c.result);
    EXPECT_EQ(listing(), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeleteLetterCase,
    ::testing::Values(
        DeleteCaseCase{"UpperGivenLowerOnDisk", {"rep1.cfg"}, false, "REP1.CFG", 0, {}},
        DeleteCaseCase{"MixedGiven", {"Rep1.Cfg"}, false, "rEP1.cFG", 0, {}},
        DeleteCaseCase{"ReadOnlyInOtherCase", {"REP1.BAK"}, true, "rep1.bak", -1, {"REP1.BAK"}},
        DeleteCaseCase{"ExactOfTwo", {"REP1.CFG", "rep1.cfg"}, false, "rep1.cfg", 0, {"REP1.CFG"}},
        DeleteCaseCase{"FirstOfTwo", {"REP1.CFG", "rep1.cfg"}, false, "Rep1.cfg", 0, {"rep1.cfg"}},
        DeleteCaseCase{"NoneInAnyCase", {"REP2.CFG"}, false, "rep1.cfg", -1, {"REP2.CFG"}}),
    [](const ::testing::TestParamInfo<DeleteCaseCase>& info) { return info.param.label; });

// Only the program's own kinds of file are found in another letter case, and
// only a variant that is a file of the kind: a configuration, backup or
// image of 4096 bytes, a regular OPTIONS.DEF or COLOR.DEF. Anything else is
// left alone and the name means a new file of exactly that spelling; any
// other name is taken as given; and so is a name a ChosenEntry holds.
struct KindCase {
    const char* label;
    std::vector<std::pair<std::string, long>> on_disk; // name, length (-1: a folder)
    const char* given;
    const char* chosen; // held by a ChosenEntry, or nullptr
    const char* means;  // the entry on disk, or the name itself
};
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.label;
}

class NameKinds : public DosFiles, public ::testing::WithParamInterface<KindCase> {};

TEST_P(NameKinds, AVariantOfTheKindOrTheNameItself)
{
    const KindCase& c = GetParam();
    for (const auto& [n, length] : c.on_disk) {
        if (length < 0)
            ASSERT_EQ(mkdir(n.c_str(), 0777), 0);
        else
            dir.write_file(n, static_cast<size_t>(length), 'z');
    }
    const std::map<std::string, std::string> before = dir.snapshot();
    std::unique_ptr<ChosenEntry> held;
    if (c.chosen)
        held = std::make_unique<ChosenEntry>(c.chosen);
    EXPECT_EQ(dos_name_on_disk(c.given), c.means);
    const bool found = std::string(c.means) != c.given;
    EXPECT_EQ(ACCESS(c.given, 0) == 0, found || dir.exists(c.given));
    // A save under the name writes the entry it means, and nothing else.
    const std::string data = table_file("new");
    ASSERT_EQ(save_whole_file(c.given, data.data(), data.size()), SaveResult::ok);
    std::map<std::string, std::string> want = before;
    want[c.means] = data;
    EXPECT_EQ(dir.snapshot(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NameKinds,
    ::testing::Values(
        KindCase{"notes_beside", {{"rep1.cfg", 360}}, "REP1.CFG", nullptr, "REP1.CFG"},
        KindCase{"configuration_beside", {{"rep1.cfg", 4096}}, "REP1.CFG", nullptr, "rep1.cfg"},
        KindCase{"first_of_its_kind",
                 {{"REP1.CFG", 360}, {"rep1.cfg", 4096}},
                 "Rep1.Cfg",
                 nullptr,
                 "rep1.cfg"},
        KindCase{"a_folder_beside", {{"rep1.bak", -1}}, "REP1.BAK", nullptr, "REP1.BAK"},
        KindCase{"short_image_beside", {{"rep1.pr2", 10}}, "REP1.PR2", nullptr, "REP1.PR2"},
        KindCase{"image_beside", {{"rep1.pr1", 4096}}, "REP1.PR1", nullptr, "rep1.pr1"},
        KindCase{
            "options_of_any_length", {{"options.def", 5}}, "OPTIONS.DEF", nullptr, "options.def"},
        KindCase{"colours_of_any_length", {{"Color.Def", 40}}, "COLOR.DEF", nullptr, "Color.Def"},
        KindCase{"text_as_given", {{"T.txt", 4096}}, "t.TXT", nullptr, "t.TXT"},
        KindCase{"report_as_given", {{"REP.HTML", 100}}, "rep.html", nullptr, "rep.html"},
        KindCase{"other_def_as_given", {{"LEVELS.DEF", 12}}, "levels.def", nullptr, "levels.def"},
        KindCase{"hex_image_as_given",
                 {{"REP1.PR1.hex", 4096}},
                 "rep1.pr1.HEX",
                 nullptr,
                 "rep1.pr1.HEX"},
        KindCase{"no_extension_as_given", {{"READ1", 4096}}, "read1", nullptr, "read1"},
        KindCase{"chosen_entry_gone", {{"rep1.cfg", 4096}}, "REP1.CFG", "REP1.CFG", "REP1.CFG"},
        KindCase{
            "chosen_is_another_name", {{"rep1.cfg", 4096}}, "REP1.CFG", "REP2.CFG", "rep1.cfg"}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return info.param.label; });

// What a save would meet, said truly: a missing folder is no folder, a
// failing disk is unknown with its error, read-only only for a file that
// refuses writing.
TEST_F(DosFiles, TargetSaysWhatIsInTheWay)
{
    dir.write_file("A.CFG", 4096);
    dir.write_file("RO.CFG", 4096);
    make_read_only("RO.CFG");
    dir.write_file("FILE", 3);
    ASSERT_EQ(mkdir("SUB.CFG", 0777), 0);
    EXPECT_EQ(dos_target("A.CFG").state, TargetState::writable);
    EXPECT_EQ(dos_target("RO.CFG").state, TargetState::read_only);
    EXPECT_EQ(dos_target("SUB.CFG").state, TargetState::not_a_file);
    EXPECT_EQ(dos_target("NEW.CFG").state, TargetState::missing);
    const std::pair<const char*, const char*> no_folder[] = {
        {"nodir/X.CFG", "nodir"}, {"nodir/x.txt", "nodir"}, {"FILE/X.CFG", "FILE"}};
    for (const auto& [name, folder] : no_folder) {
        const Target t = dos_target(name);
        EXPECT_EQ(t.state, TargetState::no_folder) << name;
        EXPECT_EQ(t.folder, folder) << name;
        EXPECT_EQ(ACCESS(name, 0), -1) << name; // not "exists"
    }
    for (const char* call : {"lstat", "stat", "access"}) {
        fault_fail_calls_on(call, "A.CFG", EIO);
        const Target t = dos_target("A.CFG");
        fault_calls_reset();
        EXPECT_EQ(t.state, TargetState::unknown) << call;
        EXPECT_EQ(t.error, EIO) << call;
    }
}

// The same as a user without root (root itself gives up its rights in a
// child): a file another user owns that this user may not write is
// read-only, a folder it may not search is no cause to say "read-only" or
// "no folder" but the system's refusal.
TEST_F(DosFiles, TargetAsAnUnprivilegedUser)
{
    const bool root = ::getuid() == 0;
    dir.write_file("THEIRS.CFG", 4096);
    ASSERT_EQ(chmod("THEIRS.CFG", root ? 0644 : 0444), 0);
    dir.write_file("OPEN.CFG", 4096);
    ASSERT_EQ(chmod("OPEN.CFG", 0666), 0);
    ASSERT_EQ(mkdir("LOCKED", 0777), 0);
    dir.write_file("LOCKED/X.CFG", 4096);
    ASSERT_EQ(chmod("LOCKED", 0), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0); // the user may search the test folder
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (setgid(65534) != 0 || setuid(65534) != 0))
            std::_Exit(4);
        const Target locked = dos_target("LOCKED/X.CFG");
        const bool ok = dos_target("THEIRS.CFG").state == TargetState::read_only &&
                        dos_target("OPEN.CFG").state == TargetState::writable &&
                        locked.state == TargetState::unknown && locked.error == EACCES;
        std::_Exit(ok ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(chmod("LOCKED", 0755), 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(DosFiles, AnExactNameIsPreferredToOneInAnotherCase)
{
    dir.write_file("a.cfg", table_file("lower"));
    dir.write_file("A.CFG", table_file("upper"));
    EXPECT_EQ(dos_name_on_disk("a.cfg"), "a.cfg");
    EXPECT_EQ(dos_name_on_disk("A.CFG"), "A.CFG");
    EXPECT_EQ(dos_name_on_disk("A.cfg"), "A.CFG"); // the first in the search's order
    EXPECT_TRUE(dos_same_name("rep1.CFG", "REP1.cfg"));
    EXPECT_FALSE(dos_same_name("REP1.CFG", "REP1.CF"));
}

// --- the backup's second name -------------------------------------------------

TEST_F(DosFiles, KeepOldAsLeavesTheFileInPlaceUntilTheSaveReplacesIt)
{
    dir.write_file("REP1.CFG", "old");
    ASSERT_EQ(keep_old_as("REP1.CFG", "REP1.BAK"), 0);
    EXPECT_EQ(dir.read_file("REP1.CFG"), "old");
    EXPECT_EQ(dir.read_file("REP1.BAK"), "old");
    ASSERT_EQ(save_whole_file("REP1.CFG", "new", 3), SaveResult::ok);
    EXPECT_EQ(dir.read_file("REP1.CFG"), "new");
    EXPECT_EQ(dir.read_file("REP1.BAK"), "old");
    dir.write_file("REP2.CFG", "two");
    // An older backup is replaced in one step.
    EXPECT_EQ(keep_old_as("REP2.CFG", "REP1.BAK"), 0);
    EXPECT_EQ(dir.read_file("REP1.BAK"), "two");
    EXPECT_EQ(listing(), (std::vector<std::string>{"REP1.BAK", "REP1.CFG", "REP2.CFG"}));
}

// --- what a whole-file save makes durable ------------------------------------

// The complete new file is flushed before it replaces the old one (after a
// power cut the old file or the whole new one is there, never an empty one),
// and the directory after the rename; with or without O_TMPFILE.
TEST_F(DosFiles, SaveFlushesTheNewFileBeforeTheRenameAndTheDirectoryAfter)
{
    for (bool named : {false, true}) {
        SCOPED_TRACE(named);
        fault_refuse_unnamed(named);
        dir.write_file("REP1.CFG", "old");
        fault_record_calls(true);
        ASSERT_EQ(save_whole_file("REP1.CFG", "new", 3), SaveResult::ok);
        EXPECT_EQ(fault_durable_steps("REP1.CFG"),
                  (std::vector<std::string>{"fsync new REP1.CFG", "rename to REP1.CFG",
                                            "fsync directory"}));
        EXPECT_EQ(dir.read_file("REP1.CFG"), "new");
        EXPECT_EQ(listing(), std::vector<std::string>{"REP1.CFG"});
        fault_record_calls(false);
    }
}

// A read or write interrupted by a signal is simply tried again: nothing is
// lost and nothing is reported.
TEST_F(DosFiles, InterruptedReadsAndWritesAreRetried)
{
    const std::string content(4096, 'c');
    for (int interruptions : {1, 3}) {
        SCOPED_TRACE(interruptions);
        fault_inject_eintr(interruptions);
        EXPECT_EQ(save_whole_file("REP1.CFG", content.data(), content.size()), SaveResult::ok);
        EXPECT_EQ(dir.read_file("REP1.CFG"), content);

        fault_inject_eintr(interruptions);
        {
            FileHandle h(dos_open_write_trunc("OUT.BIN"));
            EXPECT_EQ(dos_write(h.get(), content.data(), content.size()), 4096);
        }
        EXPECT_EQ(dir.read_file("OUT.BIN"), content);

        fault_inject_eintr(interruptions);
        FileHandle h(dos_open_read("REP1.CFG"));
        std::string back(4096, '\0');
        EXPECT_EQ(dos_read(h.get(), back.data(), back.size()), 4096);
        EXPECT_EQ(back, content);
    }
}

// Without O_TMPFILE the temporary file has a name from the start: every
// failure removes it, and so does the signal handler's cleanup while the
// save is still running.
TEST_F(DosFiles, NamedTemporaryFileIsRemovedOnFailureAndByTheCleanup)
{
    fault_refuse_unnamed(true);
    dir.write_file("REP1.CFG", "old");
    fault_fail_writes_after(1);
    EXPECT_EQ(save_whole_file("REP1.CFG", "new", 3), SaveResult::write_failed);
    fault_fail_writes_after(-1);
    EXPECT_EQ(listing(), std::vector<std::string>{"REP1.CFG"});

    during_signal("fsync .REP1.CFG.qv-new", true);
    EXPECT_EQ(save_whole_file("REP1.CFG", "new", 3), SaveResult::write_failed);
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[0], ".REP1.CFG.qv-new");
    EXPECT_EQ(listing(), std::vector<std::string>{"REP1.CFG"});
    EXPECT_EQ(dir.read_file("REP1.CFG"), "old");
    remove_pending_temp_file(); // nothing pending: harmless
    EXPECT_EQ(listing(), std::vector<std::string>{"REP1.CFG"});
}

// With O_TMPFILE nothing of the new file has a name until just before the
// rename.
TEST_F(DosFiles, UnnamedTemporaryFileIsInvisibleWhileTheSaveRuns)
{
    dir.write_file("REP1.CFG", "old");
    during_signal("fsync .REP1.CFG.qv-new", false);
    EXPECT_EQ(save_whole_file("REP1.CFG", "new", 3), SaveResult::ok);
    EXPECT_EQ(during, std::vector<std::string>{"REP1.CFG"});
    EXPECT_EQ(dir.read_file("REP1.CFG"), "new");
}

// --- read-only attribute ---------------------------------------------------

TEST_F(DosFiles, AccessTellsMissingWritableAndReadOnlyApart)
{
    EXPECT_EQ(ACCESS("NONE.CFG", 0), -1);
    EXPECT_EQ(ACCESS("NONE.CFG", 2), -1);

    dir.write_file("RW.CFG", 10);
    EXPECT_EQ(ACCESS("RW.CFG", 0), 0);
    EXPECT_EQ(ACCESS("RW.CFG", 2), 0);

    dir.write_file("RO.CFG", 10);
    make_read_only("RO.CFG");
    EXPECT_EQ(ACCESS("RO.CFG", 0), 0);
    EXPECT_EQ(ACCESS("RO.CFG", 2), -1); // also as root
    EXPECT_EQ(ACCESS("RO.CFG", 4), 0);

    // Any one write bit makes the file writable in the attribute's sense.
    dir.write_file("W.CFG", 10);
    ASSERT_EQ(chmod("W.CFG", 0640), 0);
    EXPECT_EQ(ACCESS("W.CFG", 2), 0);
}

TEST_F(DosFiles, OpenForWritingRefusesReadOnlyFileAndLeavesItIntact)
{
    dir.write_file("RO.PR1", "keep me");
    make_read_only("RO.PR1");
    errno = 0;
    EXPECT_EQ(dos_open_write_trunc("RO.PR1"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(dos_open_readwrite_trunc("RO.PR1"), -1);
    EXPECT_EQ(dir.read_file("RO.PR1"), "keep me");

    // Reading a read-only file is fine.
    FileHandle h(dos_open_read("RO.PR1"));
    ASSERT_TRUE(h.ok());
    char buf[16] = {};
    EXPECT_EQ(dos_read(h.get(), buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "keep me");
}

TEST_F(DosFiles, OpensCreateTruncateAndTransferBlocks)
{
    dir.write_file("A.BIN", std::string(100, 'x'));
    {
        FileHandle h(dos_open_write_trunc("A.BIN"));
        ASSERT_TRUE(h.ok());
        EXPECT_EQ(FILELENGTH(h.get()), 0); // truncated
        EXPECT_EQ(dos_write(h.get(), "hello", 5), 5);
        EXPECT_EQ(FILELENGTH(h.get()), 5);
    }
    EXPECT_EQ(dir.read_file("A.BIN"), "hello");
    {
        FileHandle h(dos_open_readwrite_trunc("NEW.BIN"));
        ASSERT_TRUE(h.ok());
        std::vector<unsigned char> block(4096);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<unsigned char>(i * 7);
        EXPECT_EQ(dos_write(h.get(), block.data(), block.size()), 4096);
        EXPECT_EQ(FILELENGTH(h.get()), 4096);
        EXPECT_EQ(h.close(), 0);
        EXPECT_FALSE(h.ok());
    }
    FileHandle h(dos_open_read("NEW.BIN"));
    ASSERT_TRUE(h.ok());
    std::vector<unsigned char> back(5000);
    EXPECT_EQ(dos_read(h.get(), back.data(), back.size()), 4096); // short at the end
    EXPECT_EQ(back[4095], static_cast<unsigned char>(4095 * 7));
    EXPECT_EQ(dos_read(h.get(), back.data(), back.size()), 0);
    EXPECT_EQ(dos_open_read("MISSING.BIN"), -1);
}

TEST_F(DosFiles, OpensRefuseDirectoriesAndFifosWithoutBlocking)
{
    ASSERT_EQ(mkdir("D.CFG", 0755), 0);
    ASSERT_EQ(mkfifo("F.CFG", 0644), 0);
    for (const char* name : {"D.CFG", "F.CFG"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dos_open_read(name), -1);
        EXPECT_EQ(dos_open_write_trunc(name), -1);
        EXPECT_EQ(dos_open_readwrite_trunc(name), -1);
    }
}

// --- rename, delete, directory ------------------------------------------------

TEST_F(DosFiles, RenameNeverReplacesAnExistingFile)
{
    for (bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "hard-link path" : "renameat2 path");
        fault_refuse_no_replace_rename(fallback);
        dir.write_file("A.CFG", "new");
        dir.write_file("A.BAK", "old");
        EXPECT_EQ(dos_rename("A.CFG", "A.BAK"), -1);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(dir.read_file("A.CFG"), "new");
        EXPECT_EQ(dir.read_file("A.BAK"), "old");

        // A read-only target stays as well.
        make_read_only("A.BAK");
        EXPECT_EQ(dos_rename("A.CFG", "A.BAK"), -1);
        EXPECT_EQ(dir.read_file("A.BAK"), "old");
        ASSERT_EQ(chmod("A.BAK", 0644), 0);

        // Onto itself: refused, file kept.
        EXPECT_EQ(dos_rename("A.CFG", "A.CFG"), -1);
        EXPECT_EQ(dir.read_file("A.CFG"), "new");

        ASSERT_EQ(unlink("A.BAK"), 0);
        EXPECT_EQ(dos_rename("A.CFG", "A.BAK"), 0);
        EXPECT_FALSE(dir.exists("A.CFG"));
        EXPECT_EQ(dir.read_file("A.BAK"), "new");
        EXPECT_EQ(dos_rename("MISSING", "B.BAK"), -1);
        ASSERT_EQ(unlink("A.BAK"), 0);
    }
}

TEST_F(DosFiles, DeleteHonoursReadOnlyAndSparesDirectories)
{
    dir.write_file("RO.CFG", "x");
    make_read_only("RO.CFG");
    EXPECT_EQ(dos_delete_file("RO.CFG"), -1);
    EXPECT_TRUE(dir.exists("RO.CFG"));

    dir.write_file("RW.CFG", "x");
    EXPECT_EQ(dos_delete_file("RW.CFG"), 0);
    EXPECT_FALSE(dir.exists("RW.CFG"));
    EXPECT_EQ(dos_delete_file("RW.CFG"), -1);

    ASSERT_EQ(mkdir("D.CFG", 0755), 0);
    EXPECT_EQ(dos_delete_file("D.CFG"), -1);
    EXPECT_TRUE(dir.exists("D.CFG"));
}

TEST_F(DosFiles, ChangeDirFindsTypedUpperCaseNames)
{
    ASSERT_EQ(mkdir("sub", 0755), 0);
    ASSERT_EQ(mkdir("sub/Deeper", 0755), 0);
    std::string home = std::filesystem::current_path().string();

    EXPECT_EQ(dos_change_dir("SUB/DEEPER"), 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(home) / "sub" / "Deeper");
    EXPECT_EQ(dos_change_dir(".."), 0);
    EXPECT_EQ(dos_change_dir(".."), 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(home));

    // A whole absolute path turned to upper case, as the line editor delivers it.
    std::string upper = home + "/SUB";
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(dos_change_dir(upper.c_str()), 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(home) / "sub");

    // Backslashes as separators.
    ASSERT_EQ(chdir(home.c_str()), 0);
    EXPECT_EQ(dos_change_dir("SUB\\DEEPER"), 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(home) / "sub" / "Deeper");
    EXPECT_EQ(dos_change_dir("..\\..\\SUB"), 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(home) / "sub");

    // A failure leaves the directory as it was.
    EXPECT_EQ(dos_change_dir("NOWHERE"), -1);
    EXPECT_EQ(dos_change_dir(""), -1);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(home) / "sub");
    ASSERT_EQ(chdir(home.c_str()), 0);

    // Two directories differing only in case: the exact name first, else the
    // first in the order of the file lists ("Twin" before "twin"), made in
    // the other order so that the order of the folder's listing cannot help.
    ASSERT_EQ(mkdir("twin", 0755), 0);
    ASSERT_EQ(mkdir("Twin", 0755), 0);
    EXPECT_EQ(dos_change_dir("TWIN"), 0);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(home) / "Twin");
    ASSERT_EQ(chdir(home.c_str()), 0);
    EXPECT_EQ(dos_change_dir("twin"), 0); // exact names always work
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(home) / "twin");
}

// The directory limit of the fuzz harness: a change that leaves the limit is
// refused and changes nothing; one inside it (also back up to it) works.
TEST_F(DosFiles, ChangeDirStaysInsideTheConfinedDirectory)
{
    ASSERT_EQ(mkdir("box", 0755), 0);
    ASSERT_EQ(mkdir("box/in", 0755), 0);
    ASSERT_EQ(mkdir("boxer", 0755), 0); // shares the limit's name as a prefix
    const std::filesystem::path home = std::filesystem::current_path();
    ASSERT_EQ(chdir("box"), 0);
    fault_confine_directory(".");

    EXPECT_EQ(dos_change_dir("IN"), 0);
    EXPECT_EQ(std::filesystem::current_path(), home / "box" / "in");
    EXPECT_EQ(dos_change_dir(".."), 0);
    EXPECT_EQ(std::filesystem::current_path(), home / "box");
    const std::vector<std::string> outside = {"..", "../BOXER", (home / "boxer").string(), "/"};
    for (const std::string& path : outside) {
        errno = 0;
        EXPECT_EQ(dos_change_dir(path.c_str()), -1) << path;
        EXPECT_EQ(errno, EACCES) << path;
        EXPECT_EQ(std::filesystem::current_path(), home / "box") << path;
    }
    fault_calls_reset();
    platform_watch_names(nullptr);
    EXPECT_EQ(dos_change_dir(".."), 0);
    EXPECT_EQ(std::filesystem::current_path(), home);
}

// The name watch sees every name given to create, replace, rename or delete
// a file, as given (not as found on disk), and nothing that only reads.
std::vector<std::string> watched_names;
void note_name(const char* function, const char* name)
{
    watched_names.push_back(std::string(function) + " " + name);
}

TEST_F(DosFiles, NameWatchSeesEveryNameThatChangesAFile)
{
    watched_names.clear();
    platform_watch_names(note_name);
    const std::string data = table_file("12");
    EXPECT_EQ(save_whole_file("a.cfg", data.data(), data.size()), SaveResult::ok);
    int handle = dos_open_write_trunc("B.CFG");
    dos_close(handle);
    handle = dos_open_readwrite_trunc("C.CFG");
    dos_close(handle);
    handle = dos_open_read("A.CFG");
    dos_close(handle);
    EXPECT_EQ(keep_old_as("A.CFG", "A.BAK"), 0);
    EXPECT_EQ(dos_rename("B.CFG", "D.CFG"), 0);
    EXPECT_EQ(dos_delete_file("D.CFG"), 0);
    EXPECT_EQ(ACCESS("C.CFG", 0), 0);
    const std::vector<std::string> want = {
        "save_whole_file a.cfg",  "dos_open_write_trunc B.CFG", "dos_open_write_trunc C.CFG",
        "save_with_backup A.CFG", "save_with_backup A.BAK",     "dos_rename B.CFG",
        "dos_rename D.CFG",       "dos_delete_file D.CFG",
    };
    EXPECT_EQ(watched_names, want);
    fault_calls_reset();
    platform_watch_names(nullptr);
    EXPECT_EQ(dos_delete_file("C.CFG"), 0);
    EXPECT_EQ(watched_names.size(), want.size()) << "the reset removes the watch";
}

// --- write failures ------------------------------------------------------------

TEST_F(DosFiles, WriteHookCutsWritesShortLikeAFullDisk)
{
    FileHandle h(dos_open_write_trunc("OUT.BIN"));
    ASSERT_TRUE(h.ok());
    std::vector<char> block(4096, 'z');
    fault_fail_writes_after(10);
    EXPECT_EQ(dos_write(h.get(), block.data(), block.size()), 10);
    errno = 0;
    EXPECT_EQ(dos_write(h.get(), block.data(), 1), -1);
    EXPECT_EQ(errno, ENOSPC);
    fault_fail_writes_after(-1);
    EXPECT_EQ(dos_write(h.get(), block.data(), 1), 1);
    EXPECT_EQ(FILELENGTH(h.get()), 11);
}

// A child process under a small file-size limit: the kernel itself refuses.
TEST_F(DosFiles, FileSizeLimitMakesBlockWriteShort)
{
    EXPECT_EXIT(short_write_child(), ::testing::ExitedWithCode(0), "");
}

// --- whole-file save ------------------------------------------------------------

TEST_F(DosFiles, SaveWholeFileCreatesAndReplaces)
{
    EXPECT_EQ(save_whole_file("OPTIONS.DEF", "abcdefghijkl", 12), SaveResult::ok);
    EXPECT_EQ(dir.read_file("OPTIONS.DEF"), "abcdefghijkl");
    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat("OPTIONS.DEF", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    ASSERT_EQ(chmod("OPTIONS.DEF", 0600), 0);
    EXPECT_EQ(save_whole_file("OPTIONS.DEF", "xyz", 3), SaveResult::ok);
    EXPECT_EQ(dir.read_file("OPTIONS.DEF"), "xyz");
    ASSERT_EQ(stat("OPTIONS.DEF", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // the old file's permissions carry over
    EXPECT_EQ(listing(), std::vector<std::string>{"OPTIONS.DEF"});
}

TEST_F(DosFiles, SaveWholeFileThroughASymbolicLinkKeepsTheLink)
{
    ASSERT_EQ(mkdir("real", 0755), 0);
    dir.write_file("real/OPTIONS.DEF", "old");
    ASSERT_EQ(symlink("real/OPTIONS.DEF", "OPTIONS.DEF"), 0);
    EXPECT_EQ(save_whole_file("OPTIONS.DEF", "new", 3), SaveResult::ok);
    struct stat st;
    ASSERT_EQ(lstat("OPTIONS.DEF", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.read_file("real/OPTIONS.DEF"), "new");
}

TEST_F(DosFiles, SaveWholeFileRefusesReadOnlyTarget)
{
    dir.write_file("COLOR.DEF", "old colours");
    make_read_only("COLOR.DEF");
    EXPECT_EQ(save_whole_file("COLOR.DEF", "new", 3), SaveResult::open_failed);
    EXPECT_EQ(dir.read_file("COLOR.DEF"), "old colours");
    EXPECT_EQ(listing(), std::vector<std::string>{"COLOR.DEF"});

    ASSERT_EQ(mkdir("D.CFG", 0755), 0);
    EXPECT_EQ(save_whole_file("D.CFG", "new", 3), SaveResult::open_failed);
}

TEST_F(DosFiles, FailedSaveKeepsPreviousFileAndLeavesNoTemporary)
{
    std::string previous(4096, 'p');
    dir.write_file("REP1.CFG", previous);
    std::string next(4096, 'n');
    for (long budget : {0L, 1L, 4095L}) {
        SCOPED_TRACE(budget);
        fault_fail_writes_after(budget);
        EXPECT_EQ(save_whole_file("REP1.CFG", next.data(), next.size()), SaveResult::write_failed);
        fault_fail_writes_after(-1);
        EXPECT_EQ(dir.read_file("REP1.CFG"), previous);
        EXPECT_EQ(listing(), std::vector<std::string>{"REP1.CFG"});
    }
    EXPECT_EQ(save_whole_file("REP1.CFG", next.data(), next.size()), SaveResult::ok);
    EXPECT_EQ(dir.read_file("REP1.CFG"), next);
}

TEST_F(DosFiles, SaveUnderFileSizeLimitKeepsPreviousFile)
{
    std::string previous(4096, 'p');
    dir.write_file("REP1.CFG", previous);
    EXPECT_EXIT(limited_save_child(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(dir.read_file("REP1.CFG"), previous);
    EXPECT_EQ(listing(), std::vector<std::string>{"REP1.CFG"});
}

// --- directory search -------------------------------------------------------------

TEST_F(DosFiles, SearchDeliversRegularFilesSortedWithoutRegardToCase)
{
    for (const char* n : {"zeta.cfg", "Beta.CFG", "ALPHA.CFG", "alpha.Cfg", "x.bak", "CFG",
                          ".HIDDEN.CFG", "ABCDEFGH.CFG", "TOOLONGNAME.CFG"}) {
        dir.write_file(n, 3);
    }
    ASSERT_EQ(mkdir("SUBDIR.CFG", 0755), 0);
    ASSERT_EQ(mkfifo("PIPE.CFG", 0644), 0);
    EXPECT_EQ(find_all("*.CFG"), (std::vector<std::string>{"ABCDEFGH.CFG", "ALPHA.CFG", "alpha.Cfg",
                                                           "Beta.CFG", "zeta.cfg"}));
    EXPECT_EQ(find_all("*.bak"), std::vector<std::string>{"x.bak"});
    EXPECT_TRUE(find_all("*.PR1").empty());

    FindData fd;
    ASSERT_EQ(FINDFIRST("BETA.CFG", &fd, 0), 0);
    EXPECT_STREQ(fd.name, "Beta.CFG");
    EXPECT_EQ(fd.size, 3);
    EXPECT_EQ(FINDNEXT(&fd), -1);
    EXPECT_EQ(FINDNEXT(&fd), -1); // stays at the end
}

// Names of 12 characters fill the 13-byte name exactly; longer names would not
// fit the lists that show them, so the search leaves them out.
TEST_F(DosFiles, SearchLeavesOutNamesLongerThanTwelveCharacters)
{
    dir.write_file("ABCDEFGH.CFG", 1);  // 12
    dir.write_file("ABCDEFGHI.CFG", 1); // 13
    dir.write_file(std::string(200, 'L') + ".CFG", 1);
    FindData fd;
    ASSERT_EQ(FINDFIRST("*.CFG", &fd, 0), 0);
    EXPECT_STREQ(fd.name, "ABCDEFGH.CFG");
    EXPECT_EQ(fd.name[12], '\0');
    EXPECT_EQ(FINDNEXT(&fd), -1);
}

TEST_F(DosFiles, SearchSkipsFilesThatVanishAfterTheFirstCall)
{
    dir.write_file("A.CFG", 1);
    dir.write_file("B.CFG", 1);
    dir.write_file("C.CFG", 1);
    FindData fd;
    ASSERT_EQ(FINDFIRST("*.CFG", &fd, 0), 0);
    EXPECT_STREQ(fd.name, "A.CFG");
    ASSERT_EQ(unlink("B.CFG"), 0);
    ASSERT_EQ(FINDNEXT(&fd), 0);
    EXPECT_STREQ(fd.name, "C.CFG");
}

TEST_F(DosFiles, SearchWithDirectoryPartDeliversBareNames)
{
    ASSERT_EQ(mkdir("sub", 0755), 0);
    dir.write_file("sub/IN.CFG", 5);
    FindData fd;
    ASSERT_EQ(FINDFIRST("sub/*.CFG", &fd, 0), 0);
    EXPECT_STREQ(fd.name, "IN.CFG");
    EXPECT_EQ(fd.size, 5);
    EXPECT_EQ(FINDFIRST("nowhere/*.CFG", &fd, 0), -1);
}

TEST(DosWildcard, MatchesAsTheDirectorySearchDoes)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.CFG", "REP1.CFG", true},    {"*.CFG", "rep1.cfg", true},
        {"*.CFG", "REP1.CF", false},    {"*.CFG", "REP1.CFGX", false},
        {"*.CFG", "REP1CFG", false},    {"*.*", "README", true},
        {"*.*", "A.B", true},           {"*", "ANY.THING", true},
        {"REP?.CFG", "REP7.CFG", true}, {"REP?.CFG", "REP.CFG", false},
        {"R*1.*", "REPEAT1.PR1", true}, {"READ.*", "READ", true},
        {"READ.*", "READX", false},     {"", "A", false},
        {"A*B*C", "AXXBYYC", true},     {"A*B*C", "AXXBYY", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    }
}

} // namespace
