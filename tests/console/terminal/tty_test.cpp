// The terminal backend in a real pseudo-terminal: keyecho (tests/programs)
// runs on the slave side as TERM=xterm-256color in 80 x 25, gets real key
// sequences through the master side and reports what it decoded. The tests
// check the terminal's modes after it ends, the restore on signals and fatal
// exits, the size request, and the CPU the program uses while it waits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <utility>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_process.h"

using namespace qv;

namespace {

using Clock = std::chrono::steady_clock;

std::string report_path()
{
    static int n = 0;
    return "/tmp/keyecho-" + std::to_string(getpid()) + "-" + std::to_string(++n) + ".txt";
}

// keyecho on a pseudo-terminal of its own (the test support's driver), with
// the report file it writes each decoded key to.
class PtyChild {
public:
    // env: variables to set ("NAME=value") or to remove ("NAME"), after
    // TERM=xterm-256color and LC_ALL=C.UTF-8. own_session: see PtyOptions.
    explicit PtyChild(std::vector<std::string> env = {}, unsigned short cols = 80,
                      unsigned short rows = 25, bool own_session = true,
                      std::function<void()> before_exec = {})
        : report_(report_path())
    {
        PtyOptions o;
        o.before_exec = std::move(before_exec);
        o.cols = cols;
        o.rows = rows;
        o.own_session = own_session;
        o.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
        o.env.insert(o.env.end(), env.begin(), env.end());
        pty_.start({QV_KEYECHO_BIN, report_}, o);
    }

    ~PtyChild()
    {
        pty_.kill_and_wait();
        std::remove(report_.c_str());
    }

    bool ok() const { return pty_.ok(); }
    pid_t pid() const { return pty_.pid(); }
    int master() const { return pty_.master(); }
    int slave() const { return pty_.slave(); }
    const std::string& output() const { return pty_.output(); }
    const struct termios& before() const { return pty_.before(); }
    void pump(int ms) { pty_.pump(ms); }
    bool wait_for(const std::function<bool()>& cond, int timeout_ms = 5000)
    {
        return pty_.wait_for(cond, timeout_ms);
    }
    void send(const std::string& bytes) { pty_.send(bytes); }
    int64_t cpu_ns() const { return pty_.cpu_ns(); }
    int wait_exit(int timeout_ms = 5000) { return pty_.wait_exit(timeout_ms); }
    bool wait_stopped(int timeout_ms = 5000) { return pty_.wait_stopped(timeout_ms); }
    bool raw() const { return pty_.raw(); }
    // CPU time the child has used so far, in seconds.
    double cpu_seconds() const { return static_cast<double>(pty_.cpu_ns()) / 1e9; }

    std::vector<std::string> report() const
    {
        std::vector<std::string> lines;
        std::ifstream in(report_);
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
        return lines;
    }

    bool ready()
    {
        return wait_for([this] { return !report().empty(); });
    }

    // Reports after "ready", waiting until there are n of them.
    std::vector<std::string> keys(size_t n, int timeout_ms = 5000)
    {
        wait_for([&] { return report().size() >= n + 1; }, timeout_ms);
        std::vector<std::string> r = report();
        if (!r.empty())
            r.erase(r.begin());
        return r;
    }

private:
    std::string report_;
    PtyProcess pty_;
};

// The output without its colour and attribute changes (ESC [ ... m).
std::string without_sgr(const std::string& out)
{
    std::string r;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 2, "\x1b[") == 0) {
            size_t j = i + 2;
            while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';'))
                ++j;
            if (j < out.size() && out[j] == 'm') {
                i = j;
                continue;
            }
        }
        r += out[i];
    }
    return r;
}

// Built with AddressSanitizer (keyecho is built the same way as this test).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// The screen writers, as QUORVEX_WRITER chooses them.
const char* const WRITERS[] = {"QUORVEX_WRITER=own", "QUORVEX_WRITER=ncurses"};

// The rendition in force where text first appears in the output: the SGR
// sequences before it applied in turn (a reset, bold, reverse, colours).
struct Rendition {
    int fg = -1, bg = -1; // ANSI colour numbers, bright ones 8 .. 15
    bool bold = false, reverse = false;
};
Rendition rendition_at(const std::string& out, const std::string& text)
{
    Rendition r;
    const size_t end = out.find(text);
    EXPECT_NE(end, std::string::npos) << testing::PrintToString(text);
    for (size_t i = 0; i < end && i < out.size(); ++i) {
        if (out.compare(i, 2, "\x1b[") != 0)
            continue;
        size_t j = i + 2;
        std::vector<int> params{0};
        while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) {
            if (out[j] == ';')
                params.push_back(0);
            else
                params.back() = params.back() * 10 + (out[j] - '0');
            ++j;
        }
        if (j >= out.size() || out[j] != 'm')
            continue;
        for (int p : params) {
            if (p == 0)
                r = Rendition{};
            else if (p == 1)
                r.bold = true;
            else if (p == 7)
                r.reverse = true;
            else if (p >= 30 && p <= 37)
                r.fg = p - 30;
            else if (p == 39)
                r.fg = -1;
            else if (p >= 40 && p <= 47)
                r.bg = p - 40;
            else if (p == 49)
                r.bg = -1;
            else if (p >= 90 && p <= 97)
                r.fg = p - 90 + 8;
        }
        i = j;
    }
    return r;
}

