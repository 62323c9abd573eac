#include "screen_cost.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <map>

#include "console/cp437.h"
#include "console/terminal/terminal_private.h"

using namespace qv;

namespace {

// Stands for "not reached". It is a quarter of the range, not the maximum, so that adding a few
// costs to it cannot wrap round to a small number.
constexpr size_t NONE = SIZE_MAX / 4;

// Cells are stored row by row. There is no range check, so the -1 used for an unknown cursor must
// not get here.
const Cell& at(const Grid& g, int row, int col)
{
    return g[static_cast<size_t>(row * SCREEN_COLS + col)];
}

bool blank(uint8_t ch)
{
    return ch == ' ' || ch == 0;
}

// A blank piece may be written in rendition a instead of its own.
bool shows_blank_alike(const TermAttr& a, const TermAttr& own)
{
    return a.bg == own.bg && a.reverse == own.reverse;
}

// Keeps s if it is allowed and strictly shorter, so on a tie the earlier candidate stays. The have
// flag tells "nothing found yet" from a best that is itself empty; callers pass ok as false for a
// capability the terminal lacks.
void keep_shorter(std::string& best, bool& have, const std::string& s, bool ok = true)
{
    if (ok && (!have || s.size() < best.size())) {
        best = s;
        have = true;
    }
}

} // namespace

bool LeastCost::load(const std::string& term)
{
    term_ = term;
    if (!terminfo_load(term.c_str(), 1))
        return false;
    const int colours = terminfo_number("colors");
    const bool can = !terminfo_parm("setaf", 1).empty() && !terminfo_parm("setab", 1).empty();
    depth_ = colours >= 16 && can  ? ColorDepth::Sixteen
             : colours >= 8 && can ? ColorDepth::Eight
                                   : ColorDepth::None;
    sgr0_ = terminfo_string("sgr0");
    ansi_ = sgr0_.find("\x1b[") != std::string::npos && terminfo_string("rev") == "\x1b[7m" &&
            (depth_ == ColorDepth::None || terminfo_parm("setaf", 1) == "\x1b[31m");
    // A line feed may come out as a carriage return too: a step down that is
    // one is left out.
    auto unless_line_feed = [](const std::string& cap) {
        return cap == "\n" ? std::string() : cap;
    };
    cr_ = terminfo_string("cr");
    cuf1_ = terminfo_string("cuf1");
    cub1_ = terminfo_string("cub1");
    cuu1_ = terminfo_string("cuu1");
    cud1_ = unless_line_feed(terminfo_string("cud1"));
    ind_ = unless_line_feed(terminfo_string("ind"));
    ri_ = terminfo_string("ri");
    nel_ = unless_line_feed(terminfo_string("nel"));
    home_ = terminfo_string("home");
    el_ = terminfo_string("el");
    bce_ = terminfo_flag("bce");
    const std::string rep = terminfo_parm("rep", 'A', 3);
    has_rep_ = rep.size() > 1 && rep[0] == 'A';
    moves_.clear();
    tails_.clear();
    row_ = col_ = -1;
    attr_.reset();
    return true;
}

std::string LeastCost::horizontal(int from, int to) const
{
    if (from == to)
        return {};
    const int n = std::abs(to - from);
    std::string best;
    bool have = false;
    keep_shorter(best, have, terminfo_parm("hpa", to), !terminfo_parm("hpa", to).empty());
    auto repeat = [](const std::string& s, int k) {
        std::string r;
        for (int i = 0; i < k; ++i)
            r += s;
        return r;
    };
    if (to > from) {
        const std::string cuf = terminfo_parm("cuf", n);
        keep_shorter(best, have, cuf, !cuf.empty());
        keep_shorter(best, have, repeat(cuf1_, n), !cuf1_.empty());
    } else {
        const std::string cub = terminfo_parm("cub", n);
        keep_shorter(best, have, cub, !cub.empty());
        keep_shorter(best, have, repeat(cub1_, n), !cub1_.empty());
    }
    if (!cr_.empty()) {
        if (to == 0) {
            keep_shorter(best, have, cr_);
        } else {
            if (!terminfo_parm("cuf", to).empty())
                keep_shorter(best, have, cr_ + terminfo_parm("cuf", to));
            keep_shorter(best, have, cr_ + repeat(cuf1_, to), !cuf1_.empty());
        }
    }
    return best;
}

