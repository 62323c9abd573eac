// The options in force against the current folder's OPTIONS.DEF, on the
// whole Options menu run on the in-memory console: after Change Directory a
// folder with other options asks whether to take them, and "Write Eprom
// Programmer File" warns when the folder's PTT levels are not those in force;
// where they agree, or there is no such file, nothing is asked.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quorvex/screens/options_menu.h"
#include "quorvex/base/options.h"
#include "quorvex/screens/startup.h"
#include "support/app_fixture.h"
#include "support/reference_eprom.h"

using namespace qv;

namespace {

// The options in force in every case: L H H L, Hub, Voted.
const OptionSet IN_FORCE{{0, 1, 1, 0}, 0, 0};

std::string options_bytes(const OptionSet& o)
{
    std::string b;
    for (int16_t w : {o.ptt_active_level[0], o.ptt_active_level[1], o.ptt_active_level[2],
                      o.ptt_active_level[3], o.linking, o.audio}) {
        b += static_cast<char>(w & 0xFF);
        b += static_cast<char>((w >> 8) & 0xFF);
    }
    return b;
}

bool same(const OptionSet& a, const OptionSet& b)
{
    return options_bytes(a) == options_bytes(b);
}

// The question's box: columns 11 to 68, rows 7 to 13 (58 x 7, centred, two
// rows up); its text from column 12 of row 8.
const std::vector<std::string> QUESTION_ROWS = {
    "",
    "  OPTIONS.DEF here: PTT levels H L L H, Chain, Mixed;",
    "  in force: L H H L, Hub, Voted.",
    "  Take this folder's options [y]?",
    "",
};

struct FolderCase {
    const char* label;
    std::optional<OptionSet> file; // the folder's OPTIONS.DEF, if any
    bool asked;
    char answer;     // the key that answers the question (when asked)
    OptionSet after; // the options in force afterwards
};

class FolderOptions : public AppTest, public ::testing::WithParamInterface<FolderCase> {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        std::filesystem::create_directory(dir->path() + "/site2");
        OPTIONS = IN_FORCE;
    }
    void run()
    {
        CONFIGURATION_OPTION_SCREEN();
        EXPECT_TRUE(rec.script_done()) << all_screens();
    }
};

TEST_P(FolderOptions, ChangeDirectoryAsksOnlyWhenTheFolderSaysOtherwise)
{
    const FolderCase& c = GetParam();
    if (c.file)
        dir->write_file("site2/OPTIONS.DEF", options_bytes(*c.file));
    key('c');
    rec.type("site2");
    enter();
    if (c.asked)
        key(static_cast<uint8_t>(c.answer));
    key('x');
    run();
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir->path() + "/site2"));
    EXPECT_EQ(seen("Take this folder's options [y]?"), c.asked) << all_screens();
    if (c.asked) {
        // The screen at the answer: the box, its three lines, and the menu
        // around it.
        const size_t at = screens.size() - 2;
        EXPECT_EQ(cell_at(at, 11, 7).ch, 0xDA);
        EXPECT_EQ(cell_at(at, 68, 13).ch, 0xD9);
        for (size_t i = 0; i < QUESTION_ROWS.size(); ++i) {
            const std::string want =
                QUESTION_ROWS[i] + std::string(56 - QUESTION_ROWS[i].size(), ' ');
            EXPECT_EQ(text_at(at, static_cast<int>(8 + i), 12, 67), want) << "row " << 8 + i;
        }
    }
    EXPECT_TRUE(same(OPTIONS, c.after));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderOptions,
    ::testing::Values(
        FolderCase{"OtherOptionsTaken", OptionSet{{1, 0, 0, 1}, 1, 1}, true, 'y',
                   OptionSet{{1, 0, 0, 1}, 1, 1}},
        FolderCase{"OtherOptionsTakenWithEnter", OptionSet{{1, 0, 0, 1}, 1, 1}, true, 13,
                   OptionSet{{1, 0, 0, 1}, 1, 1}},
        FolderCase{"OtherOptionsKept", OptionSet{{1, 0, 0, 1}, 1, 1}, true, 'n', IN_FORCE},
        FolderCase{"OtherOptionsKeptWithEsc", OptionSet{{1, 0, 0, 1}, 1, 1}, true, 27, IN_FORCE},
        // Words that differ but show the same (any non-zero word is High,
        // Chain or Mixed) are the same options.
        FolderCase{"SameOptions", OptionSet{{0, 1, 1, 0}, 0, 0}, false, 0, IN_FORCE},
        FolderCase{"SameOptionsOtherWords", OptionSet{{0, 7, -1, 0}, 0, 0}, false, 0, IN_FORCE},
        FolderCase{"NoOptionsFile", std::nullopt, false, 0, IN_FORCE}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.label; });

