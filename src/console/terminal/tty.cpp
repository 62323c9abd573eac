#include "console/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "console/console_backend.h"
#include "platform/cleanup/cleanup_chain.h"

namespace qv {

namespace {

constexpr int TTY_IN = 0;
constexpr int TTY_OUT = 1;

// ---- state the signal handlers use (async-signal-safe access only) -------
//
// Free-standing, not in the tty's state object: the flags and the pipe are
// lock-free atomics, and the saved modes, the leaving bytes and the old
// dispositions are written only while no handler can read them (g_active is
// clear, or before the handlers are installed).

std::atomic<int> g_active{0}; // the terminal is in the program's mode
std::atomic<int> g_resized{0};
std::atomic<int> g_stop{0};
std::atomic<int> g_continued{0};
struct termios g_saved_termios; // the modes to give back
char g_leave[512];              // bytes that give the screen back
std::atomic<size_t> g_leave_len{0};
std::atomic<int> g_pipe[2] = {-1, -1}; // wakes poll() from a handler
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free);

// The job-control signals and the resize, caught to be handled in the program.
const int EVENT_SIGNALS[] = {SIGWINCH, SIGTSTP, SIGCONT};

// What the tty remembers that no handler reads.
struct TtyState {
    bool open = false;
    bool installed = false;                                  // our handlers are in place
    struct sigaction old_events[std::size(EVENT_SIGNALS)]{}; // to give back
};
TtyState tty;

void write_all(const char* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(TTY_OUT, bytes + done, count - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// Gives the terminal back using only async-signal-safe calls. Keys typed
// ahead are thrown away (TCSAFLUSH) so that they do not reach the shell. The
// terminal counts as given back only once it is: every other signal is held
// back while the handler runs, so none can find it marked done half-way.
void restore_from_handler()
{
    if (!g_active)
        return;
    write_all(g_leave, g_leave_len);
    tcsetattr(TTY_IN, TCSAFLUSH, &g_saved_termios);
    g_active = 0;
}

void wake()
{
    const char c = 'w';
    if (const int fd = g_pipe[1]; fd >= 0) {
        const ssize_t ignored = write(fd, &c, 1);
        (void)ignored;
    }
}

extern "C" void on_event_signal(int sig)
{
    const int saved = errno;
    if (sig == SIGWINCH)
        g_resized = 1;
    else if (sig == SIGTSTP)
        g_stop = 1;
    else if (sig == SIGCONT)
        g_continued = 1;
    wake();
    errno = saved;
}

void catch_events()
{
    for (int sig : EVENT_SIGNALS) {
        struct sigaction sa {};
        sa.sa_handler = on_event_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(sig, &sa, nullptr);
    }
}

} // namespace

bool tty_open(std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (tty.open)
        return true;
    if (!isatty(TTY_IN))
        return fail("standard input is not a terminal");
    if (!isatty(TTY_OUT))
        return fail("standard output is not a terminal");
    if (tcgetattr(TTY_IN, &g_saved_termios) != 0)
        return fail(std::string("cannot read the terminal's settings: ") + std::strerror(errno));
    int fds[2];
    if (pipe(fds) != 0)
        return fail(std::string("cannot create a pipe: ") + std::strerror(errno));
    for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    g_pipe[0] = fds[0];
    g_pipe[1] = fds[1];
    // The dispositions to give back.
    for (size_t i = 0; i < std::size(EVENT_SIGNALS); ++i)
        sigaction(EVENT_SIGNALS[i], nullptr, &tty.old_events[i]);
    g_resized = 0;
    g_stop = 0;
    g_continued = 0;
    tty.open = true;
    return true;
}

void tty_close()
{
    if (!tty.open)
        return;
    tty_set_active(false);
    tty_remove_signals();
    // Keys typed while the program was ending are not for the shell.
    tcsetattr(TTY_IN, TCSAFLUSH, &g_saved_termios);
    for (std::atomic<int>& fd : g_pipe)
        close(fd.exchange(-1));
    tty.open = false;
}

void tty_discard_input()
{
    tcflush(TTY_IN, TCIFLUSH);
}

void tty_raw()
{
    struct termios t = g_saved_termios;
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT |
                                        PARMRK | INPCK);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    // Of the keys that send signals only the suspend key (Ctrl-Z) stays one:
    // it stops the program as a stop from outside does. Ctrl-C and the quit
    // key are ordinary keys, so that a stray one cannot end the editor and
    // throw away unsaved work.
    t.c_lflag |= ISIG;
    t.c_cc[VINTR] = _POSIX_VDISABLE;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(TTY_IN, TCSADRAIN, &t);
}

void tty_cooked(bool flush)
{
    tcsetattr(TTY_IN, flush ? TCSAFLUSH : TCSADRAIN, &g_saved_termios);
}

void tty_set_leave_bytes(const std::string& bytes)
{
    // Not while a handler might read it.
    const sig_atomic_t was = g_active;
    g_active = 0;
    const size_t n = bytes.size() < sizeof g_leave ? bytes.size() : sizeof g_leave;
    // Bytes with their count, not a string: no terminating NUL.
    std::memcpy(g_leave, bytes.data(), n); // NOLINT(bugprone-not-null-terminated-result)
    g_leave_len = n;
    g_active = was;
}

void tty_set_active(bool active)
{
    g_active = active ? 1 : 0;
}

void tty_install_signals()
{
    // A signal that ends the program gives the terminal back, after what must
    // be complete before the user sees the shell (a save rolled back).
    cleanup_chain_add(restore_from_handler, CleanupOrder::last);
    catch_events();
    tty.installed = true;
}

void tty_hold_signals(bool hold)
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : EVENT_SIGNALS)
        sigaddset(&set, sig);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void tty_remove_signals()
{
    if (!tty.installed)
        return;
    for (size_t i = 0; i < std::size(EVENT_SIGNALS); ++i)
        sigaction(EVENT_SIGNALS[i], &tty.old_events[i], nullptr);
    tty.installed = false;
}

