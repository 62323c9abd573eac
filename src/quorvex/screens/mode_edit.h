// The mode editing commands.
#pragma once

#include <cstdint>

#include "quorvex/model/configuration.h"

namespace qv {

void EDIT_SCREEN(ModeTable* table, int16_t* saved);

} // namespace qv
