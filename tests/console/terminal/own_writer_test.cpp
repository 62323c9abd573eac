// Our screen writer's bytes. A table of small before/after pictures and the
// exact bytes each must give, worked out by hand; and a property test that
// feeds random pictures through the writer into a separate VT model and
// checks that the terminal then shows the after-picture, under every
// terminal type the editor meets (and made-up ones that lack bce, the
// newline glitch or column addressing).
#include "console/terminal/own_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "support/vt_screen.h"

using namespace qv;

namespace {

TermCaps caps_of(const std::string& term, bool utf8 = true)
{
    TermCaps caps;
    EXPECT_TRUE(read_term_caps(term, utf8, true, caps)) << term;
    return caps;
}

TermScreen screen_of(int rows, int cols, const std::string& text, uint8_t attr)
{
    TermScreen s;
    s.rows = rows;
    s.cols = cols;
    s.cells.assign(static_cast<size_t>(rows * cols), Cell{' ', attr});
    for (size_t i = 0; i < text.size() && i < s.cells.size(); ++i)
        s.cells[i].ch = static_cast<uint8_t>(text[i]);
    return s;
}

void set(TermScreen& s, int row, int col, char ch, uint8_t attr)
{
    s.cells[static_cast<size_t>(row * s.cols + col)] = Cell{static_cast<uint8_t>(ch), attr};
}

// ---- the table -----------------------------------------------------------

struct Case {
    const char* name;
    const char* term;
    int rows, cols;
    const char* before_text;
    uint8_t before_attr;
    // Cells changed: (row, col, character, attribute).
    std::vector<std::tuple<int, int, char, uint8_t>> changes;
    int cursor_row, cursor_col; // where the cursor is before and should end
    int end_row, end_col;
    std::string expected;
};

std::string run_case(const Case& c)
{
    const TermCaps caps = caps_of(c.term);
    ByteWriter w(caps);
    TermScreen before = screen_of(c.rows, c.cols, c.before_text, c.before_attr);
    TermScreen after = before;
    for (const auto& [r, col, ch, attr] : c.changes)
        set(after, r, col, ch, attr);
    after.cursor_row = c.end_row;
    after.cursor_col = c.end_col;
    WriterState st;
    st.row = c.cursor_row;
    st.col = c.cursor_col;
    st.attr = map_attribute(c.before_attr, caps.depth);
    st.cursor_visible = 1;
    std::string out;
    w.update(st, before, after, false, out);
    return out;
}

std::vector<Case> cases()
{
    std::vector<Case> v;
    // Each of the sixteen foregrounds on black, from light grey on black:
    // the PC's colour order (1 blue, 4 red) in ANSI numbers, the bright
    // ones as 90..97 with sixteen colours.
    const char* const fg16[16] = {"\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m",
                                  "\x1b[31m", "\x1b[35m", "\x1b[33m", "",
                                  "\x1b[90m", "\x1b[94m", "\x1b[92m", "\x1b[96m",
                                  "\x1b[91m", "\x1b[95m", "\x1b[93m", "\x1b[97m"};
    for (int f = 0; f < 16; ++f)
        v.push_back({"foreground",
                     "xterm-256color",
                     1,
                     4,
                     "    ",
                     0x07,
                     {{0, 0, 'X', static_cast<uint8_t>(f)}},
                     0,
                     0,
                     0,
                     1,
                     std::string(fg16[f]) + "X"});
    // With eight colours a bright foreground is bold, and leaving it resets.
    v.push_back({"bright as bold",
                 "xterm",
                 1,
                 4,
                 "    ",
                 0x07,
                 {{0, 0, 'X', 0x09}},
                 0,
                 0,
                 0,
                 1,
                 "\x1b[1;34mX"});
    v.push_back({"bold off resets",
                 "xterm",
                 1,
                 4,
                 "    ",
                 0x09,
                 {{0, 0, 'X', 0x01}},
                 0,
                 0,
                 0,
                 1,
                 "\x1b[0;34;40mX"});
    // Blink on is added; blink off takes a reset and the colours again.
    v.push_back({"blink on",
                 "xterm-256color",
                 1,
                 4,
                 "    ",
                 0x07,
                 {{0, 0, 'X', 0x87}},
                 0,
                 0,
                 0,
                 1,
                 "\x1b[5mX"});
    v.push_back({"blink off",
                 "xterm-256color",
                 1,
                 4,
                 "    ",
                 0x87,
                 {{0, 0, 'X', 0x07}},
                 0,
                 0,
                 0,
                 1,
                 "\x1b[0;37;40mX"});
    v.push_back({"blink off, linux",
                 "linux",
                 1,
                 4,
                 "    ",
                 0xF1,
                 {{0, 0, 'X', 0x71}},
                 0,
                 0,
                 0,
                 1,
                 "\x1b[0;34;47mX"});
    // Blanks to the end of the row in a colour: erased with bce, written
    // without it (screen), the unchanged cells in between rewritten.
    {
        Case c{"erase with bce", "xterm-256color", 1, 10, "abcdefghij", 0x17, {}, 0, 0, 0, 4,
               "abcd\x1b[K"};
        for (int col = 4; col < 10; ++col)
            c.changes.push_back({0, col, ' ', 0x17});
        v.push_back(c);
        c.name = "no erase without bce";
        c.term = "screen-256color";
        c.expected = "abcd      \x1b[1;5H";
        v.push_back(c);
    }
    // Two changes in the current rendition and one in another: the current
    // rendition first (the unchanged cells in between rewritten, as short as
    // a step), then back with a column address and one change.
    v.push_back({"rendition order",
                 "xterm-256color",
                 1,
                 12,
                 "abcdefghijkl",
                 0x07,
                 {{0, 1, 'X', 0x70}, {0, 3, 'Y', 0x07}, {0, 8, 'Z', 0x07}},
                 0,
                 0,
                 0,
                 0,
                 "\x1b[4GYefghZ\x1b[2G\x1b[30;47mX\r"});
    // A one-cell gap in another rendition is stepped over, and the cell
    // written after, when that is shorter than changing rendition twice.
    v.push_back({"step over",
                 "xterm-256color",
                 1,
                 12,
                 "abcdefghijkl",
                 0x07,
                 {{0, 1, 'X', 0x07}, {0, 3, 'Y', 0x07}, {0, 2, 'c', 0x70}},
                 0,
                 1,
                 0,
                 3,
                 "X\x1b[CY\b\b\x1b[30;47mc"});
    // The bottom-right cell: written where the wrap waits for the next
    // character (xenl), left alone where writing it would scroll (ansi).
    v.push_back({"bottom-right, xenl",
                 "xterm-256color",
                 2,
                 4,
                 "        ",
                 0x07,
                 {{1, 3, 'Z', 0x07}},
                 0,
                 0,
                 0,
                 0,
                 "\x1b[2;4HZ\x1b[H"});
    v.push_back({"bottom-right, no xenl",
                 "ansi",
                 2,
                 4,
                 "        ",
                 0x07,
                 {{1, 3, 'Z', 0x07}},
                 0,
                 0,
                 0,
                 0,
                 ""});
    // After the last column the cursor's place is not known: a full address.
    v.push_back({"after the last column",
                 "xterm-256color",
                 2,
                 4,
                 "        ",
                 0x07,
                 {{0, 3, 'A', 0x07}},
                 0,
                 3,
                 0,
                 2,
                 "A\x1b[1;3H"});
    // No column address (vt220): a carriage return and steps forward, to
    // the very column, on a wide screen.
    v.push_back({"cr and forward, 132 columns",
                 "vt220",
                 1,
                 132,
                 "",
                 0x07,
                 {{0, 5, 'Q', 0x07}},
                 0,
                 120,
                 0,
                 6,
                 "\r\x1b[5CQ"});
    v.push_back({"forward, 132 columns",
                 "vt220",
                 1,
                 132,
                 "",
                 0x07,
                 {{0, 100, 'Q', 0x07}},
                 0,
                 3,
                 0,
                 101,
                 "\x1b[97CQ"});
    // Blanks of two pieces (one background, two foregrounds) erased by one
    // erase to the end of the row: the second is not written again.
    {
        Case c{"one erase for two pieces",
               "xterm-256color",
               1,
               10,
               "abcdefghij",
               0x17,
               {},
               0,
               0,
               0,
               4,
               "abcd\x1b[K"};
        for (int col = 4; col < 7; ++col)
            c.changes.push_back({0, col, ' ', 0x17});
        for (int col = 7; col < 10; ++col)
            c.changes.push_back({0, col, ' ', 0x1F});
        v.push_back(c);
    }
    // A run of one glyph: the glyph once and the repeat (CSI n-1 b) where
    // that is shorter, on the terminals that have it; five are as long
    // either way and written out.
    {
        Case c{"repeat", "xterm-256color", 1, 20, "", 0x07, {}, 0, 2, 0, 8, "A\x1b[5b"};
        for (int col = 2; col < 8; ++col)
            c.changes.push_back({0, col, 'A', 0x07});
        v.push_back(c);
        c.name = "no repeat without rep";
        c.term = "screen-256color";
        c.expected = "AAAAAA";
        v.push_back(c);
        c.name = "five written out";
        c.term = "xterm-256color";
        c.changes.pop_back();
        c.end_col = 7;
        c.expected = "AAAAA";
        v.push_back(c);
        // rep takes its character as one byte: a line glyph (three bytes in
        // UTF-8) is written out.
        Case line{"no repeat of a glyph of several bytes",
                  "xterm",
                  1,
                  20,
                  "",
                  0x07,
                  {},
                  0,
                  0,
                  0,
                  5,
                  "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"};
        for (int col = 0; col < 5; ++col)
            line.changes.push_back({0, col, static_cast<char>(0xC4), 0x07});
        v.push_back(line);
    }
    // One row up: reverse index (ESC M) is shorter than ESC [ A; one row
    // down on vt220, whose cud1 is a line feed: index (ESC D); the start of
    // the next row: next line (ESC E).
    v.push_back({"reverse index",
                 "xterm-256color",
                 3,
                 10,
                 "",
                 0x07,
                 {{0, 3, 'A', 0x07}},
                 1,
                 3,
                 0,
                 4,
                 "\x1b"
                 "MA"});
    v.push_back({"index",
                 "vt220",
                 3,
                 10,
                 "",
                 0x07,
                 {{1, 3, 'A', 0x07}},
                 0,
                 3,
                 1,
                 4,
                 "\x1b"
                 "DA"});
    v.push_back({"next line",
                 "xterm-256color",
                 3,
                 10,
                 "",
                 0x07,
                 {{1, 0, 'A', 0x07}},
                 0,
                 5,
                 1,
                 1,
                 "\x1b"
                 "EA"});
    v.push_back({"next line and on",
                 "vt220",
                 3,
                 10,
                 "",
                 0x07,
                 {{2, 1, 'A', 0x07}},
                 1,
                 7,
                 2,
                 2,
                 "\x1b"
                 "E\x1b[CA"});
    return v;
}

TEST(OwnWriterBytes, Table)
{
    for (const Case& c : cases())
        EXPECT_EQ(escaped_bytes(run_case(c)), escaped_bytes(c.expected))
            << c.name << " (" << c.term << ")";
}

// Every case of the table (the repeats, index and reverse index among them)
// replayed in the VT model from its before-picture, cursor and rendition:
// the model shows the after-picture with the cursor in its place.
TEST(OwnWriterBytes, TableReplaysInTheVtModel)
{
    for (const Case& c : cases()) {
        const TermCaps caps = caps_of(c.term);
        VtOptions o;
        o.rows = c.rows;
        o.cols = c.cols;
        o.am = caps.am;
        o.xenl = caps.xenl;
        o.bce = caps.bce;
        VtScreen vt(o);
        TermScreen before = screen_of(c.rows, c.cols, c.before_text, c.before_attr);
        TermScreen after = before;
        for (const auto& [r, col, ch, attr] : c.changes)
            set(after, r, col, ch, attr);
        std::vector<VtCell> cells(before.cells.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            cells[i].ch = cp437_code_point(before.cells[i].ch);
            cells[i].attr = map_attribute(before.cells[i].attr, caps.depth);
        }
        vt.load(cells, c.cursor_row, c.cursor_col, map_attribute(c.before_attr, caps.depth));
        vt.feed(run_case(c));
        EXPECT_EQ(vt.errors(), "") << c.name;
        EXPECT_EQ(vt.scrolls(), 0) << c.name;
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < c.cols; ++col) {
                if (caps.am && !caps.xenl && r == c.rows - 1 && col == c.cols - 1)
                    continue;
                const Cell want = after.at(r, col);
                const TermAttr a = map_attribute(want.attr, caps.depth);
                const VtCell& got = vt.at(r, col);
                const char32_t ch = cp437_code_point(want.ch);
                EXPECT_TRUE(vt_shows(got, ch, a)) << c.name << ": cell " << r << "," << col;
            }
        EXPECT_EQ(vt.row(), c.end_row) << c.name;
        EXPECT_EQ(vt.col(), c.end_col) << c.name;
    }
}

