// Keyboard input: folding extended keys, type-ahead, function-key mapping and
// one-keystroke answers, on the in-memory console.
#include <gtest/gtest.h>

#include "keyboard/get_kbin.h"
#include "support/console_fixture.h"

namespace {

using KbinTest = ConsoleTest;

// Each read starts from values that would show a mistake: extended goes in as 7 and must come out
// 0 for a plain key, while 'q' and 5 must survive the poll that returns -1.
TEST_F(KbinTest, NoKeyWaitingReturnsMinusOneAndKeepsOutputs)
{
    con.key('a');
    unsigned char key = 0;
    int16_t extended = 7;
    ASSERT_EQ(GET_KBIN(&key, &extended), 0);
    EXPECT_EQ(key, 'a');
    EXPECT_EQ(extended, 0);
    // The burst is used up: the next poll finds nothing.
    key = 'q';
    extended = 5;
    EXPECT_EQ(GET_KBIN(&key, &extended), -1);
    EXPECT_EQ(key, 'q');
    EXPECT_EQ(extended, 5);
}

TEST_F(KbinTest, KeystrokesAsDelivered)
{
    struct Case {
        ScriptKey in;
        unsigned char key;
        int16_t extended;
    } cases[] = {
        {ScriptKey::ch(27), 27, 0},        {ScriptKey::ch(13), 13, 0},
        {ScriptKey::ch(' '), ' ', 0},      {ScriptKey::ch('Y'), 'Y', 0},
        {ScriptKey::ch(224), 224, 0},      // only a first 0 marks an extended key
        {ScriptKey::ext(SC_UP), 72, 1},    {ScriptKey::ext(SC_DOWN), 80, 1},
        {ScriptKey::ext(SC_F1), 59, 1},    {ScriptKey::ext(SC_F12), 134, 1},
        {ScriptKey::ext(SC_DEL), 83, 1},   {ScriptKey::ext(SC_ALT_F12), 140, 1},
    };
    // Every key is a burst of its own and all are scripted before the first read, so the reads
    // below must follow the table's order.
    for (const Case& c : cases) con.burst({c.in});
    for (const Case& c : cases) {
        unsigned char key = 0;
        // Starts at neither 0 nor 1, so a call that left the flag unset would fail the check.
        int16_t extended = -1;
        int16_t result;
        // A -1 here is expected between bursts: the next burst arrives only after a poll has found
        // the keyboard empty.
        while ((result = GET_KBIN(&key, &extended)) == -1) {
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(extended, c.extended) << "key " << int(c.key);
    }
}

TEST_F(KbinTest, ExtendedKeyIsConsumedWhole)
{
    // F1's scan code is 59, which is also the character code of ';', so both reads give the same
    // key byte and only extended tells them apart.
    con.burst({ScriptKey::ext(SC_F1), ScriptKey::ch(';')});
    unsigned char key = 0;
    int16_t extended = 0;
    ASSERT_EQ(GET_KBIN(&key, &extended), 0);
    EXPECT_EQ(key, SC_F1);
    EXPECT_EQ(extended, 1);
    // The next call sees the next keystroke, not the scan code.
    ASSERT_EQ(GET_KBIN(&key, &extended), 0);
    EXPECT_EQ(key, ';');
    EXPECT_EQ(extended, 0);
}

TEST_F(KbinTest, LastKeyTakesTheEndOfTheTypeAhead)
{
    con.burst({ScriptKey::ch('a'), ScriptKey::ext(SC_F2), ScriptKey::ext(SC_DOWN)});
    con.key('z');
    unsigned char key = 0;
    int16_t extended = 0;
    // Of the three keys waiting, 'a' and F2 are dropped and Down (80) is returned; 'z' is in a
    // later burst and must not be swallowed with them.
    EXPECT_EQ(GET_LAST_KEY(&key, &extended), 0);
    EXPECT_EQ(key, 80);
    EXPECT_EQ(extended, 1);
    // Nothing of the burst is left: the next key read is the next burst's.
    while (GET_KBIN(&key, &extended) == -1) {
    }
    EXPECT_EQ(key, 'z');
    EXPECT_EQ(extended, 0);
}

TEST_F(KbinTest, LastKeyWaitsAndClearsTheExtendedFlag)
{
    con.ext(SC_UP);
    con.key('x');
    unsigned char key = 0;
    int16_t extended = 0;
    EXPECT_EQ(GET_LAST_KEY(&key, &extended), 0);
    EXPECT_EQ(key, SC_UP);
    EXPECT_EQ(extended, 1);
    // The flag still holds 1 from the Up key, so this call has to write 0 itself.
    EXPECT_EQ(GET_LAST_KEY(&key, &extended), 0);
    EXPECT_EQ(key, 'x');
    EXPECT_EQ(extended, 0);
}

// Plain keys 59-68 become 1-10 (scan minus 58), Ctrl 94-103 subtract 93 and Alt 104-113 subtract
// 103; numbers 11 and 12 have separate codes. The rows test the ends of these ranges and values
// beside them, which come back unchanged.
TEST(KbinMapping, FunctionKeyNumbers)
{
    struct Case {
        int16_t scan;
        int16_t plain, ctrl, alt, is_fkey;
    } cases[] = {
        {59, 1, 59, 59, 1},     {68, 10, 68, 68, 1},    {133, 11, 133, 133, 1},
        {134, 12, 134, 134, 1}, {69, 69, 69, 69, 0},    {135, 135, 135, 135, 0},
        {5, 5, 5, 5, 0},        {58, 58, 58, 58, 0},    {0, 0, 0, 0, 0},
        // Shift with a function key passes through all three.
        {84, 84, 84, 84, 0},    {93, 93, 93, 93, 0},
        {94, 94, 1, 94, 0},     {103, 103, 10, 103, 0}, {137, 137, 11, 137, 0},
        {138, 138, 12, 138, 0}, {104, 104, 104, 1, 0},  {113, 113, 113, 10, 0},
        {139, 139, 139, 11, 0}, {140, 140, 140, 12, 0}, {114, 114, 114, 114, 0},
        {136, 136, 136, 136, 0}, {255, 255, 255, 255, 0},
        // Only the low byte counts.
        {315, 1, 59, 59, 1},    {256 + 94, 94, 1, 94, 0}, {-197, 1, 59, 59, 1},
        {512 + 200, 200, 200, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scan);
        // 315 is 256 + 59 and -197 is 59 - 256, so both count as F1; 712 matches no range, yet
        // still comes back as its low byte, 200.
        EXPECT_EQ(KBIN2FKEY(c.scan), c.plain);
        EXPECT_EQ(KBIN2CTRL_FKEY(c.scan), c.ctrl);
        EXPECT_EQ(KBIN2ALT_FKEY(c.scan), c.alt);
        EXPECT_EQ(IS_FKEY(c.scan), c.is_fkey);
    }
}

TEST_F(KbinTest, OneKeystrokeAnswerConsumesExtendedKeys)
{
    // Both keys share a burst, so a scan code left in the queue would be answered before 'y'.
    con.burst({ScriptKey::ext(SC_RIGHT), ScriptKey::ch('y')});
    EXPECT_EQ(GET_ONE_KEYSTROKE(), 0) << "an extended key answers 0";
    EXPECT_EQ(GET_ONE_KEYSTROKE(), 'y') << "its scan code is not left behind";
    con.key(27);
    EXPECT_EQ(GET_ONE_KEYSTROKE(), 27);
}

}  // namespace
