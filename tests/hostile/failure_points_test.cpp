// Every failure point of every save flow: each flow of the editor (driven by
// keys on the in-memory console) and of the tools (through their command
// line) is run once to record the calls it makes to the system; then, for
// every call k of that record, the flow runs again in a child process with
// call k (a) failing (EIO, ENOSPC for writes, EINTR for the calls the layer
// retries), (b) meeting a signal whose handler rolls the saves in progress
// back and ends the program, as the program's fatal-signal handler does,
// (c) ending the program at once, as SIGKILL does. After each run one checker
// compares the whole folder, byte for byte and with the permissions, with the
// folder before and after a run without faults:
//   failure reported  -> exactly as before;  success reported -> exactly as after;
//   signal            -> exactly as before or exactly as after;
//   SIGKILL           -> no file that existed missing, each file its old or new
//                        content whole, nothing else but hidden leftovers; the
//                        next run of the flow succeeds and removes them.
// Each flow runs in three folders: plain, with case variants of every name
// involved, and with the system refusing links, unnamed files and no-replace
// renames as a FAT stick does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/dos_files.h"
#include "quorvex/cli/cli.h"
#include "quorvex/screens/startup.h"
#include "support/console_fixture.h"
#include "support/fault_calls.h"
#include "support/memory_backend.h"
#include "support/program_state.h"
#include "text_box/text_box.h"

using namespace qv;

namespace fs = std::filesystem;

namespace {

struct Flow {
    const char* name;
    // Editor: keys, one burst per character; counting starts with burst `from`.
    const char* keys;
    size_t from;
    // Tool: the command line (without the program name).
    std::vector<const char*> args;
};

// "x" leaves the opening screen, "L\r" loads rep1.cfg (the first in the list), "EE03\x1b\x1b\x1b"
// makes one change in mode 0. After a save, "mm" takes up to two messages
// and "XE" leaves (Exit Without Saving when there are unsaved changes).
const Flow FLOWS[] = {
    {"replace", "xL\rEE03\x1b\x1b\x1bSRmmXE", 10, {}},
    {"backup", "xL\rEE03\x1b\x1b\x1bSBmmXE", 10, {}},
    {"save_to", "xL\rEE03\x1b\x1b\x1bSSSAVED\rymmXE", 10, {}},
    {"save_and_exit", "xL\rEE03\x1b\x1b\x1bXSmXE", 10, {}},
    {"options", "xELSm\x1bX", 3, {}},
    {"colours", "S\r\r\x1bymX", 4, {}},
    {"eprom", "xL\rSWmmX", 3, {}},
    {"compile_bin", nullptr, 0, {"compile", "REPEAT.CFG"}},
    {"compile_rep1", nullptr, 0, {"compile", "rep1.cfg"}},
    {"compile_ihex", nullptr, 0, {"compile", "REPEAT.CFG", "--format", "ihex"}},
    {"compile_srec", nullptr, 0, {"compile", "REPEAT.CFG", "--format", "srec"}},
    {"decode_out", nullptr, 0, {"decode", "READ.PR1", "READ.PR2", "--out", "ZZ.CFG", "--force"}},
};

enum class Folder { plain, case_variants, fat };

// Where the run without faults leaves its record of calls; empty = none.
std::string record_file;

struct Point {
    const Flow* flow;
    Folder folder;
};

std::string source_file(const char* name)
{
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const std::string& name, const std::string& content)
{
    std::ofstream(name, std::ios::binary) << content;
}

// The folder every run starts from (the current directory).
void seed(Folder folder)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("."))
        fs::remove_all(e.path(), ec);
    const std::string cfg = source_file("REPEATER.CFG");
    put("REPEAT.CFG", cfg);
    put("REPEAT.BAK", std::string(4096, '\0'));
    put("OPTIONS.DEF", source_file("OPTIONS.DEF"));
    put("COLOR.DEF",
        std::string("\x0f\x00\x0e\x01\x0f\x04\x00\x07\x0b\x01\x0a\x01\x0c\x04\x07\x00", 16));
    put("REPEAT.PR1", "old first image");
    put("REPEAT.PR2", "old second image");
    put("REPEAT.PR1.hex", "old first hex");
    put("REPEAT.PR2.hex", "old second hex");
    put("REPEAT.PR1.s19", "old first s19");
    put("REPEAT.PR2.s19", "old second s19");
    put("READ.PR1", source_file("REPEATER.PR1"));
    put("READ.PR2", source_file("REPEATER.PR2"));
    put("ZZ.CFG", std::string(4096, '\x01'));
    ::chmod("REPEAT.PR2", 0640);
    // The editor loads the first configuration of its list, rep1.cfg, whose
    // derived names exist only in another letter case.
    put("rep1.cfg", cfg);
    put("rep1.BAK", std::string(4096, '\x02'));
    put("REP1.PR1", "old first image of rep1");
    put("REP1.PR2", "old second image of rep1");
    if (folder == Folder::case_variants) {
        // Later in the order than the names above, so never the one resolved
        // to, and never to be touched.
        put("REP1.BAK", std::string(4096, '\x03')); // the backup resolved to: before rep1.BAK
        for (const char* n :
             {"rep1.pr1", "Rep1.PR2", "repeat.cfg", "Repeat.BAK", "repeat.pr1", "Repeat.PR2",
              "REPEAT.PR1.hex", "Repeat.pr2.s19", "zz.cfg", "saved.cfg"})
            put(n, std::string("variant ") + n);
    }
}

