// compile's outputs against its inputs and the files on disk: never written
// over the configuration or the options file it reads (in any letter case,
// through a link), named as they stand on disk, and an old pair in another
// spelling kept whole when the second file cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "quorvex/cli/cli_fixture.h"

using namespace qv;

using namespace clitest;

namespace {

const int16_t LEVELS[PORTS] = {0, 1, 1, 0};

class CompileFilesTest : public CliTest {
protected:
    void SetUp() override
    {
        INIT_CONFIG(config);
        config.table[1][2].line[3].port[0] = AUDIO_LINK2;
    }
    Configuration config;
};

struct OntoInput {
    const char* what;
    std::vector<std::string> files; // configurations written (and a link "L->T")
    std::vector<std::string> args;
    const char* message;
};
void PrintTo(const OntoInput& c, std::ostream* os)
{
    *os << c.what;
}

const OntoInput ONTO_INPUTS[] = {
    {"configuration_named_like_an_image",
     {"Q.PR1"},
     {"compile", "Q.PR1", "--levels", "LHHL"},
     "quorvex: Q.PR1 is the configuration read - no EPROM files written (choose another --out "
     "BASE)\n"},
    {"in_another_case",
     {"q.pr1"},
     {"compile", "q.pr1", "--levels", "LHHL"},
     "q.pr1 is the configuration read"},
    {"through_out",
     {"SITE.CFG"},
     {"compile", "SITE.CFG", "--levels", "LHHL", "--out", "site"},
     nullptr},
    {"second_image_is_the_configuration",
     {"SITE.PR2"},
     {"compile", "site.pr2", "--levels", "LHHL", "--out", "Site"},
     "SITE.PR2 is the configuration read"},
    {"a_link_to_the_configuration",
     {"SITE.CFG", "X.PR1->SITE.CFG"},
     {"compile", "SITE.CFG", "--levels", "LHHL", "--out", "X"},
     "X.PR1 is the configuration read"},
    {"the_options_file",
     {"SITE.CFG"},
     {"compile", "SITE.CFG", "--options", "LEV.PR2", "--out", "LEV"},
     "LEV.PR2 is the options file read"},
};

class CompileOntoInputTest : public CompileFilesTest,
                             public ::testing::WithParamInterface<OntoInput> {};

// Writing an image over the only copy of the configuration (or of the options
// file) would lose it: refused, and nothing in the folder changes.
TEST_P(CompileOntoInputTest, IsRefusedAndNothingChanges)
{
    const OntoInput& c = GetParam();
    for (const std::string& f : c.files) {
        const size_t arrow = f.find("->");
        if (arrow == std::string::npos)
            dir.write_file(f, config_bytes(config));
        else
            ASSERT_EQ(symlink(f.substr(arrow + 2).c_str(), f.substr(0, arrow).c_str()), 0);
    }
    dir.write_file("LEV.PR2", options_bytes(LEVELS));
    const auto before = dir.snapshot();
    const CliRun r = quorvex(c.args);
    if (c.message == nullptr) {
        // --out site gives site.PR1, which is no input: written.
        EXPECT_EQ(r.status, 0) << r.err;
        return;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(dir.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Outputs, CompileOntoInputTest, ::testing::ValuesIn(ONTO_INPUTS),
                         [](const ::testing::TestParamInfo<OntoInput>& info) {
                             return std::string(info.param.what);
                         });

// compile Rep1.cfg writes over rep1.PR1 and REP1.PR2 where those are the files,
// and its messages name them so.
TEST_F(CompileFilesTest, WritesAndNamesTheFilesAsOnDisk)
{
    dir.write_file("rep1.cfg", config_bytes(config));
    dir.write_file("rep1.PR1", table_file("old 1"));
    dir.write_file("REP1.PR2", table_file("old 2"));
    dir.write_file("options.def", options_bytes(LEVELS));
    const CliRun r = quorvex({"compile", "Rep1.CFG"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("quorvex: PTT levels LHHL (port 0 Low, port 1 High, port 2 High, port 3 "
                         "Low) from options.def (beside the configuration)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("quorvex: wrote rep1.PR1 and REP1.PR2\n"), std::string::npos) << r.err;
    EXPECT_TRUE(dir.read_file("rep1.PR1") == image(config, LEVELS, 1));
    EXPECT_TRUE(dir.read_file("REP1.PR2") == image(config, LEVELS, 2));
    EXPECT_EQ(dir.snapshot().size(), 4u);
}

// The old pair is spelt REP1.PR1 and REP1.PR2, the configuration rep1.cfg;
// the second file cannot be written. Both old files must still be there,
// byte for byte, and the message must say so truly.
TEST_F(CompileFilesTest, AnOldPairInAnotherCaseIsKeptWhenTheSecondFails)
{
    dir.write_file("rep1.cfg", config_bytes(config));
    dir.write_file("REP1.PR1", table_file("old 1"));
    dir.write_file("REP1.PR2", table_file("old 2"));
    const auto before = dir.snapshot();
    fault_fail_writes_after(4096 + 100); // full disk half-way through the second file
    const CliRun r = quorvex({"compile", "rep1.cfg", "--levels", "LHHL"});
    fault_fail_writes_after(-1);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("quorvex: error writing REP1.PR2 - no EPROM files written (No space left "
                         "on device)\nquorvex: REP1.PR1 and REP1.PR2 left as they were\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dir.snapshot(), before);
}

// The S0 header of an S-record file names the file without the folder of
// --out: the header is what the programmer shows, and the folder is only
// where the file happens to be. Worked out by hand for "A.PR1.s19"
// (41 2E 50 52 31 2E 73 31 39): count 0x0C, address 0000, and the checksum
// 0xFF minus the low byte of 0x0C + the nine bytes (0x259), 0xA6; for
// "A.PR2.s19" one more, 0xA5.
TEST_F(CompileFilesTest, SRecordHeaderNamesTheFileWithoutItsFolder)
{
    dir.write_file("SITE.CFG", config_bytes(config));
    ASSERT_EQ(mkdir("sub", 0777), 0);
    const CliRun r =
        quorvex({"compile", "SITE.CFG", "--levels", "LHHL", "--format", "srec", "--out", "sub/A"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string first = dir.read_file("sub/A.PR1.s19"),
                      second = dir.read_file("sub/A.PR2.s19");
    EXPECT_EQ(first.substr(0, first.find_first_of("\r\n")), "S00C0000412E5052312E733139A6");
    EXPECT_EQ(second.substr(0, second.find_first_of("\r\n")), "S00C0000412E5052322E733139A5");
}

// The disk turns read-only after the first file is in place: the second
// cannot follow, and the first cannot go back. The messages say which file
// holds what and where the previous first file is kept (for a first file
// that did not exist, that there was none); ordinary and FAT-like folders.
TEST_F(CompileFilesTest, AFirstFileThatCouldNotGoBackIsSaidWhereItIs)
{
    for (const bool fat : {false, true}) {
        SCOPED_TRACE(fat ? "FAT-like" : "ordinary");
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove(e.path());
        dir.write_file("REP1.CFG", config_bytes(config));
        dir.write_file("REP1.PR1", "old 1");
        dir.write_file("REP1.PR2", "old 2");
        fault_as_fat(fat);
        fault_fail_renames_after(1, EROFS);
        const CliRun r = quorvex({"compile", "REP1.CFG", "--levels", "LHHL"});
        fault_calls_reset();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("error writing REP1.PR2 - no EPROM files written (Read-only file "
                             "system)"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("quorvex: REP1.PR1 could not be put back: it belongs to the new "
                             "configuration\nquorvex: REP1.PR2 is as it was; the previous "
                             "REP1.PR1 is kept as .REP1.PR1.qv-kept\n"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(dir.read_file("REP1.PR1") == image(config, LEVELS, 1));
        EXPECT_EQ(dir.read_file("REP1.PR2"), "old 2");
        EXPECT_EQ(dir.read_file(".REP1.PR1.qv-kept"), "old 1");
    }
}

// As above, with no first file before: the new one stays where it could not
// be removed (its removal fails too), and the message says there was none.
TEST_F(CompileFilesTest, ANewFirstFileThatCouldNotGoIsSaid)
{
    dir.write_file("REP1.CFG", config_bytes(config));
    dir.write_file("REP1.PR2", "old 2");
    const auto run = [] { return quorvex({"compile", "REP1.CFG", "--levels", "LHHL"}); };
    fault_at_call(-1, CallFault::none, 0);
    fault_fail_renames_after(1, EROFS);
    fault_record_calls(true);
    run();
    const long k = fault_first_call("unlink REP1.PR1");
    fault_calls_reset();
    ASSERT_GE(k, 0);
    ::unlink("REP1.PR1");
    fault_fail_renames_after(1, EROFS);
    fault_at_call(k, CallFault::fail, EROFS);
    const CliRun r = run();
    fault_calls_reset();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("quorvex: REP1.PR1 could not be put back: it belongs to the new "
                         "configuration\nquorvex: REP1.PR2 is as it was; REP1.PR1 did not exist "
                         "before\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(dir.read_file("REP1.PR1") == image(config, LEVELS, 1));
    EXPECT_EQ(dir.read_file("REP1.PR2"), "old 2");
}

} // namespace
