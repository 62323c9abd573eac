// Hostile conditions while the editor runs: a disk that fills during a save
// (injected, and for real through the file size limit), a read-only current
// directory, and the program's own files deleted, shortened or made read-only
// between two keys. Every time: a clear message, and the previous file intact.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <vector>

#include "hostile/hostile_fixture.h"
#include "support/param_names.h"
#include "support/fault_calls.h"

using namespace qv;

namespace fs = std::filesystem;

namespace {

std::string words(std::initializer_list<int16_t> values)
{
    std::string out;
    for (int16_t v : values) {
        out.push_back(static_cast<char>(static_cast<uint16_t>(v) & 0xFF));
        out.push_back(static_cast<char>(static_cast<uint16_t>(v) >> 8));
    }
    return out;
}

const std::string OLD_OPTIONS = words({1, 0, 1, 0, 0, 0}); // Hub, Voted: mode 0 edits table 0
const std::string OLD_COLORS = words({7, 1, 15, 1, 3, 1, 0, 15});

class FaultsTest : public HostileTest {
protected:
    void seed()
    {
        dir->write_file("REPEAT.CFG", filled(2));
        dir->write_file("REPEAT.BAK", filled(1));
        dir->write_file("OPTIONS.DEF", OLD_OPTIONS);
        dir->write_file("COLOR.DEF", OLD_COLORS);
    }
    // Load the first configuration offered (REPEAT.CFG).
    void load_first()
    {
        key('L');
        enter();
    }
    // One change in mode 0 (line 0, port 0 becomes 3), back to the Options menu.
    void edit_once()
    {
        key('E');
        key('E');
        key('0');
        key('3');
        esc();
        esc();
        esc();
    }
    // Leave with unsaved changes: "Exit Without Saving".
    void leave_unsaved()
    {
        key('X');
        key('E');
    }

    // Run in a child process by the death-test machinery.
    [[noreturn]] void replace_under_file_size_limit()
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        MAIN();
        const bool ok = seen("Error saving configuration file") &&
                        dir->read_file("REPEAT.CFG") == filled(2) && sched.script_done();
        std::fprintf(stderr, ok ? "intact\n" : "broken\n");
        std::_Exit(ok ? 0 : 3);
    }

    [[noreturn]] void run_in_read_only_directory()
    {
        ::chmod(dir->path().c_str(), 0555);
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            std::fprintf(stderr, "cannot give up root\n");
            std::_Exit(4);
        }
        MAIN();
        bool ok = sched.script_done();
        for (const char* m : {"Error saving configuration file", "Error opening file for writing",
                              "Error saving file REPEAT.CFG",
                              "Error opening output file REPEAT.PR1 - file not saved",
                              "Error opening options file"})
            if (!seen(m)) {
                std::fprintf(stderr, "not shown: %s\n", m);
                ok = false;
            }
        ok = ok && dir->read_file("REPEAT.CFG") == filled(2) &&
             dir->read_file("REPEAT.BAK") == filled(1) &&
             dir->read_file("OPTIONS.DEF") == OLD_OPTIONS && entries().size() == 4;
        std::fprintf(stderr, ok ? "intact\n" : "broken\n%s", ok ? "" : all_screens().c_str());
        std::_Exit(ok ? 0 : 3);
    }

    std::set<std::string> entries() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir->path()))
            out.insert(e.path().filename().string());
        return out;
    }
};

// What a full disk may do to each way of saving: the operation, the keys
// from the Options menu, the message, and the file that must keep its old
// content (empty: must not exist afterwards).
struct DiskFullCase {
    const char* what;
    void (*keys)(FaultsTest&);
    bool edited; // the configuration has unsaved changes afterwards
    const char* message;
    const char* kept;      // file that holds its previous content afterwards
    const char* kept_from; // ... which was the content of this seeded file
    const char* absent;    // file that must not exist afterwards (or nullptr)
};

