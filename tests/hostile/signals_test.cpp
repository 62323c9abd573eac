// Signals while editing: the real program in a pseudo-terminal, with unsaved
// changes (in the mode editor, and with a file name half typed into "Save
// To"), is sent a signal that ends it: SIGTERM or SIGHUP, and also the less
// usual ones a timer, a script or a limit may send. It must end, give the
// terminal its line modes back, and leave every file of the directory exactly
// as it was: no file the user did not save is written, created or removed.
// And a file size limit (ulimit -f) must not end it at all: a save that runs
// into the limit is reported like any failed write.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <dirent.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/console_fixture.h"
#include "support/pty_process.h"
#include "support/vt_screen.h"

using namespace qv;

namespace fs = std::filesystem;

namespace {

std::string program()
{
    return std::string(QV_BINARY_DIR) + "/quorvex";
}

std::map<std::string, std::string> snapshot(const TempDir& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path()))
        out[e.path().filename().string()] = dir.read_file(e.path().filename().string());
    return out;
}

// A configuration, its backup, the options and the colours.
void seed(const TempDir& dir)
{
    dir.write_file("REPEAT.CFG", std::string(4096, '\x02'));
    dir.write_file("REPEAT.BAK", std::string(4096, '\x01'));
    dir.write_file("OPTIONS.DEF",
                   std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12));
    dir.write_file(
        "COLOR.DEF",
        std::string("\x07\x00\x00\x00\x0f\x00\x00\x00\x03\x00\x00\x00\x00\x00\x0f\x00", 16));
}

struct Where {
    const char* what;
    const char* keys;     // typed after the Options menu is up
    const char* wait_for; // text on the screen once the keys are taken
};

const Where PLACES[] = {
    {"mode_editor", "EE03", "Press 'F1'"},
    {"save_to_name", "EE03\x1b\x1b\x1bSSnewna", "Please enter the filename"},
};

// Drives a program in a pseudo-terminal of its own (the test support's
// driver), key by key as typed.
class PtyDriver {
protected:
    // Starts the program as TERM=xterm with more environment settings.
    bool start(const std::string& path, std::vector<std::string> env = {},
               std::function<void()> before_exec = nullptr)
    {
        PtyOptions o;
        o.env = {"TERM=xterm"};
        o.env.insert(o.env.end(), env.begin(), env.end());
        o.before_exec = std::move(before_exec);
        return pty.start({path}, o);
    }
    // Reads what the program writes until text shows on the screen (or the
    // deadline). The screen is the output replayed in the VT model: a writer
    // may put the parts of a line on the screen in any order.
    bool wait_for(const std::string& text, int ms)
    {
        return pty.wait_for([&] { return screen_text().find(text) != std::string::npos; }, ms);
    }
    std::string screen_text() const
    {
        VtScreen vt(VtOptions{});
        vt.feed(pty.output());
        std::string rows;
        for (int r = 0; r < 25; ++r) {
            for (int c = 0; c < 80; ++c) {
                const VtCell& cell = vt.at(r, c);
                rows += cell.ch < 128 && !cell.acs ? static_cast<char>(cell.ch) : '?';
            }
            rows += '\n';
        }
        return rows;
    }
    // Reads what the program writes for ms milliseconds, so that it never
    // blocks on a full terminal.
    void drain(int ms) { pty.pump(ms); }
    // Waits up to 5 s for the program to end after a signal, reading what it
    // writes so that it never blocks on the terminal; its wait status.
    int end_after_signal()
    {
        int status = pty.wait_exit(5000);
        if (status == -1) {
            status = pty.kill_and_wait();
            ADD_FAILURE() << "the program did not end on the signal";
        }
        return status;
    }
    // The terminal has its line modes back.
    void expect_line_modes() const
    {
        termios t{};
        ASSERT_EQ(::tcgetattr(pty.master(), &t), 0);
        EXPECT_TRUE(t.c_lflag & ICANON);
        EXPECT_TRUE(t.c_lflag & ECHO);
    }
    // The end of what the program wrote, for a failure message.
    std::string last_output() const
    {
        const std::string& out = pty.output();
        return out.substr(out.size() > 1500 ? out.size() - 1500 : 0);
    }
    // Sends each step's keys, then waits for its text (nullptr: no wait);
    // false as soon as a text does not come.
    struct Step {
        const char* keys;
        const char* wait_for;
    };
    bool run_steps(std::initializer_list<Step> steps)
    {
        for (const Step& step : steps) {
            send(step.keys);
            if (step.wait_for && !wait_for(step.wait_for, 5000))
                return false;
        }
        return true;
    }
    void send(const std::string& bytes)
    {
        for (char c : bytes) {
            pty.send(std::string(1, c));
            // One key at a time, as typed; a lone Esc needs its pause to be
            // read as Esc rather than as the start of a sequence.
            drain(c == '\x1b' ? 300 : 60);
        }
    }

