// The configuration model: the routing tables of every mode and option
// combination, and the installation option set. Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MODES = 8;
constexpr int OPTION_COMBINATIONS = 4;   // 2 x linking + audio
constexpr int LINES = 16;                // bit 3 = COR of port 0 ... bit 0 = port 3
constexpr int PORTS = 4;

// AudioSource codes: the audio fed to a port's transmitter.
enum AudioSource : int16_t {
    AUDIO_MAIN = 0, AUDIO_LINK1 = 1, AUDIO_LINK2 = 2, AUDIO_LINK3 = 3,
    AUDIO_MIXED = 4, AUDIO_EXTERNAL = 5, AUDIO_MUTE = 6, AUDIO_OFF = 7,
};

// A port's PTT is keyed exactly when its code is neither mute nor off.
constexpr bool PTT_KEYED(int16_t code) { return code != AUDIO_MUTE && code != AUDIO_OFF; }

struct ModeLine {
    int16_t port[PORTS];
};
struct ModeTable {
    ModeLine line[LINES];
};
// Byte offset of an element: 512 x mode + 128 x combination + 8 x line + 2 x port.
struct Configuration {
    ModeTable table[MODES][OPTION_COMBINATIONS];
};
static_assert(sizeof(Configuration) == 4096);

constexpr size_t CONFIG_FILE_SIZE = 4096;

void INIT_CONFIG(Configuration& config);

// The file image: 2048 16-bit little-endian codes in memory order.
void CONFIG_TO_BYTES(const Configuration& config, uint8_t bytes[CONFIG_FILE_SIZE]);
void CONFIG_FROM_BYTES(Configuration& config, const uint8_t bytes[CONFIG_FILE_SIZE]);

struct OptionSet {
    int16_t ptt_active_level[PORTS];   // 0 = Low, other = High
    int16_t linking;                   // 0 = Hub, other = Chain
    int16_t audio;                     // 0 = Voted, other = Mixed
};
static_assert(sizeof(OptionSet) == 12);

extern OptionSet OPTIONS;

constexpr size_t OPTIONS_FILE_SIZE = 12;
void OPTIONS_TO_BYTES(const OptionSet& options, uint8_t bytes[OPTIONS_FILE_SIZE]);
// Reads the first n bytes (n <= 12) over the start of options; the rest keep
// their values, as a short file leaves them.
void OPTIONS_FROM_BYTES(OptionSet& options, const uint8_t* bytes, size_t n);

// The option combination 0..3 that linking and audio select. Any non-zero
// word counts as Chain or Mixed, as every display shows it, so the index never
// leaves 0..3.
int OPTION_COMBINATION(const OptionSet& options);
