// The EPROM programmer files: names, contents byte for byte, and what each
// failure leaves on disk.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "support/files_fixture.h"
#include "quorvex/screens/eprom_files.h"
#include "quorvex/model/eprom.h"
#include "quorvex/base/options.h"
#include "support/param_names.h"
#include "support/reference_eprom.h"
#include "support/fault_calls.h"

using namespace qv;

namespace {

// Gives a test a fresh configuration and a directory to write into. Expected images depend on both
// config and the global PTT levels, so expected_images must run with the same values as the write
// it is compared with.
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
        // The string must have its full size first, because config_to_bytes fills the buffer in
        // place and does not grow it.
        std::string file(CONFIG_FILE_SIZE, '\0');
        config_to_bytes(config, reinterpret_cast<uint8_t*>(file.data()));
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
    const Case cases[] = {
        {"UNNAMED.CFG", ".PR1", "UNNAMED.PR1"},   {"UNNAMED.CFG", ".PR2", "UNNAMED.PR2"},
        {"ABCDEFGH.CFG", ".PR1", "ABCDEFGH.PR1"}, {"REP1.BAK", ".PR2", "REP1.PR2"},
        {"ABCDEFGHIJ", ".PR1", "ABCDEFGH.PR1"},   {"A.B.C", ".PR1", "A.PR1"},
        {"NOPOINT", ".PR1", "NOPOINT.PR1"},       {"ABCDEFGHI.CFG", ".PR1", "ABCDEFGH.PR1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eprom_file_name(c.config, c.ext), c.expected) << c.config;
}

// ------------------------------------------------------------------ contents

TEST_F(EpromFilesTest, FreshConfigurationWithLowPttGivesZeroImages)
{
    WRITE_EPROM_FILES("UNNAMED.CFG", config);
    EXPECT_EQ(dir->read_file("UNNAMED.PR1"), std::string(4096, '\0'));
    EXPECT_EQ(dir->read_file("UNNAMED.PR2"), std::string(4096, '\0'));
    EXPECT_TRUE(screens.empty()); // nothing shown on success
}

TEST_F(EpromFilesTest, FreshConfigurationWithHighPttSetsTheSecondImage)
{
    for (int16_t& level : OPTIONS.ptt_active_level)
        level = 1;
    WRITE_EPROM_FILES("UNNAMED.CFG", config);
    EXPECT_EQ(dir->read_file("UNNAMED.PR1"), std::string(4096, '\0'));
    // The tables fill the 512 addresses from 0xE00 up, 8 modes * 4 combinations * 16 lines. A port
    // that is off gives a 1 in the high half when its level is High, so four of them make 0xF0.
    EXPECT_EQ(dir->read_file("UNNAMED.PR2"), std::string(0xE00, '\0') + std::string(0x200, '\xF0'));
}

TEST_F(EpromFilesTest, WorkedExamplesOfTheEncoding)
{
    // Mode 5, Chain and Mixed, COR of ports 0 and 3: address 0xEC2.
    config.table[5][3].line[9] = ModeLine{{3, 0, 6, 7}};
    OPTIONS.ptt_active_level[1] = 1; // Low, High, Low, Low
    // A line 4, 5, 2, 1 elsewhere, read with all levels Low below.
    config.table[2][1].line[6] = ModeLine{{4, 5, 2, 1}};
    WRITE_EPROM_FILES("EXAMPLE.CFG", config);
    const std::string first = dir->read_file("EXAMPLE.PR1");
    const std::string second = dir->read_file("EXAMPLE.PR2");
    ASSERT_EQ(first.size(), 4096u);
    ASSERT_EQ(second.size(), 4096u);
    // The codes are packed three bits a port, port 0 lowest, with 7 counting as 0: 3 + 0 * 8 + 6 *
    // 64 = 387 = 0x183. The first image takes the low byte 0x83, and the remaining 1 goes into the
    // low half of the second.
    EXPECT_EQ(static_cast<uint8_t>(first[0xEC2]), 0x83);
    // The high half has one PTT bit per port, which a High level inverts: port 0 (Low) gives 1,
    // port 1 (High) gives 0, and ports 2 and 3 with codes 6 and 7 give 0.
    EXPECT_EQ(static_cast<uint8_t>(second[0xEC2]), 0x11);

    OPTIONS.ptt_active_level[1] = 0;
    WRITE_EPROM_FILES("EXAMPLE.CFG", config);
    const int at = eprom_address_of(2, 1, 6);
    // 4 + 5 * 8 + 2 * 64 + 1 * 512 = 684 = 0x2AC, so the first image gets 0xAC and the second a
    // low half of 2. Its high half is F because these four codes set their PTT bits at Low levels.
    EXPECT_EQ(static_cast<uint8_t>(dir->read_file("EXAMPLE.PR1")[static_cast<size_t>(at)]), 0xAC);
    EXPECT_EQ(static_cast<uint8_t>(dir->read_file("EXAMPLE.PR2")[static_cast<size_t>(at)]), 0xF2);
}

TEST_F(EpromFilesTest, FilesMatchTheEncodingByteForByte)
{
    const int16_t levels[][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}};
    for (int seed = 0; seed < 3; ++seed) {
        SCOPED_TRACE(seed);
        config = patterned_config(seed);
        // Both replacements are valid codes; with the foreign ones left in, the writer would
        // refuse the configuration and there would be no images to compare.
        config.table[7][3].line[15].port[3] = AUDIO_OFF; // the pattern's two foreign
        config.table[0][0].line[0].port[0] = AUDIO_MUTE; // codes have no encoding
        for (int p = 0; p < 4; ++p)
            OPTIONS.ptt_active_level[p] = levels[seed][p];
        WRITE_EPROM_FILES("REP1.CFG", config);
        std::string first, second;
        expected_images(first, second);
        EXPECT_EQ(dir->read_file("REP1.PR1"), first);
        EXPECT_EQ(dir->read_file("REP1.PR2"), second);
        // Checked apart from the encoder, so a stray byte below the tables is caught even if both
        // encoders agreed on it.
        EXPECT_EQ(dir->read_file("REP1.PR1").substr(0, 0xE00), std::string(0xE00, '\0'));
        EXPECT_EQ(dir->read_file("REP1.PR2").substr(0, 0xE00), std::string(0xE00, '\0'));
    }
    EXPECT_FALSE(dir->exists("REP1.CFG")); // only the two images are written
}

// The example repeater written by the editor's writer gives the committed
// golden images (made by the separately written encoder).
TEST_F(EpromFilesTest, ExampleRepeaterGivesTheGoldenImages)
{
    const std::string source = QV_SOURCE_DIR;
    std::ifstream cfg(source + "/examples/REPEATER.CFG", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(cfg)),
                            std::istreambuf_iterator<char>());
    // A missing example file reads as an empty string, so the size has to be right before
    // config_from_bytes reads from the buffer.
    ASSERT_EQ(bytes.size(), CONFIG_FILE_SIZE);
    config_from_bytes(config, reinterpret_cast<const uint8_t*>(bytes.data()));
    OPTIONS.ptt_active_level[1] = OPTIONS.ptt_active_level[2] = 1; // as examples/OPTIONS.DEF
    WRITE_EPROM_FILES("REPEATER.CFG", config);
    const qvref::EpromPair golden = qvref::golden_repeater_images(source);
    // EXPECT_TRUE on the comparison keeps 4096 bytes of binary data out of a failure report.
    EXPECT_TRUE(dir->read_file("REPEATER.PR1") == golden.first);
    EXPECT_TRUE(dir->read_file("REPEATER.PR2") == golden.second);
}

