// The code page 437 table against an independent source: the system's iconv
// converts all 256 codes from CP437 to UTF-8 while the test runs.
//
// iconv maps the codes 0 to 31 and 127 to the ASCII control characters, as
// text files use them; on a PC screen, and so on this console, they are
// glyphs (a smiley, card suits, arrows, a house), and 0 is a blank. Those 33
// codes are checked against the glyphs written out below instead.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/cp437.h"

using namespace qv;

namespace {

namespace fs = std::filesystem;

// What a PC screen shows for the control codes 0 to 31.
// clang-format off
constexpr char32_t SCREEN_GLYPHS[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
// clang-format on
constexpr char32_t HOUSE = 0x2302; // code 127

// The UTF-8 text of each code as iconv converts it, one entry per code.
std::vector<std::string> iconv_cp437()
{
    const fs::path input =
        fs::temp_directory_path() / ("quorvex-cp437-" + std::to_string(getpid()) + ".bin");
    {
        std::ofstream out(input, std::ios::binary);
        for (int c = 0; c < 256; ++c)
            out.put(static_cast<char>(c));
    }
    std::string utf8;
    const std::string command = "iconv -f CP437 -t UTF-8 '" + input.string() + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[1024];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            utf8.append(buffer, n);
        if (pclose(pipe) != 0)
            utf8.clear();
    }
    fs::remove(input);

    std::vector<std::string> codes;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        codes.push_back(utf8.substr(i, length));
        i += length;
    }
    return codes;
}

char32_t decode(const std::string& utf8)
{
    // The lead byte keeps 7, 5, 4 or 3 bits, each following byte 6.
    static constexpr char32_t LEAD_BITS[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t u = static_cast<unsigned char>(utf8[0]) & LEAD_BITS[utf8.size()];
    for (size_t i = 1; i < utf8.size(); ++i)
        u = u << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    return u;
}

std::string code_name(int c)
{
    char name[16];
    std::snprintf(name, sizeof name, "code 0x%02X", c);
    return name;
}

class Cp437AgainstIconv : public ::testing::Test {
protected:
    static void SetUpTestSuite() { reference = iconv_cp437(); }
    static std::vector<std::string> reference;
    void SetUp() override
    {
        ASSERT_EQ(reference.size(), 256u)
            << "iconv -f CP437 -t UTF-8 did not convert the 256 codes (is iconv installed?)";
    }
};
std::vector<std::string> Cp437AgainstIconv::reference;

TEST_F(Cp437AgainstIconv, PrintableCodesShowAsIconvConvertsThem)
{
    for (int c = 0; c < 256; ++c) {
        if (c < 0x20 || c == 0x7F)
            continue;
        SCOPED_TRACE(code_name(c));
        EXPECT_EQ(CP437_UNICODE[c], decode(reference[c]));
        EXPECT_EQ(cp437_utf8(static_cast<uint8_t>(c)), reference[c]);
    }
}

TEST_F(Cp437AgainstIconv, ControlCodesShowAsThePcScreensGlyphs)
{
    // iconv's own view of these codes: the control characters themselves.
    for (int c = 0; c < 0x20; ++c)
        EXPECT_EQ(decode(reference[c]), static_cast<char32_t>(c)) << code_name(c);
    EXPECT_EQ(decode(reference[0x7F]), 0x7Fu);

    for (int c = 0; c < 0x20; ++c)
        EXPECT_EQ(CP437_UNICODE[c], SCREEN_GLYPHS[c]) << code_name(c);
    EXPECT_EQ(CP437_UNICODE[0x7F], HOUSE);
    EXPECT_EQ(cp437_utf8(0x01), "\xe2\x98\xba");
    EXPECT_EQ(cp437_utf8(0x7F), "\xe2\x8c\x82");
}

TEST_F(Cp437AgainstIconv, KeyboardInputBeyondAsciiFindsItsCode)
{
    for (int c = 0x80; c < 0x100; ++c)
        EXPECT_EQ(cp437_from_unicode(decode(reference[c])), c) << code_name(c);
}

} // namespace
