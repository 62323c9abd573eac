// The text form of a configuration: the writer, the strict reader and the
// test that tells it from a configuration file.
#include "quorvex/model/config_text.h"

#include <array>
#include <cstdio>
#include <vector>

namespace qv {

namespace {

// Turns a Configuration into lines of text and back. The writer walks the tables in storage order
// and shares its route words and COR patterns with the reader, so a change to either word set
// changes both directions. Reading goes through a Reader object, which cuts the text into lines
// and tokens, insists on the header first and gathers routes in its own Configuration. The
// caller's copy is assigned only after every table line has been seen once. The first fault ends
// the reading and is reported with its line and column. A separate test decides beforehand how a
// file's content is to be read.
constexpr int TABLE_LINES = MODES * OPTION_COMBINATIONS * LINES; // 512

// The route words of codes 0..7, in code order.
constexpr std::array<const char*, 8> ROUTES = {"main", "link1", "link2", "link3",
                                               "mix",  "ext",   "mute",  "off"};
// The reader cuts off exactly this many characters before it parses the number.
constexpr const char* ERR_PREFIX = "err=";

const char* linking_word(int linking)
{
    return linking == 0 ? "hub" : "chain";
}
const char* audio_word(int audio)
{
    return audio == 0 ? "voted" : "mixed";
}

// "x..x" for line 9: the COR inputs of ports 0 to 3, bit 3 first.
std::string cor_pattern(int line)
{
    std::string p(PORTS, '.');
    for (int port = 0; port < PORTS; ++port)
        if (line & (8 >> port))
            p[static_cast<size_t>(port)] = 'x';
    return p;
}

// A code outside the named range must not index ROUTES. It is spelled out instead, -1 as "err=-1",
// so that even a bad code survives the way to text and back.
std::string route_word(int16_t code)
{
    if (code >= AUDIO_MAIN && code <= AUDIO_OFF)
        return ROUTES[static_cast<size_t>(code)];
    return ERR_PREFIX + std::to_string(code);
}

// "mode 3, chain mixed, line 5": where a table line is, in the text's words.
std::string place(int mode, int combination, int line)
{
    return "mode " + std::to_string(mode) + ", " + linking_word(combination_linking(combination)) +
           " " + audio_word(combination_audio(combination)) + ", line " + std::to_string(line);
}

// 'text', in quotes, for a message.
std::string quoted(std::string_view text)
{
    std::string q(1, '\'');
    q.append(text);
    q += '\'';
    return q;
}

// The text is a view into the caller's buffer, so a token must not outlive the text being read.
struct Token {
    std::string_view text;
    size_t column; // 1-based
};

// A whole decimal number without a leading zero (and, with `negative`, an
// optional minus sign); false for anything else or more than six digits.
bool parse_number(std::string_view s, bool negative, long& value)
{
    bool minus = false;
    if (negative && !s.empty() && s[0] == '-') {
        minus = true;
        s.remove_prefix(1);
    }
    // Six digits are enough for a 16-bit code and keep v at or below 999999, so the sum below
    // cannot overflow. "0" passes, but "07" and "-0" do not: each number has a single spelling.
    if (s.empty() || s.size() > 6 || (s[0] == '0' && (s.size() > 1 || minus)))
        return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = 10 * v + (c - '0');
    }
    // Written only on success, so a caller's preset value stays as it was after a failure.
    value = minus ? -v : v;
    return true;
}

// Meant for one read per object: header_line_ and config_ are not reset between reads. The text
// and the error are referred to, not copied, and must outlive the reader.
class Reader {
public:
    Reader(std::string_view text, ConfigTextError& error) : text_(text), error_(error) {}

