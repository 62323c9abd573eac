#include "support/program_state.h"

#include "support/fault_calls.h"

void ProgramState::reset()
{
    CONSOLE_RESET();
    names = platform_internal::NamesState{};
    file_io = FileIoState{};
    file_names = FileNamesState{};
    strings = StringsState{};
    toolkit = text_box_internal::TextBoxState{};
    app_base = AppBaseState{};
    setcolor = SetcolorState{};
    startup = StartupState{};
}

void RESET_PROGRAM_STATE()
{
    ProgramState{}.reset();
    FAULT_CALLS_RESET();
}

void CONSOLE_RESET()
{
    ConsoleState& state = CONSOLE_STATE();
    ConsoleBackend* const backend = state.backend;
    state = ConsoleState{};
    state.backend = backend;
}
