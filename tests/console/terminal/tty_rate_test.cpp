// The line's rate as the terminal layer counts it: a character on a serial
// line takes ten bits (a start bit, eight data bits, a stop bit), so a line
// of n baud carries n / 10 characters a second; from 38400 baud on (and on
// speeds the table does not know) the line counts as fast (0: not paced).
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "console/terminal/tty.h"

using namespace qv;

namespace {

// tty_output_rate() with the output on a pseudo-terminal set to speed.
long rate_at(speed_t speed)
{
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return -1;
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfsetospeed(&t, speed);
    ::cfsetispeed(&t, speed);
    ::tcsetattr(slave, TCSANOW, &t);
    std::fflush(stdout);
    const int saved = ::dup(1);
    ::dup2(slave, 1);
    const long rate = tty_output_rate();
    ::dup2(saved, 1);
    ::close(saved);
    ::close(slave);
    ::close(master);
    return rate;
}

TEST(TtyRate, TenBitsACharacter)
{
    const struct {
        speed_t speed;
        long chars_per_second;
    } cases[] = {{B300, 30},     {B1200, 120}, {B2400, 240}, {B9600, 960},
                 {B19200, 1920}, {B38400, 0},  {B115200, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(rate_at(c.speed), c.chars_per_second) << "speed constant " << c.speed;
}

} // namespace
