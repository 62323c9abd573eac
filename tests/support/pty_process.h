// A program on a pseudo-terminal of our own, for the terminal tests, the
// signal tests and the benchmarks: keys are written to the master side as a
// terminal sends them, and everything the program writes is kept, with the
// time of the first and last byte of each answer.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// The monotonic clock in nanoseconds.
int64_t now_ns();

struct PtyOptions {
    // Settings for the program's environment, applied in order after the
    // defaults: "NAME=value" sets, "NAME" alone removes.
    std::vector<std::string> env;
    unsigned short cols = 80, rows = 25;
    // The program leads a session of its own with the pseudo-terminal as its
    // controlling terminal (as under a terminal emulator). Without, it gets a
    // process group of its own in the caller's session, where a stop signal
    // really stops it: the kernel drops stop signals for an orphaned group,
    // and a session leader's group is one. So is the caller's own group when
    // the tests run as a session leader, under init or a container's first
    // process, or after the shell that started them has gone; the child's
    // group has the caller as its parent in the same session and another
    // group, and that keeps it from being orphaned.
    bool own_session = true;
    std::string cwd;                   // empty: the caller's
    std::function<void()> before_exec; // runs in the child (limits, signals)
};

// What arrived in one read: the bytes and when the first and last came.
struct Answer {
    std::string bytes;
    int64_t first_ns = 0; // 0: nothing came
    int64_t last_ns = 0;
};

class PtyProcess {
public:
    PtyProcess() = default;
    // A program still running is killed (and continued, if stopped) and reaped.
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    // Starts argv[0] with argv. The child gets SIGINT, SIGQUIT, SIGTERM and
    // SIGHUP at their defaults (a run started in the background has some
    // ignored, which the program would keep), no core files and ESCDELAY
    // unset. started_ns() is taken just before the fork.
    bool start(const std::vector<std::string>& argv, const PtyOptions& options = {});

    bool ok() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int master() const { return master_; }
    int slave() const { return slave_; }
    int64_t started_ns() const { return started_ns_; }
    // The terminal's modes as they were before the program started.
    const termios& before() const { return before_; }
    // Is the terminal in a raw mode (no line editing, no echo, no signal
    // keys but the suspend key)?
    bool raw() const;

    // Writes all of bytes; the time they were written.
    int64_t send(const std::string& bytes);
    // Reads what arrives for ms milliseconds.
    void pump(int ms);
    // Reads until the output from `from` on contains text, at most ms
    // milliseconds; whether it came.
    bool wait_for_text(const std::string& text, size_t from, int ms);
    // Pumps until cond holds or timeout_ms has passed.
    bool wait_for(const std::function<bool()>& cond, int timeout_ms = 5000);
    // Reads until what arrived in this call contains needle, then until
    // nothing has come for quiet_ms (or timeout_ms passed without it).
    Answer read_until(const std::string& needle, int quiet_ms, int timeout_ms);
    Answer read_answer(int quiet_ms, int timeout_ms)
    {
        return read_until("", quiet_ms, timeout_ms);
    }

    // Waits for the end, reading on so that the program never blocks on a
    // full terminal; the wait status, or -1 when it is still running after
    // timeout_ms. usage gets the program's resource use.
    int wait_exit(int timeout_ms = 5000, rusage* usage = nullptr);
    // Kills the program and reaps it; the wait status.
    int kill_and_wait(rusage* usage = nullptr);
    // Waits until the program has stopped (a stop signal took effect).
    bool wait_stopped(int timeout_ms = 5000);
    bool exited() const { return exited_; }

    // CPU time the program has used so far, in nanoseconds (the scheduler's
    // clock), -1 when it cannot be read.
    int64_t cpu_ns() const;
    // Peak resident memory so far in kB (VmHWM, which unlike the rusage
    // figure does not count what the process held before exec).
    long peak_rss_kb() const;

    // Everything read so far.
    const std::string& output() const { return output_; }

private:
    // One read of what is there, appended to the output; the bytes read,
    // 0 at the end, -1 when nothing was there.
    long read_some(Answer* answer);

    pid_t pid_ = -1;
    int master_ = -1, slave_ = -1;
    bool exited_ = false;
    int64_t started_ns_ = 0;
    termios before_{};
    std::string output_;
};

} // namespace qv