// The model itself: a repeat counts only right after a character.
TEST(OwnWriterBytes, VtModelRepeatsOnlyTheCharacterJustPrinted)
{
    VtOptions o;
    o.rows = 2;
    o.cols = 10;
    VtScreen vt(o);
    vt.feed("ab\x1b[3b");
    EXPECT_EQ(vt.errors(), "");
    EXPECT_EQ(vt.at(0, 4).ch, U'b');
    EXPECT_EQ(vt.at(0, 5).ch, U' ');
    EXPECT_EQ(vt.col(), 5);
    vt.feed("\x1b[m\x1b[2b");
    EXPECT_NE(vt.errors(), "");
    EXPECT_EQ(vt.at(0, 5).ch, U' ');
}

TEST(OwnWriterBytes, LineDrawingSet)
{
    // Without UTF-8 a line character is drawn from the terminal's
    // line-drawing set, switched on and off around it.
    const TermCaps caps = caps_of("xterm", false);
    ByteWriter w(caps);
    TermScreen before = screen_of(1, 4, "    ", 0x07);
    TermScreen after = before;
    set(after, 0, 0, static_cast<char>(0xC4), 0x07);
    set(after, 0, 1, 'a', 0x07);
    after.cursor_col = 2;
    WriterState st;
    st.row = st.col = 0;
    st.attr = map_attribute(0x07, caps.depth);
    st.acs = 0;
    st.cursor_visible = 1;
    std::string out;
    w.update(st, before, after, false, out);
    EXPECT_EQ(escaped_bytes(out), escaped_bytes("\x1b(0q\x1b(Ba"));
}

