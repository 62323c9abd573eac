// Code page 437: the Unicode table, its UTF-8 text, the reverse lookup used for
// keyboard input, and the fallback for terminals without Unicode.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/cp437.h"

using namespace qv;

namespace {

// Samples taken from different parts of the table: control codes, ASCII, accented letters, shades,
// line pieces and symbols. Code 0x00 must give a plain space (0x0020) and 0xFF the no-break space
// (0x00A0), so the two blanks stay different Unicode values although both look empty.
TEST(Cp437, UnicodeOfKnownCodes)
{
    const struct {
        int code;
        char32_t u;
    } cases[] = {
        {0x00, 0x0020}, {0x01, 0x263A}, {0x41, 'A'},    {0x7F, 0x2302}, {0x80, 0x00C7},
        {0x82, 0x00E9}, {0x9C, 0x00A3}, {0xB0, 0x2591}, {0xB3, 0x2502}, {0xBA, 0x2551},
        {0xC4, 0x2500}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xDA, 0x250C}, {0xDB, 0x2588},
        {0xE1, 0x00DF}, {0xE3, 0x03C0}, {0xF8, 0x00B0}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CP437_UNICODE[c.code], c.u) << c.code;
}

TEST(Cp437, Utf8Text)
{
    // The samples cover one, two and three byte encodings. Code 0x82 is U+00E9, which UTF-8 writes
    // as C3 A9, and 0xC9 is U+2554, which it writes as E2 95 94. Code 0 must come out as a space,
    // not as a NUL byte.
    EXPECT_EQ(cp437_utf8('A'), "A");
    EXPECT_EQ(cp437_utf8(0), " ");
    EXPECT_EQ(cp437_utf8(0x82), "\xc3\xa9");
    EXPECT_EQ(cp437_utf8(0xC9), "\xe2\x95\x94");
    EXPECT_EQ(cp437_utf8(0xFF), "\xc2\xa0");
}

TEST(Cp437, UpperHalfIsOneToOneAndReversible)
{
    std::set<char32_t> seen;
    for (int c = 0x80; c < 0x100; ++c) {
        // The second member of insert's result is false when the value was in the set already, so
        // two codes sharing one Unicode value fail here. Without that uniqueness the reverse
        // lookup below could not return each code.
        EXPECT_TRUE(seen.insert(CP437_UNICODE[c]).second) << c;
        EXPECT_EQ(cp437_from_unicode(CP437_UNICODE[c]), c);
    }
    // The reverse lookup answers for codes 0x80 to 0xFF only. 'A' stands in the table at 0x41 and
    // U+263A at 0x01, yet both give -1, the same answer as for a character the code page lacks, so
    // callers must deal with ASCII themselves.
    EXPECT_EQ(cp437_from_unicode('A'), -1);
    EXPECT_EQ(cp437_from_unicode(0x20AC), -1); // euro sign
    EXPECT_EQ(cp437_from_unicode(0x263A), -1); // a glyph of the control codes
}

TEST(Cp437Fallback, AsciiIsAlwaysPrintableAndAsciiStaysItself)
{
    for (int c = 0; c < 256; ++c) {
        const Cp437Fallback f = cp437_fallback(static_cast<uint8_t>(c));
        EXPECT_GE(f.ascii, 0x20) << c;
        EXPECT_LE(f.ascii, 0x7E) << c;
        if (c >= 0x20 && c <= 0x7E) {
            EXPECT_EQ(f.ascii, c);
            EXPECT_EQ(f.glyph, AltGlyph::None) << c;
        }
    }
    EXPECT_EQ(cp437_fallback(0).ascii, ' ');
    EXPECT_EQ(cp437_fallback(0xFF).ascii, ' ');
}

