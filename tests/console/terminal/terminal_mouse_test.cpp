// The mouse through a real pseudo-terminal: keyecho (tests/programs) reports
// the mouse events the terminal backend hands on. Reports of both encodings,
// split, garbled and right after a lone Esc; the cells mapped through the
// centring; and the requests that switch the reports on and off, in the
// bytes the program writes: at the start, at the end, around a stop and on
// a signal that ends it, under each screen writer.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/pty_process.h"

using namespace qv;

namespace {

using Lines = std::vector<std::string>;

const char* const WRITERS[] = {"QUORVEX_WRITER=own", "QUORVEX_WRITER=ncurses"};

// The requests for xterm-256color, whose description names the SGR form.
const std::string SGR_ON = "\x1b[?1006;1000h";
const std::string SGR_OFF = "\x1b[?1006;1000l";

class Echo {
public:
    explicit Echo(std::vector<std::string> env = {}, unsigned short cols = 80,
                  unsigned short rows = 25, bool own_session = true)
    {
        static int n = 0;
        report_ = "/tmp/keyecho-mouse-" + std::to_string(getpid()) + "-" + std::to_string(++n);
        PtyOptions o;
        o.cols = cols;
        o.rows = rows;
        o.own_session = own_session;
        o.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "QUORVEX_MOUSE"};
        o.env.insert(o.env.end(), env.begin(), env.end());
        pty.start({QV_KEYECHO_BIN, report_}, o);
    }
    ~Echo()
    {
        pty.kill_and_wait();
        std::remove(report_.c_str());
    }
    Lines report() const
    {
        Lines lines;
        std::ifstream in(report_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (!lines.empty())
            lines.erase(lines.begin()); // "ready"
        return lines;
    }
    bool ready()
    {
        return pty.wait_for(
            [this] { return pty.output().find("keyecho: press keys") != std::string::npos; });
    }
    // The reports once the last of them is there. Each case ends with a key
    // ("k"), so that what was dropped before it is known to be dropped.
    Lines until(const std::string& last)
    {
        pty.wait_for([&] {
            const Lines r = report();
            return !r.empty() && r.back() == last;
        });
        return report();
    }
    PtyProcess pty;

private:
    std::string report_;
};

TEST(TerminalMouse, ReportsDecodedMappedAndDropped)
{
    Echo e;
    ASSERT_TRUE(e.pty.ok());
    ASSERT_TRUE(e.ready()) << testing::PrintToString(e.pty.output());
    Lines want;
    auto step = [&](const std::string& bytes, const Lines& more) {
        e.pty.send(bytes);
        e.pty.pump(30);
        want.insert(want.end(), more.begin(), more.end());
    };
    step("\x1b[<0;10;5M\x1b[<0;10;5m", {"mouse click 10 5"});
    step("\x1b[<64;3;4M", {"mouse up 3 4"});
    step("\x1b[<65;80;25M", {"mouse down 80 25"});
    step("\x1b[<2;3;4M\x1b[<2;3;4m", {}); // the right button
    step(std::string("\x1b[M") + char(32 + 0) + char(32 + 20) + char(32 + 7), {"mouse click 20 7"});
    step(std::string("\x1b[M") + char(32 + 3) + char(32 + 20) + char(32 + 7), {}); // release
    step(std::string("\x1b[M") + char(32 + 65) + "!!", {"mouse down 1 1"});
    // Garbage inside a report: dropped whole, no key of it.
    step("\x1b[<0;1\x01"
         "2;5M",
         {});
    step("\x1b[<0;12:1;5M", {});
    step("\x1b[<0;1\x1b[A", {"ext 72"}); // cut short by a key
    // Beyond the grid (80 x 25 here): nothing.
    step("\x1b[<0;81;5M\x1b[<0;5;26M", {});
    // Right after a lone Esc, once it has counted, and at once after it.
    step("\x1b", {});
    e.pty.pump(100);
    want.push_back("key 27");
    step("\x1b[<0;7;8M", {"mouse click 7 8"});
    step("\x1b\x1b[<0;7;9M", {"key 27", "mouse click 7 9"});
    // A double click read at once.
    step("\x1b[<0;31;6M\x1b[<0;31;6m\x1b[<0;31;6M", {"mouse click 31 6", "mouse double 31 6"});
    step("k", {"key 107"});
    EXPECT_EQ(e.until("key 107"), want);

    // Its second press read apart from the first, once the first has been
    // reported: the same gesture, marked as such, as long as it came within
    // the double click's time (a machine too busy to report the first press
    // in time sees two clicks, which is what the decoder makes of them). The
    // program reads the clock when its input comes; the second press is sent
    // a few milliseconds after the report of the first, so its read is
    // always at a later millisecond, however fast or slow the machine.
    const int64_t first = now_ns(); // before both reads
    e.pty.send("\x1b[<0;30;6M\x1b[<0;30;6m");
    EXPECT_EQ(e.until("mouse click 30 6").back(), "mouse click 30 6");
    usleep(3000);
    e.pty.send("\x1b[<0;30;6M");
    e.pty.send("j");
    const Lines r = e.until("key 106");
    ASSERT_GE(r.size(), 2u);
    if (now_ns() - first < 350'000'000) // after the second read
        EXPECT_EQ(r[r.size() - 2], "mouse repeat 30 6");
    else
        EXPECT_TRUE(r[r.size() - 2] == "mouse repeat 30 6" ||
                    r[r.size() - 2] == "mouse click 30 6");
    e.pty.send("q");
    EXPECT_NE(e.pty.wait_exit(), -1);
}

// Reports split across reads. The pieces are sent 30 ms apart; the
// sequence's time is set to 10 s (ESCDELAY), so that even a machine too busy
// to run the test for a while reads each report whole.
TEST(TerminalMouse, ReportsSplitAcrossReads)
{
    Echo e({"ESCDELAY=10000"});
    ASSERT_TRUE(e.pty.ok());
    ASSERT_TRUE(e.ready()) << testing::PrintToString(e.pty.output());
    for (const char* piece : {"\x1b[<0;3", "3;2", "1M", "\x1b[M", "\x20\x4c", "\x29"}) {
        e.pty.send(piece);
        e.pty.pump(30);
    }
    e.pty.send("k");
    EXPECT_EQ(e.until("key 107"), (Lines{"mouse click 33 21", "mouse click 44 9", "key 107"}));
    e.pty.send("q");
    EXPECT_NE(e.pty.wait_exit(), -1);
}

TEST(TerminalMouse, CellsMappedThroughTheCentring)
{
    // 100 x 31: the grid starts at column 11, row 4.
    Echo e({}, 100, 31);
    ASSERT_TRUE(e.pty.ok());
    ASSERT_TRUE(e.ready());
    e.pty.send("\x1b[<0;11;4M");
    e.pty.pump(30);
    e.pty.send("\x1b[<0;90;28M");
    e.pty.pump(30);
    for (const char* margin : {"\x1b[<0;10;4M", "\x1b[<0;11;3M", "\x1b[<0;91;10M", "\x1b[<0;50;29M",
                               "\x1b[<64;1;1M", "\x1b[<0;100;31M"}) {
        e.pty.send(margin);
        e.pty.pump(30);
    }
    e.pty.send("k");
    EXPECT_EQ(e.until("key 107"), (Lines{"mouse click 1 1", "mouse click 80 25", "key 107"}));

    // Too small: the request to enlarge stands, and a click on it is nothing.
    struct winsize ws {};
    ws.ws_col = 60;
    ws.ws_row = 20;
    ASSERT_EQ(ioctl(e.pty.master(), TIOCSWINSZ, &ws), 0);
    ASSERT_TRUE(e.pty.wait_for(
        [&] { return e.pty.output().find("It is now 60 x 20.") != std::string::npos; }));
    e.pty.send("\x1b[<0;30;10M");
    e.pty.pump(100);
    ws.ws_col = 80;
    ws.ws_row = 25;
    ASSERT_EQ(ioctl(e.pty.master(), TIOCSWINSZ, &ws), 0);
    e.pty.pump(100);
    e.pty.send("j");
    EXPECT_EQ(e.until("key 106"),
              (Lines{"mouse click 1 1", "mouse click 80 25", "key 107", "key 106"}));
    e.pty.send("q");
    EXPECT_NE(e.pty.wait_exit(), -1);
}

// The requests each terminal type gets: the SGR form where its description
// names it, the older form where it names only that, none without a mouse
// or with QUORVEX_MOUSE=0. Switched off again at the end, before the screen
// is given back.
TEST(TerminalMouse, AskedForAsTheTerminalOffersAndOffAtTheEnd)
{
    const struct {
        std::vector<std::string> env;
        std::string on, off;
    } cases[] = {
        {{"TERM=xterm-256color"}, SGR_ON, SGR_OFF},
        {{"TERM=xterm"}, SGR_ON, SGR_OFF},
        {{"TERM=screen-256color"}, "\x1b[?1000h", "\x1b[?1000l"},
        {{"TERM=linux"}, "\x1b[?1000h", "\x1b[?1000l"},
        {{"TERM=vt220"}, "", ""},
        {{"TERM=xterm-256color", "QUORVEX_MOUSE=0"}, "", ""},
        {{"TERM=xterm-256color", "QUORVEX_MOUSE=1"}, SGR_ON, SGR_OFF},
    };
    for (const char* writer : WRITERS)
        for (const auto& c : cases) {
            std::vector<std::string> env = c.env;
            env.push_back(writer);
            SCOPED_TRACE(testing::PrintToString(env));
            Echo e(env);
            ASSERT_TRUE(e.pty.ok());
            ASSERT_TRUE(e.ready());
            // Reports are taken only where they were asked for.
            e.pty.send("\x1b[<0;2;3M");
            e.pty.pump(30);
            e.pty.send("k");
            const Lines want =
                c.on.empty() ? Lines{"key 107"} : Lines{"mouse click 2 3", "key 107"};
            EXPECT_EQ(e.until("key 107"), want);
            e.pty.send("q");
            const int status = e.pty.wait_exit();
            ASSERT_TRUE(WIFEXITED(status)) << status;
            const std::string& out = e.pty.output();
            if (c.on.empty()) {
                EXPECT_EQ(out.find("\x1b[?100"), std::string::npos) << testing::PrintToString(out);
                continue;
            }
            const size_t on = out.find(c.on);
            const size_t off = out.rfind(c.off);
            const size_t leave = out.rfind("\x1b[?1049l");
            ASSERT_NE(on, std::string::npos) << testing::PrintToString(out);
            ASSERT_NE(off, std::string::npos) << testing::PrintToString(out);
            EXPECT_LT(on, off);
            EXPECT_LT(off, leave);
            EXPECT_EQ(out.find(c.on, on + 1), std::string::npos) << "asked for once";
        }
}

// A stop switches the reports off before the terminal is given back, and
// continuing switches them on again; a signal that ends the program, and its
// fatal exit, switch them off too.
TEST(TerminalMouse, OffBeforeStopOnAfterContinueOffOnSignals)
{
    for (const char* writer : WRITERS) {
        SCOPED_TRACE(writer);
        {
            Echo e({writer}, 80, 25, false);
            ASSERT_TRUE(e.pty.ok());
            ASSERT_TRUE(e.ready());
            const size_t before = e.pty.output().size();
            ASSERT_EQ(kill(e.pty.pid(), SIGTSTP), 0);
            ASSERT_TRUE(e.pty.wait_stopped());
            e.pty.pump(50);
            const std::string stop = e.pty.output().substr(before);
            const size_t off = stop.find(SGR_OFF);
            ASSERT_NE(off, std::string::npos) << testing::PrintToString(stop);
            EXPECT_LT(off, stop.find("\x1b[?1049l"));
            EXPECT_EQ(stop.find(SGR_ON), std::string::npos);
            const size_t stopped = e.pty.output().size();
            ASSERT_EQ(kill(e.pty.pid(), SIGCONT), 0);
            ASSERT_TRUE(e.pty.wait_for([&] {
                return e.pty.output().find("keyecho: press keys", stopped) != std::string::npos;
            }));
            EXPECT_NE(e.pty.output().find(SGR_ON, stopped), std::string::npos)
                << testing::PrintToString(e.pty.output().substr(stopped));
            e.pty.send("\x1b[<0;2;3M");
            EXPECT_EQ(e.until("mouse click 2 3"), Lines{"mouse click 2 3"});
            e.pty.send("q");
            ASSERT_NE(e.pty.wait_exit(), -1);
            EXPECT_NE(e.pty.output().find(SGR_OFF, stopped), std::string::npos);
        }
        for (const char* how : {"SIGTERM", "SIGHUP", "SIGSEGV", "fatal"}) {
            SCOPED_TRACE(how);
            Echo e({writer});
            ASSERT_TRUE(e.pty.ok());
            ASSERT_TRUE(e.ready());
            const size_t before = e.pty.output().size();
            const std::string h = how;
            if (h == "SIGTERM")
                kill(e.pty.pid(), SIGTERM);
            else if (h == "SIGHUP")
                kill(e.pty.pid(), SIGHUP);
            else
                e.pty.send(h == "SIGSEGV" ? "c" : "f");
            ASSERT_NE(e.pty.wait_exit(), -1);
            const std::string end = e.pty.output().substr(before);
            const size_t off = end.find(SGR_OFF);
            ASSERT_NE(off, std::string::npos) << testing::PrintToString(end);
            EXPECT_LT(off, end.find("\x1b[?1049l"));
        }
    }
}

} // namespace
