// Where compile and verify take the PTT levels from: --levels, --options, the
// options file beside the configuration, the one in the current folder, and
// nothing else. Without any of them nothing is written and nothing verified:
// a guess would be burnt into the controller.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "quorvex/cli/cli_fixture.h"

using namespace qv;

using namespace clitest;

namespace {

const int16_t BESIDE[PORTS] = {1, 0, 0, 1}; // HLLH
const int16_t HERE[PORTS] = {0, 1, 1, 0};   // LHHL
const int16_t OTHER[PORTS] = {1, 1, 1, 1};  // HHHH, in OTHER.DEF
const int16_t GIVEN[PORTS] = {0, 0, 1, 0};  // --levels LLHL
const int16_t LOWER[PORTS] = {0, 1, 1, 0};  // --levels lhhl

struct LevelsCase {
    const char* what;
    const char* config;             // the configuration as named on the command line
    const char* beside;             // the options file beside it (nullptr: none)
    bool beside_is_folder;          // ... a folder of that name, which cannot be read
    bool here;                      // OPTIONS.DEF in the current folder
    std::vector<std::string> extra; // more arguments
    const int16_t* used;            // the levels the images must have; nullptr: refused
    const char* message;            // on standard error (compile's wording)
};

void PrintTo(const LevelsCase& c, std::ostream* os)
{
    *os << c.what;
}

const LevelsCase CASES[] = {
    {"beside_before_here",
     "sites/SITE1.CFG",
     "sites/OPTIONS.DEF",
     false,
     true,
     {},
     BESIDE,
     "quorvex: PTT levels HLLH (port 0 High, port 1 Low, port 2 Low, port 3 High) from "
     "sites/OPTIONS.DEF (beside the configuration)\n"},
    {"beside_in_lower_case",
     "sites/SITE1.CFG",
     "sites/options.def",
     false,
     false,
     {},
     BESIDE,
     "from sites/options.def (beside the configuration)\n"},
    {"here_when_none_beside",
     "sites/SITE1.CFG",
     nullptr,
     false,
     true,
     {},
     HERE,
     "quorvex: PTT levels LHHL (port 0 Low, port 1 High, port 2 High, port 3 Low) from "
     "OPTIONS.DEF (in the current folder)\n"},
    {"from_another_folder",
     "../site/SITE1.CFG",
     "../site/OPTIONS.DEF",
     false,
     false,
     {},
     BESIDE,
     "from ../site/OPTIONS.DEF (beside the configuration)\n"},
    {"configuration_here",
     "SITE1.CFG",
     "OPTIONS.DEF",
     false,
     false,
     {},
     BESIDE,
     "from OPTIONS.DEF (beside the configuration)\n"},
    {"options_file_given",
     "sites/SITE1.CFG",
     "sites/OPTIONS.DEF",
     false,
     true,
     {"--options", "OTHER.DEF"},
     OTHER,
     "quorvex: PTT levels HHHH (port 0 High, port 1 High, port 2 High, port 3 High) from "
     "OTHER.DEF\n"},
    {"levels_given",
     "sites/SITE1.CFG",
     "sites/OPTIONS.DEF",
     false,
     true,
     {"--levels", "llHl"},
     GIVEN,
     "quorvex: PTT levels LLHL (port 0 Low, port 1 Low, port 2 High, port 3 Low) from "
     "--levels\n"},
    {"levels_in_lower_case",
     "sites/SITE1.CFG",
     "sites/OPTIONS.DEF",
     false,
     true,
     {"--levels", "lhhl"},
     LOWER,
     "quorvex: PTT levels LHHL (port 0 Low, port 1 High, port 2 High, port 3 Low) from "
     "--levels\n"},
    {"none_anywhere",
     "sites/SITE1.CFG",
     nullptr,
     false,
     false,
     {},
     nullptr,
     "quorvex: no OPTIONS.DEF beside sites/SITE1.CFG or in the current folder - no EPROM files "
     "written\nquorvex: pass --options FILE, or the PTT levels as --levels"},
    {"none_from_another_folder",
     "../site/SITE1.CFG",
     nullptr,
     false,
     false,
     {},
     nullptr,
     "no OPTIONS.DEF beside ../site/SITE1.CFG or in the current folder"},
    {"none_beside_a_configuration_here",
     "SITE1.CFG",
     nullptr,
     false,
     false,
     {},
     nullptr,
     "quorvex: no OPTIONS.DEF beside SITE1.CFG - no EPROM files written\n"},
    // An options file that is there but cannot be read is an error: the one
    // in the current folder is not taken instead.
    {"beside_unreadable",
     "sites/SITE1.CFG",
     "sites/OPTIONS.DEF",
     true,
     true,
     {},
     nullptr,
     "quorvex: sites/OPTIONS.DEF: can not be opened for reading"},
};

class CompileLevelsTest : public CliTest, public ::testing::WithParamInterface<LevelsCase> {};

TEST_P(CompileLevelsTest, LevelsComeFromWhereTheyAreStatedOrNothingIsWritten)
{
    const LevelsCase& c = GetParam();
    // The folders: the current one is work/, the site folders beside it.
    for (const char* folder : {"work", "work/sites", "site"})
        ASSERT_EQ(mkdir(folder, 0777), 0);
    std::mt19937 rng(21);
    const Configuration config = random_config(rng);
    const std::string base = std::string(c.config).substr(std::string(c.config).rfind('/') + 1);
    const std::string config_path = std::string(c.config).rfind("../", 0) == 0
                                        ? std::string(c.config).substr(3)
                                        : "work/" + std::string(c.config);
    dir.write_file(config_path, config_bytes(config));
    if (c.beside) {
        const std::string path = std::string(c.beside).rfind("../", 0) == 0
                                     ? std::string(c.beside).substr(3)
                                     : "work/" + std::string(c.beside);
        if (c.beside_is_folder)
            ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
        else
            dir.write_file(path, options_bytes(BESIDE));
    }
    if (c.here)
        dir.write_file("work/OPTIONS.DEF", options_bytes(HERE));
    dir.write_file("work/OTHER.DEF", options_bytes(OTHER));
    ASSERT_EQ(chdir("work"), 0);

    std::vector<std::string> args = {"compile", c.config};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CliRun compiled = quorvex(args);
    const std::string stem = base.substr(0, base.find('.'));
    if (c.used) {
        EXPECT_EQ(compiled.status, 0) << compiled.err;
        EXPECT_TRUE(dir.read_file("work/" + stem + ".PR1") == image(config, c.used, 1));
        EXPECT_TRUE(dir.read_file("work/" + stem + ".PR2") == image(config, c.used, 2));
    } else {
        EXPECT_EQ(compiled.status, 1);
        EXPECT_FALSE(dir.exists("work/" + stem + ".PR1"));
        EXPECT_FALSE(dir.exists("work/" + stem + ".PR2"));
    }
    EXPECT_NE(compiled.err.find(c.message), std::string::npos) << compiled.err;
    EXPECT_EQ(compiled.out, "");

    // verify takes the same levels: the pair made with them matches, and
    // without levels it checks nothing (status 2, its status for errors).
    const int16_t* want = c.used ? c.used : BESIDE;
    dir.write_file("work/READ1", image(config, want, 1));
    dir.write_file("work/READ2", image(config, want, 2));
    args = {"verify", c.config, "READ1", "READ2"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CliRun verified = quorvex(args);
    EXPECT_EQ(verified.status, c.used ? 0 : 2) << verified.err;
    std::string message = c.message;
    const size_t written = message.find("no EPROM files written");
    if (written != std::string::npos)
        message.replace(written, 22, "nothing verified");
    EXPECT_NE(verified.err.find(message), std::string::npos) << verified.err;
    EXPECT_EQ(verified.out, "");
    ASSERT_EQ(chdir(".."), 0);
}

INSTANTIATE_TEST_SUITE_P(Lookups, CompileLevelsTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<LevelsCase>& info) {
                             return std::string(info.param.what);
                         });

// decode takes --levels in place of --options: the images of a configuration
// whose ports carry only main or off do not tell the levels, the stated ones
// decode them, and compiling the result with them gives the images back.
TEST_F(CliTest, DecodeTakesTheStatedLevels)
{
    Configuration config;
    INIT_CONFIG(config);
    for (auto& mode : config.table)
        for (auto& table : mode)
            for (int l = 0; l < LINES; ++l)
                for (int p = 0; p < PORTS; ++p)
                    table.line[l].port[p] = (l + p) % 2 ? AUDIO_MAIN : AUDIO_OFF;
    const int16_t levels[PORTS] = {1, 0, 1, 1};
    dir.write_file("P.PR1", image(config, levels, 1));
    dir.write_file("P.PR2", image(config, levels, 2));
    CliRun r = quorvex({"decode", "P.PR1", "P.PR2", "--levels", "HLHH"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read_file("P.CFG"), config_bytes(config));
    r = quorvex({"compile", "P.CFG", "--levels", "HLHH", "--out", "Q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read_file("Q.PR1") == dir.read_file("P.PR1"));
    EXPECT_TRUE(dir.read_file("Q.PR2") == dir.read_file("P.PR2"));
    // Other levels decode another configuration: the levels are really used.
    r = quorvex({"decode", "P.PR1", "P.PR2", "--levels", "LLLL", "--out", "LOW.CFG"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(dir.read_file("LOW.CFG"), config_bytes(config));
}

} // namespace