// The terminal's modes as the shell had them.
void expect_modes_restored(const PtyChild& p)
{
    struct termios now {};
    ASSERT_EQ(tcgetattr(p.slave(), &now), 0);
    EXPECT_EQ(now.c_iflag, p.before().c_iflag);
    EXPECT_EQ(now.c_oflag, p.before().c_oflag);
    EXPECT_EQ(now.c_lflag, p.before().c_lflag);
    EXPECT_TRUE(now.c_lflag & ICANON);
    EXPECT_TRUE(now.c_lflag & ECHO);
    EXPECT_TRUE(now.c_lflag & ISIG);
    EXPECT_EQ(now.c_cc[VINTR], p.before().c_cc[VINTR]);
    EXPECT_EQ(now.c_cc[VQUIT], p.before().c_cc[VQUIT]);
    EXPECT_EQ(now.c_cc[VSUSP], p.before().c_cc[VSUSP]);
}

// Nothing typed is left over for the shell to read.
void expect_no_pending_input(const PtyChild& p)
{
    int pending = -1;
    ASSERT_EQ(ioctl(p.slave(), FIONREAD, &pending), 0);
    EXPECT_EQ(pending, 0);
}

// The screen was given back: the alternate screen left, the cursor shown.
void expect_screen_given_back(const std::string& out, size_t* where = nullptr)
{
    const size_t leave = out.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << testing::PrintToString(out);
    EXPECT_NE(out.find("\x1b[?25h", out.rfind("\x1b[?1049h")), std::string::npos);
    if (where)
        *where = leave;
}

TEST(TerminalPty, DecodesRealKeysAndSleepsWhileWaiting)
{
    PtyChild p;
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(p.ready()) << testing::PrintToString(p.output());

    const struct {
        const char* bytes;
        const char* report;
    } keys[] = {
        {"\x1b[A", "ext 72"}, // Up, normal cursor mode
        {"\x1bOB", "ext 80"}, // Down, application cursor mode
        {"\x1b[D", "ext 75"},
        {"\x1bOC", "ext 77"},
        {"\x1bOP", "ext 59"},  // F1
        {"\x1b[3~", "ext 83"}, // Del
        {"\x1b"
         "2",
         "ext 121"},              // Alt-2
        {"\x1b[1;5P", "ext 94"},  // Ctrl-F1
        {"\x1b[99;99X", nullptr}, // unknown: nothing at all
        {"\x7f", "key 8"},        // Backspace
        {"\x03", "key 3"},        // Ctrl-C is a key, not a signal
        {"\r", "key 13"},
        {"\xc3\xa9", "key 130"}, // e acute as code page 437
    };
    std::vector<std::string> expected;
    for (const auto& k : keys) {
        p.send(k.bytes);
        if (k.report)
            expected.push_back(k.report);
        p.pump(30);
    }
    EXPECT_EQ(p.keys(expected.size()), expected);

    // A lone Esc arrives on its own, with no key after it, once its delay has
    // gone by (the delay's length is the decoder's, checked on the test's
    // clock in key_decoder_test; here only what holds at any speed).
    const auto sent = Clock::now();
    p.send("\x1b");
    expected.push_back("key 27");
    ASSERT_TRUE(p.wait_for([&] { return p.report().size() >= expected.size() + 1; }));
    const double esc_ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    std::printf("[ figure ] lone Esc reported after %.1f ms (delay 25 ms, polling 10 ms)\n",
                esc_ms);
    EXPECT_EQ(p.keys(expected.size()), expected);
    EXPECT_GE(esc_ms, 25.0); // the default delay

    // Waiting: the key loop sleeps in wait_for_key between its polls.
    p.pump(200);
    const double cpu0 = p.cpu_seconds();
    p.pump(1000);
    const double cpu1 = p.cpu_seconds();
    std::printf("[ figure ] CPU while waiting 1 s: %.3f s\n", cpu1 - cpu0);
    EXPECT_GE(cpu0, 0.0);
    EXPECT_LT(cpu1 - cpu0, 0.2);

    // The end: keys typed right after it do not reach the shell.
    p.send("qabc");
    const int status = p.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_modes_restored(p);
    expect_no_pending_input(p);
    size_t leave = 0;
    expect_screen_given_back(p.output(), &leave);
    // ... and cleared after leaving the program's screen.
    EXPECT_NE(p.output().find("\x1b[H\x1b[2J", leave), std::string::npos);
}

TEST(TerminalPty, DrawsUnicodeAndPcColours)
{
    for (const char* writer : WRITERS) {
        SCOPED_TRACE(writer);
        PtyChild p({writer});
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(p.ready());
        // Once the screen stands, a key that adds one short line sends little
        // more than that line: only what changed goes out.
        p.pump(100);
        const size_t before = p.output().size();
        p.send("x");
        ASSERT_EQ(p.keys(1), std::vector<std::string>{"key 120"});
        p.pump(100);
        const std::string change = p.output().substr(before);
        EXPECT_NE(change.find("key 120"), std::string::npos);
        EXPECT_LT(change.size(), 40u) << testing::PrintToString(change);
        p.send("q");
        ASSERT_NE(p.wait_exit(), -1);
        const std::string& out = p.output();
        EXPECT_NE(out.find("\xe2\x95\x94\xe2\x95\x90\xe2\x95\x90\xe2\x95\x97 keyecho"),
                  std::string::npos)
            << testing::PrintToString(out);
        // Attribute 0x1E: yellow (bright brown, PC 14, ANSI 11) on blue (PC 1,
        // ANSI 4); 0x70: black on light grey.
        const Rendition title = rendition_at(out, "\xe2\x95\x94\xe2\x95\x90");
        EXPECT_EQ(title.fg, 11);
        EXPECT_EQ(title.bg, 4);
        const Rendition bar = rendition_at(out, " black on grey");
        EXPECT_EQ(bar.fg, 0);
        EXPECT_EQ(bar.bg, 7);
    }
}

