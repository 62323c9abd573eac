/*
 * Runs a program in a detached tmux session and reads its screen back as a grid of characters and
 * colours. A session object owns a temporary directory with the socket of a tmux server of its
 * own. start() has to come first; after it keys, resizes and queries go through tmux(), where
 * run_with_timeout() runs one short-lived tmux client under a deadline. On the way back capture()
 * feeds parse_capture(), which gives cells(), then text(), which the wait functions poll. The
 * process helpers at the end read /proc and need no session.
 */
#include "e2e/tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

// The steady clock keeps deadlines right when the system time is changed during a test.
int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// What a VT100 shows for the characters of its alternate (line drawing) set.
const char* acs_glyph(char c)
{
    switch (c) {
    case 'j': return "┘";
    case 'k': return "┐";
    case 'l': return "┌";
    case 'm': return "└";
    case 'n': return "┼";
    case 'q': return "─";
    case 't': return "├";
    case 'u': return "┤";
    case 'v': return "┴";
    case 'w': return "┬";
    case 'x': return "│";
    case '~': return "·";
    case 'a': return "▒";
    case 'h': return "░";
    case '0': return "█";
    case '`': return "◆";
    case 'f': return "°";
    case 'g': return "±";
    case 'y': return "≤";
    case 'z': return "≥";
    case '{': return "π";
    case '|': return "≠";
    case '}': return "£";
    case '+': return "→";
    case ',': return "←";
    case '-': return "↑";
    case '.': return "↓";
    case 'o': return "⎺";
    case 'p': return "⎻";
    case 'r': return "⎼";
    case 's': return "⎽";
    // Null tells parse_capture() to keep the character as it is.
    default: return nullptr;
    }
}

// The attributes in force while a capture is read. Defaults stay -1 here and become real colours
// in make_cell().
struct SgrState {
    int fg = -1; // -1: the terminal's default
    int bg = -1;
    bool bold = false;
    bool reverse = false;
};

// Applies the parameters of one SGR sequence in order. "1;38;5;12" is split into 1, 38, 5, 12:
// bold is set, then foreground 12. Unknown numbers change nothing.
void apply_sgr(SgrState& s, const std::string& params)
{
    std::vector<int> p;
    int v = 0;
    bool any = false;
    for (char c : params) {
        if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            any = true;
        } else if (c == ';' || c == ':') {
            p.push_back(any ? v : 0);
            v = 0;
            any = false;
        }
    }
    // The last number has no separator after it. An empty parameter list ends up as a single 0, so
    // a bare ESC [ m resets everything.
    p.push_back(any ? v : 0);
    for (size_t i = 0; i < p.size(); ++i) {
        const int n = p[i];
        if (n == 0)
            s = SgrState{};
        else if (n == 1)
            s.bold = true;
        else if (n == 22)
            s.bold = false;
        else if (n == 7)
            s.reverse = true;
        else if (n == 27)
            s.reverse = false;
        else if (n >= 30 && n <= 37)
            s.fg = n - 30;
        else if (n == 39)
            s.fg = -1;
        else if (n >= 40 && n <= 47)
            s.bg = n - 40;
        else if (n == 49)
            s.bg = -1;
        else if (n >= 90 && n <= 97)
            s.fg = n - 90 + 8;
        else if (n >= 100 && n <= 107)
            s.bg = n - 100 + 8;
        else if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (n == 38 ? s.fg : s.bg) = p[i + 2];
            // Step over the 5 and the colour index; otherwise an index of 7 would be taken for
            // reverse video.
            i += 2;
        } else if ((n == 38 || n == 48) && i + 4 < p.size() && p[i + 1] == 2) {
            (n == 38 ? s.fg : s.bg) = 1000; // direct colour: never expected
            // Step over the 2 and the three colour components. The value 1000 lies outside the
            // 256-colour palette, so it equals no indexed colour.
            i += 4;
        }
    }
}

// Turns the state into the colours seen: the defaults are 7 on 0, and bold lifts a foreground
// below 8 to its bright twin. This comes before the reverse swap, so bold default text is 15 on 0,
// and with reverse 0 on 15.
TermCell make_cell(const SgrState& s, std::string ch)
{
    TermCell c;
    c.ch = std::move(ch);
    int fg = s.fg < 0 ? 7 : s.fg;
    const int bg = s.bg < 0 ? 0 : s.bg;
    if (s.bold && fg < 8)
        fg += 8;
    c.fg = s.reverse ? bg : fg;
    c.bg = s.reverse ? fg : bg;
    return c;
}

} // namespace

