// Configuration files: loading through the list of 4096-byte files, saving
// with its two warnings, and every failure row, with real files.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files_fixture.h"
#include "quorvex/screens/app.h"
#include "quorvex/screens/config_files.h"
#include "support/fault_calls.h"
#include "support/program_state.h"

using namespace qv;

namespace {

constexpr uint8_t ESC = 27;
constexpr uint8_t ENTER = 13;

// The fixture gives each test a freshly initialised table and a known file name, the two things a
// load fills in. A test of a failed load can then show that neither was touched, and a test of a
// good load that both were replaced.
class ConfigFilesTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        INIT_CONFIG(config);
        // This starting name is what the failure tests look for afterwards: a load that fails or
        // is abandoned must leave it in place.
        std::snprintf(name, sizeof name, "%s", "UNNAMED.CFG");
    }
    // Comparing the whole listing, not just one file, also catches stray files that a save might
    // leave beside its target.
    std::vector<std::string> listing() const { return dir->names(); }
    Configuration config;
    char name[NAME_SIZE];
};

// Compares the raw bytes of the two tables, so a difference in a single code of any mode,
// combination, line or port counts.
bool same(const Configuration& a, const Configuration& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// ------------------------------------------------------------------ round trip

TEST_F(ConfigFilesTest, SaveThenLoadGivesTheSameCodesByteForByte)
{
    const Configuration original = patterned_config(3);
    ASSERT_EQ(SAVE_CONFIG(original, "REP1.CFG"), 0);
    EXPECT_EQ(dir->read_file("REP1.CFG"), bytes_of(original));
    EXPECT_EQ(dir->read_file("REP1.CFG").size(), 4096u);
    EXPECT_EQ(screens.size(), 0u); // no warning for an ordinary name

    // Little-endian at the documented offset: mode 5, combination 3, line 9, port 2.
    const std::string file = dir->read_file("REP1.CFG");
    const int16_t code = original.table[5][3].line[9].port[2];
    // The table is 8 modes of 4 combinations of 16 lines of 4 ports, each code two bytes. The
    // code's index is ((5*4 + 3)*16 + 9)*4 + 2 = 1510, so its low byte is at 1510*2 = 3020 and its
    // high byte at 3021.
    EXPECT_EQ(static_cast<uint8_t>(file[3020]), static_cast<uint8_t>(code & 0xff));
    EXPECT_EQ(static_cast<uint8_t>(file[3021]), static_cast<uint8_t>((code >> 8) & 0xff));

    // Keys are queued before the call that reads them. ENTER takes the entry the list opens on,
    // here the only file.
    rec.key(ENTER);
    EXPECT_EQ(LOAD_EXISTING_CONFIG(config, name, 0), 0);
    EXPECT_TRUE(same(config, original));
    EXPECT_STREQ(name, "REP1.CFG");
}

TEST_F(ConfigFilesTest, LoadOffersOnlyFilesOfExactly4096Bytes)
{
    const Configuration a = patterned_config(1);
    dir->write_file("A.CFG", bytes_of(a));
    // Each of the three decoys misses by one property: one byte short, one byte long, or the right
    // size with the wrong extension.
    dir->write_file("B.CFG", 4095);
    dir->write_file("C.CFG", 4097);
    dir->write_file("D.BAK", 4096);
    rec.ext(qv::scan::down); // no second entry: stays on A.CFG
    rec.key(ENTER);
    EXPECT_EQ(LOAD_EXISTING_CONFIG(config, name, 0), 0);
    EXPECT_TRUE(same(config, a));
    EXPECT_STREQ(name, "A.CFG");
    // Without a recorded screen the check that the decoys were not seen would pass for no reason.
    ASSERT_FALSE(screens.empty());
    EXPECT_TRUE(seen("A.CFG"));
    EXPECT_FALSE(seen("B.CFG") || seen("C.CFG") || seen("D.BAK")) << all_screens();
}

TEST_F(ConfigFilesTest, LoadingABackupKeepsItsExtension)
{
    const Configuration b = patterned_config(5);
    dir->write_file("REP1.BAK", bytes_of(b));
    // This file has the right size and the same stem, so only its extension keeps it out of the
    // list of backups.
    dir->write_file("REP1.CFG", 4096);
    rec.key(ENTER);
    // The last argument picks the list: 1 offers the .BAK files, 0 the .CFG files.
    EXPECT_EQ(LOAD_EXISTING_CONFIG(config, name, 1), 0);
    EXPECT_TRUE(same(config, b));
    EXPECT_STREQ(name, "REP1.BAK");
    EXPECT_FALSE(seen("REP1.CFG"));
}

TEST_F(ConfigFilesTest, LoadChoosesTheEntryTheUserMovesTo)
{
    const Configuration second = patterned_config(6);
    dir->write_file("A.CFG", 4096);
    dir->write_file("B.CFG", bytes_of(second));
    rec.ext(qv::scan::down);
    rec.key(ENTER);
    // The result is the position of the chosen entry counted from 0, so the second file gives 1.
    // Leaving the list without a choice gives -1.
    EXPECT_EQ(LOAD_EXISTING_CONFIG(config, name, 0), 1);
    EXPECT_TRUE(same(config, second));
    EXPECT_STREQ(name, "B.CFG");
}

// ------------------------------------------------------------- load failures

TEST_F(ConfigFilesTest, NothingChosenChangesNothing)
{
    const Configuration before = config;
    dir->write_file("A.CFG", bytes_of(patterned_config(2)));
    rec.key(ESC);
    EXPECT_EQ(LOAD_EXISTING_CONFIG(config, name, 0), -1);
    EXPECT_TRUE(same(config, before));
    EXPECT_STREQ(name, "UNNAMED.CFG");
}

TEST_F(ConfigFilesTest, EmptyDirectoryShowsEmptyListAndOneKeyReturns)
{
    const Configuration before = config;
    rec.key('x');
    EXPECT_EQ(LOAD_EXISTING_CONFIG(config, name, 0), -1);
    EXPECT_TRUE(same(config, before));
    EXPECT_STREQ(name, "UNNAMED.CFG");
    // The key must have been consumed: an empty list still waits for one key before it returns.
    EXPECT_TRUE(rec.script_done());
}

// The file disappears while the list is shown: the open fails for real.
TEST_F(ConfigFilesTest, FileThatCannotBeOpenedChangesNothing)
{
    const Configuration before = config;
    dir->write_file("A.CFG", bytes_of(patterned_config(2)));
    // The hook runs while the list is on the screen, so the file is there when the names are
    // collected and gone when the chosen one is opened. The plain relative name works because the
    // tests run inside the fixture's directory.
    rec.on_burst(0, [] { ::unlink("A.CFG"); });
    rec.key(ENTER);
    rec.key(' '); // dismisses the message
    // The result is still the position of the chosen entry, although nothing was loaded. It tells
    // what was chosen, not that the load succeeded; the message and the unchanged table and name
    // show the failure.
    EXPECT_EQ(LOAD_EXISTING_CONFIG(config, name, 0), 0);
    EXPECT_EQ(seen_count("Error opening file for reading"), 1) << all_screens();
    EXPECT_TRUE(same(config, before));
    EXPECT_STREQ(name, "UNNAMED.CFG");
}

// The file is cut short while the list is shown: the read comes back short,
// and the table is left exactly as it was (read into a scratch copy).
TEST_F(ConfigFilesTest, ShortReadLeavesTableAndNameAsTheyWere)
{
    const Configuration before = patterned_config(4);
    // Starts from a filled table and not the initial one, so codes copied from the first 1000
    // bytes of the file would show up against it.
    config = before;
    dir->write_file("A.CFG", bytes_of(patterned_config(7)));
    // The file keeps its name and can still be opened, but yields 1000 of the 4096 bytes. A
    // failing ASSERT inside a lambda leaves only the lambda; the test body goes on, with the
    // failure recorded.
    rec.on_burst(0, [] { ASSERT_EQ(::truncate("A.CFG", 1000), 0); });
    rec.key(ENTER);
    rec.key(' ');
    EXPECT_EQ(LOAD_EXISTING_CONFIG(config, name, 0), 0);
    EXPECT_EQ(seen_count("Error reading configuration file"), 1) << all_screens();
    EXPECT_TRUE(same(config, before));
    EXPECT_STREQ(name, "UNNAMED.CFG");
}

// ------------------------------------------------------------------- saving

TEST_F(ConfigFilesTest, NameWithoutPointIsRefused)
{
    rec.key(' ');
    EXPECT_EQ(SAVE_CONFIG(config, "NOPOINT"), 1);
    EXPECT_EQ(seen_count("Invalid filename (no '.') in function save_config"), 1) << all_screens();
    // The refusal comes before any file is created.
    EXPECT_TRUE(listing().empty());
}

// The warning boxes as they stand while the program waits for the answer.
const char* const EXTENSION_WARNING = "  The current filename does not "
                                      "\n\r  have the normal extention '.CFG'. "
                                      "\n\r  Press <ESC> and select the 'Save'"
                                      "\n\r  then 'Save to' menu options if you"
                                      "\n\r  wish to change it, or any other."
                                      "\n\r  key to continue.";
// Five lines for the five rows inside a box from row 9 to row 15. The box spans columns 19 to 60,
// which leaves 40 columns between its borders, and no line may be longer than that.
const char* const UNNAMED_WARNING = "  The current filename is UNNAMED.CFG."
                                    "\n\r  Press <ESC> and select the 'Save'"
                                    "\n\r  then 'Save to' menu options if you"
                                    "\n\r  wish to change it, or any other"
                                    "\n\r  key to continue.";

// The same text written into the same box on a blank screen: what the user
// must see.
std::string expected_box(int16_t left, int16_t top, int16_t right, int16_t bottom, const char* text)
{
    // Takes the place of the recording screen while the box is drawn, so the drawing is not
    // recorded as one of the program's screens. The caller has to install the recorder again
    // afterwards.
    MemoryBackend scratch;
    scratch.install();
    text_box_reset();
    SET_TEXT_COLORS(7, 0);
    SET_TITLE_COLORS(15, 0);
    SET_BOX_COLORS(3, 0);
    SET_HIGHLIGHT_COLORS(0, 15);
    RESTORE_TEXT_COLORS();
    console_reset();
    SAVE_BOX_WINDOW(left, top, right, bottom);
    CPUTS(text);
    // The picture must be taken while the box is open, because RESTORE_BOX removes it again.
    std::string screen = scratch.dump();
    RESTORE_BOX();
    scratch.uninstall();
    return screen;
}

// One row of the table: a file name, the answer to its warning and what the save must then do. The
// label becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
struct WarningCase {
    const char* label;
    const char* file;
    uint8_t answer; // the key pressed at the warning (0: an extended key)
    bool extension_warning;
    bool unnamed_warning;
    // 0 means the file was written and -1 that the user abandoned the save; 1 is kept for failures
    // and does not occur in this table.
    int16_t result;
};

class SaveWarnings : public ConfigFilesTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(SaveWarnings, EscAbandonsAnyOtherKeyWrites)
{
    const WarningCase& c = GetParam();
    const Configuration content = patterned_config(2);
    if (c.answer == 0)
        rec.ext(qv::scan::f1);
    else
        rec.key(c.answer);
    // Both boxes are drawn before the recorder goes back in, since expected_box installs a screen
    // of its own. Rows 8 to 16 leave seven rows inside the box for the six lines of the extension
    // warning, so its last row stays blank.
    const std::string extension_box = expected_box(19, 8, 60, 16, EXTENSION_WARNING);
    const std::string unnamed_box = expected_box(19, 9, 60, 15, UNNAMED_WARNING);
    rec.install();

    EXPECT_EQ(SAVE_CONFIG(content, c.file), c.result);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0], c.extension_warning ? extension_box : unnamed_box);
    EXPECT_TRUE(rec.script_done()); // an extended key is consumed whole
    if (c.result == 0) {
        // The file appears under exactly the name given: after the warning is accepted, .BAK and
        // .TXT names are not changed to .CFG.
        EXPECT_EQ(dir->read_file(c.file), bytes_of(content));
    } else {
        EXPECT_TRUE(listing().empty());
    }
}

