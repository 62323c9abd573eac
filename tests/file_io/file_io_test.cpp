// The read-only test and the two text streams.

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "file_io/file_io.h"
#include "support/files_fixture.h"

using namespace qv;

namespace {

// Checks the read-only test and the reading and writing of named text files. The two streams are
// shared state without a handle: a name is set first, the next read or write opens that file, and
// a close or a new name ends it. The fixture names both streams before each test and closes both
// afterwards. Files are planted and inspected through dir, and error messages are read from the
// recorded screen.
class FileIoTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        SET_WRITE_FILENAME("ERROR.LOG");
        SET_READ_FILENAME("AUTOEXEC.BAT");
    }
    void TearDown() override
    {
        // Both streams are closed before the base teardown, so no open file carries over into the
        // next test.
        CLOSE_WRITE_FILE();
        CLOSE_READ_FILE();
        FilesTest::TearDown();
    }
    std::string read_line(int16_t size)
    {
        char buffer[256];
        const char* r = READ_STRING_FROM_FILE(buffer, size);
        return r ? std::string(r) : std::string("<none>");
    }
};

TEST_F(FileIoTest, ExistAndReadOnly)
{
    EXPECT_EQ(EXIST_AND_RO("MISSING.CFG"), 0);
    dir->write_file("RW.CFG", 4096);
    EXPECT_EQ(EXIST_AND_RO("RW.CFG"), 0);
    dir->write_file("RO.CFG", 4096);
    make_read_only("RO.CFG");
    EXPECT_EQ(EXIST_AND_RO("RO.CFG"), 1); // as root too
}

TEST_F(FileIoTest, WritesGoIntoOneFileWithDosLineEnds)
{
    dir->write_file("ERROR.LOG", "old contents that must go");
    WRITE_TO_FILE2("a");
    WRITE_TO_FILE2("b");
    WRITE_TO_FILE2("\n");
    CLOSE_WRITE_FILE();
    EXPECT_EQ(dir->read_file("ERROR.LOG"), "ab\r\n");
    CLOSE_WRITE_FILE(); // twice: nothing happens

    // The first write after a close starts the file afresh.
    WRITE_TO_FILE2("c\nd");
    CLOSE_WRITE_FILE();
    EXPECT_EQ(dir->read_file("ERROR.LOG"), "c\r\nd");
}

TEST_F(FileIoTest, NewWriteNameClosesTheFirstFile)
{
    WRITE_TO_FILE2("first");
    SET_WRITE_FILENAME("OTHER.LOG");
    // No close has been asked for yet, so the text is on disk only because the new name closed the
    // old file.
    EXPECT_EQ(dir->read_file("ERROR.LOG"), "first"); // closed and flushed
    dir->write_file("OTHER.LOG", "stale");
    WRITE_TO_FILE2("second");
    CLOSE_WRITE_FILE();
    EXPECT_EQ(dir->read_file("OTHER.LOG"), "second");
    EXPECT_EQ(dir->read_file("ERROR.LOG"), "first");
}

TEST_F(FileIoTest, UnopenableWriteFileIsReportedAndTriedAgain)
{
    dir->write_file("ERROR.LOG", "protected");
    make_read_only("ERROR.LOG");
    WRITE_TO_FILE2("lost");
    EXPECT_EQ(rec.row_text(2).substr(0, 31), "Error Opening File for Writing.");
    EXPECT_EQ(dir->read_file("ERROR.LOG"), "protected");

    // The failed open must not stick: the next write opens the file again, and "lost" is not kept
    // for later.
    ASSERT_EQ(::chmod("ERROR.LOG", 0644), 0);
    WRITE_TO_FILE2("kept");
    CLOSE_WRITE_FILE();
    EXPECT_EQ(dir->read_file("ERROR.LOG"), "kept");
}

TEST_F(FileIoTest, ReadsLineByLine)
{
    dir->write_file("AUTOEXEC.BAT", "first line\r\nsecond\n");
    EXPECT_EQ(read_line(80), "first line\n");
    EXPECT_EQ(read_line(80), "second\n");
    EXPECT_EQ(read_line(80), "<none>");
    // Reading on after the end keeps giving null.
    EXPECT_EQ(read_line(80), "<none>");
}

TEST_F(FileIoTest, LongLineComesInPiecesOfSizeMinusOne)
{
    dir->write_file("AUTOEXEC.BAT", "abcdefg\r\nxy");
    // Size 4 leaves room for three characters and the terminating zero, so "abcdefg" comes as
    // "abc", "def", "g\n".
    EXPECT_EQ(read_line(4), "abc");
    EXPECT_EQ(read_line(4), "def");
    EXPECT_EQ(read_line(4), "g\n");
    EXPECT_EQ(read_line(4), "xy");
    EXPECT_EQ(read_line(4), "<none>");
}

TEST_F(FileIoTest, NewReadNameStartsFromTheBeginning)
{
    dir->write_file("AUTOEXEC.BAT", "one\ntwo\n");
    dir->write_file("B.TXT", "bee\n");
    EXPECT_EQ(read_line(80), "one\n");
    // Setting the same name again also rewinds.
    SET_READ_FILENAME("AUTOEXEC.BAT");
    EXPECT_EQ(read_line(80), "one\n");
    SET_READ_FILENAME("B.TXT");
    EXPECT_EQ(read_line(80), "bee\n");
    CLOSE_READ_FILE();
    CLOSE_READ_FILE();
    // Closing forgets the position but not the name.
    EXPECT_EQ(read_line(80), "bee\n");
}

TEST_F(FileIoTest, MissingReadFileIsReportedAndTriedAgain)
{
    EXPECT_EQ(read_line(80), "<none>");
    EXPECT_EQ(rec.row_text(2).substr(0, 31), "Error Opening File for Reading.");
    dir->write_file("AUTOEXEC.BAT", "late\n");
    EXPECT_EQ(read_line(80), "late\n");
}

TEST_F(FileIoTest, OverlongStreamNamesAreCutNotOverrun)
{
    SET_WRITE_FILENAME("ABCDEFGHIJKLMNOPQRSTUVWXYZ.LOG");
    WRITE_TO_FILE2("x");
    CLOSE_WRITE_FILE();
    // The name has 30 characters and the first 19 are kept, so the extension is lost too.
    EXPECT_EQ(dir->read_file("ABCDEFGHIJKLMNOPQRS"), "x");
}

} // namespace
