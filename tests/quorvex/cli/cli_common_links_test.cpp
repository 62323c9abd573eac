// Every tool that writes a file refuses an output that is a symbolic link
// whose file cannot be reached (a folder on a stick that is gone), names the
// link and where it leads, and leaves the link as it is; and a save while
// another program saves in the folder is refused with a message that says so.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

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
    // Into a folder that is gone, onto a missing file in this folder, and
    // back onto itself: none of them leads to a file.
    struct Away {
        std::string target;
        const char* why;
    };
    const Away aways[] = {{"/nonexistent-stick/FAR", "No such file or directory"},
                          {"MISSING.DAT", "No such file or directory"},
                          {c.link, "Too many levels of symbolic links"}};
    for (const Away& away : aways) {
        SCOPED_TRACE(away.target);
        ::unlink(c.link);
        ASSERT_EQ(::symlink(away.target.c_str(), c.link), 0);
        const CliRun r = quorvex(c.args);
        EXPECT_EQ(r.status, 1);
        const std::string expected = std::string(c.link) + " is a link to " + away.target +
                                     ", which can not be reached (" + away.why + ") - " + c.words;
        EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
        struct stat st {};
        ASSERT_EQ(::lstat(c.link, &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        char text[64] = {};
        ASSERT_GT(::readlink(c.link, text, sizeof text - 1), 0);
        EXPECT_EQ(text, away.target);
    }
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

namespace {

// While another program holds the folder (a save of its own in progress), a
// tool's save is refused: it says so, and nothing is written. (The test
// table's lock does not wait.)
TEST_F(CliTest, ASaveWhileAnotherProgramSavesInTheFolderIsRefused)
{
    std::mt19937 rng(5);
    const Configuration config = random_config(rng);
    dir.write_file("SITE.CFG", config_bytes(config));
    ASSERT_EQ(quorvex({"export", "SITE.CFG", "--out", "SITE.TXT"}).status, 0);
    const auto before = dir.snapshot();
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    const pid_t other = fork();
    if (other == 0) {
        const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
        flock(fd, LOCK_EX);
        const char c = 'h';
        if (write(held[1], &c, 1) != 1)
            _exit(1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(held[0], &c, 1), 1);
    fault_at_call(-1, CallFault::none, 0);
    const CliRun import = quorvex({"import", "SITE.TXT", "--out", "NEW.CFG"});
    const CliRun compile = quorvex({"compile", "SITE.CFG", "--levels", "LHHL"});
    fault_calls_reset();
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    close(held[0]);
    close(held[1]);
    EXPECT_EQ(import.status, 1);
    EXPECT_NE(
        import.err.find("another program is saving in the folder of NEW.CFG - file not saved"),
        std::string::npos)
        << import.err;
    EXPECT_EQ(compile.status, 1);
    EXPECT_NE(compile.err.find(
                  "another program is saving in the folder of SITE.PR1 - no EPROM files written"),
              std::string::npos)
        << compile.err;
    EXPECT_EQ(dir.snapshot(), before);
}

} // namespace
