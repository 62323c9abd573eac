// The EPROM programmer files: names, contents byte for byte, and what each
// failure leaves on disk.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files_fixture.h"
#include "quorvex/eprom_files.h"
#include "quorvex/model/eprom.h"
#include "support/reference_eprom.h"

namespace {

// Writes a configuration out as two EPROM images and checks the files byte for byte, after success
// and after each kind of failure. The bytes depend on two inputs, the config passed in and the
// global OPTIONS.ptt_active_level, so a test sets both before it calls WRITE_EPROM_FILES. Expected
// images come from a reference encoder, from literal bytes or from both. Failures show up as
// messages in rec, and a test that expects one queues a key first for the message to consume.
class EpromFilesTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        INIT_CONFIG(config);
    }
    static std::string image_text(const EpromImage& image)
    {
        return std::string(reinterpret_cast<const char*>(image.data()), image.size());
    }
    // Expected bytes come from the separately written encoder.
    void expected_images(std::string& first, std::string& second) const
    {
        // The reference encoder works on the configuration file's bytes, so config is turned into
        // those first. The PTT levels are read at the time of the call; changing them later makes
        // the result stale.
        std::string file(CONFIG_FILE_SIZE, '\0');
        CONFIG_TO_BYTES(config, reinterpret_cast<uint8_t*>(file.data()));
        const qvref::EpromPair pair = qvref::eprom_images(file, OPTIONS.ptt_active_level);
        first = pair.first;
        second = pair.second;
    }
    Configuration config;
};

TEST(EpromFileName, FirstEightCharactersCutAtThePoint)
{
    struct Case {
        const char* config;
        const char* ext;
        const char* expected;
    };
    // The name ends at the first point or after eight characters, whichever comes first: "A.B.C"
    // gives "A", and the nine letters of "ABCDEFGHI.CFG" lose the last one.
    const Case cases[] = {
        {"UNNAMED.CFG", ".PR1", "UNNAMED.PR1"}, {"UNNAMED.CFG", ".PR2", "UNNAMED.PR2"},
        {"ABCDEFGH.CFG", ".PR1", "ABCDEFGH.PR1"}, {"REP1.BAK", ".PR2", "REP1.PR2"},
        {"ABCDEFGHIJ", ".PR1", "ABCDEFGH.PR1"}, {"A.B.C", ".PR1", "A.PR1"},
        {"NOPOINT", ".PR1", "NOPOINT.PR1"},  {"ABCDEFGHI.CFG", ".PR1", "ABCDEFGH.PR1"},
    };
    for (const Case& c : cases) EXPECT_EQ(EPROM_FILE_NAME(c.config, c.ext), c.expected) << c.config;
}

// ------------------------------------------------------------------ contents

TEST_F(EpromFilesTest, FreshConfigurationWithLowPttGivesZeroImages)
{
    WRITE_EPROM_FILES("UNNAMED.CFG", config);
    EXPECT_EQ(dir->read_file("UNNAMED.PR1"), std::string(4096, '\0'));
    EXPECT_EQ(dir->read_file("UNNAMED.PR2"), std::string(4096, '\0'));
    EXPECT_TRUE(rec.screens.empty());   // nothing shown on success
}

TEST_F(EpromFilesTest, FreshConfigurationWithHighPttSetsTheSecondImage)
{
    for (int16_t& level : OPTIONS.ptt_active_level) level = 1;
    WRITE_EPROM_FILES("UNNAMED.CFG", config);
    EXPECT_EQ(dir->read_file("UNNAMED.PR1"), std::string(4096, '\0'));
    // 0xE00 + 0x200 is 0x1000, the full 4096 bytes. Only the last 512 react to the levels, and
    // there all four High levels set the upper four bits.
    EXPECT_EQ(dir->read_file("UNNAMED.PR2"),
              std::string(0xE00, '\0') + std::string(0x200, '\xF0'));
}