// ---- the property --------------------------------------------------------

struct Type {
    const char* term;
    int rows, cols;
};

// The character each code of the palette shows as (UTF-8 terminals).
struct PaletteChar {
    uint8_t code;
    char32_t shows;
};
const PaletteChar PALETTE[] = {{' ', U' '},       {'A', U'A'},       {'b', U'b'},
                               {'7', U'7'},       {0xC4, U'\u2500'}, {0xB3, U'\u2502'},
                               {0xDA, U'\u250C'}, {0xB0, U'\u2591'}, {0xFE, U'\u25A0'},
                               {0xE1, U'\u00DF'}, {0, U' '}};
const uint8_t ATTRS[] = {0x07, 0x70, 0x1F, 0x17, 0x4E, 0x87, 0x0F, 0x08, 0xF1, 0x30, 0x02, 0x00};

char32_t shows_as(uint8_t code)
{
    for (const PaletteChar& p : PALETTE)
        if (p.code == code)
            return p.shows;
    return U'?';
}

// Does the model show what the picture wants? A blank shows only its
// background and reverse video.
std::string compare(const VtScreen& vt, const TermScreen& want, const TermCaps& caps)
{
    for (int r = 0; r < want.rows; ++r)
        for (int c = 0; c < want.cols; ++c) {
            if (caps.am && !caps.xenl && r == want.rows - 1 && c == want.cols - 1)
                continue; // never written there: it would scroll
            const Cell cell = want.at(r, c);
            const TermAttr a = map_attribute(cell.attr, caps.depth);
            const VtCell& got = vt.at(r, c);
            const char32_t ch = shows_as(cell.ch);
            const bool same = vt_shows(got, ch, a);
            if (!same)
                return "cell " + std::to_string(r) + "," + std::to_string(c) + " shows " +
                       std::to_string(static_cast<unsigned>(got.ch)) + " fg " +
                       std::to_string(got.attr.fg) + " bg " + std::to_string(got.attr.bg) +
                       " bold " + std::to_string(got.attr.bold) + " blink " +
                       std::to_string(got.attr.blink) + ", wanted " +
                       std::to_string(static_cast<unsigned>(ch)) + " fg " + std::to_string(a.fg) +
                       " bg " + std::to_string(a.bg) + " bold " + std::to_string(a.bold) +
                       " blink " + std::to_string(a.blink);
        }
    if (want.cursor_visible && (vt.row() != want.cursor_row || vt.col() != want.cursor_col))
        return "cursor at " + std::to_string(vt.row()) + "," + std::to_string(vt.col());
    if (vt.scrolls() != 0)
        return "the screen scrolled";
    if (!vt.errors().empty())
        return "not understood: " + vt.errors();
    return {};
}

