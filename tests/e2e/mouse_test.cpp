// A session done by mouse where a user would, in a real terminal: open the
// Load list and click a file, choose menu entries, move in the mode screen
// and scroll there, each typed into the tmux pane as the terminal's own
// mouse reports. Every screen in the pane is the in-memory screen of the same
// moment, and at every step the screen is the one the same session done by
// keys shows; the file it saves is the keyboard session's, byte for byte.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "quorvex/model/configuration.h"

namespace {

Step CLICK(int x, int y)
{
    return Step{{ScriptKey::mouse_at(MouseAction::Click, x, y)}};
}
Step DOUBLE(int x, int y)
{
    return Step{{ScriptKey::mouse_at(MouseAction::Click, x, y, 2)}};
}
Step WHEEL_DOWN(int x, int y)
{
    return Step{{ScriptKey::mouse_at(MouseAction::WheelDown, x, y)}};
}

// The session in parts: what the mouse does, and the keys that do the same.
// At the start of every part both sessions show the same screen.
struct Part {
    Script mouse, keys;
};

std::vector<Part> session()
{
    return {
        {{CLICK(40, 12)}, {KEY(ENTER)}},                               // opening screen: any key
        {{CLICK(5, 5)}, {KEY('l')}},                                   // Options menu: Load
        {{CLICK(10, 10)}, {EXT(qv::scan::down), EXT(qv::scan::down)}}, // the bar onto F03.CFG
        {{CLICK(10, 10)}, {KEY(ENTER)}},                               // ... and it is loaded
        {{CLICK(13, 5)}, {KEY('e')}},                                  // Edit
        {{CLICK(30, 12)}, {KEY('e')}},                                 // Edit Modes
        {{CLICK(27, 14)}, {KEY('2')}},                                 // mode 2
        {{CLICK(35, 9)},
         {EXT(qv::scan::down), EXT(qv::scan::down), EXT(qv::scan::right)}}, // line 2, port 1
        {{KEY('3')}, {KEY('3')}},                                           // set by its key only
        {{WHEEL_DOWN(40, 12), WHEEL_DOWN(40, 12)}, {EXT(qv::scan::down), EXT(qv::scan::down)}},
        {{CLICK(68, 14)},
         {EXT(qv::scan::down), EXT(qv::scan::down), EXT(qv::scan::down), EXT(qv::scan::right)}},
        {{KEY(ESC), KEY(ESC), KEY(ESC)}, {KEY(ESC), KEY(ESC), KEY(ESC)}},
        {{CLICK(21, 5)}, {KEY('s')}},                         // Save
        {{CLICK(30, 9)}, {KEY('r')}},                         // Replace
        {{CLICK(2, 5)}, {}},                                  // beside the entries: nothing
        {{CLICK(5, 5)}, {KEY('l')}},                          // Load again
        {{DOUBLE(10, 9)}, {EXT(qv::scan::down), KEY(ENTER)}}, // F02.CFG at once
        {{CLICK(74, 5)}, {KEY('x')}},                         // eXit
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
    CONFIG_TO_BYTES(config, bytes);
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
    const std::vector<Grid> key_grids = RUN_IN_MEMORY(by_keys, key_dir);
    ASSERT_EQ(key_grids.size(), by_keys.size() + 1);

    run_compared(by_mouse, pane(term), KeyMode::Raw, true);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(program_status(), 0);
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_TRUE(grids[starts[i].first] == key_grids[starts[i].second])
            << "part " << i << ": by mouse\n"
            << ROWS_TEXT(EXPECTED_CELLS(grids[starts[i].first], false)) << "by keys\n"
            << ROWS_TEXT(EXPECTED_CELLS(key_grids[starts[i].second], false));
    EXPECT_TRUE(grids.back() == key_grids.back());
    EXPECT_TRUE(read_file(pty_dir, "F03.CFG") == read_file(key_dir, "F03.CFG"));
    EXPECT_FALSE(read_file(key_dir, "F03.CFG") == fresh) << "the session changed nothing";
    // The terminal's mouse reports are off again once the program has ended.
    EXPECT_EQ(tmux->format("#{mouse_any_flag}#{mouse_standard_flag}#{mouse_sgr_flag}"), "000");
    std::error_code ec;
    std::filesystem::remove_all(key_dir, ec);
}

INSTANTIATE_TEST_SUITE_P(
    Terms, E2eMouse,
    ::testing::Combine(::testing::ValuesIn(WRITER_NAMES),
                       ::testing::Values("xterm-256color", "screen-256color", "linux", "xterm")),
    [](const ::testing::TestParamInfo<std::tuple<const char*, const char*>>& info) {
        return TEST_NAME_PART(std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param));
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
