// Back to the state of a program that has just started, for the tests, the
// benchmarks and the fuzz targets, which run the program (or parts of it) many
// times in one process.
#pragma once

#include "console/console_backend.h"
#include "file_io/file_io.h"
#include "platform/platform_internal.h"
#include "quorvex/base/app_base.h"
#include "quorvex/screens/startup.h"
#include "quorvex/setcolor/setcolor.h"
#include "strings/file_names.h"
#include "strings/str_helpers.h"
#include "text_box/text_box_internal.h"

namespace qv {

// The program's state, held together: each member is the one state object
// its module owns, so a reset of the whole is an assignment of a fresh value
// to each and cannot forget a variable.
struct ProgramState {
    ConsoleState& console = console_state();
    platform_internal::NamesState& names = platform_internal::names_state;
    FileIoState& file_io = file_io_state;
    FileNamesState& file_names = file_names_state;
    StringsState& strings = strings_state;
    text_box_internal::TextBoxState& toolkit = text_box_internal::TEXT_BOX;
    AppBaseState& app_base = app_base_state;
    SetcolorState& setcolor = setcolor_state;
    StartupState& startup = startup_state;

    // Every module's state fresh; the console keeps its backend.
    void reset();
};

// Every module in its start state (the console keeping its backend) and no
// file-layer fault injected.
void reset_program_state();

// The console alone in its start state (whole screen as window, attribute 7,
// grid blank, cursor (1, 1), no keys), keeping its backend.
void console_reset();

} // namespace qv
