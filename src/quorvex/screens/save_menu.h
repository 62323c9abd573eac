// The save menu.
#pragma once

#include <cstdint>

#include "quorvex/model/configuration.h"

namespace qv {

void SAVEMENU(int16_t* saved, char* current_name, Configuration& config);

} // namespace qv
