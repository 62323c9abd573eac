// The programmer formats against Debian's srecord tools as the independent
// peer, verify of a pair read back, the options-file rule the tools share
// with the editor, and the same refusal of invalid codes in both.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "quorvex/cli/cli_fixture.h"
#include "quorvex/screens/eprom_files.h"
#include "quorvex/base/options.h"
#include "quorvex/screens/startup.h"
#include "support/console_fixture.h"

using namespace qv;

using namespace clitest;

namespace {

const std::string EXAMPLES = std::string(QV_SOURCE_DIR) + "/examples/";

// srec_cat from PATH; a clear failure when the package is not installed.
std::string srec_cat()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end =
            dirs.find(':', start) == std::string::npos ? dirs.size() : dirs.find(':', start);
        std::string candidate = dirs.substr(start, end - start) + "/srec_cat";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// var is the name of the variable declared, which parentheses cannot hold.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define REQUIRE_SREC_CAT(var)                                                                      \
    const std::string var = srec_cat();                                                            \
    ASSERT_FALSE(var.empty()) << "srec_cat is not on PATH: install the Debian package "            \
                                 "'srecord' (the format tests use it as the independent peer)"
// NOLINTEND(bugprone-macro-parentheses)

int run(const std::string& command)
{
    return std::system((command + " >run.out 2>run.err").c_str());
}

class FormatsTest : public CliTest {
protected:
    void SetUp() override
    {
        dir.write_file("REPEATER.CFG", whole_file(EXAMPLES + "REPEATER.CFG"));
        dir.write_file("OPTIONS.DEF", whole_file(EXAMPLES + "OPTIONS.DEF"));
        golden = qvref::golden_repeater_images(QV_SOURCE_DIR);
        ASSERT_EQ(golden.first.size(), 4096u);
    }
    qvref::EpromPair golden;
};

} // namespace

// Our HEX and S-record files, converted back by srec_cat, are exactly the
// golden binary images; every byte is in them (no gap for a programmer to
// fill with 0xFF).
TEST_F(FormatsTest, CompiledFilesConvertBackToTheGoldenImages)
{
    REQUIRE_SREC_CAT(tool);
    struct Case {
        const char* format;
        const char* ext;
        const char* srec_format;
    };
    for (const Case& c : {Case{"ihex", ".hex", "-intel"}, Case{"srec", ".s19", "-motorola"}}) {
        SCOPED_TRACE(c.format);
        const CliRun r = quorvex({"compile", "REPEATER.CFG", "--format", c.format});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string("quorvex: wrote REPEATER.PR1") + c.ext +
                             " and REPEATER.PR2" + c.ext),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(dir.exists("REPEATER.PR1")); // only the files of the format asked for
        const std::string* want[2] = {&golden.first, &golden.second};
        for (int i = 0; i < 2; ++i) {
            const std::string text = std::string("REPEATER.PR") + char('1' + i) + c.ext;
            // -fill 0xFF over the whole range: a gap would show as 0xFF.
            ASSERT_EQ(run(tool + " " + text + " " + c.srec_format + " -fill 0xFF 0 0x1000 -o " +
                          "back.bin -binary"),
                      0)
                << dir.read_file("run.err");
            EXPECT_TRUE(dir.read_file("back.bin") == *want[i]) << text;
        }
        // And the tools read their own files back.
        const std::string p1 = std::string("REPEATER.PR1") + c.ext;
        const std::string p2 = std::string("REPEATER.PR2") + c.ext;
        CliRun v = quorvex({"verify", "REPEATER.CFG", p1, p2});
        EXPECT_EQ(v.status, 0) << v.err << v.out;
        std::remove("BACK.CFG");
        v = quorvex({"decode", p1, p2, "--out", "BACK.CFG"});
        EXPECT_EQ(v.status, 0) << v.err;
        EXPECT_TRUE(dir.read_file("BACK.CFG") == dir.read_file("REPEATER.CFG"));
    }
}

