// File-name lists: exact-size selection, the stopping rule, and the message
// for a file that cannot be opened.

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/files_fixture.h"
#include "support/fault_calls.h"

using namespace qv;

namespace {

class FileNamesTest : public FilesTest {
protected:
    // Slots start with a sentinel so that untouched slots can be told apart.
    void SetUp() override
    {
        FilesTest::SetUp();
        for (char*& p : list.slot)
            p = sentinel;
    }
    void TearDown() override
    {
        reset_slots();
        for (char*& p : list.slot)
            p = nullptr; // the list's own release follows
        FilesTest::TearDown();
    }
    // Releases the filled slots and puts the sentinel back everywhere.
    void reset_slots()
    {
        for (char*& p : list.slot) {
            if (p != sentinel)
                std::free(p);
            p = sentinel;
        }
    }
    std::vector<std::string> names(int16_t count) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.emplace_back(list.slot[i]);
        return out;
    }
    bool untouched_from(int first) const
    {
        for (int i = first; i < 100; ++i)
            if (list.slot[i] != sentinel)
                return false;
        return true;
    }
    char sentinel_text[1] = {'\0'};
    char* sentinel = sentinel_text;
    FileNameList<100> list;
};

TEST_F(FileNamesTest, OnlyFilesOfTheRequiredLengthAndNoDirectories)
{
    dir->write_file("A.CFG", 4096);
    dir->write_file("B.CFG", 4095);
    dir->write_file("C.CFG", 4097);
    dir->write_file("D.CFG", 4096, '\x7f'); // contents do not matter
    dir->write_file("E.CFG", 4096);
    make_read_only("E.CFG"); // read-only files are listed
    dir->write_file("F.BAK", 4096);
    ASSERT_EQ(mkdir("G.CFG", 0755), 0);
    dir->write_file("LONGERNAME.CFG", 4096); // 14 characters: cannot be listed

    const int16_t n = GET_FILENAMES_SIZE("*.CFG", list.slot, 100, 4096);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(names(n), (std::vector<std::string>{"A.CFG", "D.CFG", "E.CFG"}));
    EXPECT_TRUE(untouched_from(n));
    EXPECT_EQ(screens.size(), 0u); // no message box
}

TEST_F(FileNamesTest, NoMatchAndEmptyDirectoryGiveZero)
{
    EXPECT_EQ(GET_FILENAMES_SIZE("*.CFG", list.slot, 100, 4096), 0);
    EXPECT_EQ(GET_FILENAMES("*.CFG", list.slot, 100), 0);
    dir->write_file("A.BAK", 4096);
    EXPECT_EQ(GET_FILENAMES_SIZE("*.CFG", list.slot, 100, 4096), 0);
    EXPECT_TRUE(untouched_from(0));
}

TEST_F(FileNamesTest, HundredAndFiftyFilesGiveNinetyNineNames)
{
    for (int i = 0; i < 150; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "C%03d.CFG", i);
        dir->write_file(name, 4096);
    }
    const int16_t n = GET_FILENAMES_SIZE("*.CFG", list.slot, 100, 4096);
    ASSERT_EQ(n, 99);
    EXPECT_STREQ(list.slot[0], "C000.CFG");
    EXPECT_STREQ(list.slot[98], "C098.CFG");
    EXPECT_TRUE(untouched_from(99));
    reset_slots();
    EXPECT_EQ(GET_FILENAMES("*.CFG", list.slot, 100), 99);
    EXPECT_TRUE(untouched_from(99));
}

// The first entry is stored whatever the maximum; later ones only while fewer
// than maximum - 1 names are stored. A maximum without any slot stores nothing.
TEST_F(FileNamesTest, StoppingRuleAtSmallMaxima)
{
    for (const char* n : {"A.CFG", "B.CFG", "C.CFG", "D.CFG"})
        dir->write_file(n, 4096);
    struct Case {
        int16_t maximum;
        int16_t expected;
    };
    for (Case c : {Case{0, 0}, Case{-5, 0}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 3},
                   Case{5, 4}, Case{6, 4}}) {
        SCOPED_TRACE(c.maximum);
        EXPECT_EQ(GET_FILENAMES_SIZE("*.CFG", list.slot, c.maximum, 4096), c.expected);
        EXPECT_TRUE(untouched_from(c.expected));
        reset_slots();
    }
}

