// The two measures of a slow line, with the time as an input: the clock at
// the line's speed (and a speed changed on the way), and the pacing by the
// terminal's answer: measuring the line, holding while an answer is awaited,
// giving up a terminal that does not answer. The figures are worked out by
// hand from the speeds and times given.
#include <gtest/gtest.h>

#include "console/terminal/slow_line.h"

using namespace qv;

namespace {

TEST(SlowLine, CountsWhatTheSpeedCannotHaveCarriedYet)
{
    SlowLine line;
    line.set_rate(960, 0);
    line.sent(96, 0);
    EXPECT_EQ(line.behind(0, 0), 96u);
    EXPECT_EQ(line.wait_ms(0, 0), 101); // 96 bytes at 960 a second, and 1
    EXPECT_EQ(line.behind(0, 50), 48u);
    EXPECT_EQ(line.behind(0, 100), 0u);
    EXPECT_EQ(line.wait_ms(0, 100), -1);
    // The driver's queue counts where it is the larger.
    EXPECT_EQ(line.behind(30, 100), 30u);
    EXPECT_EQ(line.wait_ms(30, 100), 32); // 30 bytes at 960 a second, and 1
}

TEST(SlowLine, CountsToTheNearestByteAHalfUp)
{
    SlowLine line;
    line.set_rate(250, 0); // a quarter of a byte a millisecond
    line.sent(2, 0);
    EXPECT_EQ(line.behind(0, 2), 2u); // 1.5 bytes left: a half counts as a byte
    EXPECT_EQ(line.behind(0, 3), 1u); // 1.25
    EXPECT_EQ(line.behind(0, 6), 1u); // 0.5
    EXPECT_EQ(line.behind(0, 7), 0u); // 0.25
}

TEST(SlowLine, ASpeedChangedOnTheWayCountsFromThenOn)
{
    SlowLine line;
    // At an unknown speed nothing is counted...
    line.set_rate(0, 0);
    line.sent(500, 0);
    EXPECT_EQ(line.behind(0, 0), 0u);
    // ... and the speed set later counts from the next update on.
    line.set_rate(960, 1000);
    EXPECT_EQ(line.rate(), 960);
    EXPECT_EQ(line.behind(0, 1000), 0u);
    line.sent(96, 1000);
    EXPECT_EQ(line.behind(0, 1000), 96u);
    // 25 ms at 960 a second carry 24 bytes; the rest at twice the speed.
    line.set_rate(1920, 1025);
    EXPECT_EQ(line.behind(0, 1025), 72u);
    EXPECT_EQ(line.behind(0, 1050), 24u);
    // Read again unchanged, the speed changes nothing.
    line.set_rate(1920, 1050);
    EXPECT_EQ(line.behind(0, 1050), 24u);
    // Back to an unknown speed: nothing can be counted.
    line.set_rate(0, 1051);
    EXPECT_EQ(line.behind(0, 1051), 0u);
}

TEST(SlowLine, SlicesAndRoomForTheNext)
{
    SlowLine line;
    EXPECT_EQ(line.slice_bytes(), 0u); // an unknown speed: nothing is sliced
    line.set_rate(5, 0);
    EXPECT_EQ(line.slice_bytes(), 8u); // 10 ms carry nothing: the least slice
    line.set_rate(960, 0);
    EXPECT_EQ(line.slice_bytes(), 9u); // 9.6 bytes in 10 ms
    line.set_rate(38400 / 10 * 10, 0);
    EXPECT_EQ(line.slice_bytes(), 384u);
    line.set_rate(960, 0);
    // Room again once what 3 ms carry (2 bytes) is left.
    EXPECT_TRUE(line.has_room(0, 0));
    EXPECT_EQ(line.room_wait_ms(0, 0), -1);
    line.sent(11, 0);
    EXPECT_FALSE(line.has_room(0, 0));
    EXPECT_EQ(line.room_wait_ms(0, 0), 10); // 9 bytes at 960 a second: 9.4 ms
    EXPECT_EQ(line.room_wait_ms(0, 5), 5);  // 6 left (6.2), 4 to go: 4.2 ms
    EXPECT_TRUE(line.has_room(0, 10));      // 1.4 left
    // A queue that the driver reports counts where it is the larger.
    EXPECT_FALSE(line.has_room(12, 10));
    EXPECT_EQ(line.room_wait_ms(12, 10), 11); // 10 bytes: 10.4 ms
    // At an unknown speed, room only when the queue is empty.
    SlowLine unknown;
    EXPECT_TRUE(unknown.has_room(0, 0));
    EXPECT_FALSE(unknown.has_room(1, 0));
    EXPECT_EQ(unknown.room_wait_ms(1, 0), 10);
}

TEST(SlowLine, AnAnswerLimitsWhatCanStillBeOnItsWay)
{
    SlowLine line;
    line.set_rate(960, 0);
    line.sent(100, 0);
    EXPECT_EQ(line.behind(0, 10), 90u); // 9.6 carried
    // The answer to a request sent 20 bytes ago: at most those are left.
    line.shown_through(20, 10);
    EXPECT_EQ(line.behind(0, 10), 20u);
    EXPECT_EQ(line.behind(0, 20), 10u); // and they drain as before
    // An answer never adds to what the clock counts.
    line.shown_through(50, 20);
    EXPECT_EQ(line.behind(0, 20), 10u);
    line.shown_through(0, 20);
    EXPECT_EQ(line.behind(0, 20), 0u);
}

TEST(AnswerPacing, OffWhereTheTerminalCannotBeAsked)
{
    AnswerPacing p(false);
    p.begin();
    EXPECT_EQ(p.mode(), AnswerPacing::Mode::Off);
    EXPECT_FALSE(p.wants_request(false));
    EXPECT_FALSE(p.holding());
}

// The first answer decides: bytes before the request, whether they were
// counted, when the answer came; the mode it leaves.
TEST(AnswerPacing, TheFirstAnswerMeasuresTheLine)
{
    using Mode = AnswerPacing::Mode;
    const struct {
        size_t bytes;
        bool counted;
        int64_t answer_ms;
        Mode mode;
    } cases[] = {
        {1600, true, 2, Mode::Fast},    // a local terminal
        {1600, true, 100, Mode::Fast},  // within 100 ms, whatever the bytes
        {1600, true, 416, Mode::Fast},  // 3846 bytes a second: a 38400-baud line
        {1600, true, 417, Mode::On},    // 3836 bytes a second
        {1600, true, 1700, Mode::On},   // 941 bytes a second
        {150, true, 101, Mode::On},     // 1485 bytes a second
        {0, false, 100, Mode::Fast},    // bytes not counted: the time alone
        {0, false, 101, Mode::On},      //
        {100000, false, 101, Mode::On}, // bytes not counted are not used
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, " << c.answer_ms << " ms");
        AnswerPacing p(true);
        p.begin();
        EXPECT_EQ(p.mode(), Mode::Probing);
        ASSERT_TRUE(p.wants_request(false));
        EXPECT_FALSE(p.wants_request(true)); // a speed known: the clock paces
        p.requested(c.bytes, c.counted, 1000);
        // The first request holds nothing, and no second one goes meanwhile.
        EXPECT_FALSE(p.holding());
        EXPECT_FALSE(p.wants_request(false));
        p.answered(1000 + c.answer_ms);
        EXPECT_EQ(p.mode(), c.mode);
        EXPECT_FALSE(p.awaiting());
        EXPECT_EQ(p.wants_request(false), c.mode == Mode::On);
        // A fast terminal is measured again after the next whole screen.
        p.begin();
        EXPECT_EQ(p.mode(), Mode::Probing);
    }
}

TEST(AnswerPacing, APacedLineHoldsUntilTheAnswer)
{
    AnswerPacing p(true);
    p.begin();
    p.requested(1600, true, 0);
    p.answered(1700);
    ASSERT_EQ(p.mode(), AnswerPacing::Mode::On);
    EXPECT_EQ(p.measured_rate(), 941); // 1600 bytes in 1.7 s
    EXPECT_FALSE(p.holding());
    EXPECT_EQ(p.wait_ms(1700), -1);
    p.requested(94, true, 2000);
    EXPECT_TRUE(p.holding());
    EXPECT_FALSE(p.wants_request(false));
    // Given up 5 s after the time 94 bytes take at 941 a second (99 ms).
    EXPECT_EQ(p.wait_ms(2000), 5099);
    p.answered(2150);
    EXPECT_FALSE(p.holding());
    // 94 bytes in 150 ms: 626 a second, averaged with the 941 before.
    EXPECT_EQ(p.measured_rate(), 783);
    EXPECT_TRUE(p.wants_request(false));
    // A speed that has become known: no more requests, the clock paces.
    EXPECT_FALSE(p.wants_request(true));
}

TEST(AnswerPacing, WithTheBytesCountedAnAnswerIsWaitedForOnlyOnceOverdue)
{
    AnswerPacing p(true);
    p.begin();
    p.requested(1600, true, 0);
    EXPECT_FALSE(p.overdue(100000)); // the first request holds nothing
    p.answered(1700);
    ASSERT_EQ(p.measured_rate(), 941);
    p.requested(94, true, 2000);
    // 94 bytes at 941 a second take 99 ms; an eighth of that (12) and 20
    // ms more, and the answer is overdue.
    EXPECT_FALSE(p.overdue(2130));
    EXPECT_TRUE(p.overdue(2131));
    // Answered: nothing is overdue. A measure of too few bytes (40 in 100
    // ms) leaves the speed as it was.
    p.answered(2150);
    EXPECT_FALSE(p.overdue(3000));
    ASSERT_EQ(p.measured_rate(), 783);
    p.requested(40, true, 3000);
    EXPECT_TRUE(p.answered(3100));
    EXPECT_EQ(p.measured_rate(), 783);
    // 1000 bytes in 2 s: 500 a second, averaged in.
    p.requested(1000, true, 4000);
    EXPECT_TRUE(p.answered(6000));
    EXPECT_EQ(p.measured_rate(), 641);
    // An answer nobody awaits is none.
    EXPECT_FALSE(p.answered(6001));
    // Where the bytes are not counted nothing is ever overdue: the picture
    // is held for the answer instead.
    AnswerPacing u(true);
    u.begin();
    u.requested(0, false, 0);
    u.answered(500);
    u.requested(0, false, 1000);
    EXPECT_FALSE(u.overdue(4000));
    EXPECT_TRUE(u.holding());
}

TEST(AnswerPacing, ATerminalThatDoesNotAnswerIsGivenUpForGood)
{
    // The first request: nothing was held meanwhile.
    {
        AnswerPacing p(true);
        p.begin();
        p.requested(1600, true, 0);
        p.tick(4999);
        EXPECT_TRUE(p.awaiting());
        EXPECT_EQ(p.wait_ms(4999), 1);
        p.tick(5000);
        EXPECT_FALSE(p.awaiting());
        EXPECT_EQ(p.mode(), AnswerPacing::Mode::Off);
        p.answered(6000); // late: changes nothing
        EXPECT_EQ(p.mode(), AnswerPacing::Mode::Off);
        p.begin();
        EXPECT_EQ(p.mode(), AnswerPacing::Mode::Off);
        EXPECT_FALSE(p.wants_request(false));
    }
    // An answer that comes after the wait is over, though nothing looked
    // at the time in between, is no answer either.
    {
        AnswerPacing p(true);
        p.begin();
        p.requested(1600, true, 0);
        p.answered(5000);
        EXPECT_EQ(p.mode(), AnswerPacing::Mode::Off);
        EXPECT_FALSE(p.wants_request(false));
    }
    // A paced line whose terminal falls silent: the held picture goes. The
    // bytes not counted, the wait is 5 s beyond 4 times the 500 ms the
    // first answer took.
    {
        AnswerPacing p(true);
        p.begin();
        p.requested(0, false, 0);
        p.answered(500);
        ASSERT_EQ(p.mode(), AnswerPacing::Mode::On);
        p.requested(0, false, 1000);
        EXPECT_TRUE(p.holding());
        EXPECT_EQ(p.wait_ms(1000), 7000);
        p.tick(7999);
        EXPECT_TRUE(p.holding());
        p.tick(8000);
        EXPECT_FALSE(p.holding());
        EXPECT_FALSE(p.wants_request(false));
    }
}

} // namespace
