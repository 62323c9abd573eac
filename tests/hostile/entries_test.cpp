// Hostile directory entries: what the file lists offer, and what loading and
// saving do with directories, FIFOs, symbolic links and odd names.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "hostile/hostile_fixture.h"
#include "support/param_names.h"

using namespace qv;

namespace fs = std::filesystem;

namespace {

enum class Kind {
    file4096,
    file4095,
    directory,
    fifo,
    symlink_to_file,
    dangling_symlink,
    symlink_to_dir,
    symlink_loop
};

const char* kind_name(Kind kind)
{
    switch (kind) {
    case Kind::file4096: return "file4096";
    case Kind::file4095: return "file4095";
    case Kind::directory: return "directory";
    case Kind::fifo: return "fifo";
    case Kind::symlink_to_file: return "symlink_to_file";
    case Kind::dangling_symlink: return "dangling_symlink";
    case Kind::symlink_to_dir: return "symlink_to_dir";
    case Kind::symlink_loop: return "symlink_loop";
    }
    return "unknown";
}

struct Entry {
    const char* name;
    Kind kind;
    bool listed; // offered by Load (and by Delete)
};

// One directory holding every kind of entry at once.
const Entry ENTRIES[] = {
    {"REAL.CFG", Kind::file4096, true},
    {"SHORT.CFG", Kind::file4095, false},
    {"XDIR.CFG", Kind::directory, false},
    {"PIPE.CFG", Kind::fifo, false},
    {"LINK.CFG", Kind::symlink_to_file, true},
    {"DEAD.CFG", Kind::dangling_symlink, false},
    {"SDIR.CFG", Kind::symlink_to_dir, false},
    {"LOOP.CFG", Kind::symlink_loop, false},
    {"MY FILE.CFG", Kind::file4096, true},
    {"CAF\xC3\x89.CFG", Kind::file4096, true}, // UTF-8 bytes in the name
    {"ABCDEFGH.CFG", Kind::file4096, true},    // twelve characters
    {"ABCDEFGHI.CFG", Kind::file4096, false},  // thirteen: cannot be held
    {"VERYLONGNAME.CFG", Kind::file4096, false},
    {"small.cfg", Kind::file4096, true}, // lower-case extension
    {"Mixed.Cfg", Kind::file4096, true},
    // Control characters: shown on the console they moved the cursor and
    // broke the list and the current-file box, so they are not offered.
    {"A\nB.CFG", Kind::file4096, false},
    {"C\rD\b.CFG", Kind::file4096, false},
    {"BELL\x07.CFG", Kind::file4096, false},
    {"DEL\x7F.CFG", Kind::file4096, false},
};

void make_entry(const std::string& dir, const Entry& e)
{
    const std::string p = dir + "/" + e.name;
    std::error_code ec;
    switch (e.kind) {
    case Kind::file4096: {
        FILE* f = std::fopen(p.c_str(), "wb");
        std::string bytes(4096, '\x01');
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        break;
    }
    case Kind::file4095: {
        FILE* f = std::fopen(p.c_str(), "wb");
        std::string bytes(4095, '\x01');
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        break;
    }
    case Kind::directory: fs::create_directory(p, ec); break;
    case Kind::fifo: ::mkfifo(p.c_str(), 0644); break;
    case Kind::symlink_to_file: {
        FILE* f = std::fopen((dir + "/TARGET.DAT").c_str(), "wb");
        std::string bytes(4096, '\x02');
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        fs::create_symlink("TARGET.DAT", p, ec);
        break;
    }
    case Kind::dangling_symlink: fs::create_symlink("NOWHERE.DAT", p, ec); break;
    case Kind::symlink_to_dir:
        fs::create_directory(dir + "/REALDIR", ec);
        fs::create_directory_symlink("REALDIR", p, ec);
        break;
    case Kind::symlink_loop: fs::create_symlink(e.name, p, ec); break;
    }
}

// The rows 8..20 of the framed list (columns 4..18) on screen i, raw bytes.
std::string list_text(const std::vector<std::string>& raw, size_t i)
{
    std::string out;
    for (int y = 8; y <= 20; ++y)
        out += raw.at(i).substr(static_cast<size_t>((y - 1) * 80 + 3), 15) + "\n";
    return out;
}

class EntriesTest : public HostileTest {};

} // namespace

