// Keyboard input: folding extended keys, type-ahead, function-key mapping and
// one-keystroke answers, on the in-memory console.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "console/console.h"
#include "console/console_backend.h"
#include "keyboard/get_kbin.h"
#include "strings/line_editor.h"
#include "support/console_fixture.h"
#include "support/program_state.h"

using namespace qv;

namespace {

using KbinTest = ConsoleTest;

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
        {ScriptKey::ch(27), 27, 0},
        {ScriptKey::ch(13), 13, 0},
        {ScriptKey::ch(' '), ' ', 0},
        {ScriptKey::ch('Y'), 'Y', 0},
        {ScriptKey::ch(224), 224, 0}, // only a first 0 marks an extended key
        {ScriptKey::ext(qv::scan::up), 72, 1},
        {ScriptKey::ext(qv::scan::down), 80, 1},
        {ScriptKey::ext(qv::scan::f1), 59, 1},
        {ScriptKey::ext(qv::scan::f12), 134, 1},
        {ScriptKey::ext(qv::scan::del), 83, 1},
        {ScriptKey::ext(qv::scan::alt_f12), 140, 1},
    };
    for (const Case& c : cases)
        con.burst({c.in});
    for (const Case& c : cases) {
        unsigned char key = 0;
        int16_t extended = -1;
        int16_t result;
        while ((result = GET_KBIN(&key, &extended)) == -1) {
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(extended, c.extended) << "key " << int(c.key);
    }
}

// The readers, each called in turn on the same two outputs, so a flag left
// over from the key before would show. The bursts are scripted first; each
// arrives when the one before has been read and the keyboard found empty.
enum class Reader { kbin, last_key, last_of_burst, one_keystroke, last_input, any_key_or_click };

struct Read {
    Reader reader;
    int key;          // the key, or get_one_keystroke's (get_any_key_or_click's) answer
    int16_t extended; // not looked at for the one-keystroke answers
    int mouse_x = 0;  // get_last_input_of_burst: a mouse event at this column
};

struct ReadCase {
    const char* what;
    std::vector<std::vector<ScriptKey>> bursts;
    std::vector<Read> reads;
};