// Our writer's bytes for a small change, worked out by hand for xterm: the
// first key's line needs light grey on black after the yellow on blue of the
// screen (one combined SGR), the second finds that rendition still set; each
// ends with the cheapest move to the start of the next row (next line, ESC E,
// 2 bytes, against 5 for a row address and a carriage return), and nothing
// is reset.
TEST(TerminalPty, OwnWriterSendsTheLeastForASmallChange)
{
    PtyChild p({"QUORVEX_WRITER=own"});
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(p.ready());
    p.pump(100);
    size_t before = p.output().size();
    p.send("x");
    ASSERT_EQ(p.keys(1), std::vector<std::string>{"key 120"});
    p.pump(100);
    EXPECT_EQ(p.output().substr(before), "\x1b[37;40mkey 120\x1b"
                                         "E");
    before = p.output().size();
    p.send("y");
    ASSERT_EQ(p.keys(2), (std::vector<std::string>{"key 120", "key 121"}));
    p.pump(100);
    EXPECT_EQ(p.output().substr(before), "key 121\x1b"
                                         "E");
    p.send("q");
    EXPECT_NE(p.wait_exit(), -1);
}

TEST(TerminalPty, SlowLineGetsOnlyTheLatestPictureOnceItHasCaughtUp)
{
    // A line set to 300 baud carries 30 bytes a second: while the first
    // answer is on its way, the pictures of the keys after it are held and
    // merged; every key is still handled, and the last picture arrives whole.
    // (The figures lean towards a loaded machine: a slower program only
    // writes less in the time looked at.)
    for (const char* writer : {"QUORVEX_WRITER=own", "QUORVEX_WRITER=ncurses"}) {
        PtyChild p({writer}, 80, 25, true, [] {
            termios t{};
            if (tcgetattr(0, &t) == 0) {
                cfsetospeed(&t, B300);
                tcsetattr(0, TCSANOW, &t);
            }
        });
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(p.ready());
        p.pump(3000); // the first screen has gone by now
        const size_t before = p.output().size();
        const auto start = std::chrono::steady_clock::now();
        for (const char* key : {"1", "2", "3", "4", "5", "6", "7", "8"})
            p.send(key);
        ASSERT_EQ(p.keys(8).size(), 8u) << writer;
        const auto handled = std::chrono::steady_clock::now();
        p.pump(100);
        const size_t early = p.output().size() - before;
        if (std::string(writer) == "QUORVEX_WRITER=own" &&
            handled - start < std::chrono::milliseconds(500)) {
            // One answer (about 16 bytes) and what 30 bytes a second carry
            // meanwhile, not eight answers (over 120 bytes).
            EXPECT_LT(early, 60u) << without_sgr(p.output().substr(before));
        }
        EXPECT_TRUE(p.wait_for(
            [&] {
                return without_sgr(p.output().substr(before)).find("key 56") != std::string::npos;
            },
            10000))
            << writer;
        p.send("q");
        EXPECT_NE(p.wait_exit(10000), -1);
    }
}

TEST(TerminalPty, WithoutUtf8LinesUseTheAlternateSetOrAscii)
{
    const struct {
        const char* term;
        const char* title;
    } cases[] = {
        // Double lines drawn as the single ones of the alternate set ...
        {"TERM=xterm-256color", "\x1b(0lqqk\x1b(B keyecho"},
        {"TERM=vt100", "\x0elqqk\x0f keyecho"},
        // ... or as ASCII where the terminal has no such set.
        {"TERM=xterm-r5", "+--+ keyecho: press keys, q ends |"},
    };
    for (const char* writer : WRITERS)
        for (const auto& c : cases) {
            SCOPED_TRACE(c.term);
            SCOPED_TRACE(writer);
            PtyChild p({c.term, "LC_ALL=C", "LANG=C", writer});
            ASSERT_TRUE(p.ok());
            ASSERT_TRUE(p.ready());
            p.send("q");
            ASSERT_NE(p.wait_exit(), -1);
            const std::string out = without_sgr(p.output());
            EXPECT_NE(out.find(c.title), std::string::npos) << testing::PrintToString(out);
            EXPECT_EQ(out.find("\xe2\x95"), std::string::npos); // no UTF-8
            EXPECT_EQ(out.find("$<"), std::string::npos);       // no padding text
        }
}

TEST(TerminalPty, WithoutColoursLightBackgroundsAreReverse)
{
    for (const char* writer : WRITERS) {
        SCOPED_TRACE(writer);
        PtyChild p({"TERM=vt100", "LC_ALL=C", writer});
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(p.ready());
        p.send("q");
        ASSERT_NE(p.wait_exit(), -1);
        // 0x70 (black on light grey) in reverse video, 0x1E (yellow on blue)
        // bold, and no colours at all.
        const Rendition bar = rendition_at(p.output(), " black on grey");
        EXPECT_TRUE(bar.reverse) << testing::PrintToString(p.output());
        EXPECT_FALSE(bar.bold);
        const Rendition title = rendition_at(p.output(), "lqqk");
        EXPECT_TRUE(title.bold);
        EXPECT_FALSE(title.reverse);
        EXPECT_EQ(bar.fg, -1);
        EXPECT_EQ(bar.bg, -1);
        EXPECT_EQ(title.fg, -1);
        EXPECT_EQ(title.bg, -1);
    }
}

TEST(TerminalPty, EscDelayFromTheEnvironment)
{
    PtyChild p({"ESCDELAY=300"});
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(p.ready());
    const auto sent = Clock::now();
    p.send("\x1b");
    ASSERT_EQ(p.keys(1), std::vector<std::string>{"key 27"});
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    EXPECT_GE(ms, 290.0);
    // Within the delay, Esc and a letter are Alt with it: a letter 150 ms
    // after the Esc, six times the default delay, with a delay of 10 s, so
    // that a busy machine cannot let the delay run out in between.
    PtyChild q({"ESCDELAY=10000"});
    ASSERT_TRUE(q.ok());
    ASSERT_TRUE(q.ready());
    q.send("\x1b");
    q.pump(150);
    q.send("x");
    EXPECT_EQ(q.keys(1), (std::vector<std::string>{"ext 45"}));
}

