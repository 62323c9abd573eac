// The configuration model and the EPROM encoding: the edge cases as one table,
// the address properties, field isolation for foreign codes and the byte
// layouts of the configuration and options files.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "quorvex/model/configuration.h"
#include "quorvex/model/eprom.h"

using namespace qv;

namespace {

struct Placement {
    int mode, combination, line;
    int16_t codes[PORTS];
};

// An expected pair of images, stored sparsely: the bytes a case lists by address, and one default
// pair for the rest of the table area. A case that changes a table line must list that line's
// address, or the default is expected there.
struct ImageCase {
    const char* what;
    std::vector<Placement> lines; // over a fresh configuration
    int16_t ptt[PORTS];
    std::vector<std::tuple<int, uint8_t, uint8_t>> bytes; // address, .PR1, .PR2
    // Every other byte of the table area; below 0xE00 both images hold 0.
    uint8_t rest_first, rest_second;
};

// An address and the table line it selects. With table false the last three members are
// placeholders that no check reads.
struct AddressCase {
    int address;
    bool table;
    int mode, combination, line;
};

// Overwrites the four ports of one line and leaves the rest of the configuration alone. The
// indices are not checked, so a Placement must stay inside the table.
void set_line(Configuration& c, const Placement& p)
{
    for (int port = 0; port < PORTS; ++port)
        c.table[p.mode][p.combination].line[p.line].port[port] = p.codes[port];
}

} // namespace

