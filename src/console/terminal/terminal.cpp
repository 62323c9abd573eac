// The terminal backend: the tty, the key decoder, the presenter and a screen
// writer put together. The keys are read from the terminal ourselves and
// decoded by KeyDecoder, which knows the grammar of escape sequences and so
// drops an unknown one whole instead of handing it on as Esc and letters.
//
// Waiting costs nothing: fetch() with wait sleeps in poll() on the terminal and
// on the pipe that the signal handlers write to, with a timeout only while a
// lone Esc is deciding whether it is one.
#include "console/terminal/terminal.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "console/console_backend.h"
#include "console/scan_codes.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/presenter.h"
#include "console/terminal/slow_line.h"
#include "console/terminal/terminal_private.h"
#include "console/terminal/tty.h"
#include "console/terminal/writer.h"

namespace qv {

namespace {

int64_t now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The request for the cursor position that paces a line of unknown speed:
// the terminal's own (u7) where it is the one whose answer the key decoder
// knows, "ESC [ row ; col R" (u6 says so where the description has it);
// empty where there is none, or QUORVEX_PACING is "0".
std::string pacing_request(const char* setting)
{
    if (setting != nullptr && std::strcmp(setting, "0") == 0)
        return {};
    std::string request = terminfo_string("u7");
    const std::string answer = terminfo_string("u6");
    if (request != "\x1b[6n" || (!answer.empty() && answer != "\x1b[%i%d;%dR"))
        return {};
    return request;
}

class TerminalBackend final : public ConsoleBackend {
public:
    bool start(std::string* error);
    void stop();

    void present(const Grid& grid, int cursor_x, int cursor_y) override;
    void fetch(KeyQueue& keys, bool wait) override;
    bool key_pending() const override { return active_ && decoder_.esc_waiting(); }
    void bell() override;
    void sound(unsigned hz) override;
    void nosound() override { sounding_ = false; }
    void delay(unsigned milliseconds) override;
    void shutdown() override;

private:
    void learn_terminfo_keys();
    void mouse_reports(bool on);
    void map_mouse_events(KeyQueue& got) const;
    bool handle_events();
    void take_size();
    void draw();
    int pump();
    long clock_rate() const;
    bool must_hold(int64_t now);
    int hold_wait_ms(int64_t now);
    void take_answers(int64_t now);
    void await_last_answer();
    void suspend();
    void resume();
    [[noreturn]] void hang_up();

