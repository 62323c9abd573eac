/*
 * Runs a program on a pseudo-terminal and measures it from the terminal's side. start forks it and
 * keeps the process id and the master descriptor that the other calls work on, so it has to come
 * first and succeed. A measurement is a send followed by read_until or read_answer, whose times
 * share the monotonic clock of NOW_NS and can be subtracted. cpu_ns and peak_rss_kb look the
 * process up in /proc, so they belong before wait_exit, which reaps it and forgets its id.
 */
#include "pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

int64_t NOW_NS()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

PtyProgram::~PtyProgram()
{
    // A program still running is killed and reaped, so no zombie is left; after wait_exit pid_ is
    // -1 and this is skipped.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0)
        ::close(fd_);
}

bool PtyProgram::start(const std::string& program, const std::string& cwd,
                       const std::string& term, const std::string& lang, int cols, int rows,
                       const std::vector<std::string>& env)
{
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    started_ns_ = NOW_NS();
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0)
        return false;
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::setenv("TERM", term.c_str(), 1);
        ::setenv("LANG", lang.c_str(), 1);
        ::setenv("LC_ALL", lang.c_str(), 1);
        ::unsetenv("ESCDELAY");
        ::unsetenv("NO_COLOR");
        // putenv keeps the pointer instead of copying, which holds because execl follows while env
        // is alive. Coming last, an entry can replace TERM or the locale.
        for (const std::string& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = pid;
    // The master is made non-blocking because wait_exit drains it until a read finds nothing and
    // must then get on to its deadline.
    fd_ = master;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return true;
}

int64_t PtyProgram::send(const std::string& bytes)
{
    // Taken before the first write, so a latency counted from it includes the write itself.
    const int64_t t = NOW_NS();
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            break;
    }
    return t;
}

Answer PtyProgram::read_until(const std::string& needle, int quiet_ms, int timeout_ms)
{
    Answer a;
    const int64_t deadline = NOW_NS() + static_cast<int64_t>(timeout_ms) * 1000000;
    bool found = needle.empty();
    while (true) {
        const int64_t now = NOW_NS();
        int wait_ms;
        // Until the needle and a first byte have come, the timeout counts; after that just the
        // quiet time does. An empty needle counts as found but still waits for a byte.
        if (!found || a.first_ns == 0) {
            if (now >= deadline)
                break;
            // Rounded up: with 0.4 ms left, poll gets 1 ms, where 0 would make the loop spin.
            wait_ms = static_cast<int>((deadline - now) / 1000000) + 1;
        } else {
            const int64_t quiet_end = a.last_ns + static_cast<int64_t>(quiet_ms) * 1000000;
            if (now >= quiet_end)
                break;
            wait_ms = static_cast<int>((quiet_end - now) / 1000000) + 1;
        }
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, wait_ms);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        char buf[65536];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            break;   // the program has gone
        }
        const int64_t t = NOW_NS();
        if (a.first_ns == 0)
            a.first_ns = t;
        a.last_ns = t;
        a.bytes.append(buf, static_cast<size_t>(n));
        all_.append(buf, static_cast<size_t>(n));
        // The search covers the whole answer so far, so a needle split between two reads is found.
        if (!found && a.bytes.find(needle) != std::string::npos)
            found = true;
    }
    return a;
}

Answer PtyProgram::read_answer(int quiet_ms, int timeout_ms)
{
    return read_until("", quiet_ms, timeout_ms);
}

int64_t PtyProgram::cpu_ns() const
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid_));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    long long ns = -1;
    if (std::fscanf(f, "%lld", &ns) != 1)
        ns = -1;
    std::fclose(f);
    return ns;
}

long PtyProgram::peak_rss_kb() const
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid_));
    FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld", &kb) == 1)
            break;
    std::fclose(f);
    return kb;
}

bool PtyProgram::wait_exit(int timeout_ms, rusage* usage, int* status)
{
    const int64_t deadline = NOW_NS() + static_cast<int64_t>(timeout_ms) * 1000000;
    int st = 0;
    bool ended = false;
    while (true) {
        // Keep the terminal drained so the program never blocks writing.
        char buf[4096];
        while (::read(fd_, buf, sizeof buf) > 0) {
        }
        const pid_t r = ::wait4(pid_, &st, WNOHANG, usage);
        if (r == pid_) {
            ended = true;
            break;
        }
        if (NOW_NS() > deadline) {
            ::kill(pid_, SIGKILL);
            ::wait4(pid_, &st, 0, usage);
            break;
        }
        ::usleep(2000);
    }
    // The process is reaped on both ways out, and its id may be reused, so the destructor must not
    // kill it.
    pid_ = -1;
    if (status)
        *status = st;
    return ended;
}

double MEDIAN(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // An even count takes the mean of the middle two: 1, 2, 3, 4 gives 2.5.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
