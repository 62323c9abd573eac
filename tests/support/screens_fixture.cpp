/*
 * Turns saved screen grids into text and runs the fixtures that collect them. Both fixtures set up
 * their base, install a probe that appends a grid to snapshots for each burst, then swap OPTIONS
 * for a default set; teardown undoes these steps in reverse. The snapshot functions read the grids
 * row by row.
 */
#include "support/screens_fixture.h"

#include "console/cp437.h"
#include "quorvex/model/configuration.h"
#include "quorvex/base/options.h"

namespace qv {

std::string snapshot_row(const Grid& g, int y, int x1, int x2)
{
    std::string out;
    // Both ends are included. A cell may add several bytes, so an offset in the result is not a
    // column.
    for (int x = x1; x <= x2; ++x)
        out += cp437_utf8(at(g, x, y).ch);
    return out;
}

std::string snapshot_dump(const Grid& g)
{
    std::string out;
    for (int y = 1; y <= SCREEN_ROWS; ++y)
        out += snapshot_row(g, y) + "\n";
    return out;
}

bool snapshot_contains(const Grid& g, const std::string& text)
{
    // Rows are searched one at a time, so text running over a row's end is not found.
    for (int y = 1; y <= SCREEN_ROWS; ++y)
        if (snapshot_row(g, y).find(text) != std::string::npos)
            return true;
    return false;
}

namespace {
OptionSet saved_options;
}

void ScreensTest::SetUp()
{
    ConsoleTest::SetUp();
    probe.on_each_burst([this](size_t) { snapshots.push_back(probe.last_presented()); });
    probe.install();
    saved_options = OPTIONS;
    OPTIONS = OptionSet{};
}

void ScreensTest::TearDown()
{
    OPTIONS = saved_options;
    probe.uninstall();
    ConsoleTest::TearDown();
}

void ScreensDirTest::SetUp()
{
    ConsoleDirTest::SetUp();
    probe.on_each_burst([this](size_t) { snapshots.push_back(probe.last_presented()); });
    probe.install();
    saved_options = OPTIONS;
    OPTIONS = OptionSet{};
}

void ScreensDirTest::TearDown()
{
    OPTIONS = saved_options;
    probe.uninstall();
    ConsoleDirTest::TearDown();
}

} // namespace qv