    std::unique_ptr<ScreenWriter> writer_;
    Presenter presenter_;
    KeyDecoder decoder_;
    std::string term_;
    MouseMode mouse_;
    bool started_ = false;   // between start() and stop()
    bool active_ = false;    // terminal in the program's mode
    bool suspended_ = false; // given back for a stop, not yet taken again
    bool asked_to_grow_ = false;
    bool sounding_ = false;
    // While the line is behind, or the terminal has not yet answered the
    // request after the last update (where the bytes are not counted, or the
    // answer is overdue), the newest picture waits in the presenter (merged
    // with the ones before it) until it may go; on a line whose speed is
    // known or measured it goes in slices, each when the line has room.
    SlowLine line_;
    AnswerPacing pacing_;
    std::string request_;  // the cursor position request (empty: none)
    bool counted_ = false; // the writer hands its bytes over (ours does)
    bool held_ = false;    // a picture, or the rest of one, still to go
    long tty_rate_ = 0;    // the line's speed as the driver last told it
    size_t written_ = 0;   // bytes of updates and requests written so far
    size_t asked_at_ = 0;  // written_ just after the last request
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
    terminal_sanitizer_settings();
    if (!tty_open(error))
        return false;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        tty_close();
        return fail("TERM is not set, so the terminal type is unknown");
    }
    term_ = term;
    switch (terminal_probe(term, 1)) {
    case TerminalProbe::Usable: break;
    case TerminalProbe::Unknown:
        tty_close();
        return fail(std::string("unknown terminal type \"") + term + "\"");
    case TerminalProbe::NoDatabase:
        tty_close();
        return fail("no terminal descriptions (terminfo) found");
    case TerminalProbe::NoCursorAddressing:
        tty_close();
        return fail(std::string("terminal type \"") + term + "\" cannot place the cursor");
    }

    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    WriterOptions options;
    options.term = term_;
    options.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    const char* no_color = std::getenv("NO_COLOR");
    options.colours = no_color == nullptr || *no_color == '\0';
    // Our handlers first: curses installs its own only for signals still at
    // their default, and leaves SIGTSTP alone for good when it finds it
    // caught (otherwise it ignores it during every update, and a stop that
    // comes then is lost, or its handler resizes while ours runs).
    tty_install_signals();
    const char* which = std::getenv("QUORVEX_WRITER");
    // QUORVEX_WRITER=ncurses falls back to the writer on ncurses.
    const bool curses = which != nullptr && std::strcmp(which, "ncurses") == 0;
    // The probe left the description loaded for our writer; curses loads
    // its own.
    if (curses)
        terminfo_unload();
    writer_ = curses ? make_curses_writer() : make_own_writer();
    // Our writer hands its bytes over, so they can be counted; ncurses
    // writes them itself.
    counted_ = !curses;
    // A terminal whose cursor addressing our writer cannot express (numbers
    // sent as characters, not digits) is drawn through ncurses instead.
    bool opened = writer_->open(options, error);
    if (!opened && !curses) {
        writer_ = make_curses_writer();
        counted_ = false;
        opened = writer_->open(options, error);
    }
    if (!opened) {
        writer_.reset();
        tty_close();
        return false;
    }
    decoder_ =
        KeyDecoder(term_family(term), esc_delay_from_env(std::getenv("ESCDELAY")), options.utf8);
    learn_terminfo_keys();
    mouse_ = mouse_mode_from_terminfo(std::getenv("QUORVEX_MOUSE"));
    request_ = pacing_request(std::getenv("QUORVEX_PACING"));
    pacing_ = AnswerPacing(!request_.empty());
    held_ = false;

