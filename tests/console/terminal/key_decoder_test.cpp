// The key decoder: byte sequences of each terminal family, Esc and Alt timing,
// and a fuzz of arbitrary input split into arbitrary reads.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/scan_codes.h"
#include "console/terminal/key_decoder.h"

using namespace qv;

namespace {

using Keys = std::vector<int>;

// Builds the expected pair for an extended key, in the form to_keys produces: up, for example, is
// {0, 72}.
Keys ext(int scan)
{
    return {0, scan};
}

// Keys as GETCH hands them out: an extended key as 0 and its scan code.
Keys to_keys(const KeyQueue& q)
{
    Keys out;
    for (const KeyPress& k : q) {
        if (k.mouse)
            continue; // the mouse tests read these
        if (k.extended)
            out.push_back(0);
        out.push_back(k.code);
    }
    return out;
}

// Everything at once, then enough time for any pending Esc to count.
Keys decode(std::string_view bytes, TermFamily family = TermFamily::Xterm)
{
    KeyDecoder d(family);
    KeyQueue q;
    d.feed(bytes, 0, q);
    // Time is a plain millisecond argument, so the tests run without sleeping. The jump to 100000
    // lies far past both the Esc delay and the sequence timeout, which turns a trailing Esc into
    // key 27 and drops an unfinished sequence. Nothing may be pending afterwards.
    d.advance(100000, q);
    EXPECT_FALSE(d.pending());
    return to_keys(q);
}

// The bytes are a C string and end at the first NUL, so input containing a zero byte can't be
// written as a Case. Such input goes to decode as a string_view with an explicit length. An empty
// key list means that the bytes must vanish without a trace.
struct Case {
    const char* bytes;
    Keys keys;
};

void check_family(TermFamily family, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // PrintToString quotes the bytes and escapes the control characters, so a failure names
        // the sequence instead of sending it raw to the terminal that shows the test output.
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(decode(c.bytes, family), c.keys);
    }
}

// What every family sends alike.
const std::vector<Case> common_cases = {
    {"a", {'a'}},
    {"Z", {'Z'}},
    {"7", {'7'}},
    {" ", {' '}},
    {"~", {'~'}},
    {"\r", {13}},
    {"\t", {9}},
    {"\n", {10}},
    {"\x7f", {8}},
    {"\x08", {8}}, // Backspace either way
    {"\x03", {3}},
    {"\x1a", {26}}, // Ctrl-C, Ctrl-Z are keys
    {"\x1b", {27}}, // lone Esc
    {"\x1b\x1b", {27, 27}},
    {"\x1b"
     "a",
     ext(30)},
    {"\x1b"
     "A",
     ext(30)},
    {"\x1bq", ext(16)},
    {"\x1bp", ext(25)},
    {"\x1bl", ext(38)},
    {"\x1bz", ext(44)},
    {"\x1bm", ext(50)},
    {"\x1bx", ext(45)},
    {"\x1b"
     "1",
     ext(qv::scan::alt_1)},
    {"\x1b"
     "2",
     ext(qv::scan::alt_1 + 1)},
    {"\x1b"
     "9",
     ext(128)},
    {"\x1b"
     "0",
     ext(129)},
    {"\x1b-", ext(qv::scan::alt_minus)},
    {"\x1b=", ext(qv::scan::alt_equals)},
    {"\x1b\x7f", ext(14)},
    {"\x1b\r", ext(28)},
    {"\x1b\x1bq", {27, 0, 16}}, // Esc, then Alt-Q
    {"\x1b[", ext(26)},
    {"\x1bO", ext(24)}, // Alt-[ and Alt-O, nothing following
    {"\x1b[A", ext(qv::scan::up)},
    {"\x1b[B", ext(qv::scan::down)},
    {"\x1b[C", ext(qv::scan::right)},
    {"\x1b[D", ext(qv::scan::left)},
    {"\x1bOA", ext(qv::scan::up)},
    {"\x1bOB", ext(qv::scan::down)},
    {"\x1bOC", ext(qv::scan::right)},
    {"\x1bOD", ext(qv::scan::left)},
    {"\x1b[2~", ext(qv::scan::ins)},
    {"\x1b[3~", ext(qv::scan::del)},
    {"\x1b[5~", ext(qv::scan::pgup)},
    {"\x1b[6~", ext(qv::scan::pgdn)},
    {"\x1b[1~", ext(qv::scan::home)},
    {"\x1b[4~", ext(qv::scan::end)},
    {"\x1b[15~", ext(qv::scan::f5)},
    {"\x1b[17~", ext(qv::scan::f6)},
    {"\x1b[18~", ext(qv::scan::f7)},
    {"\x1b[19~", ext(qv::scan::f8)},
    {"\x1b[20~", ext(qv::scan::f9)},
    {"\x1b[21~", ext(qv::scan::f10)},
    {"\x1b[23~", ext(qv::scan::f11)},
    {"\x1b[24~", ext(qv::scan::f12)},
    {"\x1b[Z", ext(qv::scan::shift_tab)},
    {"\xc3\xa9", {0x82}},     // e acute, UTF-8
    {"\xe2\x95\x94", {0xC9}}, // double top-left corner
    {"\xe2\x82\xac", {}},     // euro sign: no such code
    // Unknown sequences vanish whole.
    {"\x1b[99;99X", {}},
    {"\x1b[?1;2c", {}},
    {"\x1b[>0;95;0c", {}},
    {"\x1b[200~", {}},
    {"\x1b[I", {}},
    {"\x1b[O", {}},
    {"\x1bOz", {}},
    {"\x1b[1;5E", {}},
    {"\x1b[9999~", {}},
    {"\x1b[M !!", {}}, // mouse report with its three bytes
    {"\x1b[2 q", {}},  // with an intermediate byte
    {"\x1b[12;24;36;48;60R", {}},
    {"\x1b[1;5Xq", {'q'}}, // the key after it is intact
    {"\x1b[1\r", {13}},    // a control byte ends a broken sequence
    {"\x1b[1\x1b[A", ext(qv::scan::up)},
};