// Runs three groups of hand-worked values: whole images byte by byte, single addresses in both
// directions, and the byte positions in the two file formats.
TEST(ModelEdgeCases, Table)
{
    // With codes 3 0 6 7 the audio fields are 3, 0, 6, 0, which pack to 0x183. Only port 0 ends
    // with its PTT bit set: port 1 keys but its level is 1, and ports 2 and 3 do not key. The word
    // is 0x1183, so the first image holds 0x83 and the second 0x11. On the untouched lines no port
    // keys, so port 1's level alone sets bit 13, which is 0x20 in the second image.
    const ImageCase images[] = {
        {"fresh configuration, every PTT level Low", {}, {0, 0, 0, 0}, {}, 0x00, 0x00},
        {"fresh configuration, every PTT level High", {}, {1, 1, 1, 1}, {}, 0x00, 0xF0},
        {"PTT High as any non-zero word", {}, {-1, 2, 32767, -32768}, {}, 0x00, 0xF0},
        {"worked example: mode 5, Chain and Mixed, line 9, codes 3 0 6 7",
         {{5, 3, 9, {3, 0, 6, 7}}},
         {0, 1, 0, 0},
         {{0xEC2, 0x83, 0x11}},
         0x00,
         0x20},
        {"line 4 5 2 1, every PTT level Low",
         {{0, 0, 0, {4, 5, 2, 1}}},
         {0, 0, 0, 0},
         {{0xFFF, 0xAC, 0xF2}},
         0x00,
         0x00},
        {"code 0 keys, code 7 does not, both give field 0",
         {{7, 3, 15, {0, 7, 0, 7}}},
         {0, 0, 0, 0},
         {{0xE00, 0x00, 0x50}},
         0x00,
         0x00},
    };
    for (const ImageCase& c : images) {
        SCOPED_TRACE(c.what);
        Configuration config;
        INIT_CONFIG(config);
        for (const Placement& p : c.lines)
            set_line(config, p);
        // 0xAA is not an expected value in any case, so a byte that build_eprom_images leaves
        // unwritten fails the comparison.
        EpromImage first, second;
        first.fill(0xAA);
        second.fill(0xAA);
        build_eprom_images(config, c.ptt, first, second);
        for (int n = 0; n < EPROM_SIZE; ++n) {
            // Start from the default for this address; a listed byte replaces it below.
            uint8_t f = n < 0xE00 ? 0 : c.rest_first, s = n < 0xE00 ? 0 : c.rest_second;
            for (const auto& [address, bf, bs] : c.bytes)
                if (address == n) {
                    f = bf;
                    s = bs;
                }
            ASSERT_EQ(first[n], f) << "first image at 0x" << std::hex << n;
            ASSERT_EQ(second[n], s) << "second image at 0x" << std::hex << n;
            // The single-word path must agree with the image builder at every address, also below
            // 0xE00, where both give 0. The first image is the low byte and the second the high
            // byte.
            ASSERT_EQ(table_word(config, c.ptt, n), f | s << 8);
        }
    }

    // Both ends of the table area, the worked example, the last address below the area, and one
    // address beyond each end of the EPROM. The addresses run against the indices: the lowest
    // table address holds the highest mode, combination and line.
    const AddressCase addresses[] = {
        {0xFFF, true, 0, 0, 0},  // mode 0, Hub and Voted, no COR
        {0xE00, true, 7, 3, 15}, // mode 7, Chain and Mixed, every COR
        {0xEC2, true, 5, 3, 9},  {0xDFF, false, 0, 0, 0}, {0x000, false, 0, 0, 0},
        {-1, false, 0, 0, 0},    {4096, false, 0, 0, 0},
    };
    for (const AddressCase& a : addresses) {
        SCOPED_TRACE(a.address);
        // Starting from -1, a selector member that is not written cannot pass for a valid index.
        TableSelect s{-1, -1, -1};
        ASSERT_EQ(eprom_address_select(a.address, &s), a.table);
        if (a.table) {
            EXPECT_EQ(s.mode, a.mode);
            EXPECT_EQ(s.combination, a.combination);
            EXPECT_EQ(s.line, a.line);
            EXPECT_EQ(eprom_address_of(a.mode, a.combination, a.line), a.address);
        }
    }

    // Mode 5, combination 3, line 9, port 2 lies at byte offset 3020.
    Configuration config;
    // All bytes start at zero, so the loop below can show that one element touches exactly two
    // bytes of the file.
    std::memset(&config, 0, sizeof config);
    config.table[5][3].line[9].port[2] = 0x1234;
    uint8_t bytes[CONFIG_FILE_SIZE];
    config_to_bytes(config, bytes);
    EXPECT_EQ(bytes[3020], 0x34);
    EXPECT_EQ(bytes[3021], 0x12);
    // 512 x 5 + 128 x 3 + 8 x 9 + 2 x 2 = 2560 + 384 + 72 + 4 = 3020.
    EXPECT_EQ(element_offset(5, 3, 9, 2), 3020u);
    for (size_t i = 0; i < CONFIG_FILE_SIZE; ++i) {
        if (i != 3020 && i != 3021) {
            ASSERT_EQ(bytes[i], 0) << i;
        }
    }

    // OPTIONS.DEF holding 1, 0, 0, 0, 1, 0: port 0 High, Chain and Voted.
    const uint8_t file[OPTIONS_FILE_SIZE] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    // The nines differ from every value in the file, so a word that is not read shows up.
    OptionSet options{{9, 9, 9, 9}, 9, 9};
    options_from_bytes(options, file, sizeof file);
    EXPECT_EQ(options.ptt_active_level[0], 1);
    EXPECT_EQ(options.ptt_active_level[1], 0);
    EXPECT_EQ(options.ptt_active_level[2], 0);
    EXPECT_EQ(options.ptt_active_level[3], 0);
    EXPECT_EQ(options.linking, 1);
    EXPECT_EQ(options.audio, 0);
    EXPECT_EQ(option_combination(options), 2);
}

