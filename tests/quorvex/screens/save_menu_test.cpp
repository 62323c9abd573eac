// The save menu: Save To names, Backup with and without files, read-only
// files, the .BAK name, Replace and the EPROM files.

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>

#include "support/app_fixture.h"
#include "quorvex/screens/app.h"
#include "quorvex/model/eprom.h"
#include "quorvex/screens/save_menu.h"
#include "quorvex/base/options.h"
#include "support/reference_eprom.h"
#include "support/fault_calls.h"

using namespace qv;

namespace {

class SaveMenuTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        config = fresh_config();
        config.table[1][0].line[5].port[2] = 3;
        std::snprintf(name, sizeof name, "%s", "UNNAMED.CFG");
    }
    void run()
    {
        SAVEMENU(&saved, name, config);
        EXPECT_TRUE(rec.script_done()) << all_screens();
        EXPECT_EQ(text_stack_depth(), 0);
        EXPECT_EQ(cursor_stack_depth(), 0);
        EXPECT_EQ(window_stack_depth(), 0);
    }
    std::string new_content() const { return config_bytes(config); }

    Configuration config;
    char name[NAME_SIZE];
    int16_t saved = 0;
};

const std::string FILE_NOT_SAVED = "File not saved";
const std::string ERROR_SAVING = "Error saving configuration file";

// ---------------------------------------------------------------- Save To

struct SaveToCase {
    const char* label;
    const char* typed;    // nullptr: Esc in the field
    const char* file;     // the file that must be written, or nullptr
    const char* message;  // a message that must be shown, or nullptr
    bool unnamed_warning; // SAVE_CONFIG's UNNAMED.CFG warning comes up
    bool escape_warning;  // ... and is answered with Esc
};

class SaveToTable : public SaveMenuTest, public ::testing::WithParamInterface<SaveToCase> {};

