// Fixture for running the whole editor (MAIN) on the in-memory console in a
// real temporary directory that the test makes hostile: odd entries, files
// that cannot be read or written, a disk that fills, files that change under
// the running program. Actions can be scheduled between key bursts, so a file
// can disappear while a list is on the screen.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/scan_codes.h"
#include "platform/dos_files.h"
#include "quorvex/base/options.h"
#include "quorvex/model/configuration.h"
#include "quorvex/screens/startup.h"
#include "quorvex/setcolor/setcolor.h"
#include "support/console_fixture.h"
#include "support/memory_backend.h"
#include "support/program_state.h"
#include "text_box/text_box.h"
#include "support/fault_calls.h"

using namespace qv;

inline std::string raw_screen()
{
    std::string out;
    for (const Cell& c : console_grid())
        out.push_back(static_cast<char>(c.ch));
    return out;
}

class HostileTest : public ConsoleDirTest {
public:
    // A configuration file image whose every code is code.
    static std::string filled(int16_t code);

protected:
    void SetUp() override
    {
        ConsoleDirTest::SetUp();
        con.uninstall();
        sched.on_each_burst([this](size_t n) {
            screens.push_back(sched.dump());
            if (std::getenv("QV_HOSTILE_TRACE")) // follow a script key by key
                std::fprintf(stderr, "--- burst %zu arrives at:\n%s", n, screens.back().c_str());
            raw.push_back(raw_screen());
        });
        sched.install();
        reset_program_state();
    }
    void TearDown() override
    {
        fault_fail_open_read(nullptr);
        fault_fail_writes_after(-1);
        EXPECT_EQ(text_stack_depth(), 0);
        EXPECT_EQ(cursor_stack_depth(), 0);
        EXPECT_EQ(window_stack_depth(), 0);
        sched.uninstall();
        con.install();
        ConsoleDirTest::TearDown();
    }

    // Keys. Each call is one burst.
    void key(uint8_t c)
    {
        sched.key(c);
        ++bursts;
    }
    void ext(uint8_t scan)
    {
        sched.ext(scan);
        ++bursts;
    }
    void enter() { key(13); }
    void esc() { key(27); }
    void word(const std::string& text)
    {
        for (char c : text)
            key(static_cast<uint8_t>(c));
        enter();
    }
    // Runs the action just before the next burst scripted after this call
    // reaches the program: the keys before it are all taken and the program
    // asks again.
    void then(std::function<void()> action) { sched.on_burst(bursts, std::move(action)); }

    // Runs the program; the script must end it with "eXit" from the menu.
    void run_main()
    {
        MAIN();
        EXPECT_TRUE(sched.script_done()) << "keys left over; last screen:\n" << sched.dump();
    }

    bool seen(const std::string& text) const
    {
        for (const std::string& s : screens)
            if (s.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Raw bytes of the screen at burst i, row y (1-based).
    std::string raw_row(size_t i, int y) const
    {
        return raw.at(i).substr(static_cast<size_t>((y - 1) * SCREEN_COLS), SCREEN_COLS);
    }
    bool seen_raw(const std::string& bytes) const
    {
        for (const std::string& s : raw)
            for (int y = 0; y < SCREEN_ROWS; ++y)
                if (s.substr(static_cast<size_t>(y * SCREEN_COLS), SCREEN_COLS).find(bytes) !=
                    std::string::npos)
                    return true;
        return false;
    }
    std::string all_screens() const { return join_screens(screens); }
    std::string path(const std::string& name) const { return dir->path() + "/" + name; }

    MemoryBackend sched;
    std::vector<std::string> screens; // the screen at each burst (UTF-8)
    std::vector<std::string> raw;     // the same as code page 437 bytes, 25 x 80
    size_t bursts = 0;
};

inline std::string HostileTest::filled(int16_t code)
{
    {
        Configuration config;
        for (auto& mode : config.table)
            for (auto& table : mode)
                for (auto& line : table.line)
                    for (int16_t& p : line.port)
                        p = code;
        uint8_t bytes[CONFIG_FILE_SIZE];
        config_to_bytes(config, bytes);
        return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
}
