// quorvex export and the text form in every tool: the round trip of random
// configurations with every code through export and import, and the text
// form giving the same results as the file in compile, verify, dump, diff and
// export under every option combination.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "quorvex/cli/cli_fixture.h"
#include "quorvex/model/configuration.h"

using namespace qv;

using namespace clitest;

namespace {

std::string replace_all(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

} // namespace

// export then import gives back the same 4096 bytes, for files of every code;
// export of the text gives the same text.
TEST_F(CliTest, ExportImportRoundTripOfRandomConfigurations)
{
    std::mt19937 rng(2222);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const Configuration config =
            round % 2 == 1 ? random_config_any_codes(rng) : random_config(rng);
        dir.write_file("SITE.CFG", config_bytes(config));
        CliRun r = quorvex({"export", "SITE.CFG"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, 17), "quorvex-config 1\n");
        dir.write_file("SITE.TXT", r.out);
        r = quorvex({"import", "SITE.TXT", "--out", "BACK.CFG"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("wrote BACK.CFG"), std::string::npos);
        EXPECT_TRUE(dir.read_file("BACK.CFG") == config_bytes(config));
        r = quorvex({"export", "SITE.TXT"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == dir.read_file("SITE.TXT"));
        // Codes outside 0..7 are named on the way, and kept.
        EXPECT_EQ(r.err.find("outside 0..7") != std::string::npos, round % 2 == 1) << r.err;
        std::remove("BACK.CFG");
    }
}

// compile, verify, dump, diff and export take the text form wherever they
// take a configuration file, and give the same results, under each of the 64
// option files (four PTT levels, linking, audio).
TEST_F(CliTest, EveryToolTakesTheTextForm)
{
    std::mt19937 rng(64);
    const Configuration config = random_config(rng);
    dir.write_file("SITE.CFG", config_bytes(config));
    CliRun r = quorvex({"export", "SITE.CFG", "--out", "SITE.TXT"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("wrote SITE.TXT"), std::string::npos);

    for (int options = 0; options < 64; ++options) {
        SCOPED_TRACE(options);
        const int16_t ptt[PORTS] = {
            static_cast<int16_t>(options & 1), static_cast<int16_t>(options >> 1 & 1),
            static_cast<int16_t>(options >> 2 & 1), static_cast<int16_t>(options >> 3 & 1)};
        dir.write_file("OPTIONS.DEF", options_bytes(ptt, static_cast<int16_t>(options >> 4 & 1),
                                                    static_cast<int16_t>(options >> 5 & 1)));
        r = quorvex({"compile", "SITE.TXT", "--out", "T"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(dir.read_file("T.PR1") == image(config, ptt, 1));
        EXPECT_TRUE(dir.read_file("T.PR2") == image(config, ptt, 2));
        r = quorvex({"verify", "SITE.TXT", "T.PR1", "T.PR2"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // The text form's default image names come from its own name.
    r = quorvex({"compile", "SITE.TXT"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read_file("SITE.PR1") == dir.read_file("T.PR1"));

    const CliRun dump_file = quorvex({"dump", "SITE.CFG"}),
                 dump_text = quorvex({"dump", "SITE.TXT"});
    EXPECT_EQ(dump_text.status, 0) << dump_text.err;
    EXPECT_EQ(replace_all(dump_text.out, "SITE.TXT", "SITE.CFG"), dump_file.out);

    r = quorvex({"diff", "SITE.CFG", "SITE.TXT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    Configuration other = config;
    other.table[6][1].line[12].port[2] =
        static_cast<int16_t>((config.table[6][1].line[12].port[2] + 1) % 8);
    dir.write_file("OTHER.CFG", config_bytes(other));
    r = quorvex({"diff", "SITE.TXT", "OTHER.CFG"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out.rfind("mode 6, Hub and Mixed, line 12 (COR 0 1), port 2: [", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("SITE.TXT and OTHER.CFG differ in 1 element\n"), std::string::npos);

    // A bad text fails every tool with its place, and no tool writes a thing.
    std::string bad = dir.read_file("SITE.TXT");
    bad.replace(bad.find("mode 3 chain mixed line  7"), 4, "mde ");
    dir.write_file("BAD.TXT", bad);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"compile", "BAD.TXT"},
                                               {"verify", "BAD.TXT", "T.PR1", "T.PR2"},
                                               {"dump", "BAD.TXT"},
                                               {"diff", "BAD.TXT", "SITE.CFG"},
                                               {"export", "BAD.TXT"},
                                               {"report", "BAD.TXT"}}) {
        SCOPED_TRACE(args[0]);
        r = quorvex(args);
        EXPECT_EQ(r.status, args[0] == "diff" || args[0] == "verify" ? 2 : 1);
        EXPECT_NE(r.err.find("quorvex: BAD.TXT:270:1: unknown word 'mde'"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(dir.exists("BAD.PR1"));
}

// export writes standard output or its --out file, never over what it reads;
// what it can not read gives no text at all.
TEST_F(CliTest, ExportOutputsAndRefusals)
{
    Configuration config;
    INIT_CONFIG(config);
    config.table[2][2].line[9].port[1] = 9;
    dir.write_file("SITE.CFG", config_bytes(config));
    ASSERT_EQ(symlink("SITE.CFG", "LINK.TXT"), 0);
    dir.write_file("SHORT.CFG", 4095);

    // A code outside 0..7 is named but exported: the text holds every file.
    CliRun r = quorvex({"export", "SITE.CFG"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("mode 2 chain voted line  9 cor x..x  off   err=9 off   off  # WARNING"),
              std::string::npos);
    EXPECT_NE(r.err.find("SITE.CFG: code 9 outside 0..7 at mode 2, Chain and Voted, line 9"),
              std::string::npos);

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"export", "SITE.CFG", "--out", "SITE.CFG"}, 1, "SITE.CFG is the file read"},
        {{"export", "SITE.CFG", "--out", "LINK.TXT"}, 1, "LINK.TXT is the file read"},
        {{"export", "SITE.CFG", "--out", "./SITE.CFG"}, 1, "./SITE.CFG is the file read"},
        {{"export", "SHORT.CFG"}, 1, "SHORT.CFG: not a configuration file: 4095 bytes"},
        {{"export", "NONE.CFG"}, 1, "NONE.CFG: no such file"},
        {{"export"}, 2, "export: missing file name"},
        {{"export", "SITE.CFG", "--force"}, 2, "export: unknown option '--force'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        r = quorvex(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(dir.read_file("SITE.CFG") == config_bytes(config));

    // An existing text is replaced as a whole; a read-only one is kept.
    dir.write_file("OLD.TXT", "old text\n");
    r = quorvex({"export", "SITE.CFG", "--out", "OLD.TXT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read_file("OLD.TXT").substr(0, 17), "quorvex-config 1\n");
    dir.write_file("RO.TXT", "kept\n");
    chmod("RO.TXT", 0444);
    r = quorvex({"export", "SITE.CFG", "--out", "RO.TXT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("can not overwrite read-only file RO.TXT"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read_file("RO.TXT"), "kept\n");
}
