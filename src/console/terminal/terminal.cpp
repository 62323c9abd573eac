// The terminal backend. Curses draws the grid; the keys are read from the
// terminal ourselves and decoded by KeyDecoder, because curses' own decoding
// knows only what terminfo lists and would hand an unknown sequence on as Esc
// and letters.
//
// Waiting costs nothing: fetch() with wait sleeps in poll() on the terminal and
// on a pipe that the signal handlers write to, with a timeout only while a lone
// Esc is deciding whether it is one.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "console/console_backend.h"
#include "console/cp437.h"
#include "console/scan_codes.h"
#include "console/terminal/attr_map.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/terminal.h"
#include "console/terminal/terminal_private.h"

namespace {

// The console's screen (console.h cannot be included beside curses.h).
constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;
static_assert(std::tuple_size_v<Grid> == SCREEN_COLS * SCREEN_ROWS);

constexpr int TTY_IN = 0;
constexpr int TTY_OUT = 1;

// ---- state the signal handlers use (async-signal-safe access only) -------

volatile sig_atomic_t g_active = 0;    // the terminal is in the program's mode
volatile sig_atomic_t g_resized = 0;
struct termios g_saved_termios;        // the mode to give back
char g_leave[512];                      // bytes that give the screen back
size_t g_leave_len = 0;
int g_pipe[2] = {-1, -1};               // wakes poll() from a handler

// Every signal whose default action ends the program: whichever of them comes,
// the terminal is given back first. The faults come first; the others are sent
// from outside (kill, a timer, a CPU limit) and stay ignored if they were.
const int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS,
                             SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM,
                             SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                             SIGIO, SIGPWR};
constexpr size_t FAULT_SIGNAL_COUNT = 7;
struct sigaction g_old_actions[sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]];
struct sigaction g_old_winch;
struct sigaction g_old_tstp;

// Give the terminal back using only async-signal-safe calls. Keys typed ahead
// are thrown away (TCSAFLUSH) so they do not reach the shell.
void restore_terminal_raw()
{
    if (!g_active)
        return;
    g_active = 0;
    size_t done = 0;
    while (done < g_leave_len) {
        const ssize_t n = write(TTY_OUT, g_leave + done, g_leave_len - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        done += static_cast<size_t>(n);
    }
    tcsetattr(TTY_IN, TCSAFLUSH, &g_saved_termios);
}

extern "C" void on_fatal_signal(int sig)
{
    if (const ConsoleSignalCleanup cleanup = CONSOLE_SIGNAL_CLEANUP())
        cleanup();   // first, before the terminal is given back
    restore_terminal_raw();
    // The action is back to the default (SA_RESETHAND): the signal, delivered
    // again as soon as this handler returns, ends the program as it would have.
    raise(sig);
}

extern "C" void on_winch(int)
{
    const int saved = errno;
    g_resized = 1;
    const char c = 'w';
    if (g_pipe[1] >= 0) {
        const ssize_t ignored = write(g_pipe[1], &c, 1);
        (void)ignored;
    }
    errno = saved;
}

int64_t now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A terminfo string, empty when the terminal has none. Padding ("$<5>") is
// left out: these strings are written directly, not through curses.
std::string cap(const char* name)
{
    char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<char*>(-1))
        return {};
    std::string r;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        r += *p;
    }
    return r;
}

