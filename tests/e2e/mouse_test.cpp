// A session done by mouse where a user would, in a real terminal: open the
// Load list and click a file, choose menu entries, move in the mode screen
// and scroll there, each typed into the tmux pane as the terminal's own
// mouse reports. Every screen in the pane is the in-memory screen of the same
// moment, and at every step the screen is the one the same session done by
// keys shows; the file it saves is the keyboard session's, byte for byte.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "quorvex/model/configuration.h"

using namespace qv;

namespace {

Step click(int x, int y)
{
    return Step{{ScriptKey::mouse_at(MouseAction::Click, x, y)}};
}
Step double_click(int x, int y)
{
    return Step{{ScriptKey::mouse_at(MouseAction::Click, x, y, 2)}};
}
Step wheel_down(int x, int y)
{
    return Step{{ScriptKey::mouse_at(MouseAction::WheelDown, x, y)}};
}
// Both presses of a double click in one write, as a terminal sends them when
// the program was busy for a moment: the program reads them at once.
Step double_click_at_once(int x, int y)
{
    return Step{{ScriptKey::mouse_at(MouseAction::Click, x, y),
                 ScriptKey::mouse_at(MouseAction::Click, x, y, 2)}};
}

// The session in parts: what the mouse does, and the keys that do the same.
// At the start of every part both sessions show the same screen.
struct Part {
    Script mouse, keys;
};

std::vector<Part> session()
{
    return {
        {{click(40, 12)}, {plain_key(ENTER)}}, // opening screen: any key
        {{click(5, 5)}, {plain_key('l')}},     // Options menu: Load
        {{click(10, 10)},
         {ext_key(qv::scan::down), ext_key(qv::scan::down)}}, // the bar onto F03.CFG
        {{click(10, 10)}, {plain_key(ENTER)}},                // ... and it is loaded
        {{click(13, 5)}, {plain_key('e')}},                   // Edit
        {{click(30, 12)}, {plain_key('e')}},                  // Edit Modes
        {{click(27, 14)}, {plain_key('2')}},                  // mode 2
        {{click(35, 9)},
         {ext_key(qv::scan::down), ext_key(qv::scan::down),
          ext_key(qv::scan::right)}},         // line 2, port 1
        {{plain_key('3')}, {plain_key('3')}}, // set by its key only
        {{wheel_down(40, 12), wheel_down(40, 12)},
         {ext_key(qv::scan::down), ext_key(qv::scan::down)}},
        {{click(68, 14)},
         {ext_key(qv::scan::down), ext_key(qv::scan::down), ext_key(qv::scan::down),
          ext_key(qv::scan::right)}},
        {{plain_key(ESC), plain_key(ESC), plain_key(ESC)},
         {plain_key(ESC), plain_key(ESC), plain_key(ESC)}},
        {{click(21, 5)}, {plain_key('s')}}, // Save
        {{click(30, 9)}, {plain_key('r')}}, // Replace
        {{click(2, 5)}, {}},                // beside the entries: nothing
        {{click(5, 5)}, {plain_key('l')}},  // Load again
        {{double_click(10, 9)}, {ext_key(qv::scan::down), plain_key(ENTER)}}, // F02.CFG at once
        {{click(74, 5)}, {plain_key('x')}},                                   // eXit
    };
}

class E2eMouse : public E2eTest,
                 public ::testing::WithParamInterface<std::tuple<const char*, const char*>> {
protected:
    void SetUp() override
    {
        writer = std::get<0>(GetParam());
        E2eTest::SetUp();
    }
};

TEST_P(E2eMouse, SessionByMouseShowsTheScreensOfTheKeys)
{
    const std::string term = std::get<1>(GetParam());
    Configuration config;
    INIT_CONFIG(config);
    uint8_t bytes[CONFIG_FILE_SIZE];
    config_to_bytes(config, bytes);
    const std::string fresh(reinterpret_cast<const char*>(bytes), sizeof bytes);
    const std::string key_dir = mem_dir + "-keys";
    std::filesystem::create_directory(key_dir);
    for (const std::string& dir : {mem_dir, pty_dir, key_dir})
        for (const char* name : {"F01.CFG", "F02.CFG", "F03.CFG", "F04.CFG", "F05.CFG"})
            write_file(dir, name, fresh);

    Script by_mouse, by_keys;
    std::vector<std::pair<size_t, size_t>> starts; // where each part begins
    for (const Part& p : session()) {
        starts.emplace_back(by_mouse.size(), by_keys.size());
        by_mouse.insert(by_mouse.end(), p.mouse.begin(), p.mouse.end());
        by_keys.insert(by_keys.end(), p.keys.begin(), p.keys.end());
    }
    const std::vector<Grid> key_grids = run_in_memory(by_keys, key_dir);
    ASSERT_EQ(key_grids.size(), by_keys.size() + 1);

    run_compared(by_mouse, pane(term), KeyMode::Raw, true);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(program_status(), 0);
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_TRUE(grids[starts[i].first] == key_grids[starts[i].second])
            << "part " << i << ": by mouse\n"
            << rows_text(expected_cells(grids[starts[i].first], false)) << "by keys\n"
            << rows_text(expected_cells(key_grids[starts[i].second], false));
    EXPECT_TRUE(grids.back() == key_grids.back());
    EXPECT_TRUE(read_file(pty_dir, "F03.CFG") == read_file(key_dir, "F03.CFG"));
    EXPECT_FALSE(read_file(key_dir, "F03.CFG") == fresh) << "the session changed nothing";
    // The terminal's mouse reports are off again once the program has ended.
    EXPECT_EQ(tmux->format("#{mouse_any_flag}#{mouse_standard_flag}#{mouse_sgr_flag}"), "000");
    std::error_code ec;
    std::filesystem::remove_all(key_dir, ec);
}

// A double click read at once closes a wait for any key and nothing else;
// the box that chooses how unsaved work is lost takes no click at all. The
// configuration on disk is never written.
std::vector<Part> gestures()
{
    const auto same = [](Step s) { return Part{{s}, {s}}; };
    return {
        {{double_click_at_once(13, 5)}, {plain_key(ENTER)}}, // opening screen, on "Edit"
        same(plain_key('l')),
        same(plain_key(ENTER)), // F01.CFG
        same(plain_key('e')),
        same(plain_key('e')),
        same(plain_key('0')),
        same(plain_key('3')), // a change: the file is no longer saved
        same(plain_key(ESC)),
        same(plain_key(ESC)),
        same(plain_key(ESC)),
        same(plain_key('s')),
        same(ext_key(qv::scan::f1)),                        // the save menu's help page
        {{double_click_at_once(30, 9)}, {plain_key(' ')}},  // on "Replace"'s row
        {{double_click_at_once(40, 12)}, {plain_key(' ')}}, // no such page: the menu back
        same(plain_key(ESC)),
        same(plain_key('x')),                 // " Current file not saved!!! "
        {{click(30, 12)}, {}},                // "Exit Without Saving"
        {{double_click_at_once(30, 11)}, {}}, // "Save and Exit"
        same(plain_key('d')),
        same(plain_key('x')),
        same(plain_key('e')),
    };
}

TEST_P(E2eMouse, DoubleClickReadAtOnceIsOneGestureAndNoClickLosesWork)
{
    const std::string term = std::get<1>(GetParam());
    Configuration config;
    INIT_CONFIG(config);
    uint8_t bytes[CONFIG_FILE_SIZE];
    config_to_bytes(config, bytes);
    const std::string fresh(reinterpret_cast<const char*>(bytes), sizeof bytes);
    const std::string key_dir = mem_dir + "-keys";
    std::filesystem::create_directory(key_dir);
    for (const std::string& dir : {pty_dir, key_dir})
        write_file(dir, "F01.CFG", fresh);

    // The screens come from the session done by keys on the in-memory
    // console; the pane, driven by the terminal's mouse reports, must show
    // each of them at the start of its part.
    const std::vector<Part> parts = gestures();
    Script by_keys;
    std::vector<size_t> starts;
    for (const Part& p : parts) {
        starts.push_back(by_keys.size());
        by_keys.insert(by_keys.end(), p.keys.begin(), p.keys.end());
    }
    const std::vector<Grid> key_grids = run_in_memory(by_keys, key_dir);
    ASSERT_EQ(key_grids.size(), by_keys.size() + 1);

    ASSERT_TRUE(tmux->start(pane(term)));
    for (size_t i = 0; i < parts.size(); ++i) {
        const Grid& want = key_grids[starts[i]];
        ASSERT_EQ(wait_for_screen(*tmux, expected_cells(want, false), true), "")
            << "before part " << i << " (TERM=" << term << ")";
        // Input that changed nothing cannot be seen to have been read; give
        // the program time to take it before the next part.
        if (i > 0 && want == key_grids[starts[i - 1]])
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        for (const Step& step : parts[i].mouse)
            ASSERT_TRUE(type_step(*tmux, step, KeyMode::Raw)) << "part " << i;
    }
    ASSERT_TRUE(tmux->wait_dead(5000)) << "the program did not end:\n" << tmux->text();
    EXPECT_EQ(program_status(), 0);
    EXPECT_TRUE(read_file(pty_dir, "F01.CFG") == fresh) << "the configuration was written";
    std::error_code ec;
    std::filesystem::remove_all(key_dir, ec);
}

INSTANTIATE_TEST_SUITE_P(
    Terms, E2eMouse,
    ::testing::Combine(::testing::ValuesIn(WRITER_NAMES),
                       ::testing::Values("xterm-256color", "screen-256color", "linux", "xterm")),
    [](const ::testing::TestParamInfo<std::tuple<const char*, const char*>>& info) {
        return test_name_part(std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param));
    });

} // namespace

