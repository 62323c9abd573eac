// The EPROM encoding: one 16-bit table word per address 0..4095; the low byte
// goes into the first image (".PR1"), the high byte into the second (".PR2").
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "quorvex/model/configuration.h"

namespace qv {

constexpr int EPROM_SIZE = 4096;
constexpr int EPROM_TABLE_START = 0xE00;

// 1 exactly when one of a and b is non-zero and the other zero.
int16_t XOR(int16_t a, int16_t b);

// What a table address selects; returns false below 0xE00.
struct TableSelect {
    int mode, combination, line;
};
bool eprom_address_select(int address, TableSelect* out);
int eprom_address_of(int mode, int combination, int line);

// The 3-bit audio field of a code (codes 0..6 give 0..6, 7 gives 0).
int audio_field_of(int16_t code);

// The fields of a table word for port p: the audio field in bits 3p..3p+2,
// the PTT bit in bit 12 + p.
constexpr int word_audio_field(uint16_t word, int port)
{
    return (word >> (3 * port)) & 7;
}
constexpr int word_ptt_bit(uint16_t word, int port)
{
    return (word >> (12 + port)) & 1;
}
constexpr uint16_t word_port_bits(int port)
{
    return static_cast<uint16_t>(7u << (3 * port) | 1u << (12 + port));
}
constexpr uint16_t word_fields(int port, int audio_field, int ptt_bit)
{
    return static_cast<uint16_t>(static_cast<unsigned>(audio_field & 7) << (3 * port) |
                                 static_cast<unsigned>(ptt_bit & 1) << (12 + port));
}

// The table word of an address from the bytes of the two images (".PR1" the
// low byte, ".PR2" the high byte).
constexpr uint16_t image_word(uint8_t first, uint8_t second)
{
    return static_cast<uint16_t>(first | second << 8);
}

uint16_t table_word(const Configuration& config, const int16_t ptt_active_level[PORTS],
                    int address);

using EpromImage = std::array<uint8_t, EPROM_SIZE>;
void build_eprom_images(const Configuration& config, const int16_t ptt_active_level[PORTS],
                        EpromImage& first, EpromImage& second);

// The output name for a configuration name: at most its first 8 characters,
// cut at the first '.', followed by the extension (".PR1" or ".PR2").
std::string eprom_file_name(const char* config_name, const char* extension);

// The codes outside 0..7 of a configuration (only a damaged or foreign file
// holds any): how many, and where the first one lies in storage order. The
// encoding is defined for codes 0..7 only, so no image is made from such a
// configuration.
struct InvalidCodes {
    int count;
    int mode, combination, line, port; // of the first; all 0 when count is 0
    int16_t code;
};
InvalidCodes find_invalid_codes(const Configuration& config);
// Every code outside 0..7, in table order (mode, combination, line, port).
using InvalidCodeVisitor =
    std::function<void(int mode, int combination, int line, int port, int16_t code)>;
void for_each_invalid_code(const Configuration& config, const InvalidCodeVisitor& visit);

} // namespace qv
