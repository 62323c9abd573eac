// Pacing through a real pseudo-terminal: keyecho (tests/programs) runs as
// xterm-256color, whose description has the cursor position request, and the
// test plays the terminal at the far end of the line: it reads what the
// program writes (as fast as it comes, or at a slow line's speed) and answers
// each request as the case says, only once it has read everything before it
// (as a terminal does). The cases state what holds at any speed of the
// machine: the requests sent, the keys handled as they came, no picture
// while an answer is awaited, the final screen, and the answers never taken
// for keys; every wait is for an event, with a generous limit.
#include <gtest/gtest.h>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/pty_process.h"
#include "support/vt_screen.h"

using namespace qv;

namespace {

using Lines = std::vector<std::string>;

const char* const WRITERS[] = {"QUORVEX_WRITER=own", "QUORVEX_WRITER=ncurses"};

const std::string REQUEST = "\x1b[6n";
// The answer the far end gives: row 1, column 5, which are also the bytes
// xterm sends for Ctrl-F3. Taken for a key, it would show as "ext 96".
const std::string ANSWER = "\x1b[1;5R";

// How long the program waits for an answer before it gives the terminal up
// (5 s beyond what the line needs), and a margin for a busy machine.
constexpr int GIVE_UP_MS = 5000 + 1000;

// keyecho, and the terminal's end of its line.
class FarEnd {
public:
    explicit FarEnd(std::vector<std::string> env = {})
    {
        static int n = 0;
        report_ = "/tmp/keyecho-pacing-" + std::to_string(getpid()) + "-" + std::to_string(++n);
        PtyOptions o;
        o.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "QUORVEX_MOUSE", "QUORVEX_PACING"};
        o.env.insert(o.env.end(), env.begin(), env.end());
        pty_.start({QV_KEYECHO_BIN, report_}, o);
        tick_ = now_ns();
    }
    ~FarEnd()
    {
        pty_.kill_and_wait();
        std::remove(report_.c_str());
    }
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    bool ok() const { return pty_.ok(); }
    int slave() const { return pty_.slave(); }

    // Bytes a second the terminal takes in (0: whatever has come).
    double rate = 0;
    // Each request is answered as soon as it has been read.
    bool answer_at_once = false;

    // Reads what the line carries in about a millisecond.
    void step()
    {
        pollfd fd{pty_.master(), POLLIN, 0};
        if (::poll(&fd, 1, 1) <= 0)
            return;
        size_t n = 65536;
        if (rate > 0) {
            const int64_t now = now_ns();
            budget_ = std::min(budget_ + static_cast<double>(now - tick_) / 1e9 * rate, 4.0);
            tick_ = now;
            n = static_cast<size_t>(budget_);
            if (n == 0)
                return;
        }
        std::string buf(n, '\0');
        const ssize_t r = ::read(pty_.master(), buf.data(), n);
        if (r <= 0)
            return;
        budget_ -= static_cast<double>(r);
        got_.append(buf, 0, static_cast<size_t>(r));
        for (size_t at = got_.find(REQUEST, scanned_); at != std::string::npos;
             at = got_.find(REQUEST, at + 1))
            requests_.push_back(at + REQUEST.size());
        scanned_ = got_.size() < REQUEST.size() ? 0 : got_.size() - REQUEST.size() + 1;
        if (answer_at_once)
            answer_all();
    }
    void run(int ms)
    {
        const int64_t end = now_ns() + static_cast<int64_t>(ms) * 1000000;
        while (now_ns() < end)
            step();
    }
    bool run_until(const std::function<bool()>& cond, int timeout_ms = 20000)
    {
        const int64_t end = now_ns() + static_cast<int64_t>(timeout_ms) * 1000000;
        while (!cond()) {
            if (now_ns() >= end)
                return false;
            step();
        }
        return true;
    }
    // Answers every request read and not yet answered.
    void answer_all()
    {
        while (answered_ < requests_.size()) {
            send(ANSWER);
            ++answered_;
        }
    }
    void send(const std::string& bytes) { pty_.send(bytes); }
    // Sends a key and waits until keyecho has handled it (reported it).
    bool key(const std::string& bytes)
    {
        const size_t before = report().size();
        send(bytes);
        return run_until([&] { return report().size() > before; });
    }

    const std::string& got() const { return got_; }
    size_t requests() const { return requests_.size(); }
    // Where in got() request i ends.
    size_t request_end(size_t i) const { return requests_[i]; }
    size_t answered() const { return answered_; }

    // What keyecho reported after "ready".
    Lines report() const
    {
        Lines lines;
        std::ifstream in(report_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (!lines.empty())
            lines.erase(lines.begin());
        return lines;
    }
    bool ready()
    {
        return run_until([&] {
            std::ifstream in(report_);
            std::string line;
            return std::getline(in, line) && line == "ready" && requests() > 0;
        });
    }
    // Row r (1-based) of the screen the first `bytes` read show, without
    // the blanks at its end.
    std::string row(int r, size_t bytes = std::string::npos) const
    {
        VtScreen vt(VtOptions{});
        vt.feed(got_.substr(0, bytes));
        std::string text;
        for (int c = 0; c < 80; ++c) {
            const char32_t ch = vt.at(r - 1, c).ch;
            text += ch < 128 ? static_cast<char>(ch) : '?';
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    // Ends keyecho with q, reading all it writes.
    int quit()
    {
        rate = 0;
        answer_at_once = true;
        answer_all();
        send("q");
        run_until([&] { return !report().empty() && report().back() == "key 113"; });
        return pty_.wait_exit(20000);
    }

private:
    PtyProcess pty_;
    std::string report_;
    std::string got_;
    size_t scanned_ = 0;
    std::vector<size_t> requests_;
    size_t answered_ = 0;
    double budget_ = 0;
    int64_t tick_ = 0;
};

// The first request measures the line; answered later than 100 ms, and
// later than a 38400-baud line would carry what came before it, it makes the
// line a slow one that is paced from then on.
void answer_first_request_slowly(FarEnd& f)
{
    const size_t bytes = f.request_end(0) - REQUEST.size();
    f.run(150 + static_cast<int>(bytes * 1000 / 3840));
    f.answer_all();
}

Lines keys_49_to(int last)
{
    Lines r;
    for (int k = 49; k <= last; ++k)
        r.push_back("key " + std::to_string(k));
    return r;
}

TEST(TerminalPacing, SlowReaderThatAnswersOnceItHasReadEverything)
{
    // A terminal that takes in 300 bytes a second on a line that says
    // 38400: the first screen measures it slow, and from then on every
    // update is followed by a request. Every key is handled, the screen ends
    // complete, and no answer turns into a key.
    for (const char* writer : WRITERS) {
        SCOPED_TRACE(writer);
        FarEnd f({writer});
        ASSERT_TRUE(f.ok());
        f.rate = 300;
        f.answer_at_once = true;
        ASSERT_TRUE(f.ready()) << testing::PrintToString(f.got());
        ASSERT_TRUE(f.run_until([&] { return f.answered() > 0; }));
        for (const char* k : {"1", "2", "3", "4", "5", "6", "7", "8"})
            ASSERT_TRUE(f.key(k)) << k;
        EXPECT_TRUE(f.run_until([&] { return f.row(10) == "key 56"; }, 60000));
        for (int r = 3; r <= 10; ++r)
            EXPECT_EQ(f.row(r), "key " + std::to_string(46 + r));
        // The first request, and at least the one after the last picture
        // (pictures replaced before they were complete get none).
        EXPECT_TRUE(f.run_until([&] { return f.requests() >= 2; }));
        EXPECT_EQ(f.report(), keys_49_to(56));
        EXPECT_NE(f.quit(), -1);
        EXPECT_EQ(f.report(), [] {
            Lines l = keys_49_to(56);
            l.push_back("key 113");
            return l;
        }());
    }
}

TEST(TerminalPacing, KeysBetweenRequestAndAnswerAreHandledAndTheirPicturesMerged)
{
    // The far end reads at once but holds its answer back: keys and a mouse
    // click that come meanwhile are handled one by one as always. With the
    // ncurses writer no picture goes out until the answer. Our writer's
    // bytes are counted, so the speed the first answer measured runs a
    // clock: by it a few bytes may go before the answer is overdue (the
    // first answer comes 1.5 s after a first screen of some 300 bytes: 200
    // bytes a second at most, so not all the keys' lines can have gone),
    // then nothing until the answer. After it the rest shows them all, with
    // the next request after it.
    for (const char* writer : WRITERS) {
        SCOPED_TRACE(writer);
        const bool own = std::string(writer) == WRITERS[0];
        FarEnd f({writer});
        ASSERT_TRUE(f.ok());
        ASSERT_TRUE(f.ready());
        if (own) {
            f.run(1500);
            f.answer_all();
        } else {
            answer_first_request_slowly(f);
        }
        ASSERT_TRUE(f.key("1"));
        ASSERT_TRUE(f.run_until([&] { return f.requests() >= 2; }));
        EXPECT_EQ(f.row(3), "key 49");
        const size_t mark = f.request_end(1);
        for (const char* k : {"2", "3", "4", "\x1b[<0;10;5M", "5", "6", "7", "8"})
            ASSERT_TRUE(f.key(k)) << testing::PrintToString(std::string(k));
        f.run(200);
        if (own) {
            const size_t sent = f.got().size();
            EXPECT_NE(f.row(11), "key 56");
            f.run(200);
            EXPECT_EQ(f.got().size(), sent) << testing::PrintToString(f.got().substr(sent));
            EXPECT_EQ(f.requests(), 2u);
        } else {
            EXPECT_EQ(f.got().size(), mark) << testing::PrintToString(f.got().substr(mark));
        }
        f.answer_all();
        ASSERT_TRUE(f.run_until([&] { return f.requests() >= 3; }));
        const size_t end = f.request_end(2);
        const Lines want = {"key 49", "key 50", "key 51", "key 52", "mouse click 10 5",
                            "key 53", "key 54", "key 55", "key 56"};
        for (int r = 3; r <= 11; ++r)
            EXPECT_EQ(f.row(r, end), want[static_cast<size_t>(r - 3)]) << r;
        EXPECT_EQ(f.report(), want);
        f.answer_all();
        EXPECT_NE(f.quit(), -1);
    }
}

TEST(TerminalPacing, ATerminalThatDoesNotAnswerIsGivenUp)
{
    // never: the first request is never answered; nothing is held meanwhile.
    // falls silent: the first is answered (slowly), the next one not; the
    // picture held for it goes out once the program has given up (with our
    // writer, whose bytes the clock counts, by the clock before that).
    // Either way no request follows after that, a late answer is still no
    // key, and the same bytes once no answer is awaited are Ctrl-F3.
    for (const bool first_answered : {false, true}) {
        for (const char* writer : WRITERS) {
            SCOPED_TRACE(std::string(writer) + (first_answered ? " falls silent" : " never"));
            FarEnd f({writer});
            ASSERT_TRUE(f.ok());
            ASSERT_TRUE(f.ready());
            if (first_answered)
                answer_first_request_slowly(f);
            ASSERT_TRUE(f.key("1"));
            if (first_answered) {
                ASSERT_TRUE(f.run_until([&] { return f.requests() >= 2; }));
                ASSERT_TRUE(f.key("2"));
                // Held until the program gives the answer up.
                EXPECT_TRUE(f.run_until([&] { return f.row(4) == "key 50"; }, 4 * GIVE_UP_MS));
                // Gone by the clock: the program gives up meanwhile.
                if (std::string(writer) == WRITERS[0])
                    f.run(GIVE_UP_MS);
            } else {
                EXPECT_TRUE(f.run_until([&] { return f.row(3) == "key 49"; }));
                f.run(GIVE_UP_MS);
                ASSERT_TRUE(f.key("2"));
                EXPECT_TRUE(f.run_until([&] { return f.row(4) == "key 50"; }));
            }
            const size_t asked = f.requests();
            EXPECT_EQ(asked, first_answered ? 2u : 1u);
            f.send(ANSWER); // late
            ASSERT_TRUE(f.key("3"));
            EXPECT_TRUE(f.run_until([&] { return f.row(5) == "key 51"; }));
            f.send(ANSWER); // no answer awaited: a key
            ASSERT_TRUE(f.run_until([&] { return f.report().size() >= 4; }));
            f.run(200);
            EXPECT_EQ(f.requests(), asked);
            EXPECT_EQ(f.report(), (Lines{"key 49", "key 50", "key 51", "ext 96"}));
            EXPECT_NE(f.quit(), -1);
        }
    }
}

TEST(TerminalPacing, OffWithQuorvexPacingZero)
{
    for (const char* writer : WRITERS) {
        SCOPED_TRACE(writer);
        FarEnd f({writer, "QUORVEX_PACING=0"});
        ASSERT_TRUE(f.ok());
        ASSERT_TRUE(f.run_until([&] { return f.row(1).find("keyecho") != std::string::npos; }));
        ASSERT_TRUE(f.key("1"));
        EXPECT_TRUE(f.run_until([&] { return f.row(3) == "key 49"; }));
        f.send(ANSWER); // Ctrl-F3, as from xterm
        ASSERT_TRUE(f.run_until([&] { return f.report().size() >= 2; }));
        EXPECT_EQ(f.requests(), 0u);
        EXPECT_EQ(f.report(), (Lines{"key 49", "ext 96"}));
        EXPECT_NE(f.quit(), -1);
    }
}

TEST(TerminalPacing, SpeedSetWhileRunningCountsFromTheNextUpdate)
{
    // The line starts at 38400 baud; then, as `stty 50` from another shell
    // would, its speed is set to 50 baud (5 bytes a second). The update of
    // the next key goes out at once, and the pictures after it are held
    // until that speed has carried it (seconds), then come as one: the
    // final screen is complete. (Our writer's bytes are what the clock
    // counts; pacing by answer is off here, to see the clock alone.)
    FarEnd f({"QUORVEX_WRITER=own", "QUORVEX_PACING=0"});
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE(f.run_until([&] { return f.row(1).find("keyecho") != std::string::npos; }));
    ASSERT_TRUE(f.key("0"));
    ASSERT_TRUE(f.run_until([&] { return f.row(3) == "key 48"; }));
    termios t{};
    ASSERT_EQ(tcgetattr(f.slave(), &t), 0);
    cfsetospeed(&t, B50);
    ASSERT_EQ(tcsetattr(f.slave(), TCSANOW, &t), 0);
    ASSERT_TRUE(f.key("1"));
    ASSERT_TRUE(f.run_until([&] { return f.row(4) == "key 49"; }));
    const size_t mark = f.got().size();
    const auto start = std::chrono::steady_clock::now();
    for (const char* k : {"2", "3", "4", "5", "6", "7", "8"})
        ASSERT_TRUE(f.key(k)) << k;
    f.run(20);
    // Key 1's update is 10 bytes or more: 2 s at the new speed.
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500)) {
        EXPECT_EQ(f.got().size(), mark) << testing::PrintToString(f.got().substr(mark));
    }
    EXPECT_TRUE(f.run_until([&] { return f.row(11) == "key 56"; }, 30000));
    EXPECT_EQ(f.report(), (Lines{"key 48", "key 49", "key 50", "key 51", "key 52", "key 53",
                                 "key 54", "key 55", "key 56"}));
    EXPECT_NE(f.quit(), -1);
}

TEST(TerminalPacing, ASpeedSetSendsSlicesNoFasterThanTheLineCarriesThem)
{
    // The speed set to 2400 baud (240 bytes a second); the far end reads
    // at once, so what it has read is what the program has written. Keys
    // come fast, and once keyecho's window is full each one scrolls it: a
    // change of some 200 bytes, most of a second of the line. From the first
    // key on, the program never writes more than the line can have carried
    // since, and a slice (8 bytes, or one cell whatever it takes): a whole
    // picture held and sent once the line has caught up would be more. A
    // slower machine writes less, never more. The keys are all handled and
    // the final screen is complete.
    FarEnd f({"QUORVEX_WRITER=own", "QUORVEX_PACING=0"});
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE(f.run_until([&] { return f.row(1).find("keyecho") != std::string::npos; }));
    termios t{};
    ASSERT_EQ(tcgetattr(f.slave(), &t), 0);
    cfsetospeed(&t, B2400);
    ASSERT_EQ(tcsetattr(f.slave(), TCSANOW, &t), 0);
    ASSERT_TRUE(f.key("0"));
    ASSERT_TRUE(f.run_until([&] { return f.row(3) == "key 48"; }));
    f.run(1000); // the line has carried all of it by any clock
    const size_t mark = f.got().size();
    const int64_t start = now_ns();
    size_t worst_over = 0; // the most bytes beyond what the line carried
    const auto check = [&] {
        const double carried = static_cast<double>(now_ns() - start) / 1e9 * 240;
        const double sent = static_cast<double>(f.got().size() - mark);
        if (sent > carried)
            worst_over = std::max(worst_over, static_cast<size_t>(sent - carried));
    };
    const std::string keys = "123456789adeghijklmnoprstuvxyz";
    for (const char k : keys) {
        ASSERT_TRUE(f.key(std::string(1, k))) << k;
        check();
    }
    const std::string last = "key " + std::to_string(static_cast<int>(keys.back()));
    const std::string before_last =
        "key " + std::to_string(static_cast<int>(keys[keys.size() - 2]));
    EXPECT_TRUE(f.run_until(
        [&] {
            check();
            return f.row(24) == last && f.row(23) == before_last;
        },
        60000));
    EXPECT_LE(worst_over, 40u);
    Lines want = {"key 48"};
    for (const char k : keys)
        want.push_back("key " + std::to_string(static_cast<int>(k)));
    EXPECT_EQ(f.report(), want);
    EXPECT_NE(f.quit(), -1);
}

} // namespace