// The letter by which the alternate character set names a glyph.
char acs_letter(AltGlyph g)
{
    switch (g) {
    case AltGlyph::HLine: return 'q';
    case AltGlyph::VLine: return 'x';
    case AltGlyph::ULCorner: return 'l';
    case AltGlyph::URCorner: return 'k';
    case AltGlyph::LLCorner: return 'm';
    case AltGlyph::LRCorner: return 'j';
    case AltGlyph::LTee: return 't';
    case AltGlyph::RTee: return 'u';
    case AltGlyph::TTee: return 'w';
    case AltGlyph::BTee: return 'v';
    case AltGlyph::Plus: return 'n';
    case AltGlyph::CkBoard: return 'a';
    case AltGlyph::Block: return '0';
    case AltGlyph::Diamond: return '`';
    case AltGlyph::Degree: return 'f';
    case AltGlyph::PlusMinus: return 'g';
    case AltGlyph::Bullet: return '~';
    case AltGlyph::LArrow: return ',';
    case AltGlyph::RArrow: return '+';
    case AltGlyph::UArrow: return '-';
    case AltGlyph::DArrow: return '.';
    case AltGlyph::LessEqual: return 'y';
    case AltGlyph::GreaterEqual: return 'z';
    case AltGlyph::Pi: return '{';
    case AltGlyph::Sterling: return '}';
    case AltGlyph::None: return 0;
    }
    return 0;
}

class TerminalBackend final : public ConsoleBackend {
public:
    bool start(std::string* error);
    void stop();

    void present(const Grid& grid, int cursor_x, int cursor_y) override;
    void fetch(KeyQueue& keys, bool wait) override;
    void bell() override;
    void sound(unsigned hz) override;
    void nosound() override { sounding_ = false; }
    void delay(unsigned milliseconds) override;
    void shutdown() override;

private:
    void set_modes();
    void install_signals();
    void remove_signals();
    void learn_terminfo_keys();
    void prepare_attributes();
    void prepare_leave_sequence();
    bool handle_events();
    void resize();
    void draw();
    void draw_request();
    void put_cell(int y, int x, Cell c);
    [[noreturn]] void hang_up();

    SCREEN* screen_ = nullptr;
    bool started_ = false;   // between start() and stop()
    bool active_ = false;    // terminal in the program's mode
    bool utf8_ = false;
    ColorDepth depth_ = ColorDepth::None;
    std::array<attr_t, 256> attrs_{};
    std::array<short, 256> pairs_{};
    std::array<bool, 128> acs_{};   // alternate-set letters the terminal has
    KeyDecoder decoder_;
    int rows_ = 0, cols_ = 0;
    Grid grid_{};            // last grid presented by the console
    Grid shown_{};           // what the terminal shows
    bool have_grid_ = false;
    bool shown_ever_ = false;   // the program's screen has been on the terminal
    bool full_ = true;       // next draw repaints everything
    int cursor_x_ = 1, cursor_y_ = 1;
    bool sounding_ = false;
    std::string clear_;      // clears the screen at the normal end
};

