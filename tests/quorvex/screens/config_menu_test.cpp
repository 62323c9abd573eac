// The Configuration menu and the mode selection menu: their screens, the
// option toggles, the options file, and which table a mode opens.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "quorvex/screens/config_menu.h"
#include "quorvex/base/options.h"
#include "support/screens_fixture.h"
#include "support/fault_calls.h"
#include "support/program_state.h"

using namespace qv;

namespace {

ScriptKey K(uint8_t c)
{
    return ScriptKey::ch(c);
}

// The row is read from column x to the right edge and just its first text.size() bytes are
// compared, so a match says nothing about the cells after the text.
bool text_at(const Grid& g, int x, int y, const std::string& text)
{
    // Counts cells, not bytes: the texts may hold UTF-8 of code page 437.
    std::string row = snapshot_row(g, y, x, SCREEN_COLS);
    return row.compare(0, text.size(), text) == 0;
}

// Integer division leaves an odd spare cell on the right: "Mode Selection Menu" has 19 characters,
// so 1 + (80 - 19) / 2 puts it at column 31. The length is in bytes, so the text must be plain
// ASCII.
int centred_column(int left, int right, const std::string& text)
{
    return left + (right - left + 1 - static_cast<int>(text.size())) / 2;
}

// Every element of the configuration but the listed ones is off.
void expect_all_off_but(const Configuration& c, const std::vector<int>& byte_offsets)
{
    // Works on the file form, where an element takes two bytes, low byte first, so a listed offset
    // must be even to match. The listed elements are skipped, not checked, and callers test their
    // values themselves. A failing ASSERT_EQ ends this helper but not the calling test.
    uint8_t bytes[CONFIG_FILE_SIZE];
    config_to_bytes(c, bytes);
    for (size_t i = 0; i < CONFIG_FILE_SIZE; i += 2) {
        bool listed = false;
        for (int o : byte_offsets)
            listed = listed || static_cast<size_t>(o) == i;
        if (!listed) {
            ASSERT_EQ(bytes[i], 7) << "offset " << i;
            ASSERT_EQ(bytes[i + 1], 0) << "offset " << i;
        }
    }
}

int16_t code_at(const Configuration& c, int offset)
{
    uint8_t bytes[CONFIG_FILE_SIZE];
    config_to_bytes(c, bytes);
    // The low byte comes first, and the cast to int16_t gives a negative code its sign back.
    // offset + 1 must still lie inside the file.
    return static_cast<int16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Drives the mode selection menu without the Configuration menu around it. A test sets OPTIONS,
// passes its keys to run, then looks at the configuration, the saved flag and the snapshots. Since
// run sends one burst per key, snapshots[n] is the screen that was waiting for key n.
class ModeSelectionTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        INIT_CONFIG(config);
    }
    void run(const std::vector<ScriptKey>& keys)
    {
        for (ScriptKey k : keys)
            probe.burst({k});
        EDIT_CONFIG(config, &saved, "UNNAMED.CFG");
        EXPECT_TRUE(probe.script_done());
    }
    Configuration config;
    // Starts at 1 so that a change shows: storing a code sets it to 0, while looking around and
    // leaving keeps the 1.
    int16_t saved = 1;
};

