// The mode editing screen's layout.
#pragma once

#include <cstdint>

#include "quorvex/model/configuration.h"

namespace qv {

void INIT_SCREEN(const char* file_name, int16_t mode, const char* audio_text,
                 const char* linking_text);
void DISPLAY_SCREEN(const ModeTable* table);
void DISPLAY_LINE(int16_t line, const ModeTable* table, int16_t cursor_port);
// The line and port of the cell at screen column x, row y: true when it is
// one of the cells the cursor can stand on (a port's audio or PTT cell).
bool mode_cell_at(int x, int y, int16_t* line, int16_t* port);

} // namespace qv
