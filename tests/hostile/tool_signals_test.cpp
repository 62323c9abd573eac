// A signal while a command-line tool saves: the real program (built with the
// file layer's slow-disk hook, so that each flush of a save waits a few
// seconds) runs compile or decode --out in a folder of its own, without a
// terminal, and is sent a signal that ends it once the save's temporary file
// is there. The tool must end by that signal and leave the folder exactly as
// it was: no temporary file, every old file whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "quorvex/model/configuration.h"
#include "support/console_fixture.h"

using namespace qv;

namespace fs = std::filesystem;

namespace {

// Every file of the folder by name, with its length and a digest of its
// bytes (short enough to read in a failure message).
std::map<std::string, std::string> snapshot(const TempDir& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string bytes = dir.read_file(e.path().filename().string());
        out[e.path().filename().string()] = std::to_string(bytes.size()) + " bytes, digest " +
                                            std::to_string(std::hash<std::string>{}(bytes));
    }
    return out;
}

// The one place these tests rely on the test build's slowed save: the
// program and the settings that slow every flush of a save down and make it
// use a named temporary file (as without O_TMPFILE), which a signal could
// otherwise leave behind.
pid_t start_slowed_tool(const std::vector<std::string>& args)
{
    const std::string program = QV_SLOW_SAVE_BIN;
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    setenv("QV_SLOW_SYNC_MS", "5000", 1);
    setenv("QV_NAMED_TEMP", "1", 1);
    // Signals at their defaults, whatever the test runner had ignored.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        signal(sig, SIG_DFL);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

bool temporary_file_there(const TempDir& dir)
{
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string()[0] == '.')
            return true;
    return false;
}

struct ToolSignal {
    const char* what;
    int sig;
    std::vector<std::string> args;
};
void PrintTo(const ToolSignal& c, std::ostream* os)
{
    *os << c.what;
}

const ToolSignal CASES[] = {
    {"SIGTERM_compile", SIGTERM, {"compile", "SITE.CFG", "--levels", "LHHL"}},
    {"SIGHUP_compile_ihex",
     SIGHUP,
     {"compile", "SITE.CFG", "--levels", "LHHL", "--format", "ihex"}},
    {"SIGTERM_decode_out",
     SIGTERM,
     {"decode", "OLD.PR1", "OLD.PR2", "--levels", "LHHL", "--out", "NEW.CFG"}},
    {"SIGINT_decode_over_an_old_file",
     SIGINT,
     {"decode", "OLD.PR1", "OLD.PR2", "--levels", "LHHL", "--out", "SITE.CFG", "--force"}},
};

class ToolSignalTest : public ::testing::TestWithParam<ToolSignal> {};

TEST_P(ToolSignalTest, EndsByTheSignalAndLeavesTheFolderAsItWas)
{
    const std::string program = QV_SLOW_SAVE_BIN;
    if (access(program.c_str(), X_OK) != 0)
        GTEST_SKIP() << "the program " << program << " is not built";
    const ToolSignal& c = GetParam();
    TempDir dir;
    Configuration config;
    INIT_CONFIG(config);
    std::string bytes(CONFIG_FILE_SIZE, '\0');
    config_to_bytes(config, reinterpret_cast<uint8_t*>(bytes.data()));
    dir.write_file("SITE.CFG", bytes);
    // The images of that configuration under the levels LHHL.
    std::string second(4096, '\0');
    for (int n = 0xE00; n < 4096; ++n)
        second[static_cast<size_t>(n)] = 0x60;
    dir.write_file("OLD.PR1", std::string(4096, '\0'));
    dir.write_file("OLD.PR2", second);
    const auto before = snapshot(dir);

    const pid_t pid = start_slowed_tool(c.args);
    ASSERT_GT(pid, 0);
    bool saving = false;
    for (int i = 0; i < 500 && !saving; ++i) {
        saving = temporary_file_there(dir);
        if (!saving)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(saving) << "no save in progress";
    ASSERT_EQ(kill(pid, c.sig), 0);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the tool did not end on the signal";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
    EXPECT_EQ(snapshot(dir), before);
}

INSTANTIATE_TEST_SUITE_P(SlowedSave, ToolSignalTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<ToolSignal>& info) {
                             return std::string(info.param.what);
                         });

} // namespace
