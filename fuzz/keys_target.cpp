// Key-stream target: the fuzzer's bytes become keystrokes and bursts for the
// whole editor, run in a fresh directory seeded with configurations, backups,
// an options file and a colour file. Besides crashes and sanitizer reports it
// checks what the editor left on disk.
//
// Input bytes:
//   0x00..0x7F  an ordinary key with that code (27 Esc, 13 Enter, ...)
//   0x80..0xBF  an extended key, the scan code taken from the table below
//   0xC0..0xFC  an ordinary key with that code (code page 437 letters)
//   0xFD a b    a mouse event at column a % 80 + 1, row b % 25 + 1: a click
//               (a < 80), a double click (a < 160), the wheel up (a < 240)
//               or down
//   0xFE n      from the next burst on, the disk is full after n x 40 more
//               bytes (n < 0x80), or no longer full (n >= 0x80)
//   0xFF        starts or ends a burst: the keys between two 0xFF arrive
//               together; every other key is a burst of its own

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "console/scan_codes.h"
#include "harness.h"
#include "platform/dos_files.h"
#include "quorvex/model/configuration.h"
#include "support/fault_calls.h"

using namespace qv;

namespace {

using qvfuzz::SeedFile;

// Disk faults scheduled by the input: before burst number first, the limit.
std::vector<std::pair<size_t, long>> faults;
size_t bursts_delivered = 0;

// Eight codes a row.
// clang-format off
constexpr uint8_t EXTENDED[64] = {
    qv::scan::f1, qv::scan::home, qv::scan::up, qv::scan::pgup, qv::scan::left, qv::scan::right, qv::scan::end, qv::scan::down,
    qv::scan::pgdn, qv::scan::ins, qv::scan::del, qv::scan::f2, qv::scan::f3, qv::scan::f4, qv::scan::f5, qv::scan::f6,
    qv::scan::f7, qv::scan::f8, qv::scan::f9, qv::scan::f10, qv::scan::f11, qv::scan::f12, qv::scan::shift_tab, qv::scan::shift_f1,
    89, 121, qv::scan::ctrl_f1, qv::scan::alt_f1, qv::scan::ctrl_left, qv::scan::ctrl_right, qv::scan::ctrl_end, qv::scan::ctrl_pgdn,
    qv::scan::ctrl_home, qv::scan::alt_1, 129, qv::scan::alt_minus, qv::scan::ctrl_pgup, qv::scan::ctrl_up, qv::scan::ctrl_down, qv::scan::ctrl_ins,
    qv::scan::ctrl_del, 16, 30, 44, 50, 0, 1, 13,
    27, 32, 48, 55, 56, 65, 83 + 128, 200,
    255, 147 + 1, 14, 28, 57, 70, 76, 78,
};
// clang-format on

// Codes outside 0..7 that the seeded files hold; the editor may carry these
// from a loaded file into a saved one but must never invent others.
const std::set<int16_t> SEEDED_WILD = {8, 9, -1, 0x7FFF, -32768, 100};

std::vector<int16_t> pattern(int seed)
{
    std::vector<int16_t> codes(2048);
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<int16_t>((i * 5 + static_cast<size_t>(seed)) % 8);
    return codes;
}

std::vector<int16_t> wild_codes()
{
    std::vector<int16_t> codes = pattern(3);
    const int16_t wild[] = {8, 9, -1, 0x7FFF, -32768, 100};
    for (size_t i = 0; i < codes.size(); i += 7)
        codes[i] = wild[(i / 7) % 6];
    return codes;
}

std::string words(std::initializer_list<int16_t> values)
{
    std::string out;
    for (int16_t v : values) {
        out.push_back(static_cast<char>(static_cast<uint16_t>(v) & 0xFF));
        out.push_back(static_cast<char>(static_cast<uint16_t>(v) >> 8));
    }
    return out;
}

const std::vector<SeedFile>& seeds()
{
    static const std::vector<SeedFile> files = {
        {"REPEAT.CFG", qvfuzz::config_bytes(pattern(0))},
        {"REPEAT.BAK", qvfuzz::config_bytes(pattern(1))},
        {"LINK2.CFG", qvfuzz::config_bytes(std::vector<int16_t>(2048, 7))},
        {"WILD.CFG", qvfuzz::config_bytes(wild_codes())},
        {"SHORT.CFG", std::string(100, '\x01')},
        {"lower.cfg", qvfuzz::config_bytes(pattern(2))},
        {"OPTIONS.DEF", words({1, 0, 1, 0, 1, 0})},
        {"COLOR.DEF", words({7, 1, 15, 1, 3, 1, 0, 15})},
        {"SUB/INNER.CFG", qvfuzz::config_bytes(pattern(4))},
        // Entries that refuse to be written or read as files.
        {"LOCKED.CFG", qvfuzz::config_bytes(pattern(5)), SeedFile::read_only},
        {"LOCKED.BAK", qvfuzz::config_bytes(pattern(6)), SeedFile::read_only},
        {"REPEAT.PR2", std::string(4096, '\x55'), SeedFile::read_only},
        {"PIPE.CFG", "", SeedFile::fifo},
        {"LINK.CFG", "LINK2.CFG", SeedFile::symlink},
        {"DANGLE.CFG", "NOWHERE.CFG", SeedFile::symlink},
        {"SUB/OPTIONS.DEF", words({1, 1, 1, 1, 1, 1}), SeedFile::read_only},
    };
    return files;
}

const std::vector<std::string> DIRS = {"SUB", "XDIR.CFG"};

std::string upper_ext(const std::string& path)
{
    const size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return ext;
}

void check_disk()
{
    // A read-only file is never changed, renamed or removed.
    for (const SeedFile& s : seeds()) {
        if (s.kind != SeedFile::read_only)
            continue;
        std::string bytes;
        if (!qvfuzz::read_sandbox_file(s.name, &bytes) || bytes != s.bytes)
            qvfuzz::finding("read-only %s was changed or removed", s.name.c_str());
    }
    for (const qvfuzz::DiskFile& f : qvfuzz::sandbox_files()) {
        bool seeded_same = false;
        for (const SeedFile& s : seeds())
            if (s.name == f.path && s.bytes == f.bytes)
                seeded_same = true;
        if (seeded_same)
            continue;
        const std::string ext = upper_ext(f.path);
        if (ext == "CFG" || ext == "BAK") {
            bool seeded_elsewhere = false; // a seeded file renamed to a backup
            for (const SeedFile& s : seeds())
                if (s.bytes == f.bytes)
                    seeded_elsewhere = true;
            if (seeded_elsewhere)
                continue;
            if (f.bytes.size() != CONFIG_FILE_SIZE)
                qvfuzz::finding("configuration file %s on disk has %zu bytes", f.path.c_str(),
                                f.bytes.size());
            for (size_t i = 0; i < 2048; ++i) {
                const int16_t code = qvfuzz::code_at(f.bytes, i);
                if ((code < 0 || code > 7) && !SEEDED_WILD.count(code))
                    qvfuzz::finding("%s holds code %d at element %zu, never seen in any file",
                                    f.path.c_str(), code, i);
            }
        } else if (ext == "PR1" || ext == "PR2") {
            // Every image the editor leaves is whole, also after a failed
            // write on a full disk (the previous images are kept then).
            if (f.bytes.size() != 4096)
                qvfuzz::finding("EPROM file %s has %zu bytes", f.path.c_str(), f.bytes.size());
        } else if (f.path == "OPTIONS.DEF" || f.path == "SUB/OPTIONS.DEF") {
            if (f.bytes.size() != OPTIONS_FILE_SIZE)
                qvfuzz::finding("%s has %zu bytes", f.path.c_str(), f.bytes.size());
            for (size_t i = 0; i < 6; ++i) {
                const int16_t w = qvfuzz::code_at(f.bytes, i);
                if (w != 0 && w != 1)
                    qvfuzz::finding("%s word %zu is %d", f.path.c_str(), i, w);
            }
        } else if (f.path == "COLOR.DEF" || f.path == "SUB/COLOR.DEF") {
            if (f.bytes.size() != 16)
                qvfuzz::finding("%s has %zu bytes", f.path.c_str(), f.bytes.size());
            for (size_t i = 0; i < 8; ++i) {
                const int16_t w = qvfuzz::code_at(f.bytes, i);
                if (w < 0 || w > 15)
                    qvfuzz::finding("%s word %zu is %d", f.path.c_str(), i, w);
            }
        }
    }
}

void apply_faults()
{
    // Called as each burst is handed over; the fault starts with the burst.
    for (const auto& [at, limit] : faults)
        if (at == bursts_delivered)
            fault_fail_writes_after(limit);
    ++bursts_delivered;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return -1;
    faults.clear();
    bursts_delivered = 0;
    qvfuzz::set_burst_inspector(apply_faults);
    qvfuzz::begin_run(seeds(), DIRS);
    MemoryBackend& con = qvfuzz::console();
    size_t scripted = 0; // bursts scripted so far
    std::vector<ScriptKey> burst;
    bool grouping = false;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (b == 0xFF) {
            if (grouping && !burst.empty()) {
                con.burst(burst);
                ++scripted;
            }
            burst.clear();
            grouping = !grouping;
            continue;
        }
        if (b == 0xFE) {
            if (i + 1 < size) {
                const uint8_t n = data[++i];
                faults.emplace_back(scripted, n < 0x80 ? 40L * n : -1L);
            }
            continue;
        }
        ScriptKey k =
            (b >= 0x80 && b < 0xC0) ? ScriptKey::ext(EXTENDED[b - 0x80]) : ScriptKey::ch(b);
        if (b == 0xFD) {
            if (i + 2 >= size)
                break;
            const uint8_t a = data[++i];
            const int x = a % 80 + 1, y = data[++i] % 25 + 1;
            k = a < 80    ? ScriptKey::mouse_at(MouseAction::Click, x, y)
                : a < 160 ? ScriptKey::mouse_at(MouseAction::Click, x, y, 2)
                : a < 240 ? ScriptKey::mouse_at(MouseAction::WheelUp, x, y)
                          : ScriptKey::mouse_at(MouseAction::WheelDown, x, y);
        }
        if (grouping) {
            burst.push_back(k);
        } else {
            con.burst({k});
            ++scripted;
        }
    }
    if (!burst.empty())
        con.burst(burst);
    const bool returned = qvfuzz::run_main();
    if (std::getenv("QVFUZZ_TRACE")) {
        std::fprintf(stderr,
                     "MAIN %s; screen:\n%s\nfiles:", returned ? "returned" : "ran out of keys",
                     con.dump().c_str());
        for (const qvfuzz::DiskFile& f : qvfuzz::sandbox_files())
            std::fprintf(stderr, " %s(%zu)", f.path.c_str(), f.bytes.size());
        std::fprintf(stderr, "\n");
    }
    fault_fail_writes_after(-1);
    check_disk();
    qvfuzz::end_run();
    return 0;
}
