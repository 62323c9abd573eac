// Names in any letter case on the Options menu's screens: a configuration
// loaded as unnamed.cfg is warned about as UNNAMED.CFG is, Change Directory
// between two folders that differ only in case takes the first of them in
// the order of the file lists, and the backup of rep1.cfg is rep1.BAK.

#include <filesystem>
#include <map>
#include <string>

#include "quorvex/screens/options_menu.h"
#include "support/app_fixture.h"

using namespace qv;

namespace {

const std::string UNNAMED_WARNING = "The current filename is UNNAMED.CFG.";

class OptionsMenuNames : public AppTest {
protected:
    void run()
    {
        CONFIGURATION_OPTION_SCREEN();
        EXPECT_TRUE(rec.script_done()) << all_screens();
    }
    // Load the first file of the list, then change line 0, port 0 of mode 0.
    void load_and_change()
    {
        key('l');
        enter();
        key('e');
        key('e');
        key('0');
        key('3');
        esc();
        esc();
        esc();
    }
};

// How the save is asked for, and what is shown after Esc at the warning.
struct UnnamedCase {
    const char* label;
    const char* keys;    // after the change, up to the warning
    const char* message; // shown after Esc at the warning, or nullptr
};

class UnnamedInAnyCase : public OptionsMenuNames,
                         public ::testing::WithParamInterface<UnnamedCase> {};

TEST_P(UnnamedInAnyCase, IsWarnedAboutAndEscSavesNothing)
{
    const UnnamedCase& c = GetParam();
    dir->write_file("unnamed.cfg", filled_config_bytes(4));
    load_and_change();
    for (const char* k = c.keys; *k != '\0'; ++k)
        key(static_cast<uint8_t>(*k));
    esc(); // at the warning
    if (c.message)
        enter();
    // Leave without saving.
    key('x');
    key('e');
    run();
    EXPECT_TRUE(seen(UNNAMED_WARNING)) << all_screens();
    if (c.message) {
        EXPECT_TRUE(seen(c.message)) << all_screens();
    }
    EXPECT_EQ(dir->snapshot(),
              (std::map<std::string, std::string>{{"unnamed.cfg", filled_config_bytes(4)}}));
}

INSTANTIATE_TEST_SUITE_P(
    Saves, UnnamedInAnyCase,
    ::testing::Values(UnnamedCase{"Replace", "sr", nullptr},
                      UnnamedCase{"Backup", "sb", "Error saving file unnamed.cfg"},
                      UnnamedCase{"SaveAndExit", "xs", nullptr}),
    [](const ::testing::TestParamInfo<UnnamedCase>& info) { return info.param.label; });

// "Two" and "two": the typed word arrives as TWO, matches neither exactly,
// and goes to "Two", the first of the two in the order of the file lists
// (letters without case, then byte by byte), whichever the folder lists first.
TEST_F(OptionsMenuNames, ChangeDirectoryBetweenFoldersThatDifferOnlyInCase)
{
    std::filesystem::create_directory(dir->path() + "/two");
    std::filesystem::create_directory(dir->path() + "/Two");
    dir->write_file("Two/IN_UPPER.CFG", filled_config_bytes(0));
    dir->write_file("two/IN_LOWER.CFG", filled_config_bytes(0));
    key('c');
    rec.type("Two");
    enter();
    key('l'); // the Load list of the new folder
    esc();
    key('x');
    run();
    EXPECT_FALSE(seen("Error changing directories")) << all_screens();
    EXPECT_TRUE(seen("IN_UPPER.CFG")) << all_screens();
    EXPECT_FALSE(seen("IN_LOWER.CFG")) << all_screens();
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir->path() + "/Two"));
}

// A new backup is the name and ".BAK", also for a lower-case name; an
// existing backup in another case is the one replaced (the save menu's own
// tests hold those). The Delete list shows the backup as it is on disk.
TEST_F(OptionsMenuNames, BackupOfALowerCaseNameIsNameDotBAK)
{
    dir->write_file("rep1.cfg", filled_config_bytes(4));
    load_and_change();
    key('s');
    key('b');
    key('d'); // the Delete list
    esc();
    key('x');
    run();
    const std::map<std::string, std::string> files = dir->snapshot();
    ASSERT_EQ(files.size(), 2u) << all_screens();
    EXPECT_EQ(files.count("rep1.BAK"), 1u);
    EXPECT_EQ(files.at("rep1.BAK"), filled_config_bytes(4));
    EXPECT_NE(files.at("rep1.cfg"), filled_config_bytes(4));
    EXPECT_TRUE(seen("rep1.BAK")) << all_screens();
}

// What the lists offer: names of at most 12 characters in all, which need
// not be 8.3 names; REPEATER1.CFG (13) is never listed.
TEST_F(OptionsMenuNames, LoadListShowsEveryNameOfAtMostTwelveCharacters)
{
    for (const char* name : {"A.B.CFG", "AB CD.CFG", "REPEATER1.CFG", "ABCDEFGH.CFG"})
        dir->write_file(name, filled_config_bytes(0));
    key('l');
    esc();
    key('x');
    run();
    ASSERT_GE(screens.size(), 2u);
    const std::string& list = screens[1];
    EXPECT_NE(list.find("A.B.CFG"), std::string::npos) << list;
    EXPECT_NE(list.find("AB CD.CFG"), std::string::npos) << list;
    EXPECT_NE(list.find("ABCDEFGH.CFG"), std::string::npos) << list;
    EXPECT_EQ(list.find("REPEATER1"), std::string::npos) << list;
}

// A lower-case ".cfg" is the normal extension: Replace saves at once.
TEST_F(OptionsMenuNames, ReplaceOfALowerCaseCfgNeedsNoWarning)
{
    dir->write_file("rep1.cfg", filled_config_bytes(4));
    load_and_change();
    key('s');
    key('r');
    key('x');
    run();
    EXPECT_FALSE(seen("normal extention")) << all_screens();
    EXPECT_NE(dir->read_file("rep1.cfg"), filled_config_bytes(4));
}

// Ctrl-C in a typed field is a character like any other: shown as a heart,
// it makes the name one that cannot be used.
TEST_F(OptionsMenuNames, CtrlCInATypedNameIsACharacterAndTheNameIsRefused)
{
    key('s');
    key('s');
    rec.type("ab\x03");
    enter();
    enter(); // "File not saved"
    key('x');
    run();
    EXPECT_TRUE(seen("ab\xe2\x99\xa5")) << all_screens(); // ab and a heart
    EXPECT_TRUE(seen("File not saved")) << all_screens();
    EXPECT_TRUE(dir->snapshot().empty());
}

} // namespace