// Shows that address and table line map one to one. The 512 addresses from 0xE00 to 0xFFF must
// give 512 different selections, all in range, which is exactly 8 x 4 x 16, so none can be left
// out.
TEST(EpromAddresses, EveryModeCombinationLineExactlyOnce)
{
    std::set<std::tuple<int, int, int>> seen;
    for (int n = 0; n < EPROM_SIZE; ++n) {
        TableSelect s;
        const bool table = eprom_address_select(n, &s);
        ASSERT_EQ(table, n >= 0xE00) << n;
        if (!table)
            continue;
        ASSERT_TRUE(s.mode >= 0 && s.mode < MODES);
        ASSERT_TRUE(s.combination >= 0 && s.combination < OPTION_COMBINATIONS);
        ASSERT_TRUE(s.line >= 0 && s.line < LINES);
        // insert reports false for a selection already seen, which would mean that two addresses
        // share one table line.
        EXPECT_TRUE(seen.insert({s.mode, s.combination, s.line}).second) << n;
        EXPECT_EQ(eprom_address_of(s.mode, s.combination, s.line), n);
    }
    EXPECT_EQ(seen.size(), size_t(MODES * OPTION_COMBINATIONS * LINES));
}

TEST(EpromImages, ZeroBelowTableWhateverTheConfiguration)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> any(-32768, 32767);
    for (int round = 0; round < 20; ++round) {
        Configuration config;
        // Even rounds keep the codes within 0..7 by masking; odd rounds use the whole 16-bit
        // range.
        for (auto& mode : config.table)
            for (auto& table : mode)
                for (auto& line : table.line)
                    for (auto& code : line.port)
                        code = static_cast<int16_t>(round % 2 ? any(rng) : any(rng) & 7);
        int16_t ptt[PORTS];
        // The remainder of a negative number keeps its sign, so the levels are -1, 0 or 1, and -1
        // counts as High like 1.
        for (auto& p : ptt)
            p = static_cast<int16_t>(any(rng) % 2);
        EpromImage first, second;
        build_eprom_images(config, ptt, first, second);
        for (int n = 0; n < 0xE00; ++n) {
            ASSERT_EQ(first[n], 0) << n;
            ASSERT_EQ(second[n], 0) << n;
        }
    }
}

// A code outside 0..7 changes only its own port's three field bits and its
// PTT bit; its field is the Euclidean remainder modulo 7.
TEST(EpromImages, ForeignCodesStayInTheirOwnField)
{
    struct Foreign {
        int16_t code;
        int field;
    };
    // 6 and 7 are ordinary codes, included because they are the two that do not key. The remainder
    // is never negative: -8 = -2 x 7 + 6 gives 6, where the C++ operator % would give -1.
    const Foreign codes[] = {{-1, 6}, {-7, 0},    {-8, 6},     {8, 1}, {9, 2},
                             {14, 0}, {32767, 0}, {-32768, 6}, {6, 6}, {7, 0}};
    // Every baseline code keys and has a non-zero field, and the levels alternate, so a disturbed
    // neighbour is likely to show.
    const int16_t baseline[PORTS] = {3, 5, 1, 4};
    const int16_t ptt[PORTS] = {0, 1, 0, 1};
    const int address = eprom_address_of(2, 1, 6);
    for (const Foreign& f : codes) {
        EXPECT_EQ(audio_field_of(f.code), f.field) << f.code;
        for (int port = 0; port < PORTS; ++port) {
            SCOPED_TRACE(testing::Message() << "code " << f.code << " on port " << port);
            Configuration config;
            INIT_CONFIG(config);
            ModeLine& line = config.table[2][1].line[6];
            std::memcpy(line.port, baseline, sizeof baseline);
            const uint16_t before = table_word(config, ptt, address);
            line.port[port] = f.code;
            const uint16_t after = table_word(config, ptt, address);
            // The bits this port may change: three for the field and one for PTT. For port 2 that
            // is 0x1C0 | 0x4000 = 0x41C0.
            const unsigned own = 7u << (3 * port) | 1u << (12 + port);
            EXPECT_EQ(before & ~own, after & ~own);
            EXPECT_EQ((after >> (3 * port)) & 7u, unsigned(f.field));
            // Keying follows the code itself, not its field. Codes -1 and 6 both give field 6, yet
            // -1 keys and 6 does not.
            const bool keyed = f.code != 6 && f.code != 7;
            EXPECT_EQ((after >> (12 + port)) & 1u, unsigned(XOR(ptt[port], keyed)));
        }
    }
}