TEST_F(EpromFilesTest, LongerOldFilesAreTruncated)
{
    // Both old files are longer than an image, so a tail left in place would show as a wrong size.
    dir->write_file("UNNAMED.PR1", 10000, 'x');
    dir->write_file("UNNAMED.PR2", 5000, 'y');
    WRITE_EPROM_FILES("UNNAMED.CFG", config);
    EXPECT_EQ(dir->read_file("UNNAMED.PR1"), std::string(4096, '\0'));
    EXPECT_EQ(dir->read_file("UNNAMED.PR2"), std::string(4096, '\0'));
}

// ------------------------------------------------------------------ failures

// Every entry of the directory (hidden ones included), sorted, for checking
// that a failure leaves no temporary file behind.
std::vector<std::string> entries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        ::closedir(d);
    }
    // readdir gives no fixed order, so two listings of the same directory can be compared only
    // after sorting.
    std::sort(names.begin(), names.end());
    return names;
}

// A failure anywhere leaves both files exactly as they were (absent ones
// absent) and nothing else in the directory. With the write hook a budget of
// b bytes fails the first image when b < 4096, the second otherwise.
enum class Setup { ro_first, ro_second, dir_first, dir_second, unreadable_second, budget };
struct FailureCase {
    const char* what;
    bool old_first, old_second; // previous images on disk
    Setup setup;
    long bytes; // write budget for Setup::budget
    const char* message;
};

// GoogleTest finds this by argument lookup and prints the description; without it a failing case
// would be shown as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.what;
}