TEST(KeyDecoder, KeysAllFamiliesShare)
{
    // The whole list runs once for each family, so a family's own table must not take over a
    // sequence that the families share. Among them are both arrow forms, ESC [ A and ESC O A.
    for (TermFamily f : {TermFamily::Xterm, TermFamily::Screen, TermFamily::Linux, TermFamily::Rxvt,
                         TermFamily::Putty}) {
        SCOPED_TRACE(static_cast<int>(f));
        check_family(f, common_cases);
    }
    // The NUL byte (Ctrl-@ or Ctrl-Space) is the PC's extended 3, never a bare 0.
    EXPECT_EQ(decode(std::string_view("\0", 1)), ext(3));
    EXPECT_EQ(decode(std::string_view("a\0b", 3)), (Keys{'a', 0, 3, 'b'}));
}

// The modifier parameter is one more than a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. When
// several are held, one wins: 7 is 1+2+4, Ctrl with Alt, and gives the Alt key, while 6 is 1+1+4,
// Ctrl with Shift, and gives the Ctrl key. In the forms ending in u or starting with 27, the
// character's code is a parameter too: 97 with modifier 5 is Ctrl-A, key 1.
TEST(KeyDecoder, Xterm)
{
    check_family(TermFamily::Xterm,
                 {
                     {"\x1bOP", ext(qv::scan::f1)},
                     {"\x1bOQ", ext(qv::scan::f2)},
                     {"\x1bOR", ext(qv::scan::f3)},
                     {"\x1bOS", ext(qv::scan::f4)},
                     {"\x1b[H", ext(qv::scan::home)},
                     {"\x1b[F", ext(qv::scan::end)},
                     {"\x1bOH", ext(qv::scan::home)},
                     {"\x1bOF", ext(qv::scan::end)},
                     // Modifier parameters: 2 Shift, 3 Alt, 5 Ctrl, 7 Ctrl-Alt, 9 Meta.
                     {"\x1b[1;2P", ext(qv::scan::shift_f1)},
                     {"\x1b[1;5P", ext(qv::scan::ctrl_f1)},
                     {"\x1b[1;3P", ext(qv::scan::alt_f1)},
                     {"\x1b[1;5S", ext(qv::scan::ctrl_f1 + 3)},
                     {"\x1b[1;7P", ext(qv::scan::alt_f1)},
                     {"\x1b[1;6Q", ext(qv::scan::ctrl_f1 + 1)},
                     {"\x1b[15;2~", ext(qv::scan::shift_f1 + 4)},
                     {"\x1b[15;5~", ext(qv::scan::ctrl_f1 + 4)},
                     {"\x1b[21;3~", ext(qv::scan::alt_f1 + 9)},
                     {"\x1b[23;2~", ext(qv::scan::shift_f11)},
                     {"\x1b[24;2~", ext(qv::scan::shift_f12)},
                     {"\x1b[23;5~", ext(qv::scan::ctrl_f11)},
                     {"\x1b[24;5~", ext(qv::scan::ctrl_f12)},
                     {"\x1b[23;3~", ext(qv::scan::alt_f11)},
                     {"\x1b[24;3~", ext(qv::scan::alt_f12)},
                     {"\x1b[1;5A", ext(qv::scan::ctrl_up)},
                     {"\x1b[1;5B", ext(qv::scan::ctrl_down)},
                     {"\x1b[1;5C", ext(qv::scan::ctrl_right)},
                     {"\x1b[1;5D", ext(qv::scan::ctrl_left)},
                     {"\x1b[1;5H", ext(qv::scan::ctrl_home)},
                     {"\x1b[1;5F", ext(qv::scan::ctrl_end)},
                     {"\x1b[5;5~", ext(qv::scan::ctrl_pgup)},
                     {"\x1b[6;5~", ext(qv::scan::ctrl_pgdn)},
                     {"\x1b[2;5~", ext(qv::scan::ctrl_ins)},
                     {"\x1b[3;5~", ext(qv::scan::ctrl_del)},
                     {"\x1b[1;2A", ext(qv::scan::up)}, // Shift with an arrow is the arrow
                     {"\x1b[1;3A", ext(152)},
                     {"\x1b[1;9B", ext(160)}, // Alt/Meta-arrows
                     {"\x1bO2P", ext(qv::scan::shift_f1)},
                     {"\x1bO5R", ext(qv::scan::ctrl_f1 + 2)}, // older xterms
                     {"\x1b[27;5;97~", {1}},
                     {"\x1b[27;3;120~", ext(45)}, // modifyOtherKeys
                     {"\x1b[97;5u", {1}},
                     {"\x1b[113;3u", ext(16)},
                     {"\x1b[13u", {13}}, // CSI u
                     // Keypad in application mode.
                     {"\x1bOM", {13}},
                     {"\x1bOp", {'0'}},
                     {"\x1bOy", {'9'}},
                     {"\x1bOk", {'+'}},
                     {"\x1bOm", {'-'}},
                     {"\x1bOj", {'*'}},
                     {"\x1bOo", {'/'}},
                     {"\x1bOn", {'.'}},
                     {"\x1b[25~", ext(qv::scan::shift_f1 + 2)},
                 });
}