TEST_F(FileNamesTest, DeleteListHoldsBackupsThenConfigurations)
{
    for (const char* n : {"X.BAK", "Y.BAK", "Z.BAK", "A.CFG", "B.CFG", "C.CFG", "D.CFG", "E.CFG"})
        dir->write_file(n, 4096);
    const int16_t backups = GET_FILENAMES_SIZE("*.BAK", list.slot, 100, 4096);
    const int16_t configs =
        GET_FILENAMES_SIZE("*.CFG", list.slot + backups, static_cast<int16_t>(100 - backups), 4096);
    EXPECT_EQ(backups + configs, 8);
    EXPECT_EQ(names(8), (std::vector<std::string>{"X.BAK", "Y.BAK", "Z.BAK", "A.CFG", "B.CFG",
                                                  "C.CFG", "D.CFG", "E.CFG"}));
}

TEST_F(FileNamesTest, EverySlotIsItsOwnFifteenByteBuffer)
{
    dir->write_file("ABCDEFGH.CFG", 4096);
    dir->write_file("B.CFG", 4096);
    const int16_t n = GET_FILENAMES_SIZE("*.CFG", list.slot, 100, 4096);
    ASSERT_EQ(n, 2);
    EXPECT_NE(list.slot[0], list.slot[1]);
    // The whole 15 bytes may be used by the caller (the line editor does not,
    // but the buffer is promised); writing them must stay inside the block.
    std::memset(list.slot[0], 'x', 14);
    list.slot[0][14] = '\0';
    EXPECT_STREQ(list.slot[1], "B.CFG");
}

TEST_F(FileNamesTest, UnopenableFileIsReportedOnceAndLeftOut)
{
    dir->write_file("A.CFG", 4096);
    dir->write_file("B.CFG", 4096);
    dir->write_file("C.CFG", 4096);
    fault_fail_open_read("B.CFG");
    rec.key(' '); // dismisses the message box
    const int16_t n = GET_FILENAMES_SIZE("*.CFG", list.slot, 100, 4096);
    EXPECT_EQ(names(n), (std::vector<std::string>{"A.CFG", "C.CFG"}));
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(seen_count("Error opening file B.CFG to determine size"), 1) << all_screens();
    EXPECT_TRUE(seen("Press any key to continue..."));
    EXPECT_TRUE(rec.script_done());
}

TEST_F(FileNamesTest, WithoutAMessageBoxInstalledNothingIsShown)
{
    set_file_names_message_box(nullptr);
    dir->write_file("A.CFG", 4096);
    dir->write_file("B.CFG", 4096);
    fault_fail_open_read("A.CFG");
    const int16_t n = GET_FILENAMES_SIZE("*.CFG", list.slot, 100, 4096);
    EXPECT_EQ(names(n), std::vector<std::string>{"B.CFG"});
    EXPECT_EQ(screens.size(), 0u);
}

// A really unreadable file: root reads any file, so the search runs in a child
// process that has given up root (mode 000 then means what it says).
std::vector<std::string> reported;
void record_message(const char* message)
{
    reported.emplace_back(message);
}

[[noreturn]] void unreadable_child(char** slots)
{
    if (geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            std::fputs("cannot drop root", stderr);
            std::exit(3);
        }
    }
    set_file_names_message_box(record_message);
    const int16_t n = GET_FILENAMES_SIZE("*.CFG", slots, 100, 4096);
    const bool ok = n == 2 && std::string(slots[0]) == "A.CFG" &&
                    std::string(slots[1]) == "C.CFG" && reported.size() == 1 &&
                    reported[0] == "Error opening file B.CFG to determine size";
    std::exit(ok ? 0 : 2);
}

TEST_F(FileNamesTest, FileWithoutReadPermissionIsReported)
{
    ASSERT_EQ(::chmod(dir->path().c_str(), 0755), 0);
    for (const char* n : {"A.CFG", "B.CFG", "C.CFG"}) {
        dir->write_file(n, 4096);
        ASSERT_EQ(::chmod(n, 0644), 0); // whatever the umask
    }
    ASSERT_EQ(::chmod("B.CFG", 0000), 0);
    EXPECT_EXIT(unreadable_child(list.slot), ::testing::ExitedWithCode(0), "");
}

} // namespace
