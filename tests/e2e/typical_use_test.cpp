// The typical use, from the first key to the last, through a real terminal:
// every screen as the in-memory console draws it, colours included, and the
// files it writes byte for byte.
#include <filesystem>
#include <string>

#include "console/scan_codes.h"
#include "e2e/e2e_fixture.h"
#include "quorvex/model/configuration.h"
#include "quorvex/model/eprom.h"
#include "support/reference_eprom.h"

using namespace qv;

namespace {

// Start, Edit, linking Chain, audio Mixed, PTT of ports 0 and 2 high, Edit
// Modes, mode 2, line 2 port 1 gets "3", three Esc, Save / Save To REP1, Save /
// Write Eprom Programmer File, eXit.
Script typical_use()
{
    Script s;
    s.push_back(plain_key(ENTER)); // opening screen
    s.push_back(plain_key('e'));   // Options menu: Edit
    s.push_back(plain_key('l'));   // Configuration menu: linking -> Chain
    s.push_back(plain_key('a'));   // audio -> Mixed
    s.push_back(plain_key('0'));   // PTT of port 0 -> High
    s.push_back(plain_key('2'));   // PTT of port 2 -> High
    s.push_back(plain_key('e'));   // Edit Modes
    s.push_back(plain_key('2'));   // mode 2
    s.push_back(ext_key(qv::scan::down));
    s.push_back(ext_key(qv::scan::down));
    s.push_back(ext_key(qv::scan::right));
    s.push_back(plain_key('3')); // line 2, port 1: audio of port 3
    s.push_back(plain_key(ESC)); // back to the mode list
    s.push_back(plain_key(ESC)); // back to the Configuration menu
    s.push_back(plain_key(ESC)); // back to the Options menu
    s.push_back(plain_key('s')); // Save
    s.push_back(plain_key('s')); // Save To
    type(s, "rep1");
    s.push_back(plain_key(ENTER));
    s.push_back(plain_key('s')); // Save
    s.push_back(plain_key('w')); // Write Eprom Programmer File
    s.push_back(plain_key('x')); // eXit
    return s;
}

std::string bytes_of(const uint8_t* p, size_t n)
{
    return std::string(reinterpret_cast<const char*>(p), n);
}

} // namespace

TEST_P(E2eWriters, TypicalUseWritesTheFilesAndShowsEveryScreenAsDrawn)
{
    run_compared(typical_use(), pane(), KeyMode::Named, true);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(program_status(), 0);

    Configuration config;
    INIT_CONFIG(config);
    config.table[2][2 * 1 + 1].line[2].port[1] = AUDIO_LINK3;
    uint8_t cfg[CONFIG_FILE_SIZE];
    config_to_bytes(config, cfg);
    const int16_t ptt[PORTS] = {1, 0, 1, 0};
    const qvref::EpromPair want = qvref::eprom_images(bytes_of(cfg, sizeof cfg), ptt);

    const std::string want_cfg = bytes_of(cfg, sizeof cfg);
    const std::string& want_pr1 = want.first;
    const std::string& want_pr2 = want.second;
    for (const std::string& dir : {pty_dir, mem_dir}) {
        SCOPED_TRACE(dir == pty_dir ? "real program" : "in-memory run");
        EXPECT_TRUE(read_file(dir, "REP1.CFG") == want_cfg);
        EXPECT_TRUE(read_file(dir, "REP1.PR1") == want_pr1);
        EXPECT_TRUE(read_file(dir, "REP1.PR2") == want_pr2);
        EXPECT_EQ(read_file(dir, "REP1.CFG").size(), 4096u);
        EXPECT_EQ(read_file(dir, "REP1.PR1").size(), 4096u);
        EXPECT_EQ(read_file(dir, "REP1.PR2").size(), 4096u);
        // The options were changed but never saved.
        EXPECT_FALSE(std::filesystem::exists(dir + "/OPTIONS.DEF"));
    }
    // The terminal is given back as it was found.
    EXPECT_EQ(tmux->format("#{alternate_on}"), "0");
    EXPECT_EQ(tmux->format("#{keypad_flag}"), "0");
}
