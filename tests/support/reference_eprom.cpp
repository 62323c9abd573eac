// The encoding as the rules state it, step by step: only table addresses
// (A9 = A10 = A11 = 1) carry a word; every selecting address bit is active
// low; the mode bits lie reversed on A0..A2, the COR of port 0 on A3, audio on
// A4, linking on A5 and the COR of ports 1..3 on A6..A8. Each port has a
// three-bit audio field (the code modulo 7) at bit 3 x port and a PTT bit at
// bit 12 + port that is 1 when exactly one of "level High" and "keyed" holds.
#include "support/reference_eprom.h"

#include <fstream>
#include <iterator>

namespace qv {

namespace qvref {

namespace {

int16_t word_le(const std::string& bytes, size_t at)
{
    const unsigned lo = at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0u;
    const unsigned hi = at + 1 < bytes.size() ? static_cast<uint8_t>(bytes[at + 1]) : 0u;
    return static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8));
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

std::array<uint16_t, IMAGE_SIZE> eprom_words(const int16_t* codes, const int16_t ptt[4])
{
    std::array<uint16_t, IMAGE_SIZE> words{};
    for (int n = 0xE00; n < IMAGE_SIZE; ++n) {
        const auto low = [n](int k) { return ((n >> k) & 1) == 0 ? 1 : 0; }; // active low
        const int mode = 4 * low(0) + 2 * low(1) + low(2);
        const int linking = low(5), audio = low(4);
        const int line = 8 * low(3) + 4 * low(6) + 2 * low(7) + low(8);
        const int base = 256 * mode + 64 * (2 * linking + audio) + 4 * line;
        unsigned word = 0;
        for (int port = 0; port < 4; ++port) {
            const int code = codes[base + port];
            int field = code % 7;
            if (field < 0)
                field += 7; // a foreign negative code still stays in its own field
            const bool keyed = !(code == 6 || code == 7);
            const bool high = ptt[port] != 0;
            word |= static_cast<unsigned>(field) << (3 * port);
            if (high != keyed)
                word |= 1u << (12 + port);
        }
        words[static_cast<size_t>(n)] = static_cast<uint16_t>(word);
    }
    return words;
}

EpromPair eprom_images(const std::string& config_file, const int16_t ptt[4])
{
    std::array<int16_t, 2048> codes{};
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = word_le(config_file, 2 * i);
    const std::array<uint16_t, IMAGE_SIZE> words = eprom_words(codes.data(), ptt);
    EpromPair pair{std::string(IMAGE_SIZE, '\0'), std::string(IMAGE_SIZE, '\0')};
    for (size_t n = 0; n < words.size(); ++n) {
        pair.first[n] = static_cast<char>(words[n] & 0xFF);
        pair.second[n] = static_cast<char>(words[n] >> 8);
    }
    return pair;
}

EpromPair eprom_images(const std::string& config_file, const std::string& options_file)
{
    const int16_t ptt[4] = {word_le(options_file, 0), word_le(options_file, 2),
                            word_le(options_file, 4), word_le(options_file, 6)};
    return eprom_images(config_file, ptt);
}

EpromPair golden_repeater_images(const std::string& source_dir)
{
    return EpromPair{read_all(source_dir + "/examples/REPEATER.PR1"),
                     read_all(source_dir + "/examples/REPEATER.PR2")};
}

} // namespace qvref

} // namespace qv
