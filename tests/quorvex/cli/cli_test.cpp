// The command-line tools: round trips between configurations and EPROM pairs,
// the editor's own writer against compile, the text of dump and diff, and a
// table of bad inputs per tool with the message and status each gets.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "quorvex/cli/cli.h"
#include "quorvex/screens/eprom_files.h"
#include "quorvex/model/configuration.h"
#include "quorvex/model/eprom.h"
#include "quorvex/base/options.h"
#include "support/console_fixture.h"
#include "support/reference_eprom.h"
#include "quorvex/cli/cli_fixture.h"
#include "support/fault_calls.h"

using namespace qv;

using namespace clitest;

// Most tests call cli_main in this process through quorvex(), which returns the exit status and
// the captured standard output and standard error, and then compare those and the files left in
// the test's directory. Expected image bytes come from image(), so an encoding error in the tool
// can not hide by agreeing with itself. Configurations start from INIT_CONFIG or a fixed-seed
// random generator, which keeps a failure repeatable. Write and open faults are set just before
// the run they concern and cleared afterwards. Two tests near the end start the built program
// through the shell instead, to see real exit statuses and a real standard output.
TEST_F(CliTest, HelpAndVersion)
{
    const CliRun version = quorvex({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quorvex 1.10\n"
                           "Copyright (C) The Quorvex Mode Editor authors\n"
                           "License: MIT (see the LICENSE file)\n");
    // An empty standard error shows that the version text is a normal answer, not a diagnostic;
    // the full-disk test further down relies on it going to standard output.
    EXPECT_EQ(version.err, "");
    const CliRun help = quorvex({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"Usage: quorvex", "quorvex compile NAME.CFG", "quorvex decode",
                             "quorvex verify NAME.CFG IMAGE1 IMAGE2", "--format bin|ihex|srec",
                             "quorvex dump", "quorvex diff A.CFG B.CFG", "Exit status"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    // The search starts at size - 2 to step over the final newline, so it finds the newline before
    // the last line; adding 1 gives that line's first character. For "a\nb\n" the size is 4, the
    // search from index 2 finds index 1, and the substring from 2 is "b\n".
    EXPECT_EQ(help.out.substr(help.out.rfind('\n', help.out.size() - 2) + 1),
              "Report problems with quorvex on the project's issue tracker.\n");
    // --help and --version anywhere after a command answer at once.
    for (const char* tool : {"compile", "decode", "dump", "diff", "verify"}) {
        SCOPED_TRACE(tool);
        // X.CFG is never created, so a status of 0 also shows that --help is answered before the
        // file is opened or missing operands are counted.
        const CliRun h = quorvex({tool, "X.CFG", "--help"});
        EXPECT_EQ(h.status, 0);
        EXPECT_EQ(h.out, help.out);
        const CliRun v = quorvex({tool, "--version"});
        EXPECT_EQ(v.status, 0);
        EXPECT_EQ(v.out, version.out);
    }
    EXPECT_EQ(quorvex({"-h"}).out, help.out);
}

// A wrong command: one "quorvex: " before the message, then the usage of
// every command in lines of at most 80 columns, the same lines as --help's.
TEST_F(CliTest, UnknownCommandGivesTheUsageIn80Columns)
{
    // The whole text is spelled out because the error output below is compared for equality, so a
    // command or option added to the usage must be added here too. It ends with the "Try" line,
    // which the comparison with --help cuts off again.
    const char* const usage =
        "Usage: quorvex compile NAME.CFG [--options FILE | --levels LHHL] [--out BASE]\n"
        "                       [--format bin|ihex|srec]\n"
        "       quorvex verify NAME.CFG IMAGE1 IMAGE2 [--options FILE | --levels LHHL]\n"
        "       quorvex decode IMAGE1 IMAGE2 [--options FILE | --levels LHHL]\n"
        "                      [--out NAME.CFG] [--force]\n"
        "       quorvex dump NAME.CFG [--mode N] [--linking hub|chain]\n"
        "                    [--audio voted|mixed]\n"
        "       quorvex diff A.CFG B.CFG\n"
        "       quorvex export NAME.CFG [--out FILE]\n"
        "       quorvex import FILE [--out NAME.CFG] [--force]\n"
        "       quorvex report NAME.CFG [--options FILE] [--out FILE.html]\n"
        "       quorvex --help | --version\n"
        "Try 'quorvex --help' for more information.\n";
    CliRun r = quorvex({"frobnicate"});
    EXPECT_EQ(r.status, 2);
    // Equality of the whole of standard error, rather than a search, proves that nothing comes
    // before the message, between it and the usage, or after the usage.
    EXPECT_EQ(r.err, std::string("quorvex: unknown command 'frobnicate'\n") + usage);
    r = quorvex({"-x"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("quorvex: unknown option '-x'\n") + usage);
    const CliRun help = quorvex({"--help"});
    // Help puts its first command on a line of its own under "Usage: quorvex", while the error
    // usage has it on the "Usage:" line. This check pins the start that differs; the next one
    // compares the rest.
    EXPECT_EQ(help.out.find(std::string("Usage: quorvex\n       quorvex compile NAME.CFG")), 0u);
    // Index 22 is just past "Usage: quorvex compile" (7 + 7 + 1 + 7 characters), so the piece
    // starts at the space before NAME.CFG and runs up to "Try". That leaves out the beginning and
    // the end, where the two texts differ, and asks for the rest of the usage as one unbroken
    // block of the help.
    EXPECT_NE(help.out.find(std::string(usage).substr(22, std::string(usage).find("Try") - 22)),
              std::string::npos)
        << help.out;
    // Walks the help line by line: `at` is the start of a line, `end` its newline, and the next
    // line starts at end + 1. The newline is not counted, so a line of exactly 80 characters
    // passes. The walk counts on the text ending in a newline.
    for (size_t at = 0, end; at < help.out.size(); at = end + 1) {
        end = help.out.find('\n', at);
        EXPECT_LE(end - at, 80u) << help.out.substr(at, end - at);
    }
}

// The man page: its sections in the order of man-pages(7), and the NAME line
// (what whatis and apropos show) never broken inside a word, at any width a
// terminal may give man.
TEST_F(CliTest, ManPageSectionsInOrderAndNameLineWhole)
{
    const std::string page = std::string(QV_SOURCE_DIR) + "/doc/quorvex.1";
    std::vector<std::string> sections;
    {
        std::ifstream in(page);
        // A heading is taken as whatever follows ".SH " up to the end of the line, so the page
        // must write names of two words without quotes, as in .SH EXIT STATUS, to match the list
        // below.
        for (std::string line; std::getline(in, line);)
            if (line.rfind(".SH ", 0) == 0)
                sections.push_back(line.substr(4));
    }
    const std::vector<std::string> order = {
        "NAME",  "SYNOPSIS", "DESCRIPTION", "OPTIONS",        "EXIT STATUS", "ENVIRONMENT",
        "FILES", "EXAMPLES", "AUTHORS",     "REPORTING BUGS", "COPYRIGHT",   "SEE ALSO"};
    // Matches the expected names as a subsequence: `next` moves on when the section it waits for
    // turns up, and other sections in between are passed over. If FILES came before ENVIRONMENT,
    // `next` would pass ENVIRONMENT, then wait for FILES until the end and stay below the size.
    size_t next = 0;
    for (const std::string& s : sections)
        if (next < order.size() && s == order[next])
            ++next;
    // On failure `next` is the index of the first section not found in its place, which the
    // message names. The conditional keeps the index inside the list.
    EXPECT_EQ(next, order.size()) << "out of order at " << order[next < order.size() ? next : 0];

    // The shell's own lookup tells whether groff can be run. system() returns a wait status, not
    // an exit code, hence the two macros that take it apart.
    const int raw = std::system("command -v groff >/dev/null 2>&1");
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
        const char* ci = std::getenv("CI");
        // A skipped test is easily overlooked, so with CI set to "true" a missing groff fails the
        // test, while on a developer's machine it just skips the rendering. The section order
        // above has been checked by then in both cases.
        if (ci && std::string(ci) == "true")
            FAIL() << "groff is not installed, and CI must run this test";
        GTEST_SKIP() << "groff is not installed (apt-get install groff-base): the man page is not "
                        "set";
    }
    // Gives 21 widths: 40, 43 and so on up to 100. Each moves the line breaks to other words, so a
    // word that may be hyphenated gets many chances to land at the end of a line.
    for (int width = 40; width <= 100; width += 3) {
        SCOPED_TRACE(width);
        // The letters after -P go to the terminal output driver and turn off colour escapes, bold,
        // overstriking and underlining. Without them the headings would carry control characters
        // and the searches for "\nNAME\n" below would fail. LL sets the line length, and the
        // quotes keep a source path with spaces in one piece.
        ASSERT_EQ(std::system(("groff -man -Tutf8 -P-cbou -rLL=" + std::to_string(width) + "n '" +
                               page + "' >man.txt 2>man.err")
                                  .c_str()),
                  0)
            << dir.read_file("man.err");
        const std::string text = dir.read_file("man.txt");
        // Asking for the newlines on both sides finds the headings on lines of their own, not the
        // same words inside running text.
        const size_t from = text.find("\nNAME\n"), to = text.find("\nSYNOPSIS\n");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
        std::string words;
        // 6 is the length of "\nNAME\n", so the piece begins right after the heading and ends
        // before the newline that precedes SYNOPSIS.
        std::istringstream in(text.substr(from + 6, to - from - 6));
        // Splitting at white space and joining with single spaces undoes indentation and breaks
        // between words, which are allowed. A word broken in two stays in two pieces with a space
        // between them, so the comparison below fails.
        for (std::string w; in >> w;)
            words += (words.empty() ? "" : " ") + w;
        EXPECT_EQ(words,
                  "quorvex - Mode Editor of the Tarnwick Quorvex four-port radio link controller");
    }
}

// compile then decode gives back the configuration; decode then compile gives
// back the images - with the PTT levels from a file and read off the images.
TEST_F(CliTest, RoundTripsOfRandomConfigurations)
{
    // The fixed seed gives the same configurations and levels on every run with the same library,
    // so a failing round number can be run again.
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> level(0, 1);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const Configuration config = random_config(rng);
        int16_t ptt[PORTS];
        for (auto& p : ptt)
            p = static_cast<int16_t>(level(rng));
        dir.write_file("SITE.CFG", config_bytes(config));
        // The name is deliberately not OPTIONS.DEF, the one the tools look for by themselves. The
        // decode without --options further down therefore finds no such file and has to read the
        // levels off the images.
        dir.write_file("LEVELS.DEF", options_bytes(ptt));

        CliRun r = quorvex({"compile", "SITE.CFG", "--options", "LEVELS.DEF"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Standard output stays empty even on success: the "wrote" line and the levels are looked
        // for on standard error.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("quorvex: wrote SITE.PR1 and SITE.PR2\n"), std::string::npos);
        // Both files are compared with the reference encoder before they are decoded. A round trip
        // alone would also pass if compile and decode shared the same mistake.
        EXPECT_EQ(dir.read_file("SITE.PR1"), image(config, ptt, 1));
        EXPECT_EQ(dir.read_file("SITE.PR2"), image(config, ptt, 2));

        r = quorvex(
            {"decode", "SITE.PR1", "SITE.PR2", "--options", "LEVELS.DEF", "--out", "BACK.CFG"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Compared as file bytes, so each of the 4096 bytes of the configuration must survive, not
        // just the codes that a dump would show.
        EXPECT_EQ(dir.read_file("BACK.CFG"), config_bytes(config));

        // Without --options the levels come from the images.
        r = quorvex({"decode", "SITE.PR1", "SITE.PR2", "--out", "INFER.CFG"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read_file("INFER.CFG"), config_bytes(config));
        for (int p = 0; p < PORTS; ++p) {
            // Every port must be reported with its own level and its source. With levels {1, 0, 0,
            // 1}, for example, the texts sought are "port 0 High (from the images)", "port 1 Low
            // (from the images)" and so on.
            const std::string told =
                "port " + std::to_string(p) + (ptt[p] ? " High" : " Low") + " (from the images)";
            EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }

        // decode then compile: the same images.
        const std::string first = dir.read_file("SITE.PR1"), second = dir.read_file("SITE.PR2");
        // A new base name keeps SITE.PR1 and SITE.PR2 out of the way, so the files compared below
        // can not be left over from the first compile.
        r = quorvex({"compile", "INFER.CFG", "--options", "LEVELS.DEF", "--out", "AGAIN"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read_file("AGAIN.PR1"), first);
        EXPECT_EQ(dir.read_file("AGAIN.PR2"), second);
        // decode does not replace an existing file without --force, so these two must go before
        // the next round. The images may stay, since compile overwrites its targets.
        for (const char* name : {"BACK.CFG", "INFER.CFG"})
            std::remove(name);
    }
}

// Levels read off the images that differ from OPTIONS.DEF here are decoded as
// read, with a warning that compile would need them.
TEST_F(CliTest, DecodeWarnsWhenOptionsFileHoldsOtherLevels)
{
    Configuration config;
    INIT_CONFIG(config);
    for (auto& mode : config.table)
        for (auto& table : mode)
            for (auto& line : table.line)
                for (auto& code : line.port)
                    code = AUDIO_LINK1; // field 1: keyed, so every level is told
    const int16_t low[PORTS] = {0, 0, 0, 0}, high[PORTS] = {1, 1, 1, 1};
    // The images are made for Low on every port while OPTIONS.DEF says High, so the two sources
    // disagree on all four ports.
    dir.write_file("P.PR1", image(config, low, 1));
    dir.write_file("P.PR2", image(config, low, 2));
    dir.write_file("OPTIONS.DEF", options_bytes(high));
    const CliRun r = quorvex({"decode", "P.PR1", "P.PR2"});
    // The disagreement is a warning and not an error: the images are consistent in themselves, so
    // the status stays 0 and the file is written.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("quorvex: OPTIONS.DEF here holds other PTT levels: compile with "
                         "--options and these levels to get the same images back\n"),
              std::string::npos)
        << r.err;
    // Without --out the name comes from the first image, P.PR1 to P.CFG. The content proves that
    // Low was used: read as High, the same PTT bits would mean field 1 not keyed, for which there
    // is no code.
    EXPECT_EQ(dir.read_file("P.CFG"), config_bytes(config));
}

// A port whose fields are all 0 does not tell its level: decode takes it from
// OPTIONS.DEF; without one it writes nothing and names the ports, and --force
// writes with Low (status 1). Compiling with the level used gives the same
// images.
TEST_F(CliTest, DecodeThenCompileWhereTheImagesDoNotTell)
{
    std::mt19937 rng(99);
    const int16_t high[PORTS] = {1, 1, 1, 1};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Round 0 uses the empty configuration, where none of the four ports tells its level. The
        // later rounds use random codes, so ports 0 and 1 tell theirs and just ports 2 and 3 stay
        // open.
        Configuration config = round == 0 ? Configuration{} : random_config(rng);
        if (round == 0)
            INIT_CONFIG(config);
        // Ports 2 and 3 only ever carry code 0 or off.
        for (auto& mode : config.table)
            for (auto& table : mode)
                for (auto& line : table.line)
                    for (int p = 2; p < PORTS; ++p)
                        line.port[p] = line.port[p] < 4 ? AUDIO_MAIN : AUDIO_OFF;
        // AUDIO_MAIN and AUDIO_OFF both give audio field 0 and differ in the PTT bit alone. With
        // the other level the same bits read as the other code, so both levels are possible and
        // the images can not decide between them.
        dir.write_file("P.PR1", image(config, high, 1));
        dir.write_file("P.PR2", image(config, high, 2));
        // Odd rounds have an OPTIONS.DEF and even rounds do not, so rounds 0 and 2 take the
        // refusal path and rounds 1 and 3 the path that completes.
        const bool with_options_file = round % 2 == 1;
        if (with_options_file)
            dir.write_file("OPTIONS.DEF", options_bytes(high));
        else
            std::remove("OPTIONS.DEF");
        // Removes the result of the round before, which would otherwise make decode refuse to
        // write and would spoil the check that no file appears.
        std::remove("P.CFG");
        CliRun r = quorvex({"decode", "P.PR1", "P.PR2"});
        if (with_options_file) {
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("port 3 High (the images do not tell; from OPTIONS.DEF)"),
                      std::string::npos)
                << r.err;
        } else {
            EXPECT_EQ(r.status, 1);
            // The list must name exactly the undecided ports: all four for the empty
            // configuration, and 2 and 3 when the random codes on ports 0 and 1 settle those.
            EXPECT_NE(r.err.find(std::string("quorvex: P.PR1 and P.PR2: the images do not tell "
                                             "the PTT level of ports ") +
                                 (round == 0 ? "0, 1, 2, 3" : "2, 3") + " - pass --options FILE"),
                      std::string::npos)
                << r.err;
            EXPECT_FALSE(dir.exists("P.CFG"));
            r = quorvex({"decode", "P.PR1", "P.PR2", "--force"});
            // --force makes decode write the file, but the status stays 1, so a script can still
            // see that a level was assumed.
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("port 3 Low (the images do not tell; Low used)"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("(--force: Low used)"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("quorvex: wrote P.CFG"), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.out, "");
        if (with_options_file) {
            // The original comes back just where OPTIONS.DEF supplied the true level High. In the
            // forced rounds Low was used, so on the undecided ports main and off are exchanged in
            // P.CFG, and it is the recompiled images below that must match.
            EXPECT_EQ(dir.read_file("P.CFG"), config_bytes(config));
        }
        // Rebuilds the levels that decode used. Ports 0 and 1 are High when the images told them
        // and Low in round 0; ports 2 and 3 are High with OPTIONS.DEF and Low under --force. Round
        // 2 thus gives {1, 1, 0, 0} and round 0 gives {0, 0, 0, 0}.
        const int16_t assumed[PORTS] = {
            static_cast<int16_t>(round == 0 ? 0 : 1), static_cast<int16_t>(round == 0 ? 0 : 1),
            static_cast<int16_t>(with_options_file), static_cast<int16_t>(with_options_file)};
        dir.write_file("USED.DEF", options_bytes(assumed));
        r = quorvex({"compile", "P.CFG", "--options", "USED.DEF", "--out", "Q"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The level and the codes were changed together, so the two changes cancel out and the
        // bytes are equal even when the assumed level was not the one the images were made with.
        EXPECT_EQ(dir.read_file("Q.PR1"), dir.read_file("P.PR1"));
        EXPECT_EQ(dir.read_file("Q.PR2"), dir.read_file("P.PR2"));
    }
}

// Contradictory PTT bits as many for High as for Low decide nothing: the
// port is one the images do not tell, its level taken from OPTIONS.DEF here
// or, without one, named and (under --force) Low; never High by a tie. The
// pair is still refused without --force, as for every contradiction.
TEST_F(CliTest, DecodeTieOfContradictoryLevelsDecidesNothing)
{
    Configuration good;
    INIT_CONFIG(good);
    const int16_t low[PORTS] = {0, 0, 0, 0}, high[PORTS] = {1, 1, 1, 1};
    // The empty configuration at Low gives images of zeros, so the three bytes set below are the
    // only elements that say anything about a level, one vote for each side.
    std::string pr1 = image(good, low, 1), pr2 = image(good, low, 2);
    pr1[0xFFF] = 0x01; // port 0 field 1, PTT bit 0: needs High
    pr1[0xFFE] = 0x01;
    pr2[0xFFE] = 0x10; // port 0 field 1, PTT bit 1: needs Low
    dir.write_file("T.PR1", pr1);
    dir.write_file("T.PR2", pr2);
    // The four combinations of an OPTIONS.DEF that says High and --force. `level` is the text
    // about port 0 expected on standard error; a null `level` or `bad_address` means that the text
    // is not checked in that case.
    const struct {
        bool options_file, force;
        const char* level;
        const char* bad_address; // the element that level leaves without a code
    } cases[] = {
        {false, false, nullptr, nullptr},
        {false, true, "port 0 Low (as many elements tell High as Low; Low used)", "0xFFF"},
        {true, false, "port 0 High (as many elements tell High as Low; from OPTIONS.DEF)", nullptr},
        {true, true, "port 0 High (as many elements tell High as Low; from OPTIONS.DEF)", "0xFFE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options_file ? "OPTIONS.DEF High" : "no OPTIONS.DEF") +
                     (c.force ? ", --force" : ""));
        if (c.options_file)
            dir.write_file("OPTIONS.DEF", options_bytes(high));
        else
            std::remove("OPTIONS.DEF");
        std::remove("T.CFG");
        std::vector<std::string> args{"decode", "T.PR1", "T.PR2"};
        if (c.force)
            args.push_back("--force");
        const CliRun r = quorvex(args);
        // The status is 1 in all four cases: neither a level from OPTIONS.DEF nor --force removes
        // the contradiction itself.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("the PTT bits of port 0 contradict each other"), std::string::npos)
            << r.err;
        if (c.level) {
            EXPECT_NE(r.err.find(c.level), std::string::npos) << r.err;
        }
        // This wording belongs to a level chosen by majority. With one element on each side there
        // is none, so it must not appear.
        EXPECT_EQ(r.err.find("contradictory, the most told"), std::string::npos) << r.err;
        // Compares two truth values, so the message must be there without OPTIONS.DEF and must be
        // absent with it. Port 0 is listed along with the ports that hold nothing but field 0,
        // which shows that a tie counts as not told.
        EXPECT_EQ(r.err.find("quorvex: T.PR1 and T.PR2: the images do not tell the PTT level of "
                             "ports 0, 1, 2, 3 - pass --options FILE") != std::string::npos,
                  !c.options_file)
            << r.err;
        // Whichever level is used, one of the two elements reads as field 1 not keyed. At Low that
        // is 0xFFF, whose PTT bit is 0; at High it is 0xFFE, whose PTT bit is 1.
        if (c.bad_address) {
            EXPECT_NE(r.err.find(std::string("address ") + c.bad_address), std::string::npos)
                << r.err;
        }
        // --force alone decides whether the file appears; having OPTIONS.DEF is not enough while
        // the bits contradict each other.
        EXPECT_EQ(dir.exists("T.CFG"), c.force);
    }
}

// The editor's writer needs the console set-up of ConsoleDirTest, which CliTest does not have. The
// directory is reached through a pointer here, hence dir-> in the test below.
class CliEditorTest : public ConsoleDirTest {};

// compile writes the same bytes under the same names as the editor's writer.
TEST_F(CliEditorTest, CompileEqualsTheEditorsWriter)
{
    std::mt19937 rng(5);
    struct Case {
        const char* config_name;
        const char *first, *second;
    };
    // The names cover how the output base is formed: a plain name, a base of nine characters cut
    // to eight, and an extension other than .CFG, which is dropped just the same.
    const Case cases[] = {{"UNNAMED.CFG", "UNNAMED.PR1", "UNNAMED.PR2"},
                          {"LONGNAME9.CFG", "LONGNAME.PR1", "LONGNAME.PR2"},
                          {"REP1.BAK", "REP1.PR1", "REP1.PR2"}};
    // OPTIONS is a global that the editor's writer reads its PTT levels from. It is changed for
    // every name and put back at the end, so that later tests in this process do not see these
    // values.
    const OptionSet saved = OPTIONS;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config_name);
        const Configuration config = random_config(rng);
        // Alternating levels show up an exchange of ports or a single level used for all four,
        // which equal levels would hide.
        const int16_t ptt[PORTS] = {1, 0, 1, 0};
        OPTIONS = OptionSet{{ptt[0], ptt[1], ptt[2], ptt[3]}, 1, 0};
        WRITE_EPROM_FILES(c.config_name, config);
        const std::string first = dir->read_file(c.first), second = dir->read_file(c.second);
        EXPECT_EQ(first, image(config, ptt, 1));
        EXPECT_EQ(second, image(config, ptt, 2));
        // The editor's files have been read into memory by now. Removing them ensures that the
        // files compared below were written by compile.
        std::remove(c.first);
        std::remove(c.second);

        dir->write_file(c.config_name, config_bytes(config));
        // Hands compile the same settings through OPTIONS.DEF that the editor's writer took from
        // the global, with no option on the command line.
        dir->write_file("OPTIONS.DEF", options_bytes(ptt, 1, 0));
        const CliRun r = quorvex({"compile", c.config_name});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir->read_file(c.first), first);
        EXPECT_EQ(dir->read_file(c.second), second);
    }
    OPTIONS = saved;
}

// When the second file cannot be written, the first is put back as it was.
TEST_F(CliTest, CompileNeverLeavesAMismatchedPair)
{
    Configuration config;
    INIT_CONFIG(config);
    dir.write_file("A.CFG", config_bytes(config));
    // The options file is six 16-bit values: four PTT levels, linking and audio. Twelve zero bytes
    // therefore mean Low on every port, in any byte order.
    dir.write_file("OPTIONS.DEF", std::string(12, '\0'));
    // The budget covers the 4096 bytes of the first image and runs out 100 bytes into the second,
    // so the failure comes when A.PR1 has already been produced.
    fault_fail_writes_after(4096 + 100);
    const CliRun r = quorvex({"compile", "A.CFG"});
    fault_fail_writes_after(-1);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("A.PR2"), std::string::npos) << r.err;
    // Neither file existed before, so putting things back as they were means that neither exists
    // now. A new A.PR1 without its partner would be the mismatched pair.
    EXPECT_FALSE(dir.exists("A.PR1"));
    EXPECT_FALSE(dir.exists("A.PR2"));
}

// Both targets are checked before either is touched; a write that fails on
// the second file puts the first back as it was, in every format.
TEST_F(CliTest, CompileKeepsBothOldFiles)
{
    Configuration config;
    INIT_CONFIG(config);
    dir.write_file("A.CFG", config_bytes(config));
    dir.write_file("OPTIONS.DEF", std::string(12, '\0'));
    dir.write_file("A.PR1", "old first image");
    ASSERT_EQ(mkdir("A.PR2", 0777), 0); // can not be replaced by a file
    CliRun r = quorvex({"compile", "A.CFG"});
    EXPECT_EQ(r.status, 1);
    // The directory in the place of A.PR2 has to be noticed before A.PR1 is replaced; the old
    // content checked below shows that the first target was not touched.
    EXPECT_NE(r.err.find("can not open A.PR2 for writing - no EPROM files written"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dir.read_file("A.PR1"), "old first image");

    // The extension picks the format: none for bin, .hex for ihex and .s19 for srec. It is added
    // after .PR1 or .PR2, as in B.PR1.hex.
    for (const char* ext : {"", ".hex", ".s19"}) {
        SCOPED_TRACE(ext);
        const std::string first = std::string("B.PR1") + ext, second = std::string("B.PR2") + ext;
        dir.write_file(first, "old first");
        dir.write_file(second, "old second");
        const std::string format = *ext == '\0' ? "bin" : ext[1] == 'h' ? "ihex" : "srec";
        // A budget a little over the first file: the second fails part-way.
        ASSERT_EQ(quorvex({"compile", "A.CFG", "--out", "C", "--format", format}).status, 0);
        // The text formats are longer than the 4096 bytes of the image, so the size is measured on
        // a complete compile under another base name rather than worked out. For bin the budget
        // becomes 4096 + 10 = 4106 bytes.
        const long first_size = static_cast<long>(dir.read_file(std::string("C.PR1") + ext).size());
        fault_fail_writes_after(first_size + 10);
        r = quorvex({"compile", "A.CFG", "--out", "B", "--format", format});
        // The fault has to be off before the next pass, which writes its own old files and the C
        // files again.
        fault_fail_writes_after(-1);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("error writing " + second + " - no EPROM files written"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(first + " and " + second + " left as they were"), std::string::npos)
            << r.err;
        // Comparing inside EXPECT_TRUE keeps a failure from printing a whole image or hex file
        // into the test log.
        EXPECT_TRUE(dir.read_file(first) == "old first");
        EXPECT_TRUE(dir.read_file(second) == "old second");
    }
}

// Dumps one table with known codes and compares the layout literally, then counts the tables that
// are printed with and without the selecting options. Spaces and column widths are part of the
// expected text, so a change of layout must be made here as well.
TEST_F(CliTest, DumpShowsTheModeScreenLayout)
{
    Configuration config;
    INIT_CONFIG(config);
    // Picks one code of each kind that the row can show: 0 is main and 4 is mix, both keyed; 7 is
    // off, shown as a dot, and 6 is mute, both not keyed. That gives the PTT columns x x . . in
    // the row checked below.
    const int16_t codes[PORTS] = {0, 4, 7, 6};
    std::memcpy(config.table[2][3].line[9].port, codes, sizeof codes);
    config.table[2][3].line[1].port[3] = 3;
    dir.write_file("SITE.CFG", config_bytes(config));
    // Mode 2 with chain and mixed selects table[2][3], the one filled above. "Mixed" with a
    // capital is accepted as well as the lower-case form in the usage.
    CliRun r =
        quorvex({"dump", "SITE.CFG", "--mode", "2", "--linking", "chain", "--audio", "Mixed"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string rule(79, '-');
    const std::string expected_top =
        rule + "\n  Configuration: SITE.CFG        Mode: 2      Audio: Mixed     Linking: Chain\n" +
        rule + "\n   Active COR Inputs      Audio Output Connected To     Active PTT Outputs\n" +
        "   +-0-+-1-+-2-+-3-+--+---0---+---1---+---2---+---3---+--+-0-+-1-+-2-+-3-+\n" +
        "   | . | . | . | . |  |   .   |   .   |   .   |   .   |  | . | . | . | . |\n" +
        "   | . | . | . | x |  |   .   |   .   |   .   | link3 |  | . | . | . | x |\n";
    EXPECT_EQ(r.out.substr(0, expected_top.size()), expected_top);
    EXPECT_NE(r.out.find(
                  "\n   | x | . | . | x |  | main  |  mix  |   .   | mute  |  | x | x | . | . |\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(
                  "\n   +---+---+---+---+--+-------+-------+-------+-------+--+---+---+---+---+\n"),
              std::string::npos);
    size_t tables = 0;
    // Counts headings: each table prints "Configuration:" once, and ++at moves past the match so
    // that the next search does not find it again.
    for (size_t at = 0; (at = r.out.find("Configuration:", at)) != std::string::npos; ++at)
        ++tables;
    EXPECT_EQ(tables, 1u);

    r = quorvex({"dump", "SITE.CFG"});
    ASSERT_EQ(r.status, 0);
    tables = 0;
    for (size_t at = 0; (at = r.out.find("Configuration:", at)) != std::string::npos; ++at)
        ++tables;
    // Without selecting options every table is printed: 8 modes times 2 linkings times 2 audio
    // settings makes 32.
    EXPECT_EQ(tables, 32u);
    // Selecting hub alone must leave out every chain table, while mode and audio stay open.
    EXPECT_EQ(quorvex({"dump", "SITE.CFG", "--linking", "hub"}).out.find("Linking: Chain"),
              std::string::npos);
}

// Checks the report of changed elements and the statuses of diff: 1 when the files differ, 0 with
// no output when they are equal. Status 2 is kept for errors, which the table of bad inputs
// covers.
TEST_F(CliTest, DiffListsEachDifferingElement)
{
    Configuration a;
    INIT_CONFIG(a);
    Configuration b = a;
    // The change in mode 5 is made before the one in mode 0, yet mode 0 is expected first: the
    // report follows the order of the table. Index 3 is Chain and Mixed, index 0 is Hub and Voted.
    b.table[5][3].line[9].port[2] = AUDIO_MUTE;
    b.table[0][0].line[0].port[0] = AUDIO_LINK3;
    dir.write_file("A.CFG", config_bytes(a));
    dir.write_file("B.CFG", config_bytes(b));
    CliRun r = quorvex({"diff", "A.CFG", "B.CFG"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "mode 0, Hub and Voted, line 0 (no COR), port 0: [  .  ] -> [link3]\n"
                     "mode 5, Chain and Mixed, line 9 (COR 0 3), port 2: [  .  ] -> [mute ]\n"
                     "A.CFG and B.CFG differ in 2 elements\n");
    r = quorvex({"diff", "A.CFG", "A.CFG"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

namespace {

// One row of the table below: a command line and the answer it must get. Rows share one directory
// and run in order, so a row must not leave a file that a later one would trip over.
struct BadInput {
    // Goes into the trace of a failed check, since many rows differ in a single argument.
    const char* what;
    // The command line without the program name, which quorvex() puts in front; args[0] is thus
    // the command, and the loop uses it to choose which checks apply.
    std::vector<std::string> args;
    // 2 for wrong usage and 1 for a file that can not be used or written, except that diff gives 2
    // for both, because its 1 means that the files differ.
    int status;
    const char* message;     // must appear on stderr
    const char* not_written; // a file that must not appear (or nullptr)
};

} // namespace

// Prepares one directory with good, damaged, locked and read-only files, then runs every row of
// the table in it. Besides the message and status, each row must leave the existing files alone,
// so the rows stay independent of each other.
TEST_F(CliTest, BadInputsGetAClearMessageAndStatus)
{
    Configuration good;
    INIT_CONFIG(good);
    Configuration foreign = good;
    foreign.table[0][1].line[5].port[1] = 9;
    const int16_t low[PORTS] = {0, 0, 0, 0};
    const std::string pr1 = image(good, low, 1), pr2 = image(good, low, 2);
    std::string dirty = pr1;
    // The table fills 0xE00 to 0xFFF: 8 modes times 4 tables times 16 lines are 512 addresses.
    // Everything below must be 0x00 in both images, so a byte at 0x123 is an error whatever its
    // value means.
    dirty[0x123] = 0x45;
    std::string field7 = pr1;
    field7[0xFFF] = 0x07; // port 0 audio field 7
    std::string field3 = pr1;
    field3[0xE00] = 0x18; // port 1 field 3, not keyed under Low
    std::string contradict1 = pr1, contradict2 = pr2;
    contradict1[0xFFF] = 0x01; // port 0 field 1, PTT bit 0: High
    contradict1[0xFFE] = 0x01;
    contradict2[0xFFE] = 0x10; // port 0 field 1, PTT bit 1: Low
    // A second vote for Low, so port 0 has one element for High and two for Low. Even with a
    // majority the pair is refused without --force. The expected message quotes 0xFFF for High and
    // 0xFFD, the lower of the two Low addresses.
    contradict1[0xFFD] = 0x01;
    contradict2[0xFFD] = 0x10;

    dir.write_file("GOOD.CFG", config_bytes(good));
    // One byte less and one byte more than the 4096 of a configuration, so that the size check is
    // tried on both sides of its limit.
    dir.write_file("SHORT.CFG", 4095);
    dir.write_file("LONG.CFG", 4097);
    dir.write_file("HUGE.CFG", 5000);
    dir.write_file("FOREIGN.CFG", config_bytes(foreign));
    dir.write_file("BIG.DEF", 13);
    dir.write_file("G.PR1", pr1);
    dir.write_file("G.PR2", pr2);
    dir.write_file("SHORT.PR2", pr2.substr(0, 4095));
    dir.write_file("DIRTY.PR1", dirty);
    dir.write_file("F7.PR1", field7);
    dir.write_file("F3.PR1", field3);
    dir.write_file("LOW.DEF", options_bytes(low));
    dir.write_file("C.PR1", contradict1);
    dir.write_file("C.PR2", contradict2);
    // Holds the foreign configuration and not the good one. If decode replaced it with what the G
    // images give, the content would change and the comparison in the loop would notice.
    dir.write_file("TAKEN.CFG", config_bytes(foreign));
    dir.write_file("RO.PR2", 10, 'x');
    chmod("RO.PR2", 0444);
    // A directory has a name that exists but can not be read as a file, so it must get the "can
    // not be opened" message and not "no such file".
    ASSERT_EQ(mkdir("ADIR.CFG", 0777), 0);
    dir.write_file("LOCKED.CFG", config_bytes(good));
    // The open is made to fail by the test support rather than by file permissions, which would
    // not stop a run as root. TearDown clears it.
    fault_fail_open_read("LOCKED.CFG");

    // Several rows count on there being no OPTIONS.DEF in the directory, such as the compile that
    // finds no levels and the decode whose images do not tell. Creating one in the set-up above
    // would change their result. Every row must fail; the successful runs are in the other tests.
    const BadInput cases[] = {
        {"unknown command", {"frobnicate"}, 2, "unknown command 'frobnicate'", nullptr},
        {"unknown top option", {"--frob"}, 2, "unknown option '--frob'", nullptr},
        {"--version with an operand",
         {"--version", "extra"},
         2,
         "unexpected argument 'extra'",
         nullptr},
        {"--help with an operand", {"--help", "extra"}, 2, "unexpected argument 'extra'", nullptr},
        {"--version twice",
         {"--version", "--version"},
         2,
         "option '--version' given more than once",
         nullptr},
        // compile
        {"compile without a file", {"compile"}, 2, "compile: missing file name", nullptr},
        {"compile, two files",
         {"compile", "GOOD.CFG", "X.CFG"},
         2,
         "compile: unexpected argument 'X.CFG'",
         nullptr},
        {"compile, unknown option",
         {"compile", "GOOD.CFG", "--bogus"},
         2,
         "compile: unknown option '--bogus'",
         "GOOD.PR1"},
        {"compile, --out without value",
         {"compile", "GOOD.CFG", "--out"},
         2,
         "compile: option '--out' needs a value",
         "GOOD.PR1"},
        {"compile, missing file", {"compile", "NOPE.CFG"}, 1, "NOPE.CFG: no such file", "NOPE.PR1"},
        {"compile, short file",
         {"compile", "SHORT.CFG"},
         1,
         "SHORT.CFG: not a configuration file: 4095 bytes",
         "SHORT.PR1"},
        {"compile, long file",
         {"compile", "LONG.CFG"},
         1,
         "LONG.CFG: not a configuration file: 4097 bytes",
         "LONG.PR1"},
        {"compile, a file of 5000 bytes",
         {"compile", "HUGE.CFG"},
         1,
         "quorvex: HUGE.CFG: not a configuration file: 5000 bytes, a configuration file holds "
         "exactly 4096\n",
         "HUGE.PR1"},
        {"unknown short top option", {"-x"}, 2, "quorvex: unknown option '-x'\n", nullptr},
        {"unknown short option of a tool",
         {"export", "GOOD.CFG", "-x"},
         2,
         "quorvex: export: unknown option '-x'\n",
         nullptr},
        {"compile, a directory",
         {"compile", "ADIR.CFG"},
         1,
         "ADIR.CFG: can not be opened for reading",
         "ADIR.PR1"},
        {"compile, unreadable file",
         {"compile", "LOCKED.CFG"},
         1,
         "LOCKED.CFG: can not be opened for reading",
         "LOCKED.PR1"},
        {"compile, code outside 0..7",
         {"compile", "FOREIGN.CFG"},
         1,
         "FOREIGN.CFG: code 9 outside 0..7 at mode 0, Hub and Mixed, line 5 (COR 1 3), port 1",
         "FOREIGN.PR1"},
        {"compile, repeated option",
         {"compile", "GOOD.CFG", "--out", "A", "--out=B"},
         2,
         "compile: option '--out' given more than once",
         "A.PR1"},
        {"compile, unknown format",
         {"compile", "GOOD.CFG", "--format", "hex"},
         2,
         "compile: unknown format 'hex' (bin, ihex or srec)",
         "GOOD.PR1"},
        {"compile, missing options file",
         {"compile", "GOOD.CFG", "--options", "NO.DEF"},
         1,
         "NO.DEF: no such file",
         "GOOD.PR1"},
        {"compile, no options file anywhere",
         {"compile", "GOOD.CFG"},
         1,
         "no OPTIONS.DEF beside GOOD.CFG - no EPROM files written\nquorvex: pass --options "
         "FILE, or the PTT levels as --levels followed by one letter L (Low) or H (High) per "
         "port 0..3, e.g. --levels LHHL\n",
         "GOOD.PR1"},
        {"compile, levels of three ports",
         {"compile", "GOOD.CFG", "--levels", "LHH"},
         2,
         "compile: invalid levels 'LHH' (one letter L or H per port 0..3, e.g. LHHL)",
         "GOOD.PR1"},
        {"compile, a level that is no letter L or H",
         {"compile", "GOOD.CFG", "--levels", "LHX1"},
         2,
         "compile: invalid levels 'LHX1'",
         "GOOD.PR1"},
        {"compile, --levels and --options",
         {"compile", "GOOD.CFG", "--levels", "LLLL", "--options", "LOW.DEF"},
         2,
         "compile: --levels and --options both give the PTT levels - give one",
         "GOOD.PR1"},
        {"decode, levels of five ports",
         {"decode", "G.PR1", "G.PR2", "--levels", "LLLLL"},
         2,
         "decode: invalid levels 'LLLLL'",
         "G.CFG"},
        {"compile, read-only .PR2",
         {"compile", "GOOD.CFG", "--out", "RO", "--levels", "LLLL"},
         1,
         "can not overwrite read-only file RO.PR2",
         "RO.PR1"},
        // decode
        {"decode with one image", {"decode", "G.PR1"}, 2, "decode: missing file name", nullptr},
        {"decode, --force with a value",
         {"decode", "G.PR1", "G.PR2", "--force=yes"},
         2,
         "decode: option '--force' takes no value",
         "G.CFG"},
        {"decode, missing image",
         {"decode", "G.PR1", "NONE.PR2"},
         1,
         "NONE.PR2: no such file",
         "G.CFG"},
        {"decode, short image",
         {"decode", "G.PR1", "SHORT.PR2", "--options", "LOW.DEF"},
         1,
         "SHORT.PR2: 4095 bytes, an EPROM image holds exactly 4096",
         "G.CFG"},
        {"decode, byte below the table",
         {"decode", "DIRTY.PR1", "G.PR2", "--options", "LOW.DEF"},
         1,
         "address 0x123: DIRTY.PR1 holds 0x45 and G.PR2 0x00, but below 0xE00 both images "
         "hold 0x00",
         "DIRTY.CFG"},
        {"decode, audio field no code gives",
         {"decode", "F7.PR1", "G.PR2", "--options", "LOW.DEF"},
         1,
         "F7.PR1 and G.PR2: address 0xFFF (mode 0, Hub and Voted, line 0 (no COR)), port 0: "
         "audio field 7 - no code gives this field",
         "F7.CFG"},
        {"decode, a field with a PTT state no code gives",
         {"decode", "F3.PR1", "G.PR2", "--options", "LOW.DEF"},
         1,
         "F3.PR1 and G.PR2: address 0xE00 (mode 7, Chain and Mixed, line 15 (COR 0 1 2 3)), "
         "port 1: audio field 3 with the port not keyed - no code gives this",
         "F3.CFG"},
        {"decode, levels not told",
         {"decode", "G.PR1", "G.PR2"},
         1,
         "G.PR1 and G.PR2: the images do not tell the PTT level of ports 0, 1, 2, 3 - pass "
         "--options FILE (--force uses Low)",
         "G.CFG"},
        {"decode, --out names the first image",
         {"decode", "G.PR1", "G.PR2", "--options", "LOW.DEF", "--out", "G.PR1"},
         1,
         "G.PR1 is one of the images read - choose another --out name",
         nullptr},
        {"decode, --out names the second image by another path",
         {"decode", "G.PR1", "G.PR2", "--options", "LOW.DEF", "--out", "./G.PR2", "--force"},
         1,
         "./G.PR2 is one of the images read - choose another --out name",
         nullptr},
        {"decode, repeated --force",
         {"decode", "G.PR1", "G.PR2", "--force", "--force"},
         2,
         "decode: option '--force' given more than once",
         "G.CFG"},
        {"decode, contradicting PTT bits",
         {"decode", "C.PR1", "C.PR2"},
         1,
         "C.PR1 and C.PR2: the PTT bits of port 0 contradict each other: address 0xFFF (mode 0, "
         "Hub and Voted, line 0 (no COR)) needs level High, address 0xFFD",
         "C.CFG"},
        {"decode over an existing file",
         {"decode", "G.PR1", "G.PR2", "--options", "LOW.DEF", "--out", "TAKEN.CFG"},
         1,
         "TAKEN.CFG exists - not replaced",
         nullptr},
        // dump
        {"dump without a file", {"dump"}, 2, "dump: missing file name", nullptr},
        {"dump, bad mode",
         {"dump", "GOOD.CFG", "--mode", "8"},
         2,
         "dump: invalid mode '8'",
         nullptr},
        {"dump, bad linking",
         {"dump", "GOOD.CFG", "--linking", "star"},
         2,
         "dump: invalid linking 'star' (hub or chain)",
         nullptr},
        {"dump, bad audio",
         {"dump", "GOOD.CFG", "--audio", "loud"},
         2,
         "dump: invalid audio 'loud' (voted or mixed)",
         nullptr},
        {"dump, short file",
         {"dump", "SHORT.CFG"},
         1,
         "SHORT.CFG: not a configuration file",
         nullptr},
        {"dump, code outside 0..7", {"dump", "FOREIGN.CFG"}, 1, "FOREIGN.CFG: code 9", nullptr},
        // diff
        {"diff with one file", {"diff", "GOOD.CFG"}, 2, "diff: missing file name", nullptr},
        {"diff, unknown option",
         {"diff", "GOOD.CFG", "GOOD.CFG", "--mode", "1"},
         2,
         "diff: unknown option '--mode'",
         nullptr},
        {"diff, missing file",
         {"diff", "GOOD.CFG", "NOPE.CFG"},
         2,
         "NOPE.CFG: no such file",
         nullptr},
        {"diff, wrong size",
         {"diff", "LONG.CFG", "GOOD.CFG"},
         2,
         "LONG.CFG: not a configuration file",
         nullptr},
        {"diff, code outside 0..7",
         {"diff", "GOOD.CFG", "FOREIGN.CFG"},
         2,
         "FOREIGN.CFG: code 9",
         nullptr},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.what);
        // Read again for each row, so a row that changes TAKEN.CFG is reported once, under its own
        // name, and not again for all the rows after it.
        const std::string before = dir.read_file("TAKEN.CFG");
        const CliRun r = quorvex(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A reverse search limited to position 0 can match at the start alone, so this asks that
        // the message begin with the program's name. The next check refuses the prefix twice over,
        // as when an already prefixed message is prefixed again.
        EXPECT_EQ(r.err.rfind("quorvex: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("quorvex: quorvex:"), std::string::npos) << r.err;
        // The usage (its first line and the lines that carry it on) fits in
        // 80 columns, as --help does.
        bool usage = false;
        for (size_t at = 0, end; at < r.err.size(); at = end + 1) {
            end = r.err.find('\n', at);
            const std::string line = r.err.substr(at, end - at);
            // The flag goes on at a line starting with "Usage: " and stays on while the lines
            // begin with two spaces. The "Try" line turns it off, so the limit of 80 columns does
            // not apply to messages, which may hold long file names.
            usage = line.rfind("Usage: ", 0) == 0 || (usage && line.rfind("  ", 0) == 0);
            if (usage) {
                EXPECT_LE(line.size(), 80u) << line;
            }
        }
        // For the other commands status 2 means wrong usage, which must end with the pointer to
        // --help. diff is left out because it gives 2 for a missing or damaged file too, where the
        // usage would be no help.
        if (c.status == 2 && c.args[0] != "diff" && c.args[0] != "verify") {
            EXPECT_NE(r.err.find("Try 'quorvex --help'"), std::string::npos) << r.err;
        }
        if (c.not_written) {
            EXPECT_FALSE(dir.exists(c.not_written));
        }
        EXPECT_EQ(dir.read_file("TAKEN.CFG"), before);
        // The read-only file and both images are compared after every row, which also covers the
        // rows where --out names one of the images, even with --force.
        EXPECT_EQ(dir.read_file("RO.PR2"), std::string(10, 'x'));
        EXPECT_EQ(dir.read_file("G.PR1"), pr1);
        EXPECT_EQ(dir.read_file("G.PR2"), pr2);
        // Results of dump and diff belong on standard output, so they are exempt. The other
        // commands must keep it empty even when they fail.
        if (c.args[0] != "dump" && c.args[0] != "diff") {
            EXPECT_EQ(r.out, "");
        }
    }
}

// --force writes what can be decoded, still with status 1.
TEST_F(CliTest, DecodeForceWritesAndStillFails)
{
    Configuration good;
    INIT_CONFIG(good);
    const int16_t low[PORTS] = {0, 0, 0, 0};
    std::string pr1 = image(good, low, 1);
    pr1[0xFFF] = 0x07;
    dir.write_file("F.PR1", pr1);
    dir.write_file("F.PR2", image(good, low, 2));
    // An existing file shows the second effect of --force: it is replaced, where decode would
    // otherwise refuse.
    dir.write_file("F.CFG", "old");
    const CliRun r = quorvex({"decode", "F.PR1", "F.PR2", "--force"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("quorvex: wrote F.CFG"), std::string::npos);
    EXPECT_EQ(r.out, "");
    // The element that could not be decoded is written as the empty configuration has it, and the
    // others come out unchanged, so the whole file equals the good one.
    EXPECT_EQ(dir.read_file("F.CFG"), config_bytes(good));
}

// Whatever an EPROM pair holds, decode reports it and never crashes.
TEST_F(CliTest, DecodeOfRandomBytesIsRefused)
{
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3; ++round) {
        std::string a(4096, '\0'), b(4096, '\0');
        // Round 0 fills all 4096 bytes and so breaks the rule that everything below 0xE00 is zero.
        // Rounds 1 and 2 keep that part zero and fill just the table, so that decoding gets as far
        // as the fields and PTT bits.
        for (int n = round == 0 ? 0 : 0xE00; n < 4096; ++n) {
            a[n] = static_cast<char>(byte(rng));
            b[n] = static_cast<char>(byte(rng));
        }
        dir.write_file("R.PR1", a);
        dir.write_file("R.PR2", b);
        const CliRun r = quorvex({"decode", "R.PR1", "R.PR2"});
        EXPECT_EQ(r.status, 1);
        // The message and the missing file are checked together: decode must say that it wrote
        // nothing, and must not have done so.
        EXPECT_NE(r.err.find("nothing written"), std::string::npos);
        EXPECT_FALSE(dir.exists("R.CFG"));
    }
}

// The example files that make run copies hold a valid configuration.
TEST_F(CliTest, ExamplesAreValid)
{
    const std::string examples = std::string(QV_SOURCE_DIR) + "/examples/";
    CliRun r = quorvex({"dump", examples + "REPEATER.CFG"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The examples are named by their full path, but the images are expected in the test's own
    // directory under the bare name, so the source tree is not written to.
    r = quorvex({"compile", examples + "REPEATER.CFG", "--options", examples + "OPTIONS.DEF"});
    EXPECT_EQ(r.status, 0) << r.err;
    const qvref::EpromPair golden = qvref::golden_repeater_images(QV_SOURCE_DIR);
    EXPECT_TRUE(dir.read_file("REPEATER.PR1") == golden.first);
    EXPECT_TRUE(dir.read_file("REPEATER.PR2") == golden.second);
    // No options file is given and none lies in this directory, so status 0 means that the
    // example's images tell the level of all four ports.
    r = quorvex({"decode", "REPEATER.PR1", "REPEATER.PR2"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The example lies outside the temporary directory, hence whole_file for it. This closes the
    // circle: compile and decode together give back the example byte for byte.
    EXPECT_EQ(dir.read_file("REPEATER.CFG"), whole_file(examples + "REPEATER.CFG"));
}

// The program itself: with arguments it is the tool, with its exit statuses.
TEST_F(CliTest, TheProgramRunsTheTools)
{
    const std::string program = std::string(QV_BINARY_DIR) + "/quorvex";
    // Runs the program through the shell with both outputs sent to files in the current directory.
    // A program ended by a signal gives -1, which matches none of the expected statuses, so a
    // crash can not pass for a refusal.
    const auto status_of = [&](const std::string& args) {
        const int raw = std::system((program + " " + args + " >out.txt 2>err.txt").c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    // Stops the test with a plain message when the program is not there; otherwise the shell's own
    // status for a command it can not find would make each check below fail in a confusing way.
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " has not been built";
    EXPECT_EQ(status_of("--version"), 0);
    EXPECT_EQ(dir.read_file("out.txt"),
              "quorvex 1.10\nCopyright (C) The Quorvex Mode Editor authors\n"
              "License: MIT (see the LICENSE file)\n");
    EXPECT_EQ(status_of("compile"), 2);
    EXPECT_NE(dir.read_file("err.txt").find("Usage: quorvex compile"), std::string::npos);
    Configuration config;
    INIT_CONFIG(config);
    dir.write_file("A.CFG", config_bytes(config));
    EXPECT_EQ(status_of("compile A.CFG"), 1); // no PTT levels: nothing written
    EXPECT_FALSE(dir.exists("A.PR1"));
    EXPECT_EQ(status_of("compile A.CFG --levels LLLL"), 0);
    // The empty configuration at Low on every port has no audio field set and no PTT bit set, so
    // the image is 4096 zero bytes.
    EXPECT_TRUE(dir.read_file("A.PR1") == std::string(4096, '\0'));
    EXPECT_EQ(status_of("diff A.CFG A.CFG"), 0);
    // The same kind of error, a missing file, gives 1 from the other commands and 2 from diff.
    EXPECT_EQ(status_of("diff A.CFG MISSING.CFG"), 2);
}

// Output that never reaches standard output (a full disk) is a failure, with
// diff's own status for errors; the files a tool writes are not affected.
TEST_F(CliTest, OutputThatCanNotBeWrittenFails)
{
    const std::string program = std::string(QV_BINARY_DIR) + "/quorvex";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " has not been built";
    // /dev/full is a device that refuses every write as a full disk does. Where the system has
    // none, the case can not be set up and the test is skipped.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    Configuration a, b;
    INIT_CONFIG(a);
    b = a;
    // One differing element makes diff print something, so that there is output to lose.
    b.table[1][2].line[3].port[0] = 2;
    dir.write_file("A.CFG", config_bytes(a));
    dir.write_file("B.CFG", config_bytes(b));
    // Like status_of in the test above, but standard output goes to the full device, while
    // standard error still reaches a file where the message can be read.
    const auto run_full = [&](const std::string& args) {
        const int raw = std::system((program + " " + args + " >/dev/full 2>err.txt").c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    struct Case {
        const char* args;
        int status;
    };
    // The failures give 1, except for diff, where 1 would say that the files differ and an error
    // must therefore be 2.
    const Case cases[] = {
        {"--version", 1},
        {"--help", 1},
        {"dump A.CFG", 1},
        {"dump A.CFG --mode 1", 1},
        {"diff A.CFG B.CFG", 2},
        // Nothing printed: nothing lost (compile's messages go to standard error).
        {"diff A.CFG A.CFG", 0},
        {"compile A.CFG --levels LLLL", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(run_full(c.args), c.status);
        const std::string err = dir.read_file("err.txt");
        // Compares two truth values, so the message must appear in the failing cases and must not
        // appear in those that printed nothing.
        EXPECT_EQ(err.find("quorvex: error writing to standard output") != std::string::npos,
                  c.status != 0)
            << err;
    }
    // The last case wrote its image although standard output was unusable; the file must be
    // complete, not cut short.
    EXPECT_EQ(dir.read_file("A.PR1"), std::string(4096, '\0'));
}

// The forms of the command line getopt_long takes: "--name=value", options
// after the file names, "--" before a name that starts with '-'.
TEST_F(CliTest, OptionFormsGiveTheSameResult)
{
    Configuration config;
    INIT_CONFIG(config);
    dir.write_file("A.CFG", config_bytes(config));
    // A name beginning with a dash, which an option parser takes for options unless "--" comes
    // before it. The table tries it both ways.
    dir.write_file("-B.CFG", config_bytes(config));
    dir.write_file("OPTIONS.DEF", std::string(12, '\0'));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* written; // the first image written, or nullptr
    };
    // Each case writes under its own base name, X1 to X5, so an image found afterwards can not
    // come from another case.
    const Case cases[] = {
        {{"compile", "A.CFG", "--out", "X1"}, 0, "X1.PR1"},
        {{"compile", "--out=X2", "A.CFG"}, 0, "X2.PR1"},
        {{"compile", "--out", "X3", "--format=bin", "A.CFG"}, 0, "X3.PR1"},
        {{"compile", "--out", "X4", "--", "-B.CFG"}, 0, "X4.PR1"},
        {{"compile", "--", "A.CFG", "--out", "X5"}, 2, nullptr}, // "--out" is an operand
        {{"compile", "-B.CFG"}, 2, nullptr},                     // an unknown option
        {{"compile", "A.CFG", "--out="}, 2, nullptr},
    };
    for (const Case& c : cases) {
        // Joins the second and the last argument, which together differ from case to case, whereas
        // the first is always compile.
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const CliRun r = quorvex(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.written) {
            // The configuration is empty and OPTIONS.DEF says Low throughout, so a correct image
            // is all zeros, whatever form the options had.
            EXPECT_EQ(dir.read_file(c.written), std::string(4096, '\0'));
        }
    }
    // After "--" both "--out" and "X5" are further file names, which makes the command wrong; had
    // --out still been taken as an option, this file would be here.
    EXPECT_FALSE(dir.exists("X5.PR1"));
}
