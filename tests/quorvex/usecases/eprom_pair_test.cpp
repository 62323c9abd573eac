// The shared EPROM pair flow: the result each failure gives (what, which
// file, as named on disk), and the folder exactly as before after each, also
// where the old images are spelt in another letter case than the
// configuration's name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "platform/dos_files.h"
#include "quorvex/usecases/eprom_pair.h"
#include "support/console_fixture.h"
#include "support/fault_calls.h"
#include "support/reference_eprom.h"

using namespace qv;

namespace {

// The one place these tests make the file layer fail: every write after the
// first file's 4096 bytes (and a little of the second) fails, as on a full
// disk.
void fail_during_the_second_file()
{
    fault_fail_writes_after(4096 + 100);
}

// Gives each test an initialised configuration, fixed port levels and a folder of its own. The
// expected images come from the separate reference builder, so the flow is not compared with its
// own output.
class EpromPairTest : public ::testing::Test {
protected:
    void SetUp() override { INIT_CONFIG(config); }
    // Runs even when an ASSERT ends a test early, so a write limit cannot leak into the next test.
    void TearDown() override { fault_fail_writes_after(-1); }
    // Serialises the configuration as it stands at the call, so a test must change config before
    // asking for an image. The argument is 1 or 2, like the file number in a result.
    std::string expected(int which) const
    {
        std::string file(CONFIG_FILE_SIZE, '\0');
        config_to_bytes(config, reinterpret_cast<uint8_t*>(file.data()));
        const qvref::EpromPair pair = qvref::eprom_images(file, levels);
        return which == 1 ? pair.first : pair.second;
    }
    TempDir dir;
    Configuration config;
    int16_t levels[PORTS] = {0, 1, 1, 0};
};

TEST_F(EpromPairTest, WritesBothUnderTheNamesOnDisk)
{
    // One cell differs from the initial state, so the images depend on where the flow places this
    // entry.
    config.table[3][1].line[7].port[2] = AUDIO_LINK1;
    dir.write_file("rep1.PR1", table_file("old first"));
    EpromPairTarget target;
    target.config_name = "sites/Rep1.cfg"; // the folder is dropped
    const EpromPairResult r = write_eprom_pair(config, levels, target);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.names[0], "rep1.PR1"); // the file there, in its own spelling
    EXPECT_EQ(r.names[1], "Rep1.PR2"); // formed: no such file yet
    EXPECT_TRUE(dir.read_file("rep1.PR1") == expected(1));
    EXPECT_TRUE(dir.read_file("Rep1.PR2") == expected(2));
    // Only the two images may remain; a leftover temporary or backup file would raise the count.
    EXPECT_EQ(dir.snapshot().size(), 2u);

    // The target keeps only a pointer, so this string must outlive its use below. It replaces the
    // name taken from the configuration: Rep1 gives way to OUT, and the ihex format adds .hex
    // after .PR1 and .PR2.
    const std::string base = "OUT";
    target.base = &base;
    target.format = EpromFormat::ihex;
    EXPECT_EQ(eprom_pair_names(target), (std::array<std::string, 2>{"OUT.PR1.hex", "OUT.PR2.hex"}));
}

// One failing run: prepare fills the folder, the next fields describe the request, and the rest is
// the expected result. The file number counts from 1 while names counts from 0, so file 2 is
// names[1]. Both names are expected even when the first file is the one refused.
struct PairFailure {
    const char* what;
    void (*prepare)(const TempDir&);
    const char* config_name;
    std::vector<std::string> inputs;
    bool fail_second; // the second file's writes fail
    EpromFailure failure;
    int file;
    std::array<const char*, 2> names;
    bool restored;
};

void PrintTo(const PairFailure& c, std::ostream* os)
{
    *os << c.what;
}