// Load and Load Backup lists: only regular files (also through a link) of
// exactly 4096 bytes whose names the system can hold; the extension matched
// without regard to case.
TEST_F(EntriesTest, LoadListOffersOnlyHoldableRegularFilesOf4096Bytes)
{
    for (const Entry& e : ENTRIES)
        make_entry(dir->path(), e);
    key('x');
    key('L'); // the load list is on the screen when the next key arrives
    esc();
    key('D'); // the delete list too
    esc();
    key('X');
    run_main();
    ASSERT_GE(raw.size(), 5u);
    const std::string load_list = list_text(raw, 2);
    // The delete list stands in columns 34..46.
    std::string delete_list;
    for (int y = 12; y <= 19; ++y)
        delete_list += raw.at(4).substr(static_cast<size_t>((y - 1) * 80 + 33), 13) + "\n";
    int listed = 0;
    for (const Entry& e : ENTRIES) {
        SCOPED_TRACE(e.name);
        const bool in_load = load_list.find(e.name) != std::string::npos;
        EXPECT_EQ(in_load, e.listed) << load_list;
        if (e.listed)
            ++listed;
    }
    // The delete list has eight rows; its first entries are the same names.
    EXPECT_NE(delete_list.find("ABCDEFGH.CFG"), std::string::npos) << delete_list;
    EXPECT_EQ(delete_list.find("SHORT.CFG"), std::string::npos) << delete_list;
    EXPECT_EQ(delete_list.find("XDIR.CFG"), std::string::npos) << delete_list;
    EXPECT_EQ(listed, 7);
    // One row per name offered, and nothing else drawn into the list.
    int rows = 0;
    for (size_t at = 0; at < load_list.size(); at = load_list.find('\n', at) + 1)
        if (load_list.substr(at, load_list.find('\n', at) - at).find_first_not_of(' ') !=
            std::string::npos)
            ++rows;
    EXPECT_EQ(rows, listed) << load_list;
    EXPECT_EQ(sched.bells(), 0);
    // Nothing was touched.
    EXPECT_TRUE(fs::is_directory(path("XDIR.CFG")));
    EXPECT_TRUE(fs::is_fifo(path("PIPE.CFG")));
    EXPECT_TRUE(fs::is_symlink(path("LINK.CFG")));
}

// Loading and saving again under an odd but valid name: the file of that
// exact name is read and rewritten, no second file appears, a link stays a
// link.
struct NameCase {
    const char* name;
    Kind kind;
    bool warns_extension; // "Replace" shows the extension warning first
    const char* written;  // the file that must hold the new content
};