bool TerminalBackend::start(std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (started_)
        return true;
    if (!isatty(TTY_IN))
        return fail("standard input is not a terminal");
    if (!isatty(TTY_OUT))
        return fail("standard output is not a terminal");
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0')
        return fail("TERM is not set, so the terminal type is unknown");
    if (tcgetattr(TTY_IN, &g_saved_termios) != 0)
        return fail(std::string("cannot read the terminal's settings: ") + std::strerror(errno));

    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    utf8_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;

    // The dispositions to give back are those from before curses set its own.
    for (size_t i = 0; i < std::size(FATAL_SIGNALS); ++i)
        sigaction(FATAL_SIGNALS[i], nullptr, &g_old_actions[i]);
    sigaction(SIGWINCH, nullptr, &g_old_winch);
    sigaction(SIGTSTP, nullptr, &g_old_tstp);

    switch (TERMINAL_PROBE(term, TTY_OUT)) {
    case TerminalProbe::Usable:
        break;
    case TerminalProbe::Unknown:
        return fail(std::string("unknown terminal type \"") + term + "\"");
    case TerminalProbe::NoDatabase:
        return fail("no terminal descriptions (terminfo) found");
    case TerminalProbe::NoCursorAddressing:
        return fail(std::string("terminal type \"") + term + "\" cannot place the cursor");
    }

    std::fflush(stdout);
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
        tcsetattr(TTY_IN, TCSANOW, &g_saved_termios);
        return fail(std::string("terminal type \"") + term + "\" cannot show a full screen");
    }
    if (pipe(g_pipe) != 0) {
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
        return fail(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    for (int fd : g_pipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }

    decoder_ = KeyDecoder(term_family(term), esc_delay_from_env(std::getenv("ESCDELAY")), utf8_);
    learn_terminfo_keys();
    set_modes();
    prepare_attributes();
    prepare_leave_sequence();
    clear_ = cap("clear");

    rows_ = LINES;
    cols_ = COLS;
    struct winsize ws{};
    if (ioctl(TTY_OUT, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0
        && (ws.ws_row != rows_ || ws.ws_col != cols_)) {
        rows_ = ws.ws_row;
        cols_ = ws.ws_col;
        resizeterm(rows_, cols_);
    }
    full_ = true;
    have_grid_ = false;
    started_ = true;
    active_ = true;
    g_active = 1;
    install_signals();
    CONSOLE_SET_BACKEND(this);
    return true;
}

void TerminalBackend::set_modes()
{
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    idlok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    // Every key arrives as its byte: Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q are keys
    // too, and Enter stays carriage return.
    struct termios t;
    if (tcgetattr(TTY_IN, &t) == 0) {
        t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT | PARMRK);
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(TTY_IN, TCSANOW, &t);
    }
    def_prog_mode();
}

void TerminalBackend::learn_terminfo_keys()
{
    static const struct { const char* cap; uint8_t scan; } keys[] = {
        {"kcuu1", SC_UP}, {"kcud1", SC_DOWN}, {"kcub1", SC_LEFT}, {"kcuf1", SC_RIGHT},
        {"khome", SC_HOME}, {"kend", SC_END}, {"kpp", SC_PGUP}, {"knp", SC_PGDN},
        {"kich1", SC_INS}, {"kdch1", SC_DEL}, {"kcbt", SC_SHIFT_TAB},
        {"kf1", SC_F1}, {"kf2", SC_F2}, {"kf3", SC_F3}, {"kf4", SC_F4}, {"kf5", SC_F5},
        {"kf6", SC_F6}, {"kf7", SC_F7}, {"kf8", SC_F8}, {"kf9", SC_F9}, {"kf10", SC_F10},
        {"kf11", SC_F11}, {"kf12", SC_F12},
    };
    for (const auto& k : keys) {
        const std::string s = cap(k.cap);
        if (!s.empty())
            decoder_.add_sequence(s, k.scan);
    }
}

void TerminalBackend::prepare_attributes()
{
    depth_ = ColorDepth::None;
    if (has_colors() && start_color() == OK) {
        if (COLORS >= 16 && COLOR_PAIRS >= color_pairs_needed(ColorDepth::Sixteen))
            depth_ = ColorDepth::Sixteen;
        else if (COLORS >= 8 && COLOR_PAIRS >= color_pairs_needed(ColorDepth::Eight))
            depth_ = ColorDepth::Eight;
    }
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
        attrs_[a] = attr;
        pairs_[a] = static_cast<short>(pair);
    }
    // Which line-drawing glyphs the terminal's alternate set really has; the
    // others show as ASCII rather than as curses' own substitutes.
    acs_.fill(false);
    const std::string acsc = cap("acsc");
    for (size_t i = 0; i + 1 < acsc.size(); i += 2)
        if (static_cast<unsigned char>(acsc[i]) < 128)
            acs_[static_cast<unsigned char>(acsc[i])] = true;
}

void TerminalBackend::prepare_leave_sequence()
{
    // CAN first, so that a sequence cut short by a signal cannot swallow ours.
    std::string s = "\x18";
    s += cap("sgr0");
    s += cap("cnorm");
    s += cap("rmcup");
    if (s.size() > sizeof g_leave)
        s.resize(sizeof g_leave);
    std::memcpy(g_leave, s.data(), s.size());
    g_leave_len = s.size();
}

