// The EPROM encoding: which mode line each address selects, and the table word
// built from that line's codes and the PTT levels.
#include "quorvex/model/eprom.h"

namespace qv {

int16_t XOR(int16_t a, int16_t b)
{
    return (a != 0) != (b != 0) ? 1 : 0;
}

// Address bits of the table area: every selecting bit is active low.
//   A0..A2 = mode bits 2, 1, 0; A3 = line bit 3 (COR of port 0);
//   A4 = combination bit 0 (audio); A5 = combination bit 1 (linking);
//   A6..A8 = line bits 2, 1, 0 (COR of ports 1..3); A9..A11 = 1.
namespace {
int bit(int value, int n)
{
    return (value >> n) & 1;
}
} // namespace

bool eprom_address_select(int address, TableSelect* out)
{
    if (address < EPROM_TABLE_START || address >= EPROM_SIZE)
        return false;
    const int inv = ~address;
    TableSelect s;
    s.mode = bit(inv, 2) + 2 * bit(inv, 1) + 4 * bit(inv, 0);
    s.combination = bit(inv, 4) + 2 * bit(inv, 5);
    s.line = bit(inv, 8) + 2 * bit(inv, 7) + 4 * bit(inv, 6) + 8 * bit(inv, 3);
    if (out)
        *out = s;
    return true;
}

int eprom_address_of(int mode, int combination, int line)
{
    const int m = ~mode, c = ~combination, l = ~line;
    return EPROM_TABLE_START | bit(m, 2) << 0 | bit(m, 1) << 1 | bit(m, 0) << 2 | bit(l, 3) << 3 |
           bit(c, 0) << 4 | bit(c, 1) << 5 | bit(l, 2) << 6 | bit(l, 1) << 7 | bit(l, 0) << 8;
}

// The audio field is the code's Euclidean remainder modulo 7: always 0..6, so
// even a code outside 0..7 from a foreign file stays within its own three bits
// (for 0..7 this is the plain code modulo 7: 7, off, shares field 0 with code 0);
// such a code keys its port like any code other than 6 and 7.
int audio_field_of(int16_t code)
{
    const int r = code % 7;
    return r < 0 ? r + 7 : r;
}

uint16_t table_word(const Configuration& config, const int16_t ptt_active_level[PORTS], int address)
{
    TableSelect s;
    if (!eprom_address_select(address, &s))
        return 0;
    const ModeLine& line = config.table[s.mode][s.combination].line[s.line];
    uint16_t word = 0;
    for (int p = 0; p < PORTS; ++p) {
        const int16_t code = line.port[p];
        const int16_t ptt = XOR(ptt_active_level[p], ptt_keyed(code) ? 1 : 0);
        word |= word_fields(p, audio_field_of(code), ptt);
    }
    return word;
}

void build_eprom_images(const Configuration& config, const int16_t ptt_active_level[PORTS],
                        EpromImage& first, EpromImage& second)
{
    for (int n = 0; n < EPROM_SIZE; ++n) {
        const uint16_t word = table_word(config, ptt_active_level, n);
        first[n] = static_cast<uint8_t>(word & 0xFF);
        second[n] = static_cast<uint8_t>(word >> 8);
    }
}

std::string eprom_file_name(const char* config_name, const char* extension)
{
    std::string stem = std::string(config_name).substr(0, 8);
    const size_t dot = stem.find('.');
    if (dot != std::string::npos)
        stem.resize(dot);
    return stem + extension;
}

void for_each_invalid_code(const Configuration& config, const InvalidCodeVisitor& visit)
{
    for (int m = 0; m < MODES; ++m)
        for (int c = 0; c < OPTION_COMBINATIONS; ++c)
            for (int l = 0; l < LINES; ++l)
                for (int p = 0; p < PORTS; ++p) {
                    const int16_t code = config.table[m][c].line[l].port[p];
                    if (code < AUDIO_MAIN || code > AUDIO_OFF)
                        visit(m, c, l, p, code);
                }
}

InvalidCodes find_invalid_codes(const Configuration& config)
{
    InvalidCodes found{0, 0, 0, 0, 0, 0};
    for_each_invalid_code(config, [&found](int m, int c, int l, int p, int16_t code) {
        if (found.count++ == 0)
            found = InvalidCodes{1, m, c, l, p, code};
    });
    return found;
}

} // namespace qv
