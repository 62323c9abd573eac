// Fixture for the end-to-end cases: two fresh directories, one for the
// in-memory run of a script and one for the real program in its tmux pane.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/tmux_session.h"

using namespace qv;

class E2eTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the script both ways and compares the pane with the in-memory
    // screen before every step and after the last. The pane stays open (its
    // program has normally ended) for further checks through tmux.
    void run_compared(const Script& script, const PaneOptions& options, KeyMode mode, bool colours,
                      bool acs = false);

    PaneOptions pane(const std::string& term = "screen-256color",
                     const std::string& lang = "C.UTF-8") const;
    // The program's exit status, written by the pane's shell when it ended;
    // -1 when it has not ended within timeout_ms.
    int program_status(int timeout_ms = 3000) const;
    std::string status_file() const { return tmux->dir() + "/status"; }
    std::string read_file(const std::string& dir, const std::string& name) const;
    void write_file(const std::string& dir, const std::string& name,
                    const std::string& bytes) const;

    std::string mem_dir, pty_dir;
    // The screen writer the program uses (QUORVEX_WRITER).
    std::string writer = "own";
    std::unique_ptr<TmuxSession> tmux;
    std::vector<Grid> grids; // the in-memory screens of the last run_compared
};

// The screen writers every end-to-end case runs with.
extern const char* const WRITER_NAMES[2];
inline auto all_writers()
{
    return ::testing::ValuesIn(WRITER_NAMES);
}

// A case run once with each writer.
class E2eWriters : public E2eTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        writer = GetParam();
        E2eTest::SetUp();
    }
};

// A test name part made of a parameter (letters, digits and underscores).
std::string test_name_part(std::string text);
