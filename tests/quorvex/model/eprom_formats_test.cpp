// Intel HEX and S-records: records worked out by hand for the writers, and a
// table of bad files with the line each error names.
#include <gtest/gtest.h>

#include <string>

#include "quorvex/model/eprom_formats.h"

using namespace qv;

namespace {

EpromImage sample_image()
{
    EpromImage image{};
    image[0x000] = 0x41;
    image[0xEC2] = 0x83;
    image[0xFFF] = 0xD1;
    return image;
}

std::string line_of(const std::string& text, size_t n) // n counted from 0
{
    size_t start = 0;
    for (size_t i = 0; i < n; ++i)
        start = text.find("\r\n", start) + 2;
    return text.substr(start, text.find("\r\n", start) - start);
}

} // namespace

// Checksums by hand: Intel HEX = two's complement of the byte sum; S-record =
// ones' complement of the sum of count, address and data.
TEST(EpromFormats, WritersGiveEveryByteInRecordsOfSixteen)
{
    const std::string hex = eprom_to_ihex(sample_image());
    // 256 data records and the end record, each line ending in CR LF.
    EXPECT_EQ(hex.size(), 256u * (1 + 2 + 4 + 2 + 32 + 2 + 2) + 13);
    // 10+00+00+00+41 = 0x51 -> 0xAF.
    EXPECT_EQ(line_of(hex, 0), ":10000000410000000000000000000000000000"
                               "00AF");
    // 0x0EC0: 10+0E+C0+00+83 = 0x161 -> 0x9F; byte 0xEC2 is the third.
    EXPECT_EQ(line_of(hex, 0xEC), ":100EC00000008300000000000000000000000000"
                                  "9F");
    // 0x0FF0: 10+0F+F0+00+D1 = 0x1E0 -> 0x20; byte 0xFFF is the last.
    EXPECT_EQ(line_of(hex, 0xFF), ":100FF000000000000000000000000000000000D1"
                                  "20");
    EXPECT_EQ(line_of(hex, 256), ":00000001FF");

    const std::string srec = eprom_to_srec(sample_image(), "AB");
    // S0: count 05, address 0000, "AB" = 41 42: 05+41+42 = 0x88 -> 0x77.
    EXPECT_EQ(line_of(srec, 0), "S00500004142"
                                "77");
    // S1 count 0x13: 13+00+00+41 = 0x54 -> 0xAB.
    EXPECT_EQ(line_of(srec, 1), "S113000041000000000000000000000000000000"
                                "AB");
    // 13+0F+F0+D1 = 0x1E3 -> 0x1C.
    EXPECT_EQ(line_of(srec, 256), "S1130FF0000000000000000000000000000000D1"
                                  "1C");
    EXPECT_EQ(line_of(srec, 257), "S9030000FC");
    EXPECT_EQ(srec.substr(srec.size() - 12), "S9030000FC\r\n");
}

TEST(EpromFormats, ContentTellsTheFormat)
{
    struct Case {
        std::string content;
        EpromFormat format;
    };
    const Case cases[] = {
        {std::string(4096, '\0'), EpromFormat::bin},
        {":00000001FF\r\n", EpromFormat::ihex},
        {"\n  :00000001FF\n", EpromFormat::ihex},
        {"S9030000FC\n", EpromFormat::srec},
        {":00000001FF\n\x01", EpromFormat::bin},                // a control byte: not text
        {"\xEF\xBB\xBF:00000001FF\r\n", EpromFormat::ihex},     // a byte-order mark
        {"S9030000FC\r\n\x1A", EpromFormat::srec},              // ended by Ctrl-Z
        {":00000001FF\r\n\x1A\x1A\x01\x02", EpromFormat::ihex}, // whatever follows it
        {std::string(":0100000041BE\n") + '\0' + ":00000001FF\n",
         EpromFormat::ihex},                                    // a NUL inside
        {std::string("\0:00000001FF\n", 13), EpromFormat::bin}, // a NUL first: raw
        {"\xEF\xBB\xBF", EpromFormat::bin},
        {"hello", EpromFormat::bin},
        {"", EpromFormat::bin},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eprom_detect_format(c.content), c.format) << c.content;
}

// Whole files read back: our own output, records in reverse order and of
// other lengths, other line ends.
TEST(EpromFormats, ReadersTakeAnyRecordLengthAndOrder)
{
    const EpromImage image = sample_image();
    EpromImage back{};
    std::string error;
    ASSERT_TRUE(eprom_from_text(eprom_to_ihex(image), EpromFormat::ihex, back, error)) << error;
    EXPECT_TRUE(back == image);
    ASSERT_TRUE(eprom_from_text(eprom_to_srec(image, "X"), EpromFormat::srec, back, error))
        << error;
    EXPECT_TRUE(back == image);

    // Reversed records, LF line ends, a repeated record that agrees.
    const std::string hex = eprom_to_ihex(image);
    std::string reversed;
    for (size_t n = 256; n-- > 0;)
        reversed += line_of(hex, n) + "\n";
    reversed += line_of(hex, 0) + "\n" + ":00000001FF\n";
    back.fill(0xEE);
    ASSERT_TRUE(eprom_from_text(reversed, EpromFormat::ihex, back, error)) << error;
    EXPECT_TRUE(back == image);
}

