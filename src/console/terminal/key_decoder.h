// Turns the bytes a terminal sends into the console's keystrokes: ordinary keys
// with their character, extended keys with their PC scan code.
//
// The decoder knows the escape sequences of the common terminal families by
// their grammar (ESC [ params final, ESC O final, the Linux console's ESC [ [ x)
// rather than by a list of strings, so that a sequence nobody recognises is
// still read to its end and dropped whole: it never turns into Esc followed by
// letters, which the program would take as hotkeys.
//
// Mouse reports follow the same grammar: the SGR form "ESC [ < b ; x ; y M"
// (or m for a release) and the older "ESC [ M" with three bytes. They become
// mouse events (a press of the left button, a notch of the wheel) at the
// terminal's cell, in the order they came among the keys; releases, other
// buttons and motion are dropped, and so is a report cut short or spoilt by
// a byte no report holds: it is read to its end and dropped whole.
//
// Answers the terminal gives to a request are not keys. The decoder takes a
// cursor position report ("ESC [ row ; col R", the answer to "ESC [ 6 n")
// only while it waits for one, because some terminals send the same bytes
// for F3 with modifiers (Ctrl-F3 is "ESC [ 1 ; 5 R" in xterm); one that
// comes while none is awaited, and that no key sends (a row above 1, or a
// column that is no modifier), is dropped.
//
// Time is an input: every call says when its bytes arrived (milliseconds on a
// monotonic clock), and advance() lets a lone Esc or an unfinished sequence run
// out. The decoder never reads a clock, so tests can drive it byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "console/console_backend.h"

namespace qv {

// The few places where terminals disagree on what a sequence means.
enum class TermFamily { Xterm, Screen, Linux, Rxvt, Putty };

// Family of a TERM value (null or empty gives Xterm, the most common case).
TermFamily term_family(const char* term);

// How long a lone Esc waits for a following byte: the ESCDELAY value in
// milliseconds when it is a number from 0 to 10000, otherwise 25.
int esc_delay_from_env(const char* value);

class KeyDecoder {
public:
    static constexpr int DEFAULT_ESC_DELAY_MS = 25;

    // utf8: the terminal sends UTF-8; otherwise bytes of 128 and above are read
    // as Latin-1. Either way a character that code page 437 has arrives as its
    // CP437 code and any other is dropped.
    explicit KeyDecoder(TermFamily family = TermFamily::Xterm,
                        int esc_delay_ms = DEFAULT_ESC_DELAY_MS, bool utf8 = true);

    // Decode bytes that arrived at now_ms, appending the finished keys.
    void feed(std::string_view bytes, int64_t now_ms, KeyQueue& keys);
    void feed(const uint8_t* bytes, size_t count, int64_t now_ms, KeyQueue& keys);

    // No byte arrived until now_ms: a lone Esc whose delay is over becomes the
    // Esc key; an unfinished sequence whose time is over is dropped.
    void advance(int64_t now_ms, KeyQueue& keys);

    // Milliseconds from now_ms until advance() has something to decide, 0 if it
    // is due already, -1 when nothing is pending.
    int wait_ms(int64_t now_ms) const;
    bool pending() const { return state_ != State::Ground; }
    // An Esc is waiting to learn whether a sequence or an Alt key follows:
    // whatever comes, at least one key will.
    bool esc_waiting() const { return state_ == State::Esc; }

    // Forget any partial input. The answers awaited are still awaited: they
    // may yet come.
    void reset();

    // A cursor position request has been sent: its answer is not a key.
    void expect_cursor_report() { ++reports_awaited_; }
    // Answers awaited and not yet come.
    int cursor_reports_awaited() const { return reports_awaited_; }
    // The answers that came since the last call.
    int take_cursor_reports()
    {
        const int n = reports_came_;
        reports_came_ = 0;
        return n;
    }

    // Teach the decoder a sequence the built-in grammar does not map (taken
    // from the terminal's description). Accepted only if it is one complete
    // escape sequence that would otherwise be dropped; returns whether it was.
    bool add_sequence(std::string_view bytes, uint8_t scan_code);

    int esc_delay_ms() const { return esc_delay_; }
    // Time an escape sequence, once begun, may take to complete.
    int sequence_timeout_ms() const { return seq_timeout_; }

    // Two presses of the left button on one cell within this time are a
    // double click.
    static constexpr int DOUBLE_CLICK_MS = 400;

private:
    // Mouse: the three bytes of an "ESC [ M" report.
    enum class State { Ground, Esc, Csi, Ss3, LinuxF, Mouse, Utf8 };

    void byte(uint8_t b, KeyQueue& keys);
    void ground(uint8_t b, KeyQueue& keys);
    void plain(uint8_t b, KeyQueue& keys);
    void alt_char(uint8_t b, KeyQueue& keys);
    void modified_char(uint8_t c, unsigned mods, KeyQueue& keys);
    void finish_csi(uint8_t final_byte, KeyQueue& keys);
    void finish_ss3(uint8_t final_byte, KeyQueue& keys);
    void code_point(uint32_t cp, KeyQueue& keys);
    void expire(KeyQueue& keys);
    void to_ground();
    bool custom(KeyQueue& keys);
    bool cursor_report(KeyQueue& keys);
    void sgr_mouse_byte(uint8_t b, KeyQueue& keys);
    void mouse_report(int button, int x, int y, bool release, KeyQueue& keys);

    TermFamily family_;
    int esc_delay_;
    int seq_timeout_;
    bool utf8_;

    State state_ = State::Ground;
    int64_t last_ms_ = 0;   // when the last byte of a pending input came
    bool alt_ = false;      // ESC ESC: the sequence that follows has Alt
    std::string seq_;       // bytes of the pending sequence, from ESC on
    std::string params_;    // its parameter and intermediate bytes
    bool overflow_ = false; // longer than any real key: read on, drop it
    int need_ = 0;          // bytes still to come (mouse report, UTF-8)
    uint32_t cp_ = 0;       // UTF-8 code point being assembled
    int64_t now_ms_ = 0;    // when the bytes being decoded came
    // The last press of the left button, for telling a double click.
    int64_t click_ms_ = 0;
    int click_x_ = -1, click_y_ = -1;
    bool click_was_double_ = false;
    std::map<std::string, uint8_t, std::less<>> custom_;
    int reports_awaited_ = 0;
    int reports_came_ = 0;
};

} // namespace qv
