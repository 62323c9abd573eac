// The EPROM programmer files ".PR1" and ".PR2".
#pragma once

#include "quorvex/model/configuration.h"
#include "quorvex/model/eprom.h" // eprom_file_name

namespace qv {

void WRITE_EPROM_FILES(const char* config_name, const Configuration& config);

} // namespace qv
