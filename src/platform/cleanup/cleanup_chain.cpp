// The chain of cleanups and the handler of the signals that end the program.
#include "platform/cleanup/cleanup_chain.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iterator>

namespace qv {

namespace {

// ---- state the handler reads (async-signal-safe access only) --------------
//
// Lock-free atomics, and the old dispositions, written once before the
// handlers are installed.

struct Link {
    std::atomic<CleanupFn> fn{nullptr};
    std::atomic<int> order{0};
};
constexpr int chain_capacity = 8;
Link g_chain[chain_capacity];
std::atomic<int> g_links{0};
static_assert(std::atomic<CleanupFn>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Every signal whose default action ends the program. The faults come first;
// the others are sent from outside (kill, a timer, a CPU limit) and stay
// ignored if they were.
const int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGABRT, SIGTRAP, SIGSYS,
                             SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                             SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR};
constexpr size_t FAULT_SIGNAL_COUNT = 7;
constexpr size_t FATAL_COUNT = std::size(FATAL_SIGNALS);
struct sigaction g_old_actions[FATAL_COUNT];
std::atomic<int> g_installed{0};

int index_of_fatal(int sig)
{
    for (size_t i = 0; i < FATAL_COUNT; ++i)
        if (FATAL_SIGNALS[i] == sig)
            return static_cast<int>(i);
    return -1;
}

extern "C" void on_fatal_signal(int sig, siginfo_t* info, void* context)
{
    cleanup_chain_run();
    // A handler that was there before ours (a sanitizer's, which reports the
    // fault) has its turn now; otherwise the default action, back in place,
    // ends the program as the signal would have.
    const int i = index_of_fatal(sig);
    if (i >= 0) {
        const struct sigaction& old = g_old_actions[i];
        if (old.sa_flags & SA_SIGINFO) {
            if (old.sa_sigaction != nullptr) {
                sigaction(sig, &old, nullptr);
                old.sa_sigaction(sig, info, context);
                return;
            }
        } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
            sigaction(sig, &old, nullptr);
            old.sa_handler(sig);
            return;
        }
    }
    // The default action, at once: this signal is the one the program ends
    // by, and the others held back meanwhile (a second kill, a hang-up) die
    // with it.
    signal(sig, SIG_DFL);
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, sig);
    sigprocmask(SIG_UNBLOCK, &self, nullptr);
    raise(sig);
}

} // namespace

void cleanup_chain_add(CleanupFn fn, CleanupOrder order)
{
    const int n = g_links.load();
    for (int i = 0; i < n; ++i)
        if (g_chain[i].fn.load() == fn)
            return;
    if (n >= chain_capacity)
        std::abort(); // more cleanups than the program has
    // The link is complete before the count shows it to a handler.
    g_chain[n].order.store(static_cast<int>(order));
    g_chain[n].fn.store(fn);
    g_links.store(n + 1);
    cleanup_chain_catch_fatal_signals();
}

void cleanup_chain_catch_fatal_signals()
{
    if (g_installed.exchange(1) != 0)
        return;
    for (size_t i = 0; i < FATAL_COUNT; ++i)
        sigaction(FATAL_SIGNALS[i], nullptr, &g_old_actions[i]);
    // While the handler runs, every other signal waits.
    for (size_t i = 0; i < FATAL_COUNT; ++i) {
        if (i >= FAULT_SIGNAL_COUNT && g_old_actions[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_sigaction = on_fatal_signal;
        sigfillset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
        sigaction(FATAL_SIGNALS[i], &sa, nullptr);
    }
}

void cleanup_chain_run()
{
    const int n = g_links.load();
    for (const CleanupOrder order : {CleanupOrder::first, CleanupOrder::last})
        for (int i = 0; i < n; ++i)
            if (g_chain[i].order.load() == static_cast<int>(order))
                if (const CleanupFn fn = g_chain[i].fn.load())
                    fn();
}

} // namespace qv