// A file saved by a DOS editor (a Ctrl-Z at its end) or a Windows one (a
// UTF-8 byte-order mark at its start) is the same text.
TEST(EpromFormats, ByteOrderMarkAndCtrlZAreNotPartOfTheText)
{
    const EpromImage image = sample_image();
    const std::string hex = eprom_to_ihex(image), srec = eprom_to_srec(image, "X");
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string content;
        EpromFormat format;
    };
    const Case cases[] = {
        {"HEX, Ctrl-Z", hex + "\x1A", EpromFormat::ihex},
        {"HEX, mark and Ctrl-Z", bom + hex + "\x1A\x1A\r\n", EpromFormat::ihex},
        {"S-records, mark", bom + srec, EpromFormat::srec},
        {"S-records, Ctrl-Z after the last line end", srec + "\x1A", EpromFormat::srec},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eprom_detect_format(c.content), c.format);
        EpromImage back{};
        std::string error;
        ASSERT_TRUE(eprom_from_text(c.content, c.format, back, error)) << error;
        EXPECT_TRUE(back == image);
    }
}

TEST(EpromFormats, BadFilesNameTheLine)
{
    // A complete, good body to put a bad record after: every byte 0.
    const std::string zeros_hex = [] {
        std::string h = eprom_to_ihex(EpromImage{});
        return h.substr(0, h.size() - 13); // without the end record
    }();
    struct Case {
        const char* what;
        std::string content;
        EpromFormat format;
        const char* error;
    };
    const Case cases[] = {
        {"bad checksum", ":0100000041BE\n:0100000041BF\n", EpromFormat::ihex,
         "line 2: bad checksum"},
        {"too short", ":01000000\n", EpromFormat::ihex, "line 1: not an Intel HEX record"},
        {"not hex", ":0100000G41BE\n", EpromFormat::ihex, "line 1: not an Intel HEX record"},
        {"length disagrees", ":0200000041BD\n", EpromFormat::ihex,
         "line 1: not an Intel HEX record"},
        {"no colon", ":0100000041BE\n0100000041BE\n", EpromFormat::ihex,
         "line 2: not an Intel HEX record"},
        {"address 0x1000", ":0110000000EF\n", EpromFormat::ihex,
         "line 1: address 0x1000 lies outside the image (0..0xFFF)"},
        {"beyond through a linear base", ":020000040001F9\n:0100000000FF\n", EpromFormat::ihex,
         "line 2: address 0x10000 lies outside the image"},
        {"two records disagree", ":0100000041BE\n\n:0100000042BD\n", EpromFormat::ihex,
         "line 3: address 0x000 differs from the value given on line 1"},
        {"text after the end", ":00000001FF\n:0100000041BE\n", EpromFormat::ihex,
         "line 2: text after the end-of-file record"},
        {"unknown record type", ":00000006FA\n", EpromFormat::ihex,
         "line 1: unknown Intel HEX record type 06"},
        {"no end record", zeros_hex, EpromFormat::ihex, "no end-of-file record"},
        {"a byte missing", ":0100000041BE\r\n:00000001FF\r\n", EpromFormat::ihex,
         "4095 bytes missing (the first at address 0x001)"},
        {"S bad checksum", "S104000041BA\nS104000041BB\n", EpromFormat::srec,
         "line 2: bad checksum"},
        {"S too short", "S1\n", EpromFormat::srec, "line 1: not an S-record"},
        {"S type 4", "S4030000FC\n", EpromFormat::srec, "line 1: not an S-record"},
        {"S count disagrees", "S105000041BA\n", EpromFormat::srec, "line 1: not an S-record"},
        {"S address 0x1000", "S104100000EB\n", EpromFormat::srec,
         "line 1: address 0x1000 lies outside the image"},
        {"S two records disagree", "S104000041BA\nS104000042B9\n", EpromFormat::srec,
         "line 2: address 0x000 differs from the value given on line 1"},
        {"S count record wrong", "S104000041BA\nS5030005F7\n", EpromFormat::srec,
         "line 2: the count record says 5 data records, 1 came before"},
        {"S 24-bit count record wrong", "S104000041BA\nS604000005F6\n", EpromFormat::srec,
         "line 2: the count record says 5 data records, 1 came before"},
        {"a NUL byte", std::string(":0100000041BE\n:000000") + '\0' + "01FF\n", EpromFormat::ihex,
         "line 2: a NUL byte in the text"},
        {"S a NUL byte", std::string("S104000041BA\n") + '\0' + "\n", EpromFormat::srec,
         "line 2: a NUL byte in the text"},
        {"text after Ctrl-Z", ":0100000041BE\r\n:00000001FF\r\n\x1A:0100000041BE\r\n",
         EpromFormat::ihex, "line 3: text after the end-of-file byte (Ctrl-Z)"},
        {"S after the end", "S9030000FC\nS104000041BA\n", EpromFormat::srec,
         "line 2: text after the end record"},
        {"S bytes missing", "S104000041BA\r\n", EpromFormat::srec,
         "4095 bytes missing (the first at address 0x001)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EpromImage image{};
        std::string error;
        EXPECT_FALSE(eprom_from_text(c.content, c.format, image, error));
        EXPECT_EQ(error.find(c.error), 0u) << error;
    }
}
