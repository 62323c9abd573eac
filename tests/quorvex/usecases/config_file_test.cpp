// Loading a configuration through the shared flow: the result of each
// failure, the name as on disk, and the table untouched by any failure.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "platform/dos_files.h"
#include "quorvex/usecases/config_file.h"
#include "support/console_fixture.h"
#include "support/fault_calls.h"

using namespace qv;

namespace {

// Each table row sets up one directory entry, asks the loader for a name and checks the returned
// failure, name, length and configuration. The fields choose the setup: a null on_disk creates
// nothing, size 0 creates a folder, and a larger size creates a file filled with 0x02. A separate
// test forces an open error, which no row can express. Both tests initialise the configuration
// before loading, so an unwanted change shows up.
struct LoadCase {
    const char* what;
    const char* on_disk; // the file there (nullptr: none)
    size_t size;         // its length (a folder when 0)
    const char* asked;   // the name given
    FileFailure failure;
    long length;
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.what;
}

const LoadCase CASES[] = {
    {"exact", "REP1.CFG", 4096, "REP1.CFG", FileFailure::none, 4096},
    {"other_case", "rep1.cfg", 4096, "REP1.CFG", FileFailure::none, 4096},
    {"missing", nullptr, 0, "REP1.CFG", FileFailure::missing, 0},
    {"a_folder", "REP1.CFG", 0, "REP1.CFG", FileFailure::not_openable, 0},
    {"one_byte_short", "REP1.CFG", 4095, "REP1.CFG", FileFailure::wrong_size, 4095},
    {"one_byte_long", "REP1.CFG", 4097, "REP1.CFG", FileFailure::wrong_size, 4097},
    {"empty", "REP1.CFG", 1, "REP1.CFG", FileFailure::wrong_size, 1},
};

class LoadConfigTest : public ::testing::TestWithParam<LoadCase> {
protected:
    // GoogleTest builds a new fixture for each row, so one row's files are not there for the next.
    TempDir dir;
};

TEST_P(LoadConfigTest, ResultAndTable)
{
    const LoadCase& c = GetParam();
    if (c.on_disk && c.size == 0)
        ASSERT_EQ(mkdir(c.on_disk, 0777), 0);
    else if (c.on_disk)
        dir.write_file(c.on_disk, c.size, '\x02');
    Configuration config;
    INIT_CONFIG(config);
    // Copied before the load, because the loader fills config in place.
    const Configuration before = config;
    const FileResult r = load_config_file(c.asked, config);
    EXPECT_EQ(r.failure, c.failure);
    // In other_case REP1.CFG is asked for and rep1.cfg must come back; with nothing on disk, the
    // asked name is expected unchanged.
    EXPECT_EQ(r.name, c.on_disk ? c.on_disk : c.asked);
    // The length is not compared for a missing file or a folder.
    if (c.failure == FileFailure::wrong_size || c.failure == FileFailure::none) {
        EXPECT_EQ(r.length, c.length);
    }
    if (c.failure == FileFailure::none) {
        // 0x02 0x02 is the little-endian word 0x0202 in every element.
        EXPECT_EQ(config.table[7][3].line[15].port[3], 0x0202);
        EXPECT_EQ(config.table[0][0].line[0].port[0], 0x0202);
    } else {
        EXPECT_EQ(std::memcmp(&config, &before, sizeof config), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LoadConfigTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<LoadCase>& info) {
                             return std::string(info.param.what);
                         });

TEST(LoadConfig, AnUnreadableFileIsNotOpenable)
{
    TempDir dir;
    dir.write_file("LOCKED.CFG", 4096);
    // The file has the accepted 4096 bytes, so only the forced open error can make this load fail.
    fault_fail_open_read("LOCKED.CFG");
    Configuration config;
    INIT_CONFIG(config);
    const FileResult r = load_config_file("LOCKED.CFG", config);
    fault_fail_open_read(nullptr);
    EXPECT_EQ(r.failure, FileFailure::not_openable);
    EXPECT_EQ(r.error, EACCES);
    EXPECT_EQ(config.table[0][0].line[0].port[0], AUDIO_OFF);
}

} // namespace
