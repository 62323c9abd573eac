// The configuration model: the routing tables of every mode and option
// combination, and the installation option set. Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

constexpr int MODES = 8;
constexpr int OPTION_COMBINATIONS = 4; // 2 x linking + audio
constexpr int LINES = 16;              // bit 3 = COR of port 0 ... bit 0 = port 3
constexpr int PORTS = 4;

// The option combination of a linking and an audio word, and back: bit 1 is
// linking (Chain), bit 0 audio (Mixed).
constexpr int combination_linking(int combination)
{
    return (combination >> 1) & 1;
}
constexpr int combination_audio(int combination)
{
    return combination & 1;
}

// AudioSource codes: the audio fed to a port's transmitter.
enum AudioSource : int16_t {
    AUDIO_MAIN = 0,
    AUDIO_LINK1 = 1,
    AUDIO_LINK2 = 2,
    AUDIO_LINK3 = 3,
    AUDIO_MIXED = 4,
    AUDIO_EXTERNAL = 5,
    AUDIO_MUTE = 6,
    AUDIO_OFF = 7,
};

// A port's PTT is keyed exactly when its code is neither mute nor off.
constexpr bool ptt_keyed(int16_t code)
{
    return code != AUDIO_MUTE && code != AUDIO_OFF;
}

// The centred dot of code page 437 that the screens show for off and for an
// inactive COR or PTT; plain text shows '.' instead.
constexpr char MARK_DOT = '\xFA';
enum class MarkSet { cp437, ascii };

// The five-character label of a code, as the mode screen shows it: "main ",
// "link1" ... "mute ", "  .  " for off (the dot of the mark set), " err " for
// any code outside 0..7.
const char* audio_label(int16_t code, MarkSet marks = MarkSet::cp437);

// Linking and audio in the program's words; any non-zero word counts as
// Chain or Mixed, as every display shows it.
const char* linking_name(int linking); // "Hub" or "Chain"
const char* audio_name(int audio);     // "Voted" or "Mixed"
// The same, five characters wide, as in the mode screen's header ("Hub  ").
const char* linking_label(int linking);
// An option combination in words: "Hub and Voted" with between " and ".
std::string combination_name(int combination, const char* between);

struct ModeLine {
    int16_t port[PORTS];
};
struct ModeTable {
    ModeLine line[LINES];
};
struct Configuration {
    ModeTable table[MODES][OPTION_COMBINATIONS];
};

// The size of a configuration and of its file.
constexpr size_t CONFIG_FILE_SIZE = 4096;
static_assert(sizeof(Configuration) == CONFIG_FILE_SIZE);

// The byte offset of an element in a configuration file (and in memory):
// 512 x mode + 128 x combination + 8 x line + 2 x port.
constexpr size_t element_offset(int mode, int combination, int line, int port)
{
    return static_cast<size_t>(512 * mode + 128 * combination + 8 * line + 2 * port);
}
static_assert(element_offset(MODES - 1, OPTION_COMBINATIONS - 1, LINES - 1, PORTS - 1) + 2 ==
              CONFIG_FILE_SIZE);

// A 16-bit word in the files' byte order: little-endian two's complement,
// whatever the host's byte order.
void put_word_le(uint8_t* bytes, int16_t value);
int16_t get_word_le(const uint8_t* bytes);

void INIT_CONFIG(Configuration& config);

// The file image: 2048 16-bit little-endian codes in memory order.
void config_to_bytes(const Configuration& config, uint8_t bytes[CONFIG_FILE_SIZE]);
void config_from_bytes(Configuration& config, const uint8_t bytes[CONFIG_FILE_SIZE]);

struct OptionSet {
    int16_t ptt_active_level[PORTS]; // 0 = Low, other = High
    int16_t linking;                 // 0 = Hub, other = Chain
    int16_t audio;                   // 0 = Voted, other = Mixed
};
static_assert(sizeof(OptionSet) == 12);

// The file that keeps the option set between runs, in the current directory.
constexpr const char* OPTIONS_FILE_NAME = "OPTIONS.DEF";
constexpr size_t OPTIONS_FILE_SIZE = 12;
void options_to_bytes(const OptionSet& options, uint8_t bytes[OPTIONS_FILE_SIZE]);
// Reads the first n bytes (n <= 12) over the start of options; the rest keep
// their values, as a short file leaves them.
void options_from_bytes(OptionSet& options, const uint8_t* bytes, size_t n);

// The option combination 0..3 that linking and audio select. Any non-zero
// word counts as Chain or Mixed, as every display shows it, so the index never
// leaves 0..3.
int option_combination(const OptionSet& options);

} // namespace qv
