// The save menu.
#pragma once

#include <cstdint>

#include "quorvex/model/configuration.h"

void SAVEMENU(int16_t* saved, char* current_name, Configuration& config);