    PtyProcess pty;
};

class SignalTest : public ::testing::TestWithParam<std::tuple<int, Where>>, public PtyDriver {};

TEST_P(SignalTest, EndsWithTerminalRestoredAndNoFileTouched)
{
    if (::access(program().c_str(), X_OK) != 0)
        GTEST_SKIP() << "the program " << program() << " is not built";
    const auto [sig, where] = GetParam();
    TempDir dir;
    seed(dir);
    const auto before = snapshot(dir);

    ASSERT_TRUE(start(program()));
    bool started = wait_for("continue...", 5000);
    if (started) {
        send("\r");
        started = wait_for("Options Menu", 5000);
    }
    if (started) {
        send(where.keys);
        started = wait_for(where.wait_for, 5000);
    }
    EXPECT_TRUE(started) << "the program did not reach " << where.what << "; it wrote:\n"
                         << last_output();
    ::usleep(100000);
    ASSERT_EQ(::kill(pty.pid(), sig), 0);
    end_after_signal();
    // The line modes of the terminal are back.
    expect_line_modes();
    // Nothing in the directory changed: no save, no temporary file, no backup.
    EXPECT_EQ(snapshot(dir), before);
}

INSTANTIATE_TEST_SUITE_P(WhileEditing, SignalTest,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGHUP),
                                            ::testing::ValuesIn(PLACES)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Where>>& info) {
                             return std::string("SIG") + sigabbrev_np(std::get<0>(info.param)) +
                                    "_" + std::get<1>(info.param).what;
                         });

INSTANTIATE_TEST_SUITE_P(OtherEndingSignals, SignalTest,
                         ::testing::Combine(::testing::Values(SIGUSR1, SIGALRM, SIGPIPE, SIGXCPU),
                                            ::testing::Values(PLACES[0])),
                         [](const ::testing::TestParamInfo<std::tuple<int, Where>>& info) {
                             return std::string("SIG") + sigabbrev_np(std::get<0>(info.param)) +
                                    "_" + std::get<1>(info.param).what;
                         });

// Under a file size limit smaller than a configuration, "Replace" cannot
// write the file. The program must stay (a limit ends a program by default),
// report the failure, keep the previous file and leave no temporary file.
TEST_F(SignalTest, FileSizeLimitDuringASaveIsReportedNotFatal)
{
    if (::access(program().c_str(), X_OK) != 0)
        GTEST_SKIP() << "the program " << program() << " is not built";
    TempDir dir;
    dir.write_file("REPEAT.CFG", std::string(4096, '\x02'));
    const auto before = snapshot(dir);

    ASSERT_TRUE(start(program(), {}, [] {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }));
    const bool ok = run_steps({{"", "continue..."},
                               {"\r", "Options Menu"},
                               {"L", "REPEAT.CFG"},
                               {"\rSR", "Error saving configuration file"}});
    EXPECT_TRUE(ok) << "no error message; the program wrote:\n" << last_output();
    int status = 0;
    EXPECT_EQ(::waitpid(pty.pid(), &status, WNOHANG), 0) << "the program ended";
    pty.kill_and_wait();
    EXPECT_EQ(snapshot(dir), before);
}

// A signal while a save is running: the real program (built with the file
// layer's slow-disk hook, every fsync of a save waiting a few seconds) is sent
// the signal once the new content is being flushed. The save must leave no
// temporary file, and every file stays as it was: the configuration, its
// backup, the options and the colours. With O_TMPFILE the new content has no
// name until just before the rename, so even SIGKILL leaves nothing; without
// it (a named temporary file from the start) the handler removes it.
struct SaveSignalCase {
    const char* what;
    int sig;
    bool named_temp;
    const char* keys; // typed at the Options menu after one change
};
void PrintTo(const SaveSignalCase& c, std::ostream* os)
{
    *os << c.what;
}

