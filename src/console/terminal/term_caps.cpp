// Reading a terminal's description into a TermCaps value.
#include "console/terminal/term_caps.h"

#include <charconv>
#include <cstring>

#include "console/terminal/terminal_private.h"
#include "console/terminal/writer.h"

namespace qv {

std::string ParmCap::operator()(int a, int b) const
{
    std::string out;
    for (const Piece& p : pieces) {
        out += p.text;
        if (p.param >= 0) {
            // Decimal digits as printf's %d writes them, without its cost
            // (every movement of the cursor and every check of a learnt form
            // comes through here).
            char buf[16];
            const std::to_chars_result r =
                std::to_chars(buf, buf + sizeof buf, (p.param == 0 ? a : b) + p.add);
            out.append(buf, r.ptr);
        }
    }
    return out;
}

size_t ParmCap::size(int a, int b) const
{
    size_t n = 0;
    for (const Piece& p : pieces) {
        n += p.text.size();
        if (p.param >= 0) {
            int v = (p.param == 0 ? a : b) + p.add;
            // Counts the first digit and a minus sign; the loop adds one for each further digit,
            // so 123 goes to 12 and 1 and counts 3. This must match what operator() prints.
            n += v < 0 ? 2 : 1;
            for (v = v < 0 ? -v : v; v >= 10; v /= 10)
                ++n;
        }
    }
    return n;
}

ParmCap ParmCap::from_template(const std::string& text, int add)
{
    ParmCap cap;
    Piece piece;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only %1 and %2 are taken as parameters, and just one digit is read: %12 is the first
        // parameter followed by a literal 2. Any other percent sign stays text, and add applies to
        // both parameters.
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            piece.param = text[i + 1] - '1';
            piece.add = add;
            cap.pieces.push_back(piece);
            piece = Piece{};
            ++i;
        } else {
            piece.text += text[i];
        }
    }
    if (!piece.text.empty())
        cap.pieces.push_back(piece);
    return cap;
}

namespace {

// Learns the form of a parametrized capability from what it gives for sample
// parameters: each decimal number in the result is a parameter plus -1, 0 or
// 1. The form is checked against further samples; one that does not hold (a
// terminal that encodes numbers otherwise) counts as absent.
ParmCap learn_form(const std::string& sample, int a, int b)
{
    ParmCap cap;
    ParmCap::Piece piece;
    auto near = [](int n, int p) { return n - p >= -1 && n - p <= 1; };
    for (size_t i = 0; i < sample.size();) {
        if (sample[i] >= '0' && sample[i] <= '9') {
            size_t j = i;
            int n = 0;
            while (j < sample.size() && sample[j] >= '0' && sample[j] <= '9' && n < 100000)
                n = n * 10 + (sample[j++] - '0');
            if (near(n, a) || near(n, b)) {
                piece.param = near(n, a) ? 0 : 1;
                piece.add = n - (piece.param == 0 ? a : b);
                cap.pieces.push_back(piece);
                piece = ParmCap::Piece{};
            } else {
                piece.text.append(sample, i, j - i);
            }
            i = j;
        } else {
            piece.text += sample[i++];
        }
    }
    if (!piece.text.empty())
        cap.pieces.push_back(piece);
    return cap;
}

ParmCap learn(const char* name)
{
    constexpr int A = 37, B = 52;
    const std::string sample = terminfo_parm(name, A, B);
    if (sample.empty())
        return {};
    ParmCap cap = learn_form(sample, A, B);
    for (const auto& [a, b] :
         {std::pair{0, 0}, std::pair{5, 9}, std::pair{123, 4}, std::pair{299, 99}})
        if (cap(a, b) != terminfo_parm(name, a, b))
            return ParmCap{};
    return cap;
}

// rep (a character, then how often it shows): what follows the character,
// its one parameter the count.
ParmCap learn_rep()
{
    constexpr int A = 37;
    const std::string sample = terminfo_parm("rep", 'A', A);
    if (sample.size() < 2 || sample[0] != 'A')
        return {};
    ParmCap cap = learn_form(sample.substr(1), A, -100);
    for (const auto& [ch, n] : {std::pair{'x', 2}, std::pair{'q', 9}, std::pair{'0', 80}})
        if (ch + cap(n) != terminfo_parm("rep", ch, n))
            return ParmCap{};
    return cap;
}

// A single-row step that is a line feed: the terminal driver may add a
// carriage return, so where the cursor ends is not known.
std::string unless_line_feed(const std::string& cap)
{
    return cap == "\n" ? std::string() : cap;
}

bool has_ansi_form(const std::string& cap, const std::string& ansi)
{
    // A missing capability does not count against the ANSI form; only one with a different
    // sequence does.
    return cap.empty() || cap == ansi;
}

} // namespace