TEST_F(ModeSelectionTest, ScreenAndUsrLineMarks)
{
    run({K(27)});
    EXPECT_EQ(saved, 1);
    const Grid& g = snapshots[0];

    EXPECT_TRUE(text_at(g, 22, 1, "The Tarnwick Quorvex Mode Editor V1.10"));
    const std::string name = "Mode Selection Menu";
    const int name_col = centred_column(1, 80, name);
    EXPECT_TRUE(text_at(g, name_col, 2, name));
    EXPECT_EQ(at(g, name_col, 2).attr, ATTR_TITLE);

    // The box (8, 6)-(71, 22) and the prompt on its second inner row.
    EXPECT_EQ(at(g, 8, 6).ch, 0xDA);
    EXPECT_EQ(at(g, 71, 22).ch, 0xD9);
    const std::string prompt = "Please select the mode you would like to edit.";
    EXPECT_TRUE(text_at(g, centred_column(9, 70, prompt), 8, prompt));

    EXPECT_TRUE(text_at(g, 23, 10, "                 Active USR Lines"));
    EXPECT_TRUE(text_at(g, 23, 11, "                   ┌───┬───┬───┐"));
    EXPECT_TRUE(text_at(g, 23, 20, "                   └───┴───┴───┘"));
    // The 19 blanks before the corner put it at column 23 + 19 = 42, and the frame's 13 cells end
    // at 54. These checks use raw code page 437 values beside the UTF-8 comparison above.
    EXPECT_EQ(at(g, 42, 11).ch, 0xDA);
    EXPECT_EQ(at(g, 54, 20).ch, 0xD9);
    EXPECT_EQ(at(g, 42, 11).attr, ATTR_TEXT);

    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const int row = 12 + mode;
        EXPECT_TRUE(text_at(g, 23, row, "Edit Mode #" + std::to_string(mode) + "       │"));
        // The bars meet the frame's corners and junctions.
        for (int x : {42, 46, 50, 54})
            EXPECT_EQ(at(g, x, row).ch, 0xB3) << "column " << x;
        // Marks: bit 2 on the left, bit 0 on the right.
        EXPECT_EQ(at(g, 44, row).ch, (mode & 4) ? 'x' : 0xFA);
        // Mode 5 is binary 101, so it has marks in columns 44 and 52 and the dot in column 48; the
        // whole-row check at the end shows the same.
        EXPECT_EQ(at(g, 48, row).ch, (mode & 2) ? 'x' : 0xFA);
        EXPECT_EQ(at(g, 52, row).ch, (mode & 1) ? 'x' : 0xFA);
        EXPECT_EQ(at(g, 23, row).attr, mode == 0 ? ATTR_HIGHLIGHT : ATTR_TEXT);
    }
    EXPECT_EQ(at(g, 46, 11).ch, 0xC2);
    EXPECT_EQ(at(g, 50, 20).ch, 0xC1);
    EXPECT_EQ(snapshot_row(g, 17, 23, 54), "Edit Mode #5       │ x │ · │ x │");
}

TEST_F(ModeSelectionTest, ChainVotedModeTwoEditsTheTableAtByte1280)
{
    // The combination is 2 * linking + audio, here 2. A table takes 16 lines * 4 ports * 2 bytes =
    // 128 bytes and a mode has four tables, 512 bytes, hence 2 * 512 + 2 * 128 = 1280.
    OPTIONS.linking = 1;
    OPTIONS.audio = 0;
    run({K('2'), K('3'), K(27), K(27)});
    EXPECT_EQ(code_at(config, 1280), 3);
    expect_all_off_but(config, {1280});
    // Compares addresses, not values: the structure in memory must have the same layout as the
    // file, with no padding before this table.
    EXPECT_EQ(&config.table[2][2].line[0].port[0],
              reinterpret_cast<int16_t*>(reinterpret_cast<char*>(&config) + 1280));
    EXPECT_EQ(saved, 0);

    // The editing screen's header.
    const Grid& edit = snapshots[1];
    EXPECT_EQ(snapshot_row(edit, 3),
              "  Configuration: UNNAMED.CFG     Mode: 2      Audio: Voted     Linking: Chain   ");
}

TEST_F(ModeSelectionTest, DigitOpensItsModeAtOnceAndTheListComesBackOnIt)
{
    OPTIONS.linking = 0;
    OPTIONS.audio = 1;
    run({K('5'), K(27), K(27)});
    EXPECT_EQ(saved, 1); // nothing edited
    EXPECT_TRUE(
        text_at(snapshots[1], 1, 3,
                "  Configuration: UNNAMED.CFG     Mode: 5      Audio: Mixed     Linking: Hub"));
    // Back in the list, mode 5 is highlighted.
    const Grid& list = snapshots[2];
    EXPECT_EQ(at(list, 23, 17).attr, ATTR_HIGHLIGHT);
    EXPECT_EQ(at(list, 23, 12).attr, ATTR_TEXT);
}

TEST_F(ModeSelectionTest, EnterOnTheHighlightedMode)
{
    // Three Downs take the highlight from mode 0 to mode 3 and Enter opens it; M then stores code
    // 4 in the first cell.
    run({ScriptKey::ext(qv::scan::down), ScriptKey::ext(qv::scan::down),
         ScriptKey::ext(qv::scan::down), K(13), K('m'), K(27), K(27)});
    // Hub and Voted: combination 0 of mode 3.
    EXPECT_EQ(config.table[3][0].line[0].port[0], 4);
    expect_all_off_but(config, {3 * 512});
}

