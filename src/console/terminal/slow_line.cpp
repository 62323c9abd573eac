#include "console/terminal/slow_line.h"

#include <algorithm>

namespace qv {

namespace {

// The longest time an answer is expected to take beyond the wait itself,
// whatever the measured speed says.
constexpr int64_t MAX_DUE_MS = 60000;

} // namespace

void SlowLine::set_rate(long bytes_per_second, int64_t now_ms)
{
    if (bytes_per_second < 0)
        bytes_per_second = 0;
    if (bytes_per_second == rate_)
        return;
    drain(now_ms);
    rate_ = bytes_per_second;
    if (rate_ == 0)
        estimate_ = 0;
}

void SlowLine::sent(size_t bytes, int64_t now_ms)
{
    drain(now_ms);
    if (rate_ > 0)
        estimate_ += static_cast<double>(bytes);
}

size_t SlowLine::behind(size_t queued, int64_t now_ms)
{
    drain(now_ms);
    // Rounded to the nearest byte, a half up (the estimate is never
    // negative). Done here rather than by lround, the program's one call
    // into the maths library: without it that library is not loaded at all.
    size_t estimated = static_cast<size_t>(estimate_);
    if (estimate_ - static_cast<double>(estimated) >= 0.5)
        ++estimated;
    return queued > estimated ? queued : estimated;
}

int SlowLine::wait_ms(size_t queued, int64_t now_ms)
{
    const size_t bytes = behind(queued, now_ms);
    if (bytes == 0)
        return -1;
    if (rate_ <= 0)
        return 10; // a queue that the driver reports, at a speed not known
    const int64_t ms = static_cast<int64_t>(bytes) * 1000 / rate_ + 1;
    return ms > 200 ? 200 : static_cast<int>(ms);
}

size_t SlowLine::slice_bytes() const
{
    if (rate_ <= 0)
        return 0;
    return std::max(static_cast<size_t>(rate_) * SLICE_MS / 1000, MIN_SLICE);
}

bool SlowLine::has_room(size_t queued, int64_t now_ms)
{
    return room_wait_ms(queued, now_ms) < 0;
}

int SlowLine::room_wait_ms(size_t queued, int64_t now_ms)
{
    const size_t bytes = behind(queued, now_ms);
    const size_t slack = rate_ > 0 ? static_cast<size_t>(rate_) * SLACK_MS / 1000 : 0;
    if (bytes <= slack)
        return -1;
    if (rate_ <= 0)
        return 10; // a queue that the driver reports, at a speed not known
    // Rounded up: woken before, the line would not have room yet.
    const int64_t ms =
        (static_cast<int64_t>(bytes - slack) * 1000 + rate_ - 1) / static_cast<int64_t>(rate_);
    return ms > 200 ? 200 : static_cast<int>(std::max<int64_t>(ms, 1));
}

void SlowLine::shown_through(size_t after, int64_t now_ms)
{
    drain(now_ms);
    estimate_ = std::min(estimate_, static_cast<double>(after));
}

void SlowLine::drain(int64_t now_ms)
{
    if (rate_ > 0 && now_ms > at_ms_)
        estimate_ -= static_cast<double>(now_ms - at_ms_) * static_cast<double>(rate_) / 1000.0;
    if (estimate_ < 0)
        estimate_ = 0;
    at_ms_ = now_ms;
}

void AnswerPacing::begin()
{
    if (possible_ && !given_up_)
        mode_ = Mode::Probing;
}

bool AnswerPacing::wants_request(bool clocked) const
{
    return (mode_ == Mode::Probing || mode_ == Mode::On) && !awaiting_ && !clocked;
}

void AnswerPacing::requested(size_t bytes, bool counted, int64_t now_ms)
{
    awaiting_ = true;
    asked_ms_ = now_ms;
    bytes_ = bytes;
    counted_ = counted;
    // The time the line needs for the update by its measured speed; without
    // a count of the bytes, a few times what the first whole screen took.
    int64_t due = 0;
    if (counted && measured_rate_ > 0)
        due = static_cast<int64_t>(bytes) * 1000 / measured_rate_;
    else if (!counted)
        due = UNCOUNTED_DUE_FACTOR * first_answer_ms_;
    due = std::min(due, MAX_DUE_MS);
    deadline_ms_ = now_ms + due + ANSWER_WAIT_MS;
    overdue_ms_ = now_ms + due + due / 8 + OVERDUE_MS;
}

bool AnswerPacing::answered(int64_t now_ms)
{
    tick(now_ms); // an answer that comes too late is no answer
    if (!awaiting_)
        return false;
    awaiting_ = false;
    const int64_t took = std::max<int64_t>(now_ms - asked_ms_, 1);
    if (counted_ && bytes_ > 0) {
        const long sample =
            static_cast<long>(std::max<int64_t>(static_cast<int64_t>(bytes_) * 1000 / took, 1));
        // The first measure is taken as it is; a later one only where its
        // bytes are enough for the answer's own way back not to count, and
        // half of it, so that one odd answer does not throw the clock off.
        if (mode_ == Mode::Probing || measured_rate_ == 0)
            measured_rate_ = sample;
        else if (bytes_ >= MIN_SAMPLE_BYTES)
            measured_rate_ = (measured_rate_ + sample) / 2;
    }
    if (mode_ != Mode::Probing)
        return true;
    first_answer_ms_ = took;
    const bool fast = took <= FAST_ANSWER_MS || (counted_ && static_cast<int64_t>(bytes_) * 1000 >=
                                                                 FAST_BYTES_PER_SECOND * took);
    mode_ = fast ? Mode::Fast : Mode::On;
    return true;
}

void AnswerPacing::tick(int64_t now_ms)
{
    if (!awaiting_ || now_ms < deadline_ms_)
        return;
    awaiting_ = false;
    given_up_ = true;
    mode_ = Mode::Off;
}

int AnswerPacing::wait_ms(int64_t now_ms) const
{
    if (!awaiting_)
        return -1;
    const int64_t left = deadline_ms_ - now_ms;
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, ANSWER_WAIT_MS + MAX_DUE_MS));
}

} // namespace qv
