// Which of the toolkit's fatal stack reports wait for a key: an overflow (and
// a refused block) leaves its message on the screen until a key is pressed,
// an underflow of the cursor or window stack ends the program at once. Every
// case ends with status 1 and its message.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "support/console_fixture.h"
#include "text_box/text_box.h"

using namespace qv;

namespace {

struct FatalCase {
    const char* label;
    void (*before)(); // brings the stacks to the edge
    void (*fault)();  // the call that fails
    const char* message;
    bool waits;
};

// Failure reports name the case, not the bytes of the record.
void PrintTo(const FatalCase& c, std::ostream* os)
{
    *os << c.label;
}

void nothing() {}
void nine_cursor_saves()
{
    for (int i = 0; i < 9; ++i)
        SAVE_CURSOR_POSITION();
}
void nine_window_saves()
{
    for (int i = 0; i < 9; ++i)
        SAVE_WINDOW();
}
void nine_cur_window_saves()
{
    for (int i = 0; i < 9; ++i)
        SAVE_CUR_WINDOW();
}
void nine_text_saves()
{
    for (int i = 0; i < 9; ++i)
        SAVE_TEXT(1, 1, 10, 10);
}

const FatalCase CASES[] = {
    {"tenth_save_cursor_position", nine_cursor_saves, [] { SAVE_CURSOR_POSITION(); },
     "Error:  Out of buffers (10) in function save_cursor_position.", true},
    {"tenth_save_window", nine_window_saves, [] { SAVE_WINDOW(); },
     "Error:  Out of buffers (10) in function save_window.", true},
    {"tenth_save_cur_window", nine_cur_window_saves, [] { SAVE_CUR_WINDOW(); },
     "Error:  Out of buffers (10) in function save_cursor_position.", true},
    {"tenth_save_text", nine_text_saves, [] { SAVE_TEXT(1, 1, 10, 10); },
     "Error:  Out of buffers (10) in function save_cursor_position.", true},
    {"save_text_of_no_cells", nothing, [] { SAVE_TEXT(10, 5, 9, 5); },
     "Error in malloc for function save_text: size of block <= 0", true},
    {"restore_text_with_nothing_saved", nothing, [] { RESTORE_TEXT(); },
     "Error in restore_text:  no more buffers to restore.", true},
    {"restore_cursor_position_with_nothing_saved", nothing, [] { RESTORE_CURSOR_POSITION(); },
     "Error in restore_cursor_position - no more buffers to restore.", false},
    {"restore_window_with_nothing_saved", nothing, [] { RESTORE_WINDOW(); },
     "Error in restore_window - no more buffers to restore.", false},
    {"restore_cur_window_with_nothing_saved", nothing, [] { RESTORE_CUR_WINDOW(); },
     "Error in restore_window - no more buffers to restore.", false},
    {"restore_cur_window_after_a_cursor_save_alone", [] { SAVE_CURSOR_POSITION(); },
     [] { RESTORE_CUR_WINDOW(); }, "Error in restore_window - no more buffers to restore.", false},
};

// A console on which waiting for a key with none scripted shows the screen of
// that moment and ends with status 3: the wait of a fatal report as well as an
// ordinary key read (the error box's).
[[noreturn]] void waited(const MemoryBackend& console)
{
    std::fputs(console.dump().c_str(), stderr);
    std::fputs("\n-- waiting for a key --\n", stderr);
    std::_Exit(3);
}

class FatalWaits : public ConsoleTest, public ::testing::WithParamInterface<FatalCase> {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        watched.on_exhausted([this] { waited(watched); });
        watched.fatal_wait_runs_out();
        watched.install();
    }
    void TearDown() override
    {
        watched.uninstall();
        ConsoleTest::TearDown();
    }
    MemoryBackend watched;
};

// No key is scripted: a report that waits stops there (status 3, with the
// screen of that moment), one that does not ends at once with status 1.
TEST_P(FatalWaits, WithoutAKeyOnlyTheReportsThatWaitStopForOne)
{
    const FatalCase& c = GetParam();
    c.before();
    if (c.waits) {
        // The message stands on the screen while the program waits.
        EXPECT_EXIT(c.fault(), ::testing::ExitedWithCode(3),
                    ::testing::AllOf(::testing::HasSubstr(c.message),
                                     ::testing::HasSubstr("-- waiting for a key --")));
    } else {
        EXPECT_EXIT(c.fault(), ::testing::ExitedWithCode(1),
                    ::testing::AllOf(::testing::HasSubstr(c.message),
                                     ::testing::Not(::testing::HasSubstr("waiting"))));
    }
}

// With a key at hand every report ends the program with status 1.
TEST_P(FatalWaits, WithAKeyEveryReportEndsWithStatusOne)
{
    const FatalCase& c = GetParam();
    c.before();
    watched.key(' ');
    EXPECT_EXIT(c.fault(), ::testing::ExitedWithCode(1), ::testing::HasSubstr(c.message));
}

INSTANTIATE_TEST_SUITE_P(Stacks, FatalWaits, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<FatalCase>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
