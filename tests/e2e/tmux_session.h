// A real terminal for end-to-end tests: the program runs in a tmux pane of a
// chosen size, TERM and locale; keys are typed as the bytes a terminal sends,
// and the screen is read back from tmux's own emulator. Every tmux call has a
// deadline, the server lives on a private socket in a temporary directory, and
// the destructor kills it, so a test never hangs and never touches a user's
// tmux.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs argv (no shell), feeding nothing on standard input, and collects its
// standard output. Kills it when it is still running after timeout_ms.
// Returns the exit status, or -1 on timeout or when it could not start.
int run_with_timeout(const std::vector<std::string>& argv, int timeout_ms, std::string* out);

// Is a usable tmux on PATH?
bool tmux_available();

// One cell as tmux shows it: the character (UTF-8), and its colours as 0..15
// in the terminal's (ANSI) numbering, defaults already resolved to light grey
// on black, bold folded into the bright colours and reverse video applied.
struct TermCell {
    std::string ch = " ";
    int fg = 7;
    int bg = 0;
    // capture-pane leaves out cells that were only cleared, whatever their
    // background; those come back as blanks whose colours are not known.
    bool known = true;
    bool operator==(const TermCell&) const = default;
};
using TermRow = std::vector<TermCell>;

// Parses the lines of capture-pane -e into rows of cols cells. Characters in
// the alternate character set (between SO and SI) are given as the line
// drawing characters a VT100 shows for them.
std::vector<TermRow> parse_capture(const std::string& capture, int cols, int rows);

struct PaneOptions {
    int cols = 80;
    int rows = 25;
    std::string term = "screen-256color";
    std::string lang = "C.UTF-8"; // LANG and LC_ALL of the program
    std::string cwd;              // working directory of the program
    std::string command;          // shell command line run in the pane
    std::vector<std::string> env; // extra NAME=value settings
    std::string output_log;       // if set, every byte the program writes goes here
};

class TmuxSession {
public:
    TmuxSession();
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Starts the server and one detached session running the command. The
    // pane stays after the program has ended, so its last screen, exit status
    // and terminal modes can still be read.
    bool start(const PaneOptions& options);

    // Types raw bytes (send-keys -H), or tmux key names such as "Up", "F1".
    bool send_bytes(const std::string& bytes);
    bool send_named(const std::vector<std::string>& keys);
    bool resize(int cols, int rows);

    // The pane as plain text (one line per row, trailing blanks removed, the
    // alternate character set drawn as line characters) or as cells.
    std::string text();
    std::vector<TermRow> cells();
    // The raw capture-pane output (with -e when escapes).
    std::string capture(bool escapes);

    // Polls the screen text until pred holds, up to timeout_ms; returns the
    // last text seen and whether pred held.
    bool wait_for(const std::function<bool(const std::string&)>& pred, int timeout_ms,
                  std::string* last = nullptr);
    bool wait_for_text(const std::string& needle, int timeout_ms);
    // Waits until the screen has not changed for quiet_ms (at most timeout_ms)
    // and returns it.
    std::string settle(int quiet_ms = 150, int timeout_ms = 5000);

    // A tmux format of the pane, e.g. "#{pane_dead}".
    std::string format(const std::string& fmt);
    int pane_pid();
    bool pane_dead();
    // Waits until the pane's program has ended.
    bool wait_dead(int timeout_ms);

    // Ends the server, and with it the pane's terminal.
    bool kill_server();

    // Any tmux command against this server; returns its output.
    int tmux(const std::vector<std::string>& args, std::string* out = nullptr,
             int timeout_ms = 5000);

    const std::string& dir() const { return dir_; }
    const PaneOptions& options() const { return options_; }

private:
    std::string dir_;
    std::string socket_;
    PaneOptions options_;
    bool started_ = false;
};

// Processes whose parent is pid.
std::vector<int> child_pids(int pid);
// Is there a process pid that has not ended (a zombie counts as ended)?
bool process_alive(int pid);

// Single-quotes a word for sh.
std::string shell_quote(const std::string& word);