// Home and End are expected in the numbered form, ESC [ 1 ~ and ESC [ 4 ~, while modified keys use
// the same parameters as xterm: 5 with D is Ctrl-Left, and 3 with number 3 is Alt with Del, scan
// code 163.
TEST(KeyDecoder, ScreenAndTmux)
{
    check_family(TermFamily::Screen, {
                                         {"\x1bOP", ext(qv::scan::f1)},
                                         {"\x1bOS", ext(qv::scan::f4)},
                                         {"\x1b[1~", ext(qv::scan::home)},
                                         {"\x1b[4~", ext(qv::scan::end)},
                                         {"\x1bOA", ext(qv::scan::up)},
                                         {"\x1b[A", ext(qv::scan::up)},
                                         {"\x1b[1;5D", ext(qv::scan::ctrl_left)},
                                         {"\x1b[1;2P", ext(qv::scan::shift_f1)},
                                         {"\x1b[5;5~", ext(qv::scan::ctrl_pgup)},
                                         {"\x1b[3;3~", ext(163)},
                                     });
}

// F1 to F5 arrive as ESC [ [ and one letter, so the second bracket must not end the sequence, or
// the letter would be typed. The family also decides what a number means: 25 is Shift-F1 here but
// Shift-F3 for xterm, rxvt and PuTTY. The numbers have gaps, so they can't be turned into keys by
// subtraction alone: 26 is Shift-F2 and 28 is Shift-F3.
TEST(KeyDecoder, LinuxConsole)
{
    check_family(TermFamily::Linux, {
                                        {"\x1b[[A", ext(qv::scan::f1)},
                                        {"\x1b[[B", ext(qv::scan::f2)},
                                        {"\x1b[[C", ext(qv::scan::f3)},
                                        {"\x1b[[D", ext(qv::scan::f4)},
                                        {"\x1b[[E", ext(qv::scan::f5)},
                                        {"\x1b[17~", ext(qv::scan::f6)},
                                        {"\x1b[1~", ext(qv::scan::home)},
                                        {"\x1b[4~", ext(qv::scan::end)},
                                        {"\x1b[25~", ext(qv::scan::shift_f1)},
                                        {"\x1b[26~", ext(qv::scan::shift_f1 + 1)},
                                        {"\x1b[28~", ext(qv::scan::shift_f1 + 2)},
                                        {"\x1b[34~", ext(qv::scan::shift_f1 + 7)},
                                        {"\x1b[[Z", {}}, // unknown in the F-key form
                                        {"\x1b\x1b[[A", ext(qv::scan::alt_f1)},
                                    });
}

// Here the modifier sits in the last byte rather than in a parameter: ~ is the plain key, ^ is
// Ctrl, $ is Shift and @ is Ctrl-Shift, which counts as Ctrl. For arrows it is the letter's case
// together with the introducer: ESC [ a is a shifted arrow and gives plain Up, ESC O a gives
// Ctrl-Up. Shift with Ins likewise falls back to the plain key.
TEST(KeyDecoder, Rxvt)
{
    check_family(TermFamily::Rxvt,
                 {
                     {"\x1b[11~", ext(qv::scan::f1)},
                     {"\x1b[12~", ext(qv::scan::f2)},
                     {"\x1b[13~", ext(qv::scan::f3)},
                     {"\x1b[14~", ext(qv::scan::f4)},
                     {"\x1b[7~", ext(qv::scan::home)},
                     {"\x1b[8~", ext(qv::scan::end)},
                     {"\x1b[11^", ext(qv::scan::ctrl_f1)},
                     {"\x1b[24^", ext(qv::scan::ctrl_f12)},
                     {"\x1b[11@", ext(qv::scan::ctrl_f1)}, // Ctrl-Shift
                     {"\x1b[25~", ext(qv::scan::shift_f1 + 2)},
                     {"\x1b[34~", ext(qv::scan::shift_f1 + 9)},
                     {"\x1b[23$", ext(qv::scan::shift_f11)},
                     {"\x1b[24$", ext(qv::scan::shift_f12)},
                     {"\x1b[2$", ext(qv::scan::ins)},
                     {"\x1b[a", ext(qv::scan::up)},
                     {"\x1b[d", ext(qv::scan::left)}, // Shift-arrows
                     {"\x1bOa", ext(qv::scan::ctrl_up)},
                     {"\x1bOb", ext(qv::scan::ctrl_down)},
                     {"\x1bOc", ext(qv::scan::ctrl_right)},
                     {"\x1bOd", ext(qv::scan::ctrl_left)},
                     {"\x1b[7^", ext(qv::scan::ctrl_home)},
                     {"\x1b[8^", ext(qv::scan::ctrl_end)},
                     {"\x1b[3^", ext(qv::scan::ctrl_del)},
                     {"\x1b[5^", ext(qv::scan::ctrl_pgup)},
                     {"\x1b\x1b[A", ext(152)},
                     {"\x1b\x1b[11~", ext(qv::scan::alt_f1)}, // Alt as an Esc prefix
                     {"\x1b\x1bOP", ext(qv::scan::alt_f1)},
                 });
}

// PuTTY's keyboard setting changes what F1 sends, and the TERM name doesn't tell which setting is
// in use, so the three forms ESC [ 1 1 ~, ESC [ [ A and ESC O P must all be accepted for this one
// family.
TEST(KeyDecoder, Putty)
{
    check_family(TermFamily::Putty, {
                                        {"\x1b[11~", ext(qv::scan::f1)},
                                        {"\x1b[14~", ext(qv::scan::f4)},
                                        {"\x1b[15~", ext(qv::scan::f5)},
                                        {"\x1b[1~", ext(qv::scan::home)},
                                        {"\x1b[4~", ext(qv::scan::end)},
                                        {"\x1b[[A", ext(qv::scan::f1)}, // its Linux keyboard mode
                                        {"\x1bOP", ext(qv::scan::f1)},  // its xterm R6 mode
                                        {"\x1bOA", ext(qv::scan::up)},
                                        {"\x1b[A", ext(qv::scan::up)},
                                        {"\x1b\x1b[A", ext(152)},
                                        {"\x1b\x1b[11~", ext(qv::scan::alt_f1)},
                                        {"\x1b[23~", ext(qv::scan::f11)},
                                        {"\x1b[25~", ext(qv::scan::shift_f1 + 2)},
                                    });
}

