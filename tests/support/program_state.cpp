#include "support/program_state.h"

#include "console/console_backend.h"
#include "platform/dos_files.h"
#include "quorvex/model/configuration.h"
#include "setcolor/setcolor.h"
#include "text_box/text_box.h"

void RESET_PROGRAM_STATE()
{
    TEXT_BOX_RESET();
    CONSOLE_RESET();
    OPTIONS = OptionSet{};
    COLORSTRUCT = ColorSet{};
    PLATFORM_FAIL_WRITES_AFTER(-1);
    PLATFORM_FAIL_OPEN_READ(nullptr);
}
