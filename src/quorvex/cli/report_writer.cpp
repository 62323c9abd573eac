// The report's HTML: the first page, the summary and the 32 tables, with the
// style sheet inline so that the one file is all a browser or printer needs.
#include "quorvex/cli/report_writer.h"

#include <cstdio>
#include <string_view>

#include "quorvex/model/version.h"

namespace qv {

namespace {

// The name as UTF-8: a byte that is not part of a valid UTF-8 sequence (a
// name from another system) becomes U+FFFD. Valid means the shortest form of
// a code point that is no surrogate: overlong forms (C0 AF, E0 80 AF for
// '/'), surrogates (ED A0 80) and values past U+10FFFF are not.
std::string valid_utf8(std::string_view s)
{
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and 11110xxx
        // is 4. A continuation byte (80 to BF) or F8 and up gives 0 and is rejected.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length check here is what allows the later reads of s[i + 1] and s[i + k]. C0 and C1
        // could only start overlong forms, and a lead above F4 would pass U+10FFFF.
        bool ok = n > 0 && i + n <= s.size() && !(n > 1 && c < 0xC2) && !(c > 0xF4);
        // The second byte's range: narrower after E0, ED, F0 and F4.
        const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        // ED stops at 9F to keep out the surrogates, F4 at 8F to end at U+10FFFF.
        const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        // For E0 80 AF the lower bound is A0, so the second byte 80 fails and the overlong slash
        // is refused.
        if (ok && n > 1) {
            const auto d = static_cast<unsigned char>(s[i + 1]);
            ok = d >= low && d <= high;
        }
        // The third and fourth bytes have no special ranges; they just have to look like 10xxxxxx.
        for (size_t k = 2; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        // Tab and newline fall under this as well and become U+FFFD.
        if (ok && c < 0x20)
            ok = false; // a control character has no place in a title
        if (ok) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            // Just one byte is skipped after a fault, so a valid character right behind a broken
            // lead byte survives. C0 AF therefore yields two replacement characters.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Escapes text for element content and for quoted attributes. Going byte by byte works because
// every byte of a multi-byte UTF-8 character is 80 or above and can't match one of the five marks.
std::string html(std::string_view s)
{
    std::string out;
    for (char c : valid_utf8(s)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A CSS string's content: letters, digits and a few marks as they are, every
// other byte as a hexadecimal escape, so that no name can end the string.
std::string css_string(std::string_view s)
{
    std::string out;
    for (char c : valid_utf8(s)) {
        const auto u = static_cast<unsigned char>(c);
        // Letters, digits and a few marks stand as they are, and so does
        // UTF-8 inside a CSS string once it is valid; other ASCII is escaped.
        const bool plain = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
                           (u >= 'a' && u <= 'z') || u == '.' || u == '-' || u == '_' || u == ' ';
        if (!plain && u < 0x80) {
            // The space after the digits ends the escape; without it a following letter could be
            // read as another hex digit. The name a"b becomes a\22 b. The longest escape, \7F with
            // its space and terminator, takes five bytes.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%X ", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out;
}

const char* const DOT = "\xC2\xB7"; // the middle dot of the mode screen

const char* route_class(int16_t code)
{
    // Indexed by code, so the order must follow the codes 0 to 7. The three links share one class
    // and thus one colour; each name needs its td rule in STYLE.
    static const char* const CLASSES[8] = {"main", "link", "link", "link",
                                           "mix",  "ext",  "mute", "off"};
    return code >= AUDIO_MAIN && code <= AUDIO_OFF ? CLASSES[code] : "err";
}

// Empty means off on every port. A muted port or a foreign code makes the table non-empty, so an
// empty table never has foreign codes.
bool table_empty(const ModeTable& t)
{
    for (const ModeLine& l : t.line)
        for (int16_t c : l.port)
            if (c != AUDIO_OFF)
                return false;
    return true;
}

// Counts lines, not ports: a line with codes 0, 7, 7, 7 adds one, and so does a line with four
// routes.
int lines_set(const ModeTable& t)
{
    int n = 0;
    for (const ModeLine& l : t.line) {
        bool any = false;
        for (int16_t c : l.port)
            any = any || c != AUDIO_OFF;
        n += any;
    }
    return n;
}

// Counts ports, unlike lines_set, so one line can add up to four.
int foreign_codes(const ModeTable& t)
{
    int n = 0;
    for (const ModeLine& l : t.line)
        for (int16_t c : l.port)
            n += c < AUDIO_MAIN || c > AUDIO_OFF;
    return n;
}

bool same_tables(const ModeTable& a, const ModeTable& b)
{
    for (int l = 0; l < LINES; ++l)
        for (int p = 0; p < PORTS; ++p)
            if (a.line[l].port[p] != b.line[l].port[p])
                return false;
    return true;
}

// The lowest other mode with all four tables equal to mode m's, or -1.
int same_mode_as(const Configuration& config, int m)
{
    // Searching upwards from 0 makes a whole group name its lowest member: if modes 2, 5 and 6 are
    // equal, 5 and 6 both give 2. Mode 0 has nothing below it and gives -1.
    for (int n = 0; n < m; ++n) {
        bool same = true;
        for (int c = 0; c < OPTION_COMBINATIONS; ++c)
            same = same && same_tables(config.table[m][c], config.table[n][c]);
        if (same)
            return n;
    }
    return -1;
}

// The USR lines that select a mode: bits of 4, 2 and 1 from left to right.
std::string usr_lines(int mode)
{
    std::string s;
    // Mode 5 gives x, dot, x. The result goes into the page unescaped, which holds because it
    // consists of x, spaces and the dot alone.
    for (int bit = 4; bit >= 1; bit >>= 1) {
        if (!s.empty())
            s += ' ';
        s += (mode & bit) ? "x" : DOT;
    }
    return s;
}

// report_html fills in %NAME%, and replaces its first occurrence only, so the marker may stand
// here just once. Order counts in places: the rule for row 8 must follow the one for every fourth
// row, since both match that row with equal weight and the later one wins. The class names are
// those that append_table, append_cover and route_class write. The last sheet switches its page
// break off so that no blank page trails the report.
const char STYLE[] = R"(
@page { margin: 12mm 13mm 14mm;
  @bottom-left { content: "%NAME%"; font: 8pt "DejaVu Sans", Arial, sans-serif; color: #555; }
  @bottom-right { content: "page " counter(page) " of " counter(pages);
                  font: 8pt "DejaVu Sans", Arial, sans-serif; color: #555; } }
* { box-sizing: border-box; }
html { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { margin: 0; color: #14181f; font: 10pt/1.35 "DejaVu Sans", "Liberation Sans", Arial, sans-serif; }
.cover, .sheet { break-after: page; }
.sheet:last-child { break-after: auto; }
@media screen {
  body { background: #dfe3e8; padding: 6mm 0; }
  .cover, .sheet { width: 194mm; margin: 0 auto 8mm; padding: 12mm 13mm; background: #fff;
                   box-shadow: 0 1px 5px rgba(0, 0, 0, .25); }
}
.kicker { margin: 0; color: #4a5568; font-size: 9pt; letter-spacing: .04em; text-transform: uppercase; }
h1 { margin: 1mm 0 6mm; font-size: 22pt; font-weight: 700; border-bottom: 2px solid #1f4e79; padding-bottom: 2mm; }
h2 { font-size: 13pt; margin: 7mm 0 2mm; color: #1f4e79; }
.facts { border-collapse: collapse; margin: 0 0 3mm; }
.facts th { text-align: left; font-weight: 600; padding: 1.2mm 6mm 1.2mm 0; color: #4a5568; vertical-align: top; }
.facts td { padding: 1.2mm 0; }
.levels { border-collapse: collapse; }
.levels th, .levels td { border: 1px solid #b8c2cc; padding: .6mm 3mm; text-align: center; font-size: 9pt; }
.levels th { background: #eef2f6; font-weight: 600; }
ul.summary { margin: 0 0 3mm; padding-left: 5mm; }
ul.summary li { margin: 1mm 0; }
.warn { color: #a4161a; font-weight: 600; }
.overview { border-collapse: collapse; width: calc(100% - 1px); font-size: 9pt; }
.overview th, .overview td { border: 1px solid #b8c2cc; padding: 1.2mm 2mm; text-align: center; }
.overview thead th { background: #eef2f6; font-weight: 600; }
.overview th.inuse { background: #1f4e79; color: #fff; }
.overview td.empty { color: #8792a2; font-style: italic; }
.overview td.same { color: #1f4e79; font-weight: 600; }
.overview .usr, .meta .usr { font-family: "DejaVu Sans Mono", monospace; letter-spacing: .08em; }
.note { color: #4a5568; font-size: 8.5pt; }
article.table { break-inside: avoid; page-break-inside: avoid; margin: 0 0 9mm; }
article.table:last-child { margin-bottom: 0; }
article.table header { display: flex; justify-content: space-between; align-items: baseline;
                       border-bottom: 2px solid #1f4e79; margin-bottom: 1.5mm; padding-bottom: .8mm; }
article.table h2 { margin: 0; font-size: 12.5pt; }
.meta { font-size: 8.5pt; color: #4a5568; }
.badge { display: inline-block; border-radius: 1mm; padding: 0 1.6mm; margin-left: 1.5mm; font-weight: 700;
         font-size: 7.5pt; letter-spacing: .03em; vertical-align: .2mm; }
.badge.inuse { background: #1f4e79; color: #fff; }
.badge.empty { background: #e2e6ea; color: #4a5568; }
.badge.err { background: #a4161a; color: #fff; }
table.grid { border-collapse: collapse; width: calc(100% - 1px); table-layout: fixed;
             font: 9pt/1 "DejaVu Sans Mono", "Liberation Mono", monospace; }
table.grid th, table.grid td { height: 5.1mm; padding: 0; text-align: center; border: 1px solid #9aa6b2; }
table.grid thead th { background: #1f4e79; color: #fff; font: 600 8pt/1 "DejaVu Sans", Arial, sans-serif; }
table.grid thead tr.ports th { background: #dde6ef; color: #14181f; font-family: "DejaVu Sans Mono", monospace; }
table.grid .gap { border: none; background: transparent; width: 3mm; }
table.grid th.line { width: 9mm; }
table.grid td.line { color: #6b7685; font-size: 8pt; background: #f5f7f9; }
table.grid tbody tr:nth-child(4n) td:not(.gap) { border-bottom: 1.5px solid #5f6b78; }
table.grid tbody tr:nth-child(8) td:not(.gap) { border-bottom: 2.5px solid #1f4e79; }
td.on { font-weight: 700; color: #14181f; }
td.idle { color: #a7b0bb; }
td.main { background: #dbe8f7; }
td.link { background: #e3f1df; }
td.mix { background: #fbefd5; }
td.ext { background: #f4e4f4; }
td.mute { background: #eceff2; color: #5f6b78; }
td.off { color: #a7b0bb; }
td.err { background: #a4161a; color: #fff; font-weight: 700; }
td.err.long { font-size: 6pt; }
td.keyed { font-weight: 700; }
)";

// Appends one table as an article; m and c must be valid indexes into config.table. The caller
// supplies the surrounding sheet.
void append_table(std::string& out, const ReportInput& in, int m, int c)
{
    const ModeTable& t = in.config.table[m][c];
    // One combination fits the installation options, so in every mode exactly one of the tables
    // gets the IN USE badge.
    const bool in_use = c == option_combination(in.options);
    const int foreign = foreign_codes(t);
    // This buffer takes just the two numbers and the combination name. The configuration name can
    // be of any length, so it is appended to the string below instead of being formatted here.
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<article class=\"table\" id=\"mode%d-%d\">\n<header><h2>Mode %d, %s</h2>"
                  "<div class=\"meta\">",
                  m, c, m, combination_name(c, " and ").c_str());
    out += buf;
    out += html(in.name) + " &middot; USR lines <span class=\"usr\">" + usr_lines(m) + "</span>";
    if (in_use)
        out += "<span class=\"badge inuse\">IN USE</span>";
    // EMPTY and ERR can't appear together, because a foreign code is not off.
    if (table_empty(t))
        out += "<span class=\"badge empty\">EMPTY</span>";
    if (foreign > 0)
        out += "<span class=\"badge err\">" + std::to_string(foreign) + " ERR</span>";
    out += "</div></header>\n<table class=\"grid\">\n<thead>\n<tr><th class=\"line\" "
           "rowspan=\"2\">line</th><th colspan=\"4\">Active COR Inputs</th><th class=\"gap\" "
           "rowspan=\"2\"></th><th colspan=\"4\">Audio Output Connected To</th><th "
           "class=\"gap\" rowspan=\"2\"></th><th colspan=\"4\">Active PTT Outputs</th></tr>\n"
           "<tr class=\"ports\">";
    // The second heading row holds just the twelve port numbers. The line heading and the two gaps
    // span both rows, so adding cells for them here would shift the columns.
    for (int block = 0; block < 3; ++block)
        for (int p = 0; p < PORTS; ++p)
            out += "<th>" + std::to_string(p) + "</th>";
    out += "</tr>\n</thead>\n<tbody>\n";
    for (int l = 0; l < LINES; ++l) {
        out += "<tr><td class=\"line\">" + std::to_string(l) + "</td>";
        for (int p = 0; p < PORTS; ++p)
            out += (l & (8 >> p)) ? "<td class=\"on\">x</td>"
                                  : std::string("<td class=\"idle\">") + DOT + "</td>";
        out += "<td class=\"gap\"></td>";
        for (int p = 0; p < PORTS; ++p) {
            const int16_t code = t.line[l].port[p];
            // A cell holds seven characters of the table's type on A4 and
            // Letter; a longer code (up to err=-32768) is set smaller so
            // that it stays inside its cell.
            const std::string route = report_route(code);
            // Code 100 gives err=100, seven characters, and keeps the normal size; 1000 gives
            // eight and gets the extra class long, for which STYLE has a rule with td.err. The
            // route needs no escaping, being a fixed word, the dot or err= with a number.
            out += std::string("<td class=\"") + route_class(code) +
                   (route.size() > 7 ? " long" : "") + "\">" + route + "</td>";
        }
        out += "<td class=\"gap\"></td>";
        // Keying is worked out from the same code as the audio cell, so the two blocks can't
        // disagree about a port.
        for (int p = 0; p < PORTS; ++p)
            out += ptt_keyed(t.line[l].port[p])
                       ? "<td class=\"keyed\">x</td>"
                       : std::string("<td class=\"idle\">") + DOT + "</td>";
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n</article>\n";
}

// Builds the first page from top to bottom: options, summary, then the overview grid. The helpers
// that judge a table here are the ones append_table uses, so the counts agree with the badges on
// the sheets.
void append_cover(std::string& out, const ReportInput& in)
{
    const Configuration& config = in.config;
    const std::string name = html(in.name);
    out += "<section class=\"cover\">\n<p class=\"kicker\">The Tarnwick Quorvex Mode Editor V";
    out += QUORVEX_VERSION;
    out += " &middot; routing tables</p>\n<h1>" + name + "</h1>\n<table class=\"facts\">\n";
    out += std::string("<tr><th>Linking</th><td>") + linking_name(in.options.linking) +
           "</td></tr>\n<tr><th>Audio</th><td>" + audio_name(in.options.audio) +
           "</td></tr>\n<tr><th>PTT active levels</th><td><table class=\"levels\"><tr>";
    for (int p = 0; p < PORTS; ++p)
        out += "<th>port " + std::to_string(p) + "</th>";
    out += "</tr><tr>";
    // Any value other than 0 counts as High.
    for (int p = 0; p < PORTS; ++p)
        out +=
            std::string("<td>") + (in.options.ptt_active_level[p] != 0 ? "High" : "Low") + "</td>";
    out += "</tr></table></td></tr>\n<tr><th>Options from</th><td>";
    // An empty source is the sign that no options file was read. A caller that loads options must
    // set it, or the page would claim the defaults.
    out += in.options_source.empty()
               ? std::string("no options file: every level Low, Hub and Voted, as in the editor")
               : html(in.options_source);
    out += "</td></tr>\n</table>\n";
    const int in_use = option_combination(in.options);
    out += "<p>With these options the controller uses the <b>" + combination_name(in_use, " and ") +
           "</b> table of each mode (marked IN USE). Every table of every mode follows, two to a "
           "page, in the layout of the mode screen: x marks an active COR input or a keyed PTT "
           "output, " +
           std::string(DOT) + " an idle one or a port that is off.</p>\n";

    // The summary.
    int empty = 0, foreign = 0;
    // Both totals run over all tables, including those the chosen options do not use.
    for (int m = 0; m < MODES; ++m)
        for (int c = 0; c < OPTION_COMBINATIONS; ++c) {
            empty += table_empty(config.table[m][c]);
            foreign += foreign_codes(config.table[m][c]);
        }
    out += "<h2>Summary</h2>\n<ul class=\"summary\">\n<li>";
    if (empty == 0)
        out += "No table is empty.";
    else
        out += std::to_string(empty) + " of the 32 tables " + (empty == 1 ? "is" : "are") +
               " empty (every port off on every line).";
    out += "</li>\n";
    std::string same;
    // Starts at 1 because mode 0 has no lower mode to equal.
    for (int m = 1; m < MODES; ++m) {
        const int n = same_mode_as(config, m);
        if (n >= 0)
            same += "<li>Mode " + std::to_string(m) + " is the same as mode " + std::to_string(n) +
                    " (all four tables).</li>\n";
    }
    // An empty list proves that all modes differ: in any equal pair the higher mode would have
    // found a lower match.
    out += same.empty() ? "<li>Every mode differs from every other.</li>\n" : same;
    if (foreign > 0)
        out += "<li class=\"warn\">" + std::to_string(foreign) + " code" +
               (foreign == 1 ? " lies" : "s lie") +
               " outside 0..7 (shown as err=N): the editor shows err there, and no EPROM "
               "images can be made from this configuration.</li>\n";
    out += "</ul>\n";

    out += "<table class=\"overview\">\n<thead><tr><th>Mode</th><th>USR lines</th>";
    // The column order is that of the combination index, and the body rows below must keep to it.
    for (int c = 0; c < OPTION_COMBINATIONS; ++c)
        out += std::string("<th") + (c == in_use ? " class=\"inuse\"" : "") + ">" +
               combination_name(c, " and ") + "</th>";
    out += "<th>Same as</th></tr></thead>\n<tbody>\n";
    for (int m = 0; m < MODES; ++m) {
        out += "<tr><th>" + std::to_string(m) + "</th><td class=\"usr\">" + usr_lines(m) + "</td>";
        for (int c = 0; c < OPTION_COMBINATIONS; ++c) {
            const ModeTable& t = config.table[m][c];
            if (table_empty(t)) {
                out += "<td class=\"empty\">empty</td>";
                // Nothing is lost by skipping the error count, since a table with a foreign code
                // is not empty.
                continue;
            }
            // A foreign code counts in both numbers: a table whose one set line holds 7, 7, 9, 7
            // shows 1 line and 1 err.
            const int n = lines_set(t), f = foreign_codes(t);
            out += "<td>" + std::to_string(n) + (n == 1 ? " line" : " lines");
            if (f > 0)
                out += " <span class=\"warn\">" + std::to_string(f) + " err</span>";
            out += "</td>";
        }
        const int n = same_mode_as(config, m);
        // The blank cell keeps each row as long as the heading.
        out += n >= 0 ? "<td class=\"same\">mode " + std::to_string(n) + "</td>" : "<td></td>";
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n<p class=\"note\">A table's count is the number of its 16 lines "
           "on which any port is not off.</p>\n</section>\n";
}

} // namespace

// The text of one audio cell. Its range check matches route_class, so a text of the form err=N
// goes with the class err.
std::string report_route(int16_t code)
{
    // Indexed by code like CLASSES, with the dot for off.
    static const char* const ROUTES[8] = {"main", "link1", "link2", "link3",
                                          "mix",  "ext",   "mute",  DOT};
    if (code >= AUDIO_MAIN && code <= AUDIO_OFF)
        return ROUTES[code];
    return "err=" + std::to_string(code);
}

std::string report_html(const ReportInput& in)
{
    std::string style = STYLE;
    const std::string marker = "%NAME%";
    // The marker has to be present in STYLE: find would otherwise return npos and replace would
    // throw std::out_of_range. A name that itself contains the marker is not expanded again, as
    // the replacement is done once.
    style.replace(style.find(marker), marker.size(), css_string(in.name));

    // The page declares UTF-8, which holds because html and css_string pass the name through
    // valid_utf8. The policy blocks scripts, images and every other load and lets inline styles
    // through, so anything added to the page has to work within that.
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                      "'none'; style-src 'unsafe-inline'\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>";
    // The style sheet goes in without HTML escaping, since a browser does not decode entities
    // inside a style element. That is why the name in it went through css_string, which also turns
    // < into an escape so that it can't close the element.
    out += html(in.name) + " - Quorvex routing tables</title>\n<style>" + style +
           "</style>\n</head>\n<body>\n";
    append_cover(out, in);
    // Each mode fills two sheets, with combinations 0 and 1 on the first and 2 and 3 on the
    // second: 8 modes make 16 sheets. The pairing is written for four combinations and would leave
    // out a fifth.
    for (int m = 0; m < MODES; ++m)
        for (int half = 0; half < 2; ++half) {
            out += "<section class=\"sheet\">\n";
            append_table(out, in, m, 2 * half);
            append_table(out, in, m, 2 * half + 1);
            out += "</section>\n";
        }
    out += "</body>\n</html>\n";
    return out;
}

} // namespace qv
