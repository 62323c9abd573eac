/*
 * Carries a key script to the two places it is played and makes the resulting screens comparable.
 * The in-memory run yields grids of PC character codes and attributes; these are translated into
 * rows of terminal cells, the same form in which the tmux pane is read back. Keys go the other
 * way, from script events to terminal bytes or tmux key names. Comparison polls the pane until it
 * matches the expected cells or time runs out, and the result is a text that is empty on a match.
 * Apart from a cache of terminal key sequences, no state is kept between calls.
 */
#include "e2e/e2e_support.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <thread>

#include "console/console.h"
#include "console/cp437.h"
#include "console/scan_codes.h"
#include "quorvex/model/configuration.h"
#include "support/memory_run.h"

using namespace qv;

Step plain_key(uint8_t c)
{
    return Step{{ScriptKey::ch(c)}};
}
Step ext_key(uint8_t scan)
{
    return Step{{ScriptKey::ext(scan)}};
}
Step burst(std::vector<ScriptKey> keys)
{
    return Step{std::move(keys)};
}

void type(Script& script, const std::string& text)
{
    // The cast keeps bytes above 127 as codes 128 to 255 where char is signed.
    for (char c : text)
        script.push_back(plain_key(static_cast<uint8_t>(c)));
}

namespace {

const char* glyph_text(AltGlyph g)
{
    switch (g) {
    case AltGlyph::HLine: return "─";
    case AltGlyph::VLine: return "│";
    case AltGlyph::ULCorner: return "┌";
    case AltGlyph::URCorner: return "┐";
    case AltGlyph::LLCorner: return "└";
    case AltGlyph::LRCorner: return "┘";
    case AltGlyph::LTee: return "├";
    case AltGlyph::RTee: return "┤";
    case AltGlyph::TTee: return "┬";
    case AltGlyph::BTee: return "┴";
    case AltGlyph::Plus: return "┼";
    case AltGlyph::CkBoard: return "▒";
    case AltGlyph::Block: return "█";
    case AltGlyph::Diamond: return "◆";
    case AltGlyph::Degree: return "°";
    case AltGlyph::PlusMinus: return "±";
    case AltGlyph::Bullet: return "·";
    case AltGlyph::LArrow: return "←";
    case AltGlyph::RArrow: return "→";
    case AltGlyph::UArrow: return "↑";
    case AltGlyph::DArrow: return "↓";
    case AltGlyph::LessEqual: return "≤";
    case AltGlyph::GreaterEqual: return "≥";
    case AltGlyph::Pi: return "π";
    case AltGlyph::Sterling: return "£";
    case AltGlyph::None: break;
    }
    // None has no line drawing form; the null tells expected_cells to use the ASCII fallback
    // instead.
    return nullptr;
}

// Null means the key has no entry here, and key_bytes then gives an empty string. A key added here
// needs its partner in tmux_name to work in both key modes.
const char* terminfo_name(uint8_t scan)
{
    switch (scan) {
    case qv::scan::f1: return "kf1";
    case qv::scan::f2: return "kf2";
    case qv::scan::f10: return "kf10";
    case qv::scan::home: return "khome";
    case qv::scan::end: return "kend";
    case qv::scan::up: return "kcuu1";
    case qv::scan::down: return "kcud1";
    case qv::scan::left: return "kcub1";
    case qv::scan::right: return "kcuf1";
    case qv::scan::pgup: return "kpp";
    case qv::scan::pgdn: return "knp";
    case qv::scan::ins: return "kich1";
    case qv::scan::del: return "kdch1";
    default: return nullptr;
    }
}

const char* tmux_name(uint8_t scan)
{
    switch (scan) {
    case qv::scan::f1: return "F1";
    case qv::scan::f2: return "F2";
    case qv::scan::f10: return "F10";
    case qv::scan::home: return "Home";
    case qv::scan::end: return "End";
    case qv::scan::up: return "Up";
    case qv::scan::down: return "Down";
    case qv::scan::left: return "Left";
    case qv::scan::right: return "Right";
    case qv::scan::pgup: return "PPage";
    case qv::scan::pgdn: return "NPage";
    case qv::scan::ins: return "IC";
    case qv::scan::del: return "DC";
    default: return nullptr;
    }
}

bool blank(const std::string& ch)
{
    return ch == " ";
}

} // namespace