    tty_raw();
    line_ = SlowLine();
    tty_rate_ = tty_output_rate();
    line_.set_rate(tty_rate_, now_ms());
    pacing_.begin();
    writer_->enter();
    mouse_reports(true);
    // A signal that ends the program switches the mouse reports off first.
    tty_set_leave_bytes(mouse_.off + writer_->leave_bytes());
    take_size();
    presenter_.invalidate();
    started_ = true;
    active_ = true;
    suspended_ = false;
    tty_set_active(true);
    console_set_backend(this);
    return true;
}

void TerminalBackend::learn_terminfo_keys()
{
    static const struct {
        const char* cap;
        uint8_t scan;
    } keys[] = {
        {"kcuu1", qv::scan::up},    {"kcud1", qv::scan::down},     {"kcub1", qv::scan::left},
        {"kcuf1", qv::scan::right}, {"khome", qv::scan::home},     {"kend", qv::scan::end},
        {"kpp", qv::scan::pgup},    {"knp", qv::scan::pgdn},       {"kich1", qv::scan::ins},
        {"kdch1", qv::scan::del},   {"kcbt", qv::scan::shift_tab}, {"kf1", qv::scan::f1},
        {"kf2", qv::scan::f2},      {"kf3", qv::scan::f3},         {"kf4", qv::scan::f4},
        {"kf5", qv::scan::f5},      {"kf6", qv::scan::f6},         {"kf7", qv::scan::f7},
        {"kf8", qv::scan::f8},      {"kf9", qv::scan::f9},         {"kf10", qv::scan::f10},
        {"kf11", qv::scan::f11},    {"kf12", qv::scan::f12},
    };
    for (const auto& k : keys) {
        const std::string s = terminfo_string(k.cap);
        if (!s.empty())
            decoder_.add_sequence(s, k.scan);
    }
}

// The one place where mouse reports are switched: on whenever the program
// has the terminal, off before it gives it back (the handler of a signal
// that ends the program writes the same off request with its leave bytes).
void TerminalBackend::mouse_reports(bool on)
{
    tty_write(on ? mouse_.on : mouse_.off);
}

// Mouse events arrive at the terminal's cells: they are moved to the cells of
// the centred grid, and dropped in the margins around it, and always when no
// reports were asked for (the mouse turned off, or a terminal without one).
void TerminalBackend::map_mouse_events(KeyQueue& got) const
{
    KeyQueue mapped;
    for (KeyPress k : got) {
        if (k.mouse) {
            int x = 0, y = 0;
            if (mouse_.on.empty() || !presenter_.grid_cell(k.x, k.y, &x, &y))
                continue;
            k.x = static_cast<int16_t>(x);
            k.y = static_cast<int16_t>(y);
        }
        mapped.push_back(k);
    }
    got.swap(mapped);
}

void TerminalBackend::take_size()
{
    int rows = 0, cols = 0;
    if (!tty_size(&rows, &cols)) {
        rows = SCREEN_ROWS;
        cols = SCREEN_COLS;
    }
    presenter_.set_size(rows, cols);
    writer_->resize(rows, cols);
}

void TerminalBackend::shutdown()
{
    if (!active_ && !suspended_)
        return;
    const bool was_active = active_;
    active_ = false;
    suspended_ = false;
    tty_set_active(false);
    if (was_active) {
        mouse_reports(false);
        writer_->leave();
    }
    tty_close();
    decoder_.reset();
}

void TerminalBackend::stop()
{
    if (!started_)
        return;
    const bool was_active = active_;
    await_last_answer();
    shutdown();
    // Leave the terminal cleared, as the program's end promises.
    if (was_active)
        writer_->clear_after_leave();
    // The last thing the program does to the terminal: keys typed while it
    // was ending go nowhere, not to the shell.
    tty_discard_input();
    if (console_backend() == this)
        console_set_backend(nullptr);
    writer_->close();
    writer_.reset();
    started_ = false;
}

void TerminalBackend::draw()
{
    if (!active_)
        return;
    if (!presenter_.fits() && !asked_to_grow_) {
        // Once per run, a terminal that can resize itself is asked to grow
        // (never to shrink) before the request to the user goes up.
        asked_to_grow_ = true;
        const int rows = presenter_.rows() > SCREEN_ROWS ? presenter_.rows() : SCREEN_ROWS;
        const int cols = presenter_.cols() > SCREEN_COLS ? presenter_.cols() : SCREEN_COLS;
        writer_->request_size(rows, cols);
    }
    // Slices where the clock runs and counts the bytes.
    const size_t budget = counted_ ? line_.slice_bytes() : 0;
    const bool changed = presenter_.draw(*writer_, budget);
    std::string out = writer_->take_output();
    const size_t update_bytes = out.size();
    // After a completed picture the terminal may be asked for the cursor
    // position: its answer says when all of it has been shown. The request
    // goes out in the same write as the update. A line whose speed the
    // driver tells is paced by the clock alone.
    const bool ask =
        changed && !presenter_.pending() && pacing_.wants_request(tty_rate_ > 0 && counted_);
    if (ask)
        out += request_;
    tty_write(out);
    const int64_t now = now_ms();
    line_.sent(out.size(), now);
    written_ += out.size();
    if (ask) {
        decoder_.expect_cursor_report();
        // On a line the clock runs, what it counts on the way; otherwise the
        // update (after a whole screen: the line was idle before it).
        const size_t before = line_.rate() > 0 ? line_.behind(0, now) : update_bytes;
        pacing_.requested(before, counted_, now);
        asked_at_ = written_;
    }
    held_ = presenter_.pending();
}

// Sends what is held as far as the line lets it: slice after slice while it
// has room. Milliseconds until it should be looked at again (-1: nothing
// is left to send).
int TerminalBackend::pump()
{
    while (held_ && active_) {
        const int64_t now = now_ms();
        if (must_hold(now))
            return hold_wait_ms(now);
        draw();
    }
    return -1;
}

// The speed the clock runs at: the driver's, where it tells one below 38400
// baud; otherwise, for a writer whose bytes are counted, the speed the
// terminal's answers measured, once they found the line slow.
long TerminalBackend::clock_rate() const
{
    if (tty_rate_ > 0)
        return tty_rate_;
    if (counted_ && pacing_.mode() == AnswerPacing::Mode::On)
        return pacing_.measured_rate();
    return 0;
}

// Answers read: everything before the request they answer has been shown.
void TerminalBackend::take_answers(int64_t now)
{
    for (int i = decoder_.take_cursor_reports(); i > 0; --i)
        if (pacing_.answered(now))
            line_.shown_through(written_ - asked_at_, now);
}

// Is the line still busy with what went before? The line's speed is read
// again first (one call, cheaper than the update it decides on), so that a
// speed set while the program runs counts from the next update on.
bool TerminalBackend::must_hold(int64_t now)
{
    tty_rate_ = tty_output_rate();
    pacing_.tick(now);
    line_.set_rate(clock_rate(), now);
    if (!line_.has_room(tty_output_queued(), now))
        return true;
    // The clock runs on the answers' measure: an answer is waited for only
    // once it is overdue (the line is slower than measured).
    if (counted_ && line_.rate() > 0)
        return pacing_.overdue(now);
    return pacing_.holding();
}

// Milliseconds until a held picture may go, or should be looked at again.
int TerminalBackend::hold_wait_ms(int64_t now)
{
    const int line = line_.room_wait_ms(tty_output_queued(), now);
    const bool for_answer = counted_ && line_.rate() > 0 ? pacing_.overdue(now) : pacing_.holding();
    const int answer = for_answer ? pacing_.wait_ms(now) : -1;
    if (line < 0)
        return answer < 0 ? 0 : answer;
    return answer >= 0 && answer < line ? answer : line;
}

// At the end, the answer to the last request is read before the terminal is
// given back, so that it does not reach whoever reads the terminal next.
// Only for a terminal that has answered before, and never beyond the time
// after which it would be given up (nor beyond 3 s).
void TerminalBackend::await_last_answer()
{
    if (!active_ || !pacing_.holding())
        return;
    const int64_t end = now_ms() + std::min(pacing_.wait_ms(now_ms()), 3000);
    KeyQueue ignored;
    while (pacing_.awaiting()) {
        const int64_t now = now_ms();
        if (now >= end)
            return;
        const TtyReady r = tty_wait(static_cast<int>(end - now), true);
        if (r.failed)
            return;
        if (!r.input)
            continue;
        unsigned char buf[256];
        const long n = tty_read(buf, sizeof buf);
        if (n == 0)
            return;
        if (n > 0)
            decoder_.feed(buf, static_cast<size_t>(n), now_ms(), ignored);
        take_answers(now_ms());
    }
}

void TerminalBackend::present(const Grid& grid, int cursor_x, int cursor_y)
{
    presenter_.set_grid(grid, cursor_x, cursor_y);
    // A line still busy with what went before gets only the latest picture,
    // as it has room for it (fetch() sees to the rest).
    if (!active_)
        return;
    held_ = true;
    pump();
}

// Gives the terminal back for a stop: normal screen and modes, the keys
// typed so far kept for whoever reads the terminal next.
void TerminalBackend::suspend()
{
    if (!active_)
        return;
    tty_hold_signals(true);
    active_ = false;
    suspended_ = true;
    tty_set_active(false);
    mouse_reports(false);
    writer_->leave();
    tty_cooked(false);
    decoder_.reset();
    tty_hold_signals(false);
}

// Takes the terminal again after a stop (or after SIGCONT that followed a
// stop we did not see): raw mode, the screen taken over and drawn whole.
void TerminalBackend::resume()
{
    if (!tty_in_foreground())
        return; // continued in the background: wait for the next SIGCONT
    tty_hold_signals(true);
    if (active_) {
        mouse_reports(false); // stopped by SIGSTOP: the shell may have reset it
        writer_->leave();
    }
    tty_raw();
    tty_rate_ = tty_output_rate();
    line_.set_rate(tty_rate_, now_ms());
    pacing_.begin(); // the terminal may be another one now: measured anew
    writer_->enter();
    mouse_reports(true);
    tty_install_signals(); // none of a library's handlers is left in place
    tty_hold_signals(false);
    active_ = true;
    suspended_ = false;
    tty_set_active(true);
    take_size();
    presenter_.invalidate();
    draw();
}

// Acts on what the handlers noted. Returns whether anything happened.
bool TerminalBackend::handle_events()
{
    TtyEvents e = tty_take_events();
    if (e.stop) {
        suspend();
        tty_stop_now();
        // The SIGCONT that ended the stop, and any resize while stopped,
        // are met by this one resume, which takes the size anew.
        tty_take_events();
        e.resized = false;
        resume();
    } else if (e.continued) {
        resume();
    }
    if (e.resized && active_) {
        take_size();
        draw();
    }
    return e.stop || e.continued || e.resized;
}

void TerminalBackend::hang_up()
{
    console_fatal("The terminal has gone away.", false);
}

void TerminalBackend::fetch(KeyQueue& keys, bool wait)
{
    if (!active_ && !suspended_) {
        // The terminal has been given back: no key can come any more, and a
        // wait would never end.
        if (wait)
            console_fatal("A key was awaited after the terminal was given back.", false);
        return;
    }
    KeyQueue got;
    for (;;) {
        const bool event = handle_events();
        // A held picture goes out as the line has room for it (and the
        // terminal has answered where it must); until then the wait wakes
        // when the line should have room, or when the answer is given up.
        const int line_wait = pump();
        int timeout = 0;
        if (wait && !event) {
            timeout = decoder_.pending() ? decoder_.wait_ms(now_ms()) : -1;
            if (line_wait >= 0 && (timeout < 0 || line_wait < timeout))
                timeout = line_wait;
        }
        // Continued in the background, the terminal is not ours to read:
        // only a handler (the next SIGCONT) can wake the program then.
        const TtyReady r = tty_wait(timeout, active_);
        if (r.failed)
            hang_up();
        const int64_t now = now_ms();
        if (r.input && active_) {
            unsigned char buf[1024];
            const long n = tty_read(buf, sizeof buf);
            if (n > 0)
                decoder_.feed(buf, static_cast<size_t>(n), now, got);
            else if (n == 0)
                hang_up();
            take_answers(now);
        }
        decoder_.advance(now, got);
        const bool woken = event || r.woken;
        if (woken)
            handle_events();
        map_mouse_events(got);
        // While the screen cannot be shown, keys would act on what the user
        // cannot see: they are dropped until the terminal is large enough.
        // Before anything of the program has been shown there is nothing to
        // lose, and a terminal that cannot be made larger (a fixed-size
        // console, a multiplexer pane beside its status line) would otherwise
        // hold the user for good, Ctrl-C being an ordinary key: Esc or Ctrl-C
        // then ends the program.
        if (!presenter_.fits()) {
            if (!presenter_.shown_ever())
                for (const KeyPress& k : got)
                    if (!k.extended && !k.mouse &&
                        (k.code == qv::key::esc || k.code == qv::key::ctrl_c))
                        console_fatal("The terminal is smaller than 80 x 25: the editor needs "
                                      "at least that.",
                                      false);
            got.clear();
        }
        if (!got.empty()) {
            keys.insert(keys.end(), got.begin(), got.end());
            return;
        }
        if (!wait || woken) {
            // An answer alone may have freed the held picture.
            pump();
            return;
        }
    }
}

void TerminalBackend::bell()
{
    if (active_)
        writer_->bell();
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

} // namespace

bool terminal_start(std::string* error)
{
    return backend().start(error);
}

void terminal_stop()
{
    backend().stop();
}

} // namespace qv