// Drives the Configuration menu in a test directory where OPTIONS.DEF can be looked for. Toggles
// change the global OPTIONS at once; writing the file is a separate menu entry.
class ConfigMenuTest : public ScreensDirTest {
protected:
    void SetUp() override
    {
        ScreensDirTest::SetUp();
        INIT_CONFIG(config);
    }
    void TearDown() override
    {
        // Switches the write fault off even when a failed ASSERT left the test early, so that it
        // cannot reach the base class's cleanup or the next test.
        fault_fail_writes_after(-1);
        ScreensDirTest::TearDown();
    }
    void run(const std::vector<ScriptKey>& keys)
    {
        for (ScriptKey k : keys)
            probe.burst({k});
        // The closing Esc is added here so that tests list just the keys before it; the last
        // snapshot is then the menu as those keys left it.
        probe.key(27);
        SET_CONFIG(config, &saved, "REP1.CFG");
        EXPECT_TRUE(probe.script_done());
    }
    const Grid& before_esc() const { return snapshots.back(); }
    Configuration config;
    int16_t saved = 1;
};

TEST_F(ConfigMenuTest, Screen)
{
    OPTIONS.ptt_active_level[1] = 1;
    run({});
    const Grid& g = snapshots[0];
    const std::string name = "Configuration Menu";
    EXPECT_TRUE(text_at(g, centred_column(1, 80, name), 2, name));
    EXPECT_EQ(at(g, centred_column(1, 80, name), 2).attr, ATTR_TITLE);
    EXPECT_EQ(at(g, 8, 7).ch, 0xDA);
    EXPECT_EQ(at(g, 71, 21).ch, 0xD9);
    const std::string p1 = "Please specify your linking and audio options";
    const std::string p2 = "and your PTT polarities before choosing Edit Modes.";
    EXPECT_TRUE(text_at(g, centred_column(9, 70, p1), 9, p1));
    EXPECT_TRUE(text_at(g, centred_column(9, 70, p2), 10, p2));
    const char* entries[] = {
        "Edit Modes",
        "Linking - Hub or Chain:  Hub",
        "Audio - Voted or Mixed:  Voted",
        "Link 0 PTT Active Level:  Low ",
        "Link 1 PTT Active Level:  High",
        "Link 2 PTT Active Level:  Low ",
        "Link 3 PTT Active Level:  Low ",
        "Save Options to Disk",
    };
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(text_at(g, 23, 12 + i, entries[i])) << snapshot_row(g, 12 + i);
        EXPECT_EQ(at(g, 23, 12 + i).attr, i == 0 ? ATTR_HIGHLIGHT : ATTR_TEXT);
    }
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(dir->exists("OPTIONS.DEF"));
}