// Each warning is answered with ESC, with an ordinary key and with an extended key. The lower-case
// names show that a .bak file is warned about in any case of letters.
INSTANTIATE_TEST_SUITE_P(
    Table, SaveWarnings,
    ::testing::Values(WarningCase{"UnnamedEsc", "UNNAMED.CFG", ESC, false, true, -1},
                      WarningCase{"UnnamedKey", "UNNAMED.CFG", 'n', false, true, 0},
                      WarningCase{"UnnamedEnter", "UNNAMED.CFG", ENTER, false, true, 0},
                      WarningCase{"UnnamedExtended", "UNNAMED.CFG", 0, false, true, 0},
                      WarningCase{"BakEsc", "REP1.BAK", ESC, true, false, -1},
                      WarningCase{"BakKey", "REP1.BAK", 'y', true, false, 0},
                      WarningCase{"LowerCaseBakEsc", "rep1.bak", ESC, true, false, -1},
                      WarningCase{"LowerCaseBakExtended", "rep1.bak", 0, true, false, 0},
                      WarningCase{"TxtKey", "NEW.TXT", 'q', true, false, 0}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return info.param.label; });

// Line feed and carriage return: each line of the UNNAMED.CFG warning starts
// at the box's left edge.
TEST_F(ConfigFilesTest, UnnamedWarningLinesStartAtTheLeftEdge)
{
    rec.key(ESC);
    EXPECT_EQ(SAVE_CONFIG(config, "UNNAMED.CFG"), -1);
    ASSERT_EQ(screens.size(), 1u);
    // Returns screen row y, counted from 1 like the box coordinates, by skipping y - 1 line ends;
    // row(9) skips eight.
    auto row = [&](int y) {
        std::string text = screens[0];
        size_t at = 0;
        for (int i = 1; i < y; ++i)
            at = text.find('\n', at) + 1;
        return text.substr(at, text.find('\n', at) - at);
    };
    EXPECT_NE(row(9).find("┌"), std::string::npos);
    // The box begins at column 19, so 18 blanks come before it. Cutting by byte count works here
    // because blanks are one byte each, while the box-drawing characters take several bytes in
    // UTF-8; the other checks therefore search for text.
    EXPECT_EQ(row(10).substr(0, 18), std::string(18, ' '));
    EXPECT_NE(row(10).find("│  The current filename is UNNAMED.CFG.  │"), std::string::npos);
    EXPECT_NE(row(11).find("│  Press <ESC> and select the 'Save'     │"), std::string::npos);
    EXPECT_NE(row(14).find("│  key to continue.                      │"), std::string::npos);
    EXPECT_NE(row(15).find("└"), std::string::npos);
}

