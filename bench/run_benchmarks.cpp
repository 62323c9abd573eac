// Runs every benchmark and prints one table: the real program on a
// pseudo-terminal (bytes per key, key-to-answer latency, idle CPU, start-up,
// peak memory) and the EPROM encoding (Google Benchmark).
//
//   run_benchmarks [--quick] [--trace] [--slow-line] [--term NAME] [--program PATH]
//
// The terminal figures come for five terminal types, each measured with both
// screen writers in one run, beside the least possible (screen_cost.h).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/scan_codes.h"
#include "quorvex/model/configuration.h"
#include "quorvex/model/eprom.h"
#include "console/terminal/own_writer.h"
#include "console/terminal/terminal_private.h"
#include "screen_cost.h"
#include "quorvex/setcolor/setcolor.h"
#include "support/memory_run.h"
#include "support/pty_process.h"
#include "support/vt_screen.h"

using namespace qv;

namespace {

const char* const TERMS[] = {"xterm-256color", "screen-256color", "linux", "xterm", "vt220"};
const char* const WRITERS[] = {"own", "ncurses"};
const std::string LANG_NAME = "C.UTF-8";
bool trace = false;    // --trace: show the bytes of the first answers
std::string only_term; // --term NAME: that terminal type alone

// The figure with the given number of decimals.
std::string fmt(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

double median(std::vector<double> v)
{
    // An empty list gives 0, which looks like a real figure, so the tables test for empty lists
    // before they ask for a median.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The program in dir on an 80 x 25 pseudo-terminal of type term, in the
// benchmark's locale, with colours; env: one more NAME=value (or none).
bool start_program(PtyProcess& p, const std::string& program, const std::string& dir,
                   const std::string& term, const std::string& env = {})
{
    PtyOptions o;
    o.cwd = dir;
    o.env = {"TERM=" + term, "LANG=" + LANG_NAME, "LC_ALL=" + LANG_NAME, "NO_COLOR"};
    if (!env.empty())
        o.env.push_back(env);
    return p.start({program}, o);
}

std::string make_dir()
{
    // mkdtemp replaces the six X in place, so the string itself is the name of the new folder. An
    // empty string means that none could be made.
    std::string templ = (std::filesystem::temp_directory_path() / "qv-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        return {};
    return templ;
}

// The keys as a terminal of this type sends them (its description).
struct Keys {
    std::string right, left, down, up;
};
Keys keys_of(const std::string& term)
{
    // terminfo_string takes no terminal, so it answers for the description loaded just before. If
    // the load fails, all four keys stay empty strings.
    Keys k;
    if (terminfo_load(term.c_str(), 1)) {
        k.right = terminfo_string("kcuf1");
        k.left = terminfo_string("kcub1");
        k.down = terminfo_string("kcud1");
        k.up = terminfo_string("kcuu1");
    }
    return k;
}

// The moments of one session on the in-memory console; grid[i] is the screen
// when key i of the script arrives.
enum Moment {
    // The numbers are positions in the key list of record, so a key added or removed there shifts
    // all later moments. MODE_SCREEN is 8 because key 7, the '2', opens that screen and key 8 is
    // the next to arrive. MOMENT_COUNT is the length of the list.
    OPTIONS = 1,
    OPTIONS_RIGHT = 2,
    LOAD_LIST = 4,
    MODE_SCREEN = 8,
    MODE_RIGHT = 9,
    MODE_LEFT = 10,
    MODE_DOWN = 11,
    MODE_UP = 12,
    MODE_LIST_AGAIN = 13,
    MODE_SCREEN_AGAIN = 14,
    MODE_LIST_AFTER_ESC = 15,
    MOMENT_COUNT = 18
};
// Both lists share the index of Moment. A cursor is a pair of column and row, in that order and
// counted from 1; code that needs row and column from 0 swaps them and takes 1 off.
struct Pictures {
    std::vector<Grid> grids;
    std::vector<std::pair<int, int>> cursors;
};
Pictures record(const std::string& dir)
{
    // The session follows the same path as the real one in measure, and has to run on the same
    // folder, or the Load list would hold other names and its least cost would belong to another
    // picture.
    const ScriptKey enter = ScriptKey::ch(qv::key::enter), esc = ScriptKey::ch(qv::key::esc);
    const ScriptKey right = ScriptKey::ext(qv::scan::right), left = ScriptKey::ext(qv::scan::left);
    const MemoryRun run = run_program_in_memory({{enter},
                                                 {right}, // the Options menu's bar
                                                 {left},
                                                 {ScriptKey::ch('l')}, // the Load list
                                                 {esc},
                                                 {ScriptKey::ch('e')},
                                                 {ScriptKey::ch('e')},
                                                 {ScriptKey::ch('2')},
                                                 {right}, // the mode screen
                                                 {left},
                                                 {ScriptKey::ext(qv::scan::down)},
                                                 {ScriptKey::ext(qv::scan::up)},
                                                 {esc},
                                                 {ScriptKey::ch('2')},
                                                 {esc},
                                                 {esc},
                                                 {esc},
                                                 {ScriptKey::ch('x')}},
                                                dir);
    return {run.screens, run.cursors};
}

// ---- the measured actions -------------------------------------------------

// Every action measured: the key, the moments of the in-memory session it
// goes from and to.
enum ActionId {
    MENU_RIGHT,
    MENU_LEFT,
    LOAD,
    MODE_RIGHT_KEY,
    MODE_LEFT_KEY,
    MODE_DOWN_KEY,
    MODE_UP_KEY,
    LONE_ESC,
    MODE_SWITCH,
    ACTIONS
};
struct Action {
    const char* name;
    int from, to;
    bool cursor_key; // a cursor key or menu move: its least is exact
};
const Action ACTION[ACTIONS] = {
    {"menu move Right (Options)", OPTIONS, OPTIONS_RIGHT, true},
    {"menu move Left (Options)", OPTIONS_RIGHT, OPTIONS, true},
    {"opening the Load list", OPTIONS, LOAD_LIST, false},
    {"Right, mode screen", MODE_SCREEN, MODE_RIGHT, true},
    {"Left, mode screen", MODE_RIGHT, MODE_LEFT, true},
    {"Down, mode screen", MODE_LEFT, MODE_DOWN, true},
    {"Up, mode screen", MODE_DOWN, MODE_UP, true},
    {"lone Esc from the mode screen", MODE_SCREEN_AGAIN, MODE_LIST_AFTER_ESC, false},
    {"mode switch (list, then 2)", MODE_LIST_AGAIN, MODE_SCREEN_AGAIN, false},
};

// Where our writer left the terminal just before an action: its cursor and
// rendition, read from its own bytes replayed in the VT model.
struct RealState {
    int row = -1, col = -1;
    TermAttr attr;
    bool known = false;
};

struct Figures {
    std::array<std::vector<double>, ACTIONS> bytes, ms;
    std::array<RealState, ACTIONS> state; // our writer's only
    std::vector<double> idle;
    bool ok = false;
};

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<size_t>(std::lround(q * static_cast<double>(v.size() - 1)));
    return v[std::min(i, v.size() - 1)];
}

VtOptions vt_options(const std::string& term)
{
    VtOptions o;
    terminfo_load(term.c_str(), 1);
    o.am = terminfo_flag("am");
    o.xenl = terminfo_flag("xenl");
    o.bce = terminfo_flag("bce");
    return o;
}

// A text file for nano: enough lines for the cursor keys.
std::string nano_file(const std::string& dir)
{
    std::string path = dir + "/nano.txt";
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out) {
        for (int i = 0; i < 60; ++i)
            std::fprintf(out, "line %02d of a text to move the cursor in, with some words\n", i);
        std::fclose(out);
    }
    return path;
}
// Where nano is (empty: not installed).
std::string nano_path()
{
    std::string path;
    if (std::FILE* in = ::popen("command -v nano", "r")) {
        char buf[512];
        if (std::fgets(buf, sizeof buf, in))
            path = buf;
        ::pclose(in);
    }
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    return path;
}
bool start_nano(PtyProcess& p, const std::string& dir, const std::string& term)
{
    PtyOptions o;
    o.cwd = dir;
    o.env = {"TERM=" + term, "LANG=" + LANG_NAME, "LC_ALL=" + LANG_NAME, "HOME=" + dir};
    return p.start({nano_path(), "--ignorercfiles", "--restricted", nano_file(dir)}, o);
}
bool have_nano()
{
    return !nano_path().empty();
}

// Runs the program under term once with each writer, side by side, and
// measures every answer (nano beside them for the cursor keys, when asked).
// The programs take turns key by key, so that all meet the same load of the
// machine and their times compare fairly.
std::array<Figures, 3> measure(const std::string& program, const std::string& dir,
                               const std::string& term, bool quick, bool idle, bool with_nano)
{
    std::array<Figures, 3> f;
    const Keys k = keys_of(term);
    const int cursor_keys = quick ? 20 : 100;
    const int screens = quick ? 6 : 20;
    std::array<PtyProcess, 2> p;
    PtyProcess nano;
    // The same step for both programs; false when one did not answer.
    auto both = [&p](const std::string& key, const std::string& until, int quiet_ms) {
        bool ok = true;
        for (PtyProcess& one : p) {
            if (!key.empty())
                one.send(key);
            ok = one.read_until(until, quiet_ms, 5000).first_ns != 0 && ok;
        }
        return ok;
    };
    for (size_t w = 0; w < p.size(); ++w)
        if (!start_program(p[w], program, dir, term, std::string("QUORVEX_WRITER=") + WRITERS[w]))
            return f;
    if (with_nano && (!start_nano(nano, dir, term) || nano.read_answer(200, 5000).first_ns == 0))
        with_nano = false;
    // Our writer's bytes, replayed as they come.
    VtScreen vt(vt_options(term));
    size_t fed = 0;
    auto note_state = [&](ActionId a) {
        vt.feed(p[0].output().substr(fed));
        fed = p[0].output().size();
        f[0].state[a] = RealState{vt.row(), vt.col(), vt.attr(), true};
    };
    if (!both("", "continue...", 100) || !both("\r", "Options Menu", 60))
        return f;
    auto show = [&](size_t w, const char* what, int i, const Answer& a) {
        if (trace && i < 2)
            std::fprintf(stderr, "%s %s %s: %s\n", term.c_str(), WRITERS[w], what,
                         escaped_bytes(a.bytes).c_str());
    };
    auto keep = [&](size_t w, ActionId a, int64_t sent, const Answer& got) {
        if (got.first_ns == 0)
            return;
        f[w].bytes[a].push_back(static_cast<double>(got.bytes.size()));
        f[w].ms[a].push_back(static_cast<double>(got.last_ns - sent) / 1e6);
    };
    // A key and its opposite in turn.
    auto back_and_forth = [&](const std::string& there, const std::string& back, ActionId a_there,
                              ActionId a_back, bool nano_too) {
        for (int i = 0; i < cursor_keys; ++i) {
            const ActionId a = i % 2 ? a_back : a_there;
            if (i == 2 || i == 3)
                note_state(a);
            for (size_t w = 0; w < p.size(); ++w) {
                const int64_t t = p[w].send(i % 2 ? back : there);
                const Answer got = p[w].read_answer(40, 2000);
                show(w, ACTION[a].name, i, got);
                keep(w, a, t, got);
            }
            if (nano_too) {
                const int64_t t = nano.send(i % 2 ? back : there);
                keep(2, a, t, nano.read_answer(40, 2000));
            }
        }
    };
    back_and_forth(k.right, k.left, MENU_RIGHT, MENU_LEFT, false);
    for (int i = 0; i < screens; ++i) {
        if (i == 1)
            note_state(LOAD);
        for (size_t w = 0; w < p.size(); ++w) {
            const int64_t t = p[w].send("l");
            const Answer got = p[w].read_answer(60, 2000);
            show(w, "Load list", i, got);
            keep(w, LOAD, t, got);
            p[w].send("\x1b");
            p[w].read_until("Options Menu", 60, 2000);
        }
    }
    if (!both("e", "Configuration Menu", 60) || !both("e", "Mode Selection Menu", 60) ||
        !both("2", "through editing", 100))
        return f;
    back_and_forth(k.right, k.left, MODE_RIGHT_KEY, MODE_LEFT_KEY, with_nano);
    back_and_forth(k.down, k.up, MODE_DOWN_KEY, MODE_UP_KEY, with_nano);
    for (size_t w = 0; w < p.size(); ++w)
        for (int i = 0; idle && i < (quick ? 1 : 3); ++i) {
            const int64_t c0 = p[w].cpu_ns();
            const int64_t t0 = now_ns();
            p[w].read_answer(5000, 5000); // nothing should come
            const int64_t c1 = p[w].cpu_ns();
            const int64_t t1 = now_ns();
            if (c0 >= 0 && c1 >= 0)
                f[w].idle.push_back(100.0 * static_cast<double>(c1 - c0) /
                                    static_cast<double>(t1 - t0));
        }
    for (int i = 0; i < screens; ++i) {
        if (i == 1)
            note_state(LONE_ESC);
        for (size_t w = 0; w < p.size(); ++w) {
            const int64_t t = p[w].send("\x1b");
            const Answer got = p[w].read_until("Mode Selection Menu", 40, 2000);
            show(w, "lone Esc", i, got);
            keep(w, LONE_ESC, t, got);
        }
        if (i == 1)
            note_state(MODE_SWITCH);
        for (size_t w = 0; w < p.size(); ++w) {
            const int64_t t = p[w].send("2");
            keep(w, MODE_SWITCH, t, p[w].read_until("through editing", 60, 2000));
        }
    }
    for (int i = 0; i < 3; ++i)
        both("\x1b", "", 100);
    for (PtyProcess& one : p) {
        one.send("x");
        one.wait_exit(3000);
    }
    if (with_nano)
        nano.kill_and_wait();
    for (Figures& one : f)
        one.ok = !one.bytes[MODE_RIGHT_KEY].empty() && !one.bytes[LONE_ESC].empty();
    return f;
}

// The model checked from our writer's real state before the small actions,
// on their changes and on random small changes made from them: its search
// against trying every order one by one, its own bytes replayed in the VT
// model against the after-picture, and the bound at or below the exact
// least.
struct ModelCheck {
    int cases = 0, agree = 0, replayed = 0, bounded = 0;
};
ModelCheck check_model(LeastCost& m, const Pictures& p, const std::string& term, const Figures& own)
{
    ModelCheck check;
    unsigned seed = 24;
    auto rnd = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const uint8_t attrs[] = {0x07, 0x70, 0x1F, 0x4E, 0x87, 0x0F};
    const uint8_t chars[] = {' ', 'A', 'q', 0xC4, 0xB3, 0xFE};
    struct Case {
        ActionId action;
        int random; // 0: the action's own change
    };
    std::vector<Case> cases;
    for (int a = 0; a < ACTIONS; ++a)
        if (ACTION[a].cursor_key)
            for (int k = 0; k < 4; ++k)
                cases.push_back({static_cast<ActionId>(a), k});
    for (const Case& c : cases) {
        const RealState& st = own.state[c.action];
        if (!st.known)
            continue;
        const Action& a = ACTION[c.action];
        const Grid& before = p.grids[static_cast<size_t>(a.from)];
        Grid after = p.grids[static_cast<size_t>(c.random ? a.from : a.to)];
        std::pair<int, int> cursor = p.cursors[static_cast<size_t>(a.to)];
        if (c.random) {
            // A few cells changed at random, runs of one glyph among them.
            const unsigned spans = 1 + rnd(3);
            for (unsigned i = 0; i < spans; ++i) {
                const unsigned row = rnd(SCREEN_ROWS), col = rnd(SCREEN_COLS - 8);
                const uint8_t at = attrs[rnd(6)];
                const bool one = rnd(2) == 0;
                const uint8_t ch = chars[rnd(6)];
                for (unsigned cc = col; cc < col + 1 + rnd(8); ++cc)
                    after[row * SCREEN_COLS + cc] = Cell{one ? ch : chars[rnd(6)], at};
            }
            cursor = {1 + static_cast<int>(rnd(SCREEN_COLS)),
                      1 + static_cast<int>(rnd(SCREEN_ROWS))};
        }
        m.set_state(st.row, st.col, st.attr);
        const size_t brute = m.brute_force(before, after, cursor.first, cursor.second);
        const LeastCost::Result r = m.update(before, after, cursor.first, cursor.second);
        if (!r.exact || brute == SIZE_MAX)
            continue;
        ++check.cases;
        check.agree += brute == r.bytes ? 1 : 0;
        check.bounded += r.bound <= r.bytes ? 1 : 0;
        // The model's own bytes, from the before-picture and the real state,
        // in the VT model.
        VtScreen vt(vt_options(term));
        std::vector<VtCell> cells(static_cast<size_t>(SCREEN_ROWS * SCREEN_COLS));
        for (size_t i = 0; i < cells.size(); ++i) {
            cells[i].ch = cp437_code_point(before[i].ch);
            cells[i].attr = m.look(before[i].attr);
        }
        vt.load(cells, st.row, st.col, st.attr);
        vt.feed(r.written);
        bool same =
            vt.errors().empty() && vt.row() == cursor.second - 1 && vt.col() == cursor.first - 1;
        for (int row = 0; row < SCREEN_ROWS && same; ++row)
            for (int col = 0; col < SCREEN_COLS && same; ++col) {
                const Cell& want = after[static_cast<size_t>(row * SCREEN_COLS + col)];
                const VtCell& got = vt.at(row, col);
                const TermAttr wa = m.look(want.attr);
                const char32_t ch = cp437_code_point(want.ch);
                same = vt_shows(got, ch, wa);
            }
        check.replayed += same ? 1 : 0;
    }
    return check;
}

// Start-up to the first complete screen, each writer and nano in turn.
struct Startup {
    std::array<std::vector<double>, 3> ms, bytes;
    std::vector<double> rss_kb;
};
Startup startups(const std::string& program, const std::string& dir, bool quick, bool with_nano)
{
    Startup s;
    for (int i = 0; i < (quick ? 5 : 15); ++i) {
        for (size_t w = 0; w < 2; ++w) {
            PtyProcess p;
            if (!start_program(p, program, dir, "xterm-256color",
                               std::string("QUORVEX_WRITER=") + WRITERS[w]))
                continue;
            const Answer a = p.read_until("continue...", 100, 5000);
            if (a.first_ns == 0)
                continue;
            s.ms[w].push_back(static_cast<double>(a.last_ns - p.started_ns()) / 1e6);
            s.bytes[w].push_back(static_cast<double>(p.output().size()));
            p.send("\r");
            p.read_until("Options Menu", 60, 3000);
            if (w == 0)
                s.rss_kb.push_back(static_cast<double>(p.peak_rss_kb()));
            p.send("x");
            p.wait_exit(3000);
        }
        if (with_nano) {
            PtyProcess p;
            if (start_nano(p, dir, "xterm-256color")) {
                const Answer a = p.read_answer(100, 5000);
                if (a.first_ns != 0) {
                    s.ms[2].push_back(static_cast<double>(a.last_ns - p.started_ns()) / 1e6);
                    s.bytes[2].push_back(static_cast<double>(p.output().size()));
                }
                p.kill_and_wait();
            }
        }
    }
    return s;
}

void terminal_benchmarks(const std::string& program, bool quick)
{
    const std::string dir = make_dir();
    // A few configurations, so that the Load list has something to show.
    for (const char* name : {"REPEATER.CFG", "HILLTOP.CFG", "NORTH.CFG"}) {
        std::FILE* out = std::fopen((dir + "/" + name).c_str(), "wb");
        if (out) {
            const std::string zeros(4096, '\0');
            std::fwrite(zeros.data(), 1, zeros.size(), out);
            std::fclose(out);
        }
    }
    const Pictures pics = record(dir);
    if (pics.grids.size() < MOMENT_COUNT) {
        std::printf("the in-memory session did not reach every screen\n");
        return;
    }
    const bool nano = have_nano();
    if (!nano)
        std::printf("(nano is not installed: no figures of it)\n\n");
    std::vector<double> idle_own, idle_curses;
    int bound_checks = 0, bound_held = 0;
    for (const char* term : TERMS) {
        if (!only_term.empty() && only_term != term)
            continue;
        LeastCost model;
        if (!model.load(term)) {
            std::printf("TERM=%s: no terminal description\n\n", term);
            continue;
        }
        const bool first = std::string(term) == "xterm-256color";
        const std::array<Figures, 3> figures = measure(program, dir, term, quick, first, nano);
        const Figures& own = figures[0];
        const Figures& nc = figures[1];
        if (first) {
            idle_own = own.idle;
            idle_curses = nc.idle;
        }
        const ModelCheck check = check_model(model, pics, term, own);
        std::printf("TERM=%s, %s, 80 x 25\n", term, LANG_NAME.c_str());
        if (!own.ok || !nc.ok) {
            std::printf("  FAILED: no figures\n\n");
            continue;
        }
        std::printf("  %-30s %6s %6s %6s %6s %6s %6s | %7s %7s %7s %7s %6s",
                    "bytes, then ms key to "
                    "last byte",
                    "own", "ncur", "least", "bound", "o/lst", "n/lst", "own med", "own p95",
                    "nc med", "nc p95", "o/nc");
        if (nano)
            std::printf(" %7s %6s", "nano", "o/nano");
        std::printf("\n");
        for (int a = 0; a < ACTIONS; ++a) {
            const Action& act = ACTION[a];
            // The least from the state our writer really left, on the pictures of
            // the moment.
            const RealState& st = own.state[a];
            if (st.known)
                model.set_state(st.row, st.col, st.attr);
            else
                model.set_state(-1, -1, std::nullopt);
            const LeastCost::Result r = model.update(
                pics.grids[static_cast<size_t>(act.from)], pics.grids[static_cast<size_t>(act.to)],
                pics.cursors[static_cast<size_t>(act.to)].first,
                pics.cursors[static_cast<size_t>(act.to)].second);
            if (trace)
                std::fprintf(stderr, "least %s: %s\n", act.name,
                             r.exact ? escaped_bytes(r.written).c_str() : "(a bound)");
            const double ob = median(own.bytes[a]), nb = median(nc.bytes[a]);
            const double fewest = *std::min_element(own.bytes[a].begin(), own.bytes[a].end());
            ++bound_checks;
            bound_held += static_cast<double>(r.bound) <= fewest ? 1 : 0;
            const std::string least = r.exact ? fmt(static_cast<double>(r.bytes), 0) : "-";
            const double ref = static_cast<double>(r.exact ? r.bytes : r.bound);
            std::printf("  %-30s %6.0f %6.0f %6s %6zu %6.2f %6.2f | %7.3f %7.3f %7.3f %7.3f %6.2f",
                        act.name, ob, nb, least.c_str(), r.bound, ob / ref, nb / ref,
                        median(own.ms[a]), percentile(own.ms[a], 0.95), median(nc.ms[a]),
                        percentile(nc.ms[a], 0.95), median(own.ms[a]) / median(nc.ms[a]));
            if (nano && !figures[2].ms[a].empty())
                std::printf(" %7.3f %6.2f", median(figures[2].ms[a]),
                            median(own.ms[a]) / median(figures[2].ms[a]));
            std::printf("\n");
        }
        std::printf("  (o/lst and n/lst: to the exact least, or to the bound where there is no "
                    "least)\n");
        std::printf("  model check from our writer's real state: exact search = every order tried "
                    "in %d of %d small changes; its bytes replayed in the VT model show the "
                    "after-picture in %d of %d; bound <= exact in %d of %d\n\n",
                    check.agree, check.cases, check.replayed, check.cases, check.bounded,
                    check.cases);
    }
    std::printf("bound check: the bound at or below our writer's bytes in %d of %d actions\n\n",
                bound_held, bound_checks);

    // Start-up to the first complete screen and peak memory.
    const Startup s = startups(program, dir, quick, nano);
    std::vector<double> rss_kb = s.rss_kb;
    // The typical use once, for the peak memory of a whole session that
    // edits, saves and writes the EPROM images.
    {
        PtyProcess p;
        const Keys k = keys_of("xterm-256color");
        if (start_program(p, program, dir, "xterm-256color") &&
            p.read_until("continue...", 60, 5000).first_ns != 0) {
            for (const std::string& key : {std::string("\r"),
                                           std::string("e"),
                                           std::string("l"),
                                           std::string("a"),
                                           std::string("0"),
                                           std::string("2"),
                                           std::string("e"),
                                           std::string("2"),
                                           k.down,
                                           k.down,
                                           k.right,
                                           std::string("3"),
                                           std::string("\x1b"),
                                           std::string("\x1b"),
                                           std::string("\x1b"),
                                           std::string("s"),
                                           std::string("s"),
                                           std::string("r"),
                                           std::string("e"),
                                           std::string("p"),
                                           std::string("1"),
                                           std::string("\r"),
                                           std::string("s"),
                                           std::string("w")}) {
                p.send(key);
                p.read_answer(60, 2000);
            }
            rss_kb.push_back(static_cast<double>(p.peak_rss_kb()));
            p.send("x");
            p.wait_exit(3000);
            if (!std::filesystem::exists(dir + "/REP1.PR2"))
                std::printf("  typical use through a pty: no REP1.PR2 written: FAILED\n");
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::printf("TERM=xterm-256color, %s\n", LANG_NAME.c_str());
    if (!idle_own.empty() && !idle_curses.empty())
        std::printf("  %-36s own %.3f %%, ncurses %.3f %% of a core   target 0.000 %%: %s\n",
                    "CPU while waiting 5 s for a key", median(idle_own), median(idle_curses),
                    median(idle_own) < 0.0005 ? "met" : "MISSED");
    if (!s.ms[0].empty() && !s.ms[1].empty()) {
        std::printf("  %-36s own %.2f ms (p95 %.2f, %.0f bytes), ncurses %.2f ms (p95 %.2f, %.0f "
                    "bytes)",
                    "start-up to first complete screen", median(s.ms[0]), percentile(s.ms[0], 0.95),
                    median(s.bytes[0]), median(s.ms[1]), percentile(s.ms[1], 0.95),
                    median(s.bytes[1]));
        if (!s.ms[2].empty())
            std::printf(", nano %.2f ms (p95 %.2f, %.0f bytes); own/nano %.2f   target <= 1: %s",
                        median(s.ms[2]), percentile(s.ms[2], 0.95), median(s.bytes[2]),
                        median(s.ms[0]) / median(s.ms[2]),
                        median(s.ms[0]) <= median(s.ms[2]) ? "met" : "MISSED");
        std::printf("\n");
    }
    double peak = 0;
    for (double v : rss_kb)
        peak = v > peak ? v : peak;
    if (peak > 0)
        std::printf("  %-36s %.2f MB   target < 8 MB: %s\n", "peak resident memory", peak / 1024.0,
                    peak / 1024.0 < 8 ? "met" : "MISSED");
}

// ---- a slow line --------------------------------------------------------

// The terminal's side of a 9600-baud line: the program's output is read at
// 960 bytes a second, keys are sent at once. Like a terminal, the reader
// answers a cursor position request once it has read everything before it.
constexpr double LINE_BYTES_PER_S = 960;
const std::string CURSOR_REQUEST = "\x1b[6n";
const std::string CURSOR_ANSWER = "\x1b[25;80R";

class SlowReader {
public:
    explicit SlowReader(PtyProcess& p) : p_(p), tick_(now_ns()) {}
    // Reads as the line carries for ms milliseconds; key, if given, is sent
    // every every_ms meanwhile. Returns the time the last key was sent.
    int64_t run(int ms, const std::string& key = {}, int every_ms = 0)
    {
        const int64_t end = now_ns() + static_cast<int64_t>(ms) * 1000000;
        int64_t next_key = now_ns(), sent = 0;
        while (now_ns() < end) {
            if (!key.empty() && now_ns() >= next_key) {
                sent = p_.send(key);
                next_key += static_cast<int64_t>(every_ms) * 1000000;
            }
            step();
        }
        return sent;
    }
    // Reads until the program has had nothing more to say for quiet_ms of
    // line time; the time of the last byte of the screen (0: none came). A
    // cursor position request after it is no part of the screen: the time
    // is that of the last byte before it.
    int64_t until_quiet(int quiet_ms, int timeout_ms)
    {
        const size_t start_bytes = got_.size();
        const int64_t end = now_ns() + static_cast<int64_t>(timeout_ms) * 1000000;
        int64_t last = 0;
        while (now_ns() < end) {
            const size_t before = got_.size();
            step();
            if (got_.size() > before)
                last = last_byte_ns_;
            else if (last != 0 && now_ns() - last > static_cast<int64_t>(quiet_ms) * 1000000)
                break;
        }
        if (got_.size() <= start_bytes)
            return 0;
        size_t screen_end = got_.size(); // one past the screen's last byte
        while (screen_end >= start_bytes + CURSOR_REQUEST.size() &&
               got_.compare(screen_end - CURSOR_REQUEST.size(), CURSOR_REQUEST.size(),
                            CURSOR_REQUEST) == 0)
            screen_end -= CURSOR_REQUEST.size();
        if (screen_end <= start_bytes)
            return last;
        // The read that brought that byte (the sizes grow read by read).
        const auto read = std::lower_bound(
            reads_.begin(), reads_.end(), screen_end,
            [](const std::pair<size_t, int64_t>& r, size_t bytes) { return r.first < bytes; });
        return read == reads_.end() ? last : read->second;
    }
    const std::string& got() const { return got_; }
    size_t requests() const { return requests_; }

private:
    void step()
    {
        ::usleep(1000);
        const int64_t now = now_ns();
        budget_ += static_cast<double>(now - tick_) / 1e9 * LINE_BYTES_PER_S;
        tick_ = now;
        pollfd fd{p_.master(), POLLIN, 0};
        const bool waiting = ::poll(&fd, 1, 0) > 0;
        // A line does not save up what it did not carry while idle; while
        // bytes wait it carries them at its speed, however late this reader
        // comes round (on a busy machine a step can be late by more than
        // the 4 bytes allowed idle: the line would seem slower than it is).
        if (budget_ > (waiting ? 48 : 4))
            budget_ = waiting ? 48 : 4;
        const size_t n = static_cast<size_t>(budget_);
        if (n == 0 || !waiting)
            return;
        char buf[48];
        const ssize_t r = ::read(p_.master(), buf, n < sizeof buf ? n : sizeof buf);
        if (r > 0) {
            got_.append(buf, static_cast<size_t>(r));
            reads_.emplace_back(got_.size(), now);
            budget_ -= static_cast<double>(r);
            last_byte_ns_ = now;
            // A request read whole is answered at once.
            for (size_t at = got_.find(CURSOR_REQUEST, scanned_); at != std::string::npos;
                 at = got_.find(CURSOR_REQUEST, at + 1)) {
                p_.send(CURSOR_ANSWER);
                ++requests_;
            }
            scanned_ =
                got_.size() < CURSOR_REQUEST.size() ? 0 : got_.size() - CURSOR_REQUEST.size() + 1;
        }
    }
    PtyProcess& p_;
    int64_t tick_;
    double budget_ = 0;
    int64_t last_byte_ns_ = 0;
    std::string got_;
    std::vector<std::pair<size_t, int64_t>> reads_; // got_'s size after a read, and when
    size_t scanned_ = 0;
    size_t requests_ = 0;
};

// What the line says of its speed: set to 9600 baud before the start, set so
// while the program runs (after its first screen, as stty from another
// shell would; pacing by answer off, to show the speed alone), or left at
// the pseudo-terminal's 38400 with the pacing by answer on or off.
enum class LineSpeed { Set, SetWhileRunning, NotSetPaced, NotSetUnpaced };
const char* const LINE_SPEED_NAMES[] = {"speed set", "set running", "not set, paced",
                                        "not set, off"};

struct SlowFigures {
    double startup_ms = 0, mode_ms = 0, lr_ms = 0, one_down_ms = 0, held_ms = 0, held_up_ms = 0;
    size_t held_bytes = 0, one_down_bytes = 0, mode_bytes = 0, requests = 0;
    bool ok = false;
};

void set_speed_9600(int fd)
{
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfsetospeed(&t, B9600);
        ::cfsetispeed(&t, B9600);
        ::tcsetattr(fd, TCSANOW, &t);
    }
}

SlowFigures slow_line(const std::string& program, const std::string& dir, const char* writer,
                      LineSpeed speed)
{
    SlowFigures f;
    const std::string term = "xterm-256color";
    const Keys k = keys_of(term);
    PtyProcess p;
    PtyOptions o;
    o.cwd = dir;
    o.env = {"TERM=" + term,
             "LANG=" + LANG_NAME,
             "LC_ALL=" + LANG_NAME,
             "NO_COLOR",
             std::string("QUORVEX_WRITER=") + writer,
             "QUORVEX_PACING"};
    if (speed == LineSpeed::SetWhileRunning || speed == LineSpeed::NotSetUnpaced)
        o.env.push_back("QUORVEX_PACING=0");
    if (speed == LineSpeed::Set)
        o.before_exec = [] { set_speed_9600(0); };
    if (!p.start({program}, o))
        return f;
    SlowReader line(p);
    int64_t last = line.until_quiet(400, 20000);
    if (last == 0)
        return f;
    f.startup_ms = static_cast<double>(last - p.started_ns()) / 1e6;
    if (speed == LineSpeed::SetWhileRunning)
        set_speed_9600(p.slave());
    // A key and the time to its complete answer.
    auto answer_ms = [&](const std::string& key) {
        const int64_t t = p.send(key);
        const int64_t end = line.until_quiet(400, 20000);
        return end == 0 ? -1.0 : static_cast<double>(end - t) / 1e6;
    };
    answer_ms("\r");
    answer_ms("e");
    answer_ms("e");
    const size_t before_mode = line.got().size();
    f.mode_ms = answer_ms("2");
    f.mode_bytes = line.got().size() - before_mode;
    std::vector<double> lr;
    lr.reserve(4);
    for (int i = 0; i < 4; ++i)
        lr.push_back(answer_ms(i % 2 ? k.left : k.right));
    f.lr_ms = median(lr);
    std::vector<double> one;
    for (int i = 0; i < 3; ++i) {
        const size_t before = line.got().size();
        one.push_back(answer_ms(k.down));
        f.one_down_bytes = line.got().size() - before;
    }
    f.one_down_ms = median(one);
    // Holding Down for 2 s: the keyboard repeats it 30 times a second. The
    // time from the last key to the final screen depends on where the line
    // was in its work when that key came: Down is held three times (Up in
    // between, which brings the cursor back), and the medians are taken.
    std::vector<double> held, held_up, bytes;
    for (int i = 0; i < 5; ++i) {
        const bool up = i % 2 == 1;
        const size_t before = line.got().size();
        const int64_t last_key = line.run(2000, up ? k.up : k.down, 33);
        const int64_t end = line.until_quiet(400, 60000);
        const double ms = end == 0 ? -1 : static_cast<double>(end - last_key) / 1e6;
        (up ? held_up : held).push_back(ms);
        if (!up)
            bytes.push_back(static_cast<double>(line.got().size() - before));
    }
    f.held_ms = *std::min_element(held.begin(), held.end()) < 0 ? -1 : median(held);
    f.held_up_ms = *std::min_element(held_up.begin(), held_up.end()) < 0 ? -1 : median(held_up);
    f.held_bytes = static_cast<size_t>(median(bytes));
    f.requests = line.requests();
    p.send("\x1b");
    p.send("\x1b");
    p.send("\x1b");
    p.kill_and_wait();
    f.ok = f.held_ms > 0 && f.held_up_ms > 0 && f.mode_ms > 0;
    return f;
}

void slow_line_benchmarks(const std::string& program)
{
    const std::string dir = make_dir();
    constexpr size_t SPEEDS = std::size(LINE_SPEED_NAMES);
    std::array<std::array<SlowFigures, SPEEDS>, 2> f;
    for (size_t w = 0; w < 2; ++w)
        for (size_t s = 0; s < SPEEDS; ++s)
            f[w][s] = slow_line(program, dir, WRITERS[w], static_cast<LineSpeed>(s));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::printf("TERM=xterm-256color, the terminal reads 960 bytes/s (a 9600-baud line), ms to "
                "the complete screen\n");
    for (size_t w = 0; w < 2; ++w) {
        std::printf("  %-40s", (std::string(WRITERS[w]) + " writer").c_str());
        for (size_t s = 0; s < SPEEDS; ++s)
            std::printf(" %14s", LINE_SPEED_NAMES[s]);
        std::printf("\n");
        // A row of figures, each as text.
        const auto row = [&](const char* name, auto text) {
            std::printf("    %-38s", name);
            for (size_t s = 0; s < SPEEDS; ++s)
                std::printf(" %14s", f[w][s].ok ? text(f[w][s]).c_str() : "FAILED");
            std::printf("\n");
        };
        const auto ms = [](double v) { return fmt(v, 0); };
        row("start-up", [&](const SlowFigures& x) { return ms(x.startup_ms); });
        row("mode switch (list -> 2)", [&](const SlowFigures& x) { return ms(x.mode_ms); });
        row("Left/Right, mode screen", [&](const SlowFigures& x) { return ms(x.lr_ms); });
        row("  bytes of the mode switch",
            [](const SlowFigures& x) { return std::to_string(x.mode_bytes); });
        row("one Down, mode screen", [&](const SlowFigures& x) { return ms(x.one_down_ms); });
        row("  bytes of one Down",
            [](const SlowFigures& x) { return std::to_string(x.one_down_bytes); });
        row("Down held 2 s: last key to final screen",
            [&](const SlowFigures& x) { return ms(x.held_ms); });
        row("  bytes sent while and after holding",
            [](const SlowFigures& x) { return std::to_string(x.held_bytes); });
        row("Up held 2 s: last key to final screen",
            [&](const SlowFigures& x) { return ms(x.held_up_ms); });
        row("  cursor position requests, whole run",
            [](const SlowFigures& x) { return std::to_string(x.requests); });
        // The target: the final screen within one update of the final state
        // (one Down on its own, in the same run) plus 10 %.
        std::printf("    %-38s", "target: held <= 1.1 x one Down");
        for (size_t s = 0; s < SPEEDS; ++s) {
            const SlowFigures& x = f[w][s];
            std::printf(" %14s", !x.ok                              ? "FAILED"
                                 : x.held_ms <= 1.1 * x.one_down_ms ? "met"
                                                                    : "MISSED");
        }
        std::printf("\n");
        std::printf("    %-38s", "held / held with the speed set");
        for (size_t s = 0; s < SPEEDS; ++s) {
            const SlowFigures& x = f[w][s];
            if (x.ok && f[w][0].ok)
                std::printf(" %14.2f", x.held_ms / f[w][0].held_ms);
            else
                std::printf(" %14s", "FAILED");
        }
        std::printf("\n");
    }
    std::printf("\n");
}

// The EPROM encoding of both images from one configuration.
void eprom_pair(benchmark::State& state)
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
        build_eprom_images(config, ptt, first, second);
        benchmark::DoNotOptimize(first.data());
        benchmark::DoNotOptimize(second.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(eprom_pair)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Our writer's update for a mode switch (the mode list, then the mode
// screen: about 490 pieces), the bytes chosen and built, nothing written.
void mode_switch_update(benchmark::State& state)
{
    static const Pictures pics = [] {
        const std::string dir = make_dir();
        Pictures p = record(dir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        return p;
    }();
    if (pics.grids.size() < MOMENT_COUNT) {
        state.SkipWithError("no pictures");
        return;
    }
    auto screen = [&](int moment) {
        TermScreen s;
        s.rows = SCREEN_ROWS;
        s.cols = SCREEN_COLS;
        s.cells.assign(pics.grids[static_cast<size_t>(moment)].begin(),
                       pics.grids[static_cast<size_t>(moment)].end());
        s.cursor_col = pics.cursors[static_cast<size_t>(moment)].first - 1;
        s.cursor_row = pics.cursors[static_cast<size_t>(moment)].second - 1;
        return s;
    };
    const TermScreen list = screen(MODE_LIST_AGAIN), mode = screen(MODE_SCREEN_AGAIN);
    TermCaps caps;
    if (!read_term_caps("xterm-256color", true, true, caps)) {
        state.SkipWithError("no terminal description");
        return;
    }
    ByteWriter w(caps);
    WriterState st;
    std::string out;
    w.enter(st, out);
    w.update(st, list, list, true, out);
    for (auto _ : state) {
        out.clear();
        w.update(st, list, mode, false, out);
        benchmark::DoNotOptimize(out.data());
        out.clear();
        w.update(st, mode, list, false, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(mode_switch_update)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

class Capture : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                (r.run_name.function_name == "eprom_pair" ? median_us : update_us) =
                    r.GetAdjustedRealTime();
    }
    double median_us = -1, update_us = -1;
};

} // namespace

int main(int argc, char** argv)
{
    std::string program = QV_QUORVEX_BIN;
    bool quick = false, slow_only = false;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--trace") == 0)
            trace = quick = true;
        else if (std::strcmp(argv[i], "--slow-line") == 0)
            slow_only = true;
        else if (std::strcmp(argv[i], "--term") == 0 && i + 1 < argc)
            only_term = argv[++i];
        else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc)
            program = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    int bargc = static_cast<int>(rest.size());
    benchmark::Initialize(&bargc, rest.data());

    std::printf("Quorvex benchmarks (%s): both screen writers side by side, medians\n\n",
                program.c_str());
    if (!slow_only)
        terminal_benchmarks(program, quick);
    if (!only_term.empty())
        return 0;
    slow_line_benchmarks(program);
    if (slow_only)
        return 0;

    Capture capture;
    benchmark::RunSpecifiedBenchmarks(&capture);
    if (capture.median_us >= 0)
        std::printf("  %-36s %.1f us per pair\n", "EPROM encoding of both images",
                    capture.median_us);
    if (capture.update_us >= 0)
        std::printf("  %-36s %.1f us per pair of updates (there and back)\n",
                    "our writer, a mode switch", capture.update_us);
    return 0;
}
