// Linked with the program's own main.cpp into quorvex_slow_save: the editor
// exactly as shipped, with the test-support system calls of a slow disk put in place before
// main runs, so that a test can send a signal while a save is in progress.
//   QV_SLOW_SYNC_MS    every fsync of a save first waits this long
//   QV_NAMED_TEMP=1    the save uses a named temporary file, as without O_TMPFILE
#include <cstdlib>
#include <cstring>

#include "platform/dos_files.h"
#include "support/fault_calls.h"

using namespace qv;

namespace {

struct SlowSave {
    SlowSave()
    {
        if (const char* ms = std::getenv("QV_SLOW_SYNC_MS"))
            fault_delay_syncs(static_cast<unsigned>(std::strtoul(ms, nullptr, 10)));
        if (const char* named = std::getenv("QV_NAMED_TEMP"))
            fault_refuse_unnamed(std::strcmp(named, "1") == 0);
    }
};

const SlowSave slow_save;

} // namespace
