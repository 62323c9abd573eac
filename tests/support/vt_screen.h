// A small VT interpreter: what a terminal shows after a stream of bytes.
// Written from the terminals' documented behaviour, apart from any screen
// writer, so that a writer's bytes can be checked by what they do: cursor
// addressing and steps, carriage return, line feed and scrolling, auto-margin
// with and without the deferred wrap of the newline glitch, erasing in the
// current or the default background, SGR renditions (8 and 16 colours, the
// 256-colour forms), the DEC line-drawing set (ESC ( 0, SO/SI) and the ANSI
// one (SGR 11/10), index, reverse index and next line (ESC D, M, E), and the
// repeat of the character just printed (CSI n b). Anything it does not know
// is noted in errors().
#pragma once

#include <string>
#include <vector>

#include "console/terminal/attr_map.h"

namespace qv {

struct VtCell {
    char32_t ch = U' ';
    bool acs = false; // drawn from the line-drawing set
    qv::TermAttr attr;
};

struct VtOptions {
    int rows = 25, cols = 80;
    bool am = true;   // writing the last column wraps
    bool xenl = true; // ... deferred until the next character
    bool bce = true;  // erasing fills with the current background
};

class VtScreen {
public:
    explicit VtScreen(const VtOptions& options);
    void feed(const std::string& bytes);
    // Shows cells (row-major, rows x cols), the cursor at (row, col) and
    // rendition attr in force, as if drawn so.
    void load(const std::vector<VtCell>& cells, int row, int col, const qv::TermAttr& attr)
    {
        cells_ = cells;
        row_ = row, col_ = col, attr_ = attr;
        wrap_pending_ = false;
    }
    const VtCell& at(int row, int col) const
    {
        return cells_[static_cast<size_t>(row * options_.cols + col)];
    }
    int row() const { return row_; }
    int col() const { return col_; }
    const qv::TermAttr& attr() const { return attr_; } // the rendition in force
    bool cursor_visible() const { return cursor_visible_; }
    int scrolls() const { return scrolls_; }
    const std::string& errors() const { return errors_; }

private:
    void print(char32_t ch);
    void csi(char private_mark, const std::vector<int>& params, char final);
    void sgr(const std::vector<int>& params);
    void erase(int row, int first, int last);
    void line_feed();
    void reverse_index();
    void error(const std::string& what);
    int param(const std::vector<int>& p, size_t i, int fallback) const;

    VtOptions options_;
    std::vector<VtCell> cells_;
    int row_ = 0, col_ = 0;
    bool wrap_pending_ = false;
    bool cursor_visible_ = true;
    bool insert_ = false;
    qv::TermAttr attr_;
    bool g0_graphics_ = false, g1_graphics_ = true, shifted_ = false, sgr_graphics_ = false;
    int scrolls_ = 0;
    char32_t last_printed_ = U' ';
    bool just_printed_ = false; // nothing but characters since the last one
    bool repeatable_ = false;   // the sequence being read came right after one
    std::string errors_;
    // Parser state.
    enum class State { Ground, Esc, Csi, Charset, Osc } state_ = State::Ground;
    std::string seq_;
    char charset_target_ = '(';
    char32_t utf8_ = 0;
    int utf8_left_ = 0;
};

// Does a cell of the model show the character ch in the rendition attr? A
// blank shows only its background and reverse video, so a blank written in
// any rendition that shows those alike shows the same.
bool vt_shows(const VtCell& got, char32_t ch, const qv::TermAttr& attr);

// Bytes a terminal is sent, readable in a message: Esc as \e, other control
// bytes as \xNN.
std::string escaped_bytes(const std::string& bytes);

// The character a code page 437 code shows as on a UTF-8 terminal (control
// codes as a space), as the model's cells hold it.
char32_t cp437_code_point(uint8_t ch);

} // namespace qv
