// Every failure point of every save flow: each flow of the editor (driven by
// keys on the in-memory console) and of the tools (through their command
// line) is run once to record the calls it makes to the system; then, for
// every call k of that record, the flow runs again in a child process with
// call k (a) failing (EIO, ENOSPC for writes, EINTR for the calls the layer
// retries), (b) meeting a signal whose handler rolls the saves in progress
// back and ends the program, as the program's fatal-signal handler does,
// (c) ending the program at once, as SIGKILL does; and where call k failed,
// once more for every step its rollback took, with that step failing too.
// Each flow runs in three folders: plain, with case variants of every name
// involved, and with the system refusing links, unnamed files and no-replace
// renames as a FAT stick does.
//
// Two more kinds of run meet what other programs do in the same folder: a
// second save of the same names, started at call k of the first and run to
// its end before the first goes on (plain and FAT-like folders), and the
// entry the user chose moved away or replaced by a link, a folder or a FIFO
// at every call before the first write.
//
// After each run one checker (problem(), below) compares the whole folder,
// byte for byte and with the permissions, with the folder before and after a
// run without faults:
//   failure reported  -> exactly as before; where a rollback step failed too,
//                        every entry that differs is named in the message and
//                        no content is lost;
//   success reported  -> exactly as after;
//   signal            -> exactly as before or exactly as after;
//   SIGKILL           -> no file that existed missing, each file its old or new
//                        content whole, nothing else but hidden leftovers; the
//                        next run of the flow succeeds and removes them;
//   always            -> the two files of an EPROM pair both old or both new
//                        (but after SIGKILL), no backup that was not there
//                        before after a failure, no file empty or cut short.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/dos_files.h"
#include "quorvex/cli/cli.h"
#include "quorvex/model/configuration.h"
#include "quorvex/base/options.h"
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
    // Tool: the command line (without the program name); an argument that
    // starts with "@/" names a file of the scratch folder beside the folder
    // of the run (the inputs of a second save).
    std::vector<const char*> args;
    // Entries the seed leaves out for this flow.
    std::vector<const char*> absent = {};
};

// "x" leaves the opening screen, "L\r" loads rep1.cfg (the first in the list), "EE03\x1b\x1b\x1b"
// makes one change in mode 0. After a save, "mm" takes up to two messages
// and "XE" leaves (Exit Without Saving when there are unsaved changes).
const Flow FLOWS[] = {
    {"replace", "xL\rEE03\x1b\x1b\x1bSRmmXE", 10, {}},
    {"backup", "xL\rEE03\x1b\x1b\x1bSBmmXE", 10, {}},
    // The first backup of rep1.cfg: no rep1.BAK yet in any letter case.
    {"backup_new", "xL\rEE03\x1b\x1b\x1bSBmmXE", 10, {}, {"rep1.BAK", "REP1.BAK"}},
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

const Flow& flow_named(const char* name)
{
    for (const Flow& f : FLOWS)
        if (std::strcmp(f.name, name) == 0)
            return f;
    std::abort();
}

// The second saves: for a flow of the table, another program saving the same
// names with other content (port 0 of line 0 becomes 5 instead of 3; the
// configuration "@/B.CFG", every code 5, and its text form "@/B.TXT").
struct SecondSave {
    const char* first;
    Flow second;
};
const SecondSave SECOND_SAVES[] = {
    {"replace", {"replace_other", "xL\rEE05\x1b\x1b\x1bSRmmXE", 10, {}}},
    {"backup", {"replace_other", "xL\rEE05\x1b\x1b\x1bSRmmXE", 10, {}}},
    {"save_to", {"save_to_other", "xL\rEE05\x1b\x1b\x1bSSSAVED\rymmXE", 10, {}}},
    {"eprom",
     {"compile_other", nullptr, 0, {"compile", "@/B.CFG", "--levels", "LHHL", "--out", "REP1"}}},
    {"compile_bin",
     {"compile_other", nullptr, 0, {"compile", "@/B.CFG", "--levels", "LHHL", "--out", "REPEAT"}}},
    {"decode_out",
     {"import_other", nullptr, 0, {"import", "@/B.TXT", "--out", "ZZ.CFG", "--force"}}},
};

// The entry the user chose (loaded, or named on the command line, or the
// first file a flow writes), and where "moved" takes it: the loaded
// configuration to its other letter case, which the user never saw, the
// others out of every name the flow could mean. A name the flow derives
// from another (the EPROM files of a configuration) may come back in any
// letter case once its file has gone.
struct Chosen {
    const char* flow;
    const char* entry;
    const char* moved_to;
    bool derived;
};
const Chosen CHOSEN[] = {
    {"replace", "rep1.cfg", "REP1.CFG", false},
    {"backup", "rep1.cfg", "REP1.CFG", false},
    {"save_and_exit", "rep1.cfg", "REP1.CFG", false},
    {"options", "OPTIONS.DEF", "OPTIONS.DEF.moved", false},
    {"eprom", "REP1.PR1", "REP1.PR1.moved", true},
    {"compile_bin", "REPEAT.PR1", "REPEAT.PR1.moved", true},
    {"decode_out", "ZZ.CFG", "ZZ.CFG.moved", false},
};

enum class Change { moved, link, folder, fifo };
const char* const CHANGE_NAMES[] = {"moved", "link", "folder", "fifo"};

enum class Folder { plain, case_variants, fat };

// The scratch folder of a test, beside the folder of the runs: the records
// and messages of the children, the inputs of second saves.
std::string scratch;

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

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const std::string& name, const std::string& content)
{
    std::ofstream(name, std::ios::binary) << content;
}