std::string LeastCost::vertical(int from, int to) const
{
    if (from == to)
        return {};
    const int n = std::abs(to - from);
    std::string best;
    bool have = false;
    const std::string vpa = terminfo_parm("vpa", to);
    keep_shorter(best, have, vpa, !vpa.empty());
    auto repeat = [](const std::string& s, int k) {
        std::string r;
        for (int i = 0; i < k; ++i)
            r += s;
        return r;
    };
    if (to > from) {
        const std::string cud = terminfo_parm("cud", n);
        keep_shorter(best, have, cud, !cud.empty());
        keep_shorter(best, have, repeat(cud1_, n), !cud1_.empty());
        keep_shorter(best, have, repeat(ind_, n), !ind_.empty());
    } else {
        const std::string cuu = terminfo_parm("cuu", n);
        keep_shorter(best, have, cuu, !cuu.empty());
        keep_shorter(best, have, repeat(cuu1_, n), !cuu1_.empty());
        keep_shorter(best, have, repeat(ri_, n), !ri_.empty());
    }
    return best;
}

std::string LeastCost::move_bytes(int from_row, int from_col, int row, int col) const
{
    const std::array<int, 4> key = {from_row, from_col, row, col};
    if (auto it = moves_.find(key); it != moves_.end())
        return it->second;
    std::string& memo = moves_[key];
    std::string best = terminfo_parm("cup", row, col);
    if (row == 0 && col == 0 && !home_.empty() && home_.size() < best.size())
        best = home_;
    if (from_row < 0 || from_col < 0)
        return memo = best;
    if (from_row == row && from_col == col)
        return memo = std::string();
    const std::string v = vertical(from_row, row);
    const std::string h = horizontal(from_col, col);
    if ((row == from_row || !v.empty()) && (col == from_col || !h.empty()) &&
        v.size() + h.size() < best.size())
        best = v + h;
    // Next line, as often as it takes, then along the row.
    if (row > from_row && !nel_.empty()) {
        std::string down;
        for (int i = from_row; i < row; ++i)
            down += nel_;
        const std::string along = horizontal(0, col);
        if ((col == 0 || !along.empty()) && down.size() + along.size() < best.size())
            best = down + along;
    }
    return memo = best;
}

// Bytes that change the rendition in force into another. Attributes are only ever added one by
// one; dropping bold, blink, reverse or a colour takes a full reset, after which all that is
// wanted must be set again. With ANSI codes, foreground 1 to bold foreground 1 is ESC [ 1 m (4
// bytes), but the way back is ESC [ 0 ; 31 m (7 bytes).
std::string LeastCost::rendition(const std::optional<TermAttr>& from, const TermAttr& to) const
{
    if (from && *from == to)
        return {};
    const bool reset = !from || (from->bold && !to.bold) || (from->reverse && !to.reverse) ||
                       (from->blink && !to.blink) || (from->fg >= 0 && to.fg < 0) ||
                       (from->bg >= 0 && to.bg < 0);
    struct Part {
        bool on;
        int code;
        const char* cap;
        int parm;
    };
    // An unknown rendition always forces a reset, so the tests below stop at reset and never look
    // into an empty from.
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
        std::string p;
        for (const Part& part : parts)
            if (part.on) {
                if (!p.empty())
                    p += ';';
                p += std::to_string(part.code);
            }
        if (reset && !p.empty())
            p.insert(0, "0;");
        std::string out = "\x1b[";
        out += p;
        out += 'm';
        return out;
    }
    std::string out = reset ? sgr0_ : std::string();
    for (const Part& p : parts)
        if (p.on)
            out += p.parm < 0 ? terminfo_string(p.cap) : terminfo_parm(p.cap, p.parm);
    return out;
}

std::string LeastCost::glyph(uint8_t ch) const
{
    const std::string u = cp437_utf8(ch);
    // Anything that would come out as a control character is written as a space, so that each cell
    // moves the cursor by one column. The cast matters where char is signed: the lead bytes of
    // UTF-8 would otherwise be negative and count as below 32.
    return u.empty() || static_cast<unsigned char>(u[0]) < 32 ? std::string(" ") : u;
}