// Makes one shell word of any text. A quote inside closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& word)
{
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs argv, which must not be empty, with no input and collects its standard output. Returns the
// exit status, 127 if the program could not be executed, or -1 for a failed pipe or fork, a
// timeout or death by a signal. One deadline covers both reading the output and waiting for the
// exit.
int run_with_timeout(const std::vector<std::string>& argv, int timeout_ms, std::string* out)
{
    if (out)
        out->clear();
    int fds[2];
    // Close-on-exec drops the child's spare pipe ends, while the copy made by dup2 stays open as
    // its standard output.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    // The child leads a process group of its own, so that a timeout can kill its descendants too.
    // Parent and child both call setpgid, so the group is set whichever of them runs first.
    if (pid == 0) {
        ::setpgid(0, 0);
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            ::dup2(devnull, 0);
        ::dup2(fds[1], 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    ::close(fds[1]);
    const int64_t deadline = now_ms() + timeout_ms;
    bool open = true;
    bool timed_out = false;
    while (open) {
        // Worked out anew on each turn, so interrupted or partial reads do not extend the
        // deadline.
        const int64_t left = deadline - now_ms();
        if (left <= 0) {
            timed_out = true;
            break;
        }
        pollfd pfd{fds[0], POLLIN, 0};
        const int r = ::poll(&pfd, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        // After a poll timeout the check at the top of the loop finds no time left and sets
        // timed_out.
        if (r <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            if (out)
                out->append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            open = false;
        }
    }
    ::close(fds[0]);
    int status = 0;
    // Closed output does not mean that the child has exited, so its end is polled for until the
    // same deadline. After a kill the blocking waitpid reaps it and leaves no zombie.
    while (true) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0)
            return -1;
        if (timed_out || now_ms() > deadline) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        sleep_ms(2);
    }
    // The child had already exited, but its output did not reach its end in time, for instance
    // because a descendant still held the pipe. That counts as a timeout as well.
    if (timed_out)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool tmux_available()
{
    std::string out;
    // rfind with position 0 tests only whether the output begins with "tmux".
    return run_with_timeout({"tmux", "-V"}, 5000, &out) == 0 && out.rfind("tmux", 0) == 0;
}

// Turns a capture into exactly rows lines of cols cells. Colours and the character set carry over
// from one line to the next, because neither is reset at a newline.
std::vector<TermRow> parse_capture(const std::string& capture, int cols, int rows)
{
    std::vector<TermRow> screen;
    SgrState s;
    bool acs = false;
    TermRow row;
    // Fills a short line with default blanks marked as not known, since the capture said nothing
    // about them, and cuts a long one.
    auto end_row = [&]() {
        while (static_cast<int>(row.size()) < cols) {
            row.push_back(make_cell(SgrState{}, " "));
            row.back().known = false;
        }
        row.resize(static_cast<size_t>(cols));
        screen.push_back(row);
        row.clear();
    };
    for (size_t i = 0; i < capture.size();) {
        const unsigned char c = static_cast<unsigned char>(capture[i]);
        if (c == '\n') {
            end_row();
            ++i;
        } else if (c == 0x0e || c == 0x0f) {
            // Shift Out switches line drawing on, Shift In switches it off.
            acs = c == 0x0e;
            ++i;
        } else if (c == 0x1b) {
            // ESC [ params final; only SGR matters, the rest is skipped.
            size_t j = i + 1;
            if (j < capture.size() && capture[j] == '[') {
                ++j;
                const size_t start = j;
                while (j < capture.size() && !(capture[j] >= 0x40 && capture[j] <= 0x7e))
                    ++j;
                if (j < capture.size() && capture[j] == 'm')
                    apply_sgr(s, capture.substr(start, j - start));
                // j is at the final byte. In a sequence cut short it is at the end of the capture,
                // and the outer loop stops.
                i = j + 1;
            } else if (j < capture.size() && (capture[j] == '(' || capture[j] == ')')) {
                // ESC ( 0 selects line drawing and any other letter, such as B, ends it. ESC ) is
                // skipped without effect.
                if (capture[j] == '(' && j + 1 < capture.size())
                    acs = capture[j + 1] == '0';
                i = j + 2;
            } else {
                i = j + 1;
            }
        } else {
            // The UTF-8 lead byte gives the length, so a character of several bytes fills one
            // cell: "┌" starts with 0xe2 and takes three.
            size_t len = 1;
            if (c >= 0xf0)
                len = 4;
            else if (c >= 0xe0)
                len = 3;
            else if (c >= 0xc0)
                len = 2;
            std::string ch = capture.substr(i, len);
            if (acs && len == 1) {
                if (const char* g = acs_glyph(static_cast<char>(c)))
                    ch = g;
            }
            row.push_back(make_cell(s, ch));
            i += len;
        }
    }
    // A last line without a newline still counts as a row.
    if (!row.empty())
        end_row();
    while (static_cast<int>(screen.size()) < rows) {
        row.clear();
        end_row();
    }
    screen.resize(static_cast<size_t>(rows));
    return screen;
}

TmuxSession::TmuxSession()
{
    // mkdtemp writes the final name into this array. If it fails, dir_ stays empty and start()
    // refuses to run.
    char templ[] = "/tmp/qv-e2e-XXXXXX";
    if (::mkdtemp(templ))
        dir_ = templ;
    socket_ = dir_ + "/tmux.sock";
}

TmuxSession::~TmuxSession()
{
    // The server goes first, as its socket lies in the directory removed next. The error code
    // keeps remove_all from throwing out of the destructor.
    kill_server();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

bool TmuxSession::kill_server()
{
    if (!started_)
        return false;
    // Cleared before the call, so a second one, such as the destructor's after a test has killed
    // the server, does nothing and returns false.
    started_ = false;
    return tmux({"kill-server"}) == 0;
}

int TmuxSession::tmux(const std::vector<std::string>& args, std::string* out, int timeout_ms)
{
    // The socket of its own and the empty configuration keep the user's tmux server and settings
    // out of the tests; -u makes tmux use UTF-8.
    std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_with_timeout(argv, timeout_ms, out);
}

bool TmuxSession::start(const PaneOptions& options)
{
    if (dir_.empty())
        return false;
    options_ = options;
    // The program's environment is fixed here, whatever the test runner has.
    std::string cmd = "exec env TERM=" + shell_quote(options.term) +
                      " LANG=" + shell_quote(options.lang) + " LC_ALL=" + shell_quote(options.lang);
    // These follow TERM, LANG and LC_ALL, and env lets a later assignment win, so a test can
    // override them.
    for (const std::string& e : options.env) {
        cmd += ' ';
        cmd += shell_quote(e);
    }
    // The command is quoted as one word for sh -c. Because of the leading exec the pane's process
    // becomes this sh, so pane_pid() gives its pid, or the program's if the command itself starts
    // with exec.
    cmd += " sh -c ";
    cmd += shell_quote(options.command);
    // One client call carries several tmux commands, parted by ";" arguments. The options come
    // before new-session so that even a program that ends at once leaves its pane, last screen and
    // status behind; the empty format keeps tmux from writing its own notice on that screen.
    std::vector<std::string> args = {"start-server",
                                     ";",
                                     "set-option",
                                     "-g",
                                     "remain-on-exit",
                                     "on",
                                     ";",
                                     "set-option",
                                     "-g",
                                     "remain-on-exit-format",
                                     "",
                                     ";",
                                     "set-option",
                                     "-g",
                                     "history-limit",
                                     "0",
                                     ";",
                                     "new-session",
                                     "-d",
                                     "-s",
                                     "e2e",
                                     "-x",
                                     std::to_string(options.cols),
                                     "-y",
                                     std::to_string(options.rows)};
    if (!options.cwd.empty()) {
        args.push_back("-c");
        args.push_back(options.cwd);
    }
    args.push_back(cmd);
    if (!options.output_log.empty()) {
        // In the same command list, so the log starts before tmux has read
        // the program's first byte.
        args.insert(args.end(), {";", "pipe-pane", "-O", "-t", "e2e",
                                 "cat > " + shell_quote(options.output_log)});
    }
    std::string out;
    // Set before the call, so that a server left by a failed or timed-out start is still killed.
    started_ = true;
    return tmux(args, &out) == 0;
}

bool TmuxSession::send_bytes(const std::string& bytes)
{
    // With -H each argument is a byte in hexadecimal, so "\r" goes out as 0d and nothing is looked
    // up as a key name.
    std::vector<std::string> args = {"send-keys", "-t", "e2e", "-H"};
    for (unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", c);
        args.push_back(hex);
    }
    return tmux(args) == 0;
}

bool TmuxSession::send_named(const std::vector<std::string>& keys)
{
    // Without -H or -l tmux looks the words up as key names and sends what the pane's terminal
    // type calls for.
    std::vector<std::string> args = {"send-keys", "-t", "e2e"};
    args.insert(args.end(), keys.begin(), keys.end());
    return tmux(args) == 0;
}

bool TmuxSession::resize(int cols, int rows)
{
    // Success means only that tmux took the new size. The program redraws later, so wait for the
    // screen afterwards.
    return tmux({"resize-window", "-t", "e2e", "-x", std::to_string(cols), "-y",
                 std::to_string(rows)}) == 0;
}

std::string TmuxSession::capture(bool escapes)
{
    // -N keeps trailing spaces, which may carry a background colour; -e adds the SGR sequences
    // that parse_capture() reads.
    std::vector<std::string> args = {"capture-pane", "-p", "-N", "-t", "e2e"};
    if (escapes)
        args.push_back("-e");
    std::string out;
    tmux(args, &out);
    return out;
}

std::vector<TermRow> TmuxSession::cells()
{
    const int cols = std::atoi(format("#{pane_width}").c_str());
    const int rows = std::atoi(format("#{pane_height}").c_str());
    // A failed query reads as 0, and the size given to start() is used instead.
    return parse_capture(capture(true), cols > 0 ? cols : options_.cols,
                         rows > 0 ? rows : options_.rows);
}

std::string TmuxSession::text()
{
    std::string out;
    for (const TermRow& row : cells()) {
        std::string line;
        for (const TermCell& c : row)
            line += c.ch;
        // Trailing blanks go, but each row keeps its newline, so line numbers in the text match
        // screen rows.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

// Looks at least once, even with a timeout of 0, and tests the screen before the clock. last
// receives the screen of the final look, for use in failure messages.
bool TmuxSession::wait_for(const std::function<bool(const std::string&)>& pred, int timeout_ms,
                           std::string* last)
{
    const int64_t deadline = now_ms() + timeout_ms;
    while (true) {
        const std::string t = text();
        if (last)
            *last = t;
        if (pred(t))
            return true;
        if (now_ms() > deadline)
            return false;
        sleep_ms(15);
    }
}

bool TmuxSession::wait_for_text(const std::string& needle, int timeout_ms)
{
    // Rows are joined by newlines, so a phrase that wraps onto the next row is not found.
    return wait_for([&](const std::string& t) { return t.find(needle) != std::string::npos; },
                    timeout_ms);
}

// Waits until the screen has stayed the same for quiet_ms. Captures with escapes are compared, so
// a change of colour alone restarts the quiet time. The text is returned after a timeout too, with
// no sign that the screen was still changing.
std::string TmuxSession::settle(int quiet_ms, int timeout_ms)
{
    const int64_t deadline = now_ms() + timeout_ms;
    std::string last = capture(true);
    int64_t since = now_ms();
    while (now_ms() < deadline) {
        sleep_ms(15);
        const std::string t = capture(true);
        if (t != last) {
            last = t;
            since = now_ms();
        } else if (now_ms() - since >= quiet_ms) {
            break;
        }
    }
    return text();
}

std::string TmuxSession::format(const std::string& fmt)
{
    // Stays empty if tmux fails, so pane_pid() then gives 0 and pane_dead() gives false.
    std::string out;
    tmux({"display-message", "-p", "-t", "e2e", fmt}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

int TmuxSession::pane_pid()
{
    return std::atoi(format("#{pane_pid}").c_str());
}

bool TmuxSession::pane_dead()
{
    return format("#{pane_dead}") == "1";
}

bool TmuxSession::wait_dead(int timeout_ms)
{
    // Relies on remain-on-exit from start(), which keeps the dead pane to be asked about. If the
    // server is gone, this waits out the whole timeout.
    const int64_t deadline = now_ms() + timeout_ms;
    while (!pane_dead()) {
        if (now_ms() > deadline)
            return false;
        sleep_ms(20);
    }
    return true;
}

namespace {

// Fields of /proc/pid/stat after the command name: state, parent.
bool read_stat(int pid, char* state, int* ppid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    char buf[512];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The command name stands in parentheses and may hold spaces or a ")" itself, so the last one
    // is searched for: "42 (a) b) S 7" gives state S and parent 7.
    const char* close = std::strrchr(buf, ')');
    return close && std::sscanf(close + 1, " %c %d", state, ppid) == 2;
}

} // namespace

std::vector<int> child_pids(int pid)
{
    // Direct children only. A process that ends between the listing and the read fails read_stat()
    // and is passed over; an unreadable /proc gives an empty list.
    std::vector<int> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (read_stat(std::atoi(name.c_str()), &state, &ppid) && ppid == pid)
            out.push_back(std::atoi(name.c_str()));
    }
    return out;
}

bool process_alive(int pid)
{
    char state = 0;
    int ppid = 0;
    // A zombie counts as ended although its /proc entry stays until its parent reaps it. The pid
    // check makes the 0 of a failed pane_pid() read as not alive.
    return pid > 0 && read_stat(pid, &state, &ppid) && state != 'Z' && state != 'X';
}
