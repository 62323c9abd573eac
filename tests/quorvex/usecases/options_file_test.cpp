// Reading an options file through the shared flow: the words a file of each
// length replaces, and the set untouched by a failure.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "quorvex/usecases/options_file.h"
#include "support/console_fixture.h"
#include "support/fault_calls.h"

using namespace qv;

namespace {

TEST(ReadOptions, AShortFileReplacesOnlyTheWordsItHolds)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        OptionSet want; // from a set of all 5s; worked out by hand
    };
    const Case cases[] = {
        {"12 bytes", std::string("\1\0\0\0\0\1\0\0\1\0\0\0", 12), {{1, 0, 0x100, 0}, 1, 0}},
        {"3 bytes", std::string("\7\0\2", 3), {{7, 2, 5, 5}, 5, 5}},
        {"14 bytes", std::string("\0\0\0\0\0\0\0\0\0\0\xFF\xFF\1\1", 14), {{0, 0, 0, 0}, 0, -1}},
        {"empty", "", {{5, 5, 5, 5}, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write_file("options.def", c.bytes);
        OptionSet options{{5, 5, 5, 5}, 5, 5};
        const FileResult r = read_options_file("OPTIONS.DEF", options);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.name, "options.def");
        for (int p = 0; p < PORTS; ++p)
            EXPECT_EQ(options.ptt_active_level[p], c.want.ptt_active_level[p]) << p;
        EXPECT_EQ(options.linking, c.want.linking);
        EXPECT_EQ(options.audio, c.want.audio);
    }
}

TEST(ReadOptions, FailuresLeaveTheSetAsItWas)
{
    TempDir dir;
    OptionSet options{{1, 2, 3, 4}, 5, 6};
    EXPECT_EQ(read_options_file("OPTIONS.DEF", options).failure, FileFailure::missing);
    ASSERT_EQ(mkdir("OPTIONS.DEF", 0777), 0);
    EXPECT_EQ(read_options_file("OPTIONS.DEF", options).failure, FileFailure::not_openable);
    EXPECT_EQ(options.ptt_active_level[0], 1);
    EXPECT_EQ(options.ptt_active_level[3], 4);
    EXPECT_EQ(options.audio, 6);
}

// The name's look-up, its check and its opening read the folder once
// between them, whether the file is there (in another letter case) or not:
// the options file is read at every start, perhaps in a folder of thousands
// of configurations.
TEST(ReadOptions, OneFolderReadForOneFile)
{
    TempDir dir;
    const auto folder_reads = [] {
        OptionSet options{};
        fault_record_calls(true);
        read_options_file("OPTIONS.DEF", options);
        const std::vector<std::string>& r = fault_call_record();
        const auto n = std::count_if(r.begin(), r.end(), [](const std::string& l) {
            return l.starts_with("list_directory");
        });
        fault_calls_reset();
        return n;
    };
    EXPECT_EQ(folder_reads(), 1); // missing
    dir.write_file("options.def", std::string(14, '\0'));
    EXPECT_EQ(folder_reads(), 1);
}

} // namespace