std::vector<Grid> run_in_memory(const Script& script, const std::string& dir)
{
    std::vector<std::vector<ScriptKey>> bursts;
    for (const Step& s : script)
        bursts.push_back(s.keys);
    MemoryRun run = run_program_in_memory(bursts, dir);
    // The final grid goes after the recorded ones, so index i is the screen before step i and the
    // last index is the screen after the program ended.
    run.screens.push_back(run.last);
    // A member of a local is not moved implicitly on return; without the move all grids would be
    // copied.
    return std::move(run.screens);
}

std::string mouse_bytes(const ScriptKey& event, const std::string& term)
{
    const auto action = static_cast<MouseAction>(event.code);
    // The wheel is reported as buttons 64 and 65; everything else is sent as button 0, the left
    // one.
    const int button = action == MouseAction::WheelUp     ? 64
                       : action == MouseAction::WheelDown ? 65
                                                          : 0;
    const bool sgr = term.starts_with("xterm");
    auto report = [&](int b, bool release) {
        if (sgr)
            return "\x1b[<" + std::to_string(b) + ";" + std::to_string(event.x) + ";" +
                   std::to_string(event.y) + (release ? "m" : "M");
        std::string r = "\x1b[M";
        // The older form adds 32 to each value to keep it printable, and a release is button 3
        // whichever button was down. A click at x 5, y 3 ends in the bytes 32 37 35 for the press
        // and 35 37 35 for the release.
        r += static_cast<char>(32 + (release ? 3 : b));
        r += static_cast<char>(32 + event.x);
        r += static_cast<char>(32 + event.y);
        return r;
    };
    std::string out;
    // A click with clicks 2 gives press, release, press, release. A wheel event gives one press
    // and no release.
    for (int press = 0; press < (action == MouseAction::Click ? event.clicks : 1); ++press) {
        out += report(button, false);
        if (action == MouseAction::Click)
            out += report(button, true);
    }
    return out;
}

std::string key_bytes(const ScriptKey& key, const std::string& term)
{
    if (key.mouse)
        return mouse_bytes(key, term);
    if (!key.extended)
        return std::string(1, static_cast<char>(key.code));
    // Starting tput for every key would be slow, so each terminal and capability pair is looked up
    // once per process. A failed lookup is remembered too, as an empty string.
    static std::map<std::string, std::string> cache;
    const char* cap = terminfo_name(key.code);
    if (!cap)
        return {};
    const std::string id = term + "/" + cap;
    auto it = cache.find(id);
    if (it != cache.end())
        return it->second;
    std::string out;
    if (run_with_timeout({"tput", "-T", term, cap}, 5000, &out) != 0)
        out.clear();
    cache[id] = out;
    return out;
}

bool type_step(TmuxSession& tmux, const Step& step, KeyMode mode)
{
    if (mode == KeyMode::Raw) {
        std::string bytes;
        const std::vector<ScriptKey>& keys = step.keys;
        for (size_t i = 0; i < keys.size(); ++i) {
            const ScriptKey& k = keys[i];
            const auto click = static_cast<uint8_t>(MouseAction::Click);
            // The event with clicks 2 already expands to both presses, so sending this one as well
            // would make three. The pair must be adjacent in the step and on the same cell.
            const bool first_of_double =
                k.mouse && k.code == click && k.clicks == 1 && i + 1 < keys.size() &&
                keys[i + 1].mouse && keys[i + 1].code == click && keys[i + 1].clicks == 2 &&
                !keys[i + 1].repeat && keys[i + 1].x == k.x && keys[i + 1].y == k.y;
            if (first_of_double)
                continue; // the double click that follows sends both presses
            bytes += key_bytes(k, tmux.options().term);
        }
        // A step that produced no bytes at all counts as a failure rather than as typed.
        return !bytes.empty() && tmux.send_bytes(bytes);
    }
    std::vector<std::string> names;
    for (const ScriptKey& k : step.keys) {
        if (k.extended) {
            const char* n = tmux_name(k.code);
            // Names are collected before anything is sent, so an unknown key fails the step with
            // nothing typed.
            if (!n)
                return false;
            names.push_back(n);
        } else if (k.code == ENTER) {
            names.push_back("Enter");
        } else if (k.code == ESC) {
            names.push_back("Escape");
        } else if (k.code == ' ') {
            names.push_back("Space");
        } else {
            names.push_back(std::string(1, static_cast<char>(k.code)));
        }
    }
    return tmux.send_named(names);
}

