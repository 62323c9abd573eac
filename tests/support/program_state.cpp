/*
 * Puts modules and shared globals back to their start values so that one process can run the
 * program repeatedly.
 */
#include "support/program_state.h"

#include <cstring>

#include "file_io/file_io.h"
#include "platform/platform_internal.h"
#include "quorvex/base/app_base.h"
#include "quorvex/base/options.h"
#include "quorvex/setcolor/setcolor.h"
#include "strings/file_names.h"
#include "strings/str_helpers.h"
#include "support/fault_calls.h"
#include "text_box/text_box_internal.h"

namespace qv {

void reset_program_state()
{
    console_reset();
    platform_internal::names_reset();
    file_io_reset();
    file_names_reset();
    str_helpers_reset();
    text_box_internal::colors_reset();
    text_box_internal::save_stack_reset();
    text_box_internal::window_stack_reset();
    text_box_internal::help_pages_reset();
    // Clears the whole array, so no earlier text stays behind a terminator.
    std::memset(JUNK_STRING, 0, sizeof JUNK_STRING);
    COLORSTRUCT = ColorSet{};
    OPTIONS = OptionSet{};
    // Also drops faults set before this call; set them afterwards.
    fault_calls_reset();
}

void text_box_reset()
{
    text_box_internal::colors_reset();
    text_box_internal::save_stack_reset();
    text_box_internal::window_stack_reset();
    text_box_internal::help_pages_reset();
}

void console_reset()
{
    ConsoleState& state = console_state();
    // Assigning a fresh ConsoleState overwrites the backend pointer too, so it is saved here and
    // put back last.
    ConsoleBackend* const backend = state.backend;
    state = ConsoleState{};
    state.backend = backend;
}

} // namespace qv
