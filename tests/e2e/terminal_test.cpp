// How the program meets the terminal: the four colour roles as the terminal
// shows them, a terminal too small and then enlarged, a locale without UTF-8,
// and signals that end the program.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>

#include "console/scan_codes.h"
#include "e2e/e2e_fixture.h"

using namespace qv;

namespace {

// Row and column (0-based) of the first cell of text on the pane, or -1.
std::pair<int, int> find(const std::vector<TermRow>& rows, const std::string& text)
{
    for (size_t y = 0; y < rows.size(); ++y) {
        std::string line;
        std::vector<size_t> starts;
        for (const TermCell& c : rows[y]) {
            starts.push_back(line.size());
            line += c.ch;
        }
        const size_t at = line.find(text);
        if (at == std::string::npos)
            continue;
        for (size_t x = 0; x < starts.size(); ++x)
            if (starts[x] == at)
                return {static_cast<int>(y), static_cast<int>(x)};
    }
    return {-1, -1};
}

struct Colours {
    int fg, bg;
};

Colours at(const std::vector<TermRow>& rows, std::pair<int, int> p)
{
    const TermCell& c = rows[static_cast<size_t>(p.first)][static_cast<size_t>(p.second)];
    return {c.fg, c.bg};
}

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string colour_file(std::initializer_list<int16_t> words)
{
    std::string bytes;
    for (int16_t w : words) {
        bytes += static_cast<char>(w & 0xff);
        bytes += static_cast<char>((w >> 8) & 0xff);
    }
    return bytes;
}

} // namespace

class RoleColours : public E2eTest,
                    public ::testing::WithParamInterface<std::tuple<const char*, const char*>> {
protected:
    void SetUp() override
    {
        writer = std::get<1>(GetParam());
        E2eTest::SetUp();
    }
};