struct FileState {
    std::string content;
    mode_t mode;
    bool operator==(const FileState&) const = default;
};
using Snapshot = std::map<std::string, FileState>;

Snapshot snapshot()
{
    Snapshot s;
    for (const auto& e : fs::directory_iterator(".")) {
        const std::string n = e.path().filename().string();
        struct stat st {};
        ::lstat(n.c_str(), &st);
        std::ifstream in(n, std::ios::binary);
        std::stringstream b;
        b << in.rdbuf();
        s[n] = {b.str(), st.st_mode};
    }
    return s;
}

std::string show(const Snapshot& s)
{
    std::string out;
    for (const auto& [n, f] : s)
        out += "  " + n + " (" + std::to_string(f.content.size()) + " bytes, mode " +
               std::to_string(f.mode & 07777) + ")\n";
    return out;
}

bool failure_shown(const std::vector<Grid>& screens)
{
    for (const Grid& g : screens) {
        std::string text;
        for (const Cell& c : g)
            text.push_back(static_cast<char>(c.ch));
        for (const char* word :
             {"Error", "- file not saved", "File not saved", "Can not", "could not", "not written"})
            if (text.find(word) != std::string::npos)
                return true;
    }
    return false;
}

// Runs the flow once in this (child) process with the fault armed where the
// flow's counting starts; the exit status says whether it reported success.
[[noreturn]] void run_flow(const Flow& flow, Folder folder, long k, CallFault what, int value,
                           int count_pipe)
{
    if (folder == Folder::fat)
        fault_as_fat(true);
    std::signal(SIGTERM, [](int) {
        remove_pending_temp_file(); // as the program's fatal-signal handler does
        _exit(99);
    });
    const auto arm = [=] {
        fault_at_call(k, what, value);
        if (!record_file.empty())
            fault_record_calls(true);
    };
    const auto send_record = [] {
        if (record_file.empty())
            return;
        std::ofstream out(record_file);
        for (const std::string& line : fault_call_record())
            out << line << "\n";
    };
    bool ok;
    if (flow.keys) {
        MemoryBackend rec;
        rec.keep_burst_screens();
        rec.install();
        reset_program_state();
        if (folder == Folder::fat)
            fault_as_fat(true);
        for (const char* c = flow.keys; *c; ++c)
            rec.burst({ScriptKey::ch(static_cast<uint8_t>(*c))});
        rec.on_burst(flow.from, arm);
        rec.on_exhausted([&] {
            const long n = fault_calls_counted();
            send_record();
            if (count_pipe >= 0 && write(count_pipe, &n, sizeof n) != sizeof n)
                _exit(4);
            _exit(failure_shown(rec.burst_screens()) ? 1 : 0);
        });
        MAIN();
        ok = !failure_shown(rec.burst_screens());
        rec.uninstall();
    } else {
        std::vector<char*> argv{const_cast<char*>("quorvex")};
        for (const char* a : flow.args)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        arm();
        const int fd = open("/dev/null", O_WRONLY);
        dup2(fd, 2); // the tools' messages
        ok = cli_main(static_cast<int>(argv.size() - 1), argv.data()) == 0;
    }
    const long n = fault_calls_counted();
    send_record();
    if (count_pipe >= 0 && write(count_pipe, &n, sizeof n) != sizeof n)
        _exit(4);
    _exit(ok ? 0 : 1);
}

