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