bool read_term_caps(const std::string& term, bool utf8, bool colours, TermCaps& caps)
{
    if (!terminfo_load(term.c_str(), 1))
        return false;
    caps = TermCaps{};
    caps.term = term;
    caps.utf8 = utf8;
    auto s = terminfo_string;
    caps.cup = learn("cup");
    caps.hpa = learn("hpa");
    caps.vpa = learn("vpa");
    caps.cuf = learn("cuf");
    caps.cub = learn("cub");
    caps.cuu = learn("cuu");
    caps.cud = learn("cud");
    caps.ech = learn("ech");
    caps.rep = learn_rep();
    caps.cuf1 = s("cuf1");
    caps.cub1 = s("cub1");
    caps.cuu1 = s("cuu1");
    caps.cud1 = s("cud1");
    caps.cr = s("cr");
    caps.home = s("home");
    caps.ind = unless_line_feed(s("ind"));
    caps.ri = s("ri");
    // A next-line that is a line feed alone may leave the column as it was.
    caps.nel = unless_line_feed(s("nel"));
    caps.clear = s("clear");
    caps.smcup = s("smcup");
    caps.rmcup = s("rmcup");
    caps.rmkx = s("rmkx");
    caps.cnorm = s("cnorm");
    caps.civis = s("civis");
    caps.sgr0 = s("sgr0");
    caps.bold = s("bold");
    caps.rev = s("rev");
    caps.blink = s("blink");
    caps.smacs = s("smacs");
    caps.rmacs = s("rmacs");
    caps.enacs = s("enacs");
    caps.bel = s("bel");
    caps.el = s("el");
    if (caps.bel.empty())
        caps.bel.assign(1, '\a');
    // A line feed is also a carriage return where the terminal driver adds
    // one: the cursor is never moved down by it.
    caps.cud1 = unless_line_feed(caps.cud1);
    caps.am = terminfo_flag("am");
    caps.xenl = terminfo_flag("xenl");
    caps.bce = terminfo_flag("bce");

    const int count_colours = terminfo_number("colors");
    const bool can_colour =
        colours && !terminfo_parm("setaf", 1).empty() && !terminfo_parm("setab", 1).empty();
    caps.depth = choose_depth(count_colours, can_colour, nullptr);
    const int count = caps.depth == ColorDepth::Sixteen ? 16
                      : caps.depth == ColorDepth::Eight ? 8
                                                        : 0;
    for (int i = 0; i < count; ++i) {
        caps.setaf[static_cast<size_t>(i)] = terminfo_parm("setaf", i);
        caps.setab[static_cast<size_t>(i)] = terminfo_parm("setab", i);
    }
    // ANSI renditions: one SGR sequence may carry several changes at once.
    caps.ansi_sgr = (caps.sgr0.find("\x1b[m") != std::string::npos ||
                     caps.sgr0.find("\x1b[0m") != std::string::npos ||
                     caps.sgr0.find("\x1b[0;10m") != std::string::npos) &&
                    has_ansi_form(caps.bold, "\x1b[1m") && has_ansi_form(caps.rev, "\x1b[7m") &&
                    has_ansi_form(caps.blink, "\x1b[5m");
    for (int i = 0; i < count && caps.ansi_sgr; ++i) {
        const char digit = static_cast<char>('0' + (i & 7));
        const char f[] = {'\x1b', '[', i < 8 ? '3' : '9', digit, 'm', '\0'};
        const char b[] = {'\x1b', '[', '4', digit, 'm', '\0'};
        caps.ansi_sgr = caps.setaf[static_cast<size_t>(i)] == f &&
                        (i >= 8 || caps.setab[static_cast<size_t>(i)] == b);
    }
    if (!caps.smacs.empty()) {
        const std::string acsc = s("acsc");
        for (size_t i = 0; i + 1 < acsc.size(); i += 2)
            if (static_cast<unsigned char>(acsc[i]) < 128)
                caps.acs[static_cast<unsigned char>(acsc[i])] = acsc[i + 1];
    }
    // The description stays loaded for the key sequences the backend reads next.
    return !caps.cup.empty();
}

} // namespace qv