// What follows a character so that it shows count times (rep without its
// character).
std::string LeastCost::repeat_tail(int count) const
{
    if (auto it = tails_.find(count); it != tails_.end())
        return it->second;
    const std::string r = terminfo_parm("rep", 'A', count);
    return tails_[count] = r.size() > 1 ? r.substr(1) : std::string();
}

std::string LeastCost::text(const Grid& after, int row, int first, int last) const
{
    std::string out;
    for (int c = first; c <= last;) {
        const std::string g = glyph(at(after, row, c).ch);
        int end = c + 1;
        // rep takes its character as one byte (%c).
        while (has_rep_ && g.size() == 1 && end <= last && glyph(at(after, row, end).ch) == g)
            ++end;
        std::string plain;
        for (int i = c; i < end; ++i)
            plain += g;
        const std::string repeated = end - c > 1 ? g + repeat_tail(end - c) : plain;
        out += repeated.size() < plain.size() ? repeated : plain;
        c = end;
    }
    return out;
}

// Decides whether a cell needs writing. Two blanks are compared by background and reverse alone,
// and a space equals a zero character; other cells must agree in character and whole rendition.
bool LeastCost::looks_same(const Cell& a, const Cell& b) const
{
    const TermAttr x = look(a.attr), y = look(b.attr);
    if (blank(a.ch) && blank(b.ch))
        return x.bg == y.bg && x.reverse == y.reverse;
    return a.ch == b.ch && x == y;
}

std::vector<LeastCost::Piece> LeastCost::pieces(const Grid& before, const Grid& after) const
{
    std::vector<Piece> ps;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            const Cell& cell = at(after, r, c);
            if (looks_same(at(before, r, c), cell))
                continue;
            const TermAttr a = look(cell.attr);
            if (!ps.empty() && ps.back().row == r && ps.back().last == c - 1 &&
                ps.back().attr == a) {
                ps.back().last = c;
                ps.back().blanks = ps.back().blanks && blank(cell.ch);
                continue;
            }
            ps.push_back(Piece{r, c, c, a, blank(cell.ch), 0});
        }
    for (Piece& p : ps)
        p.text = text(after, p.row, p.first, p.last).size();
    return ps;
}

bool LeastCost::erasable(const Piece& p) const
{
    return p.blanks && !p.attr.reverse && (bce_ || p.attr.bg < 0) &&
           (!el_.empty() || !terminfo_parm("ech", 1).empty());
}

// With bce the erase fills in the background in force (which must not be
// reverse video); without it, in the default colours whatever is in force.
bool LeastCost::erases_in(const std::optional<TermAttr>& a, const Piece& p) const
{
    return !bce_ || (a && a->bg == p.attr.bg && !a->reverse);
}

std::vector<LeastCost::Erase> LeastCost::erases(const Grid& after, const std::vector<Piece>& ps,
                                                size_t i) const
{
    std::vector<Erase> out;
    const Piece& p = ps[i];
    if (!erasable(p))
        return out;
    // The blanks of its background that follow it, changed or not.
    int end = p.last;
    while (end + 1 < SCREEN_COLS) {
        const Cell& next = at(after, p.row, end + 1);
        const TermAttr a = look(next.attr);
        if (!blank(next.ch) || a.reverse || a.bg != p.attr.bg)
            break;
        ++end;
    }
    unsigned covers = 0;
    for (size_t k = i; k < ps.size() && ps[k].row == p.row && ps[k].last <= end; ++k) {
        covers |= 1u << k;
        const std::string ech = terminfo_parm("ech", ps[k].last - p.first + 1);
        if (!ech.empty())
            out.push_back(Erase{ech, covers});
    }
    if (end == SCREEN_COLS - 1 && !el_.empty())
        out.push_back(Erase{el_, covers});
    return out;
}

std::optional<std::string> LeastCost::gap(const Grid& before, const Grid& after, int row, int col,
                                          const std::optional<TermAttr>& a, const Piece& p) const
{
    if (row != p.row || col < 0 || col >= p.first || !a)
        return std::nullopt;
    for (int c = col; c < p.first; ++c) {
        const Cell& cell = at(after, p.row, c);
        const TermAttr ca = look(cell.attr);
        if (!looks_same(at(before, p.row, c), cell) ||
            (!(ca == *a) && !(blank(cell.ch) && shows_blank_alike(*a, ca))))
            return std::nullopt;
    }
    return text(after, p.row, col, p.first - 1);
}

