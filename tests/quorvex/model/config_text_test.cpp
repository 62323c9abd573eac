// The text form: lines worked out by hand, the round trip of random
// configurations with every code, one changed cell as one changed line, what
// the reader tolerates, and a table of bad texts with the line and column
// each error names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "quorvex/model/config_text.h"
#include "quorvex/model/configuration.h"
#include "support/random_config.h"

using namespace qv;

using namespace std::string_literals;

namespace {

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

std::string join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

bool same(const Configuration& a, const Configuration& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// The writer's lines, counted by hand: header, five comment lines, then 32
// tables of a blank line and 16 lines each (550 lines).
TEST(ConfigText, WriterGivesOneLinePerTableLine)
{
    Configuration config;
    INIT_CONFIG(config);
    // Mode 5, Chain and Mixed, COR 0 and 3 (line 9): 3, 0, 6, 7.
    const int16_t line9[PORTS] = {3, 0, 6, 7};
    std::memcpy(config.table[5][3].line[9].port, line9, sizeof line9);
    // Mode 0, Hub and Mixed, line 5: a foreign code on port 1, another on 3.
    config.table[0][1].line[5].port[1] = 9;
    config.table[0][1].line[5].port[3] = -32768;
    // Mode 7, Chain and Voted, line 15: 4, 5, 2, 1.
    const int16_t line15[PORTS] = {4, 5, 2, 1};
    std::memcpy(config.table[7][2].line[15].port, line15, sizeof line15);

    const std::vector<std::string> lines = lines_of(config_to_text(config));
    ASSERT_EQ(lines.size(), 550u);
    EXPECT_EQ(lines[0], "quorvex-config 1");
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(lines[static_cast<size_t>(i)].substr(0, 2), "# ") << i;
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "mode 0 hub   voted line  0 cor ....  off   off   off   off");
    EXPECT_EQ(lines[22], "mode 0 hub   voted line 15 cor xxxx  off   off   off   off");
    EXPECT_EQ(lines[23], "");
    // Table 1 (Hub and Mixed) starts on line 25 (index 24).
    EXPECT_EQ(lines[24 + 5], "mode 0 hub   mixed line  5 cor .x.x  off   err=9 off   err=-32768"
                             "  # WARNING: code outside 0..7 at ports 1, 3 (shown as err, no "
                             "EPROM images)");
    // Table 5 x 4 + 3 = 23 starts at index 7 + 23 x 17 = 398.
    EXPECT_EQ(lines[398 + 9], "mode 5 chain mixed line  9 cor x..x  link3 main  mute  off");
    // Table 7 x 4 + 2 = 30 starts at index 7 + 30 x 17 = 517.
    EXPECT_EQ(lines[517 + 15], "mode 7 chain voted line 15 cor xxxx  mix   ext   link2 link1");
    EXPECT_EQ(lines[549], "mode 7 chain mixed line 15 cor xxxx  off   off   off   off");
}

// Every configuration, whatever its codes, comes back from its text byte for
// byte, also any 4096 bytes read as a configuration file; and the text of
// what was read is the same text.
TEST(ConfigText, RoundTripOfRandomConfigurationsWithEveryCode)
{
    std::mt19937 rng(22);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        Configuration config;
        if (round % 3 == 2) {
            uint8_t bytes[CONFIG_FILE_SIZE];
            for (uint8_t& b : bytes)
                b = static_cast<uint8_t>(byte(rng));
            config_from_bytes(config, bytes);
        } else {
            config = random_config_any_codes(rng);
        }
        const std::string text = config_to_text(config);
        Configuration back;
        INIT_CONFIG(back);
        ConfigTextError error;
        ASSERT_TRUE(config_from_text(text, back, error))
            << error.line << ":" << error.column << ": " << error.message;
        uint8_t want[CONFIG_FILE_SIZE], got[CONFIG_FILE_SIZE];
        config_to_bytes(config, want);
        config_to_bytes(back, got);
        ASSERT_EQ(std::memcmp(want, got, sizeof want), 0);
        EXPECT_EQ(config_to_text(back), text);
        EXPECT_EQ(config_content_kind(text), ConfigContent::text);
    }
    // Each code at least once at every port of every table line.
    for (int code = -32768; code <= 32767; code += 257) {
        Configuration config;
        for (auto& mode : config.table)
            for (auto& table : mode)
                for (auto& line : table.line)
                    for (auto& c : line.port)
                        c = static_cast<int16_t>(code);
        Configuration back;
        ConfigTextError error;
        ASSERT_TRUE(config_from_text(config_to_text(config), back, error)) << code;
        ASSERT_TRUE(same(back, config)) << code;
    }
}

