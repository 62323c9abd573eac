// The version-control recipe: with a .gitattributes line and a textconv
// setting that runs `quorvex export` (by the program's full path, as right
// after a build, or by its name on the PATH, as once installed), git diff and
// git log -p of a .CFG file show the one table line that changed. Runs the
// real git on two commits.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "quorvex/cli/cli_fixture.h"

using namespace qv;

using namespace clitest;

namespace {

bool have_git()
{
    return std::system("git --version >/dev/null 2>&1") == 0;
}

// Runs a shell command in the repository with a git of its own (no user or
// system settings); its standard output, and false on a failure.
bool run(const std::string& command, std::string* out = nullptr)
{
    const std::string full = "cd repo && HOME=\"$PWD/..\" GIT_CONFIG_NOSYSTEM=1 "
                             "GIT_PAGER=cat LC_ALL=C " +
                             command + " >../git-out.txt 2>../git-err.txt";
    const int raw = std::system(full.c_str());
    if (out)
        *out = whole_file("git-out.txt");
    return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

std::vector<std::string> changed_lines(const std::string& patch, char sign)
{
    std::vector<std::string> lines;
    std::istringstream in(patch);
    for (std::string l; std::getline(in, l);)
        if (l.size() > 1 && l[0] == sign && l[1] != sign)
            lines.push_back(l);
    return lines;
}

} // namespace

TEST_F(CliTest, GitDiffOfConfigurationsShowsTheChangedTableLine)
{
    if (!have_git()) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "git is not installed, and CI must run this test";
        GTEST_SKIP() << "git is not installed (apt-get install git): the version-control "
                        "recipe is not tested";
    }
    const std::string program = std::string(QV_BINARY_DIR) + "/quorvex";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " has not been built";

    ASSERT_EQ(std::system("git init -q repo"), 0);
    ASSERT_TRUE(run("git config user.name Tester && git config user.email t@example.org && "
                    "git config commit.gpgsign false"));
    // The recipe, as the README gives it.
    dir.write_file("repo/.gitattributes", "*.CFG diff=quorvex\n*.cfg diff=quorvex\n");
    ASSERT_TRUE(run("git config diff.quorvex.textconv '" + program + " export'"));

    Configuration config;
    INIT_CONFIG(config);
    const int16_t before[PORTS] = {AUDIO_MAIN, AUDIO_OFF, AUDIO_MUTE, AUDIO_OFF};
    for (int p = 0; p < PORTS; ++p)
        config.table[2][2].line[9].port[p] = before[p];
    dir.write_file("repo/SITE.CFG", config_bytes(config));
    ASSERT_TRUE(run("git add .gitattributes SITE.CFG && git commit -q -m first"));
    config.table[2][2].line[9].port[1] = AUDIO_LINK3; // one cell on the mode screen
    dir.write_file("repo/SITE.CFG", config_bytes(config));
    ASSERT_TRUE(run("git commit -q -a -m second"));

    const std::string old_line = "-mode 2 chain voted line  9 cor x..x  main  off   mute  off";
    const std::string new_line = "+mode 2 chain voted line  9 cor x..x  main  link3 mute  off";
    std::string patch;
    ASSERT_TRUE(run("git diff HEAD~1 HEAD -- SITE.CFG", &patch)) << whole_file("git-err.txt");
    EXPECT_EQ(patch.find("Binary files"), std::string::npos) << patch;
    EXPECT_EQ(changed_lines(patch, '-'), std::vector<std::string>{old_line}) << patch;
    EXPECT_EQ(changed_lines(patch, '+'), std::vector<std::string>{new_line}) << patch;

    std::string log;
    ASSERT_TRUE(run("git log -p -- SITE.CFG", &log)) << whole_file("git-err.txt");
    EXPECT_NE(log.find(old_line + "\n" + new_line + "\n"), std::string::npos) << log;
    // The first commit shows the whole text being added, header first.
    EXPECT_NE(log.find("+quorvex-config 1\n"), std::string::npos);

    // The installed form: git finds quorvex on the PATH (here a folder that
    // holds only a link to the program).
    ASSERT_EQ(mkdir("bin", 0777), 0);
    ASSERT_EQ(symlink(program.c_str(), "bin/quorvex"), 0);
    ASSERT_TRUE(run("git config diff.quorvex.textconv 'quorvex export'"));
    ASSERT_TRUE(run("PATH=\"$PWD/../bin:$PATH\" git diff HEAD~1 HEAD -- SITE.CFG", &patch))
        << whole_file("git-err.txt");
    EXPECT_EQ(changed_lines(patch, '+'), std::vector<std::string>{new_line}) << patch;

    // Without the recipe git sees a binary file.
    ASSERT_TRUE(run("git config --unset diff.quorvex.textconv"));
    ASSERT_TRUE(run("git diff HEAD~1 HEAD -- SITE.CFG", &patch));
    EXPECT_NE(patch.find("Binary files"), std::string::npos) << patch;
}