TEST_F(EpromFilesTest, WorkedExamplesOfTheEncoding)
{
    // Mode 5, Chain and Mixed, COR of ports 0 and 3: address 0xEC2.
    config.table[5][3].line[9] = ModeLine{{3, 0, 6, 7}};
    OPTIONS.ptt_active_level[1] = 1;   // Low, High, Low, Low
    // A line 4, 5, 2, 1 elsewhere, read with all levels Low below.
    config.table[2][1].line[6] = ModeLine{{4, 5, 2, 1}};
    WRITE_EPROM_FILES("EXAMPLE.CFG", config);
    const std::string first = dir->read_file("EXAMPLE.PR1");
    const std::string second = dir->read_file("EXAMPLE.PR2");
    // These must be ASSERTs, because the indexing below would run past the end of a short file.
    ASSERT_EQ(first.size(), 4096u);
    ASSERT_EQ(second.size(), 4096u);
    EXPECT_EQ(static_cast<uint8_t>(first[0xEC2]), 0x83);
    EXPECT_EQ(static_cast<uint8_t>(second[0xEC2]), 0x11);

    // The levels go into the images when they are written, so the files have to be written again
    // after this change.
    OPTIONS.ptt_active_level[1] = 0;
    WRITE_EPROM_FILES("EXAMPLE.CFG", config);
    const int at = EPROM_ADDRESS_OF(2, 1, 6);
    // Taken as three bits each with port 0 lowest, 4, 5, 2, 1 make 4 + 5*8 + 2*64 + 1*512 = 0x2AC.
    // The low byte 0xAC is in the first file and the remaining 2 in the low half of the second
    // file's 0xF2.
    EXPECT_EQ(static_cast<uint8_t>(dir->read_file("EXAMPLE.PR1")[static_cast<size_t>(at)]), 0xAC);
    EXPECT_EQ(static_cast<uint8_t>(dir->read_file("EXAMPLE.PR2")[static_cast<size_t>(at)]), 0xF2);
}

TEST_F(EpromFilesTest, FilesMatchTheEncodingByteForByte)
{
    // One row of levels for each seed.
    const int16_t levels[][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}};
    for (int seed = 0; seed < 3; ++seed) {
        SCOPED_TRACE(seed);
        config = patterned_config(seed);
        for (int p = 0; p < 4; ++p) OPTIONS.ptt_active_level[p] = levels[seed][p];
        WRITE_EPROM_FILES("REP1.CFG", config);
        std::string first, second;
        expected_images(first, second);
        EXPECT_EQ(dir->read_file("REP1.PR1"), first);
        EXPECT_EQ(dir->read_file("REP1.PR2"), second);
        // Checked against literal zeros as well, so this part does not rest on the reference
        // encoder.
        EXPECT_EQ(dir->read_file("REP1.PR1").substr(0, 0xE00), std::string(0xE00, '\0'));
        EXPECT_EQ(dir->read_file("REP1.PR2").substr(0, 0xE00), std::string(0xE00, '\0'));
    }
    EXPECT_FALSE(dir->exists("REP1.CFG"));   // only the two images are written
}

TEST_F(EpromFilesTest, LongerOldFilesAreTruncated)
{
    // Both old files are longer than 4096 bytes, so overwriting without truncating would leave a
    // tail of 'x' or 'y' that the whole-file comparison catches.
    dir->write_file("UNNAMED.PR1", 10000, 'x');
    dir->write_file("UNNAMED.PR2", 5000, 'y');
    WRITE_EPROM_FILES("UNNAMED.CFG", config);
    EXPECT_EQ(dir->read_file("UNNAMED.PR1"), std::string(4096, '\0'));
    EXPECT_EQ(dir->read_file("UNNAMED.PR2"), std::string(4096, '\0'));
}

// ------------------------------------------------------------------ failures

TEST_F(EpromFilesTest, ReadOnlyFirstFileTouchesNothing)
{
    dir->write_file("UNNAMED.PR1", "old first");
    make_read_only("UNNAMED.PR1");
    dir->write_file("UNNAMED.PR2", "old second");
    rec.key(' ');
    WRITE_EPROM_FILES("UNNAMED.CFG", config);
    EXPECT_EQ(seen_count("Can not overwrite read-only file UNNAMED.PR1 - file not saved"), 1)
        << all_screens();
    EXPECT_EQ(dir->read_file("UNNAMED.PR1"), "old first");
    // The old text survives because the first file is checked before the second is opened for
    // writing.
    EXPECT_EQ(dir->read_file("UNNAMED.PR2"), "old second");
}

TEST_F(EpromFilesTest, FirstFileThatCannotBeOpenedWritesNothing)
{
    // A directory of that name makes the open itself fail, even for root, which is a different
    // case from a read-only file.
    ASSERT_EQ(mkdir("UNNAMED.PR1", 0755), 0);
    rec.key(' ');
    WRITE_EPROM_FILES("UNNAMED.CFG", config);
    EXPECT_EQ(seen_count("Error opening output file UNNAMED.PR1 - file not saved"), 1)
        << all_screens();
    EXPECT_FALSE(dir->exists("UNNAMED.PR2"));
}

