// The Options menu: the program's main loop.
#pragma once

#include <cstdint>

namespace qv {

void CONFIGURATION_OPTION_SCREEN();
void CONFIGURATION_DESCRIPTION_BOX();
void CURRENT_FILE_BOX(const char* current_name);

} // namespace qv
