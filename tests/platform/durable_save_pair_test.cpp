// The pair save of two files that belong together: both saved, or after a
// failure both exactly as before; links, permissions and an old hidden copy.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/file_pair.h"
#include "support/console_fixture.h"
#include "support/fault_calls.h"

using namespace qv;

namespace {

class FilePairTest : public ::testing::Test {
protected:
    void TearDown() override { fault_fail_writes_after(-1); }
    PairSaveResult save(const char* a, const std::string& da, const char* b, const std::string& db)
    {
        const char* const names[2] = {a, b};
        const void* const data[2] = {da.data(), db.data()};
        const size_t sizes[2] = {da.size(), db.size()};
        return save_file_pair(names, data, sizes);
    }
    TempDir dir;
};

mode_t mode_of(const char* name)
{
    struct stat st {};
    lstat(name, &st);
    return st.st_mode;
}

} // namespace

TEST_F(FilePairTest, BothSavedOrBothAsBefore)
{
    dir.write_file("A.PR1", "old one");
    dir.write_file("A.PR2", "old two");
    ASSERT_EQ(::chmod("A.PR1", 0600), 0);
    PairSaveResult r = save("A.PR1", "new one", "A.PR2", "new two");
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(dir.read_file("A.PR1"), "new one");
    EXPECT_EQ(dir.read_file("A.PR2"), "new two");
    EXPECT_EQ(mode_of("A.PR1") & 07777, 0600u); // the permissions stay
    EXPECT_FALSE(dir.exists(".A.PR1.qv-old"));

    // The second fails part-way: the first comes back, nothing hidden stays.
    fault_fail_writes_after(7 + 3);
    r = save("A.PR1", "newer 1", "A.PR2", "newer 2");
    fault_fail_writes_after(-1);
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(r.how, SaveResult::write_failed);
    EXPECT_TRUE(r.restored);
    EXPECT_EQ(dir.read_file("A.PR1"), "new one");
    EXPECT_EQ(dir.read_file("A.PR2"), "new two");
    EXPECT_FALSE(dir.exists(".A.PR1.qv-old"));

    // The second can not be created: the first, which did not exist, is gone again.
    ASSERT_EQ(::mkdir("B.PR2", 0755), 0);
    r = save("B.PR1", "x", "B.PR2", "y");
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(r.how, SaveResult::open_failed);
    EXPECT_FALSE(dir.exists("B.PR1"));
}

// A symbolic link stays a link (its file gets the new content); a hidden file
// that is not one the save itself leaves is never touched.
TEST_F(FilePairTest, LinksAndOldHiddenCopies)
{
    dir.write_file("REAL.BIN", "old one");
    ASSERT_EQ(::symlink("REAL.BIN", "L.PR1"), 0);
    PairSaveResult r = save("L.PR1", "new one", "L.PR2", "two");
    EXPECT_EQ(r.failed, 0);
    EXPECT_TRUE(S_ISLNK(mode_of("L.PR1")));
    EXPECT_EQ(dir.read_file("REAL.BIN"), "new one");
    fault_fail_writes_after(7 + 1);
    r = save("L.PR1", "newer 1", "L.PR2", "newer 2");
    fault_fail_writes_after(-1);
    EXPECT_EQ(r.failed, 2);
    EXPECT_TRUE(S_ISLNK(mode_of("L.PR1")));
    EXPECT_EQ(dir.read_file("REAL.BIN"), "new one");

    dir.write_file("C.PR1", "old");
    dir.write_file(".C.PR1.1", "crash copy");
    r = save("C.PR1", "new", "C.PR2", "two");
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(dir.read_file(".C.PR1.1"), "crash copy");
    EXPECT_FALSE(dir.exists(".C.PR1.qv-old"));
    EXPECT_EQ(dir.read_file("C.PR1"), "new");
}
