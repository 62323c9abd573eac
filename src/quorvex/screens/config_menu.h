// The Configuration menu and the mode selection menu.
#pragma once

#include <cstdint>

#include "quorvex/model/configuration.h"

namespace qv {

void SET_CONFIG(Configuration& config, int16_t* saved, const char* current_name);
void EDIT_CONFIG(Configuration& config, int16_t* saved, const char* current_name);

} // namespace qv