class DiskFullTest : public FaultsTest, public ::testing::WithParamInterface<DiskFullCase> {
public:
    void k(uint8_t c) { key(c); }
    void w(const std::string& s) { word(s); }
    void fail_now(long bytes = 1000)
    {
        then([bytes] { fault_fail_writes_after(bytes); });
    }
    void edit() { edit_once(); }
    void load() { load_first(); }
};

std::string seeded(const char* name)
{
    const std::string n = name;
    if (n == "REPEAT.CFG")
        return HostileTest::filled(2);
    if (n == "REPEAT.BAK")
        return HostileTest::filled(1);
    if (n == "OPTIONS.DEF")
        return OLD_OPTIONS;
    return OLD_COLORS;
}

TEST_P(DiskFullTest, MessageAndPreviousFileIntact)
{
    const DiskFullCase& c = GetParam();
    seed();
    c.keys(*this);
    if (c.edited)
        leave_unsaved();
    else
        key('X');
    run_main();
    EXPECT_TRUE(seen(c.message)) << all_screens();
    EXPECT_EQ(dir->read_file(c.kept), seeded(c.kept_from));
    if (c.absent) {
        EXPECT_FALSE(dir->exists(c.absent));
    }
    // No temporary file is left behind.
    for (const std::string& e : entries())
        EXPECT_TRUE(e == "REPEAT.CFG" || e == "REPEAT.BAK" || e == "OPTIONS.DEF" ||
                    e == "COLOR.DEF" || e == "REPEAT.PR1" || e == "REPEAT.PR2")
            << e;
}

