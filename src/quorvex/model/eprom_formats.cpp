// Intel HEX and Motorola S-records for the two EPROM images.
#include "quorvex/model/eprom_formats.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace qv {

namespace {

constexpr size_t RECORD_BYTES = 16;
const char HEX_DIGITS[] = "0123456789ABCDEF";

void put_byte(std::string& out, unsigned byte)
{
    out += HEX_DIGITS[(byte >> 4) & 15];
    out += HEX_DIGITS[byte & 15];
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string line_error(size_t line, const char* format, ...) __attribute__((format(printf, 2, 3)));

std::string line_error(size_t line, const char* format, ...)
{
    char text[160];
    const int head = std::snprintf(text, sizeof text, "line %zu: ", line);
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + head, sizeof text - static_cast<size_t>(head), format, args);
    va_end(args);
    return text;
}

// What has been read so far: each byte's value and the line that gave it.
struct Collected {
    std::array<uint8_t, EPROM_SIZE> value{};
    std::array<size_t, EPROM_SIZE> line{}; // 0 = not given yet
};

// Stores the data bytes of one record at `address`; false with the error set
// when a byte lies outside the image or disagrees with an earlier record.
bool store(Collected& got, unsigned long address, const std::vector<uint8_t>& data, size_t line,
           std::string& error)
{
    for (size_t i = 0; i < data.size(); ++i) {
        const unsigned long at = address + i;
        if (at >= static_cast<unsigned long>(EPROM_SIZE)) {
            error = line_error(line, "address 0x%lX lies outside the image (0..0xFFF)", at);
            return false;
        }
        if (got.line[at] != 0 && got.value[at] != data[i]) {
            error = line_error(line, "address 0x%03lX differs from the value given on line %lu", at,
                               static_cast<unsigned long>(got.line[at]));
            return false;
        }
        got.value[at] = data[i];
        got.line[at] = line;
    }
    return true;
}

// The record's bytes after its first `skip` characters (":" or "Sn"): pairs
// of hex digits; false when the line is not made of them.
bool record_bytes(const std::string& text, size_t skip, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (text.size() <= skip || (text.size() - skip) % 2 != 0)
        return false;
    for (size_t i = skip; i < text.size(); i += 2) {
        const int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

// One line of the file without its line end (LF, CR LF or a lone CR) and
// without blanks at either end.
std::vector<std::string> split_lines(const std::string& content)
{
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
                ++i;
        } else {
            current += c;
        }
    }
    lines.push_back(current);
    for (std::string& l : lines) {
        const size_t first = l.find_first_not_of(" \t");
        const size_t last = l.find_last_not_of(" \t");
        l = first == std::string::npos ? std::string() : l.substr(first, last - first + 1);
    }
    return lines;
}

// Hands each non-empty line with its number to `record`, which returns false
// on an error and sets `ended` at the end record; nothing but blank lines may
// follow that.
template <typename Record>
bool each_record(const std::vector<std::string>& lines, const char* end_name, std::string& error,
                 Record record)
{
    bool ended = false;
    for (size_t n = 0; n < lines.size(); ++n) {
        if (lines[n].empty())
            continue;
        if (lines[n].find('\0') != std::string::npos) {
            error = line_error(n + 1, "a NUL byte in the text (the file is damaged)");
            return false;
        }
        if (ended) {
            error = line_error(n + 1, "text after the %s", end_name);
            return false;
        }
        if (!record(lines[n], n + 1, ended))
            return false;
    }
    return true;
}

bool read_ihex(const std::vector<std::string>& lines, Collected& got, std::string& error)
{
    unsigned long base = 0;
    bool ended = false;
    std::vector<uint8_t> b;
    const auto record = [&](const std::string& text, size_t line, bool& end) {
        if (text[0] != ':' || !record_bytes(text, 1, b) || b.size() < 5 || b.size() != 5u + b[0]) {
            error = line_error(line, "not an Intel HEX record");
            return false;
        }
        unsigned sum = 0;
        for (const uint8_t x : b)
            sum += x;
        if ((sum & 0xFF) != 0) {
            error = line_error(line, "bad checksum");
            return false;
        }
        const unsigned long offset = static_cast<unsigned long>(b[1]) << 8 | b[2];
        const std::vector<uint8_t> data(b.begin() + 4, b.end() - 1);
        switch (b[3]) {
        case 0x00:
            if (!store(got, base + offset, data, line, error))
                return false;
            break;
        case 0x01: end = ended = true; break;
        case 0x02: // extended segment address: base = value x 16
        case 0x04: // extended linear address: base = value x 65536
            if (data.size() != 2) {
                error = line_error(line, "not an Intel HEX record");
                return false;
            }
            base = (static_cast<unsigned long>(data[0]) << 8 | data[1]) << (b[3] == 2 ? 4 : 16);
            break;
        case 0x03:
        case 0x05: // start address: nothing to burn
            break;
        default:
            error = line_error(line, "unknown Intel HEX record type %02X", unsigned{b[3]});
            return false;
        }
        return true;
    };
    if (!each_record(lines, "end-of-file record", error, record))
        return false;
    if (!ended) {
        error = "no end-of-file record (the file may be cut short)";
        return false;
    }
    return true;
}

bool read_srec(const std::vector<std::string>& lines, Collected& got, std::string& error)
{
    unsigned long data_records = 0;
    std::vector<uint8_t> b;
    const auto record = [&](const std::string& text, size_t line, bool& end) {
        if (text.size() < 2 || (text[0] != 'S' && text[0] != 's') || text[1] < '0' ||
            text[1] > '9' || !record_bytes(text, 2, b) || b.size() < 2 || b.size() != 1u + b[0]) {
            error = line_error(line, "not an S-record");
            return false;
        }
        unsigned sum = 0;
        for (size_t i = 0; i + 1 < b.size(); ++i)
            sum += b[i];
        if ((~sum & 0xFF) != b.back()) {
            error = line_error(line, "bad checksum");
            return false;
        }
        const int type = text[1] - '0';
        // Address length by type: S0, S1, S5, S9 two bytes; S2, S6, S8 three; S3, S7 four.
        static const size_t address_bytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
        const size_t alen = address_bytes[type];
        if (type == 4 || b.size() < 2 + alen) {
            error = line_error(line, "not an S-record");
            return false;
        }
        unsigned long address = 0;
        for (size_t i = 0; i < alen; ++i)
            address = address << 8 | b[1 + i];
        const std::vector<uint8_t> data(b.begin() + 1 + static_cast<long>(alen), b.end() - 1);
        if (type >= 1 && type <= 3) {
            ++data_records;
            if (!store(got, address, data, line, error))
                return false;
        } else if (type == 5 || type == 6) {
            if (address != data_records) {
                error = line_error(line, "the count record says %lu data records, %lu came before",
                                   address, data_records);
                return false;
            }
        } else if (type >= 7) {
            end = true;
        }
        return true;
    };
    // The end record is optional (srecord's tools leave it out without a
    // start address); a file cut short still lacks bytes, which the caller
    // finds.
    return each_record(lines, "end record", error, record);
}

} // namespace