// "Write Eprom Programmer File" in a folder whose OPTIONS.DEF has other PTT
// levels: the warning (columns 19 to 60, rows 9 to 15) names both; Esc writes
// nothing, any other key writes the images with the levels in force. Only the
// levels go into the images: other linking or audio asks nothing.
struct EpromCase {
    const char* label;
    std::optional<OptionSet> file;
    bool asked;
    char answer;
    bool written;
};

class EpromLevels : public AppTest, public ::testing::WithParamInterface<EpromCase> {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        OPTIONS = IN_FORCE;
    }
};

const std::vector<std::string> WARNING_ROWS = {
    "  OPTIONS.DEF here: PTT levels H L L H,",
    "  in force: L H H L.",
    "  Press <ESC> to write no EPROM files,",
    "  or any other key to write them with",
    "  the levels in force.",
};

TEST_P(EpromLevels, WriteEpromWarnsOnlyWhenTheFolderHasOtherLevels)
{
    const EpromCase& c = GetParam();
    if (c.file)
        dir->write_file("OPTIONS.DEF", options_bytes(*c.file));
    key('s');
    key('w');
    if (c.asked)
        key(static_cast<uint8_t>(c.answer));
    key('x');
    CONFIGURATION_OPTION_SCREEN();
    EXPECT_TRUE(rec.script_done()) << all_screens();

    EXPECT_EQ(seen("Press <ESC> to write no EPROM files,"), c.asked) << all_screens();
    if (c.asked) {
        const size_t at = screens.size() - 2;
        EXPECT_EQ(cell_at(at, 19, 9).ch, 0xDA);
        EXPECT_EQ(cell_at(at, 60, 15).ch, 0xD9);
        for (size_t i = 0; i < WARNING_ROWS.size(); ++i) {
            const std::string want =
                WARNING_ROWS[i] + std::string(40 - WARNING_ROWS[i].size(), ' ');
            EXPECT_EQ(text_at(at, static_cast<int>(10 + i), 20, 59), want) << "row " << 10 + i;
        }
    }
    EXPECT_EQ(dir->exists("UNNAMED.PR1"), c.written);
    EXPECT_EQ(dir->exists("UNNAMED.PR2"), c.written);
    if (c.written) {
        Configuration fresh;
        INIT_CONFIG(fresh);
        const qvref::EpromPair want =
            qvref::eprom_images(config_bytes(fresh), IN_FORCE.ptt_active_level);
        EXPECT_TRUE(dir->read_file("UNNAMED.PR1") == want.first);
        EXPECT_TRUE(dir->read_file("UNNAMED.PR2") == want.second);
    }
    EXPECT_TRUE(same(OPTIONS, IN_FORCE));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, EpromLevels,
    ::testing::Values(EpromCase{"OtherLevelsEscWritesNothing", OptionSet{{1, 0, 0, 1}, 0, 0}, true,
                                27, false},
                      EpromCase{"OtherLevelsAnyKeyWritesTheLevelsInForce",
                                OptionSet{{1, 0, 0, 1}, 1, 1}, true, 'g', true},
                      EpromCase{"SameLevelsOtherLinkingAsksNothing", OptionSet{{0, 1, 1, 0}, 1, 1},
                                false, 0, true},
                      EpromCase{"NoOptionsFileAsksNothing", std::nullopt, false, 0, true}),
    [](const ::testing::TestParamInfo<EpromCase>& info) { return info.param.label; });

} // namespace
