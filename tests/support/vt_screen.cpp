/*
 * Interprets the bytes a program sends to a terminal and keeps the resulting grid, cursor and
 * rendition, so that a test can compare them with what was meant. feed runs a state machine over
 * the bytes; complete characters go to print and complete control sequences to csi, which hands
 * renditions on to sgr. All of them work on the same cells, position and attribute, and
 * wrap_pending_ ties a character in the last column to the one after it. Unknown controls, modes
 * and finals are recorded through error, and reading goes on. The free functions at the end
 * convert and compare characters for checks and messages.
 */
#include "support/vt_screen.h"

#include <cstdio>

#include "console/cp437.h"

namespace qv {

using namespace qv;

// The grid is one row-major vector: with 80 columns, row 2, column 5 (both from 0) is cell 165.
VtScreen::VtScreen(const VtOptions& options)
    : options_(options), cells_(static_cast<size_t>(options.rows * options.cols))
{
}

// The length is tested before appending, so a long run of bad input stops adding text soon after
// 2000 characters.
void VtScreen::error(const std::string& what)
{
    if (errors_.size() < 2000)
        errors_ += what + "; ";
}

// A parameter that is missing, left empty (-1) or 0 gives the fallback, so a cursor step of 0
// moves by 1.
int VtScreen::param(const std::vector<int>& p, size_t i, int fallback) const
{
    return i < p.size() && p[i] > 0 ? p[i] : fallback;
}

// Clears columns first to last, both included. Cells outside the grid are skipped, so callers may
// pass a range that runs past the edge.
void VtScreen::erase(int row, int first, int last)
{
    VtCell blank;
    // A terminal with background-colour erase fills in the current
    // background; any other fills in its default colours.
    if (options_.bce)
        blank.attr.bg = attr_.bg;
    for (int c = first; c <= last; ++c)
        if (row >= 0 && row < options_.rows && c >= 0 && c < options_.cols)
            cells_[static_cast<size_t>(row * options_.cols + c)] = blank;
}

// Moves down one row and keeps the column. On the bottom row the grid scrolls instead: the top row
// is removed, a new one is appended, and erase then gives it the background that bce calls for.
void VtScreen::line_feed()
{
    if (row_ + 1 < options_.rows) {
        ++row_;
        return;
    }
    ++scrolls_;
    cells_.erase(cells_.begin(), cells_.begin() + options_.cols);
    cells_.resize(static_cast<size_t>(options_.rows * options_.cols));
    erase(options_.rows - 1, 0, options_.cols - 1);
}

void VtScreen::reverse_index()
{
    if (row_ > 0) {
        --row_;
        return;
    }
    ++scrolls_;
    // The new row pushes the others down by one; the resize after it cuts off the old bottom row.
    cells_.insert(cells_.begin(), static_cast<size_t>(options_.cols), VtCell{});
    cells_.resize(static_cast<size_t>(options_.rows * options_.cols));
    erase(0, 0, options_.cols - 1);
}

void VtScreen::print(char32_t ch)
{
    // The wrap left over from the last column happens now, before the target cell is worked out,
    // because it changes both row and column and may scroll the grid.
    if (wrap_pending_) {
        wrap_pending_ = false;
        col_ = 0;
        line_feed();
    }
    VtCell& cell = cells_[static_cast<size_t>(row_ * options_.cols + col_)];
    if (insert_) {
        // Goes from the right edge leftwards so that each cell is copied before it is overwritten;
        // the last cell of the row is lost.
        for (int c = options_.cols - 1; c > col_; --c)
            cells_[static_cast<size_t>(row_ * options_.cols + c)] =
                cells_[static_cast<size_t>(row_ * options_.cols + c - 1)];
    }
    cell.ch = ch;
    cell.attr = attr_;
    last_printed_ = ch;
    just_printed_ = true;
    // The line-drawing sets replace ASCII codes only, so a character from 128 up is never marked,
    // whichever set is selected.
    cell.acs = ch < 128 && (sgr_graphics_ || (shifted_ ? g1_graphics_ : g0_graphics_));
    if (col_ + 1 < options_.cols) {
        ++col_;
    } else if (options_.am) {
        // With xenl the cursor stays on the last column: at 80 columns the 80th character leaves
        // col_ at 79, and the 81st goes to column 0 of the next row. Without it the move, and a
        // scroll on the bottom row, come at once.
        if (options_.xenl) {
            wrap_pending_ = true;
        } else {
            col_ = 0;
            line_feed();
        }
    }
}

// Applies the parameters from left to right, so later ones win; an empty one counts as 0. Colours
// are held as 0 to 7, the bright ones as 8 to 15 (94 gives 12), and -1 is the default.
void VtScreen::sgr(const std::vector<int>& p)
{
    if (p.empty()) {
        attr_ = TermAttr{};
        return;
    }
    for (size_t i = 0; i < p.size(); ++i) {
        const int n = p[i] < 0 ? 0 : p[i];
        if (n == 0)
            attr_ = TermAttr{}, sgr_graphics_ = false;
        else if (n == 1)
            attr_.bold = true;
        else if (n == 22)
            attr_.bold = false;
        else if (n == 5)
            attr_.blink = true;
        else if (n == 25)
            attr_.blink = false;
        else if (n == 7)
            attr_.reverse = true;
        else if (n == 27)
            attr_.reverse = false;
        else if (n >= 30 && n <= 37)
            attr_.fg = n - 30;
        else if (n == 39)
            attr_.fg = -1;
        else if (n >= 40 && n <= 47)
            attr_.bg = n - 40;
        else if (n == 49)
            attr_.bg = -1;
        else if (n >= 90 && n <= 97)
            attr_.fg = n - 90 + 8;
        else if (n >= 100 && n <= 107)
            attr_.bg = n - 100 + 8;
        else if (n == 10)
            sgr_graphics_ = false;
        else if (n == 11)
            sgr_graphics_ = true;
        else if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (n == 38 ? attr_.fg : attr_.bg) = p[i + 2];
            // Steps over the 5 and the colour number. In 38;5;12;1 the foreground becomes 12 and
            // the next code read is 1, bold; otherwise the 5 would turn on blink.
            i += 2;
        } else
            error("SGR " + std::to_string(n) + " not understood");
    }
}

