// Back to the state of a program that has just started, for the tests, the
// benchmarks and the fuzz targets, which run the program (or parts of it) many
// times in one process.
#pragma once

#include "console/console_backend.h"
#include "file_io/file_io.h"
#include "platform/platform_internal.h"
#include "quorvex/base/app_base.h"
#include "quorvex/startup.h"
#include "quorvex/setcolor/setcolor.h"
#include "strings/file_names.h"
#include "strings/str_helpers.h"
#include "text_box/text_box_internal.h"

// The program's state, held together: each member is the one state object
// its module owns, so a reset of the whole is an assignment of a fresh value
// to each and cannot forget a variable.
struct ProgramState {
    ConsoleState& console = CONSOLE_STATE();
    platform_internal::NamesState& names = platform_internal::NAMES_STATE;
    FileIoState& file_io = FILE_IO_STATE;
    FileNamesState& file_names = FILE_NAMES_STATE;
    StringsState& strings = STRINGS_STATE;
    text_box_internal::TextBoxState& toolkit = text_box_internal::TEXT_BOX;
    AppBaseState& app_base = APP_BASE_STATE;
    SetcolorState& setcolor = SETCOLOR_STATE;
    StartupState& startup = STARTUP_STATE;

    // Every module's state fresh; the console keeps its backend.
    void reset();
};

// Every module in its start state (the console keeping its backend) and no
// file-layer fault injected.
void RESET_PROGRAM_STATE();

// The console alone in its start state (whole screen as window, attribute 7,
// grid blank, cursor (1, 1), no keys), keeping its backend.
void CONSOLE_RESET();
