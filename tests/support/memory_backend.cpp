/*
 * Plays a keyboard script to the console and records what the console shows. Bursts wait in a
 * queue, and fetch() hands over the front one when the program blocks for a key or the console has
 * reported the keyboard empty since the last delivery. Around each delivery it records the screen
 * and runs the test's callbacks. The cell and text readers look at the live console grid, not at a
 * recorded picture.
 */
#include "support/memory_backend.h"
#include "support/program_state.h"

#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/cp437.h"

namespace qv {

MemoryBackend::MemoryBackend() = default;

MemoryBackend::~MemoryBackend()
{
    uninstall();
}

void MemoryBackend::install()
{
    console_set_backend(this);
    console_reset();
}

void MemoryBackend::uninstall()
{
    // A backend installed since then is left in place, and a second call does nothing.
    if (console_backend() == this)
        console_set_backend(nullptr);
}

void MemoryBackend::burst(std::initializer_list<ScriptKey> keys)
{
    bursts_.emplace_back(keys);
}

void MemoryBackend::burst(const std::vector<ScriptKey>& keys)
{
    bursts_.push_back(keys);
}

void MemoryBackend::type(const std::string& text)
{
    // Each byte is a key press of its own, so a two-byte UTF-8 character becomes two bursts.
    for (unsigned char c : text)
        key(c);
}

size_t MemoryBackend::bursts_left() const
{
    return bursts_.size();
}

bool MemoryBackend::script_done() const
{
    return bursts_.empty();
}

void MemoryBackend::on_exhausted(std::function<void()> handler)
{
    exhausted_handler_ = std::move(handler);
}

void MemoryBackend::on_burst(size_t n, std::function<void()> action)
{
    burst_actions_.emplace_back(n, std::move(action));
}

void MemoryBackend::on_each_burst(std::function<void(size_t n)> watcher)
{
    burst_watcher_ = std::move(watcher);
}

void MemoryBackend::on_fatal_message(std::function<void(const char*)> handler)
{
    fatal_message_handler_ = std::move(handler);
}

Cell MemoryBackend::cell(int x, int y) const
{
    if (x < 1 || x > SCREEN_COLS || y < 1 || y > SCREEN_ROWS)
        return Cell{0, 0};
    // Rows follow one another in the grid: with 80 columns, (1, 1) is index 0 and (3, 2) is 80 + 2
    // = 82.
    return console_grid()[static_cast<size_t>((y - 1) * SCREEN_COLS + (x - 1))];
}

std::string MemoryBackend::row_text(int y, int x1, int x2) const
{
    std::string out;
    for (int x = x1; x <= x2; ++x)
        out += cp437_utf8(cell(x, y).ch);
    return out;
}

std::string MemoryBackend::row_text(int y) const
{
    return row_text(y, 1, SCREEN_COLS);
}

std::string MemoryBackend::dump() const
{
    std::string out;
    for (int y = 1; y <= SCREEN_ROWS; ++y) {
        out += row_text(y);
        out += '\n';
    }
    return out;
}

std::string MemoryBackend::dump_attrs() const
{
    std::string out;
    char hex[4];
    for (int y = 1; y <= SCREEN_ROWS; ++y) {
        for (int x = 1; x <= SCREEN_COLS; ++x) {
            std::snprintf(hex, sizeof hex, "%02X", cell(x, y).attr);
            out += hex;
        }
        out += '\n';
    }
    return out;
}

int MemoryBackend::cursor_x() const
{
    TextInfo ti;
    GETTEXTINFO(&ti);
    // WHEREX() counts from 1 inside the window, and so does winleft on the screen: a window
    // starting at column 10 with the cursor in its column 3 gives 12.
    return ti.winleft + WHEREX() - 1;
}

int MemoryBackend::cursor_y() const
{
    TextInfo ti;
    GETTEXTINFO(&ti);
    return ti.wintop + WHEREY() - 1;
}

void MemoryBackend::present(const Grid& grid, int, int)
{
    ++presents_;
    last_presented_ = grid;
}

void MemoryBackend::fetch(KeyQueue& keys, bool wait)
{
    // A new burst arrives only once the program has found the keyboard empty
    // (or is blocked waiting in GETCH).
    if (!wait && !reported_empty_)
        return;
    if (bursts_.empty()) {
        exhausted();
        return;
    }
    ++presents_;
    // Copied from the live grid, so it also holds what the program has drawn since the last
    // present().
    last_presented_ = console_grid();
    if (keep_burst_screens_) {
        burst_screens_.push_back(last_presented_);
        burst_cursors_.emplace_back(cursor_x(), cursor_y());
    }
    // n is the count before this burst, while bursts_delivered() already includes it when the
    // callbacks run.
    const size_t n = delivered_++;
    if (burst_watcher_)
        burst_watcher_(n);
    // An action may schedule others; each runs once.
    for (size_t i = 0; i < burst_actions_.size(); ++i)
        if (burst_actions_[i].first == n && burst_actions_[i].second) {
            // Moved out before the call, because an action that calls on_burst() may reallocate
            // the vector holding it.
            auto action = std::move(burst_actions_[i].second);
            burst_actions_[i].second = nullptr;
            action();
        }
    keys.insert(keys.end(), bursts_.front().begin(), bursts_.front().end());
    bursts_.pop_front();
    // Until reported_empty() is called again, a fetch that does not wait gets nothing, which keeps
    // two bursts from merging.
    reported_empty_ = false;
}

void MemoryBackend::fatal_wait(KeyQueue& keys)
{
    // Passing true skips the empty-keyboard condition, so a fatal report takes the next burst at
    // once.
    if (!bursts_.empty())
        fetch(keys, true);
    else if (fatal_wait_runs_out_)
        exhausted();
}

void MemoryBackend::reported_empty()
{
    reported_empty_ = true;
}

void MemoryBackend::bell()
{
    ++bells_;
}

void MemoryBackend::delay(unsigned milliseconds)
{
    delayed_ms_ += milliseconds;
}

void MemoryBackend::fatal_message(const char* message)
{
    fatal_messages_.emplace_back(message);
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    if (fatal_message_handler_)
        fatal_message_handler_(message);
}

void MemoryBackend::exhausted()
{
    // A handler that returns falls through to the dump and the abort.
    if (exhausted_handler_) {
        exhausted_handler_();
    }
    std::fputs("keyboard script ran out; the screen was:\n", stderr);
    std::fputs(dump().c_str(), stderr);
    std::fflush(stderr);
    std::abort();
}

} // namespace qv