// XOR works on truth values, not on bits: -5 and 2 are both true and give 0, where a bitwise
// operation would give a non-zero number.
TEST(Model, XorTable)
{
    EXPECT_EQ(XOR(0, 0), 0);
    EXPECT_EQ(XOR(0, 1), 1);
    EXPECT_EQ(XOR(1, 0), 1);
    EXPECT_EQ(XOR(1, 1), 0);
    EXPECT_EQ(XOR(-5, 0), 1);
    EXPECT_EQ(XOR(-5, 2), 0);
}

TEST(Model, InitConfigSetsEveryElementOff)
{
    Configuration config;
    // A pattern that is neither 7 nor 0, so an element INIT_CONFIG skips is noticed.
    std::memset(&config, 0x55, sizeof config);
    INIT_CONFIG(config);
    uint8_t bytes[CONFIG_FILE_SIZE];
    config_to_bytes(config, bytes);
    for (size_t i = 0; i < CONFIG_FILE_SIZE; ++i)
        ASSERT_EQ(bytes[i], i % 2 == 0 ? 7 : 0) << i;
}

TEST(Model, ConfigBytesAreLittleEndianAndRoundTrip)
{
    Configuration config;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> any(-32768, 32767);
    for (auto& mode : config.table)
        for (auto& table : mode)
            for (auto& line : table.line)
                for (auto& code : line.port)
                    code = static_cast<int16_t>(any(rng));
    // The first and last elements are set after the random fill, which would otherwise overwrite
    // them. -2 is 0xFFFE, stored as FE FF.
    config.table[0][0].line[0].port[0] = -2;
    config.table[7][3].line[15].port[3] = 0x0102;
    uint8_t bytes[CONFIG_FILE_SIZE];
    config_to_bytes(config, bytes);
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[4094], 0x02);
    EXPECT_EQ(bytes[4095], 0x01);
    for (int m = 0; m < MODES; ++m)
        for (int c = 0; c < OPTION_COMBINATIONS; ++c)
            for (int l = 0; l < LINES; ++l)
                for (int p = 0; p < PORTS; ++p) {
                    const size_t at = 512 * m + 128 * c + 8 * l + 2 * p;
                    // The unsigned copy keeps the shift from extending the sign, so a negative
                    // code yields a high byte within 0..255.
                    const auto u = static_cast<uint16_t>(config.table[m][c].line[l].port[p]);
                    ASSERT_EQ(bytes[at], u & 0xFF);
                    ASSERT_EQ(bytes[at + 1], u >> 8);
                }
    Configuration back;
    INIT_CONFIG(back);
    config_from_bytes(back, bytes);
    EXPECT_EQ(std::memcmp(&back, &config, sizeof config), 0);
}

TEST(Model, OptionsBytesAreSixLittleEndianWords)
{
    const OptionSet options{{1, 0, -1, 0x0203}, 1, -32768};
    uint8_t bytes[OPTIONS_FILE_SIZE];
    options_to_bytes(options, bytes);
    const uint8_t expected[OPTIONS_FILE_SIZE] = {1, 0, 0, 0, 0xFF, 0xFF, 3, 2, 1, 0, 0x00, 0x80};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
    OptionSet back{};
    options_from_bytes(back, bytes, sizeof bytes);
    EXPECT_EQ(std::memcmp(&back, &options, sizeof options), 0);
}

// Five bytes are two whole words and the low half of a third. What the file does not reach keeps
// its earlier value.
TEST(Model, ShortOptionsFileLeavesTheRest)
{
    const uint8_t bytes[5] = {1, 0, 1, 0, 0x01};
    // 0x7F00 has a non-zero high byte, so keeping it (0x7F01) can be told from clearing it
    // (0x0001).
    OptionSet options{{0, 0, 0x7F00, 5}, 1, 1};
    options_from_bytes(options, bytes, sizeof bytes);
    EXPECT_EQ(options.ptt_active_level[0], 1);
    EXPECT_EQ(options.ptt_active_level[1], 1);
    EXPECT_EQ(options.ptt_active_level[2], 0x7F01); // only its low byte was read
    EXPECT_EQ(options.ptt_active_level[3], 5);
    EXPECT_EQ(options.linking, 1);
    EXPECT_EQ(options.audio, 1);
}

