// Shared pieces of the application: the version, the screen title and the
// message buffer.
#pragma once

#include <cstddef>

#include "quorvex/model/version.h"

constexpr const char* TITLE_FORMAT = "The Tarnwick Quorvex Mode Editor V%s";

// Messages with a file name are formatted here (snprintf, never past its end)
// before they are shown with CENTER_TEMP_MESSAGE_BOX.
constexpr size_t JUNK_STRING_SIZE = 80;
extern char JUNK_STRING[JUNK_STRING_SIZE];

// The current configuration name: at most 14 characters and a NUL.
constexpr size_t NAME_SIZE = 15;

// Back to the state of a program that has just started: toolkit and console
// in their start state, OPTIONS and COLORSTRUCT zero, no file-layer fault
// injected. For the tests, benchmarks and fuzz targets, which run the program
// (or parts of it) many times in one process.
void RESET_PROGRAM_STATE();

// Prints the title centred on the cursor's row in the title role, then
// switches back to the text role.
void PRINT_TITLE();
