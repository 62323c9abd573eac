// Saves on a real FAT file system: an image made by mkfs.fat and mounted
// through FUSE by fusefat, which has no Unix permissions (fchmod fails with
// ENOSYS), no hard links and no files without a name. The tools (export,
// import, compile) and the editor (Backup, then Write Eprom Programmer File,
// on the in-memory console in the mounted folder) each create their files
// there and replace them, and every result is compared with what the same
// work gives in an ordinary folder and with the example files; after the
// image is unmounted, fsck.fat finds it sound and a second mount shows the
// same files. Without /dev/fuse the tests are skipped, except under CI=true.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "quorvex/base/options.h"
#include "quorvex/screens/startup.h"
#include "support/console_fixture.h"
#include "support/memory_backend.h"
#include "support/program_state.h"

using namespace qv;

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string example(const char* name)
{
    return read_file(std::string(QV_SOURCE_DIR) + "/examples/" + name);
}

// Runs a program in folder `cwd`, its output and errors kept in *output;
// the exit status, or -1 when it did not exit. The output goes through a
// file: fusefat leaves a daemon behind that keeps what it was given open.
int run(const std::vector<std::string>& args, const std::string& cwd, std::string* output)
{
    char kept[] = "/tmp/qv-fat-output-XXXXXX";
    const int fd = mkstemp(kept);
    if (fd < 0)
        return -1;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output)
        *output = read_file(kept);
    ::unlink(kept);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool on_path(const char* program)
{
    std::string ignored;
    return run({"sh", "-c", std::string("command -v ") + program}, "/", &ignored) == 0;
}

// Every regular file of a folder with its content.
std::map<std::string, std::string> files_of(const std::string& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out[e.path().filename().string()] =
            e.is_regular_file() ? read_file(e.path().string()) : "(not a file)";
    return out;
}

// Where two sets of files differ, one line a name ("" when alike).
std::string differences(const std::map<std::string, std::string>& a,
                        const std::map<std::string, std::string>& b)
{
    std::string out;
    const auto size = [](const std::map<std::string, std::string>& m, const std::string& n) {
        return m.count(n) ? std::to_string(m.at(n).size()) + " bytes" : std::string("missing");
    };
    for (const auto& [n, content] : a)
        if (!b.count(n) || b.at(n) != content)
            out += n + ": " + size(a, n) + " against " + size(b, n) + "\n";
    for (const auto& [n, content] : b)
        if (!a.count(n))
            out += n + ": missing against " + size(b, n) + "\n";
    return out;
}

// The rows of the screens that report a failure.
std::string failures_shown(const std::string& screens)
{
    std::string out;
    for (size_t at = 0; at + SCREEN_COLS <= screens.size(); at += SCREEN_COLS) {
        const std::string row = screens.substr(at, SCREEN_COLS);
        if (row.find("Error") != std::string::npos ||
            row.find("not written") != std::string::npos ||
            row.find("not saved") != std::string::npos)
            out += row + "\n";
    }
    return out;
}

// The editor on the in-memory console in folder `cwd`, typing `keys` one
// burst per character, in a child process; what its screens showed.
std::string run_editor(const std::string& cwd, const char* keys)
{
    const std::string words =
        fs::temp_directory_path().string() + "/qv-fat-words-" + std::to_string(::getpid());
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        MemoryBackend rec;
        rec.keep_burst_screens();
        rec.install();
        reset_program_state();
        for (const char* c = keys; *c; ++c)
            rec.burst({ScriptKey::ch(static_cast<uint8_t>(*c))});
        const auto done = [&] {
            std::string text;
            for (const Grid& g : rec.burst_screens())
                for (const Cell& c : g)
                    text.push_back(static_cast<char>(c.ch));
            write_file(words, text);
            _exit(0);
        };
        rec.on_exhausted(done);
        MAIN();
        done();
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::string text = read_file(words);
    ::unlink(words.c_str());
    return text;
}

// Load the configuration, change one code in mode 0, Backup, then Write
// Eprom Programmer File; "mm" takes up to two messages, "XE" leaves
// (Exit Without Saving if the saves failed).
const char EDITOR_KEYS[] = "xL\rEE03\x1b\x1b\x1bSBmmSWmmXE";