// Both images together take 8192 bytes, so a budget of 8191 lets the first through whole and stops
// one byte short of the end. The cases about .PR2 check that the first image is not replaced, or
// created, when the second one fails. The messages are matched letter for letter, including the
// two spellings EPROM and Eprom.
const FailureCase FAILURES[] = {
    {"read-only .PR1", true, true, Setup::ro_first, 0,
     "Can not overwrite read-only file UNNAMED.PR1 - file not saved"},
    {"read-only .PR2", true, true, Setup::ro_second, 0,
     "Can not overwrite read-only file UNNAMED.PR2 - file not saved"},
    {"read-only .PR2, no .PR1 yet", false, true, Setup::ro_second, 0,
     "Can not overwrite read-only file UNNAMED.PR2 - file not saved"},
    {".PR1 a directory", false, true, Setup::dir_first, 0,
     "Error opening output file UNNAMED.PR1 - file not saved"},
    {".PR2 a directory", true, false, Setup::dir_second, 0,
     "Error opening output file UNNAMED.PR2 - file not saved"},
    {".PR2 can not be opened", true, true, Setup::unreadable_second, 0,
     "Error opening output file UNNAMED.PR2 - file not saved"},
    {"disk full at once", true, true, Setup::budget, 0, "Error in writing to EPROM file #1"},
    {"disk full inside .PR1", true, true, Setup::budget, 1000, "Error in writing to EPROM file #1"},
    {"disk full inside .PR2", true, true, Setup::budget, 4096 + 100,
     "Error in writing to Eprom file #2"},
    {"disk full at the last byte of .PR2", true, true, Setup::budget, 8191,
     "Error in writing to Eprom file #2"},
    {"disk full inside .PR2, no old files", false, false, Setup::budget, 4096 + 1,
     "Error in writing to Eprom file #2"},
};

class EpromFailureTest : public EpromFilesTest,
                         public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EpromFailureTest, KeepsBothPreviousImages)
{
    const FailureCase& c = GetParam();
    config.table[3][1].line[5] = ModeLine{{1, 2, 3, 4}};
    const std::string old_first(5000, 'f'), old_second = "old second image";
    if (c.old_first)
        dir->write_file("UNNAMED.PR1", old_first);
    if (c.old_second)
        dir->write_file("UNNAMED.PR2", old_second);
    const auto chmod_ro = [&](const char* name) {
        ASSERT_EQ(::chmod((dir->path() + "/" + name).c_str(), 0444), 0);
    };
    switch (c.setup) {
    case Setup::ro_first: chmod_ro("UNNAMED.PR1"); break;
    case Setup::ro_second: chmod_ro("UNNAMED.PR2"); break;
    case Setup::dir_first: ASSERT_EQ(::mkdir("UNNAMED.PR1", 0755), 0); break;
    case Setup::dir_second: ASSERT_EQ(::mkdir("UNNAMED.PR2", 0755), 0); break;
    case Setup::unreadable_second: fault_fail_open_read("UNNAMED.PR2"); break;
    case Setup::budget: fault_fail_writes_after(c.bytes); break;
    }
    // Taken after the setup, so directories made above count as present, and a temporary file left
    // by the write shows as an extra name.
    const std::vector<std::string> before = entries(dir->path());
    rec.key(' ');
    WRITE_EPROM_FILES("UNNAMED.CFG", config);
    // The hooks act on the whole process, so they are switched off before the test reads the files
    // back itself.
    fault_fail_writes_after(-1);
    fault_fail_open_read(nullptr);
    EXPECT_EQ(seen_count(c.message), 1) << all_screens();
    EXPECT_TRUE(rec.script_done());
    EXPECT_EQ(entries(dir->path()), before);
    if (c.old_first && c.setup != Setup::dir_first) {
        EXPECT_TRUE(dir->read_file("UNNAMED.PR1") == old_first);
    }
    if (c.old_second && c.setup != Setup::dir_second) {
        EXPECT_EQ(dir->read_file("UNNAMED.PR2"), old_second);
    }
    // The temporary directory is removed whatever was made read-only in it.
    ::chmod((dir->path() + "/UNNAMED.PR1").c_str(), 0644);
    ::chmod((dir->path() + "/UNNAMED.PR2").c_str(), 0644);
}

INSTANTIATE_TEST_SUITE_P(Failures, EpromFailureTest, ::testing::ValuesIn(FAILURES),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             // GoogleTest accepts just letters, digits and underscores in these
                             // names, while the descriptions hold blanks, points and commas.
                             return test_name_of(info.param.what);
                         });