TEST_F(ConfigMenuTest, Toggles)
{
    struct Case {
        const char* keys;
        OptionSet start;
        OptionSet want;
        int row;           // the entry highlighted afterwards
        const char* shown; // its text
    };
    // A hot key moves the highlight to its entry as well as toggling it, which is why Enter after
    // it toggles the same entry back. Linking and the PTT levels go from a nonzero value to 0 (1,
    // 5 and 9 here), while audio reaches 0 from 1: the values 0, 5 and -3 become 1. The unknown
    // key x changes nothing.
    const Case cases[] = {
        {"l", {{0, 0, 0, 0}, 0, 0}, {{0, 0, 0, 0}, 1, 0}, 13, "Linking - Hub or Chain:  Chain"},
        {"L", {{0, 0, 0, 0}, 0, 0}, {{0, 0, 0, 0}, 1, 0}, 13, "Linking - Hub or Chain:  Chain"},
        {"lL", {{0, 0, 0, 0}, 0, 0}, {{0, 0, 0, 0}, 0, 0}, 13, "Linking - Hub or Chain:  Hub"},
        {"l\r", {{0, 0, 0, 0}, 0, 0}, {{0, 0, 0, 0}, 0, 0}, 13, "Linking - Hub or Chain:  Hub"},
        {"a", {{0, 0, 0, 0}, 0, 0}, {{0, 0, 0, 0}, 0, 1}, 14, "Audio - Voted or Mixed:  Mixed"},
        {"A", {{0, 0, 0, 0}, 0, 1}, {{0, 0, 0, 0}, 0, 0}, 14, "Audio - Voted or Mixed:  Voted"},
        {"0", {{0, 0, 0, 0}, 0, 0}, {{1, 0, 0, 0}, 0, 0}, 15, "Link 0 PTT Active Level:  High"},
        {"1", {{0, 0, 0, 0}, 0, 0}, {{0, 1, 0, 0}, 0, 0}, 16, "Link 1 PTT Active Level:  High"},
        {"2", {{0, 0, 0, 0}, 0, 0}, {{0, 0, 1, 0}, 0, 0}, 17, "Link 2 PTT Active Level:  High"},
        {"2\r", {{0, 0, 0, 0}, 0, 0}, {{0, 0, 0, 0}, 0, 0}, 17, "Link 2 PTT Active Level:  Low "},
        {"3", {{0, 0, 0, 9}, 0, 0}, {{0, 0, 0, 0}, 0, 0}, 18, "Link 3 PTT Active Level:  Low "},
        {"x", {{0, 0, 0, 0}, 0, 0}, {{0, 0, 0, 0}, 0, 0}, 12, "Edit Modes"},
        // Values written elsewhere: linking 5 is Chain and one toggle makes it Hub;
        // audio 5 is Mixed, one toggle gives 1 (still Mixed), the next 0.
        {"", {{0, 0, 0, 0}, 5, 0}, {{0, 0, 0, 0}, 5, 0}, 12, "Edit Modes"},
        {"l", {{0, 0, 0, 0}, 5, 0}, {{0, 0, 0, 0}, 0, 0}, 13, "Linking - Hub or Chain:  Hub"},
        {"a", {{0, 0, 0, 0}, 0, 5}, {{0, 0, 0, 0}, 0, 1}, 14, "Audio - Voted or Mixed:  Mixed"},
        {"aa", {{0, 0, 0, 0}, 0, 5}, {{0, 0, 0, 0}, 0, 0}, 14, "Audio - Voted or Mixed:  Voted"},
        {"a", {{0, 0, 0, 0}, 0, -3}, {{0, 0, 0, 0}, 0, 1}, 14, "Audio - Voted or Mixed:  Mixed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("keys \"") + c.keys + "\"");
        // The cases share one fixture, so the screens of the previous case must go: snapshots[0]
        // below has to be the first screen of this case.
        console_reset();
        snapshots.clear();
        OPTIONS = c.start;
        std::vector<ScriptKey> keys;
        for (const char* k = c.keys; *k; ++k)
            keys.push_back(K(static_cast<uint8_t>(*k)));
        run(keys);
        EXPECT_EQ(std::memcmp(&OPTIONS, &c.want, sizeof OPTIONS), 0)
            << OPTIONS.ptt_active_level[0] << OPTIONS.ptt_active_level[1]
            << OPTIONS.ptt_active_level[2] << OPTIONS.ptt_active_level[3] << " " << OPTIONS.linking
            << " " << OPTIONS.audio;
        const Grid& g = before_esc();
        EXPECT_TRUE(text_at(g, 23, c.row, c.shown)) << snapshot_row(g, c.row);
        EXPECT_EQ(at(g, 23, c.row).attr, ATTR_HIGHLIGHT);
        // A linking of 5 shows as Chain before any toggle.
        if (c.start.linking == 5) {
            EXPECT_TRUE(text_at(snapshots[0], 23, 13, "Linking - Hub or Chain:  Chain"));
        }
        if (c.start.audio == 5) {
            EXPECT_TRUE(text_at(snapshots[0], 23, 14, "Audio - Voted or Mixed:  Mixed"));
        }
        EXPECT_FALSE(dir->exists("OPTIONS.DEF")); // Esc leaves without saving
        EXPECT_EQ(saved, 1);
    }
}

TEST_F(ConfigMenuTest, EscKeepsTogglesForTheModeSelection)
{
    run({K('l')});
    EXPECT_EQ(OPTIONS.linking, 1);
    // A new call starts on "Edit Modes" and the modes open the Chain tables.
    console_reset();
    snapshots.clear();
    // Enter opens the highlighted entry and 6 the mode. The first cell keeps the 4 typed last; the
    // three Esc, one of them added by run, close the table, the list and the menu.
    run({K(13), K('6'), K('o'), K('4'), K(27), K(27)});
    EXPECT_EQ(config.table[6][2].line[0].port[0], 4);
    expect_all_off_but(config, {6 * 512 + 2 * 128});
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(dir->exists("OPTIONS.DEF"));
}

