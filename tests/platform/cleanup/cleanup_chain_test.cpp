// The cleanup chain: a signal that ends the program runs the first cleanups
// in the order they were added, then the last ones, each once, and the
// program then ends by that signal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/cleanup/cleanup_chain.h"

using namespace qv;

namespace {

int g_out = -1;

void mark(char c)
{
    const ssize_t ignored = write(g_out, &c, 1);
    (void)ignored;
}
void files()
{
    mark('F');
}
void more_files()
{
    mark('G');
}
void terminal()
{
    mark('T');
}

struct Ending {
    std::string marks;
    int status;
};

// In a child: the chain as given, then sig; what the cleanups wrote and how
// the child ended.
template <typename Setup> Ending end_by(int sig, Setup setup)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        g_out = fds[1];
        setup();
        raise(sig);
        _exit(0); // not reached: the signal ends the child
    }
    close(fds[1]);
    Ending e{};
    char buffer[16];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        e.marks.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(pid, &e.status, 0);
    return e;
}

} // namespace

TEST(CleanupChain, RunsTheFirstInOrderThenTheLastThenEndsByTheSignal)
{
    for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1}) {
        SCOPED_TRACE(sig);
        const Ending e = end_by(sig, [] {
            cleanup_chain_add(terminal, CleanupOrder::last);
            cleanup_chain_add(files, CleanupOrder::first);
            cleanup_chain_add(more_files, CleanupOrder::first);
            cleanup_chain_add(files, CleanupOrder::first); // once only
        });
        EXPECT_EQ(e.marks, "FGT");
        ASSERT_TRUE(WIFSIGNALED(e.status));
        EXPECT_EQ(WTERMSIG(e.status), sig);
    }
}

// A signal ignored when the program started (nohup) stays ignored; the
// others still run the chain.
TEST(CleanupChain, AnIgnoredSignalStaysIgnored)
{
    const Ending e = end_by(SIGHUP, [] {
        signal(SIGHUP, SIG_IGN);
        cleanup_chain_add(files, CleanupOrder::first);
        raise(SIGHUP); // ignored
        mark('-');
        raise(SIGTERM);
    });
    EXPECT_EQ(e.marks, "-F");
    ASSERT_TRUE(WIFSIGNALED(e.status));
    EXPECT_EQ(WTERMSIG(e.status), SIGTERM);
}

// A handler that was there before the chain has its turn after it.
TEST(CleanupChain, AHandlerFromBeforeHasItsTurnAfterTheChain)
{
    const Ending e = end_by(SIGTERM, [] {
        signal(SIGTERM, [](int) {
            mark('H');
            _exit(7);
        });
        cleanup_chain_add(files, CleanupOrder::first);
    });
    EXPECT_EQ(e.marks, "FH");
    ASSERT_TRUE(WIFEXITED(e.status));
    EXPECT_EQ(WEXITSTATUS(e.status), 7);
}