void VtScreen::csi(char mark, const std::vector<int>& p, char final)
{
    const int rows = options_.rows, cols = options_.cols;
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    // Private modes return from this branch, so they leave a pending wrap in place.
    if (mark == '?') {
        const int n = param(p, 0, 0);
        if (final == 'c') {
            // the Linux console's cursor shape
        } else if (final != 'h' && final != 'l') {
            error(std::string("CSI ? ") + final);
        } else if (n == 25) {
            cursor_visible_ = final == 'h';
        } else if (n == 1049 || n == 47 || n == 1047) {
            erase(0, 0, 0); // the other screen: starts cleared
            for (int r = 0; r < rows; ++r)
                erase(r, 0, cols - 1);
        } else if (n != 1 && n != 7 && n != 12) {
            error("mode ?" + std::to_string(n));
        }
        return;
    }
    if (mark != 0) {
        error(std::string("CSI ") + mark);
        return;
    }
    // A rendition change between the last column and the next character must not cancel the wrap;
    // the other finals do cancel it.
    if (final != 'm')
        wrap_pending_ = false;
    switch (final) {
    case 'H':
    case 'f':
        // Positions arrive counted from 1 and are stored from 0, held inside the grid: 30;5 on 25
        // rows gives row 24, column 4.
        row_ = clamp(param(p, 0, 1) - 1, 0, rows - 1);
        col_ = clamp(param(p, 1, 1) - 1, 0, cols - 1);
        break;
    case 'G':
    case '`': col_ = clamp(param(p, 0, 1) - 1, 0, cols - 1); break;
    case 'd': row_ = clamp(param(p, 0, 1) - 1, 0, rows - 1); break;
    case 'A': row_ = clamp(row_ - param(p, 0, 1), 0, rows - 1); break;
    case 'B': row_ = clamp(row_ + param(p, 0, 1), 0, rows - 1); break;
    case 'C': col_ = clamp(col_ + param(p, 0, 1), 0, cols - 1); break;
    case 'D': col_ = clamp(col_ - param(p, 0, 1), 0, cols - 1); break;
    case 'K': {
        const int n = p.empty() ? 0 : p[0];
        if (n == 0)
            erase(row_, col_, cols - 1);
        else if (n == 1)
            erase(row_, 0, col_);
        else
            erase(row_, 0, cols - 1);
        break;
    }
    // The count includes the cursor's own cell, and erase drops the excess: 5 at column 78 of 80
    // clears columns 78 and 79.
    case 'X': erase(row_, col_, col_ + param(p, 0, 1) - 1); break;
    case 'J': {
        const int n = p.empty() ? 0 : p[0];
        if (n == 2 || n == 3) {
            for (int r = 0; r < rows; ++r)
                erase(r, 0, cols - 1);
        } else if (n == 0) {
            erase(row_, col_, cols - 1);
            for (int r = row_ + 1; r < rows; ++r)
                erase(r, 0, cols - 1);
        } else {
            error("ED 1");
        }
        break;
    }
    case 'm': sgr(p); break;
    case 'b':
        // Repeats the character printed just before (nothing in between).
        if (!repeatable_) {
            error("REP without a character just before");
            break;
        }
        // Going through print makes the copies wrap, scroll and insert like typed characters, in
        // the rendition now in force.
        for (int i = 0; i < param(p, 0, 1); ++i)
            print(last_printed_);
        break;
    case 'h':
    case 'l':
        if (param(p, 0, 0) == 4)
            insert_ = final == 'h';
        else if (param(p, 0, 0) != 34) // the cursor's shape
            error("mode " + std::to_string(param(p, 0, 0)));
        break;
    case 't': // window operations: no window here
    case 'n': // a request for a report: the model sends no answer
        break;
    default: error(std::string("CSI final ") + final);
    }
}