// Any non-zero word counts as 1, so the result stays within 0..3 and can index the combinations of
// a mode. Linking -32768 with audio 0 gives 2.
TEST(Model, OptionCombinationStaysInRange)
{
    const int16_t values[] = {0, 1, 2, -1, 32767, -32768};
    for (int16_t linking : values)
        for (int16_t audio : values) {
            const OptionSet options{{0, 0, 0, 0}, linking, audio};
            EXPECT_EQ(option_combination(options), 2 * (linking != 0) + (audio != 0))
                << linking << " " << audio;
        }
}

// The words the screens and the tools share, hand-written here.
TEST(Model, VocabularyOfScreensAndTools)
{
    // Each label is five characters wide. Byte 0xFA is the middle dot of code page 437, and only
    // this label changes in the ASCII set.
    const char* const cp437[] = {"main ", "link1", "link2", "link3",
                                 " mix ", " ext ", "mute ", "  \xFA  "};
    for (int16_t code = 0; code < 8; ++code) {
        EXPECT_STREQ(audio_label(code), cp437[code]) << code;
        EXPECT_STREQ(audio_label(code, MarkSet::ascii), code == 7 ? "  .  " : cp437[code]);
    }
    for (int16_t code : {int16_t(-1), int16_t(8), int16_t(9), int16_t(-32768)}) {
        EXPECT_STREQ(audio_label(code), " err ") << code;
        EXPECT_STREQ(audio_label(code, MarkSet::ascii), " err ") << code;
    }
    EXPECT_STREQ(linking_name(0), "Hub");
    EXPECT_STREQ(linking_name(5), "Chain");
    // The label is padded to the width of "Chain", while the name above is not.
    EXPECT_STREQ(linking_label(0), "Hub  ");
    EXPECT_STREQ(linking_label(-1), "Chain");
    EXPECT_STREQ(audio_name(0), "Voted");
    EXPECT_STREQ(audio_name(5), "Mixed");
    EXPECT_EQ(combination_name(0, " and "), "Hub and Voted");
    EXPECT_EQ(combination_name(1, " and "), "Hub and Mixed");
    EXPECT_EQ(combination_name(2, " "), "Chain Voted");
    EXPECT_EQ(combination_name(3, " "), "Chain Mixed");
    EXPECT_STREQ(OPTIONS_FILE_NAME, "OPTIONS.DEF");

    // Word 0xFEDC in the files' byte order, and a table word's port fields.
    uint8_t bytes[2] = {};
    put_word_le(bytes, static_cast<int16_t>(0xFEDC));
    EXPECT_EQ(bytes[0], 0xDC);
    EXPECT_EQ(bytes[1], 0xFE);
    EXPECT_EQ(get_word_le(bytes), static_cast<int16_t>(0xFEDC));
    // 0x11 / 0x83 at 0xEC2 of the worked example: codes 3, 0, 6, 7.
    const uint16_t word = image_word(0x83, 0x11);
    EXPECT_EQ(word, 0x1183);
    EXPECT_EQ(word_audio_field(word, 0), 3);
    EXPECT_EQ(word_audio_field(word, 2), 6);
    // Port 3 holds code 7, whose field is 0 like that of code 0. The field alone cannot tell the
    // two apart; the PTT bit does, once the port's active level is known.
    EXPECT_EQ(word_audio_field(word, 3), 0);
    EXPECT_EQ(word_ptt_bit(word, 0), 1);
    // Port 1 keys with code 0, but its level in the worked example is 1, so its bit is 0.
    EXPECT_EQ(word_ptt_bit(word, 1), 0);
    EXPECT_EQ(word_port_bits(2), 0x41C0);
    // Field 6 at port 2 is 6 << 6 = 0x180, and the PTT bit adds 0x4000.
    EXPECT_EQ(word_fields(2, 6, 1), 0x4180);
}