bool tty_size(int* rows, int* cols)
{
    struct winsize ws {};
    if (ioctl(TTY_OUT, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return false;
    *rows = ws.ws_row;
    *cols = ws.ws_col;
    return true;
}

bool tty_in_foreground()
{
    const pid_t fg = tcgetpgrp(TTY_IN);
    return fg < 0 || fg == getpgrp();
}

TtyEvents tty_take_events()
{
    char buf[64];
    while (g_pipe[0] >= 0 && read(g_pipe[0], buf, sizeof buf) > 0) {
    }
    TtyEvents e;
    if (g_resized) {
        g_resized = 0;
        e.resized = true;
    }
    if (g_stop) {
        g_stop = 0;
        e.stop = true;
    }
    if (g_continued) {
        g_continued = 0;
        e.continued = true;
    }
    return e;
}

void tty_stop_now()
{
    // The default action stops the program; SIGTSTP is blocked meanwhile so
    // that it comes exactly at the raise below.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTSTP);
    sigprocmask(SIG_BLOCK, &block, &old);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, nullptr);
    raise(SIGTSTP);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr); // stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &block, nullptr);
    // Our handlers, whatever a library left in place before the stop.
    catch_events();
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

TtyReady tty_wait(int timeout_ms, bool terminal)
{
    TtyReady r;
    // A negative descriptor is left out by poll().
    pollfd fds[2] = {{terminal ? TTY_IN : -1, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
    const int n = poll(fds, 2, timeout_ms);
    if (n < 0) {
        r.failed = errno != EINTR && errno != EAGAIN;
        r.woken = !r.failed;
        return r;
    }
    r.input = n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
    r.woken = n > 0 && (fds[1].revents & POLLIN);
    return r;
}

long tty_read(unsigned char* buffer, size_t size)
{
    const ssize_t n = read(TTY_IN, buffer, size);
    if (n >= 0)
        return static_cast<long>(n);
    // Nothing there for the moment; any other error: the terminal has gone.
    return errno == EINTR || errno == EAGAIN ? -1 : 0;
}

void tty_write(const char* bytes, size_t count)
{
    write_all(bytes, count);
}

size_t tty_output_queued()
{
    int queued = 0;
    if (ioctl(TTY_OUT, TIOCOUTQ, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<size_t>(queued);
}

long tty_output_rate()
{
    struct termios t {};
    if (tcgetattr(TTY_OUT, &t) != 0)
        return 0;
    static const struct {
        speed_t speed;
        long baud;
    } speeds[] = {{B50, 50},     {B75, 75},     {B110, 110},   {B134, 134},    {B150, 150},
                  {B200, 200},   {B300, 300},   {B600, 600},   {B1200, 1200},  {B1800, 1800},
                  {B2400, 2400}, {B4800, 4800}, {B9600, 9600}, {B19200, 19200}};
    const speed_t s = cfgetospeed(&t);
    for (const auto& one : speeds)
        if (one.speed == s)
            return one.baud / 10; // a start bit, eight data bits, a stop bit
    return 0;
}

} // namespace qv
