/*
 * Computes how few bytes can turn one screen picture into another on a terminal described by
 * terminfo, and builds those bytes when the change is small. The changed cells are grouped into
 * pieces, and a search over the orders of writing them adds up cursor moves, rendition changes and
 * text. With too many pieces for that search, a lower bound is returned instead. The capabilities
 * must be loaded first. The cursor position and rendition left by one update are the starting
 * point of the next, so updates must be costed in the order they would be sent.
 */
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

// Reads the capabilities of one terminal and forgets everything that depended on the previous one.
// On failure only the name has changed; the strings, memo and cursor state are still the old ones.
bool LeastCost::load(const std::string& term)
{
    term_ = term;
    if (!terminfo_load(term.c_str(), 1))
        return false;
    const int colours = terminfo_number("colors");
    const bool can = !terminfo_parm("setaf", 1).empty() && !terminfo_parm("setab", 1).empty();
    // Colour counts only if both the foreground and the background can be set, whatever number the
    // entry gives.
    depth_ = colours >= 16 && can  ? ColorDepth::Sixteen
             : colours >= 8 && can ? ColorDepth::Eight
                                   : ColorDepth::None;
    sgr0_ = terminfo_string("sgr0");
    // Tests a few strings to see whether the terminal takes the standard SGR codes. If so,
    // rendition() can merge several changes into one sequence instead of sending one per
    // capability.
    ansi_ = sgr0_.find("\x1b[") != std::string::npos && terminfo_string("rev") == "\x1b[7m" &&
            (depth_ == ColorDepth::None || terminfo_parm("setaf", 1) == "\x1b[31m");
    cr_ = terminfo_string("cr");
    cuf1_ = terminfo_string("cuf1");
    cub1_ = terminfo_string("cub1");
    cuu1_ = terminfo_string("cuu1");
    cud1_ = terminfo_string("cud1");
    if (cud1_ == "\n") // a line feed may come out as a carriage return too
        cud1_.clear();
    home_ = terminfo_string("home");
    // The remembered moves were built from the old terminal's strings and would be wrong for the
    // new one.
    moves_.clear();
    // Position -1 and an empty rendition mean "unknown": the next move must be absolute and the
    // next rendition must begin with a reset.
    row_ = col_ = -1;
    attr_.reset();
    return true;
}

// Shortest way along a row, chosen among an absolute column, one relative move, repeated single
// steps, and a carriage return with or without a move right. An empty result means either no move
// is needed or no way exists; move_bytes() tells the two apart by comparing the columns.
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
    // A carriage return makes the distance count from column 0, so the move right is by the target
    // column, not by n. It works in both directions.
    if (!cr_.empty()) {
        if (to == 0)
            keep_shorter(best, have, cr_);
        else if (!terminfo_parm("cuf", to).empty())
            keep_shorter(best, have, cr_ + terminfo_parm("cuf", to));
    }
    return best;
}

// The same choice for rows, without the carriage return. Each way used here must leave the column
// alone, because move_bytes() works out the column part separately and simply appends it.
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
    } else {
        const std::string cuu = terminfo_parm("cuu", n);
        keep_shorter(best, have, cuu, !cuu.empty());
        keep_shorter(best, have, repeat(cuu1_, n), !cuu1_.empty());
    }
    return best;
}

