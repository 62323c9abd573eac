// How the terminal layer keeps a slow line from filling up with pictures:
// where the line's speed is known, a changed picture goes out in slices of
// a few milliseconds of the line's time, the next one each time the line
// has nearly caught up, so that a newer picture replaces what is left of
// the older one instead of waiting behind it; where it is not known, the
// newest picture is held while the line is behind (each later one
// replacing it) and goes out whole once the line has caught up. Two things
// tell how far the line is behind:
//
// - SlowLine: the line's own speed, where it is set below 38400 baud (a
//   serial console, or the speed a terminal server sets), and the driver's
//   output queue. The speed is read again before every update, so a change
//   made while the program runs (stty) counts from the next update on.
// - AnswerPacing: on a line whose speed nobody tells (a pseudo-terminal
//   behind ssh or a terminal server says 38400 whatever the link carries),
//   the terminal's own answer. After an update it is asked for the cursor
//   position; its answer comes back only once everything before the request
//   has been shown. Once the line is measured slow, its measured speed runs
//   the clock (where the writer's bytes are counted) and each answer
//   corrects the clock: at most what was written after the request can
//   still be on its way. Where the bytes are not counted, the next picture
//   is held until the answer.
//
// Both take the time as an input (milliseconds on a monotonic clock) and read
// no clock or terminal themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// The bytes on their way by the clock, at the line's speed.
class SlowLine {
public:
    // The line's speed in bytes a second, 0 where it is not known (38400
    // baud and above, the nominal figure of pseudo-terminals and consoles).
    // What the old speed says is still on its way stays counted; at an
    // unknown speed nothing can be.
    void set_rate(long bytes_per_second, int64_t now_ms);
    long rate() const { return rate_; }
    // An update of `bytes` went out at now_ms.
    void sent(size_t bytes, int64_t now_ms);
    // Bytes still on their way: the driver's output queue (`queued`) or what
    // the speed cannot have carried yet, the larger of the two.
    size_t behind(size_t queued, int64_t now_ms);
    // Milliseconds until the line has caught up (-1: it has), at most 200 so
    // that a queue the driver reports is looked at again soon.
    int wait_ms(size_t queued, int64_t now_ms);

    // A slice: the bytes the line carries in SLICE_MS, at least MIN_SLICE
    // (0 at an unknown speed: nothing is sliced).
    static constexpr int SLICE_MS = 10;
    static constexpr size_t MIN_SLICE = 8;
    size_t slice_bytes() const;
    // Has the line nearly caught up, so that the next slice may go? Nearly:
    // what it carries in SLACK_MS is left, so that it does not stand idle
    // while the program wakes up to send more.
    static constexpr int SLACK_MS = 3;
    bool has_room(size_t queued, int64_t now_ms);
    // Milliseconds until it has (-1: it has), at most 200 as above.
    int room_wait_ms(size_t queued, int64_t now_ms);
    // Everything but the last `after` bytes sent has been shown (the
    // terminal has answered a request sent that many bytes ago).
    void shown_through(size_t after, int64_t now_ms);

private:
    void drain(int64_t now_ms);
    long rate_ = 0;
    double estimate_ = 0;
    int64_t at_ms_ = 0;
};

// Pacing by the terminal's answer to a cursor position request.
//
// After a whole screen (at the start and after a stop) one request measures
// the line, holding nothing meanwhile. A terminal that answers it at least as
// fast as a 38400-baud line carries what went before it (within 100 ms when
// the bytes are not counted, as with the ncurses writer) is fast: nothing is
// asked again until the next whole screen. A slower one is paced from then
// on: a request follows every completed picture while none is awaited. Where
// the bytes are counted, the measured speed (the bytes on their way at the
// request over the time to its answer; later answers of enough bytes are
// averaged in) runs the clock, and pictures are held for an answer only
// once it is overdue (the clock says the line has carried the request, and
// OVERDUE_MS and an eighth more have passed); where they are not, pictures
// are held while an answer is awaited. A terminal that leaves a request unanswered for 5 s
// beyond the time its measured speed needs for the update before it (where
// the bytes are not counted, 4 times what the first whole screen took) is
// one that does not answer: pacing is off for the rest of the run.
class AnswerPacing {
public:
    static constexpr int ANSWER_WAIT_MS = 5000;
    static constexpr long FAST_BYTES_PER_SECOND = 3840;
    static constexpr int FAST_ANSWER_MS = 100;
    static constexpr int64_t UNCOUNTED_DUE_FACTOR = 4;
    static constexpr int OVERDUE_MS = 20;
    static constexpr size_t MIN_SAMPLE_BYTES = 64;

    enum class Mode {
        Off,     // never asked (turned off, no request known, or no answer)
        Fast,    // measured fast: not asked until the next whole screen
        Probing, // the next update's request measures the line
        On,      // every update asks, pictures wait for the answer
    };

    AnswerPacing() = default;
    // possible: the terminal can be asked and pacing is not turned off.
    explicit AnswerPacing(bool possible) : possible_(possible) {}

    // A whole screen is about to go out: the line is measured anew.
    void begin();
    // Does the update just written get a request after it? Not while one is
    // awaited, nor on a line the clock paces (clocked: its speed is known
    // and the writer's bytes are counted).
    bool wants_request(bool clocked) const;
    // A request went out at now_ms with `bytes` before it on their way (the
    // update just written, after a whole screen; the clock's count on a
    // paced line); counted: whether the writer counts its bytes at all.
    void requested(size_t bytes, bool counted, int64_t now_ms);
    // An answer came at now_ms; whether it was one awaited. One that comes
    // after the wait is over (given up or not yet) changes nothing.
    bool answered(int64_t now_ms);
    // Gives up an answer that is overdue (pacing off for good).
    void tick(int64_t now_ms);

    // Is the next picture to be held until the answer comes?
    // (Where the bytes are not counted.)
    bool holding() const { return awaiting_ && mode_ == Mode::On; }
    // Where they are: is the awaited answer overdue by the measured speed?
    bool overdue(int64_t now_ms) const
    {
        return awaiting_ && mode_ == Mode::On && counted_ && now_ms >= overdue_ms_;
    }
    bool awaiting() const { return awaiting_; }
    // Milliseconds until an awaited answer is given up (-1: none awaited).
    int wait_ms(int64_t now_ms) const;
    Mode mode() const { return mode_; }
    // The line's speed as the last counted answer measured it (bytes a
    // second, 0 before any).
    long measured_rate() const { return measured_rate_; }

private:
    bool possible_ = false;
    bool given_up_ = false;
    Mode mode_ = Mode::Off;
    bool awaiting_ = false;
    int64_t asked_ms_ = 0;
    int64_t deadline_ms_ = 0;
    int64_t overdue_ms_ = 0;
    size_t bytes_ = 0;
    bool counted_ = false;
    long measured_rate_ = 0;
    int64_t first_answer_ms_ = 0; // what the first request's answer took
};

} // namespace qv
