#include "support/program_state.h"

#include "console/console_backend.h"
#include "platform/dos_files.h"
#include "quorvex/model/configuration.h"
#include "quorvex/startup.h"
#include "quorvex/setcolor/setcolor.h"
#include "text_box/text_box.h"
#include "support/fault_calls.h"

void RESET_PROGRAM_STATE()
{
    TEXT_BOX_RESET();
    CONSOLE_RESET();
    OPTIONS = OptionSet{};
    COLORSTRUCT = ColorSet{};
    FAULT_CALLS_RESET();
    PLATFORM_WATCH_NAMES(nullptr);
}