class RealFat : public ::testing::Test {
protected:
    void SetUp() override
    {
        const bool ci = std::getenv("CI") && std::strcmp(std::getenv("CI"), "true") == 0;
        if (access("/dev/fuse", F_OK) != 0) {
            if (ci)
                FAIL() << "/dev/fuse is missing: CI must be able to mount a FAT image";
            GTEST_SKIP() << "/dev/fuse is missing: no FUSE mount of a FAT image here";
        }
        for (const char* program : {"mkfs.fat", "fsck.fat", "fusefat", "fusermount"})
            ASSERT_TRUE(on_path(program))
                << program << " is missing: install dosfstools and fusefat (make test-deps)";
        root = dir.path();
        mnt = root + "/mnt";
        plain = root + "/plain";
        fs::create_directory(mnt);
        fs::create_directory(plain);
        std::string out;
        ASSERT_EQ(run({"mkfs.fat", "-C", root + "/fat.img", "4096"}, root, &out), 0) << out;
        ASSERT_NO_FATAL_FAILURE(mount());
    }
    void TearDown() override
    {
        if (mounted)
            unmount();
    }
    void mount()
    {
        std::string out;
        ASSERT_EQ(run({"fusefat", "-o", "rw+", root + "/fat.img", mnt}, root, &out), 0) << out;
        struct stat top {};
        struct stat in {};
        ASSERT_EQ(::stat(root.c_str(), &top), 0);
        ASSERT_EQ(::stat(mnt.c_str(), &in), 0);
        ASSERT_NE(top.st_dev, in.st_dev) << "fusefat did not mount " << mnt;
        mounted = true;
    }
    void unmount()
    {
        std::string out;
        EXPECT_EQ(run({"fusermount", "-u", mnt}, root, &out), 0) << out;
        mounted = false;
    }
    // The image is sound, and mounted again it holds exactly these files.
    void check_image(const std::map<std::string, std::string>& expected)
    {
        unmount();
        std::string out;
        EXPECT_EQ(run({"fsck.fat", "-n", root + "/fat.img"}, root, &out), 0) << out;
        ASSERT_NO_FATAL_FAILURE(mount());
        EXPECT_EQ(differences(files_of(mnt), expected), "");
    }
    // A tool in the mounted folder and the same in the ordinary one: both
    // succeed and say the same.
    void tool(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{QV_QUORVEX_BIN};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string on_fat;
        std::string on_plain;
        EXPECT_EQ(run(argv, plain, &on_plain), 0) << on_plain;
        EXPECT_EQ(run(argv, mnt, &on_fat), 0) << on_fat;
        EXPECT_EQ(on_fat, on_plain);
    }

    TempDir dir;
    std::string root;
    std::string mnt;
    std::string plain;
    bool mounted = false;
};

TEST_F(RealFat, ToolsCreateAndReplaceTheirFiles)
{
    for (const std::string& folder : {mnt, plain}) {
        write_file(folder + "/REPEATER.CFG", example("REPEATER.CFG"));
        write_file(folder + "/OPTIONS.DEF", example("OPTIONS.DEF"));
    }
    // Each twice: first the file is new, then it is replaced.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "creating" : "replacing");
        tool({"export", "REPEATER.CFG", "--out", "R.TXT"});
        tool({"import", "R.TXT", "--out", "NEW.CFG", "--force"});
        tool({"compile", "NEW.CFG"});
        tool({"compile", "NEW.CFG", "--format", "ihex"});
    }
    const std::map<std::string, std::string> on_fat = files_of(mnt);
    EXPECT_EQ(differences(on_fat, files_of(plain)), "");
    ASSERT_TRUE(on_fat.count("NEW.CFG") && on_fat.count("NEW.PR1") && on_fat.count("NEW.PR2"));
    EXPECT_EQ(on_fat.at("NEW.CFG"), example("REPEATER.CFG"));
    EXPECT_EQ(on_fat.at("NEW.PR1"), example("REPEATER.PR1"));
    EXPECT_EQ(on_fat.at("NEW.PR2"), example("REPEATER.PR2"));
    EXPECT_EQ(on_fat.size(), 8u); // the two inputs, R.TXT, NEW.CFG and two pairs: nothing left
    check_image(on_fat);
}

TEST_F(RealFat, TheEditorSavesWithBackupAndWritesTheEpromFiles)
{
    for (const std::string& folder : {mnt, plain}) {
        write_file(folder + "/REPEATER.CFG", example("REPEATER.CFG"));
        write_file(folder + "/REPEATER.BAK", std::string(4096, '\0'));
        write_file(folder + "/OPTIONS.DEF", example("OPTIONS.DEF"));
        write_file(folder + "/REPEATER.PR1", "old first image");
    }
    const std::string said_plain = run_editor(plain, EDITOR_KEYS);
    const std::string said_fat = run_editor(mnt, EDITOR_KEYS);
    const std::map<std::string, std::string> on_fat = files_of(mnt);
    const std::map<std::string, std::string> in_plain = files_of(plain);
    // In the ordinary folder: the old configuration became the backup, the
    // pair is the images of the changed one.
    ASSERT_EQ(in_plain.at("REPEATER.BAK"), example("REPEATER.CFG"));
    ASSERT_NE(in_plain.at("REPEATER.CFG"), example("REPEATER.CFG"));
    ASSERT_EQ(in_plain.at("REPEATER.PR1").size(), 4096u);
    ASSERT_EQ(in_plain.at("REPEATER.PR2").size(), 4096u);
    EXPECT_EQ(failures_shown(said_plain), "");
    // On FAT the same, and no message of a failure.
    EXPECT_EQ(differences(on_fat, in_plain), "");
    EXPECT_EQ(failures_shown(said_fat), "");
    check_image(in_plain);
}

} // namespace