TEST_F(KbinTest, ReadersTakeWholeKeystrokes)
{
    const ScriptKey a = ScriptKey::ch('a'), f1 = ScriptKey::ext(qv::scan::f1),
                    f2 = ScriptKey::ext(qv::scan::f2), up = ScriptKey::ext(qv::scan::up),
                    down = ScriptKey::ext(qv::scan::down), right = ScriptKey::ext(qv::scan::right);
    const ScriptKey click = ScriptKey::mouse_at(MouseAction::Click, 7, 3),
                    wheel = ScriptKey::mouse_at(MouseAction::WheelDown, 9, 3),
                    repeat = ScriptKey::mouse_at(MouseAction::Click, 7, 3, 2, true);
    const ReadCase cases[] = {
        // The next call sees the next keystroke, not the scan code.
        {"an extended key is consumed whole",
         {{f1, ScriptKey::ch(';')}},
         {{Reader::kbin, 59, 1}, {Reader::kbin, ';', 0}}},
        // Nothing of the burst is left: the next key read is the next burst's.
        {"the last key is the end of the type-ahead",
         {{a, f2, down}, {ScriptKey::ch('z')}},
         {{Reader::last_key, 80, 1}, {Reader::kbin, 'z', 0}}},
        {"the last key waits and clears the extended flag",
         {{up}, {ScriptKey::ch('x')}},
         {{Reader::last_key, 72, 1}, {Reader::last_key, 'x', 0}}},
        {"the key loops' wait takes the last of each burst",
         {{a, f2, down}, {ScriptKey::ch('z')}, {up, up, ScriptKey::ch('3')}},
         {{Reader::last_of_burst, 80, 1},
          {Reader::last_of_burst, 'z', 0},
          {Reader::last_of_burst, '3', 0}}},
        // An extended key answers 0, and its scan code is not left behind.
        {"a one-keystroke answer consumes extended keys",
         {{right, ScriptKey::ch('y')}, {ScriptKey::ch(27)}},
         {{Reader::one_keystroke, 0, 0},
          {Reader::one_keystroke, 'y', 0},
          {Reader::one_keystroke, 27, 0}}},
        // Loops that do not take the mouse never see it.
        {"the key readers drop mouse events",
         {{click, a, wheel}, {wheel}, {click, f1}, {click}, {ScriptKey::ch('y')}},
         {{Reader::kbin, 'a', 0}, {Reader::last_of_burst, 59, 1}, {Reader::one_keystroke, 'y', 0}}},
        {"the last input of a burst may be a mouse event",
         {{a, click}, {click, down}, {wheel, click, f2, wheel}, {ScriptKey::ch('z')}},
         {{Reader::last_input, 0, 0, 7},
          {Reader::last_input, 80, 1},
          {Reader::last_input, 0, 0, 9},
          {Reader::last_input, 'z', 0}}},
        // A click is a key to an any-key wait, the wheel is not, nor the
        // second press of a double click whose first came before.
        {"any key or a click",
         {{wheel}, {click}, {wheel, ScriptKey::ch('s')}, {f1}, {repeat}, {ScriptKey::ch('q')}},
         {{Reader::any_key_or_click, 0, 0},
          {Reader::any_key_or_click, 's', 0},
          {Reader::any_key_or_click, 0, 0},
          {Reader::any_key_or_click, 'q', 0}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        console_reset();
        for (const auto& b : c.bursts)
            con.burst(b);
        unsigned char key = 0;
        int16_t extended = 0;
        for (const Read& r : c.reads) {
            switch (r.reader) {
            case Reader::kbin:
                while (GET_KBIN(&key, &extended) == -1)
                    wait_for_key();
                break;
            case Reader::last_key: EXPECT_EQ(GET_LAST_KEY(&key, &extended), 0); break;
            case Reader::last_of_burst: get_last_of_burst(&key, &extended); break;
            case Reader::one_keystroke: EXPECT_EQ(get_one_keystroke(), r.key); continue;
            case Reader::any_key_or_click: EXPECT_EQ(get_any_key_or_click(), r.key); continue;
            case Reader::last_input: {
                MouseEvent mouse;
                mouse.x = 0;
                const bool is_mouse = get_last_input_of_burst(&key, &extended, &mouse);
                EXPECT_EQ(is_mouse, r.mouse_x != 0);
                if (is_mouse) {
                    EXPECT_EQ(mouse.x, r.mouse_x);
                    continue;
                }
                break;
            }
            }
            EXPECT_EQ(key, r.key);
            EXPECT_EQ(extended, r.extended) << "key " << r.key;
        }
        EXPECT_TRUE(con.script_done());
    }
}

TEST(KbinMapping, FunctionKeyNumbers)
{
    struct Case {
        int16_t scan;
        int16_t plain, ctrl, alt, is_fkey;
    } cases[] = {
        {59, 1, 59, 59, 1},
        {68, 10, 68, 68, 1},
        {133, 11, 133, 133, 1},
        {134, 12, 134, 134, 1},
        {69, 69, 69, 69, 0},
        {135, 135, 135, 135, 0},
        {5, 5, 5, 5, 0},
        {58, 58, 58, 58, 0},
        {0, 0, 0, 0, 0},
        // Shift with a function key passes through all three.
        {84, 84, 84, 84, 0},
        {93, 93, 93, 93, 0},
        {94, 94, 1, 94, 0},
        {103, 103, 10, 103, 0},
        {137, 137, 11, 137, 0},
        {138, 138, 12, 138, 0},
        {104, 104, 104, 1, 0},
        {113, 113, 113, 10, 0},
        {139, 139, 139, 11, 0},
        {140, 140, 140, 12, 0},
        {114, 114, 114, 114, 0},
        {136, 136, 136, 136, 0},
        {255, 255, 255, 255, 0},
        // Only the low byte counts.
        {315, 1, 59, 59, 1},
        {256 + 94, 94, 1, 94, 0},
        {-197, 1, 59, 59, 1},
        {512 + 200, 200, 200, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scan);
        EXPECT_EQ(KBIN2FKEY(c.scan), c.plain);
        EXPECT_EQ(KBIN2CTRL_FKEY(c.scan), c.ctrl);
        EXPECT_EQ(KBIN2ALT_FKEY(c.scan), c.alt);
        EXPECT_EQ(IS_FKEY(c.scan), c.is_fkey);
    }
}

// A keyboard on which keys come only to a wait, one per wait, as typed on a
// terminal while the program sleeps. A loop that polled without sleeping
// would spin here; after 100 polls in a row the next key is handed out anyway
// and the test fails.
class OnlyWaitingDelivers : public ConsoleBackend {
public:
    explicit OnlyWaitingDelivers(std::vector<KeyPress> keys) : keys_(std::move(keys)) {}
    void present(const Grid&, int, int) override {}
    void fetch(KeyQueue& keys, bool wait) override
    {
        if (next_ == keys_.size())
            return;
        if (wait) {
            ++waits;
        } else if (++polls_in_a_row < 100) {
            return;
        } else {
            spun = true;
        }
        polls_in_a_row = 0;
        keys.push_back(keys_[next_++]);
    }
    void delay(unsigned) override {}
    int waits = 0, polls_in_a_row = 0;
    bool spun = false;

private:
    std::vector<KeyPress> keys_;
    size_t next_ = 0;
};

TEST(KbinWait, TheKeyLoopsSleepUntilAKeyComes)
{
    const struct {
        const char* loop;
        std::vector<KeyPress> keys;
        std::function<void()> run;
    } cases[] = {
        {"get_last_of_burst",
         {KeyPress::ch('k')},
         [] {
             unsigned char key = 0;
             int16_t extended = 1;
             get_last_of_burst(&key, &extended);
             EXPECT_EQ(key, 'k');
             EXPECT_EQ(extended, 0);
         }},
        {"the line editor",
         {KeyPress::ch('a'), KeyPress::ch('b'), KeyPress::ch(qv::key::enter)},
         [] {
             char text[9] = "";
             EXPECT_EQ(GET_STRING(text, 8), 2);
             EXPECT_STREQ(text, "ab");
         }},
        {"get_last_input_of_burst",
         {KeyPress::mouse_at(MouseAction::WheelUp, 1, 1)},
         [] {
             unsigned char key = 0;
             int16_t extended = 0;
             MouseEvent mouse;
             EXPECT_TRUE(get_last_input_of_burst(&key, &extended, &mouse));
             EXPECT_EQ(mouse.action, MouseAction::WheelUp);
         }},
        {"get_any_key_or_click past the wheel",
         {KeyPress::mouse_at(MouseAction::WheelUp, 1, 1), KeyPress::ch('k')},
         [] { EXPECT_EQ(get_any_key_or_click(), 'k'); }},
        {"a yes/no answer past a click",
         {KeyPress::mouse_at(MouseAction::Click, 1, 1), KeyPress::ch('n')},
         [] { EXPECT_EQ(get_one_keystroke(), 'n'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loop);
        OnlyWaitingDelivers b(c.keys);
        console_set_backend(&b);
        console_reset();
        c.run();
        EXPECT_FALSE(b.spun) << "a key loop polled without sleeping";
        EXPECT_EQ(b.waits, static_cast<int>(c.keys.size()));
        console_set_backend(nullptr);
    }
}

} // namespace