const PairFailure FAILURES[] = {
    {"first_read_only",
     [](const TempDir& d) {
         d.write_file("A.PR1", "old 1");
         chmod((d.path() + "/A.PR1").c_str(), 0444);
         d.write_file("A.PR2", "old 2");
     },
     "A.CFG",
     {},
     false,
     EpromFailure::read_only,
     1,
     {"A.PR1", "A.PR2"},
     true},
    {"second_read_only_in_lower_case",
     [](const TempDir& d) {
         d.write_file("A.PR1", table_file("old 1"));
         // Spelt differently from the A.PR2 formed from A.CFG, so the result must carry the name
         // found on disk.
         d.write_file("a.pr2", table_file("old 2"));
         chmod((d.path() + "/a.pr2").c_str(), 0444);
     },
     "A.CFG",
     {},
     false,
     EpromFailure::read_only,
     2,
     {"A.PR1", "a.pr2"},
     true},
    {"second_a_folder",
     [](const TempDir& d) {
         d.write_file("A.PR1", "old 1");
         // A folder occupies the second name, so the failure concerns file 2 and the old A.PR1
         // must survive it.
         mkdir((d.path() + "/A.PR2").c_str(), 0777);
     },
     "A.CFG",
     {},
     false,
     EpromFailure::not_openable,
     2,
     {"A.PR1", "A.PR2"},
     true},
    {"first_is_the_input",
     [](const TempDir& d) { d.write_file("q.pr1", std::string(4096, '\0')); },
     "Q.PR1",
     {"q.pr1"},
     false,
     EpromFailure::is_input,
     1,
     {"q.pr1", "Q.PR2"},
     true},
    {"second_is_an_input_through_a_link",
     [](const TempDir& d) {
         d.write_file("LEVELS.DEF", std::string(12, '\0'));
         // The link target is relative to the link's own folder, so B.PR2 leads to LEVELS.DEF. The
         // names differ, so comparing spellings alone would miss that writing B.PR2 would
         // overwrite an input.
         symlink("LEVELS.DEF", (d.path() + "/B.PR2").c_str());
     },
     "B.CFG",
     {"B.CFG", "LEVELS.DEF"},
     false,
     EpromFailure::is_input,
     2,
     {"B.PR1", "B.PR2"},
     true},
    {"second_write_fails_old_pair_in_upper_case",
     [](const TempDir& d) {
         // The first image is written in full before the second fails, so the old contents of
         // REP1.PR1 have to be put back, under the upper-case name.
         d.write_file("REP1.PR1", table_file("old 1"));
         d.write_file("REP1.PR2", table_file("old 2"));
     },
     "rep1.cfg",
     {},
     true,
     EpromFailure::write_failed,
     2,
     {"REP1.PR1", "REP1.PR2"},
     true},
    {"second_write_fails_no_old_pair",
     [](const TempDir&) {},
     "rep1.cfg",
     {},
     true,
     EpromFailure::write_failed,
     2,
     {"rep1.PR1", "rep1.PR2"},
     true},
};

// Adds the parameter to the existing fixture through WithParamInterface, because TestWithParam
// would bring in a second ::testing::Test base.
class EpromPairFailureTest : public EpromPairTest,
                             public ::testing::WithParamInterface<PairFailure> {};

TEST_P(EpromPairFailureTest, LeavesEveryFileAsItWas)
{
    const PairFailure& c = GetParam();
    c.prepare(dir);
    // Taken after prepare, so the old files and links count as the state to be kept.
    const auto before = dir.snapshot();
    // The limit is set only after the folder is prepared, so it applies to the flow's writes and
    // not to the setup.
    if (c.fail_second)
        fail_during_the_second_file();
    EpromPairTarget target;
    target.config_name = c.config_name;
    target.inputs = c.inputs;
    const EpromPairResult r = write_eprom_pair(config, levels, target);
    fault_fail_writes_after(-1);
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(r.file, c.file);
    EXPECT_EQ(r.names[0], c.names[0]);
    EXPECT_EQ(r.names[1], c.names[1]);
    EXPECT_EQ(r.restored, c.restored);
    if (c.failure == EpromFailure::is_input) {
        // In these rows the clashing file is the last input. With B.CFG and LEVELS.DEF the size is
        // 2, so index 1 is expected.
        EXPECT_EQ(r.input, static_cast<int>(c.inputs.size()) - 1);
    }
    if (c.failure == EpromFailure::write_failed) {
        EXPECT_EQ(r.error, ENOSPC);
    }
    // Compares the whole folder, so an extra file fails the test just as a lost one does.
    EXPECT_EQ(dir.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Failures, EpromPairFailureTest, ::testing::ValuesIn(FAILURES),
                         [](const ::testing::TestParamInfo<PairFailure>& info) {
                             return std::string(info.param.what);
                         });

TEST_F(EpromPairTest, CodesOutsideTheRangeTouchNothing)
{
    // Two bad codes, one above the range and one below it. The count covers both, while the
    // reported position is that of the first in table order: mode 6 comes before mode 7.
    config.table[6][2].line[11].port[3] = 8;
    config.table[7][0].line[0].port[0] = -1;
    EpromPairTarget target;
    target.config_name = "BAD.CFG";
    const EpromPairResult r = write_eprom_pair(config, levels, target);
    EXPECT_EQ(r.failure, EpromFailure::bad_codes);
    EXPECT_EQ(r.bad.count, 2);
    EXPECT_EQ(r.bad.mode, 6);
    EXPECT_EQ(r.bad.combination, 2);
    EXPECT_EQ(r.bad.line, 11);
    EXPECT_EQ(r.bad.port, 3);
    // The folder started empty, so the codes must be refused before either image is created.
    EXPECT_TRUE(dir.snapshot().empty());
}

} // namespace
