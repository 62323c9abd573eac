// A second EPROM encoder, written from the rules of the encoding alone and
// kept apart from the program's own: the tests and the fuzz targets compare
// the program's images with it. Standard library only, no GoogleTest, so
// that the fuzz harness can link it too.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qv {

namespace qvref {

constexpr int IMAGE_SIZE = 4096;

// The table word of every address 0..4095. `codes` are the 2048 codes of a
// configuration in file order (index 256 x mode + 64 x combination +
// 4 x line + port); `ptt` the four PTT levels (0 = Low, other = High).
std::array<uint16_t, IMAGE_SIZE> eprom_words(const int16_t* codes, const int16_t ptt[4]);

// Both images from the 4096 bytes of a configuration file and the bytes of an
// options file (its first 12 bytes; a short one counts as padded with zeros).
struct EpromPair {
    std::string first, second; // 4096 bytes each: low and high bytes
};
EpromPair eprom_images(const std::string& config_file, const std::string& options_file);
EpromPair eprom_images(const std::string& config_file, const int16_t ptt[4]);

// The two committed golden images of examples/REPEATER.CFG with
// examples/OPTIONS.DEF, read from the source tree given.
EpromPair golden_repeater_images(const std::string& source_dir);

} // namespace qvref

} // namespace qv