// Light grey text, white title, cyan frames and the black-on-light-grey bar,
// whatever the terminal's colour depth (the linux console has eight colours
// and shows white as bold light grey).
TEST_P(RoleColours, FourRolesShowInTheirDefaultColours)
{
    ASSERT_TRUE(tmux->start(pane(std::get<0>(GetParam()))));
    ASSERT_TRUE(tmux->wait_for_text("continue...", 5000)) << tmux->text();
    ASSERT_TRUE(tmux->send_bytes("\r"));
    ASSERT_TRUE(tmux->wait_for_text("The current configuration is", 5000)) << tmux->text();
    const std::vector<TermRow> rows = tmux->cells();
    const auto title = find(rows, "Options Menu");
    const auto text = find(rows, "affect an entire configuration");
    const auto bar = find(rows, "Load");
    const auto frame = find(rows, "┌");
    ASSERT_GE(title.first, 0);
    ASSERT_GE(text.first, 0);
    ASSERT_GE(bar.first, 0);
    ASSERT_GE(frame.first, 0);
    EXPECT_EQ(at(rows, title).fg, 15); // white
    EXPECT_EQ(at(rows, title).bg, 0);
    EXPECT_EQ(at(rows, text).fg, 7); // light grey
    EXPECT_EQ(at(rows, text).bg, 0);
    EXPECT_EQ(at(rows, frame).fg, 6); // cyan (ANSI numbering)
    EXPECT_EQ(at(rows, frame).bg, 0);
    EXPECT_EQ(at(rows, bar).fg, 0); // black on light grey
    EXPECT_EQ(at(rows, bar).bg, 7);
    ASSERT_TRUE(tmux->send_bytes("x"));
    EXPECT_EQ(program_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, RoleColours,
    ::testing::Combine(::testing::Values("xterm-256color", "screen-256color", "linux", "xterm"),
                       all_writers()),
    [](const ::testing::TestParamInfo<std::tuple<const char*, const char*>>& info) {
        return test_name_part(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
    });

// A scheme from COLOR.DEF (yellow on blue text, light red on blue titles,
// light green frames, white on red bar) shows as the in-memory console drew it.
TEST_P(E2eWriters, ColourSchemeFromFileShowsOnEveryScreen)
{
    const std::string scheme = colour_file({14, 1, 12, 1, 10, 1, 15, 4});
    for (const std::string& d : {mem_dir, pty_dir})
        write_file(d, "COLOR.DEF", scheme);
    Script s;
    s.push_back(plain_key(ENTER));
    s.push_back(ext_key(qv::scan::right));
    s.push_back(plain_key('e'));
    s.push_back(plain_key('e'));
    s.push_back(plain_key('7'));
    s.push_back(ext_key(qv::scan::end));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key('x'));
    for (const char* term : {"xterm-256color", "linux"}) {
        SCOPED_TRACE(term);
        run_compared(s, pane(term), KeyMode::Raw, true);
        if (HasFatalFailure())
            return;
        tmux = std::make_unique<TmuxSession>();
    }
}

TEST_P(E2eWriters, TooSmallTerminalAsksToEnlargeAndRecovers)
{
    Script s;
    s.push_back(plain_key(ENTER));
    s.push_back(plain_key('x'));
    grids = run_in_memory(s, mem_dir);
    ASSERT_EQ(grids.size(), 3u);
    PaneOptions o = pane();
    o.rows = 24;
    ASSERT_TRUE(tmux->start(o));
    ASSERT_TRUE(tmux->wait_for_text("Please make the terminal at least 80 x 25.", 5000))
        << tmux->text();
    EXPECT_TRUE(tmux->wait_for_text("It is now 80 x 24.", 2000)) << tmux->text();
    EXPECT_EQ(tmux->text().find("Tarnwick"), std::string::npos);
    ASSERT_TRUE(tmux->resize(80, 25));
    ASSERT_EQ(wait_for_screen(*tmux, expected_cells(grids[0], false), true), "");
    ASSERT_TRUE(type_step(*tmux, s[0], KeyMode::Named));
    ASSERT_EQ(wait_for_screen(*tmux, expected_cells(grids[1], false), true), "");
    // Made too small again and back: the request, then the same screen.
    ASSERT_TRUE(tmux->resize(70, 25));
    ASSERT_TRUE(tmux->wait_for_text("It is now 70 x 25.", 5000)) << tmux->text();
    ASSERT_TRUE(tmux->resize(80, 25));
    ASSERT_EQ(wait_for_screen(*tmux, expected_cells(grids[1], false), true), "");
    ASSERT_TRUE(type_step(*tmux, s[1], KeyMode::Named));
    ASSERT_TRUE(tmux->wait_dead(5000));
    EXPECT_EQ(program_status(), 0);
}

// Without UTF-8 the frames come from the terminal's alternate character set:
// the screens still match, and not one byte above 127 is written.
TEST_P(E2eWriters, LocaleWithoutUtf8DrawsFramesWithTheAlternateCharacterSet)
{
    Script s;
    s.push_back(plain_key(ENTER));
    s.push_back(plain_key('e'));
    s.push_back(plain_key('e'));
    s.push_back(plain_key('3'));
    s.push_back(ext_key(qv::scan::right));
    s.push_back(plain_key('o'));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key('x'));
    s.push_back(plain_key('e'));
    // The Linux console's alternate set is a font of its own (SGR 11), which
    // tmux does not emulate, so it is left out here.
    const struct {
        const char* term;
        bool colours;
    } terms[] = {
        {"screen-256color", true}, {"xterm-256color", true}, {"xterm", true}, {"vt220", false}};
    for (const auto& t : terms) {
        SCOPED_TRACE(t.term);
        PaneOptions o = pane(t.term, "C");
        o.output_log = tmux->dir() + "/output";
        run_compared(s, o, KeyMode::Raw, t.colours, true);
        if (HasFatalFailure())
            return;
        const std::string out = read_file(tmux->dir(), "output");
        ASSERT_FALSE(out.empty());
        size_t high = 0;
        for (unsigned char c : out)
            high += c >= 128;
        EXPECT_EQ(high, 0u);
        std::string smacs;
        ASSERT_EQ(run_with_timeout({"tput", "-T", t.term, "smacs"}, 5000, &smacs), 0);
        ASSERT_FALSE(smacs.empty());
        EXPECT_NE(out.find(smacs), std::string::npos);
        tmux = std::make_unique<TmuxSession>();
        for (const std::string& d : {mem_dir, pty_dir})
            for (const char* f : {"OPTIONS.DEF", "COLOR.DEF"})
                std::filesystem::remove(d + "/" + f);
    }
}

class Signals : public E2eTest, public ::testing::WithParamInterface<std::tuple<int, const char*>> {
protected:
    void SetUp() override
    {
        writer = std::get<1>(GetParam());
        E2eTest::SetUp();
    }
};

