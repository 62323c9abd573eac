// quorvex import: bad texts named by file, line and column with nothing
// written, the output never replacing an existing file without --force nor
// ever the text read, and a failing save leaving everything as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <random>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "quorvex/cli/cli_fixture.h"
#include "quorvex/model/configuration.h"

using namespace qv;

using namespace clitest;

namespace {

// The text of a configuration, as export writes it.
std::string text_of(const Configuration& config)
{
    TempDir scratch;
    scratch.write_file("X.CFG", config_bytes(config));
    const CliRun r = quorvex({"export", "X.CFG"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

std::string with_line(std::string text, size_t number, const std::string& line)
{
    size_t start = 0;
    for (size_t i = 1; i < number; ++i)
        start = text.find('\n', start) + 1;
    return text.replace(start, text.find('\n', start) - start, line);
}

// The first n lines of a text, each with its line end.
std::string first_lines(const std::string& text, size_t n)
{
    size_t end = 0;
    for (size_t i = 0; i < n; ++i)
        end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

} // namespace

// Each bad text: status 1, the place of the fault as FILE:LINE:COLUMN (worked
// out by hand: line 8 is mode 0, Hub and Voted, line 0, its routes start in
// columns 38, 44, 50 and 56), "nothing written", and no file.
TEST_F(CliTest, ImportOfBadTextsNamesFileLineAndColumn)
{
    Configuration config;
    INIT_CONFIG(config);
    const std::string good = text_of(config);
    const std::string row = "mode 0 hub   voted line  0 cor ....  off   off   off   off";
    ASSERT_EQ(good.find(row), good.find("\n\n") + 2);
    struct Bad {
        const char* file;
        std::string content;
        const char* message;
    };
    const Bad cases[] = {
        {"HEADER.TXT", with_line(good, 1, "quorvex-config 3"),
         "HEADER.TXT:1:16: format version 3 is not known"},
        {"ROUTE.TXT", with_line(good, 8, row.substr(0, 49) + "lnk2" + row.substr(53)),
         "ROUTE.TXT:8:50: unknown route 'lnk2' for port 2"},
        {"MODE.TXT", with_line(good, 42, "mode 9" + row.substr(6)),
         "MODE.TXT:42:6: mode '9' is not one of 0..7"},
        {"TWICE.TXT", with_line(good, 9, row),
         "TWICE.TXT:9:1: mode 0, hub voted, line 0 is given twice"},
        {"ERR.TXT", with_line(good, 8, row.substr(0, 55) + "err=7"),
         "ERR.TXT:8:56: code 7 is a route of its own: write 'off'"},
        {"CUT.TXT", first_lines(good, 274),
         "CUT.TXT:275:1: mode 3, chain mixed, line 12 is missing (and 259 more table lines)"},
        {"EMPTY.TXT", "", "EMPTY.TXT:1:1: the file is empty"},
        {"BINARY.TXT", std::string(100, '\0'), "BINARY.TXT:1:1: control character 0x00"},
        {"FILE.CFG", config_bytes(config),
         "FILE.CFG: a configuration file (4096 bytes), not its text form - nothing to import"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.file);
        dir.write_file(c.file, c.content);
        const CliRun r = quorvex({"import", c.file, "--out", "OUT.CFG"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string("quorvex: ") + c.message), std::string::npos) << r.err;
        EXPECT_FALSE(dir.exists("OUT.CFG"));
    }
    const CliRun missing = quorvex({"import", "NONE.TXT"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("NONE.TXT: no such file"), std::string::npos);
}

// The output: by default the text's name with .CFG; an existing file (in any
// letter case) only with --force; the text read never, not even through a
// link or with --force; a read-only file never.
TEST_F(CliTest, ImportOutputRules)
{
    std::mt19937 rng(5);
    Configuration config = random_config(rng);
    config.table[7][3].line[15].port[3] = -32768;
    const std::string text = text_of(config);
    dir.write_file("SITE.TXT", text);

    CliRun r = quorvex({"import", "SITE.TXT"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read_file("SITE.CFG") == config_bytes(config));
    EXPECT_NE(r.err.find("SITE.TXT: 1 code outside 0..7 kept as they are"), std::string::npos)
        << r.err;

    Configuration fresh;
    INIT_CONFIG(fresh);
    dir.write_file("site.cfg",
                   config_bytes(fresh)); // beside SITE.CFG: two names, one in lower case
    std::remove("SITE.CFG");
    r = quorvex({"import", "SITE.TXT", "--out", "SITE.CFG"});
    EXPECT_EQ(r.status, 1);
    // Named as it is on disk.
    EXPECT_NE(r.err.find("site.cfg exists - not replaced (--force replaces it"), std::string::npos)
        << r.err;
    EXPECT_TRUE(dir.read_file("site.cfg") == config_bytes(fresh));
    r = quorvex({"import", "SITE.TXT", "--out", "SITE.CFG", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read_file("site.cfg") == config_bytes(config)); // replaced under its own name
    EXPECT_FALSE(dir.exists("SITE.CFG"));

    ASSERT_EQ(symlink("SITE.TXT", "LINKED.CFG"), 0);
    ASSERT_EQ(mkdir("sub", 0777), 0);
    dir.write_file("sub/TEXT.CFG", text); // a text named like a configuration
    dir.write_file("LOCKED.CFG", config_bytes(fresh));
    chmod("LOCKED.CFG", 0444);
    struct Refused {
        std::vector<std::string> args;
        const char* message;
    };
    const Refused cases[] = {
        {{"import", "SITE.TXT", "--out", "SITE.TXT", "--force"}, "SITE.TXT is the file read"},
        {{"import", "SITE.TXT", "--out", "LINKED.CFG", "--force"}, "LINKED.CFG is the file read"},
        {{"import", "sub/TEXT.CFG", "--out", "sub/TEXT.CFG", "--force"},
         "sub/TEXT.CFG is the file read"},
        {{"import", "SITE.TXT", "--out", "LOCKED.CFG", "--force"},
         "can not overwrite read-only file LOCKED.CFG"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.message);
        r = quorvex(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(dir.read_file("SITE.TXT"), text);
    EXPECT_EQ(dir.read_file("sub/TEXT.CFG"), text);
    EXPECT_TRUE(dir.read_file("LOCKED.CFG") == config_bytes(fresh));

    // The default name is made in the current directory from the text's own.
    r = quorvex({"import", "sub/TEXT.CFG", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read_file("TEXT.CFG") == config_bytes(config));
}

// A save that fails part way (a full disk) leaves the old file whole and no
// file beside it.
TEST_F(CliTest, ImportThatCanNotBeSavedLeavesTheOldFile)
{
    std::mt19937 rng(9);
    const Configuration config = random_config(rng);
    dir.write_file("SITE.TXT", text_of(config));
    Configuration fresh;
    INIT_CONFIG(fresh);
    dir.write_file("SITE.CFG", config_bytes(fresh));
    for (long after : {0L, 1L, 2000L, 4095L}) {
        SCOPED_TRACE(after);
        fault_fail_writes_after(after);
        const CliRun r = quorvex({"import", "SITE.TXT", "--force"});
        fault_fail_writes_after(-1);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("SITE.CFG - file not saved"), std::string::npos) << r.err;
        EXPECT_TRUE(dir.read_file("SITE.CFG") == config_bytes(fresh));
    }
    std::vector<std::string> names;
    FindData found;
    for (int rc = FINDFIRST("*.*", &found, 0); rc == 0; rc = FINDNEXT(&found))
        names.push_back(found.name);
    EXPECT_EQ(names, (std::vector<std::string>{"SITE.CFG", "SITE.TXT"}));
}

namespace {

// The exit status of a shell command line run in the test's folder.
int shell(const std::string& command)
{
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

} // namespace

// "-" is standard input for import and standard output for export's and
// report's --out, so that the text can pass through a pipe: the real program
// in a shell, export | sed | import, gives the configuration with the one
// line sed changed.
TEST_F(CliTest, ImportAndExportInAPipe)
{
    const std::string quorvex_program = std::string(QV_BINARY_DIR) + "/quorvex";
    ASSERT_EQ(access(quorvex_program.c_str(), X_OK), 0) << quorvex_program << " has not been built";
    const std::string q = "'" + quorvex_program + "'";
    std::mt19937 rng(31);
    const Configuration config = random_config(rng);
    dir.write_file("X.CFG", config_bytes(config));
    Configuration edited = config;
    edited.table[4][2].line[6].port[3] = AUDIO_EXTERNAL;
    ASSERT_EQ(shell(q +
                    " export X.CFG | sed 's/^\\(mode 4 chain voted line  6 .\\{28\\}\\)"
                    "[a-z0-9]*/\\1ext/' | " +
                    q + " import - --out Y.CFG 2>err.txt"),
              0)
        << dir.read_file("err.txt");
    EXPECT_EQ(dir.read_file("err.txt"), "quorvex: wrote Y.CFG\n");
    EXPECT_TRUE(dir.read_file("Y.CFG") == config_bytes(edited));

    // A fault in the text names standard input with its line and column.
    EXPECT_EQ(shell("printf 'quorvex-config 1\\nmode 9 hub voted line 10 cor x.x. main main "
                    "main\\n' | " +
                    q + " import - --out Z.CFG 2>err.txt"),
              1);
    EXPECT_EQ(dir.read_file("err.txt"),
              "quorvex: (standard input):2:6: mode '9' is not one of 0..7\n"
              "quorvex: nothing written\n");
    EXPECT_FALSE(dir.exists("Z.CFG"));
    // Standard input has no name to make the output's from.
    EXPECT_EQ(shell(q + " export X.CFG | " + q + " import - 2>err.txt"), 2);
    EXPECT_NE(dir.read_file("err.txt").find("quorvex: import: standard input has no name to make "
                                            "one from - give --out NAME.CFG\n"),
              std::string::npos)
        << dir.read_file("err.txt");
    // Nor is the text read from standard input written over, even with --force.
    const CliRun text = quorvex({"export", "X.CFG", "--out", "X.TXT"});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string before = dir.read_file("X.TXT");
    EXPECT_EQ(shell(q + " import - --out ./X.TXT --force <X.TXT 2>err.txt"), 1);
    EXPECT_EQ(dir.read_file("err.txt"),
              "quorvex: ./X.TXT is the file read - choose another --out name\n");
    EXPECT_TRUE(dir.read_file("X.TXT") == before);
    // A text name in another letter case is another file, taken as given.
    EXPECT_EQ(shell(q + " import - --out x.txt <X.TXT 2>err.txt"), 0);
    EXPECT_EQ(dir.read_file("err.txt"), "quorvex: wrote x.txt\n");
    EXPECT_TRUE(dir.read_file("X.TXT") == before);
    EXPECT_EQ(dir.read_file("x.txt").size(), 4096u);

    // --out - is standard output, as without --out; no file named "-".
    for (const char* tool : {"export", "report"}) {
        SCOPED_TRACE(tool);
        const CliRun plain = quorvex({tool, "X.CFG"});
        const CliRun dash = quorvex({tool, "X.CFG", "--out", "-"});
        EXPECT_EQ(dash.status, 0) << dash.err;
        EXPECT_FALSE(plain.out.empty());
        EXPECT_TRUE(dash.out == plain.out);
        EXPECT_EQ(dash.err, plain.err);
        EXPECT_FALSE(dir.exists("-"));
    }
}

// The text form is read up to 1 MiB (1048576 bytes); a longer file is refused
// at the place of its first byte past that, worked out by hand: the header
// is bytes 1..17, then lines of 100 bytes ('#', 98 letters, line feed) from
// line 2; byte 1048577 is byte 1048560 of those lines, so on line
// 2 + 1048559 / 100 = 10487, column 1048559 % 100 + 1 = 60.
TEST_F(CliTest, ImportOfATextPastOneMebibyteNamesItsPlace)
{
    std::string text = "quorvex-config 1\n";
    ASSERT_EQ(text.size(), 17u);
    for (int i = 0; i < 10500; ++i)
        text += "#" + std::string(98, 'a') + "\n";
    dir.write_file("LONG.TXT", text);
    CliRun r = quorvex({"import", "LONG.TXT", "--out", "LONG.CFG"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quorvex: LONG.TXT:10487:60: the text goes on past 1048576 bytes (1 MiB), "
                     "far more than the text form of any configuration\n"
                     "quorvex: nothing written\n");
    EXPECT_FALSE(dir.exists("LONG.CFG"));
    // Every tool reading the text form says the same.
    r = quorvex({"dump", "LONG.TXT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("quorvex: LONG.TXT:10487:60: the text goes on past"), std::string::npos)
        << r.err;
    // Exactly 1 MiB is not too long (here: no table lines).
    dir.write_file("EDGE.TXT", text.substr(0, 1048576));
    r = quorvex({"import", "EDGE.TXT", "--out", "EDGE.CFG"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("past 1048576"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("mode 0, hub voted, line 0 is missing"), std::string::npos) << r.err;
}