TEST(KeyDecoder, TermFamilyFromTerm)
{
    // A missing TERM, passed as null, falls back to xterm.
    EXPECT_EQ(term_family(nullptr), TermFamily::Xterm);
    EXPECT_EQ(term_family("xterm-256color"), TermFamily::Xterm);
    EXPECT_EQ(term_family("linux"), TermFamily::Linux);
    EXPECT_EQ(term_family("rxvt-unicode-256color"), TermFamily::Rxvt);
    EXPECT_EQ(term_family("putty-256color"), TermFamily::Putty);
    // The start of the name must decide: this one contains "xterm" as well, and a search for that
    // word anywhere would pick the wrong family.
    EXPECT_EQ(term_family("screen.xterm-256color"), TermFamily::Screen);
    EXPECT_EQ(term_family("tmux-256color"), TermFamily::Screen);
}

TEST(KeyDecoder, LoneEscWaitsItsDelayOnly)
{
    KeyDecoder d;
    KeyQueue q;
    // A single Esc may be the key itself or the first byte of a sequence, so feeding it yields no
    // key yet. It falls due at 1000 + 25 = 1025: wait_ms counts down to that moment, 15 being left
    // at 1010, and advance releases the key at 1025 but not at 1024.
    d.feed("\x1b", 1000, q);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(d.wait_ms(1000), 25);
    EXPECT_EQ(d.wait_ms(1010), 15);
    d.advance(1024, q);
    EXPECT_TRUE(q.empty());
    d.advance(1025, q);
    EXPECT_EQ(to_keys(q), Keys{27});
    EXPECT_FALSE(d.pending());
    // With nothing pending there is no deadline, which wait_ms reports as -1 and not as 0, since 0
    // would read as a deadline already reached.
    EXPECT_EQ(d.wait_ms(1025), -1);
}

// The limit is exclusive: with a delay of 25 a gap of 24 still makes Alt-X, and a gap of 25 gives
// Esc and then x. A delay of 0 is the special case, because bytes carrying the same time still
// join, so Alt keeps working when both bytes arrive together.
TEST(KeyDecoder, EscThenCharacterIsAltOnlyWithinTheDelay)
{
    struct T {
        int esc_delay;
        int gap;
        Keys keys;
    } cases[] = {
        {25, 0, ext(45)},   {25, 24, ext(45)},     {25, 25, {27, 'x'}}, {25, 200, {27, 'x'}},
        {100, 60, ext(45)}, {100, 100, {27, 'x'}}, {0, 0, ext(45)},     {0, 1, {27, 'x'}},
    };
    for (const T& t : cases) {
        SCOPED_TRACE(testing::Message() << t.esc_delay << " ms delay, " << t.gap << " ms gap");
        KeyDecoder d(TermFamily::Xterm, t.esc_delay);
        KeyQueue q;
        d.feed("\x1b", 0, q);
        // No advance comes between the two feeds, so feed itself must first settle an Esc whose
        // time has run out and only then look at the new byte. Otherwise a late x would still be
        // taken as Alt-X.
        d.feed("x", t.gap, q);
        d.advance(100000, q);
        EXPECT_EQ(to_keys(q), t.keys);
    }
}

TEST(KeyDecoder, SequenceSplitAcrossSlowReadsStaysWhole)
{
    // Once "ESC [" has come, the rest may take longer than the Esc delay.
    KeyDecoder d;
    KeyQueue q;
    d.feed("\x1b[", 0, q);
    // The bytes come at 0, 60 and 150 ms. Each gap is shorter than the sequence timeout, though
    // the whole takes longer than that, so the timeout has to restart with every read.
    d.feed("1;5", 60, q);
    d.advance(120, q);
    EXPECT_TRUE(q.empty());
    d.feed("A", 150, q);
    EXPECT_EQ(to_keys(q), ext(qv::scan::ctrl_up));

    // Cut short and never finished: dropped, not turned into characters.
    KeyDecoder e;
    KeyQueue r;
    e.feed("\x1b[1;5", 0, r);
    // Once the bracket has arrived, the longer sequence timeout governs the wait instead of the
    // Esc delay. At exactly that time the remains are discarded; releasing them as text would type
    // "[1;5" into the program.
    EXPECT_EQ(e.wait_ms(0), e.sequence_timeout_ms());
    e.advance(e.sequence_timeout_ms(), r);
    EXPECT_TRUE(r.empty());
    EXPECT_FALSE(e.pending());
}

TEST(KeyDecoder, EscDelayFromEnvironment)
{
    EXPECT_EQ(esc_delay_from_env(nullptr), 25);
    EXPECT_EQ(esc_delay_from_env(""), 25);
    EXPECT_EQ(esc_delay_from_env("0"), 0);
    EXPECT_EQ(esc_delay_from_env("200"), 200);
    EXPECT_EQ(esc_delay_from_env("10000"), 10000);
    // Values from 0 to 10000 are accepted. One beyond the range is not clamped to the nearest
    // limit but replaced by the default of 25, and so is text with anything after the number, such
    // as "50ms".
    EXPECT_EQ(esc_delay_from_env("10001"), 25);
    EXPECT_EQ(esc_delay_from_env("-5"), 25);
    EXPECT_EQ(esc_delay_from_env("50ms"), 25);
    // A long Esc delay raises the sequence timeout with it, so that a started sequence is not
    // given up sooner than a lone Esc would be.
    EXPECT_EQ(KeyDecoder(TermFamily::Xterm, 300).sequence_timeout_ms(), 300);
}

