// Runs every benchmark and prints one table: the real program on a
// pseudo-terminal (bytes per key, key-to-answer latency, idle CPU, start-up,
// peak memory) and the EPROM encoding (Google Benchmark).
//
//   run_benchmarks [--quick] [--trace] [--program PATH]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scan_codes.h"
#include "pty_harness.h"
#include "quorvex/model/configuration.h"
#include "quorvex/model/eprom.h"
#include "quorvex/startup.h"
#include "screen_cost.h"
#include "setcolor/setcolor.h"
#include "support/memory_backend.h"
#include "support/program_state.h"
#include "text_box/text_box.h"

namespace {

// Keys as an xterm in keypad-transmit mode sends them.
const std::string RIGHT = "\x1bOC", LEFT = "\x1bOD", DOWN = "\x1bOB", UP = "\x1bOA";
const std::string TERM_NAME = "xterm-256color";
const std::string LANG_NAME = "C.UTF-8";
bool trace = false;   // --trace: show the bytes of the first answers

std::string escaped(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        char buf[8];
        if (c == 0x1b)
            out += "\\e";
        else if (c < 32 || c == 127)
            std::snprintf(buf, sizeof buf, "\\x%02x", c), out += buf;
        else
            out += static_cast<char>(c);
    }
    return out;
}

struct Row {
    std::string what, value, target, verdict;
};
std::vector<Row> rows;

void add(const std::string& what, const std::string& value, const std::string& target,
         const char* verdict)
{
    rows.push_back({what, value, target, verdict});
}

std::string fmt(const char* f, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

std::string make_dir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        return {};
    return templ;
}

// Opening screen -> Options menu -> Configuration menu -> mode list -> mode 2.
bool reach_mode_editor(PtyProgram& p)
{
    if (p.read_until("continue...", 100, 5000).first_ns == 0)
        return false;
    p.send("\r");
    if (p.read_until("Options Menu", 60, 3000).first_ns == 0)
        return false;
    p.send("e");
    if (p.read_until("Configuration Menu", 60, 3000).first_ns == 0)
        return false;
    p.send("e");
    if (p.read_until("Mode Selection Menu", 60, 3000).first_ns == 0)
        return false;
    p.send("2");
    return p.read_until("through editing", 100, 3000).first_ns != 0;
}

void leave(PtyProgram& p, rusage* ru)
{
    for (int i = 0; i < 3; ++i) {
        p.send("\x1b");
        p.read_answer(100, 1000);
    }
    p.send("x");
    p.wait_exit(3000, ru, nullptr);
}