// The folder every run starts from (the current directory).
void seed(Folder folder, const Flow& flow)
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
    // derived names exist only in another letter case (as images of 4096
    // bytes: files of the kind).
    put("rep1.cfg", cfg);
    put("rep1.BAK", std::string(4096, '\x02'));
    put("REP1.PR1", std::string(4096, '\x11'));
    put("REP1.PR2", std::string(4096, '\x12'));
    if (folder == Folder::case_variants) {
        // Later in the order than the names above, so never the one resolved
        // to, and never to be touched.
        put("REP1.BAK", std::string(4096, '\x03')); // the backup resolved to: before rep1.BAK
        for (const char* n :
             {"rep1.pr1", "Rep1.PR2", "repeat.cfg", "Repeat.BAK", "repeat.pr1", "Repeat.PR2",
              "REPEAT.PR1.hex", "Repeat.pr2.s19", "zz.cfg", "saved.cfg"})
            put(n, std::string("variant ") + n);
    }
    for (const char* n : flow.absent)
        ::unlink(n);
}

// The inputs of the second saves, in the scratch folder: a configuration
// whose every code is 5, and its text form as export writes it.
void seed_scratch()
{
    Configuration config;
    for (auto& mode : config.table)
        for (auto& table : mode)
            for (auto& line : table.line)
                for (int16_t& p : line.port)
                    p = 5;
    uint8_t bytes[CONFIG_FILE_SIZE];
    config_to_bytes(config, bytes);
    put(scratch + "/B.CFG", std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    const std::string in = scratch + "/B.CFG";
    const std::string out = scratch + "/B.TXT";
    const char* argv[] = {"quorvex", "export", in.c_str(), "--out", out.c_str(), nullptr};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        dup2(fd, 2);
        _exit(cli_main(5, const_cast<char**>(argv)));
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

// An entry as the checker compares it: a file's content, a link's text, or
// the kind of a folder or FIFO, with the type and permission bits.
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
        std::string content;
        if (S_ISREG(st.st_mode)) {
            content = read_all(n);
        } else if (S_ISLNK(st.st_mode)) {
            char text[4096];
            const ssize_t got = ::readlink(n.c_str(), text, sizeof text);
            content = "-> " + std::string(text, got > 0 ? static_cast<size_t>(got) : 0);
        } else {
            content = S_ISDIR(st.st_mode) ? "(folder)" : "(other)";
        }
        s[n] = {content, st.st_mode};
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

bool failure_shown(const std::string& text)
{
    for (const char* word : {"Error", "- file not saved", "File not saved", "Can not", "can not",
                             "could not", "not written"})
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

// The screens from burst `from` on, as text: what the user was told.
std::string screen_words(const std::vector<Grid>& screens, size_t from)
{
    std::string text;
    for (size_t i = from; i < screens.size(); ++i) {
        for (const Cell& c : screens[i])
            text.push_back(static_cast<char>(c.ch));
        text.push_back('\n');
    }
    return text;
}

struct Fault {
    long at = -1;
    CallFault what = CallFault::none;
    int value = 0;
};

// One run of a flow in a child process.
struct FlowRun {
    FlowRun(const Flow* f, Folder in) : flow(f), folder(in) {}
    const Flow* flow;
    Folder folder;
    Fault first;
    Fault second;        // a second fault, at a later call
    long action_at = -1; // the action runs just before this call
    std::function<void()> action;
    bool record = false;    // keep the record of its calls
    const char* files = ""; // its record and words: scratch/record<files>, ...
};

// What the child sends back through its pipe.
struct Report {
    long calls; // counted from the start of the flow
    int ok;     // success reported
};

std::string record_path(const FlowRun& r)
{
    return scratch + "/record" + r.files;
}
std::string words_path(const FlowRun& r)
{
    return scratch + "/words" + r.files;
}

// The end of a run in its child: the record and the words kept, the
// report sent.
[[noreturn]] void finish_flow(const FlowRun& r, int report_pipe, bool ok, const std::string& words)
{
    const Report report{fault_calls_counted(), ok ? 1 : 0};
    if (r.record) {
        std::ofstream out(record_path(r));
        for (const std::string& line : fault_call_record())
            out << line << "\n";
    }
    if (!words.empty())
        std::ofstream(words_path(r), std::ios::binary | std::ios::app) << words;
    if (report_pipe >= 0 && write(report_pipe, &report, sizeof report) != sizeof report)
        _exit(4);
    _exit(ok ? 0 : 1);
}

// Runs the flow in this (child) process with the faults armed where the
// flow's counting starts; sends the report, and ends with status 0 when the
// flow reported success, 1 when it reported a failure.
[[noreturn]] void run_flow(const FlowRun& r, int report_pipe)
{
    const Flow& flow = *r.flow;
    if (r.folder == Folder::fat)
        fault_as_fat(true);
    std::signal(SIGTERM, [](int) {
        remove_pending_temp_file(); // as the program's fatal-signal handler does
        _exit(99);
    });
    // A run that waits for ever (a FIFO opened for reading, say) ends as a
    // failure of the test instead of holding it until its time is up.
    alarm(120);
    const auto arm = [&r] {
        fault_at_call(r.first.at, r.first.what, r.first.value);
        if (r.second.what != CallFault::none)
            fault_also_at_call(r.second.at, r.second.what, r.second.value);
        if (r.action)
            fault_action_at_call(r.action_at, r.action);
        if (r.record)
            fault_record_calls(true);
    };
    const auto finish = [&r, report_pipe](bool ok, const std::string& words) {
        finish_flow(r, report_pipe, ok, words);
    };
    if (flow.keys) {
        MemoryBackend rec;
        rec.keep_burst_screens();
        rec.install();
        reset_program_state();
        if (r.folder == Folder::fat)
            fault_as_fat(true);
        for (const char* c = flow.keys; *c; ++c)
            rec.burst({ScriptKey::ch(static_cast<uint8_t>(*c))});
        rec.on_burst(flow.from, arm);
        rec.on_exhausted([&] {
            // The screen that waits for a key the script no longer has is
            // part of what the run told the user (a last message box).
            const std::string words =
                screen_words(rec.burst_screens(), flow.from) + rec.dump() + "\n";
            finish(!failure_shown(words), words);
        });
        MAIN();
        const std::string words = screen_words(rec.burst_screens(), flow.from);
        rec.uninstall();
        finish(!failure_shown(words), words);
    }
    std::vector<std::string> args{"quorvex"};
    for (const char* a : flow.args)
        args.push_back(std::strncmp(a, "@/", 2) == 0 ? scratch + "/" + (a + 2) : a);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The tools' messages, appended to what the run said before.
    const int fd = open(words_path(r).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    arm();
    const bool ok = cli_main(static_cast<int>(argv.size() - 1), argv.data()) == 0;
    std::fflush(nullptr);
    finish_flow(r, report_pipe, ok, "");
}

struct Outcome {
    int status;                      // waitpid's
    long calls;                      // counted, when it got that far
    std::vector<std::string> record; // when asked
    std::string words;               // what it told the user
};

Outcome in_child(const FlowRun& r)
{
    ::unlink(record_path(r).c_str());
    ::unlink(words_path(r).c_str());
    int p[2];
    if (pipe(p) != 0)
        return {-1, 0, {}, {}};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        run_flow(r, p[1]);
    }
    close(p[1]);
    Report report{-1, 0};
    if (read(p[0], &report, sizeof report) != sizeof report)
        report.calls = -1;
    close(p[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome o{status, report.calls, {}, read_all(words_path(r))};
    std::ifstream in(record_path(r));
    for (std::string line; std::getline(in, line);)
        o.record.push_back(line);
    return o;
}

bool hidden(const std::string& name)
{
    return !name.empty() && name[0] == '.';
}

bool leftover(const std::string& name)
{
    const auto ends = [&](const char* s) {
        const size_t n = std::strlen(s);
        return name.size() > n && name.compare(name.size() - n, n, s) == 0;
    };
    return hidden(name) && (ends(".qv-new") || ends(".qv-old"));
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool is_backup(const std::string& name)
{
    const std::string u = upper(name);
    return u.size() > 4 && u.compare(u.size() - 4, 4, ".BAK") == 0;
}

// The configuration a backup keeps: the same name with .CFG, in any letter
// case, as the snapshot has it.
std::string configuration_of(const std::string& backup, const Snapshot& s)
{
    const std::string want = upper(backup.substr(0, backup.size() - 4) + ".CFG");
    for (const auto& [n, f] : s)
        if (upper(n) == want)
            return n;
    return {};
}

// How a run ended, as far as the checker is concerned.
enum class Ending { failed, succeeded, signalled, killed };

// What the checker compares a folder with.
struct Expected {
    Expected(const Snapshot* b, const Snapshot* a) : before(b), after(a) {}
    const Snapshot* before; // the folder as the run found it
    const Snapshot* after;  // the folder a run without faults leaves
    // A second save of the same names that ran in between: the folder it
    // leaves alone, whether it reported success, and whether it started only
    // once this run's content was in place (so it may have replaced it).
    const Snapshot* other = nullptr;
    bool other_ok = false;
    bool other_after_us = false;
    // A step of the rollback failed as well: the message must say what is
    // where instead of the folder being as before.
    bool rollback_failed = false;
    // The entry the user chose was changed by another program: what stands
    // there now must be left as it is (a link, a folder, a FIFO) ...
    std::string keep;
    // ... and the backup of a file that has gone may stay as it was.
    bool backup_may_stay = false;
    // Calls that remove what a committed save kept aside failed: the hidden
    // copies may stay behind (the next save removes them).
    std::set<std::string> failed_unlinks;
    std::string words; // what the run told the user
};

bool same_entry(const Snapshot& s, const std::string& n, const Snapshot& now)
{
    const bool in_s = s.count(n) > 0;
    const bool in_now = now.count(n) > 0;
    return in_s == in_now && (!in_s || s.at(n) == now.at(n));
}

// The one checker of the table: "" when the folder `now` keeps every rule
// for a run that ended so, otherwise what is wrong.
std::string problem(Ending ending, const Expected& e, const Snapshot& now)
{
    const Snapshot& before = *e.before;
    const Snapshot& after = *e.after;
    std::vector<const Snapshot*> versions{&before, &after};
    if (e.other)
        versions.push_back(e.other);
    const auto mentioned = [&](const std::string& n) {
        return e.words.find(n) != std::string::npos;
    };

    // Nothing that existed is missing.
    for (const auto& [n, f] : before)
        if (!hidden(n) && !now.count(n))
            return n + " missing";
    // Every entry is one of its versions, whole: a file its old or a new
    // content (a backup, where a second save ran, any content its
    // configuration had).
    for (const auto& [n, f] : now) {
        if (hidden(n))
            continue;
        bool whole = false;
        for (const Snapshot* v : versions)
            whole = whole || (v->count(n) && v->at(n) == f);
        if (!whole && is_backup(n) && e.other)
            for (const Snapshot* v : versions) {
                const std::string c = configuration_of(n, *v);
                whole = whole || (!c.empty() && v->at(c).content == f.content);
            }
        if (!whole)
            return n + " is neither old nor new (" + std::to_string(f.content.size()) + " bytes)";
    }
    // The two files of a pair come from the same run (where a step of the
    // rollback failed, the message must name them instead, below).
    if (ending != Ending::killed && !e.rollback_failed) {
        std::set<std::string> names;
        for (const Snapshot* v : versions)
            for (const auto& [n, f] : *v)
                names.insert(n);
        for (const auto& [n, f] : now)
            names.insert(n);
        for (const std::string& n : names) {
            const size_t at = upper(n).find(".PR1");
            if (hidden(n) || at == std::string::npos)
                continue;
            std::string partner = n;
            partner[at + 3] = '2';
            if (!names.count(partner))
                continue;
            bool together = false;
            for (const Snapshot* v : versions)
                together = together || (same_entry(*v, n, now) && same_entry(*v, partner, now));
            if (!together)
                return n + " and " + partner + " are not of one run";
        }
    }
    // What another program put in place of the chosen entry stays.
    if (!e.keep.empty() && !same_entry(before, e.keep, now))
        return e.keep + " (put there by another program) was replaced";
    // Hidden files only where the run could not remove them.
    for (const auto& [n, f] : now) {
        if (!hidden(n) || same_entry(before, n, now))
            continue;
        if (e.rollback_failed)
            continue; // what is kept where the rollback could not finish: below
        const bool allowed =
            ending == Ending::killed || (ending == Ending::succeeded && e.failed_unlinks.count(n));
        if (!allowed || !leftover(n))
            return n + " left behind";
    }

    switch (ending) {
    case Ending::killed: return {};
    case Ending::signalled:
        if (now != before && now != after)
            return "neither as before nor as after the signal";
        return {};
    case Ending::succeeded: {
        Snapshot seen = now;
        for (const std::string& n : e.failed_unlinks)
            seen.erase(n);
        if (!e.other && !e.backup_may_stay)
            return seen == after ? "" : "success reported, but not as after";
        for (const auto& [n, f] : after) {
            if (same_entry(before, n, after))
                continue; // not one of the run's files
            const bool ours = same_entry(after, n, now);
            const bool replaced =
                e.other && e.other_ok && e.other_after_us && same_entry(*e.other, n, now);
            const bool backup_kept = is_backup(n) && (e.other || e.backup_may_stay);
            if (!ours && !replaced && !backup_kept)
                return "success reported, but " + n + " does not hold the new content";
        }
        return {};
    }
    case Ending::failed:
        for (const auto& [n, f] : now)
            if (!hidden(n) && is_backup(n) && !before.count(n) &&
                !(e.rollback_failed && mentioned(n)))
                return "failure reported, and a backup " + n + " that was not there before";
        if (e.other) {
            for (const auto& [n, f] : after)
                if (!hidden(n) && !is_backup(n) && !same_entry(before, n, after) &&
                    same_entry(after, n, now) && !same_entry(*e.other, n, now))
                    return "failure reported, but " + n + " holds the new content";
            return {};
        }
        if (now == before)
            return {};
        if (!e.rollback_failed)
            return "failure reported, but not as before";
        // The rollback could not put everything back: the message says what
        // is where, and every old content is still there somewhere.
        for (const auto& [n, f] : now)
            if (!hidden(n) && !same_entry(before, n, now) && !mentioned(n))
                return "failure reported, " + n + " changed and the message does not name it";
        for (const auto& [n, f] : before) {
            if (hidden(n))
                continue;
            std::string where;
            for (const auto& [m, g] : now)
                if (g.content == f.content && (where.empty() || !hidden(m)))
                    where = m;
            if (where.empty())
                return "the old content of " + n + " is lost";
            if (hidden(where) && !mentioned(where))
                return "the old content of " + n + " is kept only as " + where +
                       ", which the message does not name";
        }
        return {};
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

// A step that undoes what a save did: a removal or a rename.
bool undo_step(const std::string& call)
{
    return call.rfind("unlink ", 0) == 0 || call.rfind("rename ", 0) == 0;
}

bool exited_ok(const Outcome& o)
{
    return WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0;
}

std::string fault_name(const Fault& f)
{
    static const char* const kinds[] = {"none", "fail", "interrupt", "signal", "kill"};
    return std::string(kinds[static_cast<int>(f.what)]) + "/" + std::to_string(f.value);
}

std::string point_folder_name(Folder folder)
{
    static const char* const folders[] = {"plain", "case_variants", "fat"};
    return folders[static_cast<int>(folder)];
}

class FlowTest : public ::testing::TestWithParam<Point> {
protected:
    void SetUp() override
    {
        char elsewhere[] = "/tmp/qv-points-XXXXXX";
        ASSERT_NE(mkdtemp(elsewhere), nullptr);
        scratch = elsewhere;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(scratch, ec);
        scratch.clear();
    }

    // The folder before, a run without faults with its record, and the
    // folder after it.
    void clean_run(const Flow& flow, Folder folder)
    {
        seed(folder, flow);
        before = snapshot();
        FlowRun r(&flow, folder);
        r.record = true;
        const Outcome o = in_child(r);
        calls = o.record;
        if (std::getenv("QV_FAILURE_POINTS_TRACE"))
            for (const std::string& c : calls)
                std::fprintf(stderr, "%s\n", c.c_str());
        ASSERT_TRUE(exited_ok(o)) << o.status << "\n" << o.words;
        after = snapshot();
        ASSERT_NE(before, after);
        for (const auto& [n, f] : after)
            ASSERT_FALSE(hidden(n)) << n;
        ASSERT_GT(o.calls, 0);
        count = o.calls;
    }
    std::string call(long k) const
    {
        return k < static_cast<long>(calls.size()) ? calls[static_cast<size_t>(k)] : "?";
    }

    // After a run that may have left hidden files: the next run of the flow
    // succeeds, keeps every name and leaves nothing hidden but what the run
    // before named in its message (kept for the user).
    void run_after(const Flow& flow, Folder folder, const std::string& where,
                   const std::string& told = {})
    {
        const Outcome again = in_child(FlowRun(&flow, folder));
        ASSERT_TRUE(exited_ok(again)) << where << " (the run after)\n" << again.words;
        // (A second Backup rightly moves on the backup: the run after is
        // checked for success, every name kept and nothing left.)
        const Snapshot later = snapshot();
        for (const auto& [n, f] : before)
            ASSERT_TRUE(later.count(n)) << where << " (the run after): " << n;
        for (const auto& [n, f] : later)
            ASSERT_FALSE(hidden(n) && told.find(n) == std::string::npos)
                << where << " (the run after): " << n;
    }

    Snapshot before;
    Snapshot after;
    std::vector<std::string> calls;
    long count = 0;
    TempDir dir;
};

using FailurePoints = FlowTest;

TEST_P(FailurePoints, EveryCallFailedInterruptedAndKilled)
{
    const Flow& flow = *GetParam().flow;
    const Folder folder = GetParam().folder;
    ASSERT_NO_FATAL_FAILURE(clean_run(flow, folder));

    int runs = 0;
    int pairs = 0;
    for (long k = 0; k < count; ++k) {
        for (const Fault f : {Fault{k, CallFault::fail, EIO}, Fault{k, CallFault::fail, ENOSPC},
                              Fault{k, CallFault::interrupt, 0},
                              Fault{k, CallFault::signal, SIGTERM}, Fault{k, CallFault::kill, 0}}) {
            if (!applies(f.what, f.value, call(k)))
                continue;
            // The record of a failed call shows the steps of its rollback.
            const bool first_of_pairs = f.what == CallFault::fail && f.value == EIO;
            seed(folder, flow);
            FlowRun r(&flow, folder);
            r.first = f;
            r.record = first_of_pairs;
            const Outcome o = in_child(r);
            ++runs;
            const Snapshot now = snapshot();
            const std::string where = std::string(flow.name) + " call " + std::to_string(k) + " (" +
                                      call(k) + ") fault " + fault_name(f);
            Expected e{&before, &after};
            e.words = o.words;
            if (f.what == CallFault::kill) {
                ASSERT_TRUE((WIFSIGNALED(o.status) && WTERMSIG(o.status) == SIGKILL) ||
                            WIFEXITED(o.status))
                    << where;
                ASSERT_EQ(problem(Ending::killed, e, now), "") << where << "\n" << show(now);
                ASSERT_NO_FATAL_FAILURE(run_after(flow, folder, where));
                continue;
            }
            if (f.what == CallFault::signal) {
                ASSERT_EQ(problem(Ending::signalled, e, now), "") << where << "\n" << show(now);
                continue;
            }
            ASSERT_TRUE(WIFEXITED(o.status)) << where << " " << o.status;
            const bool ok = exited_ok(o);
            // Only a failed removal of what a committed save kept aside may
            // stay behind (hidden; the next save removes it).
            if (ok && call(k).rfind("unlink ", 0) == 0 && f.what == CallFault::fail)
                e.failed_unlinks.insert(fs::path(call(k).substr(7)).filename().string());
            ASSERT_EQ(problem(ok ? Ending::succeeded : Ending::failed, e, now), "")
                << where << " (" << (ok ? "success" : "failure") << " reported)\n"
                << show(now) << o.words;
            if (!first_of_pairs || ok)
                continue;
            // Every step its rollback took fails as well.
            for (long k2 = k + 1; k2 < static_cast<long>(o.record.size()); ++k2) {
                if (!undo_step(o.record[static_cast<size_t>(k2)]))
                    continue;
                seed(folder, flow);
                const Fault f2{k2, CallFault::fail, EIO};
                FlowRun r2(&flow, folder);
                r2.first = f;
                r2.second = f2;
                const Outcome o2 = in_child(r2);
                ++runs;
                ++pairs;
                const Snapshot now2 = snapshot();
                const std::string where2 = where + ", then call " + std::to_string(k2) + " (" +
                                           o.record[static_cast<size_t>(k2)] + ") fault " +
                                           fault_name(f2);
                ASSERT_TRUE(WIFEXITED(o2.status)) << where2 << " " << o2.status;
                const bool ok2 = exited_ok(o2);
                Expected e2 = e;
                e2.words = o2.words;
                e2.rollback_failed = !ok2;
                if (ok2 && o.record[static_cast<size_t>(k2)].rfind("unlink ", 0) == 0)
                    e2.failed_unlinks.insert(
                        fs::path(o.record[static_cast<size_t>(k2)].substr(7)).filename().string());
                ASSERT_EQ(problem(ok2 ? Ending::succeeded : Ending::failed, e2, now2), "")
                    << where2 << " (" << (ok2 ? "success" : "failure") << " reported)\n"
                    << show(now2) << o2.words;
                bool left = false;
                for (const auto& [n, s] : now2)
                    left = left || hidden(n);
                if (left) {
                    ASSERT_NO_FATAL_FAILURE(run_after(flow, folder, where2, o2.words));
                }
            }
        }
    }
    std::printf("%s: %ld calls, %d runs (%d with a failing rollback step)\n", flow.name, count,
                runs, pairs);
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
    return std::string(info.param.flow->name) + "_" + point_folder_name(info.param.folder);
}

INSTANTIATE_TEST_SUITE_P(Flows, FailurePoints, ::testing::ValuesIn(all_points()), point_name);

// ---- a second save of the same names ----------------------------------------

const Flow& second_of(const Flow& first)
{
    for (const SecondSave& s : SECOND_SAVES)
        if (std::strcmp(s.first, first.name) == 0)
            return s.second;
    std::abort();
}

// The folder `from` with the entries a save changed (between `was` and
// `became`) changed alike.
Snapshot with_changes(const Snapshot& from, const Snapshot& was, const Snapshot& became)
{
    Snapshot s = from;
    std::set<std::string> names;
    for (const auto& [n, f] : was)
        names.insert(n);
    for (const auto& [n, f] : became)
        names.insert(n);
    for (const std::string& n : names) {
        if (same_entry(was, n, became))
            continue;
        if (became.count(n))
            s[n] = became.at(n);
        else
            s.erase(n);
    }
    return s;
}

// The second program: forked before the first, it waits for the word to go,
// then runs its flow to the end and reports through `result`.
struct Second {
    pid_t pid = -1;
    int go = -1;     // the first program writes a byte here at its call k
    int result = -1; // the second's report comes back here
};

Second start_second(const Flow& flow, Folder folder)
{
    int go[2];
    int result[2];
    if (pipe(go) != 0 || pipe(result) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(go[1]);
        close(result[0]);
        char byte = 0;
        if (read(go[0], &byte, 1) != 1)
            _exit(0); // the first ended without reaching its call k
        close(go[0]);
        FlowRun r(&flow, folder);
        r.files = "-second";
        run_flow(r, result[1]);
    }
    close(go[0]);
    close(result[1]);
    return {pid, go[1], result[0]};
}

std::string second_path()
{
    return scratch + "/second";
}

using SecondSaves = FlowTest;

TEST_P(SecondSaves, StartedAtEveryCallOfTheFirst)
{
    const Flow& flow = *GetParam().flow;
    const Flow& other = second_of(flow);
    const Folder folder = GetParam().folder;
    seed_scratch();
    ASSERT_NO_FATAL_FAILURE(clean_run(flow, folder));
    // What the second save alone does to the folder.
    seed(folder, flow);
    const Outcome alone = in_child(FlowRun(&other, folder));
    ASSERT_TRUE(exited_ok(alone)) << alone.words;
    const Snapshot by_other = snapshot();
    for (const auto& [n, f] : after)
        if (!same_entry(before, n, after) && !is_backup(n)) {
            ASSERT_FALSE(same_entry(by_other, n, after)) << n << ": the same content from both";
        }
    // The first's content is in place from its last rename of a file it writes.
    long in_place = count;
    for (long k = 0; k < static_cast<long>(calls.size()); ++k) {
        const std::string& c = calls[static_cast<size_t>(k)];
        if (c.rfind("rename ", 0) == 0) {
            const std::string to = fs::path(c.substr(c.rfind(' ') + 1)).filename().string();
            if (!same_entry(before, to, after))
                in_place = k + 1;
        }
    }

    int overlapping = 0;
    for (long k = 0; k < count; ++k) {
        seed(folder, flow);
        ::unlink(second_path().c_str());
        const Second second = start_second(other, folder);
        ASSERT_GT(second.pid, 0);
        const Snapshot* start = &before;
        const Snapshot* alone_after = &by_other;
        const auto at_call = [second, start, alone_after] {
            // The first is held at its call: the second runs to its end in
            // the folder as the first has it now, and must leave it alone.
            const Snapshot held = snapshot();
            const char byte = 1;
            Report report{-1, 0};
            if (write(second.go, &byte, 1) != 1 ||
                read(second.result, &report, sizeof report) != sizeof report)
                report.calls = -1;
            const Snapshot now = snapshot();
            const Snapshot expected = with_changes(held, *start, *alone_after);
            Expected e{&held, &expected};
            std::string p = report.calls < 0
                                ? "the second save did not end"
                                : problem(report.ok ? Ending::succeeded : Ending::failed, e, now);
            if (!p.empty())
                p += "\n" + show(now);
            std::ofstream(second_path()) << (report.ok ? 1 : 0) << "\n" << p;
        };
        FlowRun r(&flow, folder);
        r.action_at = k;
        r.action = at_call;
        const Outcome o = in_child(r);
        close(second.go);
        close(second.result);
        int second_status = 0;
        waitpid(second.pid, &second_status, 0);
        const Snapshot now = snapshot();
        const std::string where = std::string(flow.name) + " with " + other.name +
                                  " started at call " + std::to_string(k) + " (" + call(k) + ")";
        ASSERT_TRUE(WIFEXITED(o.status)) << where << " " << o.status;
        const std::string report = read_all(second_path());
        ASSERT_FALSE(report.empty()) << where << ": the second save did not run";
        const bool other_ok = report[0] == '1';
        ASSERT_EQ(report.substr(2), "") << where << ": the second save\n" << o.words;
        ASSERT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == (other_ok ? 0 : 1))
            << where << " " << second_status;
        const bool ok = exited_ok(o);
        Expected e{&before, &after};
        e.other = &by_other;
        e.other_ok = other_ok;
        e.other_after_us = k >= in_place;
        e.words = o.words;
        ASSERT_EQ(problem(ok ? Ending::succeeded : Ending::failed, e, now), "")
            << where << " (" << (ok ? "success" : "failure") << " reported; the second "
            << (other_ok ? "succeeded" : "failed") << ")\n"
            << show(now) << o.words;
        overlapping += other_ok ? 1 : 0;
    }
    std::printf("%s with %s: %ld calls, the second saved at %d of them\n", flow.name, other.name,
                count, overlapping);
}

std::vector<Point> second_points()
{
    std::vector<Point> points;
    for (const SecondSave& s : SECOND_SAVES)
        for (Folder folder : {Folder::plain, Folder::fat})
            points.push_back({&flow_named(s.first), folder});
    return points;
}

INSTANTIATE_TEST_SUITE_P(Flows, SecondSaves, ::testing::ValuesIn(second_points()), point_name);

// ---- the entry the user chose, changed --------------------------------------

const Chosen& chosen_of(const Flow& flow)
{
    for (const Chosen& c : CHOSEN)
        if (std::strcmp(c.flow, flow.name) == 0)
            return c;
    std::abort();
}

// Another program changes the entry: moves it away, or puts a link to a
// file that cannot be reached, a folder or a FIFO in its place.
void change_entry(const Chosen& c, Change how)
{
    if (how == Change::moved) {
        ::rename(c.entry, c.moved_to);
        return;
    }
    ::unlink(c.entry);
    if (how == Change::link && ::symlink("gone/away.dat", c.entry) != 0)
        std::abort();
    if (how == Change::folder && ::mkdir(c.entry, 0755) != 0)
        std::abort();
    if (how == Change::fifo && ::mkfifo(c.entry, 0644) != 0)
        std::abort();
}

using ChangedEntries = FlowTest;

TEST_P(ChangedEntries, AtEveryCallBeforeTheFirstWrite)
{
    const Flow& flow = *GetParam().flow;
    const Folder folder = GetParam().folder;
    const Chosen& chosen = chosen_of(flow);
    ASSERT_NO_FATAL_FAILURE(clean_run(flow, folder));
    long first_write = -1;
    for (size_t i = 0; i < calls.size() && first_write < 0; ++i)
        if (calls[i].rfind("write ", 0) == 0)
            first_write = static_cast<long>(i);
    ASSERT_GE(first_write, 0);

    int runs = 0;
    int saved = 0;
    for (Change how : {Change::moved, Change::link, Change::folder, Change::fifo}) {
        // The folder as the other program leaves it, and what a save of the
        // flow makes of that.
        seed(folder, flow);
        change_entry(chosen, how);
        const Snapshot changed = snapshot();
        const Snapshot saved_over = with_changes(changed, before, after);
        for (long k = 0; k <= first_write; ++k) {
            seed(folder, flow);
            FlowRun r(&flow, folder);
            r.action_at = k;
            r.action = [&chosen, how] { change_entry(chosen, how); };
            const Outcome o = in_child(r);
            ++runs;
            Snapshot now = snapshot();
            if (how == Change::moved && chosen.derived && !now.count(chosen.entry)) {
                for (const auto& [n, f] : now) {
                    if (upper(n) == upper(chosen.entry) && !changed.count(n)) {
                        const FileState made = f;
                        now.erase(n);
                        now[chosen.entry] = made;
                        break;
                    }
                }
            }
            // A derived name whose entry is now a folder or a FIFO: that
            // entry is no file of the kind written and is left alone, and the
            // name may be saved as a new file in another letter case beside
            // it, as a name whose file has gone may.
            Snapshot beside = saved_over;
            if (how != Change::moved && chosen.derived && changed.count(chosen.entry)) {
                for (const auto& [n, f] : now) {
                    if (n != chosen.entry && upper(n) == upper(chosen.entry) && !changed.count(n) &&
                        saved_over.count(chosen.entry)) {
                        beside[n] = saved_over.at(chosen.entry);
                        beside[chosen.entry] = changed.at(chosen.entry);
                        break;
                    }
                }
            }
            const std::string where = std::string(flow.name) + ": " + chosen.entry + " " +
                                      CHANGE_NAMES[static_cast<int>(how)] + " at call " +
                                      std::to_string(k) + " (" + call(k) + ")";
            ASSERT_TRUE(WIFEXITED(o.status)) << where << " " << o.status;
            const bool ok = exited_ok(o);
            Expected e{&changed, &beside};
            e.words = o.words;
            e.backup_may_stay = how == Change::moved;
            if (how != Change::moved)
                e.keep = chosen.entry;
            ASSERT_EQ(problem(ok ? Ending::succeeded : Ending::failed, e, now), "")
                << where << " (" << (ok ? "success" : "failure") << " reported)\n"
                << show(now) << o.words;
            saved += ok ? 1 : 0;
        }
    }
    std::printf("%s: %s changed at %ld calls in 4 ways, %d runs, %d saved\n", flow.name,
                chosen.entry, first_write + 1, runs, saved);
}

std::vector<Point> chosen_points()
{
    std::vector<Point> points;
    for (const Chosen& c : CHOSEN)
        points.push_back({&flow_named(c.flow), Folder::plain});
    return points;
}

INSTANTIATE_TEST_SUITE_P(Flows, ChangedEntries, ::testing::ValuesIn(chosen_points()), point_name);

} // namespace
