// The in-memory console backend: scripted keystrokes grouped in bursts, and the
// grid read back by tests. The keys of a burst arrive together; the next burst
// arrives only after the program has once found the keyboard empty, so a burst
// looks like keys pressed while the program waited.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "console/console_backend.h"

namespace qv {

// One keystroke of a script.
using ScriptKey = KeyPress;

class MemoryBackend : public ConsoleBackend {
public:
    MemoryBackend();
    ~MemoryBackend() override;

    // Install as the console's backend (and reset the console) / uninstall.
    void install();
    void uninstall();

    // Script building. burst() adds one burst; type() adds one burst per
    // character of text ("abc" is three separate key presses).
    void burst(std::initializer_list<ScriptKey> keys);
    void burst(const std::vector<ScriptKey>& keys);
    void key(uint8_t c) { burst({ScriptKey::ch(c)}); }
    void ext(uint8_t scan) { burst({ScriptKey::ext(scan)}); }
    // Mouse events at a cell (screen column x, row y), each one burst.
    void click(int x, int y) { burst({ScriptKey::mouse_at(MouseAction::Click, x, y)}); }
    void double_click(int x, int y) { burst({ScriptKey::mouse_at(MouseAction::Click, x, y, 2)}); }
    void wheel_up(int x, int y) { burst({ScriptKey::mouse_at(MouseAction::WheelUp, x, y)}); }
    void wheel_down(int x, int y) { burst({ScriptKey::mouse_at(MouseAction::WheelDown, x, y)}); }
    void type(const std::string& text);
    size_t bursts_left() const;
    bool script_done() const;

    // What happens when the program wants a key and the script is used up.
    // The default writes "keyboard script ran out", the screen dump to stderr
    // and aborts; a harness may install its own (it must not return).
    void on_exhausted(std::function<void()> handler);
    // The wait of a fatal report with the script used up counts as the script
    // running out too (by default such a report goes on without its key).
    void fatal_wait_runs_out(bool on = true) { fatal_wait_runs_out_ = on; }

    // Bursts are numbered from 0 in the order they reach the program. When
    // burst n is handed over, first the screen of that moment is recorded
    // (presents, last_presented, burst_screens), then the watcher of
    // on_each_burst sees it, then the actions given to on_burst for n run,
    // and only then do its keys arrive: so an action can change a file, or
    // the screen, behind the program's back while it waits for the user.
    void on_burst(size_t n, std::function<void()> action);
    void on_each_burst(std::function<void(size_t n)> watcher);
    size_t bursts_delivered() const { return delivered_; }
    // Called with the message of every fatal report once it is recorded.
    void on_fatal_message(std::function<void(const char*)> handler);

    // Reading the screen (1-based screen coordinates).
    Cell cell(int x, int y) const;
    uint8_t ch(int x, int y) const { return cell(x, y).ch; }
    uint8_t attr(int x, int y) const { return cell(x, y).attr; }
    std::string row_text(int y) const; // 80 characters, UTF-8 for CP437
    std::string row_text(int y, int x1, int x2) const;
    std::string dump() const;       // 25 lines of row_text
    std::string dump_attrs() const; // 25 lines of 80 hex digit pairs
    // The cursor as last placed (screen coordinates).
    int cursor_x() const;
    int cursor_y() const;

    // The screen as it stood each time a burst was handed to the program
    // (kept only after keep_burst_screens(); off by default to save memory).
    void keep_burst_screens(bool on = true) { keep_burst_screens_ = on; }
    const std::vector<Grid>& burst_screens() const { return burst_screens_; }
    // The cursor (screen column, row) at those moments.
    const std::vector<std::pair<int, int>>& burst_cursors() const { return burst_cursors_; }

    // Counters kept for tests.
    int presents() const { return presents_; }
    const Grid& last_presented() const { return last_presented_; }
    int bells() const { return bells_; }
    unsigned delayed_ms() const { return delayed_ms_; }
    const std::vector<std::string>& fatal_messages() const { return fatal_messages_; }

    // ConsoleBackend
    void present(const Grid& grid, int cursor_x, int cursor_y) override;
    void fetch(KeyQueue& keys, bool wait) override;
    void fatal_wait(KeyQueue& keys) override;
    void reported_empty() override;
    void bell() override;
    void delay(unsigned milliseconds) override;
    void fatal_message(const char* message) override;

private:
    void exhausted();
    std::deque<std::vector<ScriptKey>> bursts_;
    bool reported_empty_ = true;
    std::function<void()> exhausted_handler_;
    bool fatal_wait_runs_out_ = false;
    size_t delivered_ = 0;
    std::vector<std::pair<size_t, std::function<void()>>> burst_actions_;
    std::function<void(size_t)> burst_watcher_;
    std::function<void(const char*)> fatal_message_handler_;
    int presents_ = 0;
    Grid last_presented_{};
    int bells_ = 0;
    unsigned delayed_ms_ = 0;
    std::vector<std::string> fatal_messages_;
    bool keep_burst_screens_ = false;
    std::vector<Grid> burst_screens_;
    std::vector<std::pair<int, int>> burst_cursors_;
};

} // namespace qv