std::string LeastCost::reach(const Grid& before, const Grid& after, int row, int col,
                             const std::optional<TermAttr>& a, const Piece& p) const
{
    std::string move = move_bytes(row, col, p.row, p.first);
    if (move.empty())
        return move;
    const std::optional<std::string> g = gap(before, after, row, col, a, p);
    return g && g->size() < move.size() ? *g : move;
}

LeastCost::Result LeastCost::update(const Grid& before, const Grid& after, int cursor_x,
                                    int cursor_y)
{
    const int end_row = cursor_y - 1, end_col = cursor_x - 1;
    const std::vector<Piece> ps = pieces(before, after);
    Result result;
    result.bound = bound(before, after, ps, row_, col_);
    if (ps.size() > EXACT_LIMIT) {
        result.bytes = result.bound;
        row_ = col_ = -1;
        attr_.reset();
        return result;
    }
    // The renditions that can be in force: the one carried in, and each
    // piece's own.
    std::vector<std::optional<TermAttr>> rends = {attr_};
    auto rend_id = [&rends](const std::optional<TermAttr>& a) {
        for (size_t i = 0; i < rends.size(); ++i)
            if (rends[i] == a)
                return i;
        rends.push_back(a);
        return rends.size() - 1;
    };
    for (const Piece& p : ps)
        rend_id(p.attr);
    const size_t n = ps.size(), R = rends.size(), P = 2 * n + 1;
    std::vector<std::vector<Erase>> erase(n);
    for (size_t j = 0; j < n; ++j)
        erase[j] = erases(after, ps, j);
    // Where the cursor stands after step s: s < n piece s written, s < 2n
    // piece s - n erased (the cursor stays at its start), 2n before any.
    auto end_of = [&](size_t s, int* row, int* col) {
        if (s == 2 * n) {
            *row = row_, *col = col_;
        } else if (s >= n) {
            *row = ps[s - n].row, *col = ps[s - n].first;
        } else if (ps[s].last + 1 >= SCREEN_COLS) {
            *row = *col = -1; // at the edge: the terminal wraps or waits
        } else {
            *row = ps[s].row, *col = ps[s].last + 1;
        }
    };
    // best[mask][last][rend]: least bytes with the pieces of mask done, the
    // step last taken last, rend in force.
    const size_t masks = size_t{1} << n;
    auto index = [&](size_t mask, size_t last, size_t r) { return (mask * P + last) * R + r; };
    std::vector<size_t> best(masks * P * R, NONE);
    std::vector<size_t> from(best.size(), SIZE_MAX);
    std::vector<uint8_t> how(best.size(), 0); // the erase taken
    best[index(0, 2 * n, 0)] = 0;
    std::vector<size_t> ways(P * R * n);
    for (size_t last = 0; last < P; ++last) {
        int row = 0, col = 0;
        end_of(last, &row, &col);
        for (size_t r = 0; r < R; ++r)
            for (size_t j = 0; j < n; ++j)
                ways[(last * R + r) * n + j] =
                    reach(before, after, row, col, rends[r], ps[j]).size();
    }
    auto relax = [&](size_t to, size_t total, size_t here_index, uint8_t erase_taken) {
        if (total < best[to]) {
            best[to] = total;
            from[to] = here_index;
            how[to] = erase_taken;
        }
    };
    for (size_t mask = 0; mask < masks; ++mask)
        for (size_t last = 0; last < P; ++last)
            for (size_t r = 0; r < R; ++r) {
                const size_t here_index = index(mask, last, r);
                const size_t here = best[here_index];
                if (here >= NONE)
                    continue;
                for (size_t j = 0; j < n; ++j) {
                    if (mask & (size_t{1} << j))
                        continue;
                    const Piece& p = ps[j];
                    const size_t way = here + ways[(last * R + r) * n + j];
                    const size_t own = rend_id(p.attr);
                    const size_t change = rendition(rends[r], p.attr).size();
                    // Written: in its own rendition, or for blanks the one
                    // in force.
                    const size_t written = mask | (size_t{1} << j);
                    relax(index(written, j, own), way + change + p.text, here_index, 0);
                    if (p.blanks && rends[r] && shows_blank_alike(*rends[r], p.attr))
                        relax(index(written, j, r), way + p.text, here_index, 0);
                    // Erased, with the pieces the erase takes.
                    for (size_t e = 0; e < erase[j].size(); ++e) {
                        const size_t done = mask | erase[j][e].covers;
                        const size_t bytes = erase[j][e].bytes.size();
                        const auto taken = static_cast<uint8_t>(e + 1);
                        relax(index(done, n + j, own), way + change + bytes, here_index, taken);
                        if (erases_in(rends[r], p))
                            relax(index(done, n + j, r), way + bytes, here_index, taken);
                    }
                }
            }
    size_t least = NONE, at_end = SIZE_MAX;
    for (size_t last = 0; last < P; ++last)
        for (size_t r = 0; r < R; ++r) {
            const size_t i = index(masks - 1, last, r);
            if (best[i] >= NONE)
                continue;
            int row = 0, col = 0;
            end_of(last, &row, &col);
            const size_t total = best[i] + move_bytes(row, col, end_row, end_col).size();
            if (total < least)
                least = total, at_end = i;
        }
    // The bytes of the best way, from its steps.
    std::vector<size_t> steps;
    for (size_t i = at_end; i != SIZE_MAX; i = from[i])
        steps.push_back(i);
    std::reverse(steps.begin(), steps.end());
    std::string out;
    int row = row_, col = col_;
    std::optional<TermAttr> a = attr_;
    for (size_t s = 1; s < steps.size(); ++s) {
        const size_t last = (steps[s] / R) % P, r = steps[s] % R;
        const size_t j = last < n ? last : last - n;
        const Piece& p = ps[j];
        out += reach(before, after, row, col, a, p);
        out += rendition(a, *rends[r]);
        a = rends[r];
        if (last < n)
            out += text(after, p.row, p.first, p.last);
        else
            out += erase[j][how[steps[s]] - 1u].bytes;
        end_of(last, &row, &col);
    }
    out += move_bytes(row, col, end_row, end_col);
    result.bytes = least;
    result.exact = true;
    result.written = out;
    row_ = end_row;
    col_ = end_col;
    attr_ = a;
    return result;
}

