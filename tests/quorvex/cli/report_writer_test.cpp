// The report's HTML on its own: one self-contained file, names that can not
// break out of the page, and the summary of empty and equal tables.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "quorvex/cli/report_writer.h"
#include "quorvex/model/configuration.h"
#include "support/random_config.h"

using namespace qv;

namespace {

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

ReportInput input_of(const Configuration& config, const std::string& name = "SITE.CFG")
{
    ReportInput in;
    in.name = name;
    in.config = config;
    in.options = OptionSet{{0, 1, 0, 0}, 0, 1};
    in.options_source = "OPTIONS.DEF";
    return in;
}

} // namespace

TEST(ReportWriter, OneFileWithNothingFromOutside)
{
    std::mt19937 rng(1);
    const std::string page = report_html(input_of(random_config(rng)));
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "<link", "<img",
                                "<iframe", "<object", "<embed", "http:", "https:", "//"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    // A first page, then 16 sheets of two tables each.
    EXPECT_EQ(count(page, "<section class=\"cover\">"), 1u);
    EXPECT_EQ(count(page, "<section class=\"sheet\">"), 16u);
    EXPECT_EQ(count(page, "<article class=\"table\""), 32u);
    EXPECT_EQ(count(page, "<tbody>\n<tr><td class=\"line\">0</td>"), 32u);
    EXPECT_NE(page.find("article.table { break-inside: avoid"), std::string::npos);
}

// A name is text, never markup, in the page, its title and the printed
// footer's CSS string; bytes that are not UTF-8 show as U+FFFD.
TEST(ReportWriter, NamesAreEscaped)
{
    Configuration config;
    INIT_CONFIG(config);
    const std::string page =
        report_html(input_of(config, "<b>A&B</b>\"'; } body { display: none } \xFF.CFG"));
    EXPECT_EQ(page.find("<b>A"), std::string::npos);
    EXPECT_NE(page.find("<h1>&lt;b&gt;A&amp;B&lt;/b&gt;&quot;&#39;; } body { display: none } "
                        "\xEF\xBF\xBD.CFG</h1>"),
              std::string::npos);
    EXPECT_NE(page.find("content: \"\\3C b\\3E A\\26 B\\3C \\2F b\\3E \\22 \\27 \\3B  \\7D  body "
                        "\\7B  display\\3A  none \\7D  \xEF\xBF\xBD.CFG\""),
              std::string::npos);
    EXPECT_EQ(page.find('\xFF'), std::string::npos);
}

// The summary, for configurations built so that the answer is known: a fresh
// one (all empty, every mode the same as mode 0), and one with two equal
// modes, two empty tables and a code outside 0..7.
TEST(ReportWriter, SummaryNamesEmptyTablesAndEqualModes)
{
    Configuration fresh;
    INIT_CONFIG(fresh);
    std::string page = report_html(input_of(fresh));
    EXPECT_NE(page.find("<li>32 of the 32 tables are empty (every port off on every line).</li>"),
              std::string::npos);
    for (int m = 1; m < MODES; ++m)
        EXPECT_NE(page.find("<li>Mode " + std::to_string(m) +
                            " is the same as mode 0 (all four tables).</li>"),
                  std::string::npos);
    EXPECT_EQ(count(page, "<td class=\"empty\">empty</td>"), 32u);

    std::mt19937 rng(11);
    Configuration config = random_config(rng, 6);
    for (int c = 0; c < OPTION_COMBINATIONS; ++c)
        config.table[6][c] = config.table[2][c];
    for (auto& line : config.table[4][3].line)
        for (auto& code : line.port)
            code = AUDIO_OFF;
    for (auto& line : config.table[1][0].line)
        for (auto& code : line.port)
            code = AUDIO_OFF;
    config.table[0][2].line[4].port[2] = 9;
    page = report_html(input_of(config));
    EXPECT_NE(page.find("<li>2 of the 32 tables are empty"), std::string::npos);
    EXPECT_NE(page.find("<li>Mode 6 is the same as mode 2 (all four tables).</li>"),
              std::string::npos);
    EXPECT_EQ(count(page, " is the same as mode "), 1u);
    EXPECT_NE(page.find("1 code lies outside 0..7"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"err\">err=9</td>"), std::string::npos);
    // Hub and Mixed is the combination the options select.
    EXPECT_NE(page.find("<th class=\"inuse\">Hub and Mixed</th>"), std::string::npos);
    EXPECT_EQ(count(page, "<span class=\"badge inuse\">IN USE</span>"), 8u);
    EXPECT_EQ(report_route(7), "\xC2\xB7");
    EXPECT_EQ(report_route(-32768), "err=-32768");
}

namespace {

// The article of table (m, c) in the page: from its start to the next.
std::string article(const std::string& page, int m, int c)
{
    const std::string id =
        "<article class=\"table\" id=\"mode" + std::to_string(m) + "-" + std::to_string(c) + "\">";
    const size_t from = page.find(id);
    if (from == std::string::npos)
        return std::string();
    return page.substr(from, page.find("</article>", from) - from);
}

} // namespace

