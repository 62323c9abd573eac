// The real program on a pseudo-terminal of our own: what it writes is counted
// byte by byte and timed, keys are written as a terminal would send them.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

int64_t NOW_NS();

struct Answer {
    std::string bytes;
    int64_t first_ns = 0;   // arrival of the first byte (0: none came)
    int64_t last_ns = 0;    // arrival of the last byte
};

class PtyProgram {
public:
    PtyProgram() = default;
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    // Starts the program in cwd on a cols x rows terminal with TERM and a
    // locale. started_ns is taken just before the fork.
    // env: more NAME=value settings.
    bool start(const std::string& program, const std::string& cwd, const std::string& term,
               const std::string& lang, int cols = 80, int rows = 25,
               const std::vector<std::string>& env = {});

    // Writes bytes to the terminal; returns the time they were written.
    int64_t send(const std::string& bytes);
    // Reads what arrives until nothing has come for quiet_ms (or timeout_ms
    // passed without any byte).
    Answer read_answer(int quiet_ms, int timeout_ms);
    // Reads until what arrived in this call contains needle, then until quiet.
    Answer read_until(const std::string& needle, int quiet_ms, int timeout_ms);

    // CPU time the program has used so far, in nanoseconds (scheduler clock).
    int64_t cpu_ns() const;
    // Peak resident memory of the program so far in kB (VmHWM, which unlike
    // the rusage figure does not count what the process held before exec).
    long peak_rss_kb() const;
    // Waits for the end (killing it after timeout_ms); fills usage.
    bool wait_exit(int timeout_ms, rusage* usage, int* status);

    pid_t pid() const { return pid_; }
    int64_t started_ns() const { return started_ns_; }
    // Everything read so far.
    const std::string& output() const { return all_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int64_t started_ns_ = 0;
    std::string all_;
};

double MEDIAN(std::vector<double> v);
