// Back to the state of a program that has just started, for the tests, the
// benchmarks and the fuzz targets, which run the program (or parts of it) many
// times in one process.
#pragma once

// Toolkit and console in their start state, OPTIONS and COLORSTRUCT zero, no
// file-layer fault injected.
void RESET_PROGRAM_STATE();