TEST(TerminalPty, ToneRingsTheBellAndDelayWaits)
{
    PtyChild p;
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(p.ready());
    p.pump(100);
    const size_t before = p.output().size();
    const auto sent = Clock::now();
    p.send("b");
    ASSERT_TRUE(p.wait_for([&] { return p.report().size() >= 3; }));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    EXPECT_EQ(p.report().back(), "tone done");
    EXPECT_GE(ms, 250.0);
    EXPECT_NE(p.output().find('\a', before), std::string::npos);
}

TEST(TerminalPty, FatalExitRestoresTheTerminalAndShowsTheMessage)
{
    PtyChild p;
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(p.ready());
    p.send("f");
    const int status = p.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    expect_modes_restored(p);
    size_t leave = 0;
    expect_screen_given_back(p.output(), &leave);
    // The message comes after the screen is given back, so it stays readable.
    EXPECT_NE(p.output().find("keyecho: fatal end", leave), std::string::npos)
        << testing::PrintToString(p.output());
}

TEST(TerminalPty, SignalsRestoreTheTerminalAndKeepTheirEffect)
{
    for (const char* writer : WRITERS)
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV}) {
            SCOPED_TRACE(strsignal(sig));
            SCOPED_TRACE(writer);
            PtyChild p({writer});
            ASSERT_TRUE(p.ok());
            ASSERT_TRUE(p.ready());
            p.send("x");
            ASSERT_EQ(p.keys(1), std::vector<std::string>{"key 120"});
            if (sig == SIGSEGV)
                p.send("c"); // a real crash inside the program
            else
                kill(p.pid(), sig);
            const int status = p.wait_exit();
            size_t leave = 0;
            if (SANITIZED && sig == SIGSEGV) {
                // The sanitizer's own handler has its turn after ours: its report
                // follows the restored screen, and it ends the program itself.
                ASSERT_TRUE(WIFEXITED(status)) << status;
                expect_screen_given_back(p.output(), &leave);
                EXPECT_NE(p.output().find("AddressSanitizer", leave), std::string::npos)
                    << testing::PrintToString(p.output().substr(leave));
            } else {
                ASSERT_TRUE(WIFSIGNALED(status)) << status;
                EXPECT_EQ(WTERMSIG(status), sig);
                expect_screen_given_back(p.output(), &leave);
            }
            expect_modes_restored(p);
            // The console's signal cleanup ran first, before the screen was given back.
            const size_t cleanup = p.output().find("<cleanup>");
            EXPECT_NE(cleanup, std::string::npos);
            EXPECT_LT(cleanup, leave);
        }
}

// Keys typed ahead, still unread when a signal ends the program, are thrown
// away with the program's modes: none reaches the shell. (Stopped, the
// program cannot read them; the ending signal is handled before it runs on.)
TEST(TerminalPty, KeysTypedAheadOfAFatalSignalAreThrownAway)
{
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        PtyChild p({"KEYECHO_QUIET_CLEANUP=1"});
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(p.ready());
        ASSERT_TRUE(p.wait_for(
            [&] { return p.output().find("keyecho: press keys") != std::string::npos; }));
        ASSERT_EQ(kill(p.pid(), SIGSTOP), 0);
        ASSERT_TRUE(p.wait_stopped());
        p.send("abc");
        p.pump(50);
        int pending = -1;
        ASSERT_EQ(ioctl(p.slave(), FIONREAD, &pending), 0);
        ASSERT_EQ(pending, 3) << "the keys must wait unread";
        ASSERT_EQ(kill(p.pid(), sig), 0);
        ASSERT_EQ(kill(p.pid(), SIGCONT), 0);
        const int status = p.wait_exit();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        expect_modes_restored(p);
        expect_no_pending_input(p);
    }
}

// Is the program waiting in a write() (the system call it is in, as the
// kernel reports it)?
bool waits_in_write(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return (in >> number) && number == SYS_write;
}

