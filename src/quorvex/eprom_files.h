// The EPROM programmer files ".PR1" and ".PR2".
#pragma once

#include <string>

#include "quorvex/model/configuration.h"

// The output name for a configuration name: at most its first 8 characters,
// cut at the first '.', followed by the extension (".PR1" or ".PR2").
std::string EPROM_FILE_NAME(const char* config_name, const char* extension);

void WRITE_EPROM_FILES(const char* config_name, const Configuration& config);
