// The program state is the whole of what one run leaves behind for the next:
// the editor run twice in one process, with the test reset between the runs,
// shows exactly the screens that two runs in fresh processes show. A module
// that keeps a variable outside its state object carries the first run's
// choices into the second, and the second run's screens differ.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/scan_codes.h"
#include "support/console_fixture.h"
#include "support/memory_run.h"

using namespace qv;

namespace {

using Bursts = std::vector<std::vector<ScriptKey>>;

ScriptKey K(char c)
{
    return ScriptKey::ch(static_cast<uint8_t>(c));
}
const ScriptKey ESC = ScriptKey::ch(27);

// The first run changes what the options hold (linking, audio, two PTT
// levels), a colour through the setup, opens the Load list and the help
// page, and leaves without saving any of it; the second only looks: the
// Configuration menu shows the options as the short OPTIONS.DEF and the
// start state give them.
const Bursts FIRST = {{K('S')},
                      {ScriptKey::ch(13)},
                      {ScriptKey::ch(13)},
                      {ESC},
                      {K('n')},
                      {K('E')},
                      {K('L')},
                      {K('A')},
                      {K('0')},
                      {K('2')},
                      {ESC},
                      {K('L')},
                      {ESC},
                      {K('X')}};
const Bursts SECOND = {{K(' ')}, {K('E')}, {ESC}, {K('L')}, {ESC}, {K('X')}};

// The folder both runs start in: a configuration to list, and an options
// file of two bytes, which sets the first word only and leaves the rest of
// the options as the run found them.
void fill_folder(const TempDir& dir)
{
    dir.write_file("REPEATER.CFG", 4096, 7);
    dir.write_file("OPTIONS.DEF", std::string(2, '\0'));
}

// Every screen of a run, the cursors and the last screen, as bytes.
std::string flatten(const MemoryRun& run)
{
    std::string out;
    auto add = [&out](const Grid& g) {
        for (const Cell& c : g) {
            out.push_back(static_cast<char>(c.ch));
            out.push_back(static_cast<char>(c.attr));
        }
    };
    for (const Grid& g : run.screens)
        add(g);
    for (const auto& [x, y] : run.cursors)
        out += std::to_string(x) + "," + std::to_string(y) + ";";
    add(run.last);
    return out;
}

const Bursts& script(const std::string& name)
{
    return name == "first" ? FIRST : SECOND;
}

// The run of one script in a process that has run nothing before: this test
// program started again, where the environment below makes the run, writes
// it to a file and ends before any test runs.
std::string fresh_run(const std::string& name, const std::string& out_file)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QV_FRESH_SCRIPT", name.c_str(), 1);
        setenv("QV_FRESH_OUT", out_file.c_str(), 1);
        // A filter that matches a test, so that the environments are set up.
        execl("/proc/self/exe", "fresh_run",
              "--gtest_filter=ProgramState.TwoRunsInOneProcessShowWhatTwoFreshProcessesShow",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(out_file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only in a process started by fresh_run: one run, written out, and the end
// of the process. It is no test of its own, so no run of the tests lists it
// as skipped.
class FreshRun : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* name = std::getenv("QV_FRESH_SCRIPT");
        const char* out_file = std::getenv("QV_FRESH_OUT");
        if (!name || !out_file)
            return;
        int status = 1;
        {
            TempDir dir;
            fill_folder(dir);
            const std::string bytes = flatten(run_program_in_memory(script(name), dir.path()));
            std::ofstream out(out_file, std::ios::binary);
            out << bytes;
            status = out.good() ? 0 : 1;
        }
        std::fflush(nullptr);
        _exit(status);
    }
};
[[maybe_unused]] ::testing::Environment* const FRESH_RUN =
    ::testing::AddGlobalTestEnvironment(std::make_unique<FreshRun>().release());

TEST(ProgramState, TwoRunsInOneProcessShowWhatTwoFreshProcessesShow)
{
    TempDir out;
    const std::string fresh_first = fresh_run("first", out.path() + "/first");
    const std::string fresh_second = fresh_run("second", out.path() + "/second");
    ASSERT_FALSE(fresh_first.empty());
    ASSERT_FALSE(fresh_second.empty());

    std::string first, second;
    {
        TempDir dir;
        fill_folder(dir);
        first = flatten(run_program_in_memory(FIRST, dir.path()));
    }
    {
        TempDir dir;
        fill_folder(dir);
        second = flatten(run_program_in_memory(SECOND, dir.path()));
    }
    EXPECT_TRUE(first == fresh_first) << "the first run differs from a fresh one";
    EXPECT_TRUE(second == fresh_second) << "the second run shows what the first left behind";
}

} // namespace
