// Program start-up and the opening screen.
#pragma once

#include "quorvex/model/configuration.h"

namespace qv {

// The installation options of the run: all zero at the start, read from the
// options file by READ_OPTIONS_FROM_DISK, changed and saved by the
// Configuration menu, used by the mode selection and the EPROM files.
struct StartupState {
    OptionSet OPTIONS{};
};
extern StartupState startup_state;
extern OptionSet& OPTIONS; // startup_state.OPTIONS

int MAIN();
void OPENING_SCREEN();
void READ_OPTIONS_FROM_DISK();

} // namespace qv
