// Fixture for the file layer's screens: the in-memory console in a fresh
// temporary directory, every screen kept as it stood when a burst of keys
// arrived (the backend's on_burst runs actions at the moment a given burst
// arrives, to change a file behind the program's back while it waits).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/dos_files.h"
#include "quorvex/model/configuration.h"
#include "strings/file_names.h"
#include "support/console_fixture.h"
#include "support/memory_backend.h"
#include "support/program_state.h"
#include "text_box/text_box.h"
#include "support/fault_calls.h"

namespace qv {

class FilesTest : public ConsoleDirTest {
protected:
    void SetUp() override
    {
        ConsoleDirTest::SetUp();
        rec.on_each_burst([this](size_t) { screens.push_back(rec.dump()); });
        rec.install();
        reset_program_state();
        set_default_colors();
        set_file_names_message_box(show_message_box);
    }
    void TearDown() override
    {
        fault_fail_open_read(nullptr);
        fault_fail_writes_after(-1);
        set_file_names_message_box(nullptr);
        EXPECT_EQ(text_stack_depth(), 0);
        EXPECT_EQ(cursor_stack_depth(), 0);
        EXPECT_EQ(window_stack_depth(), 0);
        rec.uninstall();
        ConsoleDirTest::TearDown();
    }
    static void show_message_box(const char* message) { CENTER_TEMP_MESSAGE_BOX(message, 0, 0); }

    std::vector<std::string> screens; // the screen as each burst arrived

    int seen_count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& s : screens)
            n += s.find(text) != std::string::npos;
        return n;
    }
    bool seen(const std::string& text) const { return seen_count(text) > 0; }
    std::string all_screens() const { return join_screens(screens); }
    void make_read_only(const std::string& name) const
    {
        ASSERT_EQ(::chmod((dir->path() + "/" + name).c_str(), 0444), 0);
    }
    static std::string bytes_of(const Configuration& config)
    {
        uint8_t bytes[CONFIG_FILE_SIZE];
        config_to_bytes(config, bytes);
        return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    // Every element different from its neighbours, codes 0..7 and a few from
    // elsewhere (a file is never validated).
    static Configuration patterned_config(int seed)
    {
        Configuration config;
        int i = 0;
        for (auto& mode : config.table)
            for (auto& table : mode)
                for (auto& line : table.line)
                    for (int16_t& p : line.port) {
                        p = static_cast<int16_t>((i * 5 + seed) % 8);
                        ++i;
                    }
        config.table[7][3].line[15].port[3] = -1;
        config.table[0][0].line[0].port[0] = 0x1234;
        return config;
    }

    MemoryBackend rec;
};

} // namespace qv
