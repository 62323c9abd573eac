// Our screen writer's byte figures, as exact numbers: the editor's screens of
// a fixed run of keys and a seeded run of random pictures, under each
// terminal type the benchmark measures. Every update is replayed in the VT
// model first, so a figure only counts when the terminal shows the picture.
// A change of the writer that makes a figure larger fails here; one that
// makes it smaller fails too, and the new figure (already checked in the VT
// model by the same run) becomes the expected one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/scan_codes.h"
#include "console/terminal/own_writer.h"
#include "support/memory_run.h"
#include "support/vt_screen.h"

using namespace qv;

namespace {

// Empty when the model shows want, else the first cell that differs.
std::string differs(const VtScreen& vt, const TermScreen& want, const TermCaps& caps)
{
    for (int r = 0; r < want.rows; ++r)
        for (int c = 0; c < want.cols; ++c) {
            if (caps.am && !caps.xenl && r == want.rows - 1 && c == want.cols - 1)
                continue;
            const Cell cell = want.at(r, c);
            const TermAttr a = map_attribute(cell.attr, caps.depth);
            const VtCell& got = vt.at(r, c);
            const char32_t ch = cp437_code_point(cell.ch);
            const bool same = vt_shows(got, ch, a);
            if (!same)
                return "cell " + std::to_string(r) + "," + std::to_string(c);
        }
    if (vt.row() != want.cursor_row || vt.col() != want.cursor_col)
        return "cursor at " + std::to_string(vt.row()) + "," + std::to_string(vt.col());
    if (vt.scrolls() != 0)
        return "the screen scrolled";
    return vt.errors();
}

TermScreen screen_of(const Grid& g, std::pair<int, int> cursor)
{
    TermScreen s;
    s.rows = SCREEN_ROWS;
    s.cols = SCREEN_COLS;
    s.cells.assign(g.begin(), g.end());
    s.cursor_col = cursor.first - 1;
    s.cursor_row = cursor.second - 1;
    return s;
}

// The bytes of each update from the first picture (drawn whole) on, every
// one replayed in the VT model; fails the test where the model differs.
std::vector<size_t> bytes_of_run(const std::string& term, const std::vector<TermScreen>& run)
{
    TermCaps caps;
    EXPECT_TRUE(read_term_caps(term, true, true, caps)) << term;
    ByteWriter w(caps);
    VtOptions o;
    o.am = caps.am;
    o.xenl = caps.xenl;
    o.bce = caps.bce;
    VtScreen vt(o);
    WriterState st;
    std::string out;
    w.enter(st, out);
    vt.feed(out);
    std::vector<size_t> sizes;
    for (size_t i = 0; i < run.size(); ++i) {
        out.clear();
        w.update(st, i == 0 ? run[0] : run[i - 1], run[i], i == 0, out);
        vt.feed(out);
        sizes.push_back(out.size());
        const std::string wrong = differs(vt, run[i], caps);
        EXPECT_EQ(wrong, "") << term << ", update " << i << ": " << escaped_bytes(out);
        if (!wrong.empty())
            break;
    }
    return sizes;
}

// The editor's screens of the keys the benchmark types: the Options menu's
// bar, the Load list, the mode screen's cursor keys, a mode switch and lone
// Esc keys back to the start.
std::vector<TermScreen> editor_run()
{
    std::string dir = (std::filesystem::temp_directory_path() / "qv-figures-XXXXXX").string();
    EXPECT_NE(::mkdtemp(dir.data()), nullptr);
    for (const char* name : {"REPEATER.CFG", "HILLTOP.CFG", "NORTH.CFG"}) {
        std::FILE* out = std::fopen((dir + "/" + name).c_str(), "wb");
        if (out) {
            const std::string zeros(4096, '\0');
            std::fwrite(zeros.data(), 1, zeros.size(), out);
            std::fclose(out);
        }
    }
    const ScriptKey enter = ScriptKey::ch(qv::key::enter), esc = ScriptKey::ch(qv::key::esc);
    const ScriptKey right = ScriptKey::ext(qv::scan::right), left = ScriptKey::ext(qv::scan::left);
    const ScriptKey down = ScriptKey::ext(qv::scan::down), up = ScriptKey::ext(qv::scan::up);
    const MemoryRun r = run_program_in_memory({{enter},
                                               {right},
                                               {left},
                                               {ScriptKey::ch('l')},
                                               {esc},
                                               {ScriptKey::ch('e')},
                                               {ScriptKey::ch('e')},
                                               {ScriptKey::ch('2')},
                                               {right},
                                               {left},
                                               {down},
                                               {up},
                                               {down},
                                               {esc},
                                               {ScriptKey::ch('2')},
                                               {esc},
                                               {esc},
                                               {esc},
                                               {ScriptKey::ch('x')}},
                                              dir);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::vector<TermScreen> run;
    for (size_t i = 0; i < r.screens.size(); ++i)
        run.push_back(screen_of(r.screens[i], r.cursors[i]));
    return run;
}

// Pictures changed at random, from a fixed seed: runs of one glyph, boxes'
// lines, blanks in colours, the cursor anywhere.
std::vector<TermScreen> random_run()
{
    const uint8_t chars[] = {' ', 'A', 'b', 0xC4, 0xB3, 0xDA, 0xB0, 0xFE, 0xE1};
    const uint8_t attrs[] = {0x07, 0x70, 0x1F, 0x17, 0x4E, 0x87, 0x0F, 0x30};
    std::mt19937 rng(31);
    auto pick = [&rng](size_t n) { return static_cast<int>(rng() % n); };
    TermScreen s;
    s.rows = SCREEN_ROWS;
    s.cols = SCREEN_COLS;
    s.cells.assign(static_cast<size_t>(SCREEN_ROWS * SCREEN_COLS), Cell{' ', 0x07});
    std::vector<TermScreen> run;
    for (int round = 0; round < 200; ++round) {
        for (int i = 0, spans = 1 + pick(10); i < spans; ++i) {
            const int row = pick(SCREEN_ROWS), first = pick(SCREEN_COLS);
            const int len = 1 + pick(pick(4) == 0 ? SCREEN_COLS : 8);
            const uint8_t attr = attrs[pick(std::size(attrs))];
            const bool one_glyph = pick(2) == 0;
            const uint8_t ch = chars[pick(std::size(chars))];
            for (int c = first; c < first + len && c < SCREEN_COLS; ++c)
                s.cells[static_cast<size_t>(row * SCREEN_COLS + c)] =
                    Cell{one_glyph ? ch : chars[pick(std::size(chars))], attr};
        }
        s.cursor_row = pick(SCREEN_ROWS);
        s.cursor_col = pick(SCREEN_COLS);
        run.push_back(s);
    }
    return run;
}

size_t sum(const std::vector<size_t>& v, size_t from = 0)
{
    size_t n = 0;
    for (size_t i = from; i < v.size(); ++i)
        n += v[i];
    return n;
}

TEST(OwnWriterFigures, EditorKeysAndARandomRunPerTerminalType)
{
    // The expected figures: the first screen drawn whole, then the bytes of
    // every key's update after it, and the total of the random run.
    struct Expected {
        const char* term;
        size_t first_screen;
        std::vector<size_t> keys;
        size_t random;
    };
    const Expected expected[] = {
        {"xterm-256color",
         1406,
         {1558, 34, 29, 369, 163, 1165, 1083, 4189, 55, 55, 59, 63, 59, 1639, 4189, 1631, 906,
          1589},
         35185},
        {"screen-256color",
         2659,
         {1811, 34, 29, 369, 242, 1591, 1238, 4189, 55, 55, 59, 63, 59, 2333, 4189, 2325, 1116,
          1937},
         38156},
        {"linux",
         1571,
         {1565, 34, 29, 369, 163, 1188, 1090, 4189, 55, 55, 59, 63, 59, 1645, 4189, 1637, 932,
          1597},
         36377},
        {"xterm",
         1413,
         {1565, 34, 29, 369, 163, 1169, 1090, 4189, 55, 55, 59, 63, 59, 1643, 4189, 1635, 913,
          1597},
         35657},
        {"vt220",
         2420,
         {1499, 26, 25, 324, 134, 1093, 1164, 2968, 51, 50, 53, 56, 53, 1521, 2968, 1518, 897,
          1507},
         33295},
    };
    const std::vector<TermScreen> editor = editor_run();
    ASSERT_GE(editor.size(), 18u);
    const std::vector<TermScreen> random = random_run();
    for (const Expected& e : expected) {
        const std::vector<size_t> keys = bytes_of_run(e.term, editor);
        const std::vector<size_t> rnd = bytes_of_run(e.term, random);
        ASSERT_FALSE(keys.empty());
        const std::vector<size_t> after(keys.begin() + 1, keys.end());
        std::string got;
        for (size_t n : after)
            got += std::to_string(n) + ", ";
        EXPECT_EQ(keys[0], e.first_screen) << e.term;
        EXPECT_EQ(after, e.keys) << e.term << ": " << got;
        EXPECT_EQ(sum(rnd), e.random) << e.term;
    }
}

} // namespace
