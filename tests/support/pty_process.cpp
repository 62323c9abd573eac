/*
 * Runs a program on a pseudo-terminal and talks to it from the master side. start() has to succeed
 * before the other calls make sense. The sending and waiting calls also read, because a program
 * whose output nobody takes would block on a full terminal. Reads go through read_some(), which
 * appends to output_. exited_ records that the child has been reaped, so that its pid, which the
 * system may use again, is not signalled later.
 */
#include "support/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qv {

int64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

namespace {

constexpr int64_t MS = 1000000;

// Milliseconds from now until deadline (ns), at least 0.
int ms_until(int64_t deadline)
{
    const int64_t left = deadline - now_ns();
    // Rounded up, so that 1,200,000 ns gives 2 and a last fraction of a millisecond gives 1; a 0
    // would make callers poll without sleeping or give up early.
    return left > 0 ? static_cast<int>((left + MS - 1) / MS) : 0;
}

} // namespace

PtyProcess::~PtyProcess()
{
    if (pid_ > 0 && !exited_)
        kill_and_wait();
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

bool PtyProcess::start(const std::vector<std::string>& argv, const PtyOptions& options)
{
    // pid_ stays set after the program ends, so one object starts one program.
    if (argv.empty() || pid_ > 0)
        return false;
    winsize ws{};
    ws.ws_col = options.cols;
    ws.ws_row = options.rows;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
        return false;
    ::tcgetattr(slave_, &before_);
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which outlive the call; execv() wants the list
    // closed by a null pointer.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    started_ns_ = now_ns();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (options.own_session) {
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
        } else {
            ::setpgid(0, 0);
        }
        ::dup2(slave_, 0);
        ::dup2(slave_, 1);
        ::dup2(slave_, 2);
        ::close(master_);
        ::close(slave_);
        // _exit() leaves the child without running the parent's exit handlers or flushing its
        // copied stdio buffers. The codes 126 for the directory and 127 for a failed exec reach
        // the caller in the wait status.
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0)
            ::_exit(126);
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
            ::signal(sig, SIG_DFL);
        rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::unsetenv("ESCDELAY");
        for (const std::string& e : options.env) {
            // Split at the first '=', so "A=b=c" sets A to "b=c".
            const size_t eq = e.find('=');
            if (eq == std::string::npos)
                ::unsetenv(e.c_str());
            else
                ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        // Runs after the defaults and the environment settings, so it can override them.
        if (options.before_exec)
            options.before_exec();
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // The master becomes non-blocking, so that a full or empty terminal gives EAGAIN instead of
    // hanging the caller. The slave stays open here too, because raw() reads the modes through it.
    pid_ = child;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

bool PtyProcess::raw() const
{
    termios now{};
    return ::tcgetattr(slave_, &now) == 0 && !(now.c_lflag & (ICANON | ECHO)) &&
           now.c_cc[VINTR] == _POSIX_VDISABLE && now.c_cc[VQUIT] == _POSIX_VDISABLE;
}

int64_t PtyProcess::send(const std::string& bytes)
{
    // Taken before the first write, so time spent waiting on a full terminal counts towards the
    // answer.
    const int64_t t = now_ns();
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            break;
        else if (n < 0 && errno == EAGAIN)
            pump(1); // the terminal is full: read what the program wrote
    }
    return t;
}

long PtyProcess::read_some(Answer* answer)
{
    char buf[65536];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    // Errors other than EAGAIN and EINTR are folded into 0, the same result as an end of file.
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? -1 : 0;
    if (n > 0) {
        output_.append(buf, static_cast<size_t>(n));
        if (answer) {
            const int64_t t = now_ns();
            if (answer->first_ns == 0)
                answer->first_ns = t;
            answer->last_ns = t;
            answer->bytes.append(buf, static_cast<size_t>(n));
        }
    }
    return n;
}

void PtyProcess::pump(int ms)
{
    const int64_t deadline = now_ns() + ms * MS;
    for (;;) {
        // Computed before the poll, so the last round polls without waiting and still takes output
        // that is already there; pump(0) makes just that round.
        const int left = ms_until(deadline);
        pollfd p{master_, POLLIN, 0};
        const int r = ::poll(&p, 1, left);
        if (r > 0) {
            // The end of the program shows as an error or an end of file
            // again and again: do not spin on it.
            if (read_some(nullptr) <= 0 && left > 0)
                ::usleep(5000);
        }
        if (left == 0)
            return;
    }
}