// Files srec_cat writes from the golden binaries - other record lengths,
// other line ends, its own header and address records - decode to the
// example configuration and verify against it.
TEST_F(FormatsTest, FilesWrittenBySrecCatDecodeAndVerify)
{
    REQUIRE_SREC_CAT(tool);
    dir.write_file("G.PR1", golden.first);
    dir.write_file("G.PR2", golden.second);
    struct Case {
        const char* what;
        const char* options;
        const char* ext;
    };
    const Case cases[] = {
        {"HEX, 7-byte records, CR LF", "-intel -Output_Block_Size=7 -line-termination=crlf",
         ".hex"},
        {"HEX, 32-byte records, LF", "-intel -Output_Block_Size=32 -line-termination=nl", ".hex"},
        {"S19, 5-byte records, LF", "-motorola -address-length=2 -Output_Block_Size=5", ".s19"},
        {"S28, 24-byte records, CR",
         "-motorola -address-length=3 -Output_Block_Size=24 "
         "-line-termination=cr",
         ".s28"},
        {"S37, default", "-motorola -address-length=4", ".s37"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 1; i <= 2; ++i) {
            const std::string in = "G.PR" + std::to_string(i);
            ASSERT_EQ(run(tool + " " + in + " -binary -o P" + std::to_string(i) + c.ext + " " +
                          c.options),
                      0)
                << dir.read_file("run.err");
        }
        const std::string p1 = std::string("P1") + c.ext, p2 = std::string("P2") + c.ext;
        std::remove("BACK.CFG");
        CliRun r = quorvex({"decode", p1, p2, "--out", "BACK.CFG"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(dir.read_file("BACK.CFG") == dir.read_file("REPEATER.CFG"));
        r = quorvex({"verify", "REPEATER.CFG", p1, p2});
        EXPECT_EQ(r.status, 0) << r.err << r.out;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("quorvex: " + p1 + " and " + p2 + " match REPEATER.CFG"),
                  std::string::npos)
            << r.err;
    }
}

// A bad record is an error naming the file and the line; nothing is written.
TEST_F(FormatsTest, BadRecordsAreErrorsNamingFileAndLine)
{
    // Our own HEX file with one record spoiled in each way.
    ASSERT_EQ(quorvex({"compile", "REPEATER.CFG", "--format", "ihex", "--out", "OK"}).status, 0);
    const std::string good = dir.read_file("OK.PR1.hex");
    const size_t line3 = good.find("\r\n", good.find("\r\n") + 2) + 2; // start of line 3
    struct Case {
        const char* what;
        std::string content;
        const char* message;
    };
    std::string bad_sum = good, bad_char = good, outside = good, disagree = good;
    bad_sum[line3 + 42] = bad_sum[line3 + 42] == '0' ? '1' : '0'; // last checksum digit
    bad_char[line3 + 12] = 'x';
    outside.insert(line3, ":0110000000EF\r\n");  // address 0x1000
    disagree.insert(line3, ":01000000FF00\r\n"); // 0x000 given as 0xFF
    const Case cases[] = {
        {"bad checksum", bad_sum, "BAD.hex: Intel HEX line 3: bad checksum"},
        {"malformed line", bad_char, "BAD.hex: Intel HEX line 3: not an Intel HEX record"},
        {"address outside", outside,
         "BAD.hex: Intel HEX line 3: address 0x1000 lies outside the image (0..0xFFF)"},
        {"records disagree", disagree,
         "BAD.hex: Intel HEX line 3: address 0x000 differs from the value given on line 1"},
        {"a missing byte", good.substr(0, line3) + good.substr(good.find("\r\n", line3) + 2),
         "BAD.hex: Intel HEX 16 bytes missing (the first at address 0x020)"},
        {"S-record checksum", "S104000041BB\n", "BAD.hex: S-record line 1: bad checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write_file("BAD.hex", c.content);
        CliRun r = quorvex({"decode", "BAD.hex", "OK.PR2.hex", "--out", "X.CFG"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("quorvex: " + std::string(c.message)), std::string::npos) << r.err;
        EXPECT_FALSE(dir.exists("X.CFG"));
        r = quorvex({"verify", "REPEATER.CFG", "OK.PR1.hex", "BAD.hex"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("quorvex: " + std::string(c.message)), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// verify: status 0 for the pair compile writes; otherwise one line per
// differing address, in the words of the mode screen, and a count.
TEST_F(FormatsTest, VerifyListsEveryDifferingAddress)
{
    ASSERT_EQ(quorvex({"compile", "REPEATER.CFG", "--out", "R"}).status, 0);
    CliRun r = quorvex({"verify", "REPEATER.CFG", "R.PR1", "R.PR2"});
    EXPECT_EQ(r.status, 0) << r.err;

    // Hand-made faults in a copy of the golden pair (levels Low, High, High,
    // Low). 0xFFF = mode 0, Hub and Voted, no COR: every port off, so the
    // word is PTT bits of ports 1 and 2 = 0x6000.
    std::string p1 = golden.first, p2 = golden.second;
    ASSERT_EQ(static_cast<uint8_t>(p1[0xFFF]), 0x00);
    ASSERT_EQ(static_cast<uint8_t>(p2[0xFFF]), 0x60);
    p1[0xFFF] = 0x03; // port 0 field 3, PTT bit 0 under Low: not keyed
    p2[0xFFF] = 0x40; // port 1 PTT bit 0 under High: keyed, field 0 = main
    p2[0x010] = 0x20; // below the table
    dir.write_file("B.PR1", p1);
    dir.write_file("B.PR2", p2);
    r = quorvex({"verify", "REPEATER.CFG", "B.PR1", "B.PR2"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out,
              "address 0x010: below the table, holds 0x00 and 0x20 instead of 0x00 and 0x00\n"
              "address 0xFFF: mode 0, Hub and Voted, line 0 (no COR): port 0 [  .  ] -> "
              "[field 3, not keyed], port 1 [  .  ] -> [main ]\n"
              "B.PR1 and B.PR2 differ from REPEATER.CFG at 2 addresses\n");

    // The images swapped: every table address differs.
    r = quorvex({"verify", "REPEATER.CFG", "R.PR2", "R.PR1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("differ from REPEATER.CFG at"), std::string::npos);

    // Errors are status 2.
    const std::vector<std::vector<std::string>> errors = {
        {"verify", "REPEATER.CFG", "R.PR1"},             // usage
        {"verify", "REPEATER.CFG", "R.PR1", "NONE.PR2"}, // missing file
        {"verify", "REPEATER.CFG", "R.PR1", "REPEATER.CFG", "--options"},
    };
    for (const auto& args : errors)
        EXPECT_EQ(quorvex(args).status, 2) << args.back();
    dir.write_file("SHORT.PR2", p2.substr(0, 100));
    r = quorvex({"verify", "REPEATER.CFG", "R.PR1", "SHORT.PR2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("SHORT.PR2: 100 bytes, an EPROM image holds exactly 4096"),
              std::string::npos)
        << r.err;
    Configuration foreign;
    INIT_CONFIG(foreign);
    foreign.table[1][0].line[0].port[0] = 8;
    dir.write_file("FOREIGN.CFG", config_bytes(foreign));
    EXPECT_EQ(quorvex({"verify", "FOREIGN.CFG", "R.PR1", "R.PR2"}).status, 2);
}

// An options file is read the same way by the tools and by the editor's
// start-up: any length, its first 12 bytes, a short file padded with zeros.
class OptionsRuleTest : public ConsoleDirTest {};

TEST_F(OptionsRuleTest, ToolsAndEditorReadOptionsFilesAlike)
{
    struct Case {
        const char* what;
        std::string bytes;
        int16_t levels[PORTS]; // worked out by hand
    };
    const Case cases[] = {
        {"12 bytes", std::string("\0\0\1\0\1\0\0\0\0\0\0\0", 12), {0, 1, 1, 0}},
        {"13 bytes: the last ignored", std::string("\1\0\0\0\0\0\1\0\0\0\0\0\1", 13), {1, 0, 0, 1}},
        {"3 bytes: the rest zeros", std::string("\0\0\2", 3), {0, 1, 0, 0}},
        {"100 bytes", std::string("\0\0\0\0\0\0\0\0", 8) + std::string(92, '\x7F'), {0, 0, 0, 0}},
        {"empty", "", {0, 0, 0, 0}},
    };
    const std::string cfg = whole_file(EXAMPLES + "REPEATER.CFG");
    dir->write_file("REPEATER.CFG", cfg);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir->write_file("OPTIONS.DEF", c.bytes);
        const CliRun r = quorvex({"compile", "REPEATER.CFG"});
        ASSERT_EQ(r.status, 0) << r.err;
        const qvref::EpromPair want = qvref::eprom_images(cfg, c.levels);
        EXPECT_TRUE(dir->read_file("REPEATER.PR1") == want.first);
        EXPECT_TRUE(dir->read_file("REPEATER.PR2") == want.second);

        OPTIONS = OptionSet{}; // as at program start
        READ_OPTIONS_FROM_DISK();
        for (int p = 0; p < PORTS; ++p)
            EXPECT_EQ(OPTIONS.ptt_active_level[p] != 0, c.levels[p] != 0) << p;
    }
    OPTIONS = OptionSet{};
}

// The same configuration with a code outside 0..7: the editor and compile
// both refuse and leave the old images.
TEST_F(OptionsRuleTest, EditorAndCompileRefuseTheSameConfiguration)
{
    Configuration config;
    INIT_CONFIG(config);
    config.table[2][2].line[9].port[1] = 8;
    dir->write_file("BAD.CFG", config_bytes(config));
    dir->write_file("BAD.PR1", "old");
    con.key(' '); // for the editor's message box
    WRITE_EPROM_FILES("BAD.CFG", config);
    EXPECT_TRUE(con.script_done());
    EXPECT_EQ(dir->read_file("BAD.PR1"), "old");
    EXPECT_FALSE(dir->exists("BAD.PR2"));

    const CliRun r = quorvex({"compile", "BAD.CFG"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("BAD.CFG: 1 code outside 0..7 - no EPROM images made"), std::string::npos)
        << r.err;
    EXPECT_EQ(dir->read_file("BAD.PR1"), "old");
    EXPECT_FALSE(dir->exists("BAD.PR2"));
}

// An options word is High whenever it is not 0, as the encoding reads it:
// 0x100 (its low byte 0) and -1 are High. verify builds the images and
// names each route under those levels; the lines are worked out by hand:
// every element off, ports 0 and 1 High, so the second image holds 0x30
// throughout the table, and a field set in the first image at a port whose
// PTT bit says "not keyed" is a route no code gives.
TEST_F(CliTest, VerifyReadsEveryNonZeroLevelWordAsHigh)
{
    Configuration config;
    INIT_CONFIG(config);
    dir.write_file("OFF.CFG", config_bytes(config));
    const int16_t words[PORTS] = {0x100, -1, 0, 0};
    dir.write_file("WORDS.DEF", options_bytes(words));
    std::string first(4096, '\0'), second(4096, '\0');
    for (int n = 0xE00; n < 4096; ++n)
        second[static_cast<size_t>(n)] = 0x30;
    dir.write_file("READ1", first);
    dir.write_file("READ2", second);
    CliRun r = quorvex({"verify", "OFF.CFG", "READ1", "READ2", "--options", "WORDS.DEF"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.err.find("PTT levels HHLL (port 0 High, port 1 High, port 2 Low, port 3 Low) "
                         "from WORDS.DEF"),
              std::string::npos)
        << r.err;

    first[0xFFF] = 0x08; // port 1: field 1
    first[0xFFE] = 0x02; // port 0: field 2
    dir.write_file("READ1", first);
    r = quorvex({"verify", "OFF.CFG", "READ1", "READ2", "--options", "WORDS.DEF"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "address 0xFFE: mode 4, Hub and Voted, line 0 (no COR): port 0 [  .  ] -> "
                     "[field 2, not keyed]\n"
                     "address 0xFFF: mode 0, Hub and Voted, line 0 (no COR): port 1 [  .  ] -> "
                     "[field 1, not keyed]\n"
                     "READ1 and READ2 differ from OFF.CFG at 2 addresses\n");
}
