// Our own screen writer. The terminal's description gives the capability
// strings (through ncurses' terminfo functions); which bytes go out is chosen
// here: only the cells that changed, the cheapest cursor move to each run of
// them (an absolute address, a column, a few steps forward or back, a
// carriage return, or the unchanged cells themselves when rewriting them is
// shorter), one combined colour change where the terminal takes ANSI
// colours, and the colours and the cursor carried from one update to the next
// (reset only when the screen is given back).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "console/cp437.h"
#include "console/terminal/terminal_private.h"
#include "console/terminal/tty.h"
#include "console/terminal/writer.h"

namespace {

constexpr int UNKNOWN = -1;

class OwnWriter final : public ScreenWriter {
public:
    ~OwnWriter() override { close(); }
    bool open(const WriterOptions& options, std::string* error) override;
    void enter() override;
    void leave() override;
    std::string leave_bytes() const override
    {
        // CAN first, so that a sequence cut short by a signal cannot swallow ours.
        std::string bytes(1, '\x18');
        bytes += leave_;
        return bytes;
    }
    void clear_after_leave() override { TTY_WRITE(clear_); }
    void resize(int rows, int cols) override;
    void update(const TermScreen& screen, const std::vector<ChangedRun>& runs, bool whole) override;
    void bell() override { TTY_WRITE(bel_); }
    bool request_size(int rows, int cols) override;
    void close() override;
    ColorDepth depth() const override { return depth_; }

private:
    // The bytes of one cell's character, and whether it needs the
    // alternate character set.
    struct Glyph {
        char bytes[4];
        uint8_t len;
        bool acs;
    };
    void prepare_glyphs();
    std::string sgr(const std::optional<TermAttr>& from, const TermAttr& to) const;
    std::string move(int row, int col) const;
    std::string horizontal(int from, int to) const;
    std::string vertical(int from, int to) const;
    // Bytes to write cell (row, col) from the current state, and the state after.
    void put(const TermScreen& s, int row, int col, std::string& out);
    size_t cost_of_cells(const TermScreen& s, int row, int first, int last) const;
    int erase(const TermScreen& s, int row, int col, const std::vector<char>& need,
              std::string& out);
    // A parametrized capability, filled in once for each set of parameters
    // (filling it in afresh for every move would cost more than the writing).
    enum class Parm { CUP, HPA, VPA, CUF, CUB, CUU, CUD, ECH };
    const std::string& parm(Parm cap, int a, int b = 0) const;
    mutable std::unordered_map<uint64_t, std::string> parms_;