const char* eprom_format_extension(EpromFormat format)
{
    return format == EpromFormat::ihex ? ".hex" : format == EpromFormat::srec ? ".s19" : "";
}

std::string eprom_to_ihex(const EpromImage& image)
{
    std::string out;
    for (size_t at = 0; at < image.size(); at += RECORD_BYTES) {
        unsigned sum = RECORD_BYTES + (at >> 8) + (at & 0xFF);
        out += ':';
        put_byte(out, RECORD_BYTES);
        put_byte(out, static_cast<unsigned>(at >> 8));
        put_byte(out, static_cast<unsigned>(at & 0xFF));
        put_byte(out, 0x00);
        for (size_t i = 0; i < RECORD_BYTES; ++i) {
            put_byte(out, image[at + i]);
            sum += image[at + i];
        }
        put_byte(out, (0x100 - (sum & 0xFF)) & 0xFF);
        out += "\r\n";
    }
    out += ":00000001FF\r\n";
    return out;
}

std::string eprom_to_srec(const EpromImage& image, const std::string& header)
{
    std::string out = "S0";
    const std::string text = header.substr(0, 60);
    unsigned sum = static_cast<unsigned>(text.size() + 3);
    put_byte(out, sum);
    put_byte(out, 0);
    put_byte(out, 0);
    for (const char c : text) {
        put_byte(out, static_cast<uint8_t>(c));
        sum += static_cast<uint8_t>(c);
    }
    put_byte(out, ~sum & 0xFF);
    out += "\r\n";
    for (size_t at = 0; at < image.size(); at += RECORD_BYTES) {
        const unsigned count = RECORD_BYTES + 3;
        sum = count + static_cast<unsigned>(at >> 8) + static_cast<unsigned>(at & 0xFF);
        out += "S1";
        put_byte(out, count);
        put_byte(out, static_cast<unsigned>(at >> 8));
        put_byte(out, static_cast<unsigned>(at & 0xFF));
        for (size_t i = 0; i < RECORD_BYTES; ++i) {
            put_byte(out, image[at + i]);
            sum += image[at + i];
        }
        put_byte(out, ~sum & 0xFF);
        out += "\r\n";
    }
    out += "S9030000FC\r\n";
    return out;
}

namespace {

constexpr char DOS_END_OF_FILE = '\x1A'; // Ctrl-Z, which DOS editors put at the end of a text

// The text of a HEX or S-record file: without a UTF-8 byte-order mark at its
// start, and up to its first Ctrl-Z (what follows that is `after`).
struct TextBody {
    std::string text, after;
};

TextBody text_body(const std::string& content)
{
    const size_t start = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const size_t end = content.find(DOS_END_OF_FILE, start);
    if (end == std::string::npos)
        return {content.substr(start), {}};
    return {content.substr(start, end - start), content.substr(end)};
}

} // namespace

EpromFormat eprom_detect_format(const std::string& content)
{
    // Text is printable characters and line ends, read from after a
    // byte-order mark up to a Ctrl-Z. A NUL byte does not make it binary:
    // the reader reports it with its line. A raw image starts with the zero
    // bytes below the table, so it never starts as a HEX or S-record text.
    const TextBody body = text_body(content);
    char first = 0;
    for (const char c : body.text) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\n' || u == '\r' || u == '\t' || u == ' ')
            continue;
        if (u == 0 && first != 0)
            continue;
        if (u < 0x20 || u > 0x7E)
            return EpromFormat::bin;
        if (first == 0)
            first = c;
    }
    if (first == ':')
        return EpromFormat::ihex;
    if (first == 'S' || first == 's')
        return EpromFormat::srec;
    return EpromFormat::bin;
}

bool eprom_from_text(const std::string& content, EpromFormat format, EpromImage& image,
                     std::string& error)
{
    Collected got;
    const TextBody body = text_body(content);
    const std::vector<std::string> lines = split_lines(body.text);
    // A Ctrl-Z ends the text; after it only more of them and line ends.
    if (body.after.find_first_not_of("\x1A\r\n \t") != std::string::npos) {
        error = line_error(lines.size(), "text after the end-of-file byte (Ctrl-Z)");
        return false;
    }
    const bool ok =
        format == EpromFormat::ihex ? read_ihex(lines, got, error) : read_srec(lines, got, error);
    if (!ok)
        return false;
    int missing = 0, first_missing = -1;
    for (int n = 0; n < EPROM_SIZE; ++n)
        if (got.line[static_cast<size_t>(n)] == 0 && missing++ == 0)
            first_missing = n;
    if (missing > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%d byte%s missing (the first at address 0x%03X)", missing,
                      missing == 1 ? "" : "s", first_missing);
        error = text;
        return false;
    }
    for (size_t n = 0; n < image.size(); ++n)
        image[n] = got.value[n];
    return true;
}

} // namespace qv