bool PtyProcess::wait_for_text(const std::string& text, size_t from, int ms)
{
    const int64_t deadline = now_ns() + ms * MS;
    for (;;) {
        // The output is searched again from the same place each round, since the text may arrive
        // split over two reads.
        if (output_.find(text, std::min(from, output_.size())) != std::string::npos)
            return true;
        if (ms_until(deadline) == 0)
            return false;
        pump(std::min(ms_until(deadline), 20));
    }
}

bool PtyProcess::wait_for(const std::function<bool()>& cond, int timeout_ms)
{
    const int64_t deadline = now_ns() + timeout_ms * MS;
    while (now_ns() < deadline) {
        if (cond())
            return true;
        pump(10);
    }
    // Tested once more after the deadline, so output from the last pump counts and a timeout of 0
    // still gives one test.
    return cond();
}

Answer PtyProcess::read_until(const std::string& needle, int quiet_ms, int timeout_ms)
{
    Answer a;
    const int64_t deadline = now_ns() + timeout_ms * MS;
    bool found = needle.empty();
    for (;;) {
        int wait_ms;
        // timeout_ms limits the wait for the needle and a first byte. After that only silence ends
        // the call: with quiet_ms 50 and timeout_ms 1000, a last byte at 990 ms ends it at about
        // 1040 ms.
        if (!found || a.first_ns == 0) {
            if (now_ns() >= deadline)
                break;
            wait_ms = ms_until(deadline) + 1;
        } else {
            const int64_t quiet_end = a.last_ns + quiet_ms * MS;
            if (now_ns() >= quiet_end)
                break;
            wait_ms = ms_until(quiet_end) + 1;
        }
        pollfd p{master_, POLLIN, 0};
        const int r = ::poll(&p, 1, wait_ms);
        if (r <= 0)
            continue;
        const long n = read_some(&a);
        if (n == 0)
            break; // the program has gone
        if (!found && a.bytes.find(needle) != std::string::npos)
            found = true;
    }
    return a;
}

int PtyProcess::wait_exit(int timeout_ms, rusage* usage)
{
    const int64_t deadline = now_ns() + timeout_ms * MS;
    for (;;) {
        int status = 0;
        const pid_t r = ::wait4(pid_, &status, WNOHANG, usage);
        if (r == pid_) {
            exited_ = true;
            // Collects what the program wrote just before it ended.
            pump(50);
            // The status is in the form wait4() gives: an exit code of 3 is 768 here, and
            // WEXITSTATUS() turns it back into 3.
            return status;
        }
        if (now_ns() >= deadline)
            return -1;
        pump(5);
    }
}

int PtyProcess::kill_and_wait(rusage* usage)
{
    int status = 0;
    if (pid_ <= 0 || exited_)
        return 0;
    ::kill(pid_, SIGKILL);
    ::kill(pid_, SIGCONT);
    ::wait4(pid_, &status, 0, usage);
    exited_ = true;
    return status;
}

bool PtyProcess::wait_stopped(int timeout_ms)
{
    const int64_t deadline = now_ns() + timeout_ms * MS;
    while (now_ns() < deadline) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG | WUNTRACED);
        if (r == pid_ && WIFSTOPPED(status))
            return true;
        // This waitpid() has reaped the ended program, so exited_ must be set here.
        if (r == pid_) {
            exited_ = true;
            return false;
        }
        pump(2);
    }
    return false;
}

int64_t PtyProcess::cpu_ns() const
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid_));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    long long ns = -1;
    // The first number in schedstat is the time spent on the CPU.
    if (std::fscanf(f, "%lld", &ns) != 1)
        ns = -1;
    std::fclose(f);
    return ns;
}

long PtyProcess::peak_rss_kb() const
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid_));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    // Stays -1 if no line matches, as sscanf() writes kb only when it has read a number.
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld", &kb) == 1)
            break;
    std::fclose(f);
    return kb;
}

} // namespace qv