void TerminalBackend::install_signals()
{
    for (size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
        const int sig = FATAL_SIGNALS[i];
        // A signal that was ignored when the program started (nohup) stays so.
        if (i >= FAULT_SIGNAL_COUNT && g_old_actions[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction sa{};
        sa.sa_handler = on_fatal_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(sig, &sa, nullptr);
    }
    struct sigaction sa{};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
}

void TerminalBackend::remove_signals()
{
    for (size_t i = 0; i < std::size(FATAL_SIGNALS); ++i)
        sigaction(FATAL_SIGNALS[i], &g_old_actions[i], nullptr);
    sigaction(SIGWINCH, &g_old_winch, nullptr);
    sigaction(SIGTSTP, &g_old_tstp, nullptr);
}

void TerminalBackend::shutdown()
{
    if (!active_)
        return;
    active_ = false;
    g_active = 0;
    remove_signals();
    endwin();
    // Keys typed ahead are not for the shell.
    tcsetattr(TTY_IN, TCSAFLUSH, &g_saved_termios);
    decoder_.reset();
}

void TerminalBackend::stop()
{
    if (!started_)
        return;
    shutdown();
    // Leave the terminal cleared, as the program's end promises.
    if (!clear_.empty()) {
        std::fflush(stdout);
        const ssize_t ignored = write(TTY_OUT, clear_.data(), clear_.size());
        (void)ignored;
    }
    if (CONSOLE_BACKEND() == this)
        CONSOLE_SET_BACKEND(nullptr);
    delscreen(screen_);
    screen_ = nullptr;
    for (int& fd : g_pipe) {
        close(fd);
        fd = -1;
    }
    started_ = false;
}

void TerminalBackend::put_cell(int y, int x, Cell c)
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

void TerminalBackend::draw_request()
{
    erase();
    char line1[64], line2[64];
    std::snprintf(line1, sizeof line1, "Please make the terminal at least %d x %d.", SCREEN_COLS, SCREEN_ROWS);
    std::snprintf(line2, sizeof line2, "It is now %d x %d.", cols_, rows_);
    const char* const lines[3] = {line1, line2, "Press Esc to leave."};
    // Leaving is offered only while nothing of the program has been shown.
    const int count = shown_ever_ ? 2 : 3;
    const int y = rows_ / 2 - 1 < 0 ? 0 : rows_ / 2 - 1;
    for (int i = 0; i < count; ++i) {
        const char* text = lines[i];
        const int len = static_cast<int>(std::strlen(text));
        const int x = cols_ > len ? (cols_ - len) / 2 : 0;
        if (y + i < rows_)
            mvaddnstr(y + i, x, text, cols_ - x);
    }
    curs_set(0);
    refresh();
    full_ = true;   // the grid must be painted whole once it fits again
}

void TerminalBackend::draw()
{
    if (!active_)
        return;
    if (cols_ < SCREEN_COLS || rows_ < SCREEN_ROWS) {
        draw_request();
        return;
    }
    const int ox = (cols_ - SCREEN_COLS) / 2;
    const int oy = (rows_ - SCREEN_ROWS) / 2;
    if (full_) {
        erase();
        clearok(curscr, TRUE);
    }
    if (have_grid_) {
        shown_ever_ = true;
        for (int y = 0; y < SCREEN_ROWS; ++y)
            for (int x = 0; x < SCREEN_COLS; ++x) {
                const size_t i = static_cast<size_t>(y * SCREEN_COLS + x);
                if (full_ || grid_[i] != shown_[i])
                    put_cell(oy + y, ox + x, grid_[i]);
            }
        shown_ = grid_;
    }
    full_ = false;
    const int cx = cursor_x_ < 1 ? 1 : cursor_x_ > SCREEN_COLS ? SCREEN_COLS : cursor_x_;
    const int cy = cursor_y_ < 1 ? 1 : cursor_y_ > SCREEN_ROWS ? SCREEN_ROWS : cursor_y_;
    move(oy + cy - 1, ox + cx - 1);
    curs_set(1);
    refresh();
}

void TerminalBackend::present(const Grid& grid, int cursor_x, int cursor_y)
{
    grid_ = grid;
    have_grid_ = true;
    cursor_x_ = cursor_x;
    cursor_y_ = cursor_y;
    draw();
}

void TerminalBackend::resize()
{
    struct winsize ws{};
    if (ioctl(TTY_OUT, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return;
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
    resizeterm(rows_, cols_);
    full_ = true;
    draw();
}

// Drains the wake-up pipe and acts on what the handlers noted. Returns whether
// anything happened.
bool TerminalBackend::handle_events()
{
    char buf[64];
    bool any = false;
    while (read(g_pipe[0], buf, sizeof buf) > 0)
        any = true;
    if (g_resized) {
        g_resized = 0;
        resize();
        any = true;
    }
    return any;
}

void TerminalBackend::hang_up()
{
    TERMINAL_FATAL("The terminal has gone away.");
}

void TerminalBackend::fetch(KeyQueue& keys, bool wait)
{
    if (!active_) {
        // The terminal has been given back: no key can come any more, and a
        // wait would never end.
        if (wait)
            TERMINAL_FATAL("A key was awaited after the terminal was given back.");
        return;
    }
    KeyQueue got;
    for (;;) {
        const bool event = handle_events();
        int timeout = 0;
        if (wait && !event)
            timeout = decoder_.pending() ? decoder_.wait_ms(now_ms()) : -1;
        pollfd fds[2] = {{TTY_IN, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
        const int r = poll(fds, 2, timeout);
        if (r < 0 && errno != EINTR && errno != EAGAIN)
            hang_up();
        const int64_t now = now_ms();
        if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
            uint8_t buf[1024];
            const ssize_t n = read(TTY_IN, buf, sizeof buf);
            if (n > 0)
                decoder_.feed(buf, static_cast<size_t>(n), now, got);
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                hang_up();
        }
        decoder_.advance(now, got);
        const bool woken = event || (r > 0 && (fds[1].revents & POLLIN));
        if (woken)
            handle_events();
        // While the screen cannot be shown, keys would act on what the user
        // cannot see: they are dropped until the terminal is large enough.
        // Before anything of the program has been shown there is nothing to
        // lose, and a terminal that cannot be made larger (a fixed-size
        // console, a multiplexer pane beside its status line) would otherwise
        // hold the user for good, Ctrl-C being an ordinary key: Esc or Ctrl-C
        // then ends the program.
        if (cols_ < SCREEN_COLS || rows_ < SCREEN_ROWS) {
            if (!shown_ever_)
                for (size_t i = 0; i < got.size(); ++i) {
                    if (got[i] == 0) {
                        ++i;   // an extended key: its scan code follows
                        continue;
                    }
                    if (got[i] == 27 || got[i] == 3)
                        TERMINAL_FATAL("The terminal is smaller than 80 x 25: the editor needs at least that.");
                }
            got.clear();
        }
        if (!got.empty()) {
            keys.insert(keys.end(), got.begin(), got.end());
            return;
        }
        if (!wait || woken)
            return;
    }
}

void TerminalBackend::bell()
{
    if (active_)
        beep();
}

// There is no speaker: a tone starting rings the terminal bell once.
void TerminalBackend::sound(unsigned hz)
{
    if (hz > 0 && !sounding_)
        bell();
    sounding_ = hz > 0;
}

void TerminalBackend::delay(unsigned milliseconds)
{
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

TerminalBackend& backend()
{
    static TerminalBackend instance;
    return instance;
}

}   // namespace

#if defined(__SANITIZE_ADDRESS__)
#define QV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_LEAK_CHECKED 1
#endif
#endif
#ifdef QV_LEAK_CHECKED
// curses keeps a block of its colour-pair index (a tsearch tree) after
// delscreen(); it is the library's, not ours, so the leak checker is told to
// let it be. Without frame pointers in the C library the stack ends at
// tsearch, hence that name too (nothing of ours uses tsearch).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libncursesw.so\nleak:libtinfo.so\nleak:tsearch\n";
}
// The list of suppressions used would otherwise be printed into the
// terminal at every exit, over the cleared screen.
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
#endif

bool TERMINAL_START(std::string* error)
{
    return backend().start(error);
}

void TERMINAL_STOP()
{
    backend().stop();
}