// The extension warning row by row, as the user must see it: every line whole
// inside its box, each started at the box's left edge.
TEST_F(ConfigFilesTest, ExtensionWarningIsWholeInsideItsBox)
{
    rec.key(ESC);
    EXPECT_EQ(SAVE_CONFIG(config, "REP1.BAK"), -1);
    ASSERT_EQ(screens.size(), 1u);
    const std::vector<std::string> want = {
        "┌────────────────────────────────────────┐", "│  The current filename does not         │",
        "│  have the normal extention '.CFG'.     │", "│  Press <ESC> and select the 'Save'     │",
        "│  then 'Save to' menu options if you    │", "│  wish to change it, or any other.      │",
        "│  key to continue.                      │", "│                                        │",
        "└────────────────────────────────────────┘",
    };
    std::vector<std::string> rows;
    std::string text = screens[0];
    size_t at = 0;
    for (int y = 1; y <= 25; ++y) {
        const size_t end = text.find('\n', at);
        rows.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    for (int y = 1; y <= 25; ++y) {
        SCOPED_TRACE(y);
        // Rows 8 to 16 map to want[0] to want[8]. Each is 18 blanks, 42 columns of box and 20
        // blanks, which makes the full 80 columns; every row outside the box must be blank.
        if (y >= 8 && y <= 16)
            EXPECT_EQ(rows[static_cast<size_t>(y - 1)], std::string(18, ' ') +
                                                            want[static_cast<size_t>(y - 8)] +
                                                            std::string(20, ' '));
        else
            EXPECT_EQ(rows[static_cast<size_t>(y - 1)], std::string(80, ' '));
    }
}

// The extension is compared without regard to case: a lower-case ".cfg" is
// the normal extension and is written without a warning.
TEST_F(ConfigFilesTest, CfgInAnyCaseNeedsNoWarning)
{
    for (const char* file : {"rep1.cfg", "Rep2.Cfg", "REP3.cFG"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(SAVE_CONFIG(patterned_config(3), file), 0);
        EXPECT_EQ(dir->read_file(file), bytes_of(patterned_config(3)));
    }
    // Checked after the loop, so it covers all three saves together.
    EXPECT_TRUE(screens.empty()) << all_screens();
}

TEST_F(ConfigFilesTest, WarningLeavesTheScreenAsItWas)
{
    // With text already there, a warning that merely cleared the screen on closing would be
    // caught.
    CPUTS("something on the screen");
    const std::string before = rec.dump();
    rec.key(ESC);
    EXPECT_EQ(SAVE_CONFIG(config, "UNNAMED.CFG"), -1);
    EXPECT_EQ(rec.dump(), before);
}

TEST_F(ConfigFilesTest, ReadOnlyTargetIsRefusedAndKept)
{
    const std::string previous = bytes_of(patterned_config(1));
    dir->write_file("REP1.CFG", previous);
    // On POSIX systems, replacing a file by renaming another over it needs write permission on the
    // directory, not on the file. A save that keeps the old file until the new one is whole must
    // therefore refuse a read-only target explicitly.
    make_read_only("REP1.CFG");
    rec.key(' ');
    EXPECT_EQ(SAVE_CONFIG(patterned_config(2), "REP1.CFG"), 1);
    EXPECT_EQ(seen_count("Error opening file for writing"), 1) << all_screens();
    EXPECT_EQ(dir->read_file("REP1.CFG"), previous);
    EXPECT_EQ(listing(), std::vector<std::string>{"REP1.CFG"});
}

TEST_F(ConfigFilesTest, FileThatCannotBeCreatedIsReported)
{
    // A directory of that name blocks the save whatever the user's rights, so the test also holds
    // when run as root.
    ASSERT_EQ(mkdir("REP1.CFG", 0755), 0);
    rec.key(' ');
    EXPECT_EQ(SAVE_CONFIG(config, "REP1.CFG"), 1);
    EXPECT_EQ(seen_count("Error opening file for writing"), 1) << all_screens();

    rec.key(' ');
    EXPECT_EQ(SAVE_CONFIG(config, "NODIR/REP1.CFG"), 1);
    // The count runs over all screens recorded in this test, so the second failure brings it to 2.
    EXPECT_EQ(seen_count("Error opening file for writing"), 2);
}

// A failed block write returns 1 without a message; the previous file stays
// whole and no temporary file is left behind.
TEST_F(ConfigFilesTest, FailedWriteKeepsThePreviousFile)
{
    const std::string previous = bytes_of(patterned_config(1));
    dir->write_file("REP1.CFG", previous);
    // The budgets stop the write at the first byte, part way through, and one byte short of the
    // full 4096.
    for (long budget : {0L, 100L, 4095L}) {
        SCOPED_TRACE(budget);
        fault_fail_writes_after(budget);
        EXPECT_EQ(SAVE_CONFIG(patterned_config(2), "REP1.CFG"), 1);
        // Lifts the limit again, so that only the save runs under it.
        fault_fail_writes_after(-1);
        EXPECT_EQ(screens.size(), 0u);
        EXPECT_EQ(dir->read_file("REP1.CFG"), previous);
        EXPECT_EQ(listing(), std::vector<std::string>{"REP1.CFG"});
    }
    // A new file that cannot be written completely does not appear at all.
    fault_fail_writes_after(10);
    EXPECT_EQ(SAVE_CONFIG(config, "NEW.CFG"), 1);
    EXPECT_EQ(listing(), std::vector<std::string>{"REP1.CFG"});
}

// The same with the kernel refusing: a child process under a 1000-byte file
// size limit.
[[noreturn]] void save_under_limit_child()
{
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, writing past the limit fails with EFBIG instead of killing the
    // process. A configuration needs 4096 bytes, so it cannot fit in 1000.
    struct rlimit lim = {1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    Configuration c;
    INIT_CONFIG(c);
    // The save's result becomes the exit status, the only thing the parent test reads from the
    // child directly.
    std::exit(SAVE_CONFIG(c, "REP1.CFG"));
}

TEST_F(ConfigFilesTest, FailedWriteUnderFileSizeLimitKeepsThePreviousFile)
{
    const std::string previous = bytes_of(patterned_config(1));
    dir->write_file("REP1.CFG", previous);
    // The limit stays confined to the child process. Only a normal exit with status 1 passes;
    // death by a signal would not count as a reported failure.
    EXPECT_EXIT(save_under_limit_child(), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(dir->read_file("REP1.CFG"), previous);
    EXPECT_EQ(listing(), std::vector<std::string>{"REP1.CFG"});
}

TEST_F(ConfigFilesTest, SaveReplacesAWritableFile)
{
    dir->write_file("REP1.CFG", bytes_of(patterned_config(1)));
    const Configuration next = patterned_config(2);
    EXPECT_EQ(SAVE_CONFIG(next, "REP1.CFG"), 0);
    // The counterpart of the failed writes: once a save succeeds, nothing of the earlier content
    // remains.
    EXPECT_EQ(dir->read_file("REP1.CFG"), bytes_of(next));
}

} // namespace
