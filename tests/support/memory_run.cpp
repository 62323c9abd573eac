/*
 * Plays scripted key bursts through MAIN inside this process and returns the screens and cursors
 * met on the way, plus the final grid.
 */
#include "support/memory_run.h"

#include <filesystem>

#include "console/console.h"
#include "quorvex/screens/startup.h"
#include "support/program_state.h"
#include "text_box/text_box.h"

namespace qv {

MemoryRun run_program_in_memory(const std::vector<std::vector<ScriptKey>>& bursts,
                                const std::string& dir)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    MemoryBackend rec;
    rec.keep_burst_screens();
    rec.install();
    // The backend installed above survives this reset.
    reset_program_state();
    for (const std::vector<ScriptKey>& keys : bursts)
        rec.burst(keys);
    MAIN();
    // Copied now because rec owns these vectors and dies on return.
    MemoryRun run{rec.burst_screens(), rec.burst_cursors(), console_grid()};
    text_box_reset();
    rec.uninstall();
    std::filesystem::current_path(previous);
    return run;
}

} // namespace qv
