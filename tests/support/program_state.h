// Back to the state of a program that has just started, for the tests, the
// benchmarks and the fuzz targets, which run the program (or parts of it) many
// times in one process.
#pragma once

#include "console/console_backend.h"

namespace qv {

// Every module in its start state (the console keeping its backend) and no
// file-layer fault injected. Each module keeps what it remembers in one state
// object private to its source file and brings it back to a fresh value with
// its own reset; the shared globals of the system's interface (JUNK_STRING,
// COLORSTRUCT, OPTIONS) get their start values here.
void reset_program_state();

// The console alone in its start state (whole screen as window, attribute 7,
// grid blank, cursor (1, 1), no keys), keeping its backend.
void console_reset();

// The toolkit alone in its start state: roles unset, the three stacks empty
// with every saved block released, no help page and no stack watch.
void text_box_reset();

} // namespace qv