// Keys typed one at a time, each answered with a new line of output (other
// keys in turn, so that the scrolled window changes every time), while nobody
// reads the terminal: the program's output backs up until it waits in a
// write. True once it does, and stays there.
bool back_up_output(PtyChild& p)
{
    static const std::string keys = "adeghijklmnoprstuvxyz0123456789"; // none ends keyecho
    for (size_t key = 0; key < 5000; ++key) {
        p.send(std::string(1, keys[key % keys.size()]));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (key % 10 != 0 || !waits_in_write(p.pid()))
            continue;
        int steady = 0;
        while (steady < 5 && waits_in_write(p.pid())) {
            ++steady;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (steady == 5)
            return true;
    }
    return false;
}

// Two or four signals that end the program, a few milliseconds apart, while
// its output is backed up: the first handler's restore waits in its write,
// the later signals wait for that handler, and the program ends once the
// terminal has been given back, its modes restored. (The console's cleanup
// writes nothing here, as the editor's does not: only the restore writes.)
TEST(TerminalPty, FatalSignalsInQuickSuccessionGiveTheTerminalBackOnce)
{
    const std::vector<int> bursts[] = {{SIGTERM, SIGHUP}, {SIGHUP, SIGTERM, SIGINT, SIGQUIT}};
    for (const char* writer : WRITERS)
        for (const std::vector<int>& signals : bursts) {
            SCOPED_TRACE(writer);
            SCOPED_TRACE(signals.size());
            PtyChild p({writer, "KEYECHO_QUIET_CLEANUP=1"});
            ASSERT_TRUE(p.ok());
            ASSERT_TRUE(p.ready());
            ASSERT_TRUE(back_up_output(p)) << "the output did not back up";
            for (int sig : signals) {
                ASSERT_EQ(kill(p.pid(), sig), 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const int status = p.wait_exit(10000); // reads the output meanwhile
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            // By one of them (the first, unless a loaded machine let the
            // kernel deliver a later one before it).
            EXPECT_NE(std::find(signals.begin(), signals.end(), WTERMSIG(status)), signals.end())
                << strsignal(WTERMSIG(status));
            expect_modes_restored(p);
            // The bytes that give the screen back came, after the last screen.
            const std::string& out = p.output();
            const size_t entered = out.rfind("\x1b[?1049h");
            const size_t left = out.rfind("\x1b[?1049l");
            EXPECT_TRUE(left != std::string::npos &&
                        (entered == std::string::npos || left > entered))
                << "the screen was not given back";
        }
}

TEST(TerminalPty, SmallTerminalAsksToBeEnlargedAndDropsKeys)
{
    PtyChild p({}, 60, 20);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(p.ready());
    EXPECT_TRUE(p.wait_for([&] {
        return p.output().find("Please make the terminal at least 80 x 25.") != std::string::npos &&
               p.output().find("It is now 60 x 20.") != std::string::npos;
    })) << testing::PrintToString(p.output());
    p.send("x");
    p.pump(200);
    EXPECT_TRUE(p.keys(0).empty());

    // Made large enough, the program goes on and its screen is drawn whole.
    const size_t before = p.output().size();
    struct winsize ws {};
    ws.ws_col = 100;
    ws.ws_row = 30;
    ASSERT_EQ(ioctl(p.master(), TIOCSWINSZ, &ws), 0);
    EXPECT_TRUE(p.wait_for([&] {
        return p.output().find("keyecho: press keys", before) != std::string::npos;
    })) << testing::PrintToString(p.output().substr(before));
    p.send("y");
    EXPECT_EQ(p.keys(1), std::vector<std::string>{"key 121"});
    p.send("q");
    EXPECT_NE(p.wait_exit(), -1);
}

// A terminal that can never be made large enough (a fixed-size console, a
// pane beside a status line) must not hold the user for good: before anything
// of the program has been shown, Esc or Ctrl-C ends it with a message.
TEST(TerminalPty, TooSmallFromTheStartIsLeftWithEscOrCtrlC)
{
    for (const char* key : {"\x1b", "\x03"}) {
        SCOPED_TRACE(key[0] == 27 ? "Esc" : "Ctrl-C");
        PtyChild p({}, 80, 24);
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(p.ready());
        EXPECT_TRUE(p.wait_for([&] {
            return p.output().find("Press Esc to leave.") != std::string::npos;
        })) << testing::PrintToString(p.output());
        p.send(key);
        const int status = p.wait_exit();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(p.output().find("smaller than 80 x 25"), std::string::npos)
            << testing::PrintToString(p.output());
        expect_modes_restored(p);
    }
}

// Once the screen has been shown there may be unsaved work behind it: a
// terminal made too small then only asks to be enlarged, and Esc is dropped.
TEST(TerminalPty, TooSmallAfterTheScreenWasShownOffersNoWayOut)
{
    PtyChild p({}, 80, 25);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(p.ready());
    ASSERT_TRUE(
        p.wait_for([&] { return p.output().find("keyecho: press keys") != std::string::npos; }));
    const size_t before = p.output().size();
    struct winsize ws {};
    ws.ws_col = 60;
    ws.ws_row = 20;
    ASSERT_EQ(ioctl(p.master(), TIOCSWINSZ, &ws), 0);
    EXPECT_TRUE(p.wait_for(
        [&] { return p.output().find("It is now 60 x 20.", before) != std::string::npos; }));
    EXPECT_EQ(p.output().find("Press Esc to leave.", before), std::string::npos);
    p.send("\x1b");
    p.pump(300);
    EXPECT_TRUE(p.keys(0).empty());
    ws.ws_col = 80;
    ws.ws_row = 25;
    ASSERT_EQ(ioctl(p.master(), TIOCSWINSZ, &ws), 0);
    p.pump(200);
    p.send("q");
    const int status = p.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The sizes on either side of the smallest one: one column or one row short
// is too small, whether the program starts in it or is resized into it after
// its screen was shown (a size check letting 79 columns through would draw
// the 80-column grid into a 79-column screen, past its end).
TEST(TerminalPty, OneColumnOrOneRowShortIsTooSmall)
{
    const struct {
        unsigned short cols, rows;
        bool fits;
    } sizes[] = {{79, 25, false}, {80, 24, false}, {80, 25, true}, {81, 26, true}};
    for (const auto& c : sizes) {
        const std::string now =
            "It is now " + std::to_string(c.cols) + " x " + std::to_string(c.rows) + ".";
        SCOPED_TRACE(now);
        // Started in that size.
        {
            PtyChild p({}, c.cols, c.rows);
            ASSERT_TRUE(p.ok());
            ASSERT_TRUE(p.ready());
            const char* const want = c.fits ? "keyecho: press keys" : "Press Esc to leave.";
            ASSERT_TRUE(p.wait_for([&] { return p.output().find(want) != std::string::npos; }))
                << testing::PrintToString(p.output());
            EXPECT_EQ(p.output().find(now) != std::string::npos, !c.fits);
            EXPECT_EQ(p.output().find("keyecho: press keys") != std::string::npos, c.fits);
            p.send(c.fits ? "q" : "\x1b");
            const int status = p.wait_exit();
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.fits ? 0 : 1);
        }
        // Resized into it from a larger one once the screen stood, and held there.
        {
            PtyChild p({}, 100, 30);
            ASSERT_TRUE(p.ok());
            ASSERT_TRUE(p.ready());
            ASSERT_TRUE(p.wait_for(
                [&] { return p.output().find("keyecho: press keys") != std::string::npos; }));
            const size_t before = p.output().size();
            struct winsize ws {};
            ws.ws_col = c.cols;
            ws.ws_row = c.rows;
            ASSERT_EQ(ioctl(p.master(), TIOCSWINSZ, &ws), 0);
            if (c.fits) {
                ASSERT_TRUE(p.wait_for([&] {
                    return p.output().find("keyecho: press keys", before) != std::string::npos;
                }));
            } else {
                ASSERT_TRUE(p.wait_for([&] {
                    return p.output().find(now, before) != std::string::npos;
                })) << testing::PrintToString(p.output().substr(before));
            }
            p.pump(200);
            EXPECT_EQ(p.output().find("keyecho: press keys", before) != std::string::npos, c.fits);
            EXPECT_EQ(p.output().find("Please make the terminal", before) != std::string::npos,
                      !c.fits);
            ws.ws_col = 80;
            ws.ws_row = 25;
            ASSERT_EQ(ioctl(p.master(), TIOCSWINSZ, &ws), 0);
            p.pump(200);
            p.send("q");
            const int status = p.wait_exit();
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
    }
}

// Keys typed while the program is ending (here during a 300 ms pause between
// the last key and the end) do not reach the shell.
TEST(TerminalPty, KeysTypedWhileEndingAreThrownAway)
{
    for (const char* writer : WRITERS) {
        SCOPED_TRACE(writer);
        PtyChild p({writer});
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(p.ready());
        p.send("w");
        ASSERT_EQ(p.keys(1), std::vector<std::string>{"key 119"});
        for (int i = 0; i < 8; ++i) {
            p.send("ab");
            p.pump(20);
        }
        const int status = p.wait_exit();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        expect_modes_restored(p);
        expect_no_pending_input(p);
    }
}

// NO_COLOR set to a non-empty value: drawn as on a terminal without colours,
// light backgrounds in reverse video; set but empty, it changes nothing.
TEST(TerminalPty, NoColorDrawsWithoutColours)
{
    for (const char* writer : WRITERS) {
        SCOPED_TRACE(writer);
        for (const char* value : {"NO_COLOR=1", "NO_COLOR="}) {
            SCOPED_TRACE(value);
            const bool plain = std::string(value) != "NO_COLOR=";
            PtyChild p({writer, value});
            ASSERT_TRUE(p.ok());
            ASSERT_TRUE(p.ready());
            p.send("q");
            ASSERT_NE(p.wait_exit(), -1);
            const Rendition bar = rendition_at(p.output(), " black on grey");
            EXPECT_EQ(bar.reverse, plain);
            EXPECT_EQ(bar.fg, plain ? -1 : 0);
            EXPECT_EQ(bar.bg, plain ? -1 : 7);
            const Rendition title = rendition_at(p.output(), "\xe2\x95\x94\xe2\x95\x90");
            EXPECT_EQ(title.bold, plain);
            EXPECT_EQ(title.fg, plain ? -1 : 11);
        }
    }
}

// The size is the terminal's: LINES and COLUMNS in the environment change it
// neither way.
TEST(TerminalPty, LinesAndColumnsDoNotOverrideTheTerminalSize)
{
    for (const char* writer : WRITERS) {
        SCOPED_TRACE(writer);
        {
            PtyChild p({writer, "LINES=10", "COLUMNS=40"}, 80, 25);
            ASSERT_TRUE(p.ok());
            ASSERT_TRUE(p.ready());
            EXPECT_TRUE(p.wait_for(
                [&] { return p.output().find("keyecho: press keys") != std::string::npos; }));
            p.send("q");
            ASSERT_NE(p.wait_exit(), -1);
            EXPECT_EQ(p.output().find("Please make the terminal"), std::string::npos);
        }
        {
            PtyChild p({writer, "LINES=25", "COLUMNS=80"}, 60, 20);
            ASSERT_TRUE(p.ok());
            ASSERT_TRUE(p.ready());
            EXPECT_TRUE(p.wait_for([&] {
                return p.output().find("It is now 60 x 20.") != std::string::npos;
            })) << testing::PrintToString(p.output());
        }
    }
}

// A terminal of the xterm family smaller than 80 x 25 is asked once to grow
// (never to shrink) before the request to the user goes up; others are not.
TEST(TerminalPty, XtermIsAskedOnceToGrow)
{
    const struct {
        const char* term;
        unsigned short cols, rows;
        const char* ask;
    } cases[] = {
        {"TERM=xterm-256color", 60, 20, "\x1b[8;25;80t"},
        {"TERM=xterm", 100, 20, "\x1b[8;25;100t"},
        {"TERM=xterm-256color", 70, 40, "\x1b[8;40;80t"},
        {"TERM=screen-256color", 60, 20, nullptr},
        {"TERM=linux", 60, 20, nullptr},
    };
    for (const char* writer : WRITERS)
        for (const auto& c : cases) {
            SCOPED_TRACE(writer);
            SCOPED_TRACE(c.term);
            PtyChild p({writer, c.term}, c.cols, c.rows);
            ASSERT_TRUE(p.ok());
            ASSERT_TRUE(p.ready());
            ASSERT_TRUE(p.wait_for(
                [&] { return p.output().find("Please make the terminal") != std::string::npos; }));
            // Still too small after a resize: no second request.
            struct winsize ws {};
            ws.ws_col = static_cast<unsigned short>(c.cols + 1);
            ws.ws_row = c.rows;
            ASSERT_EQ(ioctl(p.master(), TIOCSWINSZ, &ws), 0);
            char now[32];
            std::snprintf(now, sizeof now, "It is now %d x %d.", c.cols + 1, c.rows);
            ASSERT_TRUE(p.wait_for([&] { return p.output().find(now) != std::string::npos; }));
            const std::string& out = p.output();
            static const std::regex request("\x1b\\[8;[0-9]+;[0-9]+t");
            const auto count = std::distance(std::sregex_iterator(out.begin(), out.end(), request),
                                             std::sregex_iterator());
            if (c.ask == nullptr) {
                EXPECT_EQ(count, 0) << testing::PrintToString(out);
                continue;
            }
            EXPECT_EQ(count, 1) << testing::PrintToString(out);
            const size_t ask = out.find(c.ask);
            ASSERT_NE(ask, std::string::npos) << testing::PrintToString(out);
            EXPECT_LT(ask, out.find("Please make the terminal"));
        }
}

// A stop signal from outside: the terminal is given back before the program
// stops (normal screen, the shell's modes); on continuing the program takes
// it again, raw and redrawn whole, and goes on reading keys.
TEST(TerminalPty, StopGivesTheTerminalBackAndContinueTakesItAgain)
{
    for (const char* writer : WRITERS) {
        SCOPED_TRACE(writer);
        PtyChild p({writer}, 80, 25, false);
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(p.ready());
        ASSERT_TRUE(p.wait_for(
            [&] { return p.output().find("keyecho: press keys") != std::string::npos; }));
        ASSERT_TRUE(p.raw());
        const size_t before = p.output().size();
        ASSERT_EQ(kill(p.pid(), SIGTSTP), 0);
        ASSERT_TRUE(p.wait_stopped()) << "the program did not stop";
        p.pump(50);
        EXPECT_FALSE(p.raw());
        expect_modes_restored(p);
        EXPECT_NE(p.output().find("\x1b[?1049l", before), std::string::npos)
            << testing::PrintToString(p.output().substr(before));
        const size_t stopped = p.output().size();
        ASSERT_EQ(kill(p.pid(), SIGCONT), 0);
        ASSERT_TRUE(p.wait_for([&] {
            return p.output().find("keyecho: press keys", stopped) != std::string::npos;
        })) << testing::PrintToString(p.output().substr(stopped));
        EXPECT_NE(p.output().find("\x1b[?1049h", stopped), std::string::npos);
        EXPECT_TRUE(p.raw());
        p.send("z");
        EXPECT_EQ(p.keys(1), std::vector<std::string>{"key 122"});
        p.send("q");
        const int status = p.wait_exit();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        expect_modes_restored(p);
    }
}

// CPU used over one second of waiting, in seconds.
double idle_cpu(PtyChild& p)
{
    p.pump(200);
    const int64_t cpu0 = p.cpu_ns();
    p.pump(1000);
    return static_cast<double>(p.cpu_ns() - cpu0) / 1e9;
}

// A resize wakes the program once; afterwards it sleeps again as before
// (every wake-up it was sent has been taken).
TEST(TerminalPty, SleepsWhileWaitingAfterAResizeAsBefore)
{
    PtyChild p;
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(p.ready());
    ASSERT_TRUE(
        p.wait_for([&] { return p.output().find("keyecho: press keys") != std::string::npos; }));
    const double before = idle_cpu(p);
    const size_t drawn = p.output().size();
    struct winsize ws {};
    ws.ws_col = 100;
    ws.ws_row = 30;
    ASSERT_EQ(ioctl(p.master(), TIOCSWINSZ, &ws), 0);
    ASSERT_TRUE(p.wait_for(
        [&] { return p.output().find("keyecho: press keys", drawn) != std::string::npos; }));
    const double after = idle_cpu(p);
    std::printf("[ figure ] CPU while waiting 1 s: %.3f s before a resize, %.3f s after\n", before,
                after);
    EXPECT_LT(before, 0.2);
    EXPECT_LT(after, 0.2);
    p.send("q");
    EXPECT_NE(p.wait_exit(), -1);
}

// A program continued while another job holds the terminal (stopped by
// SIGSTOP, which it cannot see, then sent on in the background) leaves the
// terminal to that job: no output and the modes that job set. Once it is in
// the foreground again, the next continue takes the terminal back. The other
// job is a process of the program's session in a group of its own, forked
// before the program starts; it takes the terminal on "f", gives it back on
// "b" and ends when its command pipe closes.
TEST(TerminalPty, ContinuedInTheBackgroundLeavesTheTerminalAlone)
{
    int cmd[2];
    ASSERT_EQ(pipe2(cmd, O_CLOEXEC), 0);
    auto other_job = [cmd] {
        const pid_t leader = getpid();
        if (fork() != 0)
            return;
        close(cmd[1]);
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        char c;
        while (read(cmd[0], &c, 1) == 1)
            tcsetpgrp(0, c == 'f' ? getpgrp() : leader);
        _exit(0);
    };
    PtyChild p({}, 80, 25, true, other_job);
    close(cmd[0]);
    // The other job ends when its pipe closes, whichever way the test ends.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } const closer{cmd[1]};
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(p.ready());
    ASSERT_TRUE(
        p.wait_for([&] { return p.output().find("keyecho: press keys") != std::string::npos; }));
    ASSERT_TRUE(p.raw());
    ASSERT_EQ(kill(p.pid(), SIGSTOP), 0);
    ASSERT_TRUE(p.wait_stopped());
    ASSERT_EQ(write(cmd[1], "f", 1), 1);
    ASSERT_TRUE(p.wait_for([&] { return tcgetpgrp(p.master()) != p.pid(); }));
    // The other job's modes: the shell's.
    ASSERT_EQ(tcsetattr(p.slave(), TCSANOW, &p.before()), 0);
    p.pump(50);
    const size_t before = p.output().size();
    ASSERT_EQ(kill(p.pid(), SIGCONT), 0);
    p.pump(500);
    EXPECT_EQ(p.output().substr(before), "");
    expect_modes_restored(p);

    ASSERT_EQ(write(cmd[1], "b", 1), 1);
    ASSERT_TRUE(p.wait_for([&] { return tcgetpgrp(p.master()) == p.pid(); }));
    ASSERT_EQ(kill(p.pid(), SIGCONT), 0);
    ASSERT_TRUE(p.wait_for([&] {
        return p.output().find("keyecho: press keys", before) != std::string::npos && p.raw();
    })) << testing::PrintToString(p.output().substr(before));
    p.send("q");
    const int status = p.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_modes_restored(p);
}

// Ctrl-Z typed on the terminal suspends like a stop from outside: the
// terminal is given back first and taken again afterwards, and the key
// itself never reaches the program. (The test's program leads a session of
// its own, where the kernel lets a stop from the keyboard reach its handler
// but drops the stop itself; a program that did stop is continued.)
TEST(TerminalPty, CtrlZSuspends)
{
    PtyChild p;
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(p.ready());
    ASSERT_TRUE(
        p.wait_for([&] { return p.output().find("keyecho: press keys") != std::string::npos; }));
    const size_t before = p.output().size();
    p.send("\x1a");
    ASSERT_TRUE(p.wait_for([&] {
        return p.output().find("\x1b[?1049l", before) != std::string::npos;
    })) << testing::PrintToString(p.output().substr(before));
    if (p.wait_stopped(200))
        kill(p.pid(), SIGCONT);
    ASSERT_TRUE(p.wait_for(
        [&] { return p.output().find("\x1b[?1049h", before) != std::string::npos && p.raw(); }));
    p.send("z");
    EXPECT_EQ(p.keys(1), std::vector<std::string>{"key 122"});
    p.send("q");
    const int status = p.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    expect_modes_restored(p);
}

// Job control and resizing at once, for a bounded time: sizes from 1 x 1 to
// 300 x 100, each announced by SIGWINCH, and stops and continues between
// them (resized while stopped, too). The program must not crash, must have
// its modes back after every continue, and must show its screen whole at the
// end.
TEST(TerminalPty, StressResizesStopsAndContinues)
{
    for (const char* writer : WRITERS) {
        SCOPED_TRACE(writer);
        PtyChild p({writer}, 80, 25, false);
        ASSERT_TRUE(p.ok());
        ASSERT_TRUE(p.ready());
        unsigned seed = 12345;
        auto next = [&seed](unsigned n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        auto resize = [&p](unsigned cols, unsigned rows) {
            struct winsize ws {};
            ws.ws_col = static_cast<unsigned short>(cols);
            ws.ws_row = static_cast<unsigned short>(rows);
            ioctl(p.master(), TIOCSWINSZ, &ws);
        };
        const std::pair<unsigned, unsigned> edges[] = {
            {1, 1}, {300, 100}, {80, 25}, {79, 25}, {80, 24}};
        const auto end = Clock::now() + std::chrono::milliseconds(2500);
        int stops = 0, rounds = 0;
        for (; Clock::now() < end; ++rounds) {
            const auto [cols, rows] =
                rounds < 5 ? edges[rounds]
                           : std::pair<unsigned, unsigned>{1 + next(300), 1 + next(100)};
            resize(cols, rows);
            ASSERT_EQ(kill(p.pid(), SIGWINCH), 0);
            if (next(3) == 0) {
                ASSERT_EQ(kill(p.pid(), SIGTSTP), 0);
                if (next(2) == 0) {
                    resize(1 + next(300), 1 + next(100));
                    kill(p.pid(), SIGWINCH);
                }
                ASSERT_TRUE(p.wait_stopped()) << "round " << rounds;
                ++stops;
                resize(1 + next(300), 1 + next(100));
                ASSERT_EQ(kill(p.pid(), SIGCONT), 0);
                ASSERT_TRUE(p.wait_for([&] { return p.raw(); }, 3000))
                    << "modes not back, round " << rounds;
            }
            p.pump(static_cast<int>(next(4)));
        }
        std::printf("[ figure ] %s: %d rounds, %d stops\n", writer, rounds, stops);
        resize(80, 25);
        kill(p.pid(), SIGWINCH);
        p.pump(200);
        const size_t before = p.output().size();
        // Shown whole: a key written on the program's screen comes out with
        // the screen it belongs to, title line and all, after one more resize.
        resize(80, 25);
        kill(p.pid(), SIGWINCH);
        p.send("z");
        EXPECT_EQ(p.keys(1), std::vector<std::string>{"key 122"});
        p.pump(100);
        resize(81, 25);
        kill(p.pid(), SIGWINCH);
        ASSERT_TRUE(p.wait_for([&] {
            const std::string tail = without_sgr(p.output().substr(before));
            return tail.find("keyecho: press keys") != std::string::npos &&
                   tail.find("black on grey") != std::string::npos &&
                   tail.find("key 122") != std::string::npos;
        })) << testing::PrintToString(p.output().substr(before));
        EXPECT_TRUE(p.raw());
        p.send("q");
        const int status = p.wait_exit();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        expect_modes_restored(p);
    }
}

TEST(TerminalPty, NoUsableTerminalIsOneLineAndStatusOne)
{
    const struct {
        std::vector<std::string> env;
        const char* message;
    } cases[] = {
        {{"TERM"}, "keyecho: TERM is not set"},
        {{"TERM=no-such-terminal-type"},
         "keyecho: unknown terminal type \"no-such-terminal-type\""},
        {{"TERM=dumb"}, "keyecho: terminal type \"dumb\" cannot place the cursor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        PtyChild p(c.env);
        ASSERT_TRUE(p.ok());
        const int status = p.wait_exit();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(p.output().find(c.message), std::string::npos)
            << testing::PrintToString(p.output());
        expect_modes_restored(p);
    }

    // Standard input not a terminal (here: a pipe); stderr read through a pipe.
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(err[1], 2);
        close(err[0]);
        execl(QV_KEYECHO_BIN, "keyecho", "/dev/null", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(err[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text, "keyecho: standard input is not a terminal\n");
}

} // namespace
