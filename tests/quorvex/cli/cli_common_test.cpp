// The tools' messages about the files they write: each names the file as it
// is on disk and the real cause of a failure. Names of the program's own
// kinds (.CFG, .PR1, .PR2) follow the DOS letter-case rule; the text form and
// the report are written under exactly the name given, beside a file of
// another spelling, which stays as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "cli_fixture.h"

using namespace clitest;

namespace {

struct WriteCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* says;       // a line (or part of one) on standard error
    const char* never_says; // what must not be said (nullptr: nothing)
    const char* written;    // the file that must now hold the output (nullptr: none)
    const char* left_alone; // a file that must hold what it held before
};
void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.what;
}

const WriteCase CASES[] = {
    // A configuration name finds REP1.CFG and says so.
    {"import_names_the_file_on_disk",
     {"import", "B.txt", "--out", "rep1.cfg", "--force"},
     0,
     "quorvex: wrote REP1.CFG\n",
     "wrote rep1.cfg",
     "REP1.CFG",
     "T.txt"},
    // A text name is taken as given: a new t.TXT beside T.txt.
    {"export_writes_the_text_name_given",
     {"export", "REP1.CFG", "--out", "t.TXT"},
     0,
     "quorvex: wrote t.TXT\n",
     nullptr,
     "t.TXT",
     "T.txt"},
    {"report_writes_the_name_given",
     {"report", "REP1.CFG", "--out", "t.txt"},
     0,
     "quorvex: wrote t.txt\n",
     nullptr,
     "t.txt",
     "T.txt"},
    // A folder that is not there is said to be missing.
    {"import_into_a_missing_folder",
     {"import", "B.txt", "--out", "nodir/X.CFG"},
     1,
     "no folder nodir",
     "exists",
     nullptr,
     "REP1.CFG"},
    {"export_into_a_missing_folder",
     {"export", "REP1.CFG", "--out", "nodir/x"},
     1,
     "no folder nodir",
     "read-only",
     nullptr,
     "REP1.CFG"},
    {"report_into_a_missing_folder",
     {"report", "REP1.CFG", "--out", "nodir/x"},
     1,
     "no folder nodir",
     "read-only",
     nullptr,
     "REP1.CFG"},
    {"compile_into_a_missing_folder",
     {"compile", "REP1.CFG", "--levels", "LLLL", "--out", "nodir/x"},
     1,
     "no folder nodir",
     "read-only",
     nullptr,
     "REP1.CFG"},
    // The two images would be one file: both names are given.
    {"compile_onto_a_link_between_the_images",
     {"compile", "REP1.CFG", "--levels", "LLLL"},
     1,
     "REP1.PR2 and REP1.PR1 are one file",
     "(File exists)",
     nullptr,
     "REP1.PR1"},
    // An output that is an input through a link: both names.
    {"export_onto_a_link_to_the_input",
     {"export", "REP1.CFG", "--out", "LINK.txt"},
     1,
     "LINK.txt is the file read (the same file as REP1.CFG)",
     nullptr,
     nullptr,
     "REP1.CFG"},
};

class FileMessages : public CliTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(FileMessages, NameTheFileOnDiskAndTheRealCause)
{
    const WriteCase& c = GetParam();
    Configuration a, b;
    INIT_CONFIG(a);
    INIT_CONFIG(b);
    a.table[2][1].line[3].port[0] = AUDIO_LINK2;
    b.table[5][0].line[9].port[1] = AUDIO_LINK3;
    // The text form of b, as export prints it.
    dir.write_file("B.CFG", config_bytes(b));
    const CliRun text = quorvex({"export", "B.CFG"});
    ASSERT_EQ(text.status, 0) << text.err;
    std::remove("B.CFG");
    dir.write_file("B.txt", text.out);
    dir.write_file("REP1.CFG", config_bytes(a));
    dir.write_file("T.txt", "notes of the site visit\n");
    dir.write_file("REP1.PR1", std::string(4096, '\x11'));
    ASSERT_EQ(mkdir("sub", 0777), 0);
    ASSERT_EQ(symlink("./sub/../REP1.PR1", "REP1.PR2"), 0);
    ASSERT_EQ(symlink("REP1.CFG", "LINK.txt"), 0);
    const std::map<std::string, std::string> before = dir.snapshot();

    const CliRun r = quorvex(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (c.never_says) {
        EXPECT_EQ(r.err.find(c.never_says), std::string::npos) << r.err;
    }
    std::map<std::string, std::string> want = before;
    if (c.written) {
        // What the same tool writes on standard output, or the configuration
        // of the text read.
        const std::string& tool = c.args[0];
        std::string content;
        if (tool == "import")
            content = config_bytes(b);
        else
            content = quorvex({tool, c.args[1]}).out;
        want[c.written] = content;
        EXPECT_EQ(dir.read_file(c.written), content);
    }
    want["LINK.txt"] = want["REP1.CFG"]; // the links read as the files they lead to
    want["REP1.PR2"] = want["REP1.PR1"];
    EXPECT_EQ(dir.read_file(c.left_alone), before.at(c.left_alone));
    EXPECT_EQ(dir.snapshot(), want);
}

INSTANTIATE_TEST_SUITE_P(Writes, FileMessages, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                             return std::string(info.param.what);
                         });

} // namespace
