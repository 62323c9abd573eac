// File target: arbitrary contents (0 to 5000 bytes each) for a configuration
// file, "OPTIONS.DEF" and "COLOR.DEF". A fixed walk through the editor loads
// the colours and options at start-up, loads the configuration (as a .CFG or
// through Load Backup as a .BAK), shows one mode on the mode screen and
// writes the EPROM images. Checked: every audio and PTT cell of the mode
// screen against the loaded codes (" err " for codes outside 0..7), and both
// images byte for byte against the separately written encoder of the test
// support.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/scan_codes.h"
#include "harness.h"
#include "quorvex/model/configuration.h"
#include "support/reference_eprom.h"

using namespace qv;

namespace {

struct Walk {
    std::string cfg, options, colors;
    bool backup = false; // name the file FUZZ.BAK and load it with Load Backup
    bool setup = false;  // open the colour setup at the opening screen
    int mode = 0;
};

// What the program should hold after the walk's start-up and load.
OptionSet expected_options;
bool loaded = false;
std::array<int16_t, 2048> expected_codes{};
int screens_checked = 0;
int menus_checked = 0;

const char* label_of(int16_t code)
{
    static const char* const labels[8] = {"main ", "link1", "link2", "link3",
                                          " mix ", " ext ", "mute ", "  \xC2\xB7  "};
    return code >= 0 && code <= 7 ? labels[code] : " err ";
}

int16_t element(int mode, int combination, int line, int port)
{
    return expected_codes[static_cast<size_t>(256 * mode + 64 * combination + 4 * line + port)];
}

// The Configuration menu shows every option word as it is, any non-zero
// word as the second choice.
void inspect_config_menu(MemoryBackend& con)
{
    std::string screen = con.dump();
    const OptionSet& o = expected_options;
    auto expect = [&screen](const std::string& text) {
        if (screen.find(text) == std::string::npos)
            qvfuzz::finding("Configuration menu does not show \"%s\"", text.c_str());
    };
    expect(std::string("Linking - Hub or Chain:  ") + (o.linking == 0 ? "Hub" : "Chain"));
    expect(std::string("Audio - Voted or Mixed:  ") + (o.audio == 0 ? "Voted" : "Mixed"));
    for (int port = 0; port < 4; ++port)
        expect("Link " + std::to_string(port) +
               " PTT Active Level:  " + (o.ptt_active_level[port] == 0 ? "Low " : "High"));
    ++menus_checked;
}

// Seen before every burst: when the mode screen is up, compare its grid.
void inspect()
{
    MemoryBackend& con = qvfuzz::console();
    if (con.row_text(2).find("Configuration Menu") != std::string::npos) {
        inspect_config_menu(con);
        return;
    }
    if (con.row_text(24).find("Press 'F1' to see description") == std::string::npos)
        return;
    const std::string header = con.row_text(3);
    const size_t at = header.find("Mode:");
    if (at == std::string::npos)
        qvfuzz::finding("mode screen without a mode in its header");
    size_t p = at + 5;
    while (p < header.size() && header[p] == ' ')
        ++p;
    if (p >= header.size() || header[p] < '0' || header[p] > '7')
        qvfuzz::finding("mode screen header: %s", header.c_str());
    const int mode = header[p] - '0';
    const int combination =
        2 * (expected_options.linking != 0 ? 1 : 0) + (expected_options.audio != 0 ? 1 : 0);
    static const int audio_col[4] = {25, 33, 41, 49};
    static const int ptt_col[4] = {60, 64, 68, 72};
    for (int line = 0; line < 16; ++line) {
        for (int port = 0; port < 4; ++port) {
            const int16_t code = element(mode, combination, line, port);
            const std::string shown = con.row_text(7 + line, audio_col[port], audio_col[port] + 4);
            if (shown != label_of(code))
                qvfuzz::finding("mode %d line %d port %d: code %d shown as \"%s\"", mode, line,
                                port, code, shown.c_str());
            const bool keyed = code != 6 && code != 7;
            const uint8_t mark = con.ch(ptt_col[port], 7 + line);
            if (mark != (keyed ? 'x' : 250))
                qvfuzz::finding("mode %d line %d port %d: PTT of code %d shown as %d", mode, line,
                                port, code, mark);
        }
    }
    ++screens_checked;
}

// A code outside 0..7 has no encoding: the editor then writes no image.
bool foreign_codes()
{
    for (const int16_t code : expected_codes)
        if (code < 0 || code > 7)
            return true;
    return false;
}

void check_no_images(const std::string& base)
{
    for (const qvfuzz::DiskFile& f : qvfuzz::sandbox_files())
        if (f.path == base + ".PR1" || f.path == base + ".PR2")
            qvfuzz::finding("EPROM file %s written from codes outside 0..7", f.path.c_str());
}

void check_images(const std::string& base)
{
    std::string first, second;
    bool have_first = false, have_second = false;
    for (const qvfuzz::DiskFile& f : qvfuzz::sandbox_files()) {
        if (f.path == base + ".PR1") {
            first = f.bytes;
            have_first = true;
        } else if (f.path == base + ".PR2") {
            second = f.bytes;
            have_second = true;
        }
    }
    if (!have_first || !have_second)
        qvfuzz::finding("EPROM files %s.PR1/.PR2 not written", base.c_str());
    if (first.size() != 4096 || second.size() != 4096)
        qvfuzz::finding("EPROM files of %zu and %zu bytes", first.size(), second.size());
    const std::array<uint16_t, 4096> words =
        qvref::eprom_words(expected_codes.data(), expected_options.ptt_active_level);
    for (size_t n = 0; n < 4096; ++n) {
        const uint16_t got = static_cast<uint16_t>(static_cast<uint8_t>(first[n]) |
                                                   (static_cast<uint8_t>(second[n]) << 8));
        if (got != words[n])
            qvfuzz::finding("EPROM address 0x%03zX holds 0x%04X, expected 0x%04X", n, got,
                            words[n]);
    }
}

Walk decode(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Walk w;
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    w.backup = flags & 1;
    w.setup = flags & 2;
    const bool exact_size = flags & 4; // steer most inputs to a loadable file
    w.mode = (flags >> 3) & 7;
    const size_t options_size = in.ConsumeIntegralInRange<size_t>(0, 5000);
    const size_t colors_size = in.ConsumeIntegralInRange<size_t>(0, 5000);
    const size_t cfg_size = exact_size ? 4096 : in.ConsumeIntegralInRange<size_t>(0, 5000);
    w.options = in.ConsumeBytesAsString(options_size);
    w.colors = in.ConsumeBytesAsString(colors_size);
    w.cfg = in.ConsumeBytesAsString(cfg_size);
    if (exact_size)
        w.cfg.resize(4096, '\0');
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Walk w = decode(data, size);
    const std::string cfg_name = w.backup ? "FUZZ.BAK" : "FUZZ.CFG";
    std::vector<qvfuzz::SeedFile> files = {{cfg_name, w.cfg}};
    // An empty OPTIONS.DEF or COLOR.DEF is a file too; give each as fuzzed.
    files.push_back({"OPTIONS.DEF", w.options});
    files.push_back({"COLOR.DEF", w.colors});

    expected_options = OptionSet{};
    {
        uint8_t bytes[12] = {};
        // Bytes of a file, not a string: no terminating zero.
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
        std::memcpy(bytes, w.options.data(), std::min<size_t>(12, w.options.size()));
        options_from_bytes(expected_options, bytes, std::min<size_t>(12, w.options.size()));
    }
    loaded = w.cfg.size() == 4096;
    for (size_t i = 0; i < 2048; ++i)
        expected_codes[i] = static_cast<int16_t>(loaded ? qvfuzz::code_at(w.cfg, i) : 7);
    screens_checked = 0;
    menus_checked = 0;

    qvfuzz::set_burst_inspector(inspect);
    qvfuzz::begin_run(files, {});
    MemoryBackend& con = qvfuzz::console();
    if (w.setup) {
        con.key('S');
        con.key(27);  // leave the colour item list
        con.key('n'); // do not save the colours
    } else {
        con.key('x');
    }
    con.key(w.backup ? 'B' : 'L');
    if (loaded) {
        con.key(13); // the one file offered
    } else {
        con.key('x'); // the empty list takes one key
    }
    con.key('E'); // Edit: the Configuration menu
    con.key('E'); // Edit Modes
    con.key(static_cast<uint8_t>('0' + w.mode));
    con.ext(qv::scan::f1); // help page over the mode screen, and back
    con.key(' ');
    con.key(27); // back to the mode list
    con.key(27); // back to the Configuration menu
    con.key(27); // back to the Options menu
    con.key('S');
    con.key('W'); // write the EPROM images
    if (foreign_codes())
        con.key(' '); // the refusal's message box
    con.key('X');     // nothing was edited: leaves at once
    const bool returned = qvfuzz::run_main();
    if (screens_checked == 0 || menus_checked == 0)
        qvfuzz::finding("the walk never reached the Configuration menu and the mode screen");
    if (!returned)
        qvfuzz::finding("the walk did not end the program");
    if (foreign_codes())
        check_no_images(loaded ? "FUZZ" : "UNNAMED");
    else
        check_images(loaded ? "FUZZ" : "UNNAMED");
    qvfuzz::end_run();
    qvfuzz::set_burst_inspector(nullptr);
    return 0;
}