// Shortest cursor move between two positions, remembered because the searches ask for the same
// ones repeatedly. For example, with the usual ANSI strings, going from row 3, column 10 to row 4,
// column 10 takes ESC [ 5 ; 11 H (7 bytes) as an absolute move but ESC [ 1 B (4 bytes) as a
// relative one.
std::string LeastCost::move_bytes(int from_row, int from_col, int row, int col) const
{
    const std::array<int, 4> key = {from_row, from_col, row, col};
    if (auto it = moves_.find(key); it != moves_.end())
        return it->second;
    // This creates the entry at once, so each return below has to assign it; otherwise an empty
    // string would later be read back as a free move.
    std::string& memo = moves_[key];
    std::string best = terminfo_parm("cup", row, col);
    if (row == 0 && col == 0 && !home_.empty() && home_.size() < best.size())
        best = home_;
    // From an unknown position only an absolute move is possible. This has to come before the
    // relative ways, which need a real distance.
    if (from_row < 0 || from_col < 0)
        return memo = best;
    if (from_row == row && from_col == col)
        return memo = std::string();
    const std::string v = vertical(from_row, row);
    const std::string h = horizontal(from_col, col);
    // An axis that has to change but gave an empty string has no relative way, so the absolute
    // move must serve.
    if ((row != from_row && v.empty()) || (col != from_col && h.empty()))
        return memo = best;
    return memo = v.size() + h.size() < best.size() ? v + h : best;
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

// Decides whether a cell needs writing. Two blanks are compared by background and reverse alone,
// and a space equals a zero character; other cells must agree in character and whole rendition.
bool LeastCost::looks_same(const Cell& a, const Cell& b) const
{
    const TermAttr x = look(a.attr), y = look(b.attr);
    if (blank(a.ch) && blank(b.ch))
        return x.bg == y.bg && x.reverse == y.reverse;
    return a.ch == b.ch && x == y;
}

// Splits the changed cells into runs within one row that share one rendition. Changed columns 3 to
// 5, with column 5 in another rendition, give two pieces: 3 to 4, and 5. They come out in reading
// order, which bound() relies on to find neighbours.
std::vector<LeastCost::Piece> LeastCost::pieces(const Grid& before, const Grid& after) const
{
    std::vector<Piece> ps;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            const Cell& cell = at(after, r, c);
            if (looks_same(at(before, r, c), cell))
                continue;
            const TermAttr a = look(cell.attr);
            const size_t text = glyph(cell.ch).size();
            if (!ps.empty() && ps.back().row == r && ps.back().last == c - 1 &&
                ps.back().attr == a) {
                ps.back().last = c;
                // Counted in UTF-8 bytes, not cells: a line-drawing character takes three.
                ps.back().text += text;
                ps.back().blanks = ps.back().blanks && blank(cell.ch);
                continue;
            }
            ps.push_back(Piece{r, c, c, a, blank(cell.ch), text});
        }
    return ps;
}

// Cheapest way to the start of a piece, given the cursor and the rendition in force. Besides
// moving, it may write the cells in between again: skipping two ASCII cells costs 2 bytes that
// way, against 4 for ESC [ 2 C.
std::string LeastCost::reach(const Grid& after, int row, int col, const std::optional<TermAttr>& a,
                             const Piece& p) const
{
    std::string best = move_bytes(row, col, p.row, p.first);
    if (row == p.row && col >= 0 && col < p.first && a) {
        std::string gap;
        // Stops as soon as the rewritten text is longer than the move, since it can then no longer
        // win.
        for (int c = col; c < p.first && gap.size() <= best.size(); ++c) {
            const Cell& cell = at(after, p.row, c);
            const TermAttr ca = look(cell.attr);
            // A cell in between can be rewritten only if the rendition in force shows it
            // correctly, as no change of rendition is counted here.
            if (!(ca == *a) && !(blank(cell.ch) && shows_blank_alike(*a, ca)))
                return best;
            gap += glyph(cell.ch);
        }
        if (gap.size() < best.size())
            best = gap;
    }
    return best;
}

