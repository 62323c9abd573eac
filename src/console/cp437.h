// Code page 437: the character set of the console's cells.
#pragma once

#include <cstdint>
#include <string>

// Unicode code point shown for each of the 256 codes (0 shows as a blank).
extern const char32_t CP437_UNICODE[256];

// UTF-8 text of a code, as a UTF-8 terminal shows it.
std::string cp437_utf8(uint8_t c);