void terminal_benchmarks(const std::string& program, bool quick)
{
    const std::string dir = make_dir();
    const int starts = quick ? 5 : 15;
    const int cursor_keys = quick ? 40 : 200;
    const int escapes = quick ? 5 : 15;
    const int idle_runs = quick ? 1 : 3;

    // The pictures of the same moments on the in-memory console.
    Grid before_right{}, after_right{}, after_down{};
    {
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        MemoryBackend rec;
        rec.keep_burst_screens();
        rec.install();
        RESET_PROGRAM_STATE();
        rec.key(13);
        rec.key('e');
        rec.key('e');
        rec.key('2');
        rec.ext(SC_RIGHT);   // grids[4]: before Right
        rec.ext(SC_DOWN);    // grids[5]: after Right
        rec.key(27);         // grids[6]: after Down
        rec.key(27);
        rec.key(27);
        rec.key('x');
        MAIN();
        TEXT_BOX_RESET();
        rec.uninstall();
        std::filesystem::current_path(previous);
        if (rec.burst_screens().size() >= 7) {
            before_right = rec.burst_screens()[4];
            after_right = rec.burst_screens()[5];
            after_down = rec.burst_screens()[6];
        }
    }
    const double least_right = static_cast<double>(LEAST_UPDATE_BYTES(before_right, after_right));
    const double least_down = static_cast<double>(LEAST_UPDATE_BYTES(after_right, after_down));
    const double full = static_cast<double>(FULL_REDRAW_BYTES(after_right));

    // Start-up to the first complete screen, and peak memory of short runs.
    std::vector<double> startup_ms, rss_kb;
    for (int i = 0; i < starts; ++i) {
        PtyProgram p;
        if (!p.start(program, dir, TERM_NAME, LANG_NAME))
            break;
        const Answer a = p.read_until("continue...", 100, 5000);
        if (a.first_ns == 0)
            break;
        startup_ms.push_back(static_cast<double>(a.last_ns - p.started_ns()) / 1e6);
        p.send("\r");
        p.read_until("Options Menu", 60, 3000);
        rss_kb.push_back(static_cast<double>(p.peak_rss_kb()));
        p.send("x");
        p.wait_exit(3000, nullptr, nullptr);
    }

    // The typical use once, for the peak memory of a whole session that
    // edits, saves and writes the EPROM images.
    {
        PtyProgram p;
        if (p.start(program, dir, TERM_NAME, LANG_NAME) &&
            p.read_until("continue...", 60, 5000).first_ns != 0) {
            for (const std::string& k : {std::string("\r"), std::string("e"), std::string("l"),
                                         std::string("a"), std::string("0"), std::string("2"),
                                         std::string("e"), std::string("2"), DOWN, DOWN, RIGHT,
                                         std::string("3"), std::string("\x1b"),
                                         std::string("\x1b"), std::string("\x1b"),
                                         std::string("s"), std::string("s"), std::string("r"),
                                         std::string("e"), std::string("p"), std::string("1"),
                                         std::string("\r"), std::string("s"), std::string("w")}) {
                p.send(k);
                p.read_answer(60, 2000);
            }
            rss_kb.push_back(static_cast<double>(p.peak_rss_kb()));
            p.send("x");
            p.wait_exit(3000, nullptr, nullptr);
            if (!std::filesystem::exists(dir + "/REP1.PR2"))
                add("typical use through a pty", "no REP1.PR2", "", "FAILED");
        }
    }

    // Cursor keys in the mode editor: bytes and latency.
    std::vector<double> lr_bytes, lr_ms, ud_bytes, ud_ms, esc_ms, idle_pct;
    PtyProgram p;
    bool ok = p.start(program, dir, TERM_NAME, LANG_NAME) && reach_mode_editor(p);
    if (ok) {
        for (int i = 0; i < cursor_keys; ++i) {
            const int64_t t = p.send(i % 2 ? LEFT : RIGHT);
            const Answer a = p.read_answer(40, 2000);
            if (a.first_ns == 0)
                continue;
            if (trace && i < 2)
                std::fprintf(stderr, "%s: %s\n", i % 2 ? "Left" : "Right", escaped(a.bytes).c_str());
            lr_bytes.push_back(static_cast<double>(a.bytes.size()));
            lr_ms.push_back(static_cast<double>(a.last_ns - t) / 1e6);
        }
        for (int i = 0; i < cursor_keys / 2; ++i) {
            const int64_t t = p.send(i % 2 ? UP : DOWN);
            const Answer a = p.read_answer(40, 2000);
            if (a.first_ns == 0)
                continue;
            if (trace && i < 2)
                std::fprintf(stderr, "%s: %s\n", i % 2 ? "Up" : "Down", escaped(a.bytes).c_str());
            ud_bytes.push_back(static_cast<double>(a.bytes.size()));
            ud_ms.push_back(static_cast<double>(a.last_ns - t) / 1e6);
        }
        // CPU while waiting for a key.
        for (int i = 0; i < idle_runs; ++i) {
            const int64_t c0 = p.cpu_ns();
            const int64_t t0 = NOW_NS();
            p.read_answer(5000, 5000);   // nothing should come
            const int64_t c1 = p.cpu_ns();
            const int64_t t1 = NOW_NS();
            if (c0 >= 0 && c1 >= 0)
                idle_pct.push_back(100.0 * static_cast<double>(c1 - c0) /
                                   static_cast<double>(t1 - t0));
        }
        // A lone Esc: from the editor back to the mode list, then in again.
        for (int i = 0; i < escapes; ++i) {
            const int64_t t = p.send("\x1b");
            const Answer a = p.read_until("Mode Selection Menu", 40, 2000);
            if (a.first_ns != 0)
                esc_ms.push_back(static_cast<double>(a.last_ns - t) / 1e6);
            p.send("2");
            p.read_until("through editing", 60, 2000);
        }
        rss_kb.push_back(static_cast<double>(p.peak_rss_kb()));
        leave(p, nullptr);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);

    auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    if (!ok || lr_bytes.empty()) {
        add("mode editor through a pty", "not reached", "", "FAILED");
    } else {
        const double b = MEDIAN(lr_bytes);
        add("bytes per cursor key (Left/Right)", fmt("%.0f", b),
            "<= 1.5 x least = " + fmt("%.0f", 1.5 * least_right), verdict(b <= 1.5 * least_right));
        add("  least possible for that key", fmt("%.0f", least_right), "", "");
        add("  one full redraw of that screen", fmt("%.0f", full), "", "");
        const double d = MEDIAN(ud_bytes);
        add("bytes per cursor key (Up/Down)", fmt("%.0f", d),
            "<= 1.5 x least = " + fmt("%.0f", 1.5 * least_down), verdict(d <= 1.5 * least_down));
        add("  least possible for that key", fmt("%.0f", least_down), "", "");
        const double lat = MEDIAN(lr_ms);
        add("key-to-answer latency, cursor key", fmt("%.3f ms", lat), "< 2 ms", verdict(lat < 2));
        const double lat2 = MEDIAN(ud_ms);
        add("key-to-answer latency, Up/Down", fmt("%.3f ms", lat2), "< 2 ms", verdict(lat2 < 2));
    }
    if (!esc_ms.empty()) {
        const double e = MEDIAN(esc_ms);
        add("key-to-answer latency, lone Esc", fmt("%.1f ms", e), "< 40 ms", verdict(e < 40));
    }
    if (!idle_pct.empty()) {
        const double c = MEDIAN(idle_pct);
        add("CPU while waiting 5 s for a key", fmt("%.3f %% of a core", c), "< 0.5 %",
            verdict(c < 0.5));
    }
    if (!startup_ms.empty()) {
        const double s = MEDIAN(startup_ms);
        add("start-up to first complete screen", fmt("%.1f ms", s), "< 30 ms", verdict(s < 30));
    }
    if (!rss_kb.empty()) {
        double peak = 0;
        for (double v : rss_kb)
            peak = v > peak ? v : peak;
        add("peak resident memory", fmt("%.2f MB", peak / 1024.0), "< 8 MB",
            verdict(peak / 1024.0 < 8));
    }
}