struct Outcome {
    int status; // waitpid's
    long calls; // counted, when asked
};

Outcome in_child(const Flow& flow, Folder folder, long k, CallFault what, int value)
{
    int p[2];
    if (pipe(p) != 0)
        return {-1, 0};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        run_flow(flow, folder, k, what, value, p[1]);
    }
    close(p[1]);
    long calls = -1;
    if (read(p[0], &calls, sizeof calls) != sizeof calls)
        calls = -1;
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {status, calls};
}

bool leftover(const std::string& name)
{
    const auto ends = [&](const char* s) {
        const size_t n = std::strlen(s);
        return name.size() > n && name.compare(name.size() - n, n, s) == 0;
    };
    return name[0] == '.' && (ends(".qv-new") || ends(".qv-old"));
}

// The SIGKILL rule: nothing that existed missing, every file old or new whole,
// nothing else but the hidden leftovers of the save.
std::string killed_problem(const Snapshot& before, const Snapshot& after, const Snapshot& now)
{
    for (const auto& [n, f] : before)
        if (!now.count(n))
            return n + " missing";
    for (const auto& [n, f] : now) {
        if (leftover(n))
            continue;
        const bool old = before.count(n) && before.at(n) == f;
        const bool fresh = after.count(n) && after.at(n) == f;
        if (!old && !fresh)
            return n + " neither old nor new";
    }
    return {};
}

// ENOSPC only where the system can give it, EINTR only where the layer
// retries (every other call fails alike with EIO).
bool applies(CallFault what, int value, const std::string& call)
{
    const std::string name = call.substr(0, call.find(' '));
    const auto one_of = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (name == n)
                return true;
        return false;
    };
    if (what == CallFault::fail && value == ENOSPC)
        return one_of({"open", "open_unnamed", "write", "fsync", "close", "rename",
                       "rename_noreplace", "link", "link_unnamed"});
    if (what == CallFault::interrupt)
        return one_of({"read", "write", "fsync"});
    return true;
}

class FailurePoints : public ::testing::TestWithParam<Point> {
protected:
    TempDir dir;
};