// Two Esc lead from a table back to the menu, where the toggles select the next one: A gives
// combination 1, L and A together give 2, and A again gives 3.
TEST_F(ConfigMenuTest, TheFourTablesOfAModeAreIndependent)
{
    // Mode 3 edited once under each option combination, digit = combination.
    run({K('e'), K('3'), K('0'), K(27),  K(27),  K('a'), K('e'), K('3'),
         K('1'), K(27),  K(27),  K('l'), K('a'), K('e'), K('3'), K('2'),
         K(27),  K(27),  K('a'), K('e'), K('3'), K('3'), K(27),  K(27)});
    // Each table holds its own number, so swapped tables would show. The 0 counts too, since an
    // untouched cell holds 7.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(config.table[3][c].line[0].port[0], c) << "combination " << c;
    expect_all_off_but(config, {1536, 1536 + 128, 1536 + 256, 1536 + 384});
    EXPECT_EQ(OPTIONS.linking, 1);
    EXPECT_EQ(OPTIONS.audio, 1);
    EXPECT_EQ(saved, 0);
}

TEST_F(ConfigMenuTest, SaveOptionsWritesTwelveBytes)
{
    OPTIONS.ptt_active_level[0] = 1;
    run({K('l'), K('2'), K('S')});
    // The explicit length is needed because the text would otherwise end at its first zero byte.
    // There are two bytes per option, low byte first: levels 1, 0, 1, 0, then linking 1 and audio
    // 0.
    const std::string want("\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00", 12);
    EXPECT_EQ(dir->read_file("OPTIONS.DEF"), want);
    // Nothing shown on success: the menu is back with the entry highlighted.
    const Grid& g = before_esc();
    EXPECT_TRUE(text_at(g, 23, 19, "Save Options to Disk"));
    EXPECT_EQ(at(g, 23, 19).attr, ATTR_HIGHLIGHT);
    EXPECT_FALSE(snapshot_contains(g, "Error"));

    // Saving again replaces the file whole.
    console_reset();
    snapshots.clear();
    // OPTIONS still holds the values of the first run, so L takes linking back to 0 and just the
    // ninth byte of the file changes.
    run({K('l'), K('s')});
    EXPECT_EQ(dir->read_file("OPTIONS.DEF"),
              std::string("\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00", 12));
}

TEST_F(ConfigMenuTest, ReadOnlyOptionsFileCannotBeOpened)
{
    const std::string old("\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
    dir->write_file("OPTIONS.DEF", old);
    ASSERT_EQ(chmod("OPTIONS.DEF", 0444), 0);
    OPTIONS.linking = 1;
    run({K('s'), K(' ')});
    const Grid& message = snapshots[1];
    EXPECT_TRUE(snapshot_contains(message, "Error opening options file")) << snapshot_dump(message);
    EXPECT_TRUE(snapshot_contains(message, "Press any key to continue..."));
    EXPECT_EQ(dir->read_file("OPTIONS.DEF"), old);
    EXPECT_EQ(OPTIONS.linking, 1);
    // After the key the menu is drawn again.
    EXPECT_FALSE(snapshot_contains(before_esc(), "Error opening options file"));
    EXPECT_TRUE(text_at(before_esc(), 23, 19, "Save Options to Disk"));
}

TEST_F(ConfigMenuTest, WriteErrorKeepsThePreviousFile)
{
    const std::string old("\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
    dir->write_file("OPTIONS.DEF", old);
    OPTIONS.audio = 1;
    // With a budget of 0 bytes the very first write fails although the file may be opened, so the
    // menu must report the writing error and not the opening one.
    fault_fail_writes_after(0);
    run({K('s'), ScriptKey::ext(qv::scan::down)});
    fault_fail_writes_after(-1);
    EXPECT_TRUE(snapshot_contains(snapshots[1], "Error writing to options file"))
        << snapshot_dump(snapshots[1]);
    EXPECT_EQ(dir->read_file("OPTIONS.DEF"), old);
    EXPECT_EQ(OPTIONS.audio, 1);
    // The Down that closed the message is not seen by the menu.
    EXPECT_EQ(at(before_esc(), 23, 19).attr, ATTR_HIGHLIGHT);
}

} // namespace