// IN USE marks, in every mode, the table of the linking and audio the options
// give, and only that one: for each of the four settings, the table numbered
// 2 x linking + audio in the configuration (Hub and Voted 0, Hub and Mixed 1,
// Chain and Voted 2, Chain and Mixed 3).
TEST(ReportWriter, InUseMarksTheTableOfTheOptions)
{
    Configuration config;
    INIT_CONFIG(config);
    const char* const names[4] = {"Hub and Voted", "Hub and Mixed", "Chain and Voted",
                                  "Chain and Mixed"};
    for (int16_t linking = 0; linking < 2; ++linking)
        for (int16_t audio = 0; audio < 2; ++audio) {
            SCOPED_TRACE(names[2 * linking + audio]);
            ReportInput in = input_of(config);
            in.options = OptionSet{{1, 0, 0, 1}, linking, audio};
            const std::string page = report_html(in);
            for (int m = 0; m < MODES; ++m)
                for (int c = 0; c < OPTION_COMBINATIONS; ++c) {
                    const std::string a = article(page, m, c);
                    ASSERT_FALSE(a.empty());
                    EXPECT_EQ(a.find("<h2>Mode " + std::to_string(m) + ", " + names[c] + "</h2>") !=
                                  std::string::npos,
                              true);
                    EXPECT_EQ(count(a, "IN USE"), c == 2 * linking + audio ? 1u : 0u)
                        << "mode " << m << " table " << c;
                }
            EXPECT_EQ(count(page, "<th class=\"inuse\">"), 1u);
            EXPECT_NE(page.find(std::string("<th class=\"inuse\">") + names[2 * linking + audio] +
                                "</th>"),
                      std::string::npos);
            EXPECT_NE(
                page.find(std::string("uses the <b>") + names[2 * linking + audio] + "</b> table"),
                std::string::npos);
        }
}

// A table whose every code lies outside 0..7 is not empty: the summary does
// not count it, the overview gives its 16 lines and 64 err, and its cells
// hold each code, a long one set in the smaller type.
TEST(ReportWriter, TableOfErrCodesIsNotEmpty)
{
    Configuration config;
    INIT_CONFIG(config);
    for (auto& line : config.table[2][1].line)
        for (auto& code : line.port)
            code = -32768;
    config.table[2][1].line[3].port[1] = 8;
    const std::string page = report_html(input_of(config));
    EXPECT_NE(page.find("<li>31 of the 32 tables are empty"), std::string::npos);
    EXPECT_NE(page.find("<td>16 lines <span class=\"warn\">64 err</span></td>"), std::string::npos);
    EXPECT_NE(page.find("64 codes lie outside 0..7"), std::string::npos);
    const std::string a = article(page, 2, 1);
    EXPECT_EQ(a.find("EMPTY"), std::string::npos);
    EXPECT_NE(a.find("<span class=\"badge err\">64 ERR</span>"), std::string::npos);
    EXPECT_EQ(count(a, "<td class=\"err long\">err=-32768</td>"), 63u);
    EXPECT_EQ(count(a, "<td class=\"err\">err=8</td>"), 1u);
    EXPECT_EQ(count(page, "<td class=\"empty\">empty</td>"), 31u);
}

// A name from another system whose bytes are no UTF-8 (the overlong C0 AF,
// F5, a lone continuation byte, a cut sequence) shows each such byte as
// U+FFFD in the heading, the title and the footer; valid UTF-8 stays.
TEST(ReportWriter, InvalidUtf8InTheNameBecomesReplacementCharacters)
{
    Configuration config;
    INIT_CONFIG(config);
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string name, shown;
    };
    const Case cases[] = {
        {"A\xC0\xAF"
         "B.CFG",
         "A" + fffd + fffd + "B.CFG"},
        {"\xE0\x80\xAF.CFG", fffd + fffd + fffd + ".CFG"},
        {"\xED\xA0\x80", fffd + fffd + fffd},
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
        {"\xF5\x80\x80\x80", fffd + fffd + fffd + fffd},
        {"\x80X", fffd + "X"},
        {"X\xE2\x82", "X" + fffd + fffd},
        {"caf\xC3\xA9.CFG", "caf\xC3\xA9.CFG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string page = report_html(input_of(config, c.name));
        EXPECT_NE(page.find("<h1>" + c.shown + "</h1>"), std::string::npos);
        EXPECT_NE(page.find("<title>" + c.shown + " - Quorvex"), std::string::npos);
        EXPECT_NE(page.find("content: \"" + c.shown + "\""), std::string::npos);
        for (const char* raw :
             {"\xC0", "\xAF\x42", "\xF5", "\x80X", "\xE2\x82<", "\xE0", "\xED", "\xF4"})
            EXPECT_EQ(page.find(raw), std::string::npos) << raw;
    }
}