TEST(KeyDecoder, LatinOneWithoutUtf8)
{
    // The last argument turns UTF-8 decoding off, so each byte is a Latin-1 character by itself.
    // 0xE9 and 0xFC have codes in the code page, 0x82 and 0x81. The other two bytes have none and
    // produce no key, not even a substitute character.
    KeyDecoder d(TermFamily::Xterm, 25, false);
    KeyQueue q;
    d.feed("\xe9\xfc\x80\xa4", 0, q); // e acute, u umlaut, a C1 control, currency sign
    EXPECT_EQ(to_keys(q), (Keys{0x82, 0x81}));
}

TEST(KeyDecoder, OverlongSequenceIsDroppedWithBoundedState)
{
    std::string s = "\x1b[";
    // A decoder that gave up on the long sequence and went back to plain text would type the
    // remaining digits. It has to go on swallowing until the final byte A, which belongs to the
    // sequence, so that q is the first real key.
    s += std::string(100000, '1');
    s += "Aq";
    EXPECT_EQ(decode(s), Keys{'q'});
}

// add_sequence reports whether it took the sequence. It must be exactly one complete unknown
// sequence: ESC a is already a whole key, which leaves b over, and in ESC [ 1 ; 5 X y the X ends
// the sequence before the y. A refusal must leave the existing meaning alone, which the last feed
// checks: ESC [ A still gives up, not down.
TEST(KeyDecoder, AddedSequencesFillGapsOnly)
{
    KeyDecoder d;
    EXPECT_TRUE(d.add_sequence("\x1b[99~", qv::scan::f1));
    EXPECT_TRUE(d.add_sequence("\x1b[[F", qv::scan::f12));
    EXPECT_FALSE(d.add_sequence("\x1b[A", qv::scan::down)); // known already
    EXPECT_FALSE(d.add_sequence("\x1bOP", qv::scan::f2));
    EXPECT_FALSE(d.add_sequence("\x1b"
                                "ab",
                                qv::scan::f2));               // not one sequence
    EXPECT_FALSE(d.add_sequence("\x1b[1;5Xy", qv::scan::f2)); // ends before its last byte
    EXPECT_FALSE(d.add_sequence("\x7f", qv::scan::f2));
    KeyQueue q;
    d.feed("\x1b[99~\x1b[[F\x1b[A", 0, q);
    EXPECT_EQ(to_keys(q), (Keys{0, qv::scan::f1, 0, qv::scan::f12, 0, qv::scan::up}));
}

// ---- fuzz ----------------------------------------------------------------

// Extended keys always come as 0 and a scan code; nothing else is 0.
void expect_well_formed(const Keys& keys)
{
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_GE(keys[i], 0);
        ASSERT_LE(keys[i], 255);
        // A zero announces a scan code, so the pair is checked together and the index moves past
        // both. A NUL byte in the input obeys this as well, since it becomes 0 and 3.
        if (keys[i] == 0) {
            // A failing ASSERT returns from this helper only; the calling test goes on to its next
            // check.
            ASSERT_LT(i + 1, keys.size()) << "0 without its scan code";
            ASSERT_NE(keys[i + 1], 0);
            ++i;
        }
    }
}

// Feeds the bytes in random pieces with gaps shorter than the Esc delay.
Keys decode_split(const std::string& bytes, std::mt19937& rng)
{
    KeyDecoder d;
    KeyQueue q;
    int64_t now = 0;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t n = std::min<size_t>(bytes.size() - at, 1 + rng() % 6);
        d.feed(std::string_view(bytes).substr(at, n), now, q);
        at += n;
        now += static_cast<int64_t>(rng() % KeyDecoder::DEFAULT_ESC_DELAY_MS);
        d.advance(now, q);
    }
    d.advance(now + 100000, q);
    EXPECT_FALSE(d.pending());
    return to_keys(q);
}

// Keys and mouse events in order, as text: "a", "0:72" (extended),
// "click 10,5", "double 10,5" (a double click read at once), "repeat 10,5"
// (its second press, the first read before), "up 3,4", "down 3,4".
std::vector<std::string> events(const KeyQueue& q)
{
    std::vector<std::string> out;
    for (const KeyPress& k : q) {
        if (!k.mouse) {
            out.push_back(k.extended ? "0:" + std::to_string(k.code)
                                     : std::string(1, static_cast<char>(k.code)));
            continue;
        }
        static const char* const names[] = {"click", "up", "down"};
        // For a mouse event the code is the index into this array: 0 a click, 1 wheel up, 2 wheel
        // down. A new kind of event needs an entry here, or the lookup runs past the end.
        std::string name = names[k.code];
        if (k.clicks == 2)
            name = k.repeat ? "repeat" : "double";
        out.push_back(name + " " + std::to_string(k.x) + "," + std::to_string(k.y));
    }
    return out;
}

using Events = std::vector<std::string>;

Events decode_events(std::string_view bytes)
{
    KeyDecoder d;
    KeyQueue q;
    d.feed(bytes, 0, q);
    d.advance(100000, q);
    EXPECT_FALSE(d.pending());
    return events(q);
}

// The older report: "ESC [ M" and the button, column and row plus 32.
std::string x10(int button, int x, int y)
{
    // Columns and rows count from 1. Column 10 is sent as byte 42, and 223 is the largest that
    // fits, since 223 + 32 = 255. Adding 32 keeps these bytes clear of the control codes, but they
    // can look like printable keys.
    return std::string("\x1b[M") + static_cast<char>(32 + button) + static_cast<char>(32 + x) +
           static_cast<char>(32 + y);
}

