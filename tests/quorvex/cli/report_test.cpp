// quorvex report as a tool: where the page goes, where the options come
// from, the text form as input, and the files it never writes over; and the
// new tools in --help.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "quorvex/cli/cli_fixture.h"

using namespace qv;

using namespace clitest;

// The steps share one scratch directory and build on each other: the first report must run before
// any OPTIONS.DEF exists, and the page of the second is kept to compare with the one made from the
// text form.
TEST_F(CliTest, ReportOutputsOptionsAndRefusals)
{
    Configuration config;
    INIT_CONFIG(config);
    // One route that is not off, so the later comparison with the text form covers more than a
    // fresh configuration.
    config.table[4][1].line[3].port[0] = AUDIO_LINK2;
    dir.write_file("SITE.CFG", config_bytes(config));

    // No OPTIONS.DEF: said so, and the page shows the editor's defaults.
    CliRun r = quorvex({"report", "SITE.CFG"});
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind from position 0 can match only at the very start, so nothing may come before the page
    // on standard output.
    EXPECT_EQ(r.out.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(r.err.find("no OPTIONS.DEF beside SITE.CFG or in the current directory"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("<tr><th>Linking</th><td>Hub</td></tr>"), std::string::npos);
    EXPECT_NE(r.out.find("no options file: every level Low"), std::string::npos);

    // Only port 3 is High. The two numbers after the levels are linking and audio: 1, 1 is Chain
    // and Mixed, 0, 1 is Hub and Mixed, so the page shows which file was read.
    const int16_t ptt[PORTS] = {0, 0, 0, 1};
    dir.write_file("OPTIONS.DEF", options_bytes(ptt, 1, 1));
    dir.write_file("OTHER.DEF", options_bytes(ptt, 0, 1));
    r = quorvex({"report", "SITE.CFG", "--out", "SITE.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With --out the page goes to the file alone, and the notice goes to standard error.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("wrote SITE.html"), std::string::npos);
    const std::string page = dir.read_file("SITE.html");
    EXPECT_NE(page.find("<tr><th>Linking</th><td>Chain</td></tr>"), std::string::npos);
    EXPECT_NE(page.find("<tr><th>Options from</th><td>OPTIONS.DEF</td></tr>"), std::string::npos);
    EXPECT_NE(page.find("<td>Low</td><td>Low</td><td>Low</td><td>High</td>"), std::string::npos);
    // From another folder the options file beside the configuration is the
    // one shown, not the one of the current folder.
    ASSERT_EQ(mkdir("site", 0755), 0);
    dir.write_file("site/SITE.CFG", config_bytes(config));
    // Linking is 0 here but 1 in the current folder's OPTIONS.DEF, so Hub on the page proves which
    // one was used. The lower-case name must be found too.
    dir.write_file("site/options.def", options_bytes(ptt, 0, 0));
    r = quorvex({"report", "site/SITE.CFG"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("options from site/options.def (beside the configuration)"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("<tr><th>Options from</th><td>site/options.def</td></tr>"),
              std::string::npos);
    EXPECT_NE(r.out.find("<tr><th>Linking</th><td>Hub</td></tr>"), std::string::npos);
    // OPTIONS.DEF still lies beside SITE.CFG and says Chain, so Hub and Mixed can only come from
    // the file named by --options.
    r = quorvex({"report", "SITE.CFG", "--options", "OTHER.DEF"});
    EXPECT_NE(r.out.find("<tr><th>Options from</th><td>OTHER.DEF</td></tr>"), std::string::npos);
    EXPECT_NE(r.out.find("uses the <b>Hub and Mixed</b> table"), std::string::npos);

    // The text form gives the same page, under its own name.
    ASSERT_EQ(quorvex({"export", "SITE.CFG", "--out", "SITE.TXT"}).status, 0);
    r = quorvex({"report", "SITE.TXT", "--out", "TEXT.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text_page = dir.read_file("TEXT.html");
    // Both names have 8 characters and the new one does not contain the old, so the loop ends and
    // the pages can then be compared byte for byte.
    for (size_t at = text_page.find("SITE.TXT"); at != std::string::npos;
         at = text_page.find("SITE.TXT", at))
        text_page.replace(at, 8, "SITE.CFG");
    EXPECT_TRUE(text_page == page);

    // Writing through this link would overwrite the configuration, though the two names differ.
    ASSERT_EQ(symlink("SITE.CFG", "LINK.html"), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Status 1 is for a refused output or a missing file, 2 for a wrong command line.
    const Case cases[] = {
        {{"report", "SITE.CFG", "--out", "SITE.CFG"}, 1, "SITE.CFG is a file read"},
        {{"report", "SITE.CFG", "--out", "LINK.html"}, 1, "LINK.html is a file read"},
        {{"report", "SITE.CFG", "--options", "OTHER.DEF", "--out", "OTHER.DEF"},
         1,
         "OTHER.DEF is a file read"},
        {{"report", "SITE.CFG", "--options", "NONE.DEF"}, 1, "NONE.DEF: no such file"},
        {{"report", "NONE.CFG"}, 1, "NONE.CFG: no such file"},
        {{"report"}, 2, "report: missing file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        r = quorvex(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The refused runs named these two files as output, directly or through the link, so their
    // bytes must be unchanged.
    EXPECT_TRUE(dir.read_file("SITE.CFG") == config_bytes(config));
    EXPECT_EQ(dir.read_file("OTHER.DEF"), options_bytes(ptt, 0, 1));
}

TEST_F(CliTest, HelpNamesTheTextFormAndReportTools)
{
    const CliRun help = quorvex({"--help"});
    for (const char* text :
         {"quorvex export NAME.CFG [--out FILE]", "quorvex import FILE [--out NAME.CFG] [--force]",
          "quorvex report NAME.CFG [--options FILE] [--out FILE.html]", "also reads its text form"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    // Asked for one tool's help, the program prints the same full text as the general --help.
    for (const char* tool : {"export", "import", "report"}) {
        SCOPED_TRACE(tool);
        const CliRun h = quorvex({tool, "--help"});
        EXPECT_EQ(h.status, 0);
        EXPECT_EQ(h.out, help.out);
    }
}
