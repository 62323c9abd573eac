// The shared fuzz harness. The program itself uses no exceptions; only here,
// when the key script is used up, an exception of a private type unwinds out
// of MAIN so that the next input can start from a clean state.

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
#include "quorvex/startup.h"
#include "setcolor/setcolor.h"
#include "support/program_state.h"
#include "text_box/text_box.h"

namespace fs = std::filesystem;

namespace qvfuzz {
namespace {

struct ScriptEnd {};

class FuzzBackend : public MemoryBackend {
public:
    std::function<void()> inspector;

    void fetch(KeyQueue& keys, bool wait) override
    {
        const size_t before = keys.size();
        MemoryBackend::fetch(keys, wait);
        if (keys.size() != before && inspector)
            inspector();
    }
    // Every fatal report of the toolkit is a broken save/restore discipline:
    // stop here, with the stack, rather than in exit().
    void fatal_message(const char* message) override
    {
        finding("fatal toolkit report (exit 1): %s", message);
    }
};

std::unique_ptr<FuzzBackend> backend;
std::string original_dir;
std::string base_dir;      // holds one sandbox per run
std::string run_dir;       // the sandbox of the current run
bool in_run = false;

}  // namespace
void forget_saves();
namespace {

void reset_modules()
{
    forget_saves();
    RESET_PROGRAM_STATE();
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

// True when path (as the program names it) stays inside the sandbox: the
// program names its files without a directory.
bool plain_name(const char* name)
{
    return name && std::strchr(name, '/') == nullptr;
}

void check_plain(const char* what, const char* name)
{
    if (in_run && !plain_name(name))
        finding("%s was given a name with a directory part: \"%s\"", what, name ? name : "(null)");
}

}  // namespace

MemoryBackend& console() { return *backend; }

void set_burst_inspector(std::function<void()> inspector)
{
    if (!backend)
        backend = std::make_unique<FuzzBackend>();
    backend->inspector = std::move(inspector);
}

const std::string& sandbox() { return run_dir; }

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
        backend = std::make_unique<FuzzBackend>();
    run_dir = base_dir + "/run";
    std::error_code ec;
    fs::remove_all(run_dir, ec);
    fs::create_directory(run_dir);
    for (const std::string& d : dirs)
        fs::create_directories(run_dir + "/" + d);
    for (const SeedFile& f : files) {
        const std::string p = run_dir + "/" + f.name;
        switch (f.kind) {
        case SeedFile::fifo:
            ::mkfifo(p.c_str(), 0644);
            break;
        case SeedFile::symlink:
            fs::create_symlink(f.bytes, p, ec);
            break;
        case SeedFile::file:
        case SeedFile::read_only: {
            std::ofstream out(p, std::ios::binary);
            out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
            out.close();
            if (f.kind == SeedFile::read_only)
                fs::permissions(p, fs::perms::owner_read | fs::perms::group_read |
                                       fs::perms::others_read, ec);
            break;
        }
        }
    }
    fs::current_path(run_dir);
    // A fresh backend per run: no keys, no counters, no handler left over.
    auto inspector = std::move(backend->inspector);
    backend = std::make_unique<FuzzBackend>();
    backend->inspector = std::move(inspector);
    backend->install();
    reset_modules();
    backend->on_exhausted([] { throw ScriptEnd{}; });
    in_run = true;
}

bool run_main()
{
    try {
        MAIN();
        return true;
    } catch (const ScriptEnd&) {
        return false;
    }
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

}  // namespace qvfuzz

// ---------------------------------------------------------------------------
// Link-time wraps (-Wl,--wrap=...). The Options menu's horizontal menu is run
// once per pass of the program's main loop, with nothing else on the screen:
// every box, list and message before it must have been taken away again. The
// file operations must only ever be given plain names, and a change of
// directory must not leave the sandbox (the fuzzer would otherwise wander
// over the machine's real directories).

#define QV_REAL(sym) __asm__("__real_" #sym)
#define QV_WRAP(sym) __asm__("__wrap_" #sym)

int16_t real_box_horizontal(int16_t, int16_t, int16_t, const char* const*, int16_t, int16_t,
                            const char*) QV_REAL(_Z32BOX_HORIZONTAL_SELECT_TEXT_HOTKEsssPKPKcssS0_);
int16_t wrap_box_horizontal(int16_t, int16_t, int16_t, const char* const*, int16_t, int16_t,
                            const char*) QV_WRAP(_Z32BOX_HORIZONTAL_SELECT_TEXT_HOTKEsssPKPKcssS0_);
int real_change_dir(const char*) QV_REAL(_Z10CHANGE_DIRPKc);
int wrap_change_dir(const char*) QV_WRAP(_Z10CHANGE_DIRPKc);
int real_delete_file(const char*) QV_REAL(_Z11DELETE_FILEPKc);
int wrap_delete_file(const char*) QV_WRAP(_Z11DELETE_FILEPKc);
int real_rename(const char*, const char*) QV_REAL(_Z10DOS_RENAMEPKcS0_);
int wrap_rename(const char*, const char*) QV_WRAP(_Z10DOS_RENAMEPKcS0_);
SaveResult real_save_whole(const char*, const void*, size_t) QV_REAL(_Z15SAVE_WHOLE_FILEPKcPKvm);
SaveResult wrap_save_whole(const char*, const void*, size_t) QV_WRAP(_Z15SAVE_WHOLE_FILEPKcPKvm);
int real_open_write(const char*) QV_REAL(_Z20DOS_OPEN_WRITE_TRUNCPKc);
int wrap_open_write(const char*) QV_WRAP(_Z20DOS_OPEN_WRITE_TRUNCPKc);
int real_open_rw(const char*) QV_REAL(_Z24DOS_OPEN_READWRITE_TRUNCPKc);
int wrap_open_rw(const char*) QV_WRAP(_Z24DOS_OPEN_READWRITE_TRUNCPKc);

int16_t wrap_box_horizontal(int16_t left, int16_t row, int16_t right, const char* const* choices,
                            int16_t n, int16_t start, const char* hotkeys)
{
    if (qvfuzz::in_run) {
        const int t = TEXT_STACK_DEPTH(), c = CURSOR_STACK_DEPTH(), w = WINDOW_STACK_DEPTH();
        if (t != 0 || c != 0 || w != 0)
            qvfuzz::finding("stacks not empty when the Options menu is drawn: "
                            "text %d, cursor %d, window %d", t, c, w);
    }
    return real_box_horizontal(left, row, right, choices, n, start, hotkeys);
}

int wrap_change_dir(const char* path)
{
    if (!qvfuzz::in_run)
        return real_change_dir(path);
    std::error_code ec;
    const fs::path before = fs::current_path(ec);
    const int result = real_change_dir(path);
    if (result != 0)
        return result;
    const std::string now = fs::canonical(fs::current_path(ec), ec).string();
    const std::string root = fs::canonical(qvfuzz::run_dir, ec).string();
    if (now.compare(0, root.size(), root) != 0 ||
        (now.size() > root.size() && now[root.size()] != '/')) {
        fs::current_path(before, ec);   // the harness keeps the program inside its sandbox
        return -1;
    }
    return 0;
}

int wrap_delete_file(const char* name)
{
    qvfuzz::check_plain("DELETE_FILE", name);
    return real_delete_file(name);
}

int wrap_rename(const char* from, const char* to)
{
    qvfuzz::check_plain("DOS_RENAME", from);
    qvfuzz::check_plain("DOS_RENAME", to);
    return real_rename(from, to);
}

SaveResult wrap_save_whole(const char* name, const void* data, size_t n)
{
    qvfuzz::check_plain("SAVE_WHOLE_FILE", name);
    return real_save_whole(name, data, n);
}

int wrap_open_write(const char* name)
{
    qvfuzz::check_plain("DOS_OPEN_WRITE_TRUNC", name);
    return real_open_write(name);
}

int wrap_open_rw(const char* name)
{
    qvfuzz::check_plain("DOS_OPEN_READWRITE_TRUNC", name);
    return real_open_rw(name);
}

// ---------------------------------------------------------------------------
// Every box, list and message is put up with a save and taken away with the
// matching restore: afterwards the whole screen, the window and the cursor
// must be exactly as they were before the save.

namespace {

struct Saved {
    int depth;          // stack depth before the save
    Grid grid;
    text_info info;
};
std::vector<Saved> saves;

// Taken before the save (which may draw the box's frame at once), kept when
// the save went onto the stack.
Saved before_save()
{
    Saved s{TEXT_STACK_DEPTH(), CONSOLE_GRID(), {}};
    GETTEXTINFO(&s.info);
    return s;
}

void note_save(const Saved& s)
{
    if (qvfuzz::in_run && TEXT_STACK_DEPTH() == s.depth + 1)
        saves.push_back(s);
}

void check_restore()
{
    if (!qvfuzz::in_run)
        return;
    const int depth = TEXT_STACK_DEPTH();
    while (!saves.empty() && saves.back().depth > depth)
        saves.pop_back();
    if (saves.empty() || saves.back().depth != depth)
        return;
    const Saved s = saves.back();
    saves.pop_back();
    const Grid& now = CONSOLE_GRID();
    for (size_t i = 0; i < now.size(); ++i)
        if (!(now[i] == s.grid[i]))
            qvfuzz::finding("screen not restored after a box: column %zu, row %zu holds %d/%02X, "
                            "was %d/%02X", i % 80 + 1, i / 80 + 1, now[i].ch, now[i].attr,
                            s.grid[i].ch, s.grid[i].attr);
    text_info t{};
    GETTEXTINFO(&t);
    if (t.winleft != s.info.winleft || t.wintop != s.info.wintop ||
        t.winright != s.info.winright || t.winbottom != s.info.winbottom)
        qvfuzz::finding("window not restored after a box: %d,%d-%d,%d, was %d,%d-%d,%d",
                        t.winleft, t.wintop, t.winright, t.winbottom, s.info.winleft,
                        s.info.wintop, s.info.winright, s.info.winbottom);
    if (t.curx != s.info.curx || t.cury != s.info.cury)
        qvfuzz::finding("cursor not restored after a box: %d,%d, was %d,%d", t.curx, t.cury,
                        s.info.curx, s.info.cury);
}

}  // namespace

namespace qvfuzz {
void forget_saves() { saves.clear(); }
}  // namespace qvfuzz

void real_save_text(int16_t, int16_t, int16_t, int16_t) QV_REAL(_Z9SAVE_TEXTssss);
void wrap_save_text(int16_t, int16_t, int16_t, int16_t) QV_WRAP(_Z9SAVE_TEXTssss);
void real_save_box(int16_t, int16_t, int16_t, int16_t) QV_REAL(_Z8SAVE_BOXssss);
void wrap_save_box(int16_t, int16_t, int16_t, int16_t) QV_WRAP(_Z8SAVE_BOXssss);
void real_save_box_window(int16_t, int16_t, int16_t, int16_t) QV_REAL(_Z15SAVE_BOX_WINDOWssss);
void wrap_save_box_window(int16_t, int16_t, int16_t, int16_t) QV_WRAP(_Z15SAVE_BOX_WINDOWssss);
void real_restore_text() QV_REAL(_Z12RESTORE_TEXTv);
void wrap_restore_text() QV_WRAP(_Z12RESTORE_TEXTv);
void real_restore_box() QV_REAL(_Z11RESTORE_BOXv);
void wrap_restore_box() QV_WRAP(_Z11RESTORE_BOXv);

void wrap_save_text(int16_t l, int16_t t, int16_t r, int16_t b)
{
    const Saved s = before_save();
    real_save_text(l, t, r, b);
    note_save(s);
}

void wrap_save_box(int16_t l, int16_t t, int16_t r, int16_t b)
{
    const Saved s = before_save();
    real_save_box(l, t, r, b);
    note_save(s);
}

void wrap_save_box_window(int16_t l, int16_t t, int16_t r, int16_t b)
{
    const Saved s = before_save();
    real_save_box_window(l, t, r, b);
    note_save(s);
}

void wrap_restore_text()
{
    real_restore_text();
    check_restore();
}

void wrap_restore_box()
{
    real_restore_box();
    check_restore();
}