// The EPROM encoding of both images from one configuration.
void BM_EpromPair(benchmark::State& state)
{
    Configuration config;
    INIT_CONFIG(config);
    for (int m = 0; m < MODES; ++m)
        for (int c = 0; c < OPTION_COMBINATIONS; ++c)
            for (int l = 0; l < LINES; ++l)
                for (int p = 0; p < PORTS; ++p)
                    config.table[m][c].line[l].port[p] = static_cast<int16_t>((m + c + l + p) % 8);
    const int16_t ptt[PORTS] = {1, 0, 1, 0};
    EpromImage first, second;
    for (auto _ : state) {
        BUILD_EPROM_IMAGES(config, ptt, first, second);
        benchmark::DoNotOptimize(first.data());
        benchmark::DoNotOptimize(second.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EpromPair)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

class Capture : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                median_us = r.GetAdjustedRealTime();
    }
    double median_us = -1;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string program = QV_QUORVEX_BIN;
    bool quick = false;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--trace") == 0)
            trace = quick = true;
        else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc)
            program = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    int bargc = static_cast<int>(rest.size());
    benchmark::Initialize(&bargc, rest.data());

    terminal_benchmarks(program, quick);

    Capture capture;
    benchmark::RunSpecifiedBenchmarks(&capture);
    if (capture.median_us >= 0)
        add("EPROM encoding of both images", fmt("%.1f us per pair", capture.median_us), "-", "");

    std::printf("Quorvex benchmarks (%s, TERM=%s, %s, medians)\n", program.c_str(),
                TERM_NAME.c_str(), LANG_NAME.c_str());
    std::printf("%-36s %-22s %-24s %s\n", "measure", "median", "target", "");
    std::printf("%-36s %-22s %-24s %s\n", "------------------------------------",
                "----------------------", "------------------------", "------");
    for (const Row& r : rows)
        std::printf("%-36s %-22s %-24s %s\n", r.what.c_str(), r.value.c_str(), r.target.c_str(),
                    r.verdict.c_str());
    return 0;
}
