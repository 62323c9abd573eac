// Fixture for the application screens: the in-memory console in a fresh
// temporary directory, with every screen that was showing when a burst of keys
// arrived kept for the test to read afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/dos_files.h"
#include "quorvex/model/configuration.h"
#include "quorvex/setcolor/setcolor.h"
#include "support/console_fixture.h"
#include "support/memory_backend.h"
#include "support/program_state.h"
#include "text_box/text_box.h"

namespace qv {

class AppTest : public ConsoleDirTest {
protected:
    void SetUp() override
    {
        ConsoleDirTest::SetUp();
        // Delivering keys does not change the grid, so the screen read at the
        // delivery is the one the keys were pressed at.
        rec.on_each_burst([this](size_t) {
            screens.push_back(rec.dump());
            grids.push_back(console_grid());
        });
        rec.install();
        reset_program_state();
        set_default_colors();
    }
    void TearDown() override
    {
        reset_program_state();
        rec.uninstall();
        ConsoleDirTest::TearDown();
    }

    // The screens as they stood when each burst was delivered, in order: as
    // text (25 lines, UTF-8) and as cells.
    std::vector<std::string> screens;
    std::vector<Grid> grids;
    const Cell& cell_at(size_t i, int x, int y) const
    {
        return grids.at(i)[static_cast<size_t>((y - 1) * SCREEN_COLS + (x - 1))];
    }
    // Columns x1..x2 of row y on screen i, as raw characters.
    std::string text_at(size_t i, int y, int x1, int x2) const
    {
        std::string out;
        for (int x = x1; x <= x2; ++x)
            out += static_cast<char>(cell_at(i, x, y).ch);
        return out;
    }

    // Was the text on the screen when some key arrived?
    bool seen(const std::string& text) const
    {
        for (const std::string& s : screens)
            if (s.find(text) != std::string::npos)
                return true;
        return false;
    }
    int seen_count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& s : screens)
            if (s.find(text) != std::string::npos)
                ++n;
        return n;
    }
    std::string all_screens() const { return join_screens(screens); }

    // Script helpers.
    void key(uint8_t c) { rec.key(c); }
    void ext(uint8_t scan) { rec.ext(scan); }
    void enter() { rec.key(13); }
    void esc() { rec.key(27); }
    // A word typed into the line editor and accepted with Enter.
    void word(const std::string& text)
    {
        rec.type(text);
        enter();
    }

    static std::string config_bytes(const Configuration& config)
    {
        uint8_t bytes[CONFIG_FILE_SIZE];
        config_to_bytes(config, bytes);
        return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    static Configuration fresh_config()
    {
        Configuration config;
        INIT_CONFIG(config);
        return config;
    }
    // A configuration whose every code is c (as a file of the old content).
    static std::string filled_config_bytes(int16_t code)
    {
        Configuration config;
        for (auto& mode : config.table)
            for (auto& table : mode)
                for (auto& line : table.line)
                    for (int16_t& p : line.port)
                        p = code;
        return config_bytes(config);
    }
    void make_read_only(const std::string& name) const;

    MemoryBackend rec;
};

inline void AppTest::make_read_only(const std::string& name) const
{
    const std::string path = dir->path() + "/" + name;
    ::chmod(path.c_str(), 0444);
}

} // namespace qv