    bool open_ = false;
    std::string term_;
    bool utf8_ = true;
    ColorDepth depth_ = ColorDepth::None;
    bool ansi_ = false;           // SGR parameters may be combined
    bool skip_last_cell_ = false; // writing the bottom-right cell would scroll
    bool bce_ = false;            // erasing fills with the current background
    std::array<Glyph, 256> glyphs_{};
    std::array<TermAttr, 256> attrs_{};
    // Capabilities.
    std::string cup_, hpa_, vpa_, cuf_, cub_, cuu_, cud_, cuf1_, cub1_, cuu1_, cud1_, cr_, home_;
    std::string clear_, smcup_, rmcup_, rmkx_, cnorm_, civis_, sgr0_, bold_, rev_, blink_;
    std::string smacs_, rmacs_, enacs_, bel_, el_, ech_;
    std::array<std::string, 16> setaf_, setab_;
    std::string enter_, leave_;
    // What the terminal is known to show and do.
    int rows_ = 0, cols_ = 0;
    int row_ = UNKNOWN, col_ = UNKNOWN; // cursor
    std::optional<TermAttr> attr_;      // current rendition, nullopt: unknown
    int acs_ = UNKNOWN;                 // alternate set on (1), off (0)
    int cursor_visible_ = UNKNOWN;
    bool blank_ = false; // cleared by enter() and not written since
};

bool has_ansi_form(const std::string& cap, const std::string& ansi)
{
    return cap.empty() || cap == ansi;
}

bool OwnWriter::open(const WriterOptions& options, std::string* error)
{
    term_ = options.term;
    utf8_ = options.utf8;
    if (!TERMINFO_LOAD(term_.c_str(), 1)) {
        if (error)
            *error = "terminal type \"" + term_ + "\" cannot show a full screen";
        return false;
    }
    open_ = true;
    auto s = TERMINFO_STRING;
    cup_ = s("cup");
    hpa_ = s("hpa");
    vpa_ = s("vpa");
    cuf_ = s("cuf");
    cub_ = s("cub");
    cuu_ = s("cuu");
    cud_ = s("cud");
    cuf1_ = s("cuf1");
    cub1_ = s("cub1");
    cuu1_ = s("cuu1");
    cud1_ = s("cud1");
    cr_ = s("cr");
    home_ = s("home");
    clear_ = s("clear");
    smcup_ = s("smcup");
    rmcup_ = s("rmcup");
    rmkx_ = s("rmkx");
    cnorm_ = s("cnorm");
    civis_ = s("civis");
    sgr0_ = s("sgr0");
    bold_ = s("bold");
    rev_ = s("rev");
    blink_ = s("blink");
    smacs_ = s("smacs");
    rmacs_ = s("rmacs");
    enacs_ = s("enacs");
    bel_ = s("bel");
    el_ = s("el");
    ech_ = s("ech");
    if (bel_.empty())
        bel_.assign(1, '\a');
    // A line feed is also a carriage return where the terminal driver adds
    // one: the cursor is never moved down by it.
    if (cud1_ == "\n")
        cud1_.clear();

    const int colours = TERMINFO_NUMBER("colors");
    const bool can_colour =
        options.colours && !TERMINFO_PARM("setaf", 1).empty() && !TERMINFO_PARM("setab", 1).empty();
    depth_ = CHOOSE_DEPTH(colours, can_colour, nullptr);
    const int count = depth_ == ColorDepth::Sixteen ? 16 : depth_ == ColorDepth::Eight ? 8 : 0;
    for (int i = 0; i < count; ++i) {
        setaf_[static_cast<size_t>(i)] = TERMINFO_PARM("setaf", i);
        setab_[static_cast<size_t>(i)] = TERMINFO_PARM("setab", i);
    }
    for (int a = 0; a < 256; ++a)
        attrs_[static_cast<size_t>(a)] = map_attribute(static_cast<uint8_t>(a), depth_);

    // ANSI renditions: one SGR sequence may carry several changes at once.
    ansi_ =
        (sgr0_.find("\x1b[m") != std::string::npos || sgr0_.find("\x1b[0m") != std::string::npos ||
         sgr0_.find("\x1b[0;10m") != std::string::npos) &&
        has_ansi_form(bold_, "\x1b[1m") && has_ansi_form(rev_, "\x1b[7m") &&
        has_ansi_form(blink_, "\x1b[5m");
    for (int i = 0; i < count && ansi_; ++i) {
        char f[16], b[16];
        std::snprintf(f, sizeof f, "\x1b[%d%dm", i < 8 ? 3 : 9, i & 7);
        std::snprintf(b, sizeof b, "\x1b[4%dm", i & 7);
        ansi_ =
            setaf_[static_cast<size_t>(i)] == f && (i >= 8 || setab_[static_cast<size_t>(i)] == b);
    }
    skip_last_cell_ = TERMINFO_FLAG("am") && !TERMINFO_FLAG("xenl");
    bce_ = TERMINFO_FLAG("bce");
    prepare_glyphs();

    enter_ = smcup_ + enacs_ + rmkx_ + sgr0_ + cnorm_ + clear_;
    leave_ = sgr0_ + rmacs_ + cnorm_ + rmcup_ + rmkx_;
    return true;
}

void OwnWriter::prepare_glyphs()
{
    // Which line-drawing glyphs the terminal's alternate set has, and the
    // character it wants for each.
    std::array<char, 128> acs_map{};
    if (!smacs_.empty()) {
        const std::string acsc = TERMINFO_STRING("acsc");
        for (size_t i = 0; i + 1 < acsc.size(); i += 2)
            if (static_cast<unsigned char>(acsc[i]) < 128)
                acs_map[static_cast<unsigned char>(acsc[i])] = acsc[i + 1];
    }
    for (int c = 0; c < 256; ++c) {
        Glyph& g = glyphs_[static_cast<size_t>(c)];
        g = Glyph{};
        if (utf8_) {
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
        const char letter = ACS_LETTER(f.glyph);
        if (letter != 0 && acs_map[static_cast<unsigned char>(letter)] != 0) {
            g.bytes[0] = acs_map[static_cast<unsigned char>(letter)];
            g.acs = true;
        } else {
            g.bytes[0] = f.ascii;
        }
        g.len = 1;
    }
}

std::string OwnWriter::sgr(const std::optional<TermAttr>& from, const TermAttr& to) const
{
    if (from && *from == to)
        return {};
    const bool reset = !from || (from->bold && !to.bold) || (from->reverse && !to.reverse) ||
                       (from->blink && !to.blink) || (from->fg >= 0 && to.fg < 0) ||
                       (from->bg >= 0 && to.bg < 0);
    const bool bold = to.bold && (reset || !from->bold);
    const bool rev = to.reverse && (reset || !from->reverse);
    const bool blink = to.blink && (reset || !from->blink);
    const bool fg = to.fg >= 0 && (reset || from->fg != to.fg);
    const bool bg = to.bg >= 0 && (reset || from->bg != to.bg);
    if (ansi_) {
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
        out += sgr0_;
    if (bold)
        out += bold_;
    if (blink)
        out += blink_;
    if (rev)
        out += rev_;
    if (fg)
        out += setaf_[static_cast<size_t>(to.fg & 15)];
    if (bg)
        out += setab_[static_cast<size_t>(to.bg & 15)];
    return out;
}

const std::string& OwnWriter::parm(Parm cap, int a, int b) const
{
    static const char* const names[] = {"cup", "hpa", "vpa", "cuf", "cub", "cuu", "cud", "ech"};
    const uint64_t key = (static_cast<uint64_t>(cap) << 48) |
                         (static_cast<uint64_t>(static_cast<uint32_t>(a) & 0xFFFFFF) << 24) |
                         (static_cast<uint64_t>(static_cast<uint32_t>(b) & 0xFFFFFF));
    auto [it, fresh] = parms_.try_emplace(key);
    if (fresh)
        it->second = TERMINFO_PARM(names[static_cast<int>(cap)], a, b);
    return it->second;
}

// Shortest of the ways to go from column from to column to in one row.
std::string OwnWriter::horizontal(int from, int to) const
{
    if (from == to)
        return {};
    std::string best;
    auto consider = [&best](const std::string& s, bool ok) {
        if (ok && (best.empty() || s.size() < best.size()))
            best = s;
    };
    if (!hpa_.empty())
        consider(parm(Parm::HPA, to), true);
    const int n = to > from ? to - from : from - to;
    if (to > from) {
        if (!cuf_.empty())
            consider(parm(Parm::CUF, n), true);
        if (!cuf1_.empty() && n <= 4) {
            std::string steps;
            for (int i = 0; i < n; ++i)
                steps += cuf1_;
            consider(steps, true);
        }
    } else {
        if (!cub_.empty())
            consider(parm(Parm::CUB, n), true);
        if (!cub1_.empty() && n <= 8) {
            std::string steps;
            for (int i = 0; i < n; ++i)
                steps += cub1_;
            consider(steps, true);
        }
    }
    if (!cr_.empty()) {
        if (to == 0)
            consider(cr_, true);
        else if (!cuf_.empty())
            consider(cr_ + parm(Parm::CUF, to), true);
    }
    return best;
}

std::string OwnWriter::vertical(int from, int to) const
{
    if (from == to)
        return {};
    std::string best;
    auto consider = [&best](const std::string& s) {
        if (!s.empty() && (best.empty() || s.size() < best.size()))
            best = s;
    };
    consider(parm(Parm::VPA, to));
    const int n = to > from ? to - from : from - to;
    if (to > from) {
        consider(parm(Parm::CUD, n));
        if (n == 1)
            consider(cud1_);
    } else {
        consider(parm(Parm::CUU, n));
        if (n == 1)
            consider(cuu1_);
    }
    return best;
}

// The cheapest way from the known cursor position (or from anywhere) to
// (row, col).
std::string OwnWriter::move(int row, int col) const
{
    std::string best = parm(Parm::CUP, row, col);
    if (row == 0 && col == 0 && !home_.empty() && home_.size() < best.size())
        best = home_;
    if (row_ == UNKNOWN || col_ == UNKNOWN)
        return best;
    if (row_ == row && col_ == col)
        return {};
    const std::string v = vertical(row_, row);
    if (row != row_ && v.empty())
        return best;
    const std::string h = horizontal(col_, col);
    if (col != col_ && h.empty())
        return best;
    if (v.size() + h.size() < best.size())
        best = v + h;
    return best;
}

void OwnWriter::put(const TermScreen& s, int row, int col, std::string& out)
{
    const Cell c = s.at(row, col);
    const Glyph& g = glyphs_[c.ch];
    const TermAttr& a = attrs_[c.attr];
    out += sgr(attr_, a);
    attr_ = a;
    if (!utf8_ && acs_ != (g.acs ? 1 : 0)) {
        if (g.acs || !rmacs_.empty()) {
            out += g.acs ? smacs_ : rmacs_;
            acs_ = g.acs ? 1 : 0;
        }
    }
    out.append(g.bytes, g.len);
    // At the right edge the cursor stays or wraps, as the terminal does: its
    // place is no longer known.
    if (col + 1 >= cols_) {
        row_ = col_ = UNKNOWN;
    } else {
        row_ = row;
        col_ = col + 1;
    }
}

// Bytes it takes to write cells first .. last of a row from the current state,
// or SIZE_MAX when they would need a change of rendition or character set
// (then moving over them is always the better choice).
size_t OwnWriter::cost_of_cells(const TermScreen& s, int row, int first, int last) const
{
    size_t bytes = 0;
    for (int c = first; c <= last; ++c) {
        const Cell cell = s.at(row, c);
        const Glyph& g = glyphs_[cell.ch];
        if (!attr_ || !(attrs_[cell.attr] == *attr_))
            return SIZE_MAX;
        if (!utf8_ && acs_ != (g.acs ? 1 : 0))
            return SIZE_MAX;
        bytes += g.len;
    }
    return bytes;
}

// Blanks from (row, col) on, with the cursor there: cleared to the end of the
// line or for a count of cells when that is shorter than writing the blanks
// that need writing. Returns how many cells were cleared (0: none). The
// terminal clears in the current background (bce) or, without bce, in its
// default one, which only a blank without colours may show.
int OwnWriter::erase(const TermScreen& s, int row, int col, const std::vector<char>& need,
                     std::string& out)
{
    auto erasable = [&](int c) {
        const Cell cell = s.at(row, c);
        const TermAttr& a = attrs_[cell.attr];
        return (cell.ch == ' ' || cell.ch == 0) && !a.reverse && (bce_ || a.bg < 0);
    };
    if (!erasable(col))
        return 0;
    TermAttr blank = attrs_[s.at(row, col).attr];
    blank.bold = false;
    blank.blink = false;
    int k = 1;
    while (col + k < s.cols && erasable(col + k) && attrs_[s.at(row, col + k).attr].bg == blank.bg)
        ++k;
    size_t writing = 0; // at least one byte for each blank that needs writing
    for (int c = col; c < col + k; ++c)
        writing += need[static_cast<size_t>(c)] ? 1 : 0;
    const std::string colour = sgr(attr_, blank);
    std::string clear;
    size_t after = 0; // a short move on to the next cell of the row to write
    if (col + k == s.cols && !el_.empty()) {
        clear = el_;
    } else if (!ech_.empty() && k > 1) {
        clear = parm(Parm::ECH, k);
        for (int c = col + k; c < s.cols && after == 0; ++c)
            after = need[static_cast<size_t>(c)] ? 3 : 0;
    }
    if (clear.empty() || colour.size() + clear.size() + after >= writing)
        return 0;
    out += colour;
    attr_ = blank;
    out += clear;
    return k;
}

void OwnWriter::enter()
{
    TTY_WRITE(enter_);
    blank_ = true;
    row_ = col_ = 0;
    attr_ = TermAttr{};
    acs_ = UNKNOWN;
    cursor_visible_ = 1;
}

void OwnWriter::leave()
{
    TTY_WRITE(leave_);
    row_ = col_ = UNKNOWN;
    attr_.reset();
    acs_ = UNKNOWN;
    cursor_visible_ = UNKNOWN;
}

void OwnWriter::resize(int rows, int cols)
{
    rows_ = rows;
    cols_ = cols;
    row_ = col_ = UNKNOWN;
}

void OwnWriter::update(const TermScreen& s, const std::vector<ChangedRun>& runs, bool whole)
{
    rows_ = s.rows;
    cols_ = s.cols;
    std::string out;
    // A whole screen is drawn with the cursor hidden, so that it does not
    // race across the terminal.
    if (whole && cursor_visible_ != 0 && !civis_.empty()) {
        out += civis_;
        cursor_visible_ = 0;
    }
    if (whole && !blank_) {
        out += clear_;
        row_ = col_ = 0;
    }
    blank_ = false;
    std::vector<char> need(static_cast<size_t>(s.cols), 0);
    for (size_t i = 0; i < runs.size();) {
        // The cells of one row that differ from what the terminal shows.
        const int row = runs[i].row;
        std::fill(need.begin(), need.end(), 0);
        for (; i < runs.size() && runs[i].row == row; ++i)
            for (int c = runs[i].first; c <= runs[i].last; ++c)
                need[static_cast<size_t>(c)] = 1;
        if (skip_last_cell_ && row == s.rows - 1 && s.cols > 0)
            need[static_cast<size_t>(s.cols - 1)] = 0;
        for (int c = 0; c < s.cols; ++c) {
            if (!need[static_cast<size_t>(c)])
                continue;
            // Reach the cell: by moving, or by rewriting the unchanged cells
            // in between when that is shorter.
            const std::string m = move(row, c);
            if (!m.empty() && row_ == row && col_ != UNKNOWN && col_ < c &&
                cost_of_cells(s, row, col_, c - 1) <= m.size()) {
                for (int g = col_; g < c; ++g)
                    put(s, row, g, out);
            } else {
                out += m;
                row_ = row;
                col_ = c;
            }
            const int erased = erase(s, row, c, need, out);
            if (erased > 0) {
                std::fill(need.begin() + c, need.begin() + c + erased, 0);
                c += erased - 1;
                continue;
            }
            put(s, row, c, out);
        }
    }
    out += move(s.cursor_row, s.cursor_col);
    row_ = s.cursor_row;
    col_ = s.cursor_col;
    const int visible = s.cursor_visible ? 1 : 0;
    if (cursor_visible_ != visible) {
        const std::string& v = visible ? cnorm_ : civis_;
        if (!v.empty()) {
            out += v;
            cursor_visible_ = visible;
        }
    }
    TTY_WRITE(out);
}

bool OwnWriter::request_size(int rows, int cols)
{
    if (!TERM_RESIZES_ON_REQUEST(term_.c_str()))
        return false;
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[8;%d;%dt", rows, cols);
    TTY_WRITE(buf, std::strlen(buf));
    return true;
}

void OwnWriter::close()
{
    if (!open_)
        return;
    TERMINFO_UNLOAD();
    open_ = false;
}

} // namespace

std::unique_ptr<ScreenWriter> MAKE_OWN_WRITER()
{
    return std::make_unique<OwnWriter>();
}