// Finds the cheapest order of writing the pieces by dynamic programming over the set written, the
// last piece and the rendition in force. The cursor arguments count from 1, the rows and columns
// inside from 0.
LeastCost::Result LeastCost::update(const Grid& before, const Grid& after, int cursor_x,
                                    int cursor_y)
{
    const int end_row = cursor_y - 1, end_col = cursor_x - 1;
    const std::vector<Piece> ps = pieces(before, after);
    Result result;
    if (ps.size() > EXACT_LIMIT) {
        // The bound reads the carried rendition, so it must run before the reset below. No bytes
        // were chosen, so the cursor and rendition afterwards are unknown.
        result.bytes = bound(before, after, ps, row_, col_);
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
    // Registers each rendition before R is taken. Later lookups then only find existing entries,
    // and the table layout based on R stays valid.
    for (const Piece& p : ps)
        rend_id(p.attr);
    const size_t n = ps.size(), R = rends.size();
    // Where the cursor stands after piece i (i == n: before any).
    auto end_of = [&](size_t i, int* row, int* col) {
        if (i == n) {
            *row = row_, *col = col_;
        } else if (ps[i].last + 1 >= SCREEN_COLS) {
            *row = *col = -1; // at the edge: the terminal wraps or waits
        } else {
            *row = ps[i].row, *col = ps[i].last + 1;
        }
    };
    // best[mask][last][rend]: least bytes with the pieces of mask written,
    // last written last, rend in force.
    const size_t masks = size_t{1} << n;
    // Packs a state into one number. With n = 2 and R = 3, mask 3, last 1 and rendition 2 give (3
    // * 3 + 1) * 3 + 2 = 32; dividing by R and taking remainders gets last and rendition back.
    auto index = [&](size_t mask, size_t last, size_t r) {
        return (mask * (n + 1) + last) * R + r;
    };
    std::vector<size_t> best(masks * (n + 1) * R, NONE);
    std::vector<size_t> from(best.size(), SIZE_MAX);
    // The start: nothing written, n as the "no piece" marker, and entry 0 of rends, the rendition
    // carried in.
    best[index(0, n, 0)] = 0;
    // The way from the end of each piece (or the start), in each rendition,
    // to each piece.
    std::vector<size_t> ways((n + 1) * R * n);
    for (size_t last = 0; last <= n; ++last) {
        int row = 0, col = 0;
        end_of(last, &row, &col);
        for (size_t r = 0; r < R; ++r)
            for (size_t j = 0; j < n; ++j)
                ways[(last * R + r) * n + j] = reach(after, row, col, rends[r], ps[j]).size();
    }
    // Each step adds a bit and so leads to a larger mask. Going upwards means a state's cost is
    // final before it is used.
    for (size_t mask = 0; mask < masks; ++mask)
        for (size_t last = 0; last <= n; ++last)
            for (size_t r = 0; r < R; ++r) {
                const size_t here = best[index(mask, last, r)];
                if (here >= NONE)
                    continue;
                for (size_t j = 0; j < n; ++j) {
                    if (mask & (size_t{1} << j))
                        continue;
                    const Piece& p = ps[j];
                    const size_t way = ways[(last * R + r) * n + j];
                    // Its own rendition, or for blanks the one in force.
                    for (int keep = 0; keep < 2; ++keep) {
                        size_t nr = rend_id(p.attr);
                        size_t cost = rendition(rends[r], p.attr).size();
                        if (keep) {
                            if (!p.blanks || !rends[r] || !shows_blank_alike(*rends[r], p.attr))
                                continue;
                            // The rendition stays in force after the blanks, which may save a
                            // change for the next piece.
                            nr = r, cost = 0;
                        }
                        const size_t total = here + way + cost + p.text;
                        const size_t to = index(mask | (size_t{1} << j), j, nr);
                        if (total < best[to]) {
                            best[to] = total;
                            from[to] = index(mask, last, r);
                        }
                    }
                }
            }
    // All pieces are written in the last mask. The final move to the wanted cursor position is
    // added before comparing, since the cheapest writing may end in a poor place.
    size_t least = NONE, at_end = SIZE_MAX;
    for (size_t last = 0; last <= n; ++last)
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
    // Only the starting state has no predecessor, so the walk back ends there.
    for (size_t i = at_end; i != SIZE_MAX; i = from[i])
        steps.push_back(i);
    std::reverse(steps.begin(), steps.end());
    std::string out;
    int row = row_, col = col_;
    std::optional<TermAttr> a = attr_;
    // Step 0 is the start and writes nothing. The rest repeats the calls that were costed, so the
    // string has the length found by the search.
    for (size_t s = 1; s < steps.size(); ++s) {
        const size_t last = (steps[s] / R) % (n + 1), r = steps[s] % R;
        const Piece& p = ps[last];
        out += reach(after, row, col, a, p);
        // Empty when blanks kept the rendition, because both sides are then equal.
        out += rendition(a, *rends[r]);
        a = rends[r];
        for (int c = p.first; c <= p.last; ++c)
            out += glyph(at(after, p.row, c).ch);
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

// A lower limit for pictures with too many pieces to search, taken as the larger of two separate
// estimates. The final cursor move is left out of both, which can only make the result lower.
size_t LeastCost::bound(const Grid& before, const Grid& after, const std::vector<Piece>& ps,
                        int cursor_row, int cursor_col) const
{
    size_t bytes = 0;
    for (const Piece& p : ps)
        bytes += p.text;
    // Runs of changed cells, whatever their rendition (one that ends at the
    // right edge runs on into the next row, as the terminal may wrap).
    size_t runs = 0;
    for (size_t i = 0; i < ps.size(); ++i) {
        const bool joined =
            i > 0 && ((ps[i - 1].row == ps[i].row && ps[i - 1].last + 1 == ps[i].first) ||
                      (ps[i - 1].row + 1 == ps[i].row && ps[i - 1].last == SCREEN_COLS - 1 &&
                       ps[i].first == 0));
        // Each separate run needs at least one byte to get to, except when the cursor already
        // stands at the start of the first.
        if (!joined && !(i == 0 && cursor_row == ps[i].row && cursor_col == ps[i].first))
            ++runs;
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
    (void)before;
    // Fewest bytes that could switch to this rendition from any other that may be in force. The
    // rendition itself is skipped, as it would give zero.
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
    for (const Piece& p : ps)
        if (!p.blanks && std::find(needed.begin(), needed.end(), p.attr) == needed.end())
            needed.push_back(p.attr);
    size_t rend = 0, most = 0;
    // Each distinct rendition with visible text has to be switched to at least once, unless it is
    // in force already.
    for (const TermAttr& a : needed)
        if (!(attr_ && *attr_ == a)) {
            const size_t c = cheapest_to(a);
            rend += c;
            most = std::max(most, c);
        }
    // Blanks need a rendition of their background only.
    std::vector<TermAttr> blank_needs;
    for (const Piece& p : ps) {
        if (!p.blanks)
            continue;
        // Blanks add nothing if the carried rendition, one needed for text, or one already counted
        // for other blanks would show them alike.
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

    // A second bound: whatever the order, each piece is entered once, from
    // the end of another piece or from the start, so the sum over the pieces
    // of the cheapest way into each (move or rewrite, and rendition change
    // from the rendition that predecessor leaves) is below every order. A
    // blank piece leaves any rendition that shows it alike.
    auto leaves = [&](size_t i) {
        // Renditions that may be in force after piece i, with i == ps.size() meaning the start.
        // Listing too many only lowers the bound; leaving one out could push it above the true
        // cost.
        std::vector<std::optional<TermAttr>> out;
        if (i == ps.size()) {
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
    for (size_t j = 0; j < ps.size(); ++j) {
        size_t least = NONE;
        for (size_t i = 0; i <= ps.size(); ++i) {
            if (i == j)
                continue;
            int row = cursor_row, col = cursor_col;
            if (i < ps.size()) {
                // As in update(), the position after writing the last column is unknown.
                row = ps[i].last + 1 < SCREEN_COLS ? ps[i].row : -1;
                col = ps[i].last + 1 < SCREEN_COLS ? ps[i].last + 1 : -1;
            }
            for (const std::optional<TermAttr>& a : leaves(i)) {
                size_t change = rendition(a, ps[j].attr).size();
                if (ps[j].blanks && a && shows_blank_alike(*a, ps[j].attr))
                    change = 0;
                least = std::min(least, reach(after, row, col, a, ps[j]).size() + change);
                if (least == 0)
                    break;
            }
        }
        entered += least + ps[j].text;
    }
    // Neither estimate can exceed the real cost, so the larger is the closer one.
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

// Checks update() independently by trying all orders with the same move and rendition costs. It
// leaves the cursor and rendition as they are, so to compare the two it must be called before
// update(), which moves them on. SIZE_MAX means too many pieces to try.
size_t LeastCost::brute_force(const Grid& before, const Grid& after, int cursor_x,
                              int cursor_y) const
{
    const std::vector<Piece> ps = pieces(before, after);
    if (ps.size() > BRUTE_FORCE_LIMIT)
        return SIZE_MAX;
    std::vector<size_t> order(ps.size());
    // Ascending order is needed: next_permutation stops after the last arrangement, so starting
    // elsewhere would miss some.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    size_t least = NONE;
    // Every order, and in each every choice of rendition for the blanks.
    do {
        std::function<void(size_t, int, int, std::optional<TermAttr>, size_t)> go =
            [&](size_t k, int row, int col, std::optional<TermAttr> a, size_t bytes) {
                // Costs only grow along an order, so one that already matches the best cannot beat
                // it.
                if (bytes >= least)
                    return;
                if (k == order.size()) {
                    least = std::min(
                        least, bytes + move_bytes(row, col, cursor_y - 1, cursor_x - 1).size());
                    return;
                }
                const Piece& p = ps[order[k]];
                const size_t way = reach(after, row, col, a, p).size() + p.text;
                const int nrow = p.last + 1 >= SCREEN_COLS ? -1 : p.row;
                const int ncol = p.last + 1 >= SCREEN_COLS ? -1 : p.last + 1;
                go(k + 1, nrow, ncol, p.attr, bytes + way + rendition(a, p.attr).size());
                if (p.blanks && a && shows_blank_alike(*a, p.attr))
                    go(k + 1, nrow, ncol, a, bytes + way);
            };
        go(0, row_, col_, attr_, 0);
    } while (std::next_permutation(order.begin(), order.end()));
    return least;
}
