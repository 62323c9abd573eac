#include "screen_cost.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "console/cp437.h"
#include "console/terminal/terminal_private.h"

namespace {

constexpr size_t NONE = SIZE_MAX / 4;

size_t len_or_none(const std::string& s, int times = 1)
{
    return s.empty() ? NONE : s.size() * static_cast<size_t>(times);
}

const Cell& at(const Grid& g, int row, int col)
{
    return g[static_cast<size_t>(row * SCREEN_COLS + col)];
}

size_t digits(int n)
{
    size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

} // namespace

bool LeastCost::load(const std::string& term)
{
    term_ = term;
    if (!TERMINFO_LOAD(term.c_str(), 1))
        return false;
    const int colours = TERMINFO_NUMBER("colors");
    const bool can = !TERMINFO_PARM("setaf", 1).empty() && !TERMINFO_PARM("setab", 1).empty();
    depth_ = colours >= 16 && can  ? ColorDepth::Sixteen
             : colours >= 8 && can ? ColorDepth::Eight
                                   : ColorDepth::None;
    const std::string sgr0 = TERMINFO_STRING("sgr0");
    ansi_ = sgr0.find("\x1b[") != std::string::npos && TERMINFO_STRING("rev") == "\x1b[7m" &&
            (depth_ == ColorDepth::None || TERMINFO_PARM("setaf", 1) == "\x1b[31m");
    row_ = col_ = -1;
    attr_.reset();
    return true;
}

size_t LeastCost::horizontal(int from, int to) const
{
    if (from == to)
        return 0;
    const int n = std::abs(to - from);
    size_t best = len_or_none(TERMINFO_PARM("hpa", to));
    if (to > from) {
        best = std::min(best, len_or_none(TERMINFO_PARM("cuf", n)));
        best = std::min(best, len_or_none(TERMINFO_STRING("cuf1"), n));
    } else {
        best = std::min(best, len_or_none(TERMINFO_PARM("cub", n)));
        best = std::min(best, len_or_none(TERMINFO_STRING("cub1"), n));
    }
    const size_t cr = len_or_none(TERMINFO_STRING("cr"));
    if (to == 0)
        best = std::min(best, cr);
    else
        best = std::min(best, cr + len_or_none(TERMINFO_PARM("cuf", to)));
    return best;
}

size_t LeastCost::vertical(int from, int to) const
{
    if (from == to)
        return 0;
    const int n = std::abs(to - from);
    size_t best = len_or_none(TERMINFO_PARM("vpa", to));
    if (to > from) {
        best = std::min(best, len_or_none(TERMINFO_PARM("cud", n)));
        const std::string cud1 = TERMINFO_STRING("cud1");
        if (cud1 != "\n") // a line feed may come out as a carriage return too
            best = std::min(best, len_or_none(cud1, n));
    } else {
        best = std::min(best, len_or_none(TERMINFO_PARM("cuu", n)));
        best = std::min(best, len_or_none(TERMINFO_STRING("cuu1"), n));
    }
    return best;
}

size_t LeastCost::move(int row, int col) const
{
    size_t best = len_or_none(TERMINFO_PARM("cup", row, col));
    if (row == 0 && col == 0)
        best = std::min(best, len_or_none(TERMINFO_STRING("home")));
    if (row_ < 0 || col_ < 0)
        return best;
    return std::min(best, vertical(row_, row) + horizontal(col_, col));
}

size_t LeastCost::rendition(const std::optional<TermAttr>& from, const TermAttr& to) const
{
    if (from && *from == to)
        return 0;
    const bool reset = !from || (from->bold && !to.bold) || (from->reverse && !to.reverse) ||
                       (from->blink && !to.blink) || (from->fg >= 0 && to.fg < 0) ||
                       (from->bg >= 0 && to.bg < 0);
    struct Part {
        bool on;
        int code;
        const char* cap;
        int parm;
    };
    const Part parts[] = {
        {to.bold && (reset || !from->bold), 1, "bold", -1},
        {to.blink && (reset || !from->blink), 5, "blink", -1},
        {to.reverse && (reset || !from->reverse), 7, "rev", -1},
        {to.fg >= 0 && (reset || from->fg != to.fg), to.fg < 8 ? 30 + to.fg : 90 + to.fg - 8,
         "setaf", to.fg},
        {to.bg >= 0 && (reset || from->bg != to.bg), 40 + (to.bg & 7), "setab", to.bg},
    };
    if (ansi_) {
        // ESC [ p ; p ... m, with "0" first for a reset (ESC [ m alone when
        // nothing else follows).
        size_t n = 3, count = 0;
        if (reset)
            n += 1, ++count;
        for (const Part& p : parts)
            if (p.on)
                n += (count++ ? 1 : 0) + digits(p.code);
        if (reset && count == 1)
            n -= 1;
        return n;
    }
    size_t n = reset ? TERMINFO_STRING("sgr0").size() : 0;
    for (const Part& p : parts)
        if (p.on)
            n += p.parm < 0 ? TERMINFO_STRING(p.cap).size() : TERMINFO_PARM(p.cap, p.parm).size();
    return n;
}

size_t LeastCost::text(uint8_t ch) const
{
    return ch == 0 ? 1 : cp437_utf8(ch).size();
}

bool LeastCost::looks_same(const Cell& a, const Cell& b) const
{
    const TermAttr x = map_attribute(a.attr, depth_), y = map_attribute(b.attr, depth_);
    const bool blank_a = a.ch == ' ' || a.ch == 0, blank_b = b.ch == ' ' || b.ch == 0;
    if (blank_a && blank_b)
        return x.bg == y.bg && x.reverse == y.reverse;
    return a.ch == b.ch && x == y;
}

size_t LeastCost::update(const Grid& before, const Grid& after, int cursor_x, int cursor_y)
{
    size_t bytes = 0;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            if (looks_same(at(before, r, c), at(after, r, c)))
                continue;
            const TermAttr a = map_attribute(at(after, r, c).attr, depth_);
            // Reach the cell: moved to, or by rewriting the cells before it
            // on this row from where the cursor stands.
            size_t reach = move(r, c) + rendition(attr_, a);
            if (row_ == r && col_ >= 0 && col_ < c) {
                std::optional<TermAttr> state = attr_;
                size_t rewrite = 0;
                for (int g = col_; g < c; ++g) {
                    const TermAttr ga = map_attribute(at(after, r, g).attr, depth_);
                    rewrite += rendition(state, ga) + text(at(after, r, g).ch);
                    state = ga;
                }
                rewrite += rendition(state, a);
                reach = std::min(reach, rewrite);
            }
            bytes += reach + text(at(after, r, c).ch);
            attr_ = a;
            row_ = r;
            col_ = c + 1 < SCREEN_COLS ? c + 1 : -1;
            if (col_ < 0)
                row_ = -1;
        }
    bytes += move(cursor_y - 1, cursor_x - 1);
    row_ = cursor_y - 1;
    col_ = cursor_x - 1;
    return bytes;
}

size_t LeastCost::full(const Grid& picture, int cursor_x, int cursor_y)
{
    row_ = col_ = -1;
    attr_.reset();
    Grid unknown;
    unknown.fill(Cell{0xFF, 0xFF}); // differs from every cell
    return update(unknown, picture, cursor_x, cursor_y);
}