class OddNameTest : public HostileTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(OddNameTest, LoadEditReplaceRewritesTheSameFile)
{
    const NameCase& c = GetParam();
    make_entry(dir->path(), {c.name, c.kind, true});
    key('x');
    key('L');
    enter(); // the one file offered
    key('E');
    key('E');
    key('0'); // mode 0
    key('3'); // line 0, port 0 gets port 3's audio
    esc();
    esc();
    esc();
    key('S');
    key('R');
    if (c.warns_extension)
        key('c'); // any key but Esc goes on
    key('X');     // saved: leaves at once
    run_main();
    EXPECT_TRUE(seen_raw(std::string("The current configuration is ") + c.name)) << all_screens();
    EXPECT_EQ(seen("or any other."), c.warns_extension) << all_screens();
    EXPECT_FALSE(seen("Error")) << all_screens();
    const std::string bytes = dir->read_file(c.written);
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 0);
    // No other configuration file appeared.
    int cfgs = 0;
    for (const auto& entry : fs::directory_iterator(dir->path())) {
        std::string n = entry.path().filename().string();
        for (char& ch : n)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (n.size() > 4 && n.substr(n.size() - 4) == ".CFG")
            ++cfgs;
    }
    EXPECT_EQ(cfgs, 1);
    if (c.kind == Kind::symlink_to_file) {
        EXPECT_TRUE(fs::is_symlink(path(c.name)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, OddNameTest,
    ::testing::Values(NameCase{"LINK.CFG", Kind::symlink_to_file, false, "TARGET.DAT"},
                      NameCase{"MY FILE.CFG", Kind::file4096, false, "MY FILE.CFG"},
                      NameCase{"CAF\xC3\x89.CFG", Kind::file4096, false, "CAF\xC3\x89.CFG"},
                      NameCase{"ABCDEFGH.CFG", Kind::file4096, false, "ABCDEFGH.CFG"},
                      NameCase{"small.cfg", Kind::file4096, false, "small.cfg"},
                      NameCase{"Mixed.Cfg", Kind::file4096, false, "Mixed.Cfg"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return test_name_of(info.param.name); });

// "Save To" and the EPROM files onto a name that is taken by something that
// is not a regular file: a clear message, the entry left as it was, the
// configuration still unsaved.
struct TargetCase {
    const char* name; // the entry in the way
    Kind kind;
    bool eprom; // write the EPROM files (name REP1.CFG loaded first) instead of Save To
    const char* message;
};

class BlockedTargetTest : public HostileTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(BlockedTargetTest, ClearMessageAndEntryUntouched)
{
    const TargetCase& c = GetParam();
    make_entry(dir->path(), {c.name, c.kind, false});
    key('x');
    if (c.eprom) {
        key('S');
        key('W');
        key('m'); // the message box takes a key
    } else {
        key('S');
        key('S');
        word("X"); // X.CFG
        key('r');  // at the "already exists" box: replace
        key('m');  // SAVE_CONFIG's own message, if any
        key('m');
    }
    key('X');
    run_main();
    EXPECT_TRUE(seen(c.message)) << all_screens();
    switch (c.kind) {
    case Kind::directory: EXPECT_TRUE(fs::is_directory(path(c.name))); break;
    case Kind::fifo: EXPECT_TRUE(fs::is_fifo(path(c.name))); break;
    case Kind::symlink_loop: EXPECT_EQ(fs::read_symlink(path(c.name)), c.name); break;
    case Kind::dangling_symlink: EXPECT_EQ(fs::read_symlink(path(c.name)), "NOWHERE.DAT"); break;
    default: break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, BlockedTargetTest,
    ::testing::Values(
        TargetCase{"X.CFG", Kind::directory, false, "Error saving configuration file"},
        TargetCase{"X.CFG", Kind::fifo, false, "Error saving configuration file"},
        TargetCase{"UNNAMED.PR1", Kind::directory, true,
                   "Error opening output file UNNAMED.PR1 - file not saved"},
        TargetCase{"UNNAMED.PR2", Kind::fifo, true,
                   "Error opening output file UNNAMED.PR2 - file not saved"},
        TargetCase{"X.CFG", Kind::symlink_loop, false, "Link X.CFG -> X.CFG can not be reached"},
        TargetCase{"X.CFG", Kind::dangling_symlink, false,
                   "Link X.CFG -> NOWHERE.DAT can not be reached"},
        TargetCase{"UNNAMED.PR1", Kind::symlink_loop, true,
                   "Link UNNAMED.PR1 -> UNNAMED.PR1 can not be reached"},
        TargetCase{"UNNAMED.PR2", Kind::dangling_symlink, true,
                   "Link UNNAMED.PR2 -> NOWHERE.DAT can not be reached"}),
    [](const ::testing::TestParamInfo<TargetCase>& info) {
        return test_name_of(info.param.name) + "_" + kind_name(info.param.kind);
    });

// Start-up with the options or colour file replaced by something that cannot
// be read as a file: the message, the defaults, and no hang on a FIFO.
struct StartCase {
    const char* name;
    Kind kind;
    const char* message;
};

class StartFilesTest : public HostileTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartFilesTest, MessageThenDefaults)
{
    const StartCase& c = GetParam();
    make_entry(dir->path(), {c.name, c.kind, false});
    // The message box, the colour roles' one-time warnings that a colour file
    // problem brings (the roles are not set yet), the opening screen; keys
    // left over fall on the Options menu, which ignores them.
    for (int i = 0; i < 5; ++i)
        key('m');
    key('X');
    run_main();
    EXPECT_TRUE(seen(c.message)) << all_screens();
    EXPECT_EQ(OPTIONS.linking, 0);
    EXPECT_EQ(COLORSTRUCT.text_foreground, 7);
    EXPECT_EQ(COLORSTRUCT.highlight_background, 15);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartFilesTest,
    ::testing::Values(
        StartCase{"OPTIONS.DEF", Kind::fifo, "Error opening options file."},
        StartCase{"OPTIONS.DEF", Kind::directory, "Error opening options file."},
        StartCase{"COLOR.DEF", Kind::fifo, "Error opening color definition file COLOR.DEF"},
        // A directory opens but cannot be read.
        StartCase{"COLOR.DEF", Kind::directory, "Error reading color definition file COLOR.DEF"}),
    [](const ::testing::TestParamInfo<StartCase>& info) {
        return test_name_of(info.param.name) + "_" + kind_name(info.param.kind);
    });

// A crowded directory: more backups and configurations than the lists hold.
// The Delete list takes the backups first and stops at its 100 slots; the
// Load list at its 99 names; nothing is written past either list.
TEST_F(EntriesTest, CrowdedDirectoryFillsTheListsAndNoMore)
{
    for (int i = 0; i < 120; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "B%03d.BAK", i);
        dir->write_file(name, 4096, '\x01');
        std::snprintf(name, sizeof name, "C%03d.CFG", i);
        dir->write_file(name, 4096, '\x01');
    }
    key('x');
    key('D');
    for (int i = 0; i < 110; ++i)
        ext(qv::scan::down); // to the end of the delete list
    esc();
    key('L');
    for (int i = 0; i < 110; ++i)
        ext(qv::scan::down); // to the end of the load list
    enter();                 // load the last one offered
    key('X');
    run_main();
    // 99 backups, then the one configuration that the search's first find
    // always stores: the delete list's 100 slots exactly, and no more. The
    // load list ends with the 99th configuration.
    EXPECT_TRUE(seen("B098.BAK"));
    EXPECT_FALSE(seen("B099.BAK"));
    std::string last_rows;
    for (size_t i = 0; i < raw.size(); ++i)
        if (screens[i].find("Please select the file to delete:") != std::string::npos)
            last_rows = raw_row(i, 18).substr(33, 13) + raw_row(i, 19).substr(33, 13);
    EXPECT_NE(last_rows.find("B098.BAK"), std::string::npos) << last_rows;
    EXPECT_NE(last_rows.find("C000.CFG"), std::string::npos) << last_rows;
    for (const std::string& screen : screens) {
        if (screen.find("Please select the file to delete:") != std::string::npos) {
            EXPECT_EQ(screen.find("C001.CFG"), std::string::npos) << screen;
        }
    }
    EXPECT_TRUE(seen("The current configuration is C098.CFG")) << sched.dump();
    EXPECT_FALSE(seen("C099.CFG"));
}

// A link that points at itself leads to no file: "Save To" that name is
// refused with the link and where it leads, and the link stays as it is,
// never replaced by a file of its own.
TEST_F(EntriesTest, SaveToALinkLoopIsRefused)
{
    make_entry(dir->path(), {"X.CFG", Kind::symlink_loop, false});
    key('x');
    key('S');
    key('S');
    word("X");
    key('m');
    key('m');
    key('X');
    run_main();
    EXPECT_TRUE(seen("Link X.CFG -> X.CFG can not be reached")) << all_screens();
    EXPECT_TRUE(seen("Error saving configuration file"));
    EXPECT_FALSE(seen("The current configuration is X.CFG"));
    EXPECT_TRUE(fs::is_symlink(path("X.CFG")));
    EXPECT_EQ(fs::read_symlink(path("X.CFG")), "X.CFG");
}

namespace {

// "Save Options to Disk" and the colour setup's save onto OPTIONS.DEF or
// COLOR.DEF that is a link whose file cannot be reached (made after the
// start): the message names the link and where it leads, and the link stays.
struct SettingsLinkCase {
    const char* name;
    Kind kind;
    const char* message;
};

class SettingsLinkTest : public HostileTest,
                         public ::testing::WithParamInterface<SettingsLinkCase> {};

TEST_P(SettingsLinkTest, RefusedWithTheLinkAndWhereItLeads)
{
    const SettingsLinkCase& c = GetParam();
    const std::string at = dir->path();
    const auto make_link = [this, at, c] {
        then([at, c] { make_entry(at, {c.name, c.kind, false}); });
    };
    if (std::string(c.name) == "COLOR.DEF") {
        key('S'); // colour setup from the opening screen
        key(27);
        make_link();
        key('y');
        key('m');
        key('m');
    } else {
        key('x');
        key('E');
        make_link();
        key('S'); // Save Options to Disk
        key('m');
        key('m');
        key(27);
    }
    key('X');
    run_main();
    EXPECT_TRUE(seen(c.message)) << all_screens();
    EXPECT_FALSE(seen("Error opening"));
    EXPECT_EQ(fs::read_symlink(path(c.name)),
              c.kind == Kind::symlink_loop ? std::string(c.name) : "NOWHERE.DAT");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsLinkTest,
    ::testing::Values(SettingsLinkCase{"OPTIONS.DEF", Kind::dangling_symlink,
                                       "Link OPTIONS.DEF -> NOWHERE.DAT can not be reached"},
                      SettingsLinkCase{"OPTIONS.DEF", Kind::symlink_loop,
                                       "Link OPTIONS.DEF -> OPTIONS.DEF can not be reached"},
                      SettingsLinkCase{"COLOR.DEF", Kind::dangling_symlink,
                                       "Link COLOR.DEF -> NOWHERE.DAT can not be reached"},
                      SettingsLinkCase{"COLOR.DEF", Kind::symlink_loop,
                                       "Link COLOR.DEF -> COLOR.DEF can not be reached"}),
    [](const ::testing::TestParamInfo<SettingsLinkCase>& info) {
        return test_name_of(info.param.name) + "_" + kind_name(info.param.kind);
    });

} // namespace
