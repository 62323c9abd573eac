// The option set in force, which the screens share.
#pragma once

#include "quorvex/model/configuration.h"

namespace qv {

// The installation options of the run: all zero at the start, read from the
// options file by READ_OPTIONS_FROM_DISK, changed and saved by the
// Configuration menu, used by the mode selection and the EPROM files.
extern OptionSet OPTIONS;

} // namespace qv