TEST(Cp437Fallback, EveryBoxCharacterIsALineGlyph)
{
    // Each line glyph shows as + - | without the alternate set.
    for (int c = 0; c < 256; ++c) {
        const char32_t u = CP437_UNICODE[c];
        const Cp437Fallback f = cp437_fallback(static_cast<uint8_t>(c));
        const bool box = u >= 0x2500 && u <= 0x257F;
        // This range test relies on the order of AltGlyph: the line shapes must stay together,
        // with HLine first and Plus last. A glyph inserted between them would count as a line and
        // break the comparison with the Unicode box range U+2500 to U+257F.
        const bool line = f.glyph >= AltGlyph::HLine && f.glyph <= AltGlyph::Plus;
        EXPECT_EQ(box, line) << c;
        if (!line)
            continue;
        const char want = f.glyph == AltGlyph::HLine ? '-' : f.glyph == AltGlyph::VLine ? '|' : '+';
        EXPECT_EQ(f.ascii, want) << c;
    }
}

// The table lists all 40 codes from 0xB3 to 0xDA. The two straight lines have two codes each, the
// nine corners, tees and crossing four each.
TEST(Cp437Fallback, DoubleLinesBecomeTheirSingleShapes)
{
    using G = AltGlyph;
    const struct {
        int code;
        G glyph;
    } cases[] = {
        // single, double, and the two mixed forms of each shape
        {0xC4, G::HLine},    {0xCD, G::HLine},    {0xB3, G::VLine},    {0xBA, G::VLine},
        {0xDA, G::ULCorner}, {0xC9, G::ULCorner}, {0xD5, G::ULCorner}, {0xD6, G::ULCorner},
        {0xBF, G::URCorner}, {0xBB, G::URCorner}, {0xB8, G::URCorner}, {0xB7, G::URCorner},
        {0xC0, G::LLCorner}, {0xC8, G::LLCorner}, {0xD4, G::LLCorner}, {0xD3, G::LLCorner},
        {0xD9, G::LRCorner}, {0xBC, G::LRCorner}, {0xBE, G::LRCorner}, {0xBD, G::LRCorner},
        {0xC3, G::LTee},     {0xCC, G::LTee},     {0xC6, G::LTee},     {0xC7, G::LTee},
        {0xB4, G::RTee},     {0xB9, G::RTee},     {0xB5, G::RTee},     {0xB6, G::RTee},
        {0xC2, G::TTee},     {0xCB, G::TTee},     {0xD1, G::TTee},     {0xD2, G::TTee},
        {0xC1, G::BTee},     {0xCA, G::BTee},     {0xCF, G::BTee},     {0xD0, G::BTee},
        {0xC5, G::Plus},     {0xCE, G::Plus},     {0xD8, G::Plus},     {0xD7, G::Plus},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp437_fallback(static_cast<uint8_t>(c.code)).glyph, c.glyph) << c.code;
}

TEST(Cp437Fallback, SymbolsAndLetters)
{
    using G = AltGlyph;
    const struct {
        int code;
        G glyph;
        char ascii;
    } cases[] = {
        {0xB0, G::CkBoard, '#'},   {0xB2, G::CkBoard, '#'},      {0xDB, G::Block, '#'},
        {0xDF, G::Block, '#'},     {0x10, G::RArrow, '>'},       {0x11, G::LArrow, '<'},
        {0x18, G::UArrow, '^'},    {0x19, G::DArrow, 'v'},       {0x1E, G::UArrow, '^'},
        {0x1F, G::DArrow, 'v'},    {0x04, G::Diamond, '*'},      {0xF8, G::Degree, 'o'},
        {0xF1, G::PlusMinus, '+'}, {0xF2, G::GreaterEqual, '>'}, {0xF3, G::LessEqual, '<'},
        {0xE3, G::Pi, 'p'},        {0x9C, G::Sterling, 'L'},     {0xFA, G::Bullet, '.'},
        {0x80, G::None, 'C'},      {0x81, G::None, 'u'},         {0x82, G::None, 'e'},
        {0x8E, G::None, 'A'},      {0x99, G::None, 'O'},         {0xA4, G::None, 'n'},
        {0xA5, G::None, 'N'},      {0xA8, G::None, '?'},         {0xAE, G::None, '<'},
        {0xAF, G::None, '>'},      {0xE1, G::None, 'B'},         {0xE6, G::None, 'u'},
    };
    for (const auto& c : cases) {
        const Cp437Fallback f = cp437_fallback(static_cast<uint8_t>(c.code));
        EXPECT_EQ(f.glyph, c.glyph) << c.code;
        EXPECT_EQ(f.ascii, c.ascii) << c.code;
    }
}

} // namespace