// A change of one cell in the editor is a change of one line in the text,
// and that line says where the cell is.
TEST(ConfigText, OneCellChangedIsOneLineChanged)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> mode(0, 7), comb(0, 3), line(0, 15), port(0, 3), code(0, 7);
    for (int round = 0; round < 100; ++round) {
        Configuration a = random_config(rng);
        Configuration b = a;
        const int m = mode(rng), c = comb(rng), l = line(rng), p = port(rng);
        int16_t& cell = b.table[m][c].line[l].port[p];
        cell = static_cast<int16_t>((cell + 1 + code(rng) % 7) % 8);
        const std::vector<std::string> x = lines_of(config_to_text(a)),
                                       y = lines_of(config_to_text(b));
        ASSERT_EQ(x.size(), y.size());
        int changed = 0;
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] != y[i]) {
                ++changed;
                char where[64];
                std::snprintf(where, sizeof where, "mode %d %-5s %-5s line %2d ", m,
                              c / 2 ? "chain" : "hub", c % 2 ? "mixed" : "voted", l);
                EXPECT_EQ(y[i].substr(0, std::strlen(where)), where);
            }
        EXPECT_EQ(changed, 1) << round;
    }
}

// Comments anywhere, blank lines, tabs and runs of blanks, CR LF line ends,
// table lines in any order and a last line without its line end all read
// the same.
TEST(ConfigText, ReaderTakesCommentsBlanksAnyOrderAndCrLf)
{
    std::mt19937 rng(3);
    const Configuration config = random_config(rng);
    std::vector<std::string> lines = lines_of(config_to_text(config));
    std::vector<std::string> table(lines.begin() + 7, lines.end());
    std::shuffle(table.begin(), table.end(), rng);
    std::string text = "# leading comment · with UTF-8\n\n  quorvex-config\t1   # the header\r\n";
    for (const std::string& l : table) {
        if (l.empty())
            continue;
        std::string t = l;
        for (char& ch : t)
            if (ch == ' ' && (rng() & 3) == 0)
                ch = '\t';
        text += "   " + t + "   # a note\r\n\n";
    }
    text.resize(text.size() - 3); // the last line without its line end
    Configuration back;
    ConfigTextError error;
    ASSERT_TRUE(config_from_text(text, back, error))
        << error.line << ":" << error.column << ": " << error.message;
    EXPECT_TRUE(same(back, config));
}

