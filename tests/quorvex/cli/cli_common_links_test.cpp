// Every tool that writes a file refuses an output that is a symbolic link
// whose file cannot be reached (a folder on a stick that is gone), names the
// link and where it leads, and leaves the link as it is.
#include <sys/stat.h>
#include <unistd.h>

#include "cli_fixture.h"

using namespace clitest;

namespace {

struct LinkedOutput {
    const char* label;
    std::vector<std::string> args;
    const char* link; // the output that is the link
    const char* words;
};

class CliLinks : public CliTest, public ::testing::WithParamInterface<LinkedOutput> {};

TEST_P(CliLinks, AnOutputLinkThatLeadsNowhereIsRefused)
{
    const LinkedOutput& c = GetParam();
    std::mt19937 rng(3);
    const Configuration config = random_config(rng);
    dir.write_file("SITE.CFG", config_bytes(config));
    const CliRun made = quorvex({"export", "SITE.CFG", "--out", "SITE.TXT"});
    ASSERT_EQ(made.status, 0) << made.err;
    const CliRun images = quorvex({"compile", "SITE.CFG", "--levels", "LHHL", "--out", "IMG"});
    ASSERT_EQ(images.status, 0) << images.err;
    ASSERT_EQ(::symlink("/nonexistent-stick/FAR", c.link), 0);

    const CliRun r = quorvex(c.args);
    EXPECT_EQ(r.status, 1);
    const std::string expected = std::string(c.link) +
                                 " is a link to /nonexistent-stick/FAR, which can not be reached "
                                 "(No such file or directory) - " +
                                 c.words;
    EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
    struct stat st {};
    ASSERT_EQ(::lstat(c.link, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    char text[64] = {};
    ASSERT_GT(::readlink(c.link, text, sizeof text - 1), 0);
    EXPECT_STREQ(text, "/nonexistent-stick/FAR");
}

INSTANTIATE_TEST_SUITE_P(
    Tools, CliLinks,
    ::testing::Values(
        LinkedOutput{"import",
                     {"import", "SITE.TXT", "--out", "S.CFG", "--force"},
                     "S.CFG",
                     "file not saved"},
        LinkedOutput{"export", {"export", "SITE.CFG", "--out", "S.TXT"}, "S.TXT", "file not saved"},
        LinkedOutput{
            "report", {"report", "SITE.CFG", "--out", "S.html"}, "S.html", "file not saved"},
        LinkedOutput{
            "decode",
            {"decode", "IMG.PR1", "IMG.PR2", "--levels", "LHHL", "--out", "S.CFG", "--force"},
            "S.CFG",
            "file not saved"},
        LinkedOutput{"compile_first",
                     {"compile", "SITE.CFG", "--levels", "LHHL", "--out", "S"},
                     "S.PR1",
                     "no EPROM files written"},
        LinkedOutput{"compile_second",
                     {"compile", "SITE.CFG", "--levels", "LHHL", "--out", "S"},
                     "S.PR2",
                     "no EPROM files written"}),
    [](const ::testing::TestParamInfo<LinkedOutput>& i) { return std::string(i.param.label); });

} // namespace