TEST_F(EpromFilesTest, ReadOnlySecondFileLeavesFirstEmpty)
{
    dir->write_file("UNNAMED.PR1", "old first");
    dir->write_file("UNNAMED.PR2", "old second");
    make_read_only("UNNAMED.PR2");
    rec.key(' ');
    WRITE_EPROM_FILES("UNNAMED.CFG", config);
    EXPECT_EQ(seen_count("Can not overwrite read-only file UNNAMED.PR2 - file not saved"), 1)
        << all_screens();
    EXPECT_TRUE(dir->exists("UNNAMED.PR1"));
    // The first file has already been opened, and so emptied, when the second is refused; its old
    // contents are gone.
    EXPECT_EQ(dir->read_file("UNNAMED.PR1"), "");
    EXPECT_EQ(dir->read_file("UNNAMED.PR2"), "old second");
}

TEST_F(EpromFilesTest, SecondFileThatCannotBeOpenedLeavesFirstEmpty)
{
    ASSERT_EQ(mkdir("UNNAMED.PR2", 0755), 0);
    rec.key(' ');
    WRITE_EPROM_FILES("UNNAMED.CFG", config);
    EXPECT_EQ(seen_count("Error opening output file UNNAMED.PR2 - file not saved"), 1)
        << all_screens();
    EXPECT_TRUE(dir->exists("UNNAMED.PR1"));
    // Empty rather than partly written: no image byte goes out until both files are open.
    EXPECT_EQ(dir->read_file("UNNAMED.PR1"), "");
}

// The bytes go out alternately, first image then second; a write budget of b
// bytes therefore fails the first file's byte b/2 when b is even and the
// second file's byte b/2 when b is odd.
TEST_F(EpromFilesTest, WriteFailureLeavesBothFilesWrittenAsFarAsTheyGot)
{
    config = patterned_config(1);
    OPTIONS.ptt_active_level[2] = 1;
    std::string first, second;
    expected_images(first, second);
    // The two images take 8192 writes together. 0x1C00 is twice 0xE00, the first byte after the
    // zero area; 8190 and 8191 fail the last byte of the first and of the second file.
    for (long budget : {0L, 1L, 2L, 0x1C00L, 0x1C01L, 0x1C85L, 8190L, 8191L}) {
        SCOPED_TRACE(budget);
        // Screens of the previous budget would otherwise spoil the counts of exactly one message.
        rec.screens.clear();
        rec.key(' ');
        PLATFORM_FAIL_WRITES_AFTER(budget);
        WRITE_EPROM_FILES("REP1.CFG", config);
        // The budget is global, so it is lifted before the next round or test writes anything.
        PLATFORM_FAIL_WRITES_AFTER(-1);
        const size_t n = static_cast<size_t>(budget / 2);
        if (budget % 2 == 0) {
            EXPECT_EQ(seen_count("Error in writing to EPROM file #1"), 1) << all_screens();
            EXPECT_EQ(dir->read_file("REP1.PR1"), first.substr(0, n));
        } else {
            EXPECT_EQ(seen_count("Error in writing to Eprom file #2"), 1) << all_screens();
            // The first file is one byte ahead here. Budget 0x1C85 is 7301, so n is 3650: the
            // first file holds 3651 bytes and the second 3650.
            EXPECT_EQ(dir->read_file("REP1.PR1"), first.substr(0, n + 1));
        }
        EXPECT_EQ(dir->read_file("REP1.PR2"), second.substr(0, n));
        // The two messages spell the word differently, so each search can match only its own
        // file's message.
        EXPECT_FALSE(seen("Eprom file #2") && seen("EPROM file #1"));
    }
}

// The kernel refusing: a child process under a 1000-byte file size limit, in
// which the first image's byte 1000 fails.
[[noreturn]] void eprom_under_limit_child(RecordingConsole* rec)
{
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit returns an error instead of ending the
    // process. The hard limit is lowered too, which an ordinary process cannot undo, so this must
    // run in a child.
    struct rlimit lim = {1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    Configuration c;
    INIT_CONFIG(c);
    WRITE_EPROM_FILES("UNNAMED.CFG", c);
    bool shown = false;
    for (const std::string& s : rec->screens)
        shown = shown || s.find("Error in writing to EPROM file #1") != std::string::npos;
    // Status 0 needs both the message and the queued key used up; anything else gives 2, which the
    // parent reports as a failure.
    std::exit(shown && rec->script_done() ? 0 : 2);
}

TEST_F(EpromFilesTest, WriteFailureUnderFileSizeLimit)
{
    // Queued before the child starts, so that the child's copy of the console has the key.
    rec.key(' ');
    EXPECT_EXIT(eprom_under_limit_child(&rec), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(dir->read_file("UNNAMED.PR1"), std::string(1000, '\0'));
    // The second file also has 1000 bytes, since its byte 999 goes out just before the first
    // file's byte 1000 fails.
    EXPECT_EQ(dir->read_file("UNNAMED.PR2"), std::string(1000, '\0'));
}

}  // namespace
