// Our own screen writer. The capabilities are read once (term_caps.h); which
// bytes go out is chosen here: only the cells that changed, grouped into
// pieces of one rendition, written in the order that costs the fewest moves
// and rendition changes (the cheapest way to each piece: an absolute address,
// a column or row address, a few steps, index or reverse index, next line, a
// carriage return, or the unchanged cells themselves when rewriting them is
// shorter), a run of one glyph as the glyph and the terminal's repeat where
// that is shorter, one combined colour change where the terminal takes ANSI
// colours, blanks erased where that is shorter, and the colours and the
// cursor carried from one update to the next (reset only when the screen is
// given back). Each way of moving is chosen once (find_move): its size and
// its bytes come from the same steps.
#include "console/terminal/own_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/cp437.h"
#include "console/terminal/terminal_private.h"
#include "console/terminal/tty.h"

namespace qv {

namespace {

constexpr int UNKNOWN = WriterState::UNKNOWN;
// Up to this many pieces, every piece is a candidate for the next one;
// beyond it (a screen changing whole) only the first of those in the first
// two rows not yet written, so that the choice stays cheap.
constexpr size_t GLOBAL_ORDER_LIMIT = 48;
constexpr size_t WINDOW_CANDIDATES = 12; // ... and of those the first so many
// In the costs an order keeps for the next: the way there rewrites cells.
constexpr uint32_t REWRITE = 0x80000000U;

enum Which { CUP, HPA, VPA, CUF, CUB, CUU, CUD, ECH, REP };

} // namespace

// Changed cells of one row, one rendition and one character set, side by side.
struct ByteWriter::Piece {
    int row, first, last;
    TermAttr attr;
    bool acs;
    bool blanks;  // only blanks
    size_t least; // the fewest bytes it can take
    uint64_t key; // attr_key(attr)
};

ByteWriter::ByteWriter(const TermCaps& caps) : caps_(caps)
{
    // The count's digits and sign make the repeat's size; the shortest is
    // among the first counts.
    least_repeat_ = SIZE_MAX;
    if (!caps_.rep.empty())
        for (int n = 2; n < 20; ++n)
            least_repeat_ = std::min(least_repeat_, caps_.rep.size(n));
    for (int a = 0; a < 256; ++a)
        attrs_[static_cast<size_t>(a)] = map_attribute(static_cast<uint8_t>(a), caps_.depth);
    prepare_glyphs();
}

void ByteWriter::prepare_glyphs()
{
    for (int c = 0; c < 256; ++c) {
        Glyph& g = glyphs_[static_cast<size_t>(c)];
        g = Glyph{};
        if (caps_.utf8) {
            const std::string u = cp437_utf8(static_cast<uint8_t>(c));
            g.len = static_cast<uint8_t>(u.size() < 4 ? u.size() : 4);
            std::memcpy(g.bytes, u.data(), g.len);
            if (g.len == 0 || static_cast<unsigned char>(u[0]) < 32) {
                g.bytes[0] = ' ';
                g.len = 1;
            }
            continue;
        }
        const Cp437Fallback f = cp437_fallback(static_cast<uint8_t>(c));
        const char letter = acs_letter(f.glyph);
        if (letter != 0 && !caps_.smacs.empty() &&
            caps_.acs[static_cast<unsigned char>(letter)] != 0) {
            g.bytes[0] = caps_.acs[static_cast<unsigned char>(letter)];
            g.acs = true;
        } else {
            g.bytes[0] = f.ascii;
        }
        g.len = 1;
    }
}

namespace {

uint64_t attr_key(const TermAttr& a)
{
    return static_cast<uint64_t>((a.fg + 1) & 0x1FF) |
           static_cast<uint64_t>((a.bg + 1) & 0x1FF) << 9 | static_cast<uint64_t>(a.bold) << 18 |
           static_cast<uint64_t>(a.reverse) << 19 | static_cast<uint64_t>(a.blink) << 20 |
           uint64_t{1} << 21;
}

} // namespace

const std::string& ByteWriter::sgr(const std::optional<TermAttr>& from, const TermAttr& to) const
{
    return sgr_keyed(from, from ? attr_key(*from) : 0, to, attr_key(to));
}

// The same with the renditions' keys (attr_key; 0: unknown) already known.
const std::string& ByteWriter::sgr_keyed(const std::optional<TermAttr>& from, uint64_t from_key,
                                         const TermAttr& to, uint64_t to_key) const
{
    if (from_key == to_key)
        return no_change_;
    // Remembered for each pair: the order of the pieces asks many times.
    const uint64_t key = from_key << 22 | to_key;
    SgrSlot& slot = recent_sgrs_[(key ^ (key >> 22) * 31) % recent_sgrs_.size()];
    if (slot.key == key)
        return *slot.change;
    auto it = sgrs_.find(key);
    if (it == sgrs_.end())
        it = sgrs_.emplace(key, find_sgr(from, to)).first;
    slot = SgrSlot{key, &it->second};
    return it->second;
}

std::string ByteWriter::find_sgr(const std::optional<TermAttr>& from, const TermAttr& to) const
{
    // Turning a rendition off takes a reset (and everything still wanted
    // after it), the terminals having no common way to turn off one alone.
    const bool reset = !from || (from->bold && !to.bold) || (from->reverse && !to.reverse) ||
                       (from->blink && !to.blink) || (from->fg >= 0 && to.fg < 0) ||
                       (from->bg >= 0 && to.bg < 0);
    const bool bold = to.bold && (reset || !from->bold);
    const bool rev = to.reverse && (reset || !from->reverse);
    const bool blink = to.blink && (reset || !from->blink);
    const bool fg = to.fg >= 0 && (reset || from->fg != to.fg);
    const bool bg = to.bg >= 0 && (reset || from->bg != to.bg);
    if (caps_.ansi_sgr) {
        char p[40] = "";
        size_t len = 0;
        auto add = [&p, &len](int part) {
            len += static_cast<size_t>(
                std::snprintf(p + len, sizeof p - len, len == 0 ? "%d" : ";%d", part));
        };
        if (reset)
            add(0);
        if (bold)
            add(1);
        if (blink)
            add(5);
        if (rev)
            add(7);
        if (fg)
            add(to.fg < 8 ? 30 + to.fg : 90 + to.fg - 8);
        if (bg)
            add(40 + (to.bg & 7));
        if (std::strcmp(p, "0") == 0)
            p[0] = '\0'; // ESC [ m is the reset itself
        char out[48];
        std::snprintf(out, sizeof out, "\x1b[%sm", p);
        return out;
    }
    std::string out;
    if (reset)
        out += caps_.sgr0;
    if (bold)
        out += caps_.bold;
    if (blink)
        out += caps_.blink;
    if (rev)
        out += caps_.rev;
    if (fg)
        out += caps_.setaf[static_cast<size_t>(to.fg & 15)];
    if (bg)
        out += caps_.setab[static_cast<size_t>(to.bg & 15)];
    return out;
}

// A parametrized capability filled in once for each set of parameters.
const std::string& ByteWriter::parm(int which, const ParmCap& cap, int a, int b) const
{
    const uint64_t key = (static_cast<uint64_t>(which) << 48) |
                         (static_cast<uint64_t>(static_cast<uint32_t>(a) & 0xFFFFFF) << 24) |
                         (static_cast<uint64_t>(static_cast<uint32_t>(b) & 0xFFFFFF));
    // The last ones asked for in front of the map: every update asks again.
    ParmSlot& slot = recent_parms_[(key ^ key >> 24 ^ key >> 48) % recent_parms_.size()];
    if (slot.key == key)
        return *slot.value;
    auto [it, fresh] = parms_.try_emplace(key);
    if (fresh && !cap.empty())
        it->second = cap(a, b);
    slot = ParmSlot{key, &it->second};
    return it->second;
}

// The size of one step of a way, and its bytes.
size_t ByteWriter::step_size(const Step& s) const
{
    const size_t n = static_cast<size_t>(s.n);
    switch (s.cap) {
    case Cap::cup: return caps_.cup.size(s.n, s.m);
    case Cap::home: return caps_.home.size();
    case Cap::hpa: return caps_.hpa.size(s.n);
    case Cap::vpa: return caps_.vpa.size(s.n);
    case Cap::cuf: return caps_.cuf.size(s.n);
    case Cap::cub: return caps_.cub.size(s.n);
    case Cap::cuu: return caps_.cuu.size(s.n);
    case Cap::cud: return caps_.cud.size(s.n);
    case Cap::cuf1: return caps_.cuf1.size() * n;
    case Cap::cub1: return caps_.cub1.size() * n;
    case Cap::cuu1: return caps_.cuu1.size() * n;
    case Cap::cud1: return caps_.cud1.size() * n;
    case Cap::ri: return caps_.ri.size() * n;
    case Cap::ind: return caps_.ind.size() * n;
    case Cap::nel: return caps_.nel.size() * n;
    case Cap::cr: return caps_.cr.size();
    }
    return 0;
}

void ByteWriter::append_step(const Step& s, std::string& out) const
{
    auto repeat = [&out, &s](const std::string& one) {
        for (int i = 0; i < s.n; ++i)
            out += one;
    };
    switch (s.cap) {
    case Cap::cup: out += parm(CUP, caps_.cup, s.n, s.m); break;
    case Cap::home: out += caps_.home; break;
    case Cap::hpa: out += parm(HPA, caps_.hpa, s.n); break;
    case Cap::vpa: out += parm(VPA, caps_.vpa, s.n); break;
    case Cap::cuf: out += parm(CUF, caps_.cuf, s.n); break;
    case Cap::cub: out += parm(CUB, caps_.cub, s.n); break;
    case Cap::cuu: out += parm(CUU, caps_.cuu, s.n); break;
    case Cap::cud: out += parm(CUD, caps_.cud, s.n); break;
    case Cap::cuf1: repeat(caps_.cuf1); break;
    case Cap::cub1: repeat(caps_.cub1); break;
    case Cap::cuu1: repeat(caps_.cuu1); break;
    case Cap::cud1: repeat(caps_.cud1); break;
    case Cap::ri: repeat(caps_.ri); break;
    case Cap::ind: repeat(caps_.ind); break;
    case Cap::nel: repeat(caps_.nel); break;
    case Cap::cr: out += caps_.cr; break;
    }
}

// Takes a way if it is shorter than the best so far; a way with a step the
// terminal lacks (size 0 where it should move) is never taken.
void ByteWriter::consider(Way& best, std::initializer_list<Step> steps) const
{
    Way w;
    w.size = 0;
    for (const Step& s : steps) {
        const size_t n = step_size(s);
        if (n == 0)
            return;
        w.steps[w.count++] = s;
        w.size += static_cast<uint32_t>(n);
    }
    if (w.size < best.size)
        best = w;
}

const ByteWriter::Way& ByteWriter::remembered(Table which, int a, int b) const
{
    const WayTable& t = tables_[static_cast<size_t>(which)];
    if (a < t.rows && b < t.cols) {
        const Way& w =
            t.ways[static_cast<size_t>(a) * static_cast<size_t>(t.cols) + static_cast<size_t>(b)];
        if (w.known)
            return w;
    }
    return remember(which, a, b);
}

// A way not yet in its table: found and kept.
const ByteWriter::Way& ByteWriter::remember(Table which, int a, int b) const
{
    // Columns to columns, rows to rows, rows and columns: sized for the
    // screen seen so far (at least 80 x 25), grown when it grows.
    WayTable& t = tables_[static_cast<size_t>(which)];
    if (a >= t.rows || b >= t.cols) {
        t.rows = std::max({a + 1, t.rows, which == Table::across ? 80 : 25});
        t.cols = std::max({b + 1, t.cols, which == Table::down ? 25 : 80});
        t.ways.assign(static_cast<size_t>(t.rows) * static_cast<size_t>(t.cols), Way{});
    }
    Way& w = t.ways[static_cast<size_t>(a) * static_cast<size_t>(t.cols) + static_cast<size_t>(b)];
    if (!w.known) {
        w = which == Table::across ? horizontal(a, b)
            : which == Table::down ? vertical(a, b)
                                   : address(a, b);
        w.known = true;
    }
    return w;
}

// The shortest way from column from to column to in one row (none: size
// NO_WAY).
ByteWriter::Way ByteWriter::horizontal(int from, int to) const
{
    Way best;
    if (from == to) {
        best.size = 0;
        return best;
    }
    const auto n = static_cast<int16_t>(to > from ? to - from : from - to);
    const auto t = static_cast<int16_t>(to);
    consider(best, {{Cap::hpa, t}});
    if (to > from) {
        consider(best, {{Cap::cuf, n}});
        consider(best, {{Cap::cuf1, n}});
    } else {
        consider(best, {{Cap::cub, n}});
        consider(best, {{Cap::cub1, n}});
    }
    if (to == 0) {
        consider(best, {{Cap::cr, 0}});
    } else if (to < from) {
        consider(best, {{Cap::cr, 0}, {Cap::cuf, t}});
        consider(best, {{Cap::cr, 0}, {Cap::cuf1, t}});
    }
    return best;
}

// The shortest way from row from to row to in one column.
ByteWriter::Way ByteWriter::vertical(int from, int to) const
{
    Way best;
    if (from == to) {
        best.size = 0;
        return best;
    }
    const auto n = static_cast<int16_t>(to > from ? to - from : from - to);
    const auto t = static_cast<int16_t>(to);
    consider(best, {{Cap::vpa, t}});
    if (to > from) {
        consider(best, {{Cap::cud, n}});
        consider(best, {{Cap::cud1, n}});
        consider(best, {{Cap::ind, n}});
    } else {
        consider(best, {{Cap::cuu, n}});
        consider(best, {{Cap::cuu1, n}});
        consider(best, {{Cap::ri, n}});
    }
    return best;
}

// The one chooser of the cursor's way from the known position (or from
// anywhere) to (row, col): its size and its bytes both come from it.
// From anywhere: the cursor address, or home.
ByteWriter::Way ByteWriter::address(int row, int col) const
{
    Way best;
    consider(best, {{Cap::cup, static_cast<int16_t>(row), static_cast<int16_t>(col)}});
    if (row == 0 && col == 0)
        consider(best, {{Cap::home, 0}});
    return best;
}

uint32_t ByteWriter::find_move(int from_row, int from_col, int row, int col, Way* steps) const
{
    // The choice first, by size alone; the steps only of the one chosen.
    enum { ADDRESS, STAY, ALONG, DOWN_ALONG, NEXT_LINE } choice = ADDRESS;
    const Way& address = remembered(Table::address, row, col);
    uint32_t best = address.size;
    const Way* h = nullptr;
    const Way* v = nullptr;
    const Way* along = nullptr;
    if (from_row != UNKNOWN && from_col != UNKNOWN) {
        if (from_row == row && from_col == col) {
            best = 0;
            choice = STAY;
        } else {
            // Along the column, then along the row.
            h = &remembered(Table::across, from_col, col);
            if (from_row == row) {
                if (h->size < best) {
                    best = h->size;
                    choice = ALONG;
                }
            } else {
                v = &remembered(Table::down, from_row, row);
                if (v->size != NO_WAY && h->size != NO_WAY && v->size + h->size < best) {
                    best = v->size + h->size;
                    choice = DOWN_ALONG;
                }
                // To the start of a row below, then along it.
                if (row > from_row && !caps_.nel.empty()) {
                    const auto down = static_cast<uint32_t>(caps_.nel.size()) *
                                      static_cast<uint32_t>(row - from_row);
                    along = &remembered(Table::across, 0, col);
                    if (along->size != NO_WAY && down + along->size < best) {
                        best = down + along->size;
                        choice = NEXT_LINE;
                    }
                }
            }
        }
    }
    if (steps) {
        Way& w = *steps;
        w.count = 0;
        w.size = best;
        auto add = [&w](const Way& part) {
            for (uint8_t i = 0; i < part.count; ++i)
                w.steps[w.count++] = part.steps[i];
        };
        switch (choice) {
        case ADDRESS: add(address); break;
        case STAY: break;
        case ALONG: add(*h); break;
        case DOWN_ALONG:
            add(*v);
            add(*h);
            break;
        case NEXT_LINE:
            w.steps[w.count++] = {Cap::nel, static_cast<int16_t>(row - from_row)};
            add(*along);
            break;
        }
    }
    return best;
}

size_t ByteWriter::move_size(const WriterState& st, int row, int col) const
{
    return find_move(st.row, st.col, row, col, nullptr);
}

void ByteWriter::append_move(const WriterState& st, int row, int col, std::string& out) const
{
    Way w;
    find_move(st.row, st.col, row, col, &w);
    for (uint8_t i = 0; i < w.count; ++i)
        append_step(w.steps[i], out);
}

// The cells first .. last of a row as text: each glyph, or where a glyph of
// one byte runs on, the glyph once and the terminal's repeat when that is
// shorter.
// The size, and with out the bytes, both from the same choice.
size_t ByteWriter::text(const TermScreen& s, int row, int first, int last, std::string* out) const
{
    size_t bytes = 0;
    for (int c = first; c <= last;) {
        const uint8_t ch = s.at(row, c).ch;
        const Glyph& g = glyphs_[ch];
        int end = c + 1;
        // The repeat's character is one byte (rep takes it as %c): a glyph of
        // several UTF-8 bytes, or one of the line-drawing set, is written out.
        if (!caps_.rep.empty() && !g.acs && g.len == 1)
            while (end <= last && glyphs_[s.at(row, end).ch].len == g.len &&
                   std::memcmp(glyphs_[s.at(row, end).ch].bytes, g.bytes, g.len) == 0)
                ++end;
        const int run = end - c;
        const size_t plain = static_cast<size_t>(g.len) * static_cast<size_t>(run);
        const size_t size = run_size(g, run);
        bytes += size;
        if (out) {
            if (size < plain) {
                out->append(g.bytes, g.len);
                *out += parm(REP, caps_.rep, run);
            } else {
                for (int i = 0; i < run; ++i)
                    out->append(g.bytes, g.len);
            }
        }
        c = end;
    }
    return bytes;
}

// The bytes of a run of one glyph as text writes it: written out, or once
// and repeated where that is shorter.
size_t ByteWriter::run_size(const Glyph& g, int run) const
{
    const size_t plain = static_cast<size_t>(g.len) * static_cast<size_t>(run);
    const size_t repeated = run > 1 ? g.len + caps_.rep.size(run) : SIZE_MAX;
    return repeated < plain ? repeated : plain;
}

// The bytes of rewriting the cells from .. to - 1 of a row as they are (as
// text writes them), or SIZE_MAX where one of them changes (a changed cell
// is a piece of its own, written as such) or shows otherwise in the current
// rendition, or where the bytes pass limit: the cells after that point are
// not looked at. Run by run, as text counts, so that a repeat that makes a
// long run short is counted as it is written.
size_t ByteWriter::rewrite_size(const WriterState& st, const TermScreen& before,
                                const TermScreen& s, int row, int from, int to, size_t limit) const
{
    const TermAttr& now = *st.attr;
    auto unchanged_alike = [&](int c) {
        const Cell cell = s.at(row, c);
        const TermAttr& a = attrs_[cell.attr];
        // A blank shows alike in any rendition of its background.
        const bool blank_alike =
            (cell.ch == ' ' || cell.ch == 0) && a.bg == now.bg && a.reverse == now.reverse;
        return before.at(row, c) == cell && (a == now || blank_alike) &&
               (caps_.utf8 || blank_alike || st.acs == (glyphs_[cell.ch].acs ? 1 : 0));
    };
    const bool repeats = !caps_.rep.empty();
    size_t bytes = 0;
    for (int c = from; c < to;) {
        if (!unchanged_alike(c))
            return SIZE_MAX;
        const Glyph& g = glyphs_[s.at(row, c).ch];
        int end = c + 1;
        if (repeats && !g.acs && g.len == 1)
            for (; end < to && glyphs_[s.at(row, end).ch].len == 1 &&
                   glyphs_[s.at(row, end).ch].bytes[0] == g.bytes[0];
                 ++end)
                if (!unchanged_alike(end))
                    return SIZE_MAX;
        bytes += run_size(g, end - c);
        if (bytes > limit)
            return SIZE_MAX;
        c = end;
    }
    return bytes;
}

// The bytes that switch the alternate character set on or off, if needed.
const std::string& ByteWriter::charset(const WriterState& st, bool acs) const
{
    if (caps_.utf8 || st.acs == (acs ? 1 : 0))
        return no_change_;
    if (!acs && caps_.rmacs.empty())
        return no_change_;
    return acs ? caps_.smacs : caps_.rmacs;
}

// The rendition and character set a piece is written in: its own, or for
// blanks the current one where that shows them alike (same background, no
// reverse video; the foreground, bold and blink do not show on a blank).
ByteWriter::Look ByteWriter::look_of(const WriterState& st, const Piece& p) const
{
    Look l{p.attr, p.acs, false};
    if (p.blanks && st.attr && st.attr->bg == p.attr.bg && st.attr->reverse == p.attr.reverse) {
        l.attr = *st.attr;
        l.current = true;
    }
    if (p.blanks && !caps_.utf8 && st.acs != UNKNOWN)
        l.acs = st.acs == 1;
    return l;
}

// The bytes of switching to piece p's look from the state, whose
// rendition's key (attr_key, 0: unknown) is from_key.
size_t ByteWriter::change_size(const WriterState& st, uint64_t from_key, const Piece& p) const
{
    const Look l = look_of(st, p);
    const size_t change = l.current ? 0 : sgr_keyed(st.attr, from_key, l.attr, p.key).size();
    return change + charset(st, l.acs).size();
}

// Bytes to reach piece p from the state (without switching to its
// rendition); rewrite tells whether the way there is rewriting the unchanged
// cells in between (possible where none of them changes and all show in the
// current rendition). Exact where that is at most limit; otherwise more than
// limit (what rewriting would take is not counted out then).
size_t ByteWriter::reach(const WriterState& st, const TermScreen& before, const TermScreen& s,
                         bool whole, const Piece& p, bool* rewrite, size_t limit) const
{
    size_t best = move_size(st, p.row, p.first);
    *rewrite = false;
    // Rewriting n cells takes n bytes at least, or a glyph and its repeat.
    const size_t enough = std::min(best, limit);
    if (!whole && best > 0 && st.row == p.row && st.col != UNKNOWN && st.col < p.first && st.attr &&
        std::min(static_cast<size_t>(p.first - st.col),
                 least_repeat_ == SIZE_MAX ? SIZE_MAX : 1 + least_repeat_) <= enough) {
        const size_t bytes = rewrite_size(st, before, s, p.row, st.col, p.first, enough);
        if (bytes <= best) {
            best = bytes;
            *rewrite = true;
        }
    }
    return best;
}

// Writes piece p. Returns the first column of the unchanged cells rewritten
// on the way (-1: none); *covered is the last column the piece's writing
// reached (further than the piece where blanks after it were erased too).
int ByteWriter::write_piece(WriterState& st, const TermScreen& before, const TermScreen& s,
                            bool whole, const Piece& p, int known, int* covered,
                            std::string& out) const
{
    bool rewrite = known == 1;
    if (known < 0)
        reach(st, before, s, whole, p, &rewrite);
    const int rewritten = rewrite ? st.col : -1;
    *covered = p.last;
    if (rewrite)
        text(s, p.row, st.col, p.first - 1, &out);
    else
        append_move(st, p.row, p.first, out);
    st.row = p.row;
    st.col = p.first;
    const Look l = look_of(st, p);
    // Blanks may be erased: in the current background where the terminal
    // erases so (bce), otherwise only blanks of the default background. The
    // stretch erased runs on over the blanks of that background after the
    // piece, changed or not (erasing an unchanged one changes nothing).
    if (p.blanks && !p.attr.reverse && (caps_.bce || p.attr.bg < 0)) {
        int end = p.last;
        while (end + 1 < s.cols) {
            const Cell next = s.at(p.row, end + 1);
            const TermAttr& a = attrs_[next.attr];
            if ((next.ch != ' ' && next.ch != 0) || a.reverse || a.bg != p.attr.bg)
                break;
            ++end;
        }
        // Only up to the last cell there that changed; what it takes to
        // write instead is at least a byte for each changed cell.
        int last_changed = p.last;
        size_t writing = 0;
        for (int c = p.first; c <= end; ++c)
            if (whole || !(before.at(p.row, c) == s.at(p.row, c))) {
                last_changed = c;
                ++writing;
            }
        std::string clear;
        int clear_end = last_changed;
        if (end == s.cols - 1 && !caps_.el.empty()) {
            clear = caps_.el;
            clear_end = end;
        }
        if (!caps_.ech.empty() && last_changed > p.first) {
            const std::string& ech = parm(ECH, caps_.ech, last_changed - p.first + 1);
            if (clear.empty() || ech.size() < clear.size()) {
                clear = ech;
                clear_end = last_changed;
            }
        }
        if (!clear.empty() && clear.size() < writing) {
            out += sgr(st.attr, l.attr);
            out += clear;
            st.attr = l.attr;
            *covered = clear_end;
            return rewritten; // erasing leaves the cursor where it was
        }
    }
    out += sgr(st.attr, l.attr);
    st.attr = l.attr;
    out += charset(st, l.acs);
    if (!caps_.utf8 && (l.acs || !caps_.rmacs.empty()))
        st.acs = l.acs ? 1 : 0;
    text(s, p.row, p.first, p.last, &out);
    // At the right edge the cursor stays or wraps, as the terminal does: its
    // place is no longer known.
    if (p.last + 1 >= s.cols)
        st.row = st.col = UNKNOWN;
    else
        st.col = p.last + 1;
    return rewritten;
}

void ByteWriter::enter(WriterState& st, std::string& out) const
{
    out += caps_.smcup + caps_.enacs + caps_.rmkx + caps_.sgr0 + caps_.cnorm + caps_.clear;
    st.blank = true;
    st.row = st.col = 0;
    st.attr = TermAttr{};
    st.acs = UNKNOWN;
    st.cursor_visible = 1;
}

std::string ByteWriter::leave_bytes() const
{
    return caps_.sgr0 + caps_.rmacs + caps_.cnorm + caps_.rmcup + caps_.rmkx;
}

void ByteWriter::leave(WriterState& st, std::string& out) const
{
    out += leave_bytes();
    st = WriterState{};
}

// Writes the pieces in one of the orders (see update): 0 reading order, 1
// cheapest next, 2 cheapest next with the way back counted. Gives up (false)
// as soon as the bytes so far and the least the pieces left can take reach
// limit: this order cannot be the shortest then.
//
// The costs of reaching the candidates, which are the same for the two
// cheapest-next orders as long as they have chosen alike, are kept by the
// first of them (record) and taken by the second (replay) up to the step
// where their choices part.
bool ByteWriter::order(WriterState& st, const TermScreen& before, const TermScreen& s, bool whole,
                       const std::vector<Piece>& pieces, int way, size_t limit, std::string& out,
                       Trace* record, const Trace* replay) const
{
    size_t left = pieces.size(), start = 0, least_left = 0, step = 0;
    std::vector<uint8_t> done(pieces.size(), 0); // written (or taken with another)
    bool same = replay != nullptr;
    for (const Piece& p : pieces)
        least_left += p.least;
    while (left > 0) {
        if (out.size() + least_left >= limit)
            return false;
        while (done[start])
            ++start;
        size_t best = start;
        int best_rewrite = -1; // unknown
        if (way > 0) {
            same = same && step < replay->offset.size();
            const size_t known_from = same ? replay->offset[step] : 0;
            const size_t known_to = !same                              ? 0
                                    : step + 1 < replay->offset.size() ? replay->offset[step + 1]
                                                                       : replay->costs.size();
            if (record)
                record->offset.push_back(static_cast<uint32_t>(record->costs.size()));
            size_t best_cost = SIZE_MAX;
            const int row_limit =
                pieces.size() <= GLOBAL_ORDER_LIMIT ? s.rows : pieces[start].row + 2;
            const Piece& next = pieces[start];
            const uint64_t from_key = st.attr ? attr_key(*st.attr) : 0;
            // The rendition changes of this step, for the few renditions
            // the candidates have.
            std::array<std::pair<uint64_t, size_t>, 4> changes{};
            size_t change_count = 0;
            auto change_of = [&](const Piece& c) {
                if (c.blanks && st.attr && st.attr->bg == c.attr.bg &&
                    st.attr->reverse == c.attr.reverse && (caps_.utf8 || st.acs != UNKNOWN))
                    return size_t{0}; // shown alike in the current rendition and set
                const uint64_t key = c.key | static_cast<uint64_t>(c.acs) << 32 |
                                     static_cast<uint64_t>(c.blanks) << 33;
                for (size_t k = 0; k < change_count; ++k)
                    if (changes[k].first == key)
                        return changes[k].second;
                const size_t change = change_size(st, from_key, c);
                if (change_count < changes.size())
                    changes[change_count++] = {key, change};
                return change;
            };
            size_t candidates = 0;
            for (size_t i = start; i < pieces.size() && pieces[i].row < row_limit; ++i) {
                if (done[i])
                    continue;
                if (pieces.size() > GLOBAL_ORDER_LIMIT && ++candidates > WINDOW_CANDIDATES)
                    break;
                // A piece that cannot come out cheaper than the best so far
                // is not looked at closer: it costs its rendition change at
                // least, and a byte to get there unless the cursor is there.
                const Piece& c = pieces[i];
                const size_t change = change_of(c);
                const size_t at_least = change + (st.row == c.row && st.col == c.first ? 0 : 1);
                if (at_least >= best_cost)
                    continue;
                size_t cost = SIZE_MAX;
                bool rewrite = false;
                for (size_t k = known_from; k < known_to; ++k)
                    if (replay->costs[k].first == i) {
                        cost = replay->costs[k].second & ~REWRITE;
                        rewrite = (replay->costs[k].second & REWRITE) != 0;
                    }
                if (cost == SIZE_MAX) {
                    // Only a way shorter than the best so far counts.
                    const size_t worth = best_cost == SIZE_MAX ? SIZE_MAX : best_cost - 1 - change;
                    const size_t way_there = reach(st, before, s, whole, c, &rewrite, worth);
                    if (way_there > worth)
                        continue;
                    cost = way_there + change;
                }
                if (record)
                    record->costs.emplace_back(static_cast<uint32_t>(i),
                                               static_cast<uint32_t>(cost) |
                                                   (rewrite ? REWRITE : 0));
                // Passing over the first piece not yet written costs a way
                // back to it later.
                if (way == 2 && i != start && cost < best_cost) {
                    WriterState after = st;
                    after.row = pieces[i].last + 1 < s.cols ? pieces[i].row : UNKNOWN;
                    after.col = pieces[i].last + 1 < s.cols ? pieces[i].last + 1 : UNKNOWN;
                    cost += move_size(after, next.row, next.first);
                }
                if (cost < best_cost) {
                    best_cost = cost;
                    best = i;
                    best_rewrite = rewrite ? 1 : 0;
                }
                if (best_cost == 0)
                    break;
            }
            if (record)
                record->chosen.push_back(static_cast<uint32_t>(best));
            same = same && step < replay->chosen.size() && replay->chosen[step] == best;
        }
        ++step;
        int covered = 0;
        const int rewritten =
            write_piece(st, before, s, whole, pieces[best], best_rewrite, &covered, out);
        done[best] = 1;
        --left;
        least_left -= pieces[best].least;
        // Changed cells rewritten on the way, or erased with the piece, are
        // written. (The pieces are in reading order: those are the
        // neighbours of the one written in its row.)
        const int from = rewritten >= 0 ? rewritten : pieces[best].first;
        auto take = [&](size_t i) {
            if (!done[i]) {
                done[i] = 1;
                --left;
                least_left -= pieces[i].least;
            }
        };
        for (size_t i = best;
             i-- > start && pieces[i].row == pieces[best].row && pieces[i].first >= from;)
            take(i);
        for (size_t i = best + 1;
             i < pieces.size() && pieces[i].row == pieces[best].row && pieces[i].last <= covered;
             ++i)
            take(i);
    }
    return true;
}

// The changed cells as pieces (side by side in a row, one rendition), in
// reading order, each with the least it can take.
std::vector<ByteWriter::Piece> ByteWriter::pieces_of(const WriterState& st,
                                                     const TermScreen& before, const TermScreen& s,
                                                     bool whole) const
{
    std::vector<Piece> pieces;
    for (int r = 0; r < s.rows; ++r) {
        int last_col = s.cols - 1;
        // Writing the bottom-right cell of a terminal that wraps at once
        // would scroll the screen: it is left as it is.
        if (caps_.am && !caps_.xenl && r == s.rows - 1)
            --last_col;
        if (!whole && same_row(before, s, r))
            continue;
        for (int c = 0; c <= last_col; ++c) {
            const Cell cell = s.at(r, c);
            if (!whole && before.at(r, c) == cell)
                continue;
            const TermAttr& a = attrs_[cell.attr];
            const bool acs = !caps_.utf8 && glyphs_[cell.ch].acs;
            const bool blank = cell.ch == ' ' || cell.ch == 0;
            if (!pieces.empty()) {
                Piece& p = pieces.back();
                if (p.row == r && p.last == c - 1 && p.attr == a && p.acs == acs) {
                    p.last = c;
                    p.blanks = p.blanks && blank;
                    continue;
                }
            }
            pieces.push_back(Piece{r, c, c, a, acs, blank, 0, attr_key(a)});
        }
    }
    // The least each piece can take: nothing for blanks that an erase (of
    // their own or of a piece before them) may take; for the others their
    // text, and a byte to get there unless the cursor may be there already:
    // where it starts, or after the piece just before it in the row, written
    // with no rendition change between them (a blank in the rendition of
    // its neighbour; the two are not alike, or they would be one piece).
    for (size_t i = 0; i < pieces.size(); ++i) {
        Piece& p = pieces[i];
        if (p.blanks && !p.attr.reverse && (caps_.bce || p.attr.bg < 0))
            continue;
        p.least = text(s, p.row, p.first, p.last, nullptr);
        const bool at_start = st.row == p.row && st.col == p.first;
        const Piece* q = i > 0 ? &pieces[i - 1] : nullptr;
        const bool after_q = q && q->row == p.row && q->last + 1 == p.first &&
                             (q->blanks || p.blanks || sgr(q->attr, p.attr).empty());
        if (!at_start && !after_q)
            ++p.least;
    }
    return pieces;
}

// The order. Three ways are tried and the shortest kept: reading order;
// each time the piece cheapest to reach and switch to from where the last
// one left the terminal; and the same with passing over the first piece not
// yet written charged with the way back to it. Of equals the first is kept.
// st becomes the state the shortest leaves, out gets its bytes (its final
// cursor placement included), chosen (where asked) the pieces in the order
// it chose them (empty for reading order).
void ByteWriter::shortest(WriterState& st, const TermScreen& before, const TermScreen& s,
                          bool whole, const std::vector<Piece>& pieces, std::string& out,
                          std::vector<uint32_t>* chosen) const
{
    std::string best_out;
    WriterState best_st = st;
    bool have = false;
    std::array<Trace, 3> traces;
    int best_way = 0;
    for (int way = 0; way < 3; ++way) {
        if (way > 0 && pieces.size() < 2)
            break;
        WriterState t = st;
        std::string o;
        // The second order records its costs for the third; the third
        // records its choices only where they are asked for.
        Trace* record =
            way == 1 || (way == 2 && chosen) ? &traces[static_cast<size_t>(way)] : nullptr;
        if (!order(t, before, s, whole, pieces, way, have ? best_out.size() : SIZE_MAX, o, record,
                   way == 2 ? &traces[1] : nullptr))
            continue;
        append_move(t, s.cursor_row, s.cursor_col, o);
        if (!have || o.size() < best_out.size()) {
            best_out.swap(o);
            best_st = t;
            best_way = way;
            have = true;
        }
    }
    out += best_out;
    st = best_st;
    if (chosen)
        *chosen =
            best_way > 0 ? traces[static_cast<size_t>(best_way)].chosen : std::vector<uint32_t>{};
}

void ByteWriter::update(WriterState& st, const TermScreen& before, const TermScreen& s, bool whole,
                        std::string& out) const
{
    whole = whole || before.rows != s.rows || before.cols != s.cols;
    // A whole screen is drawn with the cursor hidden, so that it does not
    // race across the terminal.
    if (whole && st.cursor_visible != 0 && !caps_.civis.empty()) {
        out += caps_.civis;
        st.cursor_visible = 0;
    }
    if (whole && !st.blank) {
        out += caps_.clear;
        st.row = st.col = 0;
    }
    st.blank = false;

    shortest(st, before, s, whole, pieces_of(st, before, s, whole), out, nullptr);
    st.row = s.cursor_row;
    st.col = s.cursor_col;
    const int visible = s.cursor_visible ? 1 : 0;
    if (st.cursor_visible != visible) {
        const std::string& v = visible ? caps_.cnorm : caps_.civis;
        if (!v.empty()) {
            out += v;
            st.cursor_visible = visible;
        }
    }
}

std::vector<ChangedRun> ByteWriter::write_order(const WriterState& st, const TermScreen& before,
                                                const TermScreen& s) const
{
    std::vector<ChangedRun> runs;
    if (before.rows != s.rows || before.cols != s.cols)
        return runs;
    const std::vector<Piece> pieces = pieces_of(st, before, s, false);
    WriterState t = st;
    std::string scratch;
    std::vector<uint32_t> chosen;
    shortest(t, before, s, false, pieces, scratch, &chosen);
    // Pieces written with another (an erase, or the cells rewritten on the
    // way) are not chosen on their own: they come after the chosen ones.
    std::vector<bool> listed(pieces.size(), false);
    for (const uint32_t i : chosen) {
        runs.push_back({pieces[i].row, pieces[i].first, pieces[i].last});
        listed[i] = true;
    }
    for (size_t i = 0; i < pieces.size(); ++i)
        if (!listed[i])
            runs.push_back({pieces[i].row, pieces[i].first, pieces[i].last});
    return runs;
}

namespace {

// The ScreenWriter on ByteWriter: updates go into a buffer that the
// terminal layer takes and writes; the rare calls write at once.
class OwnWriter final : public ScreenWriter {
public:
    ~OwnWriter() override { close(); }
    bool open(const WriterOptions& options, std::string* error) override
    {
        term_ = options.term;
        TermCaps caps;
        if (!read_term_caps(term_, options.utf8, options.colours, caps)) {
            terminfo_unload();
            if (error)
                *error = "terminal type \"" + term_ + "\" cannot show a full screen";
            return false;
        }
        open_ = true;
        bytes_.emplace(caps);
        return true;
    }
    void enter() override
    {
        std::string out;
        bytes_->enter(state_, out);
        tty_write(out);
    }
    void leave() override
    {
        std::string out;
        bytes_->leave(state_, out);
        tty_write(out);
    }
    std::string leave_bytes() const override
    {
        // CAN first, so that a sequence cut short by a signal cannot swallow ours.
        std::string bytes(1, '\x18');
        bytes += bytes_->leave_bytes();
        return bytes;
    }
    void clear_after_leave() override { tty_write(bytes_->caps().clear); }
    void resize(int, int) override { state_.row = state_.col = UNKNOWN; }
    void update(const TermScreen& before, const TermScreen& screen, const std::vector<ChangedRun>&,
                bool whole) override
    {
        bytes_->update(state_, before, screen, whole, pending_);
    }
    bool counts_bytes() const override { return true; }
    // The same update on a copy of what the terminal is known to show and
    // do, into a scratch buffer.
    size_t update_size(const TermScreen& before, const TermScreen& screen,
                       bool whole) const override
    {
        WriterState state = state_;
        std::string scratch;
        bytes_->update(state, before, screen, whole, scratch);
        return scratch.size();
    }
    std::vector<ChangedRun> write_order(const TermScreen& before,
                                        const TermScreen& screen) const override
    {
        return bytes_->write_order(state_, before, screen);
    }
    std::string take_output() override
    {
        std::string out;
        out.swap(pending_);
        return out;
    }
    void bell() override { tty_write(bytes_->caps().bel); }
    bool request_size(int rows, int cols) override
    {
        if (!term_resizes_on_request(term_.c_str()))
            return false;
        char buf[32];
        std::snprintf(buf, sizeof buf, "\x1b[8;%d;%dt", rows, cols);
        tty_write(buf, std::strlen(buf));
        return true;
    }
    void close() override
    {
        if (!open_)
            return;
        terminfo_unload();
        open_ = false;
    }
    ColorDepth depth() const override { return bytes_ ? bytes_->caps().depth : ColorDepth::None; }

private:
    bool open_ = false;
    std::string term_;
    std::optional<ByteWriter> bytes_;
    WriterState state_;
    std::string pending_;
};

} // namespace

std::unique_ptr<ScreenWriter> make_own_writer()
{
    return std::make_unique<OwnWriter>();
}

} // namespace qv