// Each bad text names the line and column where reading stopped (worked out
// by hand on the writer's layout: data lines start at line 8, the table line
// of mode 0, Hub and Voted, line 0; its tokens start in columns 1, 6, 8, 14,
// 20, 26, 28, 32 and the routes in 38, 44, 50 and 56), and nothing is read.
TEST(ConfigText, BadTextsNameLineAndColumn)
{
    Configuration fresh;
    INIT_CONFIG(fresh);
    const std::vector<std::string> base = lines_of(config_to_text(fresh));
    ASSERT_EQ(base[7], "mode 0 hub   voted line  0 cor ....  off   off   off   off");
    const std::string& row0 = base[7];

    struct Bad {
        const char* what;
        size_t line_no;      // 1-based line to replace; 0 = whole text below
        std::string replace; // the new line (or the whole text); "\x7F" = delete the line
        size_t line, column;
        const char* message;
    };
    const std::string del = "\x7F";
    const Bad cases[] = {
        {"wrong header word", 1, "quorvex-conf 1", 1, 1,
         "expected the header 'quorvex-config 1', found 'quorvex-conf'"},
        {"unknown version", 1, "quorvex-config 2", 1, 16,
         "format version 2 is not known (this quorvex reads version 1)"},
        {"version not a number", 1, "quorvex-config one", 1, 16, "'one' is not a format version"},
        {"header without version", 1, "quorvex-config", 1, 15, "lacks its format version"},
        {"header with more", 1, "quorvex-config 1 extra", 1, 18,
         "unexpected 'extra' after the header"},
        {"no header", 1, del, 7, 1, "expected the header 'quorvex-config 1', found 'mode'"},
        {"second header", 7, "quorvex-config 1", 7, 1, "a second header (the header is on line 1)"},
        {"unknown first word", 8, "Mode" + row0.substr(4), 8, 1,
         "unknown word 'Mode' (a table line starts with 'mode')"},
        {"mode out of range", 8, "mode 8" + row0.substr(6), 8, 6, "mode '8' is not one of 0..7"},
        {"mode with a leading zero", 8, "mode 00" + row0.substr(6), 8, 6,
         "mode '00' is not one of 0..7"},
        {"unknown linking", 8, "mode 0 hubb" + row0.substr(10), 8, 8,
         "unknown linking 'hubb' (hub or chain)"},
        {"unknown audio", 8, row0.substr(0, 13) + "vote " + row0.substr(18), 8, 14,
         "unknown audio 'vote' (voted or mixed)"},
        {"word line misspelt", 8, row0.substr(0, 19) + "lime" + row0.substr(23), 8, 20,
         "expected 'line', found 'lime'"},
        {"line out of range", 8, row0.substr(0, 24) + "16" + row0.substr(26), 8, 25,
         "line '16' is not one of 0..15"},
        {"word cor missing", 8, row0.substr(0, 27) + "COR" + row0.substr(30), 8, 28,
         "expected 'cor', found 'COR'"},
        {"COR pattern of other marks", 8, row0.substr(0, 31) + "x.y." + row0.substr(35), 8, 32,
         "COR pattern 'x.y.' is not four marks"},
        {"COR pattern too short", 8, row0.substr(0, 31) + "... " + row0.substr(35), 8, 32,
         "COR pattern '...' is not four marks"},
        {"COR pattern of another line", 8, row0.substr(0, 31) + "x..x" + row0.substr(35), 8, 32,
         "COR pattern 'x..x' is that of line 9, not of line 0 (....)"},
        {"unknown route", 8, row0.substr(0, 43) + "lnk1 " + row0.substr(48), 8, 44,
         "unknown route 'lnk1' for port 1"},
        {"screen's dot for off", 8, row0.substr(0, 49) + ".  " + row0.substr(52), 8, 50,
         "unknown route '.' for port 2"},
        {"route of another case", 8, row0.substr(0, 37) + "OFF" + row0.substr(40), 8, 38,
         "unknown route 'OFF' for port 0"},
        {"err of a code 0..7", 8, row0.substr(0, 49) + "err=3" + row0.substr(52), 8, 50,
         "code 3 is a route of its own: write 'link3', not 'err=3'"},
        {"err beyond 16 bits", 8, row0.substr(0, 55) + "err=40000", 8, 60,
         "code 40000 in 'err=40000' does not fit in 16 bits (-32768..32767)"},
        {"err not a number", 8, row0.substr(0, 37) + "err=x1" + row0.substr(40), 8, 42,
         "'x1' in 'err=x1' is not a whole number"},
        {"err with a leading zero", 8, row0.substr(0, 55) + "err=09", 8, 60,
         "'09' in 'err=09' is not a whole number"},
        {"one word too many", 8, row0 + " off", 8, 60,
         "unexpected 'off' after the route of port 3"},
        {"line ends early", 8, row0.substr(0, 52), 8, 53,
         "the line ends early: the route of port 3 is missing"},
        {"only the mode", 8, "mode 0", 8, 7, "the line ends early: the linking (hub or chain)"},
        {"a table line twice", 9, row0, 9, 1,
         "mode 0, hub voted, line 0 is given twice (first on line 8)"},
        {"a table line missing", 9, del, 550, 1, "mode 0, hub voted, line 1 is missing"},
        {"the last table missing", 0, join(std::vector<std::string>(base.begin(), base.end() - 17)),
         534, 1, "mode 7, chain mixed, line 0 is missing (and 15 more table lines)"},
        {"control character", 8, "mo\x01" + row0.substr(3), 8, 3, "control character 0x01"},
        {"control character in a comment", 2, "# a\x1b[31m", 2, 4, "control character 0x1B"},
        {"carriage return inside a line", 8, "mode 0\r" + row0.substr(6), 8, 7,
         "a carriage return inside a line"},
        {"UTF-8 outside a comment", 8, row0.substr(0, 31) + "\xC2\xB7..." + row0.substr(35), 8, 32,
         "byte 0xC2 outside ASCII (only comments may hold other characters)"},
        {"empty text", 0, "", 1, 1, "the file is empty"},
        {"only comments", 0, "# nothing here\n\n", 3, 1,
         "no header 'quorvex-config 1' (only comments and blank lines)"},
        {"header alone", 0, "quorvex-config 1", 1, 17, "mode 0, hub voted, line 0 is missing"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        if (c.line_no == 0) {
            text = c.replace;
        } else {
            std::vector<std::string> lines = base;
            if (c.replace == del)
                lines.erase(lines.begin() + static_cast<long>(c.line_no - 1));
            else
                lines[c.line_no - 1] = c.replace;
            text = join(lines);
        }
        Configuration config;
        INIT_CONFIG(config);
        config.table[0][0].line[0].port[0] = 3; // must stay as it is
        ConfigTextError error;
        EXPECT_FALSE(config_from_text(text, config, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
        EXPECT_EQ(config.table[0][0].line[0].port[0], 3);
        EXPECT_EQ(config.table[0][0].line[1].port[0], AUDIO_OFF);
    }
}

// A line with too few or too many words is still read word by word: the
// fault named is its first wrong word, and the length counts only when every
// word there is right. The columns are counted by hand on each line (a word
// starts after the previous word and one blank).
TEST(ConfigText, FirstWrongWordOfALineOfAnyLength)
{
    Configuration fresh;
    INIT_CONFIG(fresh);
    const std::vector<std::string> base = lines_of(config_to_text(fresh));
    const std::string& row0 = base[7];
    ASSERT_EQ(row0, "mode 0 hub   voted line  0 cor ....  off   off   off   off");
    struct Bad {
        std::string line;
        size_t column;
        const char* message;
    };
    const Bad cases[] = {
        // 11 words: mode 1, 9 at 6.
        {"mode 9 hub voted line 10 cor x.x. main main main", 6, "mode '9' is not one of 0..7"},
        // 13 words: mode at 1, 9 at 6.
        {"mode 9 hub voted line 0 cor .... off off off off off", 6, "mode '9' is not one of 0..7"},
        // 5 words: hubb at 8.
        {"mode 0 hubb voted line", 8, "unknown linking 'hubb' (hub or chain)"},
        // 4 words: chain at 8, mixd at 14.
        {"mode 0 chain mixd", 14, "unknown audio 'mixd' (voted or mixed)"},
        // 5 words: voted at 12, lime at 18.
        {"mode 0 hub voted lime", 18, "expected 'line', found 'lime'"},
        // 7 words: line at 18, 16 at 23.
        {"mode 0 hub voted line 16 cor", 23, "line '16' is not one of 0..15"},
        // 8 words: 0 at 23, cor at 25, x... at 29.
        {"mode 0 hub voted line 0 cor x...", 29,
         "COR pattern 'x...' is that of line 8, not of line 0 (....)"},
        // 10 words: .... at 29, off at 34, lnk2 at 38.
        {"mode 0 hub voted line 0 cor .... off lnk2", 38, "unknown route 'lnk2' for port 1"},
        // 13 words, the route of port 1 (column 44 of the writer's layout) wrong.
        {row0.substr(0, 43) + "lnk1 " + row0.substr(48) + " extra", 44,
         "unknown route 'lnk1' for port 1"},
        // 14 words, all right up to the route of port 3: the first extra one,
        // off at 34, 38, 42, 46, then 50.
        {"mode 0 hub voted line 0 cor .... off off off off mix ext", 50,
         "unexpected 'mix' after the route of port 3"},
        // 10 words, all right: the end of the line (40 bytes) is the place.
        {"mode 0 hub voted line 0 cor .... off off", 41,
         "the line ends early: the route of port 2 is missing"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> lines = base;
        lines[7] = c.line;
        Configuration config;
        ConfigTextError error;
        EXPECT_FALSE(config_from_text(join(lines), config, error));
        EXPECT_EQ(error.line, 8u);
        EXPECT_EQ(error.column, c.column);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

// Whole numbers only as they are written: no sign on zero, no leading zero,
// no plus; and a carriage return that no line feed follows (in the last line
// of a text without a final line end, also as its last byte) is a character
// of that line, refused at its place like any other.
TEST(ConfigText, ErrCodesAndCarriageReturnsOfTheLastLine)
{
    Configuration fresh;
    INIT_CONFIG(fresh);
    std::vector<std::string> base = lines_of(config_to_text(fresh));
    ASSERT_EQ(base.size(), 550u);
    const std::string last = base.back();
    ASSERT_EQ(last, "mode 7 chain mixed line 15 cor xxxx  off   off   off   off");
    struct Bad {
        const char* what;
        std::string text;
        size_t line, column;
        const char* message;
    };
    std::vector<std::string> lines = base;
    const auto with_last = [&](const std::string& l, bool line_end) {
        lines.back() = l;
        std::string text = join(lines);
        if (!line_end)
            text.pop_back();
        return text;
    };
    const Bad cases[] = {
        {"err=-0", with_last(last.substr(0, 55) + "err=-0", true), 550, 60,
         "'-0' in 'err=-0' is not a whole number"},
        {"err=+9", with_last(last.substr(0, 55) + "err=+9", true), 550, 60,
         "'+9' in 'err=+9' is not a whole number"},
        {"err=-09", with_last(last.substr(0, 55) + "err=-09", true), 550, 60,
         "'-09' in 'err=-09' is not a whole number"},
        {"err=", with_last(last.substr(0, 55) + "err=", true), 550, 60,
         "'' in 'err=' is not a whole number"},
        {"CR as the last byte", with_last(last + "\r", false), 550, 59,
         "a carriage return inside a line"},
        {"CR inside the last line", with_last("mode 7 chain\r" + last.substr(12), false), 550, 13,
         "a carriage return inside a line"},
        {"CR CR LF", with_last(last + "\r\r", true), 550, 59, "a carriage return inside a line"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        Configuration config;
        ConfigTextError error;
        EXPECT_FALSE(config_from_text(c.text, config, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
    // The same last line with CR LF, or without any line end, is read.
    for (const std::string& text : {with_last(last + "\r", true), with_last(last, false)}) {
        Configuration config;
        ConfigTextError error;
        EXPECT_TRUE(config_from_text(text, config, error)) << error.message;
    }
    // The lowest code is written and read back as itself.
    Configuration low = fresh;
    low.table[7][3].line[15].port[3] = -32768;
    Configuration back;
    ConfigTextError error;
    const std::string text = config_to_text(low);
    EXPECT_NE(text.find("line 15 cor xxxx  off   off   off   err=-32768"), std::string::npos);
    ASSERT_TRUE(config_from_text(text, back, error)) << error.message;
    EXPECT_TRUE(same(back, low));
}

TEST(ConfigText, ContentTellsFileFromText)
{
    Configuration fresh;
    INIT_CONFIG(fresh);
    const std::string text = config_to_text(fresh);
    struct Case {
        const char* what;
        std::string content;
        ConfigContent kind;
    };
    const Case cases[] = {
        {"a configuration file", std::string(4096, '\x07'), ConfigContent::file},
        {"4096 bytes of text", std::string(4096, 'a'), ConfigContent::file},
        {"4096 bytes starting with the header", "quorvex-config 1\n" + std::string(4079, '#'),
         ConfigContent::file},
        {"the text form", text, ConfigContent::text},
        {"header after comments", "# x\n\n  quorvex-config 1\n", ConfigContent::text},
        {"header, then a NUL", "quorvex-config 1\n\0"s, ConfigContent::text},
        {"text without a header", "hello\n", ConfigContent::text},
        {"a short binary file", std::string(4095, '\0'), ConfigContent::neither},
        {"a long binary file", std::string(4097, '\0'), ConfigContent::neither},
        {"empty", "", ConfigContent::neither},
    };
    for (const Case& c : cases)
        EXPECT_EQ(config_content_kind(c.content), c.kind) << c.what;
}
