#include "support/program_state.h"

#include "support/fault_calls.h"

namespace qv {

void ProgramState::reset()
{
    console_reset();
    names = platform_internal::NamesState{};
    file_io = FileIoState{};
    file_names = FileNamesState{};
    strings = StringsState{};
    toolkit = text_box_internal::TextBoxState{};
    app_base = AppBaseState{};
    setcolor = SetcolorState{};
    startup = StartupState{};
}

void reset_program_state()
{
    ProgramState{}.reset();
    fault_calls_reset();
}

void text_box_reset()
{
    text_box_internal::TEXT_BOX = text_box_internal::TextBoxState{};
}

void console_reset()
{
    ConsoleState& state = console_state();
    ConsoleBackend* const backend = state.backend;
    state = ConsoleState{};
    state.backend = backend;
}

} // namespace qv