// In the newer form a final M is a press and a final m a release. Modifier bits are ignored, so
// button 16 is still a left click, while motion (32) and the other buttons give nothing. A report
// needs exactly three numbers and a position of at least 1. The newer form has no limit of 223, as
// the click at 300,120 shows.
TEST(KeyDecoderMouse, ReportsOfBothEncodings)
{
    const struct {
        std::string bytes;
        Events want;
    } cases[] = {
        {"\x1b[<0;10;5M", {"click 10,5"}},
        {"\x1b[<0;10;5m", {}}, // a release
        {"\x1b[<0;10;5M\x1b[<0;10;5m", {"click 10,5"}},
        {"\x1b[<64;3;4M", {"up 3,4"}},
        {"\x1b[<65;3;4M", {"down 3,4"}},
        {"\x1b[<66;3;4M", {}}, // the wheel tilted
        {"\x1b[<1;3;4M", {}},  // middle button
        {"\x1b[<2;3;4M", {}},  // right button
        {"\x1b[<32;3;4M", {}}, // motion with the left button held
        {"\x1b[<128;3;4M", {}},
        {"\x1b[<16;3;4M", {"click 3,4"}}, // with Ctrl
        {"\x1b[<0;300;120M", {"click 300,120"}},
        {"\x1b[<0;0;5M", {}},
        {"\x1b[<0;5M", {}},
        {"\x1b[<0;1;1;1M", {}},
        {"\x1b[<;1;1M", {}},
        {"a\x1b[<0;2;3Mb", {"a", "click 2,3", "b"}},
        {"\x1b[<0;2;3M\x1b[A", {"click 2,3", "0:72"}},
        {x10(0, 10, 5), {"click 10,5"}},
        {x10(3, 10, 5), {}}, // the older form's release
        {x10(0, 10, 5) + x10(3, 10, 5), {"click 10,5"}},
        {x10(64, 1, 2), {"up 1,2"}},
        {x10(65, 1, 2), {"down 1,2"}},
        {x10(2, 1, 2), {}},
        {x10(32, 1, 2), {}},
        {x10(0, 223, 2), {"click 223,2"}},
        {"q" + x10(0, 7, 8) + "q", {"q", "click 7,8", "q"}},
        {x10(0, 26, 52) + "5", {"click 26,52", "5"}}, // ':' and 'T' are no keys here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(decode_events(c.bytes), c.want);
    }
}

// A damaged report must be swallowed up to its final M, and the 5 behind it must survive as a key.
// This is stricter than for ordinary sequences, where a control byte ends the sequence and counts
// as a key: a carriage return inside a report does not become Enter. An Esc byte, however, starts
// a new sequence, even in place of a coordinate of the older form.
TEST(KeyDecoderMouse, GarbageAndCutReportsLeaveNoKeys)
{
    const struct {
        std::string bytes;
        Events want;
    } cases[] = {
        {"\x1b[<0;1\x01;1M5", {"5"}},     // a control byte inside
        {"\x1b[<0;1\r;1M5", {"5"}},       // Enter's byte inside
        {"\x1b[<0;1:2;1M5", {"5"}},       // a sub-parameter
        {"\x1b[<0;1 ;1M5", {"5"}},        // an intermediate byte
        {"\x1b[<0;1\xc3\xa9;1M5", {"5"}}, // bytes of a character
        {"\x1b[<0;1\x1b[<0;2;2M", {"click 2,2"}},
        {"\x1b[<0;1\x1b[A", {"0:72"}}, // cut short by a key
        {x10(0, 1, 1).substr(0, 5) + "\x1b[B", {"0:80"}},
        {"\x1b[<0;1;111111111111111111111111M5", {"5"}},
        {"\x1b[<0;1;1", {}}, // never finished
        {"\x1b[M!", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(decode_events(c.bytes), c.want);
    }
}

TEST(KeyDecoderMouse, ReportSplitAcrossReads)
{
    for (const std::string& bytes : {std::string("\x1b[<0;12;34M"), x10(0, 12, 34)}) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        // Byte by byte, each 20 ms after the one before: the sequence timeout
        // of 100 ms is counted from the last byte, so the report stays whole.
        KeyDecoder d;
        KeyQueue q;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Steps of 20 ms stay under the Esc delay of 25, which matters after the first byte,
            // when the Esc could still count as a key. The newer report has 11 bytes, so its last
            // one comes at 200 ms, twice the sequence timeout.
            d.feed(bytes.substr(i, 1), static_cast<int64_t>(i) * 20, q);
            if (i + 1 < bytes.size()) {
                EXPECT_TRUE(d.pending());
                EXPECT_EQ(d.esc_waiting(), i == 0) << "a report is no lone Esc";
                EXPECT_EQ(events(q), Events{});
            }
        }
        EXPECT_EQ(events(q), Events{"click 12,34"});
        // The rest of a report that ran out of time is dropped.
        KeyDecoder late;
        KeyQueue lq;
        // Five bytes stop inside either form: the newer one has its button number but no position,
        // the older one lacks its row.
        late.feed(bytes.substr(0, 5), 0, lq);
        late.advance(late.sequence_timeout_ms(), lq);
        EXPECT_FALSE(late.pending());
        EXPECT_EQ(events(lq), Events{});
    }
}

TEST(KeyDecoderMouse, ReportAfterLoneEsc)
{
    // The Esc has run out before the report comes: Esc, then the click.
    KeyDecoder d;
    KeyQueue q;
    d.feed("\x1b", 0, q);
    EXPECT_EQ(d.wait_ms(0), KeyDecoder::DEFAULT_ESC_DELAY_MS);
    // At 30 ms the Esc is overdue, and feed must release it before it starts on the report, so the
    // events come out in the order they happened.
    d.feed("\x1b[<0;4;5M", 30, q);
    EXPECT_EQ(events(q), (Events{"\x1b", "click 4,5"}));
    // The report comes within the Esc's delay: still the Esc, then the click
    // (not Alt with anything).
    KeyDecoder d2;
    KeyQueue q2;
    d2.feed("\x1b", 0, q2);
    // For keys, an Esc directly before a sequence means Alt, as in ESC ESC [ A, which is Alt-Up.
    // Mouse reports are the exception: the Esc is kept as a key of its own.
    d2.feed("\x1b[<0;4;5M", 5, q2);
    d2.feed(x10(64, 4, 5), 6, q2);
    EXPECT_FALSE(d2.pending());
    EXPECT_EQ(events(q2), (Events{"\x1b", "click 4,5", "up 4,5"}));
    // A lone Esc after a report waits its delay, as ever.
    KeyDecoder d3;
    KeyQueue q3;
    d3.feed("\x1b[<0;4;5M\x1b", 0, q3);
    EXPECT_TRUE(d3.esc_waiting());
    EXPECT_EQ(d3.wait_ms(0), KeyDecoder::DEFAULT_ESC_DELAY_MS);
    d3.advance(KeyDecoder::DEFAULT_ESC_DELAY_MS, q3);
    EXPECT_EQ(events(q3), (Events{"click 4,5", "\x1b"}));
}