TEST_P(SaveToTable, NameRuleAndResult)
{
    const SaveToCase& c = GetParam();
    std::snprintf(name, sizeof name, "%s", "OLD.CFG");
    key('s');
    if (c.typed)
        word(c.typed);
    else
        esc();
    if (c.unnamed_warning)
        key(c.escape_warning ? 27 : 'g');
    if (c.message)
        enter(); // dismisses the message box
    run();

    if (c.file) {
        EXPECT_EQ(dir->read_file(c.file), new_content());
        EXPECT_STREQ(name, c.file);
        EXPECT_EQ(saved, 1);
    } else {
        EXPECT_STREQ(name, "OLD.CFG");
        EXPECT_EQ(saved, 0);
        EXPECT_FALSE(dir->exists("UNNAMED.CFG"));
    }
    if (c.message) {
        EXPECT_TRUE(seen(c.message)) << all_screens();
    } else {
        EXPECT_FALSE(seen(FILE_NOT_SAVED) || seen(ERROR_SAVING)) << all_screens();
    }
    if (c.unnamed_warning) {
        EXPECT_TRUE(seen("The current filename is UNNAMED.CFG.")) << all_screens();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, SaveToTable,
    ::testing::Values(
        SaveToCase{"rep1", "rep1", "REP1.CFG", nullptr, false, false},
        SaveToCase{"new_txt", "new.txt", "NEW.CFG", nullptr, false, false},
        SaveToCase{"eight_chars", "abcdefgh", "ABCDEFGH.CFG", nullptr, false, false},
        SaveToCase{"dos_punctuation", "a-b_c~1", "A-B_C~1.CFG", nullptr, false, false},
        SaveToCase{"unnamed_escaped", "unnamed", nullptr, "Error saving configuration file", true,
                   true},
        SaveToCase{"unnamed_confirmed", "unnamed", "UNNAMED.CFG", nullptr, true, false},
        SaveToCase{"slash", "a/b", nullptr, "File not saved", false, false},
        SaveToCase{"parent", "../x", nullptr, "File not saved", false, false},
        SaveToCase{"backslash", "a\\b", nullptr, "File not saved", false, false},
        SaveToCase{"wildcard", "a*", nullptr, "File not saved", false, false},
        SaveToCase{"colon", "c:x", nullptr, "File not saved", false, false},
        SaveToCase{"shell_chars", "a;rm", nullptr, "File not saved", false, false},
        SaveToCase{"dollar_paren_literal", "$(ls)", "$(LS).CFG", nullptr, false, false},
        SaveToCase{"only_extension", ".txt", nullptr, "File not saved", false, false},
        SaveToCase{"nothing_typed", "", nullptr, "File not saved", false, false},
        SaveToCase{"escape", nullptr, nullptr, "File not saved", false, false}),
    [](const ::testing::TestParamInfo<SaveToCase>& info) { return info.param.label; });

TEST_F(SaveMenuTest, SaveToRefusedNameLeavesDirectoryEmpty)
{
    key('s');
    word("a/b");
    enter();
    run();
    EXPECT_FALSE(dir->exists("a"));
    EXPECT_FALSE(dir->exists("A"));
    EXPECT_FALSE(dir->exists("A/B.CFG"));
}

TEST_F(SaveMenuTest, SaveToExistingNameAsksAndEscKeepsTheFile)
{
    dir->write_file("REP1.CFG", filled_config_bytes(2));
    key('s');
    word("rep1");
    esc(); // at the "already exists" box
    run();
    EXPECT_TRUE(seen("REP1.CFG already exists.")) << all_screens();
    EXPECT_TRUE(seen("key to replace it.")) << all_screens();
    EXPECT_EQ(dir->read_file("REP1.CFG"), filled_config_bytes(2));
    EXPECT_STREQ(name, "UNNAMED.CFG");
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(seen(ERROR_SAVING));
}

// Backup while the old backup cannot be asked whether it may be written (a
// failing disk): the system's error, not "read-only"; nothing is saved.
TEST_F(SaveMenuTest, BackupOnAFailingDiskSaysTheSystemsError)
{
    std::snprintf(name, sizeof name, "%s", "REP1.CFG");
    dir->write_file("REP1.CFG", filled_config_bytes(1));
    dir->write_file("REP1.BAK", filled_config_bytes(0));
    fault_fail_calls_on("access", "REP1.BAK", EIO);
    key('b');
    enter(); // backup not made
    enter(); // error saving
    run();
    fault_calls_reset();
    EXPECT_FALSE(seen("read-only")) << all_screens();
    EXPECT_TRUE(seen("Can not check REP1.BAK (Input/output error) - backup not made"))
        << all_screens();
    EXPECT_TRUE(seen("Error saving file REP1.CFG")) << all_screens();
    EXPECT_EQ(dir->read_file("REP1.CFG"), filled_config_bytes(1));
    EXPECT_EQ(dir->read_file("REP1.BAK"), filled_config_bytes(0));
    EXPECT_EQ(saved, 0);
}

// Save To beside a file of the same name in another letter case that is no
// configuration (notes of 360 bytes): it is not "already there", it is left
// alone, and the configuration goes into a new file of the name typed.
TEST_F(SaveMenuTest, SaveToBesideNotesMakesANewConfiguration)
{
    dir->write_file("rep1.cfg", std::string(360, 'n'));
    key('s');
    word("rep1");
    run();
    EXPECT_FALSE(seen("already exists")) << all_screens();
    EXPECT_EQ(dir->snapshot(),
              (std::map<std::string, std::string>{{"REP1.CFG", new_content()},
                                                  {"rep1.cfg", std::string(360, 'n')}}));
    EXPECT_STREQ(name, "REP1.CFG");
    EXPECT_EQ(saved, 1);
}

// A failing disk while Save To looks at the existing file (its entry, its
// status, whether it may be written): the message gives the system's own
// error, not "read-only" (the file is not), and nothing is saved.
class SaveToFailingDisk : public SaveMenuTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SaveToFailingDisk, SaysTheSystemsErrorAndSavesNothing)
{
    dir->write_file("REP1.CFG", filled_config_bytes(2));
    std::snprintf(name, sizeof name, "%s", "OLD.CFG");
    fault_fail_calls_on(GetParam(), "REP1.CFG", EIO);
    key('s');
    word("rep1");
    enter(); // the message
    run();
    fault_calls_reset();
    EXPECT_FALSE(seen("read-only")) << all_screens();
    EXPECT_TRUE(seen("REP1.CFG (Input/output error)")) << all_screens();
    EXPECT_EQ(dir->read_file("REP1.CFG"), filled_config_bytes(2));
    EXPECT_STREQ(name, "OLD.CFG");
    EXPECT_EQ(saved, 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, SaveToFailingDisk, ::testing::Values("lstat", "stat", "access"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// ---------------------------------------------------------------- Backup

TEST_F(SaveMenuTest, BackupKeepsPreviousFileAndDropsOlderBackup)
{
    std::snprintf(name, sizeof name, "%s", "REPEAT.CFG");
    dir->write_file("REPEAT.CFG", filled_config_bytes(1));
    dir->write_file("REPEAT.BAK", filled_config_bytes(0));
    key('b');
    run();
    EXPECT_EQ(dir->read_file("REPEAT.BAK"), filled_config_bytes(1));
    EXPECT_EQ(dir->read_file("REPEAT.CFG"), new_content());
    EXPECT_EQ(saved, 1);
}

// The old file cannot be kept as the backup: then nothing is saved, so that
// the old content is never lost; both files stay as they were.
TEST_F(SaveMenuTest, BackupWithReadOnlyBackupReportsBothAndSavesNothing)
{
    std::snprintf(name, sizeof name, "%s", "REPEAT.CFG");
    dir->write_file("REPEAT.CFG", filled_config_bytes(1));
    dir->write_file("REPEAT.BAK", filled_config_bytes(0));
    make_read_only("REPEAT.BAK");
    key('b');
    enter(); // backup not made
    enter(); // error saving
    run();
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_NE(screens[1].find("Can not overwrite read-only file REPEAT.BAK - backup not made"),
              std::string::npos)
        << screens[1];
    EXPECT_NE(screens[2].find("Error saving file REPEAT.CFG"), std::string::npos) << screens[2];
    EXPECT_EQ(dir->read_file("REPEAT.BAK"), filled_config_bytes(0));
    EXPECT_EQ(dir->read_file("REPEAT.CFG"), filled_config_bytes(1));
    EXPECT_EQ(saved, 0);
}

TEST_F(SaveMenuTest, BackupOfNameWithoutDotIsRefused)
{
    std::snprintf(name, sizeof name, "%s", "REPEAT");
    key('b');
    enter();
    run();
    EXPECT_TRUE(seen("Invalid filename in function configuration_option_screen")) << all_screens();
    EXPECT_FALSE(dir->exists("REPEAT"));
    EXPECT_EQ(saved, 0);
}

// The backup is made only once the new content is on disk: a save abandoned
// at the UNNAMED.CFG warning leaves the file where it was, and no backup.
TEST_F(SaveMenuTest, BackupOfUnnamedAbandonedLeavesTheFileInPlace)
{
    dir->write_file("UNNAMED.CFG", filled_config_bytes(1));
    dir->write_file("UNNAMED.BAK", filled_config_bytes(0));
    key('b');
    esc();   // at the UNNAMED.CFG warning
    enter(); // Error saving file
    run();
    EXPECT_TRUE(seen("Error saving file UNNAMED.CFG")) << all_screens();
    EXPECT_EQ(dir->read_file("UNNAMED.CFG"), filled_config_bytes(1));
    EXPECT_EQ(dir->read_file("UNNAMED.BAK"), filled_config_bytes(0));
    EXPECT_EQ(saved, 0);
}

// After "Load Backup" the current name is its own backup name: the file on
// disk must survive an abandoned or failed save.
struct OwnBackupCase {
    const char* label;
    const char* name;
    uint8_t answer;  // at the extension warning
    long fail_after; // fault injection of the platform's writes, -1 = none
    bool written;
};

class OwnBackupTable : public SaveMenuTest, public ::testing::WithParamInterface<OwnBackupCase> {};

TEST_P(OwnBackupTable, FileOnDiskIsNeverLost)
{
    const OwnBackupCase& c = GetParam();
    std::snprintf(name, sizeof name, "%s", c.name);
    dir->write_file(c.name, filled_config_bytes(1));
    key('b');
    key(c.answer);
    if (!c.written)
        enter(); // Error saving file
    fault_fail_writes_after(c.fail_after);
    run();
    fault_fail_writes_after(-1);
    EXPECT_TRUE(seen("key to continue.")) << all_screens(); // the extension warning
    EXPECT_EQ(dir->read_file(c.name), c.written ? new_content() : filled_config_bytes(1));
    EXPECT_EQ(saved, c.written ? 1 : 0);
    if (!c.written) {
        std::string message = std::string("Error saving file ") + c.name;
        EXPECT_TRUE(seen(message)) << all_screens();
    }
    EXPECT_FALSE(seen("Error renaming"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnBackupTable,
    ::testing::Values(OwnBackupCase{"abandoned", "REPEAT.BAK", 27, -1, false},
                      OwnBackupCase{"write_fails", "REPEAT.BAK", 'g', 100, false},
                      OwnBackupCase{"saved", "REPEAT.BAK", 'g', -1, true},
                      OwnBackupCase{"lower_case_name", "repeat.bak", 'g', -1, true}),
    [](const ::testing::TestParamInfo<OwnBackupCase>& info) { return info.param.label; });

// ------------------------------------------------------- letter case

// Every file of the directory with its content.
std::map<std::string, std::string> files_in(const std::string& path)
{
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path)) {
        const std::string n = e.path().filename().string();
        std::FILE* f = std::fopen((path + "/" + n).c_str(), "rb");
        std::string bytes;
        if (f) {
            char buf[4096];
            size_t got;
            while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
                bytes.append(buf, got);
            std::fclose(f);
        }
        out[n] = bytes;
    }
    return out;
}

// Save To onto a name that exists in another letter case: the same warning
// as for the same name, and on confirmation that one file is replaced (it
// keeps its name on disk and becomes the current name).
struct SaveToCaseCase {
    const char* label;
    const char* on_disk; // the existing file (content 1), or nullptr
    bool read_only;
    const char* typed;
    uint8_t answer;      // at the "already exists" box (0: no box expected)
    const char* message; // text that must be shown
    const char* written; // the file with the new content afterwards, or nullptr
    const char* name_after;
};
void PrintTo(const SaveToCaseCase& c, std::ostream* os)
{
    *os << c.label;
}

class SaveToLetterCase : public SaveMenuTest,
                         public ::testing::WithParamInterface<SaveToCaseCase> {};

TEST_P(SaveToLetterCase, OneFileWhateverTheCase)
{
    const SaveToCaseCase& c = GetParam();
    std::snprintf(name, sizeof name, "%s", "OLD.CFG");
    if (c.on_disk) {
        dir->write_file(c.on_disk, filled_config_bytes(1));
        if (c.read_only)
            make_read_only(c.on_disk);
    }
    key('s');
    word(c.typed);
    if (c.answer)
        key(c.answer);
    else if (c.read_only)
        enter(); // the message box
    run();
    EXPECT_TRUE(seen(c.message)) << all_screens();
    EXPECT_EQ(seen("already exists"), c.answer != 0) << all_screens();
    std::map<std::string, std::string> want;
    if (c.on_disk)
        want[c.on_disk] = filled_config_bytes(1);
    if (c.written)
        want[c.written] = new_content();
    EXPECT_EQ(files_in(dir->path()), want);
    EXPECT_STREQ(name, c.name_after);
    EXPECT_EQ(saved, c.written ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveToLetterCase,
    ::testing::Values(SaveToCaseCase{"LowerOnDisk", "rep1.cfg", false, "rep1", 'g',
                                     "rep1.cfg already exists.", "rep1.cfg", "rep1.cfg"},
                      SaveToCaseCase{"MixedOnDisk", "Rep1.Cfg", false, "REP1", 'g',
                                     "Rep1.Cfg already exists.", "Rep1.Cfg", "Rep1.Cfg"},
                      SaveToCaseCase{"LowerOnDiskEsc", "rep1.cfg", false, "rep1", 27,
                                     "rep1.cfg already exists.", nullptr, "OLD.CFG"},
                      SaveToCaseCase{"SameCase", "REP1.CFG", false, "rep1", 'g',
                                     "REP1.CFG already exists.", "REP1.CFG", "REP1.CFG"},
                      SaveToCaseCase{"LowerOnDiskReadOnly", "rep1.cfg", true, "rep1", 0,
                                     "Can not overwrite read-only file rep1.cfg - file not saved",
                                     nullptr, "OLD.CFG"},
                      SaveToCaseCase{"NoneOnDisk", nullptr, false, "rep1", 0,
                                     "Please enter the filename to save to", "REP1.CFG",
                                     "REP1.CFG"}),
    [](const ::testing::TestParamInfo<SaveToCaseCase>& info) { return info.param.label; });

// Backup with names in either case: a new backup is the name and ".BAK",
// and an existing backup in either case is the backup (replaced, or kept
// with the read-only messages). The current name is the file the user
// loaded or saved: when only another spelling of it is on disk, that is a
// file the user never saw, left alone, and the save makes a new file of
// exactly the current name (with nothing to back up).
struct BackupCaseCase {
    const char* label;
    const char* current;     // the current name
    const char* cfg_on_disk; // the configuration file (content 1)
    const char* old_backup;  // an existing backup (content 0), or nullptr
    bool backup_read_only;
    const char* backup_after;       // the file holding content 1 afterwards
    const char* saved_as = nullptr; // a new file of the current name, cfg_on_disk left alone
};
void PrintTo(const BackupCaseCase& c, std::ostream* os)
{
    *os << c.label;
}

class BackupLetterCase : public SaveMenuTest,
                         public ::testing::WithParamInterface<BackupCaseCase> {};

TEST_P(BackupLetterCase, BackupFoundAndNamedByCase)
{
    const BackupCaseCase& c = GetParam();
    std::snprintf(name, sizeof name, "%s", c.current);
    dir->write_file(c.cfg_on_disk, filled_config_bytes(1));
    if (c.old_backup) {
        dir->write_file(c.old_backup, filled_config_bytes(0));
        if (c.backup_read_only)
            make_read_only(c.old_backup);
    }
    key('b');
    if (c.backup_read_only) {
        enter(); // backup not made
        enter(); // error saving
    }
    run();
    std::map<std::string, std::string> want;
    // A backup that cannot be made stops the save: both files as before.
    want[c.cfg_on_disk] = c.backup_read_only || c.saved_as ? filled_config_bytes(1) : new_content();
    if (c.backup_read_only)
        want[c.old_backup] = filled_config_bytes(0);
    else if (c.saved_as)
        want[c.saved_as] = new_content();
    else
        want[c.backup_after] = filled_config_bytes(1);
    EXPECT_EQ(files_in(dir->path()), want);
    EXPECT_EQ(saved, c.backup_read_only ? 0 : 1);
    if (c.backup_read_only) {
        EXPECT_TRUE(seen(std::string("Can not overwrite read-only file ") + c.old_backup +
                         " - backup not made"))
            << all_screens();
        EXPECT_TRUE(seen(std::string("Error saving file ") + c.current)) << all_screens();
    } else {
        EXPECT_EQ(screens.size(), 1u) << all_screens(); // no message at all
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BackupLetterCase,
    ::testing::Values(BackupCaseCase{"LowerNameGetsBakInCapitals", "rep1.cfg", "rep1.cfg", nullptr,
                                     false, "rep1.BAK"},
                      BackupCaseCase{"LowerBackupOfLowerName", "rep1.cfg", "rep1.cfg", "rep1.bak",
                                     false, "rep1.bak"},
                      BackupCaseCase{"UpperGetsUpperBak", "REP1.CFG", "REP1.CFG", nullptr, false,
                                     "REP1.BAK"},
                      BackupCaseCase{"MixedExtensionGetsUpperBak", "Rep1.Cfg", "Rep1.Cfg", nullptr,
                                     false, "Rep1.BAK"},
                      BackupCaseCase{"UpperBackupOfLowerName", "rep1.cfg", "rep1.cfg", "REP1.BAK",
                                     false, "REP1.BAK"},
                      BackupCaseCase{"LowerBackupOfUpperName", "REP1.CFG", "REP1.CFG", "rep1.bak",
                                     false, "rep1.bak"},
                      BackupCaseCase{"CurrentNameInOtherCaseOnDisk", "REP1.CFG", "rep1.cfg",
                                     nullptr, false, nullptr, "REP1.CFG"},
                      BackupCaseCase{"ReadOnlyBackupInOtherCase", "rep1.cfg", "rep1.cfg",
                                     "REP1.BAK", true, nullptr}),
    [](const ::testing::TestParamInfo<BackupCaseCase>& info) { return info.param.label; });

// ------------------------------------------- Backup when the save fails

// The new configuration is written before the backup is made: a disk that
// fills during the write leaves the configuration file and the old backup
// exactly as they were, and no temporary file.
TEST_F(SaveMenuTest, BackupOnAFullDiskKeepsTheFileAndTheOldBackup)
{
    for (long budget : {0L, 100L, 4095L}) {
        SCOPED_TRACE(budget);
        std::snprintf(name, sizeof name, "%s", "REPEAT.CFG");
        dir->write_file("REPEAT.CFG", filled_config_bytes(1));
        dir->write_file("REPEAT.BAK", filled_config_bytes(0));
        screens.clear();
        key('b');
        enter(); // Error saving file
        fault_fail_writes_after(budget);
        run();
        fault_fail_writes_after(-1);
        EXPECT_TRUE(seen("Error saving file REPEAT.CFG")) << all_screens();
        EXPECT_FALSE(seen("Error renaming")) << all_screens();
        const std::map<std::string, std::string> want = {{"REPEAT.BAK", filled_config_bytes(0)},
                                                         {"REPEAT.CFG", filled_config_bytes(1)}};
        EXPECT_EQ(files_in(dir->path()), want);
        EXPECT_EQ(saved, 0);
    }
}

// The same with the kernel refusing the bytes: a child process under a file
// size limit of 1000 bytes (SIGXFSZ ignored, as the program does).
[[noreturn]] void backup_under_size_limit_child(char* name, Configuration& config)
{
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    int16_t saved = 0;
    SAVEMENU(&saved, name, config);
    std::_Exit(saved == 0 ? 0 : 3);
}

TEST_F(SaveMenuTest, BackupUnderAFileSizeLimitKeepsTheFileAndTheOldBackup)
{
    std::snprintf(name, sizeof name, "%s", "REPEAT.CFG");
    dir->write_file("REPEAT.CFG", filled_config_bytes(1));
    dir->write_file("REPEAT.BAK", filled_config_bytes(0));
    key('b');
    enter(); // Error saving file
    EXPECT_EXIT(backup_under_size_limit_child(name, config), ::testing::ExitedWithCode(0), "");
    const std::map<std::string, std::string> want = {{"REPEAT.BAK", filled_config_bytes(0)},
                                                     {"REPEAT.CFG", filled_config_bytes(1)}};
    EXPECT_EQ(files_in(dir->path()), want);
}

// ---------------------------------------------------------------- Replace

TEST_F(SaveMenuTest, ReplaceOfUnnamedAbandonedSaysNothingMore)
{
    key('r');
    esc();
    run();
    EXPECT_FALSE(dir->exists("UNNAMED.CFG"));
    EXPECT_EQ(screens.size(), 2u) << all_screens(); // menu and warning only
    EXPECT_EQ(saved, 0);
}

TEST_F(SaveMenuTest, ReplaceWriteFailureIsReported)
{
    std::snprintf(name, sizeof name, "%s", "REPEAT.CFG");
    dir->write_file("REPEAT.CFG", filled_config_bytes(1));
    key('r');
    enter();
    fault_fail_writes_after(10);
    run();
    fault_fail_writes_after(-1);
    EXPECT_TRUE(seen(ERROR_SAVING)) << all_screens();
    EXPECT_EQ(saved, 0);
}

// ------------------------------------------------ every way of saving a file

// A read-only file is refused by Save To, Backup and Replace alike: the
// message, the file as it was, no backup, no question about replacing, the
// name and the flag unchanged.
struct ReadOnlyCase {
    const char* what;
    char entry;        // the save menu's hotkey
    const char* typed; // the name typed for Save To, or nullptr
    const char* file;  // the current name, or the file Save To names
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os)
{
    *os << c.what;
}

class ReadOnlyRefused : public SaveMenuTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyRefused, MessageAndNothingChanged)
{
    const ReadOnlyCase& c = GetParam();
    const std::string start_name = c.typed ? "UNNAMED.CFG" : c.file;
    std::snprintf(name, sizeof name, "%s", start_name.c_str());
    dir->write_file(c.file, filled_config_bytes(1));
    make_read_only(c.file);
    key(static_cast<uint8_t>(c.entry));
    if (c.typed)
        word(c.typed);
    enter(); // the message
    run();
    EXPECT_TRUE(
        seen(std::string("Can not overwrite read-only file ") + c.file + " - file not saved"))
        << all_screens();
    EXPECT_FALSE(seen("already exists")) << all_screens();
    EXPECT_EQ(dir->read_file(c.file), filled_config_bytes(1));
    EXPECT_FALSE(dir->exists("REPEAT.BAK"));
    EXPECT_FALSE(dir->exists("REP1.BAK"));
    EXPECT_EQ(name, start_name);
    EXPECT_EQ(saved, 0);
}

INSTANTIATE_TEST_SUITE_P(Saves, ReadOnlyRefused,
                         ::testing::Values(ReadOnlyCase{"SaveTo", 's', "rep1", "REP1.CFG"},
                                           ReadOnlyCase{"Backup", 'b', nullptr, "REPEAT.CFG"},
                                           ReadOnlyCase{"Replace", 'r', nullptr, "REPEAT.CFG"}),
                         [](const ::testing::TestParamInfo<ReadOnlyCase>& info) {
                             return std::string(info.param.what);
                         });

// A save that goes through: the new content under the name, which becomes
// the current one, the flag set, no backup where there was nothing to back
// up or none was asked for, and no message box.
struct WrittenCase {
    const char* what;
    char entry;
    const char* typed; // the name typed for Save To, or nullptr
    bool answer_f1;    // the "already exists" question answered with F1
    const char* file;
    bool old_file; // the file exists before (filled with code 2)
    int screens;   // pictures the script saw: the menu and each question
};

void PrintTo(const WrittenCase& c, std::ostream* os)
{
    *os << c.what;
}

class SaveWritten : public SaveMenuTest, public ::testing::WithParamInterface<WrittenCase> {};

TEST_P(SaveWritten, NewContentUnderTheName)
{
    const WrittenCase& c = GetParam();
    std::snprintf(name, sizeof name, "%s", c.typed ? "UNNAMED.CFG" : c.file);
    if (c.old_file)
        dir->write_file(c.file, filled_config_bytes(2));
    key(static_cast<uint8_t>(c.entry));
    if (c.typed)
        word(c.typed);
    if (c.answer_f1)
        ext(qv::scan::f1); // an extended key is read whole and replaces
    run();
    EXPECT_EQ(dir->read_file(c.file), new_content());
    EXPECT_STREQ(name, c.file);
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(dir->exists("REPEAT.BAK"));
    EXPECT_FALSE(dir->exists("REP1.BAK"));
    EXPECT_FALSE(seen(FILE_NOT_SAVED) || seen(ERROR_SAVING)) << all_screens();
    EXPECT_EQ(screens.size(), static_cast<size_t>(c.screens)) << all_screens();
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveWritten,
    ::testing::Values(
        // Save To onto an existing name: typed name (one burst per key and
        // Enter), then the question.
        WrittenCase{"SaveToExistingNameAfterAnyOtherKey", 's', "rep1", true, "REP1.CFG", true, 7},
        WrittenCase{"BackupWithoutExistingFile", 'b', nullptr, false, "REPEAT.CFG", false, 1},
        WrittenCase{"ReplaceOverwritesTheFile", 'r', nullptr, false, "REPEAT.CFG", true, 1}),
    [](const ::testing::TestParamInfo<WrittenCase>& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- EPROM, Esc

TEST_F(SaveMenuTest, EpromFilesLeaveSavedAlone)
{
    std::snprintf(name, sizeof name, "%s", "REPEAT.CFG");
    OPTIONS.ptt_active_level[1] = 1;
    key('w');
    run();
    std::string file(CONFIG_FILE_SIZE, '\0');
    config_to_bytes(config, reinterpret_cast<uint8_t*>(file.data()));
    const qvref::EpromPair want = qvref::eprom_images(file, OPTIONS.ptt_active_level);
    EXPECT_EQ(dir->read_file("REPEAT.PR1"), want.first);
    EXPECT_EQ(dir->read_file("REPEAT.PR2"), want.second);
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(dir->exists("REPEAT.CFG"));
}

TEST_F(SaveMenuTest, EscReturnsWithoutChange)
{
    esc();
    run();
    EXPECT_STREQ(name, "UNNAMED.CFG");
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(dir->exists("UNNAMED.CFG"));
    EXPECT_EQ(rec.row_text(7), std::string(80, ' ')); // the menu box is gone
}

TEST_F(SaveMenuTest, MenuShowsItsFourEntries)
{
    esc();
    run();
    ASSERT_EQ(screens.size(), 1u);
    const std::string& s = screens[0];
    for (const char* entry : {"Backup", "Replace", "Save To", "Write Eprom Programmer File"})
        EXPECT_NE(s.find(entry), std::string::npos) << entry << "\n" << s;
}

} // namespace

// Two spellings of the backup on disk, neither of them the backup name
// rep1.BAK itself: the one it resolves to (REP1.bak, before rep1.bak in the
// order) takes the old file, the other is left alone, and no message is shown.
TEST_F(SaveMenuTest, BackupWithTwoSpellingsOfTheBackupKeepsTheOldFile)
{
    std::snprintf(name, sizeof name, "%s", "rep1.cfg");
    dir->write_file("rep1.cfg", filled_config_bytes(1));
    dir->write_file("rep1.bak", filled_config_bytes(2));
    dir->write_file("REP1.bak", filled_config_bytes(3));
    key('b');
    run();
    EXPECT_EQ(screens.size(), 1u) << all_screens();
    EXPECT_EQ(files_in(dir->path()),
              (std::map<std::string, std::string>{{"REP1.bak", filled_config_bytes(1)},
                                                  {"rep1.bak", filled_config_bytes(2)},
                                                  {"rep1.cfg", new_content()}}));
    EXPECT_EQ(saved, 1);
}

// ------------------------------------------- a link whose file cannot be reached

// The current configuration (or its EPROM file) is a link into a folder that
// has gone (a stick unplugged): Replace, Backup and "Write Eprom Programmer
// File" each say which link leads where, the link stays, and the
// configuration does not count as saved.
struct UnreachableCase {
    const char* what;
    char entry;        // the save menu's hotkey
    const char* link;  // the name that is the link
    int boxes;         // the message boxes shown, each closed by a key
    const char* after; // the message that follows the link's, or nullptr
};

class SaveToUnreachableLink : public SaveMenuTest,
                              public ::testing::WithParamInterface<UnreachableCase> {};

TEST_P(SaveToUnreachableLink, IsRefusedAndNamed)
{
    const UnreachableCase& c = GetParam();
    std::snprintf(name, sizeof name, "%s", "SITE.CFG");
    ASSERT_EQ(::symlink("/nonexistent-stick/SITE.CFG", c.link), 0);
    key(c.entry);
    for (int i = 0; i < c.boxes; ++i)
        enter();
    run();
    EXPECT_TRUE(
        seen(std::string("Link ") + c.link + " -> /nonexistent-stick/SITE.CFG can not be reached"))
        << all_screens();
    if (c.after) {
        EXPECT_TRUE(seen(c.after)) << all_screens();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(c.link));
    EXPECT_EQ(std::filesystem::read_symlink(c.link), "/nonexistent-stick/SITE.CFG");
    EXPECT_EQ(saved, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveToUnreachableLink,
    ::testing::Values(UnreachableCase{"Replace", 'r', "SITE.CFG", 2, ERROR_SAVING.c_str()},
                      UnreachableCase{"Backup", 'b', "SITE.CFG", 2, "Error saving file SITE.CFG"},
                      UnreachableCase{"EpromFile", 'w', "SITE.PR1", 1, nullptr}),
    [](const ::testing::TestParamInfo<UnreachableCase>& info) {
        return std::string(info.param.what);
    });

// ------------------------------------- a rollback that cannot put a file back

// The disk turns read-only after the backup has been renamed into place
// (every later rename fails): the save fails, and so does putting the old
// backup back. The messages say what is where now, the old backup's copy is
// kept under a name that a later save in the folder leaves alone, and the
// configuration file is as it was. On a FAT-like folder the copy is made by
// copying, as there are no second names.
class BackupNotPutBack : public SaveMenuTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BackupNotPutBack, SaysWhatIsWhere)
{
    std::snprintf(name, sizeof name, "%s", "REP1.CFG");
    dir->write_file("REP1.CFG", filled_config_bytes(1));
    dir->write_file("REP1.BAK", filled_config_bytes(2));
    fault_as_fat(GetParam());
    fault_fail_renames_after(1, EROFS);
    key('b');
    enter();
    enter();
    enter();
    run();
    fault_calls_reset();
    EXPECT_TRUE(seen("Error saving file REP1.CFG")) << all_screens();
    EXPECT_TRUE(seen("REP1.BAK now holds the old REP1.CFG")) << all_screens();
    EXPECT_TRUE(seen("The previous backup is kept as .REP1.BAK.qv-kept")) << all_screens();
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(dir->read_file("REP1.CFG"), filled_config_bytes(1));
    EXPECT_EQ(dir->read_file("REP1.BAK"), filled_config_bytes(1));
    EXPECT_EQ(dir->read_file(".REP1.BAK.qv-kept"), filled_config_bytes(2));
    // A later save in the folder removes leftovers, not the kept copy.
    ASSERT_EQ(save_whole_file("OTHER.CFG", "x", 1), SaveResult::ok);
    EXPECT_EQ(dir->snapshot().size(), 4u);
    EXPECT_EQ(dir->read_file(".REP1.BAK.qv-kept"), filled_config_bytes(2));
}

INSTANTIATE_TEST_SUITE_P(Folders, BackupNotPutBack, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FatLike" : "Ordinary");
                         });

// The same for the EPROM files: the first is in place when the second cannot
// follow, and the first cannot go back. The messages say which file holds
// what and where the previous first file is kept.
class EpromNotPutBack : public SaveMenuTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EpromNotPutBack, SaysWhatIsWhere)
{
    std::snprintf(name, sizeof name, "%s", "REP1.CFG");
    dir->write_file("REP1.PR1", "old one");
    dir->write_file("REP1.PR2", "old two");
    fault_as_fat(GetParam());
    fault_fail_renames_after(1, EROFS);
    key('w');
    for (int i = 0; i < 4; ++i)
        enter();
    run();
    fault_calls_reset();
    EXPECT_TRUE(seen("Error in writing to Eprom file #2")) << all_screens();
    EXPECT_TRUE(seen("REP1.PR1 could not be put back - do not burn these files"));
    EXPECT_TRUE(seen("REP1.PR1 holds the new configuration, REP1.PR2 is as it was"))
        << all_screens();
    EXPECT_TRUE(seen("The previous REP1.PR1 is kept as .REP1.PR1.qv-kept")) << all_screens();
    EXPECT_NE(dir->read_file("REP1.PR1"), "old one");
    EXPECT_EQ(dir->read_file("REP1.PR2"), "old two");
    EXPECT_EQ(dir->read_file(".REP1.PR1.qv-kept"), "old one");
}

INSTANTIATE_TEST_SUITE_P(Folders, EpromNotPutBack, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FatLike" : "Ordinary");
                         });
