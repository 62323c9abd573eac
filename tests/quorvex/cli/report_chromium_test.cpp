// quorvex report printed by a real browser: headless Chromium prints the
// report to PDF on A4 and on Letter, and poppler's pdftotext and pdfinfo read
// the printout back: 17 pages, the first with the name, options and summary,
// then on each page two whole tables whose every line holds the routes the
// configuration gives (codes outside 0..7 of every length included), and no
// two words of a page overlap. QV_REPORT_PICTURE=FILE.png keeps a picture of the
// first table page.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "quorvex/cli/cli_fixture.h"

using namespace qv;

using namespace clitest;

namespace {

bool have(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

bool sh(const std::string& command)
{
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

std::string squeeze(const std::string& text)
{
    std::string out;
    for (const std::string& w : words(text))
        out += (out.empty() ? "" : " ") + w;
    return out;
}

const char* const DOT = "\xC2\xB7";

// What a printed line of a table holds, from the mode screen's rules: its
// number, the COR marks (bit 3 is port 0), the four routes and the PTT marks.
std::vector<std::string> expected_row(const ModeTable& t, int line)
{
    static const char* const ROUTES[8] = {"main", "link1", "link2", "link3",
                                          "mix",  "ext",   "mute",  DOT};
    std::vector<std::string> row{std::to_string(line)};
    for (int p = 0; p < PORTS; ++p)
        row.push_back(line & (8 >> p) ? "x" : DOT);
    for (int p = 0; p < PORTS; ++p) {
        const int16_t c = t.line[line].port[p];
        row.push_back(c >= 0 && c <= 7 ? ROUTES[c] : "err=" + std::to_string(c));
    }
    for (int p = 0; p < PORTS; ++p) {
        const int16_t c = t.line[line].port[p];
        row.push_back(c == 6 || c == 7 ? DOT : "x");
    }
    return row;
}

// The printed lines of tables on a page: 13 words, a line number first, then
// four COR marks.
std::vector<std::vector<std::string>> table_rows(const std::string& page)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(page);
    for (std::string l; std::getline(in, l);) {
        const std::vector<std::string> w = words(l);
        if (w.size() != 13 || w[0].find_first_not_of("0123456789") != std::string::npos)
            continue;
        bool marks = true;
        for (int i = 1; i <= 4; ++i)
            marks = marks && (w[static_cast<size_t>(i)] == "x" || w[static_cast<size_t>(i)] == DOT);
        if (marks)
            rows.push_back(w);
    }
    return rows;
}

// A word of pdftotext -bbox: its text and box in points.
struct Word {
    std::string text;
    double x0, y0, x1, y1;
};

double attribute(const std::string& tag, const char* name)
{
    const std::string key = std::string(name) + "=\"";
    const size_t at = tag.find(key);
    return at == std::string::npos ? 0 : std::atof(tag.c_str() + at + key.size());
}

// The words of each page of pdftotext -bbox's output.
std::vector<std::vector<Word>> bbox_pages(const std::string& html)
{
    std::vector<std::vector<Word>> pages;
    size_t at = 0;
    while ((at = html.find('<', at)) != std::string::npos) {
        const size_t end = html.find('>', at);
        const std::string tag = html.substr(at, end - at);
        if (tag.rfind("<page", 0) == 0) {
            pages.emplace_back();
        } else if (tag.rfind("<word", 0) == 0 && !pages.empty()) {
            const size_t close = html.find("</word>", end);
            pages.back().push_back({html.substr(end + 1, close - end - 1), attribute(tag, "xMin"),
                                    attribute(tag, "yMin"), attribute(tag, "xMax"),
                                    attribute(tag, "yMax")});
        }
        at = end;
    }
    return pages;
}

// Two boxes share more than a hair (0.1 pt, the rounding of the printout).
bool overlap(const Word& a, const Word& b)
{
    constexpr double hair = 0.1;
    return a.x0 + hair < b.x1 && b.x0 + hair < a.x1 && a.y0 + hair < b.y1 && b.y0 + hair < a.y1;
}

} // namespace

TEST_F(CliTest, ReportPrintsInChromiumOnA4AndLetter)
{
    const char* ci = std::getenv("CI");
    for (const char* tool : {"chromium", "pdftotext", "pdfinfo", "pdftoppm"})
        if (!have(tool)) {
            if (ci && std::string(ci) == "true")
                FAIL() << tool << " is not installed, and CI must run this test";
            GTEST_SKIP() << tool << " is not installed (apt-get install chromium poppler-utils): "
                         << "the report is not printed";
        }

    // Built so that the summary is known: mode 3 empty, so also Chain and
    // Mixed of mode 0; mode 5 the same as mode 1; one code outside 0..7.
    std::mt19937 rng(2026);
    Configuration config = random_config(rng);
    for (auto& table : config.table[3])
        for (auto& line : table.line)
            for (auto& code : line.port)
                code = AUDIO_OFF;
    for (auto& line : config.table[0][3].line)
        for (auto& code : line.port)
            code = AUDIO_OFF;
    for (int c = 0; c < OPTION_COMBINATIONS; ++c)
        config.table[5][c] = config.table[1][c];
    config.table[6][1].line[4].port[2] = 9;
    // Codes of every length up to the longest: one table of err=-32768 alone,
    // one where they stand beside each other and beside routes.
    int foreign = 1;
    for (auto& line : config.table[7][3].line)
        for (auto& code : line.port) {
            code = -32768;
            ++foreign;
        }
    const int16_t long_codes[] = {-32768, 32767, -1000, 10000, 123, -9, 8};
    for (int l = 0; l < LINES; ++l)
        for (int p = 0; p < PORTS; ++p)
            if ((l + p) % 3 != 0) {
                config.table[7][2].line[l].port[p] = long_codes[(l * PORTS + p) % 7];
                ++foreign;
            }
    dir.write_file("SITE.CFG", config_bytes(config));
    const int16_t ptt[PORTS] = {1, 0, 1, 0};
    dir.write_file("OPTIONS.DEF", options_bytes(ptt, 1, 0)); // Chain and Voted

    const CliRun r = quorvex({"report", "SITE.CFG", "--out", "SITE.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = dir.read_file("SITE.html");
    const std::string cwd = dir.path();

    struct Paper {
        const char* css;
        const char* pdfinfo; // pdfinfo's name of the page size
    };
    for (const Paper& paper : {Paper{"A4", "(A4)"}, Paper{"letter", "(letter)"}}) {
        SCOPED_TRACE(paper.css);
        // The report leaves the paper to the printer; here each size is asked for.
        std::string html = report;
        html.insert(html.find("</head>"),
                    std::string("<style>@page { size: ") + paper.css + "; }</style>\n");
        const std::string base = cwd + "/" + paper.css;
        dir.write_file(std::string(paper.css) + ".html", html);
        ASSERT_TRUE(
            sh("HOME='" + cwd +
               "' timeout 240 chromium --headless --no-sandbox "
               "--disable-gpu --disable-dev-shm-usage --no-pdf-header-footer --user-data-dir='" +
               cwd + "/profile' --print-to-pdf='" + base + ".pdf' 'file://" + base +
               ".html' >chromium.log 2>&1"))
            << dir.read_file("chromium.log");
        ASSERT_TRUE(sh("pdfinfo '" + base + ".pdf' >info.txt"));
        const std::string info = dir.read_file("info.txt");
        EXPECT_NE(info.find("Pages:           17\n"), std::string::npos) << info;
        EXPECT_NE(info.find(paper.pdfinfo), std::string::npos) << info;

        // No two words of a printed page overlap: every code stays in its
        // cell, and nothing runs into anything else.
        ASSERT_TRUE(sh("pdftotext -enc UTF-8 -bbox '" + base + ".pdf' bbox.html"));
        const std::vector<std::vector<Word>> pages = bbox_pages(dir.read_file("bbox.html"));
        ASSERT_EQ(pages.size(), 17u);
        for (size_t p = 0; p < pages.size(); ++p)
            for (size_t i = 0; i < pages[p].size(); ++i)
                for (size_t j = i + 1; j < pages[p].size(); ++j) {
                    const Word &a = pages[p][i], &b = pages[p][j];
                    EXPECT_FALSE(overlap(a, b))
                        << "page " << p + 1 << ": '" << a.text << "' (" << a.x0 << ", " << a.y0
                        << ", " << a.x1 << ", " << a.y1 << ") and '" << b.text << "' (" << b.x0
                        << ", " << b.y0 << ", " << b.x1 << ", " << b.y1 << ")";
                }
        const auto page_text = [&](int p) {
            const std::string n = std::to_string(p);
            EXPECT_TRUE(sh("pdftotext -enc UTF-8 -layout -f " + n + " -l " + n + " '" + base +
                           ".pdf' page.txt"));
            return dir.read_file("page.txt");
        };
        const std::string first = squeeze(page_text(1));
        for (const char* text :
             {"SITE.CFG", "Linking Chain", "Audio Voted", "port 0 port 1 port 2 port 3",
              "High Low High Low", "Options from OPTIONS.DEF", "uses the Chain and Voted table",
              "5 of the 32 tables are empty", "Mode 5 is the same as mode 1 (all four tables).",
              "page 1 of 17"})
            EXPECT_NE(first.find(text), std::string::npos) << text << "\n" << first;
        EXPECT_NE(first.find(std::to_string(foreign) + " codes lie outside 0..7"),
                  std::string::npos)
            << first;
        // Mode 3 is empty, but no mode before it is.
        EXPECT_EQ(first.find("Mode 3 is the same as mode"), std::string::npos);

        for (int p = 2; p <= 17; ++p) {
            SCOPED_TRACE(p);
            const std::string text = page_text(p);
            const int m = (p - 2) / 2, c0 = 2 * ((p - 2) % 2);
            // Exactly the two tables of this page, each whole.
            int headings = 0;
            for (const std::string& w : words(text))
                headings += w == "Mode";
            EXPECT_EQ(headings, 2) << text;
            for (int c = c0; c < c0 + 2; ++c) {
                const std::string heading =
                    "Mode " + std::to_string(m) + ", " + combination_name(c, " and ");
                EXPECT_NE(squeeze(text).find(heading), std::string::npos) << heading << "\n"
                                                                          << text;
            }
            const auto rows = table_rows(text);
            ASSERT_EQ(rows.size(), 32u) << text;
            for (int t = 0; t < 2; ++t)
                for (int l = 0; l < LINES; ++l)
                    EXPECT_EQ(rows[static_cast<size_t>(16 * t + l)],
                              expected_row(config.table[m][c0 + t], l))
                        << "mode " << m << " table " << c0 + t << " line " << l;
            EXPECT_NE(squeeze(text).find("page " + std::to_string(p) + " of 17"),
                      std::string::npos);
        }
        if (std::string(paper.css) == "A4") {
            ASSERT_TRUE(sh("pdftoppm -f 2 -l 2 -r 110 -png -singlefile '" + base + ".pdf' '" + cwd +
                           "/table-page'"));
            if (const char* keep = std::getenv("QV_REPORT_PICTURE")) {
                EXPECT_TRUE(sh("cp '" + cwd + "/table-page.png' '" + keep + "'"));
            }
        }
    }
}