// The bound. Every way of the space does each piece once: writes it, erases
// it, or takes it with the erase of a piece before it in its row (a piece
// "covered"); so it costs at least
// - the bytes of each piece not covered: its text, or the shortest erase of
//   it where it may be erased; plus a byte for every separate run of changed
//   cells holding such a piece that the cursor does not already stand at
//   (every way there costs a byte at least: a move, or a rewritten cell);
//   plus for every rendition those pieces need and the terminal is not known
//   to be in, the cheapest SGR sequence that reaches it from any rendition
//   the pictures hold (a blank needs only a rendition of its background, an
//   erase without bce none);
// - and also: for each piece not covered, the cheapest way into it (move or
//   rewrite, and the rendition change) from where any other piece or the
//   start leaves the cursor and the rendition, with its text or erase:
//   every order enters each such piece exactly once.
size_t LeastCost::bound(const Grid& before, const Grid& after, const std::vector<Piece>& ps,
                        int cursor_row, int cursor_col) const
{
    const size_t n = ps.size();
    std::vector<bool> covered(n, false);
    std::vector<size_t> least_erase(n, NONE);
    for (size_t i = 0; i < n && n <= 8 * sizeof(unsigned); ++i)
        for (const Erase& e : erases(after, ps, i)) {
            least_erase[i] = std::min(least_erase[i], e.bytes.size());
            for (size_t k = i + 1; k < n; ++k)
                if (e.covers & (1u << k))
                    covered[k] = true;
        }
    if (n > 8 * sizeof(unsigned)) {
        // Too many pieces for the masks: the erases are found row by row.
        for (size_t i = 0; i < n; ++i) {
            if (!erasable(ps[i]))
                continue;
            std::vector<Piece> row;
            size_t first = i;
            while (first > 0 && ps[first - 1].row == ps[i].row)
                --first;
            for (size_t k = first; k < n && ps[k].row == ps[i].row && row.size() < 32; ++k)
                row.push_back(ps[k]);
            if (i - first >= row.size())
                continue;
            for (const Erase& e : erases(after, row, i - first)) {
                least_erase[i] = std::min(least_erase[i], e.bytes.size());
                for (size_t k = i - first + 1; k < row.size(); ++k)
                    if (e.covers & (1u << k))
                        covered[first + k] = true;
            }
        }
    }
    auto content = [&](size_t j) { return std::min(ps[j].text, least_erase[j]); };
    size_t bytes = 0;
    for (size_t j = 0; j < n; ++j)
        if (!covered[j])
            bytes += content(j);
    // Runs of changed cells, whatever their rendition (one that ends at the
    // right edge runs on into the next row, as the terminal may wrap).
    size_t runs = 0;
    bool counted_run = false;
    for (size_t i = 0; i < n; ++i) {
        const bool joined =
            i > 0 && ((ps[i - 1].row == ps[i].row && ps[i - 1].last + 1 == ps[i].first) ||
                      (ps[i - 1].row + 1 == ps[i].row && ps[i - 1].last == SCREEN_COLS - 1 &&
                       ps[i].first == 0));
        const bool at_cursor = i == 0 && cursor_row == ps[i].row && cursor_col == ps[i].first;
        if (!joined)
            counted_run = at_cursor;
        if (!covered[i] && !counted_run) {
            ++runs;
            counted_run = true;
        }
    }
    bytes += runs;
    // Every rendition the pictures hold (the only ones a way here sets).
    std::vector<TermAttr> held;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            const TermAttr a = look(at(after, r, c).attr);
            if (std::find(held.begin(), held.end(), a) == held.end())
                held.push_back(a);
        }
    auto cheapest_to = [&](const TermAttr& to) {
        size_t least = rendition(std::nullopt, to).size();
        for (const TermAttr& f : held)
            if (!(f == to))
                least = std::min(least, rendition(f, to).size());
        if (attr_ && !(*attr_ == to))
            least = std::min(least, rendition(attr_, to).size());
        return least;
    };
    std::vector<TermAttr> needed;
    for (size_t j = 0; j < n; ++j)
        if (!covered[j] && !ps[j].blanks &&
            std::find(needed.begin(), needed.end(), ps[j].attr) == needed.end())
            needed.push_back(ps[j].attr);
    size_t rend = 0, most = 0;
    for (const TermAttr& a : needed)
        if (!(attr_ && *attr_ == a)) {
            const size_t c = cheapest_to(a);
            rend += c;
            most = std::max(most, c);
        }
    // Blanks need a rendition of their background only, and an erase
    // without bce none.
    std::vector<TermAttr> blank_needs;
    for (size_t j = 0; j < n; ++j) {
        const Piece& p = ps[j];
        if (covered[j] || !p.blanks || (erasable(p) && !bce_))
            continue;
        bool met = attr_ && shows_blank_alike(*attr_, p.attr);
        for (const TermAttr& a : needed)
            met = met || shows_blank_alike(a, p.attr);
        for (const TermAttr& a : blank_needs)
            met = met || shows_blank_alike(a, p.attr);
        if (met)
            continue;
        blank_needs.push_back(p.attr);
        size_t c = NONE;
        for (const TermAttr& h : held)
            if (shows_blank_alike(h, p.attr))
                c = std::min(c, cheapest_to(h));
        rend += c;
        most = std::max(most, c);
    }
    // With the rendition unknown, the one in force may be any: one change
    // may cost nothing.
    if (!attr_)
        rend -= most;
    const size_t counted = bytes + rend;

    // The second bound. A blank piece leaves any rendition that shows it
    // alike; an erase any rendition at all (it may keep the one in force).
    std::vector<std::optional<TermAttr>> any = {attr_};
    for (const TermAttr& h : held)
        any.push_back(h);
    auto leaves = [&](size_t i) {
        std::vector<std::optional<TermAttr>> out;
        if (i == n) {
            out.push_back(attr_);
            if (!attr_)
                for (const TermAttr& h : held)
                    out.push_back(h);
        } else if (!ps[i].blanks) {
            out.push_back(ps[i].attr);
        } else {
            for (const TermAttr& h : held)
                if (shows_blank_alike(h, ps[i].attr))
                    out.push_back(h);
        }
        return out;
    };
    size_t entered = 0;
    for (size_t j = 0; j < n; ++j) {
        if (covered[j])
            continue;
        size_t least = NONE;
        // From the end of another piece written, from the start of one
        // erased, or from the start.
        for (size_t i = 0; i <= n && least > 0; ++i) {
            for (int erased = 0; erased < 2 && least > 0; ++erased) {
                if (i == j || (erased && (i == n || !erasable(ps[i]))))
                    continue;
                int row = cursor_row, col = cursor_col;
                if (i < n && erased) {
                    row = ps[i].row, col = ps[i].first;
                } else if (i < n) {
                    row = ps[i].last + 1 < SCREEN_COLS ? ps[i].row : -1;
                    col = ps[i].last + 1 < SCREEN_COLS ? ps[i].last + 1 : -1;
                }
                for (const std::optional<TermAttr>& a : erased ? any : leaves(i)) {
                    const Piece& p = ps[j];
                    size_t change = rendition(a, p.attr).size();
                    if (p.blanks && a && shows_blank_alike(*a, p.attr))
                        change = 0;
                    size_t in = change + p.text;
                    if (least_erase[j] < NONE)
                        in = std::min(in, (erases_in(a, p) ? 0 : change) + least_erase[j]);
                    least = std::min(least, reach(before, after, row, col, a, p).size() + in);
                    if (least == 0)
                        break;
                }
            }
        }
        entered += least;
    }
    return std::max(counted, entered);
}