namespace {

// While the program runs, the pane's terminal has mouse reports on where the
// terminal type has a mouse (the SGR form where terminfo names it) and off on
// one without, or with QUORVEX_MOUSE=0; off again once the program has ended.
TEST_P(E2eWriters, MouseReportsOnWhileRunningWhereTheTerminalHasAMouse)
{
    const struct {
        const char* term;
        const char* setting;
        const char* flags; // any mouse mode, SGR coordinates
    } cases[] = {
        {"xterm-256color", nullptr, "11"},  {"xterm", nullptr, "11"},
        {"screen-256color", nullptr, "10"}, {"linux", nullptr, "10"},
        {"vt220", nullptr, "00"},           {"xterm-256color", "QUORVEX_MOUSE=0", "00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + (c.setting ? std::string(" ") + c.setting : ""));
        tmux = std::make_unique<TmuxSession>();
        PaneOptions o = pane(c.term);
        if (c.setting)
            o.env.push_back(c.setting);
        ASSERT_TRUE(tmux->start(o));
        ASSERT_TRUE(tmux->wait_for_text("any other key to continue", 5000)) << tmux->text();
        EXPECT_EQ(tmux->format("#{mouse_any_flag}#{mouse_sgr_flag}"), c.flags);
        ASSERT_TRUE(tmux->send_bytes("\r"));
        ASSERT_TRUE(tmux->wait_for_text("Options Menu", 5000)) << tmux->text();
        ASSERT_TRUE(tmux->send_bytes("x"));
        ASSERT_TRUE(tmux->wait_dead(5000)) << tmux->text();
        EXPECT_EQ(tmux->format("#{mouse_any_flag}#{mouse_sgr_flag}"), "00");
    }
}

} // namespace