int pc_to_ansi(int pc)
{
    // PC colours have blue in bit 0 and red in bit 2, ANSI the reverse; green and brightness keep
    // their bits. So 1 becomes 4, and 14 becomes 11.
    return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8);
}

std::vector<TermRow> expected_cells(const Grid& grid, bool acs)
{
    std::vector<TermRow> rows;
    for (int y = 0; y < SCREEN_ROWS; ++y) {
        TermRow row;
        for (int x = 0; x < SCREEN_COLS; ++x) {
            const Cell& c = grid[static_cast<size_t>(y * SCREEN_COLS + x)];
            TermCell t;
            // Code 0 shows as an empty cell, and tmux reports such a cell as a space.
            if (c.ch == 0) {
                t.ch = " ";
            } else if (!acs || c.ch < 128) {
                t.ch = cp437_utf8(c.ch);
            } else {
                // With acs, codes from 128 up are expected as the line drawing glyph if the
                // fallback names one, otherwise as its single ASCII character.
                const Cp437Fallback f = cp437_fallback(c.ch);
                const char* g = glyph_text(f.glyph);
                t.ch = g ? g : std::string(1, f.ascii);
            }
            t.fg = pc_to_ansi(c.attr & 15);
            // Only three bits are background; the top bit of the attribute is ignored. Attribute
            // 0x1F gives foreground 15 and background 4, and 0x9F gives the same.
            t.bg = pc_to_ansi((c.attr >> 4) & 7);
            row.push_back(t);
        }
        rows.push_back(row);
    }
    return rows;
}

std::string rows_text(const std::vector<TermRow>& rows)
{
    std::string out;
    for (const TermRow& r : rows) {
        std::string line;
        for (const TermCell& c : r)
            line += c.ch;
        // Trailing blanks are dropped to keep failure messages short, so this text cannot replace
        // the cell comparison.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::string diff_cells(const std::vector<TermRow>& want, const std::vector<TermRow>& got,
                       bool colours)
{
    std::string out;
    int shown = 0;
    // Unequal sizes end the comparison here, and likewise per row below, because the loops index
    // both sides by the size of want.
    if (want.size() != got.size())
        return "row count " + std::to_string(got.size()) + " instead of " +
               std::to_string(want.size()) + "\n";
    for (size_t y = 0; y < want.size(); ++y) {
        if (want[y].size() != got[y].size())
            return "row " + std::to_string(y + 1) + " has " + std::to_string(got[y].size()) +
                   " cells\n";
        for (size_t x = 0; x < want[y].size(); ++x) {
            const TermCell& w = want[y][x];
            const TermCell& g = got[y][x];
            bool same = w.ch == g.ch;
            // Colours can only turn a matching character into a difference, never excuse a wrong
            // one. The foreground of a space is invisible and so is left out.
            if (colours && same && g.known)
                same = w.bg == g.bg && (blank(w.ch) || w.fg == g.fg);
            // At most twelve differences are listed, which is enough to make the result non-empty
            // however many follow.
            if (!same && shown < 12) {
                char line[160];
                std::snprintf(line, sizeof line,
                              "  col %zu row %zu: want '%s' fg %d bg %d, got '%s' fg %d bg %d\n",
                              x + 1, y + 1, w.ch.c_str(), w.fg, w.bg, g.ch.c_str(), g.fg, g.bg);
                out += line;
                ++shown;
            }
        }
    }
    if (!out.empty()) {
        out = "cells differ:\n" + out;
        // Both screens are printed only if their text differs; for a pure colour difference they
        // would look identical.
        if (rows_text(want) != rows_text(got))
            out += "want:\n" + rows_text(want) + "got:\n" + rows_text(got);
    }
    return out;
}

std::string wait_for_screen(TmuxSession& tmux, const std::vector<TermRow>& want, bool colours,
                            int timeout_ms)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string diff;
    while (true) {
        // The pane is compared before the clock is checked, so even a timeout of 0 gets one full
        // comparison, and the text returned describes the last screen read.
        diff = diff_cells(want, tmux.cells(), colours);
        if (diff.empty() || Clock::now() > deadline)
            return diff;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

// An override that is set but empty counts as unset.
std::string quorvex_bin()
{
    // Another build of the program can be tried without rebuilding the tests.
    if (const char* other = std::getenv("QV_E2E_PROGRAM"); other && *other)
        return other;
#ifdef QV_QUORVEX_BIN
    return QV_QUORVEX_BIN;
#else
    return std::string(QV_BINARY_DIR) + "/quorvex";
#endif
}
