#include "support/memory_run.h"

#include <filesystem>

#include "console/console.h"
#include "quorvex/startup.h"
#include "support/program_state.h"
#include "text_box/text_box.h"

MemoryRun RUN_PROGRAM_IN_MEMORY(const std::vector<std::vector<ScriptKey>>& bursts,
                                const std::string& dir)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    MemoryBackend rec;
    rec.keep_burst_screens();
    rec.install();
    RESET_PROGRAM_STATE();
    for (const std::vector<ScriptKey>& keys : bursts)
        rec.burst(keys);
    MAIN();
    MemoryRun run{rec.burst_screens(), rec.burst_cursors(), CONSOLE_GRID()};
    TEXT_BOX_RESET();
    rec.uninstall();
    std::filesystem::current_path(previous);
    return run;
}
