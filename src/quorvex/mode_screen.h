// The mode editing screen's layout.
#pragma once

#include <cstdint>

#include "quorvex/model/configuration.h"

// Takes the screen labels, a whole ModeTable, or one line of it with a cursor port.
void INIT_SCREEN(const char* file_name, int16_t mode, const char* audio_label,
                 const char* linking_label);
void DISPLAY_SCREEN(const ModeTable* table);
void DISPLAY_LINE(int16_t line, const ModeTable* table, int16_t cursor_port);