void mutate(TermScreen& s, std::mt19937& rng)
{
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int spans = 1 + pick(12);
    for (int i = 0; i < spans; ++i) {
        const int row = pick(s.rows), first = pick(s.cols);
        const int len = 1 + pick(pick(4) == 0 ? s.cols : 6);
        const uint8_t attr = ATTRS[pick(static_cast<int>(std::size(ATTRS)))];
        const bool one_char = pick(3) == 0;
        const uint8_t ch0 = PALETTE[pick(static_cast<int>(std::size(PALETTE)))].code;
        for (int c = first; c < first + len && c < s.cols; ++c)
            s.cells[static_cast<size_t>(row * s.cols + c)] = Cell{
                one_char ? ch0 : PALETTE[pick(static_cast<int>(std::size(PALETTE)))].code, attr};
    }
    s.cursor_row = pick(s.rows);
    s.cursor_col = pick(s.cols);
}

TEST(OwnWriterBytes, RandomPicturesShowInTheVtModel)
{
    const Type types[] = {{"xterm-256color", 25, 80}, {"screen-256color", 25, 80},
                          {"linux", 25, 80},          {"xterm", 25, 80},
                          {"vt220", 25, 80},          {"ansi", 25, 80},
                          {"vt220", 24, 132},         {"xterm-256color", 7, 9}};
    for (const Type& t : types) {
        const TermCaps caps = caps_of(t.term);
        ByteWriter w(caps);
        VtOptions o;
        o.rows = t.rows;
        o.cols = t.cols;
        o.am = caps.am;
        o.xenl = caps.xenl;
        o.bce = caps.bce;
        VtScreen vt(o);
        std::mt19937 rng(24);
        WriterState st;
        std::string out;
        w.enter(st, out);
        TermScreen shown = screen_of(t.rows, t.cols, "", 0x07);
        TermScreen want = shown;
        mutate(want, rng);
        w.update(st, shown, want, true, out);
        vt.feed(out);
        ASSERT_EQ(compare(vt, want, caps), "") << t.term << " " << t.cols << ", first screen";
        for (int round = 0; round < 300; ++round) {
            shown = want;
            mutate(want, rng);
            want.cursor_visible = rng() % 8 != 0;
            out.clear();
            w.update(st, shown, want, round % 50 == 49, out);
            vt.feed(out);
            ASSERT_EQ(compare(vt, want, caps), "") << t.term << " " << t.cols << " columns, round "
                                                   << round << ": " << escaped_bytes(out);
        }
    }
}

} // namespace
