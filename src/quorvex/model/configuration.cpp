// The configuration model: a fresh configuration, the file images of a
// configuration and of the option set, and the option combination index.
#include "quorvex/model/configuration.h"

namespace qv {

// Going through the unsigned type keeps the bit pattern of a negative code, so the shift brings in
// no sign bits: -2 becomes 0xFFFE and is stored as FE, FF.
void put_word_le(uint8_t* bytes, int16_t value)
{
    const auto u = static_cast<uint16_t>(value);
    bytes[0] = static_cast<uint8_t>(u & 0xFF);
    bytes[1] = static_cast<uint8_t>(u >> 8);
}

int16_t get_word_le(const uint8_t* bytes)
{
    // The final cast to a signed word restores negative values: FE, FF reads back as -2.
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

const char* audio_label(int16_t code, MarkSet marks)
{
    // Indexed directly by code, so the order must match AudioSource. The space after \xFA also
    // ends the hex escape.
    static const char* const LABELS[8] = {
        "main ", "link1", "link2", "link3", " mix ", " ext ", "mute ", "  \xFA  ",
    };
    // This test must come before the lookup, since codes read from a file can be negative or above
    // 7.
    if (code < AUDIO_MAIN || code > AUDIO_OFF)
        return " err ";
    if (code == AUDIO_OFF && marks == MarkSet::ascii)
        return "  .  ";
    return LABELS[code];
}

const char* linking_name(int linking)
{
    return linking == 0 ? "Hub" : "Chain";
}
const char* audio_name(int audio)
{
    return audio == 0 ? "Voted" : "Mixed";
}
const char* linking_label(int linking)
{
    return linking == 0 ? "Hub  " : "Chain";
}

std::string combination_name(int combination, const char* between)
{
    return std::string(linking_name(combination_linking(combination))) + between +
           audio_name(combination_audio(combination));
}

namespace {

// The six words in file order: the four PTT levels, linking, audio.
int16_t& option_word(OptionSet& options, size_t i)
{
    // Any index from 5 up yields audio, so callers must keep i below 6.
    if (i < PORTS)
        return options.ptt_active_level[i];
    return i == 4 ? options.linking : options.audio;
}

} // namespace

void INIT_CONFIG(Configuration& config)
{
    // Off is 7, not 0; a zero-filled configuration would select main audio and key every port.
    for (auto& mode : config.table)
        for (auto& table : mode)
            for (auto& line : table.line)
                for (auto& code : line.port)
                    code = AUDIO_OFF;
}

void config_to_bytes(const Configuration& config, uint8_t bytes[CONFIG_FILE_SIZE])
{
    for (int m = 0; m < MODES; ++m)
        for (int c = 0; c < OPTION_COMBINATIONS; ++c)
            for (int l = 0; l < LINES; ++l)
                for (int p = 0; p < PORTS; ++p)
                    put_word_le(bytes + element_offset(m, c, l, p),
                                config.table[m][c].line[l].port[p]);
}

void config_from_bytes(Configuration& config, const uint8_t bytes[CONFIG_FILE_SIZE])
{
    // Codes are not range-checked here; values outside 0..7 are kept for find_invalid_codes to
    // report.
    for (int m = 0; m < MODES; ++m)
        for (int c = 0; c < OPTION_COMBINATIONS; ++c)
            for (int l = 0; l < LINES; ++l)
                for (int p = 0; p < PORTS; ++p)
                    config.table[m][c].line[l].port[p] =
                        get_word_le(bytes + element_offset(m, c, l, p));
}

void options_to_bytes(const OptionSet& options, uint8_t bytes[OPTIONS_FILE_SIZE])
{
    // option_word needs a mutable set, hence the copy.
    OptionSet copy = options;
    for (size_t i = 0; i < OPTIONS_FILE_SIZE / 2; ++i)
        put_word_le(bytes + 2 * i, option_word(copy, i));
}

void options_from_bytes(OptionSet& options, const uint8_t* bytes, size_t n)
{
    if (n > OPTIONS_FILE_SIZE)
        n = OPTIONS_FILE_SIZE;
    for (size_t i = 0; i < n; ++i) {
        // A file that ends inside a word replaces only that word's low byte.
        int16_t& word = option_word(options, i / 2);
        // Starting from the current word preserves the byte not supplied: 0x0102 with a lone byte
        // 05 becomes 0x0105.
        auto u = static_cast<uint16_t>(word);
        if (i % 2 == 0)
            u = static_cast<uint16_t>((u & 0xFF00) | bytes[i]);
        else
            u = static_cast<uint16_t>((u & 0x00FF) | (bytes[i] << 8));
        word = static_cast<int16_t>(u);
    }
}

int option_combination(const OptionSet& options)
{
    // Comparing with 0 first keeps odd values in range: linking 5 and audio -1 give 3.
    return 2 * (options.linking != 0 ? 1 : 0) + (options.audio != 0 ? 1 : 0);
}

} // namespace qv