// After a failed write the next one succeeds and replaces both old files.
TEST_F(EpromFilesTest, ASuccessfulWriteAfterAFailureReplacesBoth)
{
    dir->write_file("UNNAMED.PR1", "old first");
    dir->write_file("UNNAMED.PR2", "old second");
    rec.key(' ');
    // Enough for the whole first image and ten bytes of the second. The old .PR1 must survive all
    // the same, so neither file may be replaced before both images have been written.
    fault_fail_writes_after(4096 + 10);
    WRITE_EPROM_FILES("UNNAMED.CFG", config);
    fault_fail_writes_after(-1);
    EXPECT_EQ(dir->read_file("UNNAMED.PR1"), "old first");
    WRITE_EPROM_FILES("UNNAMED.CFG", config);
    EXPECT_EQ(dir->read_file("UNNAMED.PR1"), std::string(4096, '\0'));
    EXPECT_EQ(dir->read_file("UNNAMED.PR2"), std::string(4096, '\0'));
    EXPECT_EQ(entries(dir->path()), (std::vector<std::string>{"UNNAMED.PR1", "UNNAMED.PR2"}));
}

// The kernel refusing: a child process under a 1000-byte file size limit, in
// which the first image cannot be written whole.
[[noreturn]] void eprom_under_limit_child(const MemoryBackend& rec,
                                          const std::vector<std::string>& screens)
{
    ::signal(SIGXFSZ, SIG_IGN);
    // The soft and hard limits are both 1000 bytes, less than one image of 4096. With SIGXFSZ
    // ignored, a write beyond the limit returns an error to the program; by default the signal
    // would end the process before any message appeared.
    struct rlimit lim = {1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    Configuration c;
    INIT_CONFIG(c);
    WRITE_EPROM_FILES("UNNAMED.CFG", c);
    bool shown = false;
    for (const std::string& s : screens)
        shown = shown || s.find("Error in writing to EPROM file #1") != std::string::npos;
    // The exit status is the child's one report to the parent: 0 requires both that the message
    // was shown and that its key was consumed.
    std::exit(shown && rec.script_done() ? 0 : 2);
}

TEST_F(EpromFilesTest, WriteFailureUnderFileSizeLimitKeepsTheOldImages)
{
    dir->write_file("UNNAMED.PR1", "old first");
    dir->write_file("UNNAMED.PR2", "old second");
    rec.key(' ');
    // The statement runs in a child process, so the limit and the ignored signal end with it. The
    // key must be queued beforehand for the child to inherit it, and the parent's rec and screens
    // stay as they were. The files are shared, so they are checked here.
    EXPECT_EXIT(eprom_under_limit_child(rec, screens), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(dir->read_file("UNNAMED.PR1"), "old first");
    EXPECT_EQ(dir->read_file("UNNAMED.PR2"), "old second");
    EXPECT_EQ(entries(dir->path()), (std::vector<std::string>{"UNNAMED.PR1", "UNNAMED.PR2"}));
}

// ------------------------------------------------------------- invalid codes

// A code outside 0..7 has no encoding: nothing is written, old files stay,
// and the message counts the codes and names the first (mode, linking and
// audio, line, port, in storage order).
TEST_F(EpromFilesTest, InvalidCodesWriteNothing)
{
    struct Bad {
        int mode, combination, line, port;
        int16_t code;
    };
    struct Case {
        std::vector<Bad> codes;
        const char* message;
    };
    // The second case lists the mode 7 code first, yet the message must name mode 5, since the
    // search follows storage order and not the order in which the codes were set. Negative codes
    // count as bad too.
    const Case cases[] = {
        {{{2, 2, 9, 1, 8}},
         "1 bad code (first: mode 2, Chain Voted, line 9, port 1) - not written"},
        {{{7, 3, 15, 3, -1}, {5, 1, 0, 2, 0x1234}, {5, 1, 0, 3, 9}},
         "3 bad codes (first: mode 5, Hub Mixed, line 0, port 2) - not written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Clears the bad codes of the previous case, which would otherwise be added to this count.
        INIT_CONFIG(config);
        for (const Bad& b : c.codes)
            config.table[b.mode][b.combination].line[b.line].port[b.port] = b.code;
        dir->write_file("SITE.PR1", "old first");
        screens.clear();
        rec.key(' ');
        WRITE_EPROM_FILES("SITE.CFG", config);
        EXPECT_EQ(seen_count(c.message), 1) << all_screens();
        EXPECT_EQ(dir->read_file("SITE.PR1"), "old first");
        EXPECT_FALSE(dir->exists("SITE.PR2"));
    }
    // The longest message still fits the box on an 80-column screen.
    for (auto& mode : config.table)
        for (auto& table : mode)
            for (auto& line : table.line)
                for (auto& code : line.port)
                    code = 8;
    config.table[7][3].line[15].port[3] = 8;
    screens.clear();
    rec.key(' ');
    WRITE_EPROM_FILES("SITE.CFG", config);
    // 8 modes * 4 combinations * 16 lines * 4 ports = 2048, the highest count possible.
    EXPECT_EQ(seen_count("2048 bad codes (first: mode 0, Hub Voted, line 0, port 0) - not written"),
              1)
        << all_screens();
}

} // namespace
