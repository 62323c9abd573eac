// Loading a configuration file: exactly 4096 bytes, the raw table.
#pragma once

#include "quorvex/model/configuration.h"
#include "quorvex/usecases/file_result.h"

namespace qv {

// Reads the configuration file `name` into config. The table is replaced
// only when the whole file was read and is exactly 4096 bytes long; after
// any failure it is as it was. The codes are not checked here.
FileResult load_config_file(const char* name, Configuration& config);

} // namespace qv
