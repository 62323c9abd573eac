// What it must cost, in bytes, to bring a terminal from one picture of the
// console to the next: the least possible for a terminal type, counted from
// its description alone (nothing is shared with the program's screen writer).
//
// The space of ways counted: every cell whose look changes is written or
// erased (a blank shows only its background and reverse video, so it may be
// written in any rendition that shows those alike); the changed cells form
// pieces (side by side in a row, one rendition), each written whole, left to
// right, in any order, a run of one glyph of one byte in it as the glyph and
// the terminal's repeat (rep) where that is shorter; a piece of blanks may be
// erased instead (ech, or el where the blanks run to the end of the row),
// in the current background where the terminal erases so (bce), and one
// erase may take the blanks of further pieces of that background after it;
// each piece is reached from where the cursor stands by the cheapest way the
// terminal has (an absolute address, a column or row address, steps
// forward, back, up or down, index and reverse index, next line, a carriage
// return with steps forward, home) or by rewriting the unchanged cells in
// between where they show in the current rendition; a change of rendition
// is one combined SGR sequence where the terminal takes ANSI renditions,
// only the parts that change (a reset where something must be turned off);
// the rendition and the cursor carry over from one update to the next,
// nothing is reset at the end, and placing the cursor where the program
// wants it counts. Scrolling and inserting are left out.
//
// Up to EXACT_LIMIT pieces the figure is exact: a search over all orders
// (dynamic programming over the set of pieces done, the last step and the
// rendition in force), with the bytes of the best way kept so that they can
// be replayed in a VT model. For any change the bound is a figure that every
// way of the space reaches or exceeds (see bound()); beyond EXACT_LIMIT it
// is the figure given. After a bound the cursor and the rendition count as
// unknown.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/console_backend.h"
#include "console/terminal/attr_map.h"

using namespace qv;

class LeastCost {
public:
    static constexpr size_t EXACT_LIMIT = 10;
    // Beyond this many pieces brute_force declines (gives SIZE_MAX).
    static constexpr size_t BRUTE_FORCE_LIMIT = 6;
    struct Result {
        size_t bytes = 0; // the least where exact, else the bound
        size_t bound = 0; // the bound (below or at the least)
        bool exact = false;
        std::string written; // the bytes of the best way (exact figures only)
    };
    // Reads the terminal's description; false when it has none.
    bool load(const std::string& term);
    // The least bytes from before to after, the cursor to end at (x, y) on
    // the screen, 1-based. Carries the rendition and cursor on.
    Result update(const Grid& before, const Grid& after, int cursor_x, int cursor_y);
    // Every cell written, from an unknown state.
    Result full(const Grid& picture, int cursor_x, int cursor_y);
    // The same least by trying every order of the pieces, and in each every
    // way of reaching, writing or erasing each, one by one: for checking the
    // search on small changes. Does not carry anything on.
    size_t brute_force(const Grid& before, const Grid& after, int cursor_x, int cursor_y) const;
    // The state carried on (for setting up a check, or taken from what a
    // writer left).
    int row() const { return row_; }
    int col() const { return col_; }
    const std::optional<qv::TermAttr>& attr() const { return attr_; }
    void set_state(int row, int col, const std::optional<qv::TermAttr>& attr)
    {
        row_ = row, col_ = col, attr_ = attr;
    }
    bool looks_same(const Cell& a, const Cell& b) const;
    qv::TermAttr look(uint8_t attr) const { return qv::map_attribute(attr, depth_); }
    bool bce() const { return bce_; }

    struct Piece {
        int row, first, last;
        qv::TermAttr attr;
        bool blanks;
        size_t text; // its bytes written (with repeats where shorter)
    };
    // One erase of piece i: its bytes, and the pieces it takes (i among them).
    struct Erase {
        std::string bytes;
        unsigned covers;
    };

private:
    std::string move_bytes(int from_row, int from_col, int row, int col) const;
    std::string horizontal(int from, int to) const;
    std::string vertical(int from, int to) const;
    std::string rendition(const std::optional<qv::TermAttr>& from, const qv::TermAttr& to) const;
    std::string glyph(uint8_t ch) const;
    std::string text(const Grid& after, int row, int first, int last) const;
    std::string repeat_tail(int count) const;
    std::vector<Piece> pieces(const Grid& before, const Grid& after) const;
    bool erasable(const Piece& p) const;
    bool erases_in(const std::optional<qv::TermAttr>& a, const Piece& p) const;
    std::vector<Erase> erases(const Grid& after, const std::vector<Piece>& ps, size_t i) const;
    // The unchanged cells from (row, col) up to piece p, rewritten in
    // rendition a; nullopt where they do not show so.
    std::optional<std::string> gap(const Grid& before, const Grid& after, int row, int col,
                                   const std::optional<qv::TermAttr>& a, const Piece& p) const;
    // The shorter of moving and rewriting the gap.
    std::string reach(const Grid& before, const Grid& after, int row, int col,
                      const std::optional<qv::TermAttr>& a, const Piece& p) const;
    size_t bound(const Grid& before, const Grid& after, const std::vector<Piece>& ps,
                 int cursor_row, int cursor_col) const;

    qv::ColorDepth depth_ = qv::ColorDepth::None;
    bool ansi_ = false, bce_ = false;
    std::string term_;
    std::string cr_, cuf1_, cub1_, cuu1_, cud1_, ind_, ri_, nel_, home_, sgr0_, el_;
    bool has_rep_ = false;
    int row_ = -1, col_ = -1;
    std::optional<qv::TermAttr> attr_;
    mutable std::map<std::array<int, 4>, std::string> moves_; // move_bytes, once each
    mutable std::map<int, std::string> tails_;                // repeat_tail, once each
};