class SignalDuringSaveTest : public ::testing::TestWithParam<SaveSignalCase>, public PtyDriver {
protected:
    // True once the program holds the save's temporary file: a hidden named
    // file in the directory, or an unnamed one among its open files.
    bool save_in_progress(const TempDir& dir, bool named) const
    {
        if (named) {
            for (const auto& e : fs::directory_iterator(dir.path()))
                if (e.path().filename().string().rfind(".REPEAT.CFG.", 0) == 0 ||
                    e.path().filename().string().rfind(".NEW.CFG.", 0) == 0)
                    return true;
            return false;
        }
        const std::string fds = "/proc/" + std::to_string(pty.pid()) + "/fd";
        DIR* d = ::opendir(fds.c_str());
        if (!d)
            return false;
        bool found = false;
        while (dirent* e = ::readdir(d)) {
            char target[4096];
            const ssize_t n =
                ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0)
                continue;
            const std::string t(target, static_cast<size_t>(n));
            if (t.rfind(dir.path(), 0) == 0 && t.find("(deleted)") != std::string::npos)
                found = true;
        }
        ::closedir(d);
        return found;
    }
};

TEST_P(SignalDuringSaveTest, NoTemporaryFileLeftAndEveryFileAsBefore)
{
    const SaveSignalCase& c = GetParam();
    const std::string prog = QV_SLOW_SAVE_BIN;
    if (::access(prog.c_str(), X_OK) != 0)
        GTEST_SKIP() << "the program " << prog << " is not built";
    TempDir dir;
    seed(dir);
    const auto before = snapshot(dir);

    ASSERT_TRUE(start(prog, {"QV_SLOW_SYNC_MS=5000",
                             std::string("QV_NAMED_TEMP=") + (c.named_temp ? "1" : "0")}));
    const bool ok = run_steps({{"", "continue..."},
                               {"\r", "Options Menu"},
                               {"L", "REPEAT.CFG"},
                               {"\rEE03", "Press 'F1'"},
                               {"\x1b\x1b\x1b", "Options Menu"},
                               {c.keys, nullptr}});
    EXPECT_TRUE(ok) << "the program did not reach the save; it wrote:\n" << last_output();
    bool in_save = false;
    for (int i = 0; i < 300 && !in_save; ++i) {
        in_save = save_in_progress(dir, c.named_temp);
        if (!in_save)
            drain(10);
    }
    EXPECT_TRUE(in_save) << "no save in progress";
    ASSERT_EQ(::kill(pty.pid(), c.sig), 0);
    const int status = end_after_signal();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig);
    if (c.sig != SIGKILL)
        expect_line_modes();
    EXPECT_EQ(snapshot(dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    SlowedSave, SignalDuringSaveTest,
    ::testing::Values(SaveSignalCase{"SIGTERM_replace_unnamed", SIGTERM, false, "SR"},
                      SaveSignalCase{"SIGTERM_replace_named", SIGTERM, true, "SR"},
                      SaveSignalCase{"SIGHUP_replace_unnamed", SIGHUP, false, "SR"},
                      SaveSignalCase{"SIGHUP_replace_named", SIGHUP, true, "SR"},
                      SaveSignalCase{"SIGKILL_replace_unnamed", SIGKILL, false, "SR"},
                      SaveSignalCase{"SIGTERM_backup_named", SIGTERM, true, "SB"},
                      SaveSignalCase{"SIGHUP_backup_unnamed", SIGHUP, false, "SB"},
                      SaveSignalCase{"SIGKILL_backup_unnamed", SIGKILL, false, "SB"},
                      SaveSignalCase{"SIGTERM_save_to_named", SIGTERM, true, "SSnew\r"},
                      SaveSignalCase{"SIGKILL_save_to_unnamed", SIGKILL, false, "SSnew\r"}),
    [](const ::testing::TestParamInfo<SaveSignalCase>& info) {
        return std::string(info.param.what);
    });

} // namespace
