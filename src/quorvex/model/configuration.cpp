// The configuration model: a fresh configuration, the file images of a
// configuration and of the option set, and the option combination index.
#include "quorvex/model/configuration.h"

OptionSet OPTIONS = {};

namespace {

// 16-bit little-endian two's complement, whatever the host's byte order.
void put_word(uint8_t* bytes, int16_t value)
{
    const auto u = static_cast<uint16_t>(value);
    bytes[0] = static_cast<uint8_t>(u & 0xFF);
    bytes[1] = static_cast<uint8_t>(u >> 8);
}

int16_t get_word(const uint8_t* bytes)
{
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

// The six words in file order: the four PTT levels, linking, audio.
int16_t& option_word(OptionSet& options, size_t i)
{
    if (i < PORTS)
        return options.ptt_active_level[i];
    return i == 4 ? options.linking : options.audio;
}

}  // namespace

void INIT_CONFIG(Configuration& config)
{
    for (auto& mode : config.table)
        for (auto& table : mode)
            for (auto& line : table.line)
                for (auto& code : line.port)
                    code = AUDIO_OFF;
}

void CONFIG_TO_BYTES(const Configuration& config, uint8_t bytes[CONFIG_FILE_SIZE])
{
    size_t at = 0;
    for (const auto& mode : config.table)
        for (const auto& table : mode)
            for (const auto& line : table.line)
                for (const int16_t code : line.port) {
                    put_word(bytes + at, code);
                    at += 2;
                }
}

void CONFIG_FROM_BYTES(Configuration& config, const uint8_t bytes[CONFIG_FILE_SIZE])
{
    size_t at = 0;
    for (auto& mode : config.table)
        for (auto& table : mode)
            for (auto& line : table.line)
                for (auto& code : line.port) {
                    code = get_word(bytes + at);
                    at += 2;
                }
}

void OPTIONS_TO_BYTES(const OptionSet& options, uint8_t bytes[OPTIONS_FILE_SIZE])
{
    OptionSet copy = options;
    for (size_t i = 0; i < OPTIONS_FILE_SIZE / 2; ++i)
        put_word(bytes + 2 * i, option_word(copy, i));
}

void OPTIONS_FROM_BYTES(OptionSet& options, const uint8_t* bytes, size_t n)
{
    if (n > OPTIONS_FILE_SIZE)
        n = OPTIONS_FILE_SIZE;
    for (size_t i = 0; i < n; ++i) {
        // A file that ends inside a word replaces only that word's low byte.
        int16_t& word = option_word(options, i / 2);
        auto u = static_cast<uint16_t>(word);
        if (i % 2 == 0)
            u = static_cast<uint16_t>((u & 0xFF00) | bytes[i]);
        else
            u = static_cast<uint16_t>((u & 0x00FF) | (bytes[i] << 8));
        word = static_cast<int16_t>(u);
    }
}

int OPTION_COMBINATION(const OptionSet& options)
{
    return 2 * (options.linking != 0 ? 1 : 0) + (options.audio != 0 ? 1 : 0);
}