// The parser's state is kept in members, so a sequence or a UTF-8 character may be split between
// two calls.
void VtScreen::feed(const std::string& bytes)
{
    for (unsigned char b : bytes) {
        // Only a repeat right after a character repeats it.
        if (state_ == State::Ground && (b < 0x20 || b == 0x7f)) {
            // Remembers whether this Esc directly follows a character, for csi to test when the
            // final byte arrives; any other control byte clears it.
            repeatable_ = b == 0x1b && just_printed_;
            just_printed_ = false;
        }
        if (b == 0x18 || b == 0x1a) { // CAN, SUB: a sequence is abandoned
            state_ = State::Ground;
            continue;
        }
        switch (state_) {
        case State::Ground:
            if (utf8_left_ > 0) {
                if ((b & 0xC0) == 0x80) {
                    // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 41 = 233,
                    // printed once no bytes are left to come.
                    utf8_ = (utf8_ << 6) | (b & 0x3F);
                    if (--utf8_left_ == 0)
                        print(utf8_);
                    continue;
                }
                // The unfinished character is dropped, but the current byte is still handled below
                // as the start of something new.
                utf8_left_ = 0;
                error("UTF-8 cut short");
            }
            if (b == 0x1b) {
                state_ = State::Esc;
                seq_.clear();
            } else if (b == '\r') {
                col_ = 0;
                wrap_pending_ = false;
            } else if (b == '\n') {
                line_feed();
                wrap_pending_ = false;
            } else if (b == '\b') {
                if (col_ > 0)
                    --col_;
                wrap_pending_ = false;
            } else if (b == 0x0e) {
                shifted_ = true;
            } else if (b == 0x0f) {
                shifted_ = false;
            } else if (b == '\a') {
            } else if (b < 0x20 || b == 0x7f) {
                error("control " + std::to_string(b));
            } else if (b < 0x80) {
                print(b);
            } else if ((b & 0xE0) == 0xC0) {
                utf8_ = b & 0x1F, utf8_left_ = 1;
            } else if ((b & 0xF0) == 0xE0) {
                utf8_ = b & 0x0F, utf8_left_ = 2;
            } else if ((b & 0xF8) == 0xF0) {
                utf8_ = b & 0x07, utf8_left_ = 3;
            } else {
                error("stray UTF-8 byte");
            }
            break;
        case State::Esc:
            // Two-byte sequences end here, so Ground is the default; the branches that expect more
            // bytes replace it.
            state_ = State::Ground;
            if (b == '[') {
                state_ = State::Csi;
            } else if (b == '(' || b == ')') {
                state_ = State::Charset;
                charset_target_ = static_cast<char>(b);
            } else if (b == ']') {
                state_ = State::Osc;
            } else if (b == 'M') {
                reverse_index();
                wrap_pending_ = false;
            } else if (b == 'D') {
                line_feed();
                wrap_pending_ = false;
            } else if (b == 'E') {
                col_ = 0;
                line_feed();
                wrap_pending_ = false;
            } else if (b != '=' && b != '>') {
                error(std::string("ESC ") + static_cast<char>(b));
            }
            break;
        case State::Charset:
            state_ = State::Ground;
            (charset_target_ == '(' ? g0_graphics_ : g1_graphics_) = b == '0';
            break;
        case State::Osc:
            if (b == '\a')
                state_ = State::Ground;
            break;
        case State::Csi:
            if (b >= 0x40 && b <= 0x7e) {
                state_ = State::Ground;
                char mark = 0;
                std::vector<int> params;
                // -1 marks a parameter with no digits, so param can tell it from a number: ";5"
                // becomes -1, 5, and "1;" becomes 1, -1. With nothing collected the list stays
                // empty.
                int value = -1;
                for (char c : seq_) {
                    if (c == '?' || c == '>' || c == '!') {
                        mark = c;
                    } else if (c == ';') {
                        params.push_back(value);
                        value = -1;
                    } else if (c >= '0' && c <= '9') {
                        value = (value < 0 ? 0 : value) * 10 + (c - '0');
                    }
                }
                if (value >= 0 || !params.empty())
                    params.push_back(value);
                csi(mark, params, static_cast<char>(b));
            } else {
                seq_ += static_cast<char>(b);
            }
            break;
        }
    }
}