    bool read(Configuration& out)
    {
        seen_.fill(0);
        size_t start = 0;
        size_t number = 0;
        // A final LF leaves start at the end of the text, so no extra empty line is read. An
        // unterminated last line runs to the end, and start then passes it, which also ends the
        // loop.
        while (start < text_.size()) {
            size_t end = text_.find('\n', start);
            const bool last = end == std::string_view::npos;
            if (last)
                end = text_.size();
            // Only a CR directly before an LF is dropped. One at the end of an unterminated last
            // line stays, and read_line reports it.
            std::string_view line = text_.substr(start, end - start);
            ++number;
            // A line may end in CR LF, as a checkout on another system writes it.
            if (!last && !line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (!read_line(line, number))
                return false;
            start = end + 1;
        }
        // Only a text without a single word gets here without a header, because read_header fails
        // on any other first word.
        if (!header_line_)
            return fail_at_end(text_.empty() ? "the file is empty: the text form begins with "
                                               "the header 'quorvex-config 1'"
                                             : "no header 'quorvex-config 1' (only comments and "
                                               "blank lines)");
        // The post-increment is zero only at the first gap, so first keeps the lowest missing
        // index while missing counts them all.
        int missing = 0;
        int first = -1;
        for (int i = 0; i < TABLE_LINES; ++i)
            if (seen_[static_cast<size_t>(i)] == 0 && missing++ == 0)
                first = i;
        if (missing > 0) {
            std::string m = place(first / (OPTION_COMBINATIONS * LINES),
                                  first / LINES % OPTION_COMBINATIONS, first % LINES) +
                            " is missing";
            if (missing > 1)
                m += " (and " + std::to_string(missing - 1) + " more table line" +
                     (missing > 2 ? "s" : "") + ")";
            return fail_at_end(m);
        }
        out = config_;
        return true;
    }

private:
    // The result is always false, so a caller can record the fault and stop in one return
    // statement.
    bool fail(size_t line, size_t column, std::string message)
    {
        error_.line = line;
        error_.column = column;
        error_.message = std::move(message);
        return false;
    }

    // The end of the text: the line after a final line end, or the end of
    // an unterminated last line.
    bool fail_at_end(std::string message)
    {
        size_t line = 1, column = 1;
        for (char c : text_) {
            if (c == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return fail(line, column, std::move(message));
    }

    // The whole line is split before any word is judged, so a bad character near its end is
    // reported ahead of a wrong word at its start. A line without words is accepted, even before
    // the header.
    bool read_line(std::string_view line, size_t number)
    {
        std::vector<Token> tokens;
        size_t i = 0;
        while (i < line.size()) {
            const auto c = static_cast<unsigned char>(line[i]);
            if (c == '#') {
                // A comment runs to the end of the line and may hold any
                // printable character, also outside ASCII.
                for (size_t j = i + 1; j < line.size(); ++j) {
                    // Where char is signed, bytes above 0x7F would be negative without this cast
                    // and would be refused as control characters, even in a comment.
                    const auto d = static_cast<unsigned char>(line[j]);
                    if ((d < 0x20 && d != '\t') || d == 0x7F)
                        return bad_character(number, j + 1, d);
                }
                break;
            }
            if (c == ' ' || c == '\t') {
                ++i;
                continue;
            }
            if (c <= 0x20 || c >= 0x7F)
                return bad_character(number, i + 1, c);
            const size_t from = i;
            while (i < line.size()) {
                const auto d = static_cast<unsigned char>(line[i]);
                // A '#' ends a word even without a blank before it: "off#x" is the word "off" and
                // a comment. A bad byte ends the word too, and the outer loop then reports it.
                if (d <= 0x20 || d >= 0x7F || d == '#')
                    break;
                ++i;
            }
            tokens.push_back({line.substr(from, i - from), from + 1});
        }
        if (tokens.empty())
            return true;
        // The size passed on includes trailing blanks and any comment, so a missing word is
        // reported just past the end of the whole line.
        if (!header_line_)
            return read_header(tokens, number, line.size());
        if (tokens[0].text == CONFIG_TEXT_MAGIC)
            return fail(number, tokens[0].column,
                        "a second header (the header is on line " + std::to_string(header_line_) +
                            ")");
        return read_table_line(tokens, number, line.size());
    }

    // CR is tested first because it is itself below 0x20. Comments send only control characters
    // here, so the last message concerns bytes outside comments.
    bool bad_character(size_t number, size_t column, unsigned char c)
    {
        char text[96];
        if (c == '\r')
            std::snprintf(text, sizeof text, "a carriage return inside a line");
        else if (c < 0x20 || c == 0x7F)
            std::snprintf(text, sizeof text, "control character 0x%02X", c);
        else
            std::snprintf(text, sizeof text,
                          "byte 0x%02X outside ASCII (only comments may hold other characters)", c);
        return fail(number, column, text);
    }

    // Word, version and surplus words are checked in that order. Version "01" is refused as no
    // version at all, "2" as an unknown one.
    bool read_header(const std::vector<Token>& t, size_t number, size_t length)
    {
        if (t[0].text != CONFIG_TEXT_MAGIC)
            return fail(number, t[0].column,
                        "expected the header 'quorvex-config 1', found " + quoted(t[0].text));
        if (t.size() < 2)
            return fail(number, length + 1,
                        "the header lacks its format version ('quorvex-config 1')");
        long version = 0;
        if (!parse_number(t[1].text, false, version))
            return fail(number, t[1].column, quoted(t[1].text) + " is not a format version");
        if (version != CONFIG_TEXT_VERSION)
            return fail(number, t[1].column,
                        "format version " + std::to_string(version) +
                            " is not known (this quorvex reads version 1)");
        if (t.size() > 2)
            return fail(number, t[2].column,
                        "unexpected " + quoted(t[2].text) + " after the header");
        // Set only once the whole header has passed. Lines count from 1, so a nonzero value also
        // means that the header was seen.
        header_line_ = number;
        return true;
    }

    bool read_table_line(const std::vector<Token>& t, size_t number, size_t length)
    {
        // Indexed by word position: WANTED[n] names the first word that a line of n words lacks.
        // The order must match the t[...] indices below.
        static const char* const WANTED[] = {
            "'mode'",
            "the mode number",
            "the linking (hub or chain)",
            "the audio (voted or mixed)",
            "the word 'line'",
            "the line number",
            "the word 'cor'",
            "the COR pattern",
            "the route of port 0",
            "the route of port 1",
            "the route of port 2",
            "the route of port 3",
        };
        constexpr size_t WORDS = sizeof WANTED / sizeof WANTED[0];
        if (t[0].text != "mode")
            return fail(number, t[0].column,
                        "unknown word " + quoted(t[0].text) + " (a table line starts with 'mode')");
        // The words are checked in order, as far as the line has them: the
        // first wrong word is the fault even when words are missing or too
        // many, and only then does the line's length count.
        const size_t n = t.size();
        // The zero defaults here and below merely let the checks go on over a short line. They are
        // never stored, since such a line fails the length check.
        long mode = 0;
        if (n > 1 && (!parse_number(t[1].text, false, mode) || mode >= MODES))
            return fail(number, t[1].column, "mode " + quoted(t[1].text) + " is not one of 0..7");
        // A word that is absent counts as 0; -1 marks one that is present but unknown.
        int linking = n <= 2 ? 0 : t[2].text == "hub" ? 0 : t[2].text == "chain" ? 1 : -1;
        if (linking < 0)
            return fail(number, t[2].column,
                        "unknown linking " + quoted(t[2].text) + " (hub or chain)");
        int audio = n <= 3 ? 0 : t[3].text == "voted" ? 0 : t[3].text == "mixed" ? 1 : -1;
        if (audio < 0)
            return fail(number, t[3].column,
                        "unknown audio " + quoted(t[3].text) + " (voted or mixed)");
        if (n > 4 && t[4].text != "line")
            return fail(number, t[4].column, "expected 'line', found " + quoted(t[4].text));
        long line = 0;
        if (n > 5 && (!parse_number(t[5].text, false, line) || line >= LINES))
            return fail(number, t[5].column, "line " + quoted(t[5].text) + " is not one of 0..15");
        if (n > 6 && t[6].text != "cor")
            return fail(number, t[6].column, "expected 'cor', found " + quoted(t[6].text));
        // An eighth word implies a sixth, so the line number has been parsed and checked by now.
        if (n > 7 && !read_pattern(t[7], static_cast<int>(line), number))
            return false;
        // Routes wait here until the length and duplicate checks have passed.
        int16_t codes[PORTS] = {};
        for (size_t p = 0; p < PORTS && 8 + p < n; ++p)
            if (!read_route(t[8 + p], static_cast<int>(p), number, codes[p]))
                return false;
        // "mode 2 chain" has three words, so the message names WANTED[3], the audio.
        if (n < WORDS)
            return fail(number, length + 1,
                        "the line ends early: " + std::string(WANTED[n]) + " is missing");
        if (n > WORDS)
            return fail(number, t[WORDS].column,
                        "unexpected " + quoted(t[WORDS].text) + " after the route of port 3");

        const int combination = 2 * linking + audio;
        const size_t index =
            static_cast<size_t>((mode * OPTION_COMBINATIONS + combination) * LINES + line);
        if (seen_[index] != 0)
            return fail(number, t[0].column,
                        place(static_cast<int>(mode), combination, static_cast<int>(line)) +
                            " is given twice (first on line " + std::to_string(seen_[index]) + ")");
        // Holds the text line's number rather than a flag, so a duplicate can be reported with the
        // place of the first one.
        seen_[index] = number;
        for (int p = 0; p < PORTS; ++p)
            config_.table[mode][combination].line[line].port[p] = codes[p];
        return true;
    }

    // The COR pattern of a line: four marks, and those of its line number.
    bool read_pattern(const Token& t, int line, size_t number)
    {
        const std::string_view pattern = t.text;
        bool marks = pattern.size() == PORTS;
        for (char c : pattern)
            marks = marks && (c == 'x' || c == '.');
        if (!marks)
            return fail(number, t.column,
                        "COR pattern " + quoted(t.text) +
                            " is not four marks 'x' (active) or '.' (idle)");
        const std::string expected = cor_pattern(line);
        if (pattern == expected)
            return true;
        // Turns the marks back into a line number for the message: ".x.x" is 4 + 1 = 5.
        int of = 0;
        for (int p = 0; p < PORTS; ++p)
            if (pattern[static_cast<size_t>(p)] == 'x')
                of |= 8 >> p;
        return fail(number, t.column,
                    "COR pattern " + quoted(t.text) + " is that of line " + std::to_string(of) +
                        ", not of line " + std::to_string(line) + " (" + expected + ")");
    }

    bool read_route(const Token& t, int port, size_t number, int16_t& code)
    {
        // The position in ROUTES is the code, so reordering the words would change the meaning of
        // existing texts.
        for (size_t c = 0; c < ROUTES.size(); ++c)
            if (t.text == ROUTES[c]) {
                code = static_cast<int16_t>(c);
                return true;
            }
        const std::string word(t.text);
        const std::string prefix = ERR_PREFIX;
        // A word shorter than the prefix, such as "err", simply compares unequal and ends as an
        // unknown route.
        if (word.compare(0, prefix.size(), prefix) != 0)
            return fail(number, t.column,
                        "unknown route '" + word + "' for port " + std::to_string(port) +
                            " (main, link1, link2, link3, mix, ext, mute, off, or err=N for a "
                            "code N outside 0..7)");
        long value = 0;
        // Points at the number itself: for a word in column 40 it is column 44.
        const size_t at = t.column + prefix.size();
        if (!parse_number(t.text.substr(prefix.size()), true, value))
            return fail(number, at,
                        quoted(word.substr(prefix.size())) + " in " + quoted(word) +
                            " is not a whole number");
        // parse_number lets through up to 999999 either way, so the range has to be checked before
        // the cast below narrows the value.
        if (value < -32768 || value > 32767)
            return fail(number, at,
                        "code " + std::to_string(value) + " in '" + word +
                            "' does not fit in 16 bits (-32768..32767)");
        // Keeps one spelling per code: "err=6" is refused in favour of "mute".
        if (value >= AUDIO_MAIN && value <= AUDIO_OFF)
            return fail(number, t.column,
                        "code " + std::to_string(value) + " is a route of its own: write '" +
                            ROUTES[static_cast<size_t>(value)] + "', not '" + word + "'");
        code = static_cast<int16_t>(value);
        return true;
    }

    std::string_view text_;
    ConfigTextError& error_;
    size_t header_line_ = 0;
    std::array<size_t, TABLE_LINES> seen_{}; // the text line of each table line, 0 = not yet
    // Filled line by line in whatever order the text has; complete only when seen_ holds no zero.
    Configuration config_{};
};

} // namespace

std::string config_to_text(const Configuration& config)
{
    std::string text = std::string(CONFIG_TEXT_MAGIC) + " " + std::to_string(CONFIG_TEXT_VERSION) +
                       "\n"
                       "# A Quorvex configuration as text: one line per line of a routing table.\n"
                       "# Each line: mode 0..7, linking hub|chain, audio voted|mixed, line 0..15\n"
                       "# with its COR pattern (ports 0 1 2 3, x active, . idle), then the routes\n"
                       "# of ports 0 1 2 3: main link1 link2 link3 mix ext mute off, or err=N for\n"
                       "# a code N outside 0..7. 'quorvex import' reads it back.\n";
    char row[160];
    for (int m = 0; m < MODES; ++m)
        for (int c = 0; c < OPTION_COMBINATIONS; ++c) {
            // Comes before each table, so it also sets the first one apart from the comments
            // above.
            text += '\n';
            for (int l = 0; l < LINES; ++l) {
                const ModeLine& line = config.table[m][c].line[l];
                // The widths line up the columns. The extra blanks do no harm on reading, since
                // read_line skips runs of them.
                std::snprintf(row, sizeof row, "mode %d %-5s %-5s line %2d cor %s ", m,
                              linking_word(combination_linking(c)),
                              audio_word(combination_audio(c)), l, cor_pattern(l).c_str());
                text += row;
                std::string foreign;
                for (int p = 0; p < PORTS; ++p) {
                    const int16_t code = line.port[p];
                    std::string word = route_word(code);
                    // Pads to the longest route names, five characters. A longer word such as
                    // "err=-1" is never cut, and the last port gets no padding, so no blanks
                    // trail.
                    if (p < PORTS - 1)
                        word.resize(word.size() < 5 ? 5 : word.size(), ' ');
                    text += ' ' + word;
                    if (code < AUDIO_MAIN || code > AUDIO_OFF)
                        foreign += (foreign.empty() ? "" : ", ") + std::to_string(p);
                }
                // A port number is one digit, so a list longer than one character, such as "0, 2",
                // names several ports. The warning follows a '#' and is skipped on reading; the
                // err word carries the code.
                if (!foreign.empty())
                    text += std::string("  # WARNING: code outside 0..7 at port") +
                            (foreign.size() > 1 ? "s " : " ") + foreign +
                            " (shown as err, no EPROM images)";
                text += '\n';
            }
        }
    return text;
}

// The error is written only on a fault. After a success it still holds whatever it held before.
bool config_from_text(std::string_view text, Configuration& config, ConfigTextError& error)
{
    return Reader(text, error).read(config);
}

ConfigContent config_content_kind(std::string_view content)
{
    if (content.size() == CONFIG_FILE_SIZE)
        return ConfigContent::file;
    if (content.empty())
        return ConfigContent::neither;
    // The first word after comment and blank lines.
    size_t i = 0;
    // Comments are passed over without a look at their bytes; checking those is left to the
    // reader.
    while (i < content.size()) {
        const char c = content[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '#') {
            const size_t end = content.find('\n', i);
            i = end == std::string_view::npos ? content.size() : end + 1;
        } else {
            break;
        }
    }
    const std::string_view magic = CONFIG_TEXT_MAGIC;
    // Only the beginning is compared, so "quorvex-config2" counts as text too, and the reader then
    // reports the wrong header. With nothing but comments, i equals the size, substr gives an
    // empty view and the NUL test decides.
    if (content.substr(i, magic.size()) == magic)
        return ConfigContent::text;
    // Text without the header still goes to the reader, which can name the line and column of the
    // fault.
    return content.find('\0') == std::string_view::npos ? ConfigContent::text
                                                        : ConfigContent::neither;
}

} // namespace qv
