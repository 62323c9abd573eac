// The shared fuzz harness. The program itself uses no exceptions; only here,
// when the key script is used up, an exception of a private type unwinds out
// of MAIN so that the next input can start from a clean state.
//
// Besides the targets' own checks the harness watches the program through its
// own hooks: the toolkit's save-stack watch (every box puts back the screen,
// the window and the cursor it covered), the file layer's name watch (file
// operations only ever get plain names) and its directory limit (a change of
// directory never leaves the sandbox), and at every burst of keys the stack
// depths of the Options menu.

#include "harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include "console/console.h"
#include "console/console_backend.h"
#include "platform/dos_files.h"
#include "quorvex/model/configuration.h"
#include "quorvex/screens/startup.h"
#include "quorvex/setcolor/setcolor.h"
#include "support/program_state.h"
#include "support/toolkit_state.h"
#include "text_box/text_box.h"
#include "support/fault_calls.h"

using namespace qv;

namespace fs = std::filesystem;

namespace qvfuzz {
namespace {

struct ScriptEnd {};

bool in_run = false;

// The Options menu waits for its key in its horizontal menu, whose window is
// the row of entries (columns 4 to 77 from row 5) of the screen titled
// "Options Menu". Every box, list and message before it must have been taken
// away again: the stacks hold only the cursor and window the menu itself
// saved.
void check_options_menu_state(const MemoryBackend& screen)
{
    TextInfo t{};
    GETTEXTINFO(&t);
    if (!in_run || t.winleft != 4 || t.wintop != 5 || t.winright != 77 || t.winbottom != 7 ||
        screen.row_text(2).find("Options Menu") == std::string::npos)
        return;
    const int text = text_stack_depth(), cursor = cursor_stack_depth(),
              window = window_stack_depth();
    if (text != 0 || cursor != 1 || window != 1)
        finding("stacks not empty when the Options menu waits for a key: text %d, cursor %d, "
                "window %d beyond the menu's own",
                text, cursor - 1, window - 1);
}

std::unique_ptr<MemoryBackend> backend;
std::function<void()> burst_inspector;

// A fresh backend: at every burst the Options menu's stacks and the target's
// inspector look at the screen, and every fatal report of the toolkit is a
// broken save/restore discipline, stopped here with the stack rather than in
// exit().
void make_backend()
{
    backend = std::make_unique<MemoryBackend>();
    backend->on_each_burst([](size_t) {
        check_options_menu_state(*backend);
        if (burst_inspector)
            burst_inspector();
    });
    backend->on_fatal_message(
        [](const char* message) { finding("fatal toolkit report (exit 1): %s", message); });
}
std::string original_dir;
std::string base_dir; // holds one sandbox per run
std::string run_dir;  // the sandbox of the current run

// Every box, list and message is put up with a save and taken away with the
// matching restore: afterwards the whole screen, the window and the cursor
// must be exactly as they were before the save. The toolkit shows the harness
// each save before it starts and each restore once it is done.
struct Saved {
    int depth; // stack depth before the save
    ToolkitState state;
};
std::vector<Saved> saves;

void check_text_stack_depth(bool saving, int16_t depth)
{
    if (!in_run)
        return;
    if (saving) {
        saves.push_back({depth, toolkit_state()});
        return;
    }
    while (!saves.empty() && saves.back().depth > depth)
        saves.pop_back();
    if (saves.empty() || saves.back().depth != depth)
        return;
    const Saved s = saves.back();
    saves.pop_back();
    ToolkitStateParts parts;
    parts.attribute = false; // a box may end in another colour role
    parts.depths = false;    // the text stack is back by construction
    const std::string differences = toolkit_state_differences(s.state, toolkit_state(), parts);
    if (!differences.empty())
        finding("a box did not put back what it covered: %s", differences.c_str());
}

// The file layer shows the harness every name it is to create, replace,
// rename or delete: the program names its files without a directory.
void watch_name(const char* function, const char* name)
{
    if (in_run && (name == nullptr || std::strchr(name, '/') != nullptr))
        finding("%s was given a name with a directory part: \"%s\"", function,
                name ? name : "(null)");
}

void reset_modules()
{
    saves.clear();
    reset_program_state(); // also removes the watches and the directory limit
}

// The program's hooks for one run, after the reset.
void install_watches()
{
    watch_text_stack(check_text_stack_depth);
    platform_watch_names(watch_name);
    // A change of directory that would leave the sandbox is refused: the
    // fuzzer must never wander over the machine's real directories.
    fault_confine_directory(run_dir.c_str());
}

void make_base()
{
    if (!base_dir.empty())
        return;
    original_dir = fs::current_path().string();
    std::string tmpl = (fs::temp_directory_path() / "qvfuzz.XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        std::perror("qvfuzz: mkdtemp");
        std::abort();
    }
    base_dir = buf.data();
    std::atexit([] {
        std::error_code ec;
        fs::current_path(original_dir, ec);
        fs::remove_all(base_dir, ec);
    });
}

} // namespace

MemoryBackend& console()
{
    return *backend;
}

void set_burst_inspector(std::function<void()> inspector)
{
    if (!backend)
        make_backend();
    burst_inspector = std::move(inspector);
}

const std::string& sandbox()
{
    return run_dir;
}

void finding(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "\n==qvfuzz== FINDING: %s\n", text);
    if (backend)
        std::fprintf(stderr, "==qvfuzz== screen:\n%s\n", backend->dump().c_str());
    std::fflush(stderr);
    // The input reproduces the sandbox; do not leave it behind in /tmp.
    std::error_code ec;
    if (!base_dir.empty()) {
        fs::current_path(original_dir, ec);
        fs::remove_all(base_dir, ec);
    }
    std::abort();
}