TEST(KeyDecoderMouse, DoubleClickIsTwoPressesOnOneCellInTime)
{
    const struct {
        const char* name;
        std::vector<std::pair<int64_t, std::string>> reads;
        Events want;
    } cases[] = {
        {"same cell",
         {{0, "\x1b[<0;5;5M\x1b[<0;5;5m"}, {150, "\x1b[<0;5;5M"}},
         {"click 5,5", "repeat 5,5"}},
        {"one read", {{0, "\x1b[<0;5;5M\x1b[<0;5;5m\x1b[<0;5;5M"}}, {"click 5,5", "double 5,5"}},
        {"third is single",
         {{0, "\x1b[<0;5;5M"}, {100, "\x1b[<0;5;5M"}, {200, "\x1b[<0;5;5M"}},
         {"click 5,5", "repeat 5,5", "click 5,5"}},
        {"at the limit", {{0, "\x1b[<0;5;5M"}, {400, "\x1b[<0;5;5M"}}, {"click 5,5", "repeat 5,5"}},
        {"too late", {{0, "\x1b[<0;5;5M"}, {401 + 0, "\x1b[<0;5;5M"}}, {"click 5,5", "click 5,5"}},
        {"other cell", {{0, "\x1b[<0;5;5M"}, {100, "\x1b[<0;6;5M"}}, {"click 5,5", "click 6,5"}},
        {"older encoding",
         {{0, x10(0, 9, 9)}, {100, x10(3, 9, 9) + x10(0, 9, 9)}},
         {"click 9,9", "repeat 9,9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder d;
        KeyQueue q;
        for (const auto& [ms, bytes] : c.reads)
            d.feed(bytes, ms, q);
        EXPECT_EQ(events(q), c.want);
    }
}

// The answer to a cursor position request, "ESC [ row ; col R", is taken
// only while one is awaited: xterm sends the same bytes for F3 with Shift
// (1;2), Ctrl (1;5) and the others, which stay keys while none is. A report
// no key can be (a row above 1, a column that is no modifier) is a late
// answer and dropped. Codes: Shift-F3 is 86, Ctrl-F3 96 on a PC.
TEST(KeyDecoderAnswers, CursorReportOnlyWhileAwaited)
{
    const struct {
        int awaited;
        std::string bytes;
        Events keys;
        int answers;
        int still_awaited;
    } cases[] = {
        {1, "\x1b[1;5R", {}, 1, 0},
        {1, "\x1b[25;80R", {}, 1, 0},
        {1, "\x1b[1;1R", {}, 1, 0},
        {0, "\x1b[1;5R", {"0:96"}, 0, 0},
        {0, "\x1b[1;2R", {"0:86"}, 0, 0},
        {0, "\x1bOR", {"0:61"}, 0, 0}, // F3 itself
        {0, "\x1b[25;80R", {}, 0, 0},
        {0, "\x1b[1;1R", {}, 0, 0},
        {0, "\x1b[1;17R", {}, 0, 0},
        // Keys and mouse reports around it keep their places.
        {1, "a\x1b[12;40Rb", {"a", "b"}, 1, 0},
        {1, "\x1b[<0;10;5M\x1b[3;7R\x1b[A", {"click 10,5", "0:72"}, 1, 0},
        {1, "\x1b[A\x1b[1;5R", {"0:72"}, 1, 0},
        // An Esc just before it is a key of its own.
        {1, "\x1b\x1b[2;2R", {"\x1b"}, 1, 0},
        // One awaited, two come: the second is a key where it can be one.
        {1, "\x1b[1;5R\x1b[1;5R", {"0:96"}, 1, 0},
        {2, "\x1b[1;5R\x1b[1;5R", {}, 2, 0},
        {2, "\x1b[1;5R", {}, 1, 1},
        // Only the report's own form: other sequences ending in R are not it.
        {1, "\x1b[5R", {"0:96"}, 0, 1}, // the bare modifier form of some
        {1, "\x1b[?5;1R", {}, 0, 1},
        {1, "\x1b[1;2;3R", {}, 0, 1},
        {1, "\x1bO1;5R", {"0:96"}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes) + " awaited " + std::to_string(c.awaited));
        KeyDecoder d;
        for (int i = 0; i < c.awaited; ++i)
            d.expect_cursor_report();
        KeyQueue q;
        d.feed(c.bytes, 0, q);
        d.advance(100000, q);
        EXPECT_FALSE(d.pending());
        EXPECT_EQ(events(q), c.keys);
        EXPECT_EQ(d.take_cursor_reports(), c.answers);
        EXPECT_EQ(d.take_cursor_reports(), 0);
        EXPECT_EQ(d.cursor_reports_awaited(), c.still_awaited);
    }
}

TEST(KeyDecoderAnswers, SplitAnswerAndResetKeepTheWait)
{
    // Byte by byte, each in a read of its own but within the sequence's time.
    KeyDecoder d;
    d.expect_cursor_report();
    KeyQueue q;
    const std::string answer = "\x1b[24;1R";
    for (size_t i = 0; i < answer.size(); ++i)
        d.feed(answer.substr(i, 1), static_cast<int64_t>(i) * 10, q);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(d.take_cursor_reports(), 1);
    // Partial input forgotten (a stop), the answer still awaited.
    d.expect_cursor_report();
    d.feed("\x1b[", 1000, q);
    d.reset();
    EXPECT_EQ(d.cursor_reports_awaited(), 1);
    d.feed("\x1b[1;5R", 2000, q);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(d.take_cursor_reports(), 1);
}

TEST(KeyDecoderFuzz, AnyBytesAnySplit)
{
    // The seed is fixed, so every run tries the same inputs and a failure can be reproduced.
    std::mt19937 rng(20261223);
    // Esc, the bracket, O and the semicolon are repeated to make them more likely, since purely
    // random bytes would seldom form a sequence. One byte in four, on average, is still drawn from
    // all 256 values.
    const std::string alphabet =
        "\x1b\x1b\x1b[[[OOO;;;0123456789~^$@ABCDPQRSZMaz\r\x7f\x03 \xc3\xa9\xe2\x94";
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        // Lengths run from 0 to 39, so empty input is tried too.
        const size_t len = rng() % 40;
        for (size_t i = 0; i < len; ++i)
            s += (rng() % 4 == 0) ? static_cast<char>(rng() % 256)
                                  : alphabet[rng() % alphabet.size()];
        const Keys whole = decode(s);
        expect_well_formed(whole);
        const Keys split = decode_split(s, rng);
        // How the reads happen to fall must not change the keys. Mouse events take no part in the
        // comparison, because to_keys leaves them out.
        ASSERT_EQ(split, whole) << testing::PrintToString(s);
    }
}