// The program is ended by the signal, leaves no process behind, and the
// terminal is as it was: normal screen, cursor shown, keypad and line modes
// back, echo on.
TEST_P(Signals, EndTheProgramAndRestoreTheTerminal)
{
    PaneOptions o = pane();
    o.command = shell_quote(quorvex_bin()) +
                "; echo \"ended $?\"; stty -a | tr -s ' ;\\n' '   '; echo; exec sleep 60";
    ASSERT_TRUE(tmux->start(o));
    ASSERT_TRUE(tmux->wait_for_text("continue...", 5000)) << tmux->text();
    ASSERT_TRUE(tmux->send_bytes("\r"));
    ASSERT_TRUE(tmux->wait_for_text("The current configuration is", 5000)) << tmux->text();
    const std::vector<int> children = child_pids(tmux->pane_pid());
    ASSERT_EQ(children.size(), 1u);
    const int pid = children[0];
    EXPECT_EQ(tmux->format("#{alternate_on}"), "1");
    ASSERT_EQ(::kill(pid, std::get<0>(GetParam())), 0);
    for (int i = 0; i < 150 && process_alive(pid); ++i)
        sleep_ms(20);
    EXPECT_FALSE(process_alive(pid));
    EXPECT_TRUE(child_pids(pid).empty());
    std::string text;
    ASSERT_TRUE(tmux->wait_for(
        [](const std::string& t) { return t.find("speed") != std::string::npos; }, 5000, &text))
        << text;
    EXPECT_NE(text.find("ended "), std::string::npos) << text;
    EXPECT_EQ(text.find("Options Menu"), std::string::npos) << text;
    EXPECT_NE(text.find(" icanon"), std::string::npos) << text;
    EXPECT_NE(text.find(" echo "), std::string::npos) << text;
    EXPECT_EQ(text.find("-icanon"), std::string::npos) << text;
    EXPECT_EQ(text.find("-echo "), std::string::npos) << text;
    EXPECT_EQ(text.find("-isig"), std::string::npos) << text;
    EXPECT_EQ(tmux->format("#{alternate_on}"), "0");
    EXPECT_EQ(tmux->format("#{cursor_flag}"), "1");
    EXPECT_EQ(tmux->format("#{keypad_flag}"), "0");
    EXPECT_EQ(tmux->format("#{keypad_cursor_flag}"), "0");
}

INSTANTIATE_TEST_SUITE_P(HangupAndTerminate, Signals,
                         ::testing::Combine(::testing::Values(SIGHUP, SIGTERM), all_writers()),
                         [](const ::testing::TestParamInfo<std::tuple<int, const char*>>& info) {
                             return std::string(std::get<0>(info.param) == SIGHUP ? "SIGHUP_"
                                                                                  : "SIGTERM_") +
                                    std::get<1>(info.param);
                         });

// Closing the terminal itself (the pane goes away) ends the program too.
TEST_P(E2eWriters, ClosingTheTerminalLeavesNoProcess)
{
    PaneOptions o = pane();
    o.command = "exec " + shell_quote(quorvex_bin());
    ASSERT_TRUE(tmux->start(o));
    ASSERT_TRUE(tmux->wait_for_text("continue...", 5000)) << tmux->text();
    const int pid = tmux->pane_pid();
    ASSERT_TRUE(process_alive(pid));
    ASSERT_TRUE(tmux->kill_server());
    for (int i = 0; i < 150 && process_alive(pid); ++i)
        sleep_ms(20);
    EXPECT_FALSE(process_alive(pid));
}

// Job control in a real terminal: a stop signal, the window resized while the
// program is given back, a continue and the old size again. The screen is
// then whole, cell for cell the in-memory picture, and the keys go on.
TEST_P(E2eWriters, StopResizeAndContinueLeaveTheScreenWhole)
{
    Script s;
    s.push_back(plain_key(ENTER));
    s.push_back(plain_key('e'));
    s.push_back(plain_key('e'));
    s.push_back(plain_key('2'));
    s.push_back(ext_key(qv::scan::right)); // typed after the stop and continue
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key(ESC));
    s.push_back(plain_key('x'));
    grids = run_in_memory(s, mem_dir);
    ASSERT_EQ(grids.size(), s.size() + 1);
    ASSERT_TRUE(tmux->start(pane("xterm-256color")));
    for (size_t i = 0; i < s.size(); ++i) {
        ASSERT_EQ(wait_for_screen(*tmux, expected_cells(grids[i], false), true), "")
            << "step " << i;
        if (i == 4) {
            const std::vector<int> children = child_pids(tmux->pane_pid());
            ASSERT_EQ(children.size(), 1u);
            // The first round without a resize: the redraw comes from the
            // continue alone.
            for (int round = 0; round < 3; ++round) {
                ASSERT_EQ(::kill(children[0], SIGTSTP), 0);
                sleep_ms(50);
                if (round > 0) {
                    ASSERT_TRUE(tmux->resize(100 + round * 20, 30));
                }
                sleep_ms(50);
                ASSERT_EQ(::kill(children[0], SIGCONT), 0);
                sleep_ms(50);
                if (round == 0) {
                    ASSERT_EQ(wait_for_screen(*tmux, expected_cells(grids[i], false), true), "")
                        << "after the first continue";
                } else {
                    ASSERT_TRUE(tmux->resize(80, 25));
                }
            }
            ASSERT_EQ(wait_for_screen(*tmux, expected_cells(grids[i], false), true), "")
                << "after the stops";
        }
        ASSERT_TRUE(type_step(*tmux, s[i], KeyMode::Raw)) << "step " << i;
    }
    ASSERT_TRUE(tmux->wait_dead(5000)) << tmux->text();
    EXPECT_EQ(program_status(), 0);
}