void begin_run(const std::vector<SeedFile>& files, const std::vector<std::string>& dirs)
{
    make_base();
    if (!backend)
        make_backend();
    run_dir = base_dir + "/run";
    std::error_code ec;
    fs::remove_all(run_dir, ec);
    fs::create_directory(run_dir);
    for (const std::string& d : dirs)
        fs::create_directories(fs::path(run_dir) / d);
    for (const SeedFile& f : files) {
        const std::string p = run_dir + "/" + f.name;
        switch (f.kind) {
        case SeedFile::fifo: ::mkfifo(p.c_str(), 0644); break;
        case SeedFile::symlink: fs::create_symlink(f.bytes, p, ec); break;
        case SeedFile::file:
        case SeedFile::read_only: {
            std::ofstream out(p, std::ios::binary);
            out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
            out.close();
            if (f.kind == SeedFile::read_only)
                fs::permissions(
                    p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, ec);
            break;
        }
        }
    }
    fs::current_path(run_dir);
    // A fresh backend per run: no keys, no counters, no handler left over.
    make_backend();
    backend->install();
    reset_modules();
    install_watches();
    backend->on_exhausted([] { throw ScriptEnd{}; });
    in_run = true;
}

bool run_main()
{
    try {
        MAIN();
    } catch (const ScriptEnd&) {
        return false;
    }
    const int text = text_stack_depth(), cursor = cursor_stack_depth(),
              window = window_stack_depth();
    if (text != 0 || cursor != 0 || window != 0)
        finding("stacks not empty when the program ends: text %d, cursor %d, window %d", text,
                cursor, window);
    return true;
}

void end_run()
{
    in_run = false;
    reset_modules();
    backend->uninstall();
    std::error_code ec;
    fs::current_path(original_dir, ec);
    fs::remove_all(run_dir, ec);
}

std::vector<DiskFile> sandbox_files()
{
    std::vector<DiskFile> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(run_dir, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (!it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        out.push_back({fs::relative(it->path(), run_dir).string(), s.str()});
    }
    return out;
}

bool read_sandbox_file(const std::string& path, std::string* bytes)
{
    std::error_code ec;
    const fs::path p = run_dir + "/" + path;
    if (!fs::is_regular_file(fs::symlink_status(p, ec)))
        return false;
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    *bytes = s.str();
    return true;
}

std::string config_bytes(const std::vector<int16_t>& codes)
{
    std::string bytes(CONFIG_FILE_SIZE, '\0');
    for (size_t i = 0; i < codes.size() && 2 * i + 1 < bytes.size(); ++i) {
        const auto v = static_cast<uint16_t>(codes[i]);
        bytes[2 * i] = static_cast<char>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(v >> 8);
    }
    return bytes;
}

int16_t code_at(const std::string& bytes, size_t index)
{
    const auto lo = static_cast<uint8_t>(bytes[2 * index]);
    const auto hi = static_cast<uint8_t>(bytes[2 * index + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

} // namespace qvfuzz
