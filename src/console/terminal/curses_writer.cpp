// The screen writer on ncurses, kept as a fallback: curses is handed the
// changed cells and writes them its own way. Its signal handlers are
// replaced by the backend's as soon as it has started.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <array>
#include <cstdio>

#include "console/cp437.h"
#include "console/terminal/terminal_private.h"
#include "console/terminal/writer.h"

namespace qv {

namespace {

class CursesWriter final : public ScreenWriter {
public:
    ~CursesWriter() override { close(); }
    bool open(const WriterOptions& options, std::string* error) override;
    void enter() override;
    void leave() override;
    std::string leave_bytes() const override { return leave_; }
    void clear_after_leave() override;
    void resize(int rows, int cols) override;
    void update(const TermScreen& before, const TermScreen& screen,
                const std::vector<ChangedRun>& runs, bool whole) override;
    void bell() override { beep(); }
    bool request_size(int rows, int cols) override;
    void close() override;
    ColorDepth depth() const override { return depth_; }

private:
    void prepare_attributes(bool colours);
    void put_cell(int y, int x, Cell c);

    SCREEN* screen_ = nullptr;
    std::string term_;
    bool utf8_ = true;
    bool left_ = false;
    ColorDepth depth_ = ColorDepth::None;
    std::array<attr_t, 256> attrs_{};
    std::array<short, 256> pairs_{};
    std::array<bool, 128> acs_{}; // alternate-set letters the terminal has
    std::string leave_, clear_;
};

bool CursesWriter::open(const WriterOptions& options, std::string* error)
{
    term_ = options.term;
    utf8_ = options.utf8;
    // The size comes from the kernel, never from LINES or COLUMNS.
    use_env(TRUE);
    use_tioctl(TRUE);
    std::fflush(stdout);
    screen_ = newterm(term_.c_str(), stdout, stdin);
    if (screen_ == nullptr) {
        if (error)
            *error = "terminal type \"" + term_ + "\" cannot show a full screen";
        return false;
    }
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    prepare_attributes(options.colours);
    // CAN first, so that a sequence cut short by a signal cannot swallow ours.
    leave_.assign(1, '\x18');
    leave_ += terminfo_string("sgr0");
    leave_ += terminfo_string("cnorm");
    leave_ += terminfo_string("rmcup");
    clear_ = terminfo_string("clear");
    return true;
}

void CursesWriter::prepare_attributes(bool colours)
{
    const bool can = colours && has_colors() && start_color() == OK;
    depth_ = choose_depth(can ? COLORS : 0, can, nullptr);
    if (depth_ == ColorDepth::Sixteen && COLOR_PAIRS < color_pairs_needed(ColorDepth::Sixteen))
        depth_ = ColorDepth::Eight;
    if (depth_ == ColorDepth::Eight && COLOR_PAIRS < color_pairs_needed(ColorDepth::Eight))
        depth_ = ColorDepth::None;
    // Pair 0 is where curses returns after every update. With 8 colours it is
    // white on black (the text role's usual colours); with 16 it is the
    // terminal's default, and every PC colour is drawn with a pair of its own
    // so that a light terminal theme never shows through.
    if (depth_ == ColorDepth::Eight)
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    else if (depth_ == ColorDepth::Sixteen)
        use_default_colors();
    for (int a = 0; a < 256; ++a) {
        const TermAttr t = map_attribute(static_cast<uint8_t>(a), depth_);
        attr_t attr = A_NORMAL;
        if (t.bold)
            attr |= A_BOLD;
        if (t.reverse)
            attr |= A_REVERSE;
        if (t.blink)
            attr |= A_BLINK;
        const int pair = color_pair_index(t, depth_);
        if (pair > 0)
            init_pair(static_cast<short>(pair), static_cast<short>(t.fg), static_cast<short>(t.bg));
        attrs_[static_cast<size_t>(a)] = attr;
        pairs_[static_cast<size_t>(a)] = static_cast<short>(pair);
    }
    // Which line-drawing glyphs the terminal's alternate set really has; the
    // others show as ASCII rather than as curses' own substitutes.
    acs_.fill(false);
    const std::string acsc = terminfo_string("acsc");
    for (size_t i = 0; i + 1 < acsc.size(); i += 2)
        if (static_cast<unsigned char>(acsc[i]) < 128)
            acs_[static_cast<unsigned char>(acsc[i])] = true;
}

void CursesWriter::enter()
{
    // The raw mode the backend set is the program's mode from now on.
    def_prog_mode();
    if (left_) {
        left_ = false;
        refresh(); // after endwin: the screen taken over again
    }
    clearok(curscr, TRUE);
}

void CursesWriter::leave()
{
    if (screen_ == nullptr || left_)
        return;
    endwin();
    left_ = true;
}

void CursesWriter::clear_after_leave()
{
    if (!clear_.empty()) {
        std::fflush(stdout);
        std::fwrite(clear_.data(), 1, clear_.size(), stdout);
        std::fflush(stdout);
    }
}

void CursesWriter::resize(int rows, int cols)
{
    if (screen_ != nullptr && !left_)
        resizeterm(rows, cols);
}

void CursesWriter::put_cell(int y, int x, Cell c)
{
    const attr_t attr = attrs_[c.attr];
    const short pair = pairs_[c.attr];
    if (utf8_) {
        wchar_t wc[2] = {static_cast<wchar_t>(CP437_UNICODE[c.ch]), 0};
        cchar_t cc;
        setcchar(&cc, wc, attr, pair, nullptr);
        mvadd_wch(y, x, &cc);
        return;
    }
    const Cp437Fallback f = cp437_fallback(c.ch);
    chtype ch = static_cast<unsigned char>(f.ascii);
    const char letter = acs_letter(f.glyph);
    if (letter != 0 && acs_[static_cast<unsigned char>(letter)])
        ch = NCURSES_ACS(letter);
    mvaddch(y, x, ch | attr | static_cast<chtype>(COLOR_PAIR(pair)));
}

void CursesWriter::update(const TermScreen&, const TermScreen& screen,
                          const std::vector<ChangedRun>& runs, bool whole)
{
    if (screen_ == nullptr || left_)
        return;
    if (screen.rows != LINES || screen.cols != COLS)
        resizeterm(screen.rows, screen.cols);
    if (whole) {
        erase();
        clearok(curscr, TRUE);
    }
    for (const ChangedRun& r : runs)
        for (int c = r.first; c <= r.last; ++c)
            put_cell(r.row, c, screen.at(r.row, c));
    move(screen.cursor_row, screen.cursor_col);
    curs_set(screen.cursor_visible ? 1 : 0);
    refresh();
}

bool CursesWriter::request_size(int rows, int cols)
{
    if (!term_resizes_on_request(term_.c_str()))
        return false;
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[8;%d;%dt", rows, cols);
    putp(buf);
    std::fflush(stdout);
    return true;
}

void CursesWriter::close()
{
    if (screen_ == nullptr)
        return;
    leave();
    delscreen(screen_);
    screen_ = nullptr;
}

} // namespace

std::unique_ptr<ScreenWriter> make_curses_writer()
{
    return std::make_unique<CursesWriter>();
}

} // namespace qv