// Decodes the first UTF-8 character of the string: the lead byte's high bits tell how many of its
// low bits count, and each later byte adds six, so E2 94 80 gives 0x2500.
char32_t cp437_code_point(uint8_t ch)
{
    const std::string u = cp437_utf8(ch);
    if (u.empty() || static_cast<unsigned char>(u[0]) < 32)
        return U' ';
    const unsigned char b = static_cast<unsigned char>(u[0]);
    if (b < 0x80)
        return b;
    char32_t cp = b >= 0xF0 ? b & 0x07 : b >= 0xE0 ? b & 0x0F : b & 0x1F;
    for (size_t i = 1; i < u.size(); ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(u[i]) & 0x3F);
    return cp;
}

// For anything but a space the whole rendition must match. The acs flag is not compared, so a
// caller that cares must check it.
bool vt_shows(const VtCell& got, char32_t ch, const qv::TermAttr& attr)
{
    if (ch == U' ')
        return got.ch == U' ' && got.attr.bg == attr.bg && got.attr.reverse == attr.reverse;
    return got.ch == ch && got.attr == attr;
}

// Bytes from 128 up are copied unchanged, which keeps UTF-8 text readable; a backslash in the
// input is not doubled.
std::string escaped_bytes(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        char buf[8];
        if (c == 0x1b)
            out += "\\e";
        else if (c < 32 || c == 127)
            std::snprintf(buf, sizeof buf, "\\x%02x", c), out += buf;
        else
            out += static_cast<char>(c);
    }
    return out;
}

} // namespace qv
