// Key scripts that run twice: once through MAIN on the in-memory console, which
// records the grid at each step, and once through the real program in a tmux
// pane, typed as the bytes of the pane's TERM. Each step's screen in the pane
// must be the in-memory screen of the same moment, cell by cell.
#pragma once

#include <string>
#include <vector>

#include "console/console_backend.h"
#include "console/scan_codes.h"
#include "e2e/tmux_session.h"
#include "support/memory_backend.h"

using namespace qv;

// One step: the keys of one burst (usually one key).
struct Step {
    std::vector<ScriptKey> keys;
};
using Script = std::vector<Step>;

Step plain_key(uint8_t c);
Step ext_key(uint8_t scan);
Step burst(std::vector<ScriptKey> keys);
constexpr uint8_t ENTER = qv::key::enter;
constexpr uint8_t ESC = qv::key::esc;
// One step per character.
void type(Script& script, const std::string& text);

// Runs MAIN on the in-memory console in dir with the script. Result: the grid
// at the moment each step's keys arrived, and last the grid after MAIN ended.
std::vector<Grid> run_in_memory(const Script& script, const std::string& dir);

// How keys are typed into the pane: as the bytes that the TERM's terminal
// description gives (raw), or as tmux key names, which tmux turns into what
// its own terminal (screen/tmux) sends.
enum class KeyMode { Raw, Named };
// The bytes a terminal of this TERM sends for the key (from terminfo), or
// for a mouse event (the SGR report under the xterm types, the older form
// under the others; a click is a press and a release, a double click two).
std::string key_bytes(const ScriptKey& key, const std::string& term);
std::string mouse_bytes(const ScriptKey& event, const std::string& term);
// Types the step's keys in one write. A click followed in the step by the
// second press of a double click on its cell is how the program sees both
// presses of a double click read at once; the pair is typed as that double
// click, its two presses in the one write.
bool type_step(TmuxSession& tmux, const Step& step, KeyMode mode);

// What the pane should show for a grid: text per cell (UTF-8, or the line
// drawing of the alternate character set where acs), colours in ANSI numbers.
std::vector<TermRow> expected_cells(const Grid& grid, bool acs);
// ANSI colour number of a PC colour 0..15.
int pc_to_ansi(int pc);
// Empty when equal; otherwise a readable account of the first differences.
// Colours of blank cells are compared by background only, and not at all
// where the terminal does not report them (cells that were only cleared).
std::string diff_cells(const std::vector<TermRow>& want, const std::vector<TermRow>& got,
                       bool colours);
std::string rows_text(const std::vector<TermRow>& rows);

// Waits (up to timeout_ms) until the pane shows want; returns the difference
// left at the end, empty on success.
std::string wait_for_screen(TmuxSession& tmux, const std::vector<TermRow>& want, bool colours,
                            int timeout_ms = 5000);

// Path of the program under test (QV_E2E_PROGRAM overrides the built one).
std::string quorvex_bin();