TEST_P(FailurePoints, EveryCallFailedInterruptedAndKilled)
{
    const Flow& flow = *GetParam().flow;
    const Folder folder = GetParam().folder;
    seed(folder);
    const Snapshot before = snapshot();
    char elsewhere[] = "/tmp/qv-record-XXXXXX";
    ASSERT_NE(mkdtemp(elsewhere), nullptr);
    record_file = std::string(elsewhere) + "/record";
    const Outcome clean = in_child(flow, folder, -1, CallFault::none, 0);
    std::vector<std::string> calls;
    {
        std::ifstream in(record_file);
        for (std::string line; std::getline(in, line);)
            calls.push_back(line);
        fs::remove_all(elsewhere);
        record_file.clear();
    }
    if (std::getenv("QV_FAILURE_POINTS_TRACE"))
        for (const std::string& c : calls)
            std::fprintf(stderr, "%s\n", c.c_str());
    ASSERT_TRUE(WIFEXITED(clean.status) && WEXITSTATUS(clean.status) == 0) << clean.status;
    const Snapshot after = snapshot();
    ASSERT_NE(before, after);
    for (const auto& [n, f] : after)
        ASSERT_FALSE(n[0] == '.') << n;
    ASSERT_GT(clean.calls, 0);

    int runs = 0;
    for (long k = 0; k < clean.calls; ++k) {
        struct Try {
            CallFault what;
            int value;
        };
        for (const Try t :
             {Try{CallFault::fail, EIO}, Try{CallFault::fail, ENOSPC}, Try{CallFault::interrupt, 0},
              Try{CallFault::signal, SIGTERM}, Try{CallFault::kill, 0}}) {
            if (!applies(t.what, t.value, k < static_cast<long>(calls.size()) ? calls[k] : ""))
                continue;
            seed(folder);
            const Outcome o = in_child(flow, folder, k, t.what, t.value);
            ++runs;
            const Snapshot now = snapshot();
            const std::string where = std::string(flow.name) + " call " + std::to_string(k) + " (" +
                                      (k < static_cast<long>(calls.size()) ? calls[k] : "?") + ")" +
                                      " fault " + std::to_string(static_cast<int>(t.what)) + "/" +
                                      std::to_string(t.value);
            if (t.what == CallFault::kill) {
                ASSERT_TRUE((WIFSIGNALED(o.status) && WTERMSIG(o.status) == SIGKILL) ||
                            WIFEXITED(o.status))
                    << where;
                const std::string problem = killed_problem(before, after, now);
                ASSERT_EQ(problem, "") << where << "\n" << show(now);
                // The next run cleans up and succeeds.
                const Outcome again = in_child(flow, folder, -1, CallFault::none, 0);
                ASSERT_TRUE(WIFEXITED(again.status) && WEXITSTATUS(again.status) == 0)
                    << where << " (the run after)";
                // (A second Backup rightly moves on the backup: the run after
                // is checked for success, every name kept and nothing left.)
                const Snapshot later = snapshot();
                for (const auto& [n, f] : before)
                    ASSERT_TRUE(later.count(n)) << where << " (the run after): " << n;
                for (const auto& [n, f] : later)
                    ASSERT_NE(n[0], '.') << where << " (the run after)";
            } else if (t.what == CallFault::signal) {
                ASSERT_TRUE(now == before || now == after) << where << "\n" << show(now);
            } else {
                ASSERT_TRUE(WIFEXITED(o.status)) << where;
                const bool ok = WEXITSTATUS(o.status) == 0;
                Snapshot seen = now;
                // Only a failed removal of what a committed save kept aside
                // may stay behind (hidden; the next save removes it).
                const std::string call = k < static_cast<long>(calls.size()) ? calls[k] : "";
                if (ok && call.rfind("unlink ", 0) == 0 && t.what == CallFault::fail)
                    seen.erase(fs::path(call.substr(7)).filename().string());
                if (ok)
                    ASSERT_EQ(seen, after) << where << " (success reported)\n" << show(now);
                else
                    ASSERT_EQ(now, before) << where << " (failure reported)\n" << show(now);
            }
        }
    }
    std::printf("%s: %ld calls, %d runs\n", flow.name, clean.calls, runs);
}

std::vector<Point> all_points()
{
    std::vector<Point> points;
    for (const Flow& f : FLOWS)
        for (Folder folder : {Folder::plain, Folder::case_variants, Folder::fat})
            points.push_back({&f, folder});
    return points;
}

std::string point_name(const ::testing::TestParamInfo<Point>& info)
{
    static const char* const folders[] = {"plain", "case_variants", "fat"};
    return std::string(info.param.flow->name) + "_" + folders[static_cast<int>(info.param.folder)];
}

INSTANTIATE_TEST_SUITE_P(Flows, FailurePoints, ::testing::ValuesIn(all_points()), point_name);

} // namespace
