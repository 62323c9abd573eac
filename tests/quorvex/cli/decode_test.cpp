// decode's output against its inputs: never written over an image or the
// options file it reads, whatever the letter case or the path, --force or
// not; and images saved by DOS or Windows editors read as the text they are.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "quorvex/cli/cli_fixture.h"
#include "quorvex/model/eprom_formats.h"

using namespace qv;

using namespace clitest;

namespace {

struct DecodeOnto {
    const char* what;
    std::vector<std::string> args;
    const char* message;
};
void PrintTo(const DecodeOnto& c, std::ostream* os)
{
    *os << c.what;
}

const DecodeOnto ONTO[] = {
    {"out_in_lower_case",
     {"decode", "IMG.PR1", "READ2", "--out", "img.pr1", "--force"},
     "quorvex: IMG.PR1 is one of the images read - choose another --out name\n"},
    {"default_name_is_the_first_image",
     {"decode", "img.cfg", "READ2", "--force"},
     "quorvex: img.cfg is one of the images read"},
    {"out_through_another_path",
     {"decode", "READ1", "READ2", "--out", "./sub/../READ2"},
     "READ2 is one of the images read"},
    {"out_through_a_link",
     {"decode", "READ1", "READ2", "--out", "LINK.CFG", "--force"},
     "LINK.CFG is one of the images read"},
    {"out_is_the_options_file",
     {"decode", "READ1", "READ2", "--options", "LOW.DEF", "--out", "./LOW.DEF", "--force"},
     "LOW.DEF is the options file read"},
    // One file for both images: refused as that, before the output is looked at.
    {"one_image_twice",
     {"decode", "READ1", "READ1", "--force"},
     "quorvex: READ1 and READ1 are the same file - decode reads the two images of a pair "
     "(NAME.PR1 and NAME.PR2)\n"},
    // An image name in another letter case is the same file (as every name
    // of the program's own kinds is); any other name is taken as given.
    {"one_image_twice_in_another_case",
     {"decode", "IMG.PR1", "img.pr1", "--out", "NEW.CFG"},
     "quorvex: IMG.PR1 and img.pr1 are the same file"},
    {"other_name_in_another_case_is_another_file",
     {"decode", "READ1", "read1", "--out", "NEW.CFG"},
     "quorvex: read1: no such file\n"},
    {"one_image_twice_through_a_link",
     {"decode", "LINK.CFG", "./sub/../READ1", "--out", "NEW.CFG", "--force"},
     "quorvex: LINK.CFG and ./sub/../READ1 are the same file"},
    {"one_missing_file_twice",
     {"decode", "NONE.PR1", "NONE.PR1", "--out", "NEW.CFG"},
     "quorvex: NONE.PR1 and NONE.PR1 are the same file"},
};

class DecodeOntoInputTest : public CliTest, public ::testing::WithParamInterface<DecodeOnto> {};

TEST_P(DecodeOntoInputTest, IsRefusedAndNothingChanges)
{
    Configuration config;
    INIT_CONFIG(config);
    const int16_t low[PORTS] = {0, 0, 0, 0};
    dir.write_file("READ1", image(config, low, 1));
    dir.write_file("READ2", image(config, low, 2));
    dir.write_file("img.cfg", image(config, low, 1));
    dir.write_file("IMG.PR1", image(config, low, 1));
    dir.write_file("LOW.DEF", options_bytes(low));
    ASSERT_EQ(symlink("READ1", "LINK.CFG"), 0);
    ASSERT_EQ(mkdir("sub", 0777), 0);
    const auto before = dir.snapshot();
    const CliRun r = quorvex(GetParam().args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_EQ(dir.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Outputs, DecodeOntoInputTest, ::testing::ValuesIn(ONTO),
                         [](const ::testing::TestParamInfo<DecodeOnto>& info) {
                             return std::string(info.param.what);
                         });

// Images that hold faults at many addresses list the first 20 and count the
// rest: 25 non-zero bytes below the tables (worked out: 25 problems, 20
// listed, 5 more), and random bytes (thousands of faults) in a few lines.
TEST_F(CliTest, DecodeListsTwentyFaultyAddressesAndCountsTheRest)
{
    Configuration config;
    INIT_CONFIG(config);
    const int16_t low[PORTS] = {0, 0, 0, 0};
    std::string first = image(config, low, 1);
    for (int n = 0; n < 25; ++n)
        first[static_cast<size_t>(0x100 + n)] = 0x5A;
    dir.write_file("D.PR1", first);
    dir.write_file("D.PR2", image(config, low, 2));
    dir.write_file("OPTIONS.DEF", options_bytes(low));
    const auto listed = [](const std::string& err) {
        size_t n = 0;
        for (size_t at = err.find("quorvex: address 0x"); at != std::string::npos;
             at = err.find("quorvex: address 0x", at + 1))
            ++n;
        return n;
    };
    CliRun r = quorvex({"decode", "D.PR1", "D.PR2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(listed(r.err), 20u) << r.err;
    EXPECT_NE(r.err.find("quorvex: address 0x113: D.PR1 holds 0x5A and D.PR2 0x00"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("address 0x114:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("quorvex: D.PR1 and D.PR2: 5 more problems not listed\n"
                         "quorvex: 25 problems found - nothing written"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(dir.exists("D.CFG"));

    std::mt19937 rng(30);
    std::string noise[2] = {std::string(4096, '\0'), std::string(4096, '\0')};
    for (std::string& bytes : noise)
        for (char& b : bytes)
            b = static_cast<char>(rng());
    dir.write_file("N.PR1", noise[0]);
    dir.write_file("N.PR2", noise[1]);
    r = quorvex({"decode", "N.PR1", "N.PR2"});
    EXPECT_EQ(r.status, 1);
    size_t lines = 0;
    for (char c : r.err)
        lines += c == '\n';
    EXPECT_LE(lines, 30u) << r.err;
    EXPECT_NE(r.err.find(" more problems not listed\n"), std::string::npos) << r.err;
}

// A HEX or S-record file with a byte-order mark or a Ctrl-Z is read as text
// (srec_cat reads such files as text too); a NUL byte inside one is an error
// naming the file and its line, not a reason to take the file as raw bytes.
TEST_F(CliTest, ImagesFromDosAndWindowsEditorsAreText)
{
    std::mt19937 rng(8);
    const Configuration config = random_config(rng);
    const int16_t levels[PORTS] = {1, 0, 0, 1};
    const std::string pr1 = image(config, levels, 1), pr2 = image(config, levels, 2);
    EpromImage first{}, second{};
    std::copy(pr1.begin(), pr1.end(), first.begin());
    std::copy(pr2.begin(), pr2.end(), second.begin());
    dir.write_file("SITE.CFG", config_bytes(config));
    dir.write_file("R1.hex", "\xEF\xBB\xBF" + eprom_to_ihex(first) + "\x1A");
    dir.write_file("R2.s19", eprom_to_srec(second, "R2") + "\x1A");
    CliRun r = quorvex({"verify", "SITE.CFG", "R1.hex", "R2.s19", "--levels", "HLLH"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    r = quorvex({"decode", "R1.hex", "R2.s19", "--levels", "HLLH", "--out", "BACK.CFG"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read_file("BACK.CFG"), config_bytes(config));

    std::string damaged = eprom_to_ihex(first);
    damaged[damaged.find('\n', 500) + 5] = '\0'; // inside the line after
    const size_t line = static_cast<size_t>(
        std::count(damaged.begin(), damaged.begin() + static_cast<long>(damaged.find('\0')), '\n') +
        1);
    dir.write_file("BAD.hex", damaged);
    r = quorvex({"decode", "BAD.hex", "R2.s19", "--levels", "HLLH", "--out", "NOT.CFG"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("quorvex: BAD.hex: Intel HEX line " + std::to_string(line) +
                         ": a NUL byte in the text (the file is damaged)\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(dir.exists("NOT.CFG"));
}

} // namespace
