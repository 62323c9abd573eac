// The encoding pinned from outside the encoder: one table address per
// selecting address bit (that bit alone at 0), each with its line of codes and
// both bytes worked out by hand, and the committed golden images of the
// example repeater, which were made by the separately written encoder of the
// test support.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "quorvex/model/configuration.h"
#include "quorvex/model/eprom.h"
#include "support/random_config.h"
#include "support/reference_eprom.h"

using namespace qv;

namespace {

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string image_text(const EpromImage& image)
{
    return std::string(image.begin(), image.end());
}

struct BitCase {
    const char* bit;
    int address;
    int mode, combination, line;
    int16_t codes[PORTS];
    uint8_t first, second;
};

// PTT levels Low, High, Low, High. Word: field of port p (code modulo 7) at
// bits 3p..3p+2 (port 2's field straddles the two bytes), PTT bit of port p at
// 12 + p = level XOR keyed. Worked out by hand, for example A2 (mode 1):
//   codes 3 3 5 6 give fields 3 3 5 6; first byte 3 + 3*8 + (5&3)*64 = 0x5B;
//   PTT bits: port 0 Low keyed 1, port 1 High keyed 0, port 2 Low keyed 1,
//   port 3 High mute 1 = 0b1101; second byte (5>>2) + 6*2 + 13*16 = 0xDD.
const int16_t LEVELS[PORTS] = {0, 1, 0, 1};
const BitCase BIT_CASES[] = {
    {"none (0xFFF)", 0xFFF, 0, 0, 0, {1, 2, 3, 4}, 0xD1, 0x58},
    {"A0 = mode bit 2", 0xFFE, 4, 0, 0, {5, 6, 7, 0}, 0x35, 0x30},
    {"A1 = mode bit 1", 0xFFD, 2, 0, 0, {2, 4, 6, 1}, 0xA2, 0x13},
    {"A2 = mode bit 0", 0xFFB, 1, 0, 0, {3, 3, 5, 6}, 0x5B, 0xDD},
    {"A3 = COR of port 0", 0xFF7, 0, 0, 8, {0, 1, 2, 3}, 0x88, 0x56},
    {"A4 = audio Mixed", 0xFEF, 0, 1, 0, {4, 5, 0, 7}, 0x2C, 0xD0},
    {"A5 = linking Chain", 0xFDF, 0, 2, 0, {6, 0, 4, 2}, 0x06, 0x45},
    {"A6 = COR of port 1", 0xFBF, 0, 0, 4, {7, 6, 1, 5}, 0x70, 0x6A},
    {"A7 = COR of port 2", 0xF7F, 0, 0, 2, {1, 7, 6, 4}, 0x81, 0x39},
    {"A8 = COR of port 3", 0xEFF, 0, 0, 1, {2, 5, 7, 3}, 0x2A, 0x16},
};
// Every other table word: all four ports off, so only the PTT bits of the
// two High ports (1 and 3) are set: 0xA000.
constexpr uint8_t REST_FIRST = 0x00, REST_SECOND = 0xA0;

} // namespace

TEST(EpromPinned, EveryAddressBitAloneByHand)
{
    Configuration config;
    INIT_CONFIG(config);
    for (const BitCase& c : BIT_CASES)
        for (int p = 0; p < PORTS; ++p)
            config.table[c.mode][c.combination].line[c.line].port[p] = c.codes[p];

    EpromImage first, second;
    build_eprom_images(config, LEVELS, first, second);
    for (const BitCase& c : BIT_CASES) {
        SCOPED_TRACE(c.bit);
        EXPECT_EQ(eprom_address_of(c.mode, c.combination, c.line), c.address);
        TableSelect s{-1, -1, -1};
        ASSERT_TRUE(eprom_address_select(c.address, &s));
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.combination, c.combination);
        EXPECT_EQ(s.line, c.line);
        EXPECT_EQ(first[c.address], c.first) << std::hex << c.address;
        EXPECT_EQ(second[c.address], c.second) << std::hex << c.address;
    }
    for (int n = 0; n < EPROM_SIZE; ++n) {
        bool listed = false;
        for (const BitCase& c : BIT_CASES)
            listed = listed || c.address == n;
        if (listed)
            continue;
        ASSERT_EQ(first[n], n < 0xE00 ? 0 : REST_FIRST) << std::hex << n;
        ASSERT_EQ(second[n], n < 0xE00 ? 0 : REST_SECOND) << std::hex << n;
    }

    // The separately written encoder agrees with the same hand-worked bytes.
    std::string file(CONFIG_FILE_SIZE, '\0');
    config_to_bytes(config, reinterpret_cast<uint8_t*>(file.data()));
    const qvref::EpromPair ref = qvref::eprom_images(file, LEVELS);
    for (const BitCase& c : BIT_CASES) {
        EXPECT_EQ(static_cast<uint8_t>(ref.first[c.address]), c.first) << c.bit;
        EXPECT_EQ(static_cast<uint8_t>(ref.second[c.address]), c.second) << c.bit;
    }
}

// The committed images of the example repeater: the program's encoder gives
// them byte for byte.
TEST(EpromPinned, ExampleRepeaterGivesTheGoldenImages)
{
    const std::string source = QV_SOURCE_DIR;
    const std::string cfg = read_all(source + "/examples/REPEATER.CFG");
    const std::string options = read_all(source + "/examples/OPTIONS.DEF");
    const qvref::EpromPair golden = qvref::golden_repeater_images(source);
    ASSERT_EQ(cfg.size(), CONFIG_FILE_SIZE);
    ASSERT_EQ(golden.first.size(), size_t(EPROM_SIZE));
    ASSERT_EQ(golden.second.size(), size_t(EPROM_SIZE));

    Configuration config;
    config_from_bytes(config, reinterpret_cast<const uint8_t*>(cfg.data()));
    OptionSet set{};
    options_from_bytes(set, reinterpret_cast<const uint8_t*>(options.data()), options.size());
    EpromImage first, second;
    build_eprom_images(config, set.ptt_active_level, first, second);
    EXPECT_TRUE(image_text(first) == golden.first);
    EXPECT_TRUE(image_text(second) == golden.second);
    // The example's levels differ between ports (Low, High, High, Low), so the
    // golden pair also pins which PTT bit belongs to which port.
    EXPECT_EQ(set.ptt_active_level[0], 0);
    EXPECT_NE(set.ptt_active_level[1], 0);
    EXPECT_NE(set.ptt_active_level[2], 0);
    EXPECT_EQ(set.ptt_active_level[3], 0);
}

// Random configurations of codes 0..7 and random levels: the program's
// encoder and the separately written one give the same images.
TEST(EpromPinned, RandomConfigurationsAgreeWithTheSeparateEncoder)
{
    std::mt19937 rng(1302);
    std::uniform_int_distribution<int> level(0, 1);
    for (int round = 0; round < 50; ++round) {
        const Configuration config = random_config(rng);
        int16_t ptt[PORTS];
        for (auto& p : ptt)
            p = static_cast<int16_t>(level(rng));
        std::string file(CONFIG_FILE_SIZE, '\0');
        config_to_bytes(config, reinterpret_cast<uint8_t*>(file.data()));
        const qvref::EpromPair ref = qvref::eprom_images(file, ptt);
        EpromImage first, second;
        build_eprom_images(config, ptt, first, second);
        ASSERT_TRUE(image_text(first) == ref.first) << round;
        ASSERT_TRUE(image_text(second) == ref.second) << round;
    }
}