// Cost of drawing a picture from nothing. Forgetting the cursor and rendition first makes update()
// pay for an absolute move and a reset.
LeastCost::Result LeastCost::full(const Grid& picture, int cursor_x, int cursor_y)
{
    row_ = col_ = -1;
    attr_.reset();
    Grid unknown;
    unknown.fill(Cell{0xFF, 0xFF}); // differs from every cell
    return update(unknown, picture, cursor_x, cursor_y);
}

size_t LeastCost::brute_force(const Grid& before, const Grid& after, int cursor_x,
                              int cursor_y) const
{
    const std::vector<Piece> ps = pieces(before, after);
    if (ps.size() > BRUTE_FORCE_LIMIT)
        return SIZE_MAX;
    const size_t n = ps.size();
    std::vector<std::vector<Erase>> erase(n);
    for (size_t j = 0; j < n; ++j)
        erase[j] = erases(after, ps, j);
    size_t least = NONE;
    // Every next piece in turn, so every order; and for each every way of
    // doing it (written in its own rendition or, for blanks, the one in
    // force; each erase, likewise).
    std::function<void(unsigned, int, int, std::optional<TermAttr>, size_t)> go =
        [&](unsigned done, int row, int col, std::optional<TermAttr> a, size_t bytes) {
            if (bytes >= least)
                return;
            if (done == (1u << n) - 1) {
                least = std::min(least,
                                 bytes + move_bytes(row, col, cursor_y - 1, cursor_x - 1).size());
                return;
            }
            for (size_t j = 0; j < n; ++j) {
                if (done & (1u << j))
                    continue;
                const Piece& p = ps[j];
                const size_t way = bytes + reach(before, after, row, col, a, p).size();
                const size_t change = rendition(a, p.attr).size();
                const int nrow = p.last + 1 >= SCREEN_COLS ? -1 : p.row;
                const int ncol = p.last + 1 >= SCREEN_COLS ? -1 : p.last + 1;
                go(done | (1u << j), nrow, ncol, p.attr, way + change + p.text);
                if (p.blanks && a && shows_blank_alike(*a, p.attr))
                    go(done | (1u << j), nrow, ncol, a, way + p.text);
                for (const Erase& e : erase[j]) {
                    go(done | e.covers, p.row, p.first, p.attr, way + change + e.bytes.size());
                    if (erases_in(a, p))
                        go(done | e.covers, p.row, p.first, a, way + e.bytes.size());
                }
            }
        };
    go(0, row_, col_, attr_, 0);
    return least;
}
