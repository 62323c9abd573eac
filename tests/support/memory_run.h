// The whole editor run once on the in-memory console, for the end-to-end
// tests and the benchmarks: they compare a real terminal's screens with the
// pictures this run keeps of the same moments.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "console/console_backend.h"
#include "support/memory_backend.h"

namespace qv {

struct MemoryRun {
    std::vector<Grid> screens;                // the screen as each burst arrived
    std::vector<std::pair<int, int>> cursors; // and the cursor then
    Grid last;                                // the screen when the program ended
};

// Starts the program in dir (from the start state) with the bursts of keys
// given, and goes back to the current directory afterwards.
MemoryRun run_program_in_memory(const std::vector<std::vector<ScriptKey>>& bursts,
                                const std::string& dir);

} // namespace qv
