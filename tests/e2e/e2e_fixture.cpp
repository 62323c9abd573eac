/*
 * Prepares one end-to-end case, plays a script against it and cleans up. SetUp leaves two
 * directories and a tmux session not yet started; a case builds its pane options and hands them to
 * run_compared, which fills grids from the in-memory run first, then types the same steps into the
 * pane. program_status relies on the shell command that pane composes, since that command writes
 * the file it polls.
 */
#include "e2e/e2e_fixture.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iterator>

using namespace qv;

namespace {

std::string make_dir()
{
    // mkdtemp replaces the six X's in place, so templ must be writable and holds the finished path
    // afterwards.
    std::string templ = (std::filesystem::temp_directory_path() / "qv-e2e-dir-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        return {};
    return templ;
}

} // namespace

void E2eTest::SetUp()
{
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    if (::access(quorvex_bin().c_str(), X_OK) != 0)
        GTEST_SKIP() << "no program at " << quorvex_bin();
    mem_dir = make_dir();
    pty_dir = make_dir();
    ASSERT_FALSE(mem_dir.empty());
    ASSERT_FALSE(pty_dir.empty());
    tmux = std::make_unique<TmuxSession>();
}

void E2eTest::TearDown()
{
    tmux.reset(); // kills the server and with it anything left in the pane
    std::error_code ec;
    // A name is still empty when SetUp skipped before making the directories; the error code keeps
    // a failed removal from throwing.
    if (!mem_dir.empty())
        std::filesystem::remove_all(mem_dir, ec);
    if (!pty_dir.empty())
        std::filesystem::remove_all(pty_dir, ec);
}

PaneOptions E2eTest::pane(const std::string& term, const std::string& lang) const
{
    PaneOptions o;
    o.term = term;
    o.lang = lang;
    o.cwd = pty_dir;
    // The shell stays the program's parent to note its exit status.
    o.command = shell_quote(quorvex_bin()) + "; echo $? > " + shell_quote(status_file());
    o.env.push_back("QUORVEX_WRITER=" + writer);
    return o;
}

int E2eTest::program_status(int timeout_ms) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        // The shell creates the file before echo writes to it, so an empty or missing file means
        // wait on; only the newline shows the number is complete, as in "0\n", which gives 0.
        const std::string s = read_file(tmux->dir(), "status");
        if (!s.empty() && s.back() == '\n')
            return std::atoi(s.c_str());
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string E2eTest::read_file(const std::string& dir, const std::string& name) const
{
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void E2eTest::write_file(const std::string& dir, const std::string& name,
                         const std::string& bytes) const
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << bytes;
}

void E2eTest::run_compared(const Script& script, const PaneOptions& options, KeyMode mode,
                           bool colours, bool acs)
{
    // A script of 3 steps gives 4 grids: grids[0] to grids[2] are awaited before steps 0 to 2 are
    // typed, grids[3] after the program has ended.
    grids = run_in_memory(script, mem_dir);
    ASSERT_EQ(grids.size(), script.size() + 1) << "the script does not fit the program";
    ASSERT_TRUE(tmux->start(options));
    for (size_t i = 0; i < script.size(); ++i) {
        const std::string diff = wait_for_screen(*tmux, expected_cells(grids[i], acs), colours);
        ASSERT_EQ(diff, "") << "before step " << i << " (TERM=" << options.term << ")";
        // A key that changed nothing cannot be seen to have been read; give the
        // program time to take it before the next, which would otherwise count
        // as typed ahead.
        if (i > 0 && grids[i] == grids[i - 1])
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_TRUE(type_step(*tmux, script[i], mode)) << "step " << i;
    }
    ASSERT_TRUE(tmux->wait_dead(5000)) << "the program did not end:\n" << tmux->text();
    // At the end the screen is cleared; the colours of an empty screen are the
    // terminal's own.
    const std::string diff = wait_for_screen(*tmux, expected_cells(grids.back(), acs), false);
    ASSERT_EQ(diff, "") << "after the last step";
}

const char* const WRITER_NAMES[2] = {"own", "ncurses"};

std::string test_name_part(std::string text)
{
    // The cast matters because isalnum is undefined for negative char values; "own_xterm-256color"
    // becomes "own_xterm_256color".
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return text;
}

// Covers the TEST_P cases other files define on E2eWriters, as gtest joins cases and
// instantiations by suite at start-up.
INSTANTIATE_TEST_SUITE_P(Writers, E2eWriters, all_writers(),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });
