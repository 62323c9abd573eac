// Terminal key decoder target: fuzzed bytes as a terminal would send them, in
// fuzzed chunks at fuzzed times, for every terminal family. Checked besides
// crashes: the keys come out well formed (an extended key has a non-zero scan
// code), nothing stays pending once enough time has passed, and splitting a
// chunk into single bytes that arrive at the same moment changes nothing.
// Mouse reports among the bytes (the dictionary terminal_keys.dict holds
// them) must come out as well-formed mouse events, and whatever came before,
// a whole report sent once everything has run out is one click and no key.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/terminal/key_decoder.h"

using namespace qv;

namespace {

struct Chunk {
    int64_t at;
    std::vector<uint8_t> bytes;
};

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "\n==qvfuzz== FINDING: %s\n", what);
    std::abort();
}

KeyQueue decode(TermFamily family, bool utf8, const std::vector<Chunk>& chunks, bool bytewise,
                bool report_after = false)
{
    KeyDecoder d(family, KeyDecoder::DEFAULT_ESC_DELAY_MS, utf8);
    KeyQueue keys;
    int64_t now = 0;
    for (const Chunk& c : chunks) {
        now = c.at;
        d.advance(now, keys);
        if (bytewise) {
            for (uint8_t b : c.bytes)
                d.feed(&b, 1, now, keys);
        } else {
            d.feed(c.bytes.data(), c.bytes.size(), now, keys);
        }
    }
    now += d.sequence_timeout_ms() + d.esc_delay_ms() + 1000;
    d.advance(now, keys);
    if (d.pending())
        finding("input still pending long after the last byte");
    if (d.wait_ms(now) != -1)
        finding("a wait is asked for with nothing pending");
    if (report_after) {
        // Later than a double click could reach: a single click, alone.
        now += KeyDecoder::DOUBLE_CLICK_MS + 1;
        KeyQueue after;
        static const char report[] = "\x1b[<0;7;9M";
        d.feed(reinterpret_cast<const uint8_t*>(report), sizeof report - 1, now, after);
        if (d.pending() || after.size() != 1 ||
            !(after[0] == KeyPress::mouse_at(MouseAction::Click, 7, 9)))
            finding("a whole mouse report after the input is not one click alone");
    }
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return -1;
    const auto family = static_cast<TermFamily>(data[0] % 5);
    const bool utf8 = (data[0] & 8) == 0;
    std::vector<Chunk> chunks;
    int64_t at = 0;
    size_t i = 1;
    while (i < size) {
        // A header byte: low four bits the chunk's length - 1, high four bits
        // the time since the previous chunk in steps of 8 ms.
        const uint8_t h = data[i++];
        at += (h >> 4) * 8;
        Chunk c{at, {}};
        for (size_t n = (h & 15) + 1u; n > 0 && i < size; --n)
            c.bytes.push_back(data[i++]);
        chunks.push_back(std::move(c));
    }
    const KeyQueue whole = decode(family, utf8, chunks, false);
    for (const KeyPress& k : whole) {
        if (k.extended && k.code == 0)
            finding("an extended key without a scan code");
        if (k.mouse &&
            (k.extended || k.code > static_cast<uint8_t>(MouseAction::WheelDown) || k.clicks < 1 ||
             k.clicks > 2 || (k.repeat && k.clicks != 2) || k.x < 1 || k.y < 1))
            finding("a mouse event out of its ranges");
        if (!k.mouse && (k.clicks != 0 || k.x != 0 || k.y != 0 || k.repeat))
            finding("a key with a mouse event's fields");
    }
    decode(family, utf8, chunks, false, true);
    const KeyQueue single = decode(family, utf8, chunks, true);
    if (single != whole)
        finding("the keys depend on how the bytes of one moment were split");
    return 0;
}