TEST(KeyDecoderFuzz, UnknownSequencesNeverLeakKeys)
{
    // Streams of known keys, plain characters and unknown sequences in any
    // order must give exactly the known keys and characters, however split.
    std::mt19937 rng(4711);
    // Each entry is complete by itself, so the next token can't change its meaning. A lone Esc is
    // left out for that reason: it would join the token after it and become Alt. The single
    // characters [, O and ~ are included because they also occur inside sequences and must still
    // work as plain keys.
    const std::vector<Case> known = {
        {"\x1b[A", ext(qv::scan::up)},
        {"\x1bOB", ext(qv::scan::down)},
        {"\x1bOP", ext(qv::scan::f1)},
        {"\x1b[3~", ext(qv::scan::del)},
        {"\x1b[1;5P", ext(qv::scan::ctrl_f1)},
        {"\x1b"
         "2",
         ext(121)},
        {"\x1b[[A", ext(qv::scan::f1)},
        {"\x1b[24^", ext(qv::scan::ctrl_f12)},
        {"\x1b\x1b[A", ext(152)},
        {"q", {'q'}},
        {"x", {'x'}},
        {"5", {'5'}},
        {"\r", {13}},
        {"\x7f", {8}},
        {"\xc3\xa9", {0x82}},
        {"[", {'['}},
        {"O", {'O'}},
        {"~", {'~'}},
    };
    auto unknown = [&rng]() {
        std::string s = "\x1b";
        const int kind = static_cast<int>(rng() % 4);
        // An older mouse report whose three bytes lie between 32 and 231. Some of them decode to
        // clicks or wheel steps, which to_keys skips, so the report adds no keys either way. What
        // is checked is that all three bytes are consumed.
        if (kind == 3)
            return std::string("\x1b[M") + static_cast<char>(32 + rng() % 200) +
                   static_cast<char>(32 + rng() % 200) + static_cast<char>(32 + rng() % 200);
        // Kind 2 gives the ESC O form, kinds 0 and 1 the ESC [ form.
        s += kind == 2 ? 'O' : '[';
        if (kind == 1)
            s += "?<>="[rng() % 4]; // private marker: never a key
        // (ESC O with no parameters is the keypad, so it gets at least one.)
        const int params = static_cast<int>(rng() % 4) + (kind == 2 ? 1 : 0);
        for (int i = 0; i < params; ++i) {
            if (i)
                s += ';';
            s += std::to_string(rng() % (kind == 0 ? 400 : 100000));
        }
        // Without parameters no intermediate byte is added, so the final byte alone has to make
        // the sequence unknown, as in ESC [ E.
        if (kind == 0 && params > 0)
            s += " !#%&'"[rng() % 6]; // an intermediate: never a key
        // These letters must not mean a key in the forms built above. The arrow letters, P to S,
        // Z, u, ~ and rxvt's endings are missing for that reason, and so is M, which would open a
        // mouse report. A sequence newly taught to the decoder may require removing its final byte
        // here.
        static const char finals[] = "EGIJKLTWXYefghijklmnostvwxyz`{|}";
        // The size is reduced by one to leave out the string's closing NUL, which would decode as
        // a key of its own.
        s += finals[rng() % (sizeof finals - 1)];
        return s;
    };
    for (int round = 0; round < 5000; ++round) {
        std::string bytes;
        Keys expected;
        const int tokens = 1 + static_cast<int>(rng() % 12);
        for (int t = 0; t < tokens; ++t) {
            // About one token in three is unknown and adds nothing to the expected keys, so a
            // single leaked byte makes the lists differ.
            if (rng() % 3 == 0) {
                bytes += unknown();
            } else {
                const Case& c = known[rng() % known.size()];
                bytes += c.bytes;
                expected.insert(expected.end(), c.keys.begin(), c.keys.end());
            }
        }
        // The stream is checked in one read first, then in random pieces, so a failure of the
        // second check alone points to state carried between reads.
        ASSERT_EQ(decode(bytes), expected) << testing::PrintToString(bytes);
        ASSERT_EQ(decode_split(bytes, rng), expected) << testing::PrintToString(bytes);
    }
}

} // namespace