INSTANTIATE_TEST_SUITE_P(
    Saves, DiskFullTest,
    ::testing::Values(
        DiskFullCase{"replace",
                     [](FaultsTest& t) {
                         auto& d = static_cast<DiskFullTest&>(t);
                         d.k('x');
                         d.load();
                         d.edit();
                         d.fail_now();
                         d.k('S');
                         d.k('R');
                         d.k('m');
                     },
                     true, "Error saving configuration file", "REPEAT.CFG", "REPEAT.CFG", nullptr},
        DiskFullCase{"save to a new name",
                     [](FaultsTest& t) {
                         auto& d = static_cast<DiskFullTest&>(t);
                         d.k('x');
                         d.edit();
                         d.fail_now();
                         d.k('S');
                         d.k('S');
                         d.w("new");
                         d.k('m');
                     },
                     true, "Error saving configuration file", "REPEAT.CFG", "REPEAT.CFG",
                     "NEW.CFG"},
        // The new content is written before any backup is made: when that
        // fails, the configuration file keeps its content (and the old backup
        // its own).
        DiskFullCase{"backup",
                     [](FaultsTest& t) {
                         auto& d = static_cast<DiskFullTest&>(t);
                         d.k('x');
                         d.load();
                         d.edit();
                         d.fail_now();
                         d.k('S');
                         d.k('B');
                         d.k('m');
                     },
                     true, "Error saving file REPEAT.CFG", "REPEAT.CFG", "REPEAT.CFG", nullptr},
        DiskFullCase{"options",
                     [](FaultsTest& t) {
                         auto& d = static_cast<DiskFullTest&>(t);
                         d.k('x');
                         d.k('E');
                         d.k('L'); // linking toggled in memory
                         d.fail_now(5);
                         d.k('S'); // Save Options to Disk
                         d.k('m');
                         d.k(27);
                     },
                     false, "Error writing to options file", "OPTIONS.DEF", "OPTIONS.DEF", nullptr},
        DiskFullCase{"colours",
                     [](FaultsTest& t) {
                         auto& d = static_cast<DiskFullTest&>(t);
                         d.k('S'); // colour setup from the opening screen
                         d.k(27);
                         d.fail_now(5);
                         d.k('y');
                         d.k('m');
                     },
                     false, "Error writing color definition file COLOR.DEF", "COLOR.DEF",
                     "COLOR.DEF", nullptr},
        DiskFullCase{"EPROM files",
                     [](FaultsTest& t) {
                         auto& d = static_cast<DiskFullTest&>(t);
                         d.k('x');
                         d.load();
                         d.fail_now();
                         d.k('S');
                         d.k('W');
                         d.k('m');
                     },
                     false, "Error in writing to EPROM file #1", "REPEAT.CFG", "REPEAT.CFG",
                     nullptr}),
    [](const ::testing::TestParamInfo<DiskFullCase>& info) {
        std::string n = info.param.what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// The same full disk for real: the kernel's file size limit cuts the write
// short (with SIGXFSZ ignored, as a shell would leave it for a program that
// handles write errors). Runs in a child process.
TEST_F(FaultsTest, RealFileSizeLimitDuringReplaceKeepsThePreviousFile)
{
    seed();
    key('x');
    load_first();
    edit_once();
    key('S');
    key('R');
    key('m');
    leave_unsaved();
    EXPECT_EXIT(replace_under_file_size_limit(), ::testing::ExitedWithCode(0), "intact");
}

// A read-only current directory. Root may write into any directory, so the
// child process gives up root first (as user nobody); without root the
// directory's permissions are enough.
TEST_F(FaultsTest, ReadOnlyDirectoryRefusesEverySaveWithAMessage)
{
    seed();
    for (const char* name : {"REPEAT.CFG", "REPEAT.BAK", "OPTIONS.DEF", "COLOR.DEF"})
        ::chmod(path(name).c_str(), 0666);
    key('x');
    load_first();
    edit_once();
    key('S');
    key('R');
    key('m'); // "Error opening file for writing"
    key('m'); // "Error saving configuration file"
    key('S');
    key('B'); // the new file cannot be written: no backup is tried
    key('m'); // "Error opening file for writing"
    key('m'); // "Error saving file REPEAT.CFG"
    key('S');
    key('W');
    key('m'); // "Error opening output file REPEAT.PR1 - file not saved"
    key('E');
    key('S');
    key('m'); // "Error opening options file"
    esc();
    key('D');
    enter();  // the first file offered
    key('y'); // deleting fails silently
    leave_unsaved();
    EXPECT_EXIT(run_in_read_only_directory(), ::testing::ExitedWithCode(0), "intact");
    ::chmod(dir->path().c_str(), 0755);
}

// The program's own files changed by someone else between two keys.
TEST_F(FaultsTest, FileDeletedWhileTheListIsShown)
{
    seed();
    key('x');
    key('L');
    then([this] { fs::remove(path("REPEAT.CFG")); });
    enter();
    key('m');
    key('X');
    run_main();
    EXPECT_TRUE(seen("Error opening file for reading")) << all_screens();
    EXPECT_TRUE(seen("The current configuration is UNNAMED.CFG")) << all_screens();
}

// A file listed at 4096 bytes whose size has changed by the time it is
// opened is no configuration file any more: it is refused with the reading
// message, and neither the table nor the name changes.
struct ChangedSizeCase {
    const char* what;
    size_t size;
};
void PrintTo(const ChangedSizeCase& c, std::ostream* os)
{
    *os << c.what;
}

class ChangedSizeTest : public FaultsTest, public ::testing::WithParamInterface<ChangedSizeCase> {};

TEST_P(ChangedSizeTest, RefusedWithTheReadingMessage)
{
    const ChangedSizeCase& c = GetParam();
    seed();
    key('x');
    key('L');
    then([this, &c] {
        std::string bytes = filled(3);
        bytes.resize(c.size, '\x03');
        dir->write_file("REPEAT.CFG", bytes);
    });
    enter();
    key('m'); // the message
    key('E'); // the table is still all off: mode 0 shows no code 3
    key('E');
    key('0');
    esc();
    esc();
    esc();
    key('X');
    run_main();
    EXPECT_TRUE(seen("Error reading configuration file")) << all_screens();
    EXPECT_TRUE(seen("The current configuration is UNNAMED.CFG")) << all_screens();
    EXPECT_FALSE(seen("link3")) << all_screens();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChangedSizeTest,
                         ::testing::Values(ChangedSizeCase{"grown_by_one", 4097},
                                           ChangedSizeCase{"grown_twice", 8192},
                                           ChangedSizeCase{"shrunk", 4095}),
                         [](const ::testing::TestParamInfo<ChangedSizeCase>& info) {
                             return std::string(info.param.what);
                         });

// A 4096-byte file that refuses to be opened for reading: the list reports it
// when it tries to learn its size and leaves it out.
TEST_F(FaultsTest, UnreadableFileOfTheRightSizeIsReportedAndNothingChanges)
{
    seed();
    fault_fail_open_read("REPEAT.CFG");
    key('x');
    key('L');
    key('m'); // the report
    key('m'); // the list, empty
    key('S');
    key('S');
    word("after");
    key('X');
    run_main();
    EXPECT_TRUE(seen("Error opening file REPEAT.CFG to determine size")) << all_screens();
    EXPECT_TRUE(seen("The current configuration is UNNAMED.CFG")) << all_screens();
    EXPECT_EQ(dir->read_file("AFTER.CFG"), filled(7));
    EXPECT_EQ(dir->read_file("REPEAT.CFG"), filled(2));
}

TEST_F(FaultsTest, FileShortenedWhileTheListIsShownLeavesTheConfiguration)
{
    seed();
    key('x');
    key('L');
    then([this] { dir->write_file("REPEAT.CFG", std::string(10, '\x05')); });
    enter();
    key('m');
    // Whatever the table holds now is written out: it must be the fresh table
    // of the run, not part of the short file.
    key('S');
    key('S');
    word("after");
    key('X');
    run_main();
    EXPECT_TRUE(seen("Error reading configuration file")) << all_screens();
    EXPECT_TRUE(seen("The current configuration is UNNAMED.CFG")) << all_screens();
    EXPECT_EQ(dir->read_file("AFTER.CFG"), filled(7));
}

// A file made read-only or removed under the running program just before it
// is saved: the keys up to the save, the change, the keys of the save and the
// way out; the messages shown, the files afterwards and the linking word in
// memory (toggled only by the options case).
std::string seeded_configuration()
{
    return HostileTest::filled(2);
}
std::string seeded_backup()
{
    return HostileTest::filled(1);
}
std::string edited_configuration() // line 0, port 0 of mode 0 became 3
{
    std::string bytes = HostileTest::filled(2);
    bytes[0] = 3;
    return bytes;
}
std::string seeded_options()
{
    return OLD_OPTIONS;
}
std::string seeded_colors()
{
    return OLD_COLORS;
}

struct ChangedBeforeSaveCase {
    const char* what;
    const char* keys_before; // one burst per character
    const char* file;        // made read-only, or removed
    bool removed;
    const char* keys_after;
    std::vector<const char*> messages;
    std::vector<std::pair<const char*, std::string (*)()>> files_after;
    int16_t linking_after;
};

void PrintTo(const ChangedBeforeSaveCase& c, std::ostream* os)
{
    *os << c.what;
}

class ChangedBeforeSaveTest : public FaultsTest,
                              public ::testing::WithParamInterface<ChangedBeforeSaveCase> {
protected:
    void keys(const char* text)
    {
        for (const char* k = text; *k; ++k)
            key(static_cast<uint8_t>(*k));
    }
};

// "x" leaves the opening screen, "L\r" loads REPEAT.CFG, "EE03\x1b\x1b\x1b"
// makes one change in mode 0 and goes back to the Options menu.
const ChangedBeforeSaveCase CHANGED_BEFORE_SAVE[] = {
    {"replace of a file made read-only",
     "xL\rEE03\x1b\x1b\x1b",
     "REPEAT.CFG",
     false,
     "SRm"
     "XE", // Replace, the message, then Exit Without Saving
     {"Can not overwrite read-only file REPEAT.CFG - file not saved"},
     {{"REPEAT.CFG", seeded_configuration}},
     0},
    {"replace of a file removed",
     "xL\rEE03\x1b\x1b\x1b",
     "REPEAT.CFG",
     true,
     "SRX",
     {}, // written anew, no message
     {{"REPEAT.CFG", edited_configuration}},
     0},
    {"backup made read-only",
     "xL\rEE03\x1b\x1b\x1b",
     "REPEAT.BAK",
     false,
     "SB"
     "m"
     "m"
     "XE", // backup not made, so nothing saved; then Exit Without Saving
     {"Can not overwrite read-only file REPEAT.BAK - backup not made",
      "Error saving file REPEAT.CFG"},
     {{"REPEAT.BAK", seeded_backup}, {"REPEAT.CFG", seeded_configuration}},
     0},
    {"options file made read-only",
     "xEL",
     "OPTIONS.DEF",
     false,
     "Sm\x1bX",
     {"Error opening options file"},
     {{"OPTIONS.DEF", seeded_options}},
     1}, // toggled in memory
    {"colour file made read-only",
     "S\x1b",
     "COLOR.DEF",
     false,
     "ymX",
     {"Error opening color definition file COLOR.DEF"},
     {{"COLOR.DEF", seeded_colors}},
     0},
};

TEST_P(ChangedBeforeSaveTest, MessageAndFilesAsExpected)
{
    const ChangedBeforeSaveCase& c = GetParam();
    seed();
    keys(c.keys_before);
    const std::string changed = path(c.file);
    if (c.removed)
        then([changed] { fs::remove(changed); });
    else
        then([changed] { ::chmod(changed.c_str(), 0444); });
    keys(c.keys_after);
    run_main();
    for (const char* message : c.messages)
        EXPECT_TRUE(seen(message)) << message << "\n" << all_screens();
    for (const auto& [name, content] : c.files_after) {
        ASSERT_TRUE(dir->exists(name)) << name;
        EXPECT_TRUE(dir->read_file(name) == content()) << name;
    }
    EXPECT_EQ(OPTIONS.linking, c.linking_after);
}

INSTANTIATE_TEST_SUITE_P(Files, ChangedBeforeSaveTest, ::testing::ValuesIn(CHANGED_BEFORE_SAVE),
                         [](const ::testing::TestParamInfo<ChangedBeforeSaveCase>& info) {
                             return test_name_of(info.param.what);
                         });

TEST_F(FaultsTest, CurrentDirectoryRemovedWhileRunning)
{
    seed();
    key('x');
    edit_once();
    then([this] {
        std::error_code ec;
        fs::remove_all(dir->path(), ec);
    });
    key('S');
    key('S');
    word("lost");
    key('m');
    key('m');
    key('L');
    key('n'); // do not save first
    key('m'); // the empty list takes a key
    key('C');
    word(".."); // out of the removed directory: allowed
    leave_unsaved();
    run_main();
    EXPECT_TRUE(seen("Error saving configuration file")) << all_screens();
    fs::create_directory(dir->path()); // for the fixture's clean-up
}

} // namespace

namespace {

// "Backup" right after "Load Backup": the backup name is the current name.
// Whether the save that follows is abandoned at the extension warning or
// runs into a full disk, the backup on disk is not lost.
struct BakCase {
    const char* what;
    bool abandon; // Esc at the extension warning; else the disk is full
};

class BackupOfBackupTest : public FaultsTest, public ::testing::WithParamInterface<BakCase> {};

TEST_P(BackupOfBackupTest, TheFileOnDiskIsNotLost)
{
    const BakCase& c = GetParam();
    seed();
    key('x');
    key('B'); // Load Backup
    enter();  // REPEAT.BAK
    edit_once();
    if (!c.abandon)
        then([] { fault_fail_writes_after(100); });
    key('S');
    key('B'); // Backup
    if (c.abandon) {
        esc(); // at the extension warning
    } else {
        key('c'); // go on past the extension warning
    }
    for (int i = 0; i < 4; ++i)
        key('m'); // whatever messages follow; spare keys fall on the menu
    leave_unsaved();
    run_main();
    EXPECT_TRUE(seen("The current configuration is REPEAT.BAK")) << all_screens();
    EXPECT_TRUE(seen("or any other.")) << "the extension warning";
    if (!c.abandon) {
        EXPECT_TRUE(seen("Error saving file REPEAT.BAK")) << all_screens();
    }
    EXPECT_EQ(dir->read_file("REPEAT.BAK"), filled(1)) << all_screens();
    EXPECT_EQ(dir->read_file("REPEAT.CFG"), filled(2));
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupOfBackupTest,
                         ::testing::Values(BakCase{"abandoned", true}, BakCase{"disk_full", false}),
                         [](const ::testing::TestParamInfo<BakCase>& info) {
                             return std::string(info.param.what);
                         });

// Every way the editor saves a file goes through the whole-file save: the new
// file is flushed before it replaces the old one and the directory after, and
// reads and writes interrupted by a signal are tried again. The interruptions
// and the record are switched on just before the key that saves.
struct DurableCase {
    const char* what;
    bool load_and_edit;      // load REPEAT.CFG and make one change first
    const char* keys;        // then these keys (one burst each) ...
    const char* saving_keys; // ... and these, the first of which saves
    const char* file;        // the file written
    std::string content;     // what it holds afterwards
};
void PrintTo(const DurableCase& c, std::ostream* os)
{
    *os << c.what;
}

class DurableSaveTest : public FaultsTest, public ::testing::WithParamInterface<DurableCase> {};

std::string edited()
{
    std::string bytes = HostileTest::filled(2);
    bytes[0] = 3; // mode 0, table 0, line 0, port 0
    bytes[1] = 0;
    return bytes;
}

TEST_P(DurableSaveTest, FlushedBeforeTheRenameAndRetriedWhenInterrupted)
{
    const DurableCase& c = GetParam();
    seed();
    if (c.load_and_edit) {
        key('x');
        load_first();
        edit_once();
    }
    for (const char* k = c.keys; *k; ++k)
        key(static_cast<uint8_t>(*k));
    then([] {
        fault_record_calls(true);
        fault_inject_eintr(3);
    });
    for (const char* k = c.saving_keys; *k; ++k)
        key(static_cast<uint8_t>(*k));
    run_main();
    const std::string leaf = c.file;
    EXPECT_EQ(
        fault_durable_steps(leaf),
        (std::vector<std::string>{"fsync new " + leaf, "rename to " + leaf, "fsync directory"}))
        << all_screens();
    EXPECT_EQ(dir->read_file(c.file), c.content);
    EXPECT_FALSE(seen("Error")) << all_screens();
    for (const std::string& e : entries())
        EXPECT_NE(e[0], '.') << e; // no temporary file left
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DurableSaveTest,
    ::testing::Values(DurableCase{"replace", true, "S", "RX", "REPEAT.CFG", edited()},
                      DurableCase{"backup", true, "S", "BX", "REPEAT.CFG", edited()},
                      DurableCase{"save_to", true, "SSnew", "\rX", "NEW.CFG", edited()},
                      DurableCase{"save_and_exit", true, "X", "S", "REPEAT.CFG", edited()},
                      // Configuration menu: linking to Chain, "Save Options to Disk".
                      DurableCase{"options", false, "xEL", "S\x1bX", "OPTIONS.DEF",
                                  words({1, 0, 1, 0, 1, 0})},
                      // Colour setup from the opening screen: text foreground BLACK, save.
                      DurableCase{"colours", false, "S\r\r\x1b", "yX", "COLOR.DEF",
                                  words({0, 1, 15, 1, 3, 1, 0, 15})}),
    [](const ::testing::TestParamInfo<DurableCase>& info) { return std::string(info.param.what); });

// Backup: the old file is kept as the backup, the new one replaces it.
TEST_F(FaultsTest, BackupKeepsTheOldFileAsTheBackupAfterTheNewOneIsOnDisk)
{
    seed();
    key('x');
    load_first();
    edit_once();
    key('S');
    key('B');
    key('X');
    run_main();
    EXPECT_EQ(dir->read_file("REPEAT.CFG"), edited());
    EXPECT_EQ(dir->read_file("REPEAT.BAK"), filled(2));
    EXPECT_EQ(entries().size(), 4u);
}

} // namespace
