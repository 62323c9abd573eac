#include "console/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "console/cp437.h"
#include "console/scan_codes.h"

namespace qv {

namespace scan {

// PC extended codes of Alt with the grey cursor keys (not named elsewhere).
constexpr uint8_t alt_home = 151, alt_up = 152, alt_pgup = 153, alt_left = 155, alt_right = 157,
                  alt_end = 159, alt_down = 160, alt_pgdn = 161, alt_ins = 162, alt_del = 163;
constexpr uint8_t ctrl_tab = 148, alt_tab = 165, alt_backspace = 14, alt_enter = 28;
constexpr uint8_t ctrl_at = 3; // Ctrl-@ (the NUL byte) is extended 3 on a PC

} // namespace scan

namespace {

// Longest parameter section kept; real keys need a handful of bytes.
constexpr size_t MAX_PARAMS = 24;
// An escape sequence that has begun gets at least this long to complete, so a
// sequence split by a slow connection is still read whole.
constexpr int MIN_SEQUENCE_TIMEOUT_MS = 100;

enum Mod : unsigned { MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4 };

// The keys that have extended codes, with their codes plain, with Shift, with
// Ctrl and with Alt. Alt wins over Ctrl, Ctrl over Shift, as on a PC.
enum class Base {
    None,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    Ins,
    Del,
    ShiftTab,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12
};

struct Codes {
    uint8_t plain, shift, ctrl, alt;
};

Codes codes_of(Base b)
{
    switch (b) {
    case Base::Up: return {qv::scan::up, qv::scan::up, qv::scan::ctrl_up, qv::scan::alt_up};
    case Base::Down:
        return {qv::scan::down, qv::scan::down, qv::scan::ctrl_down, qv::scan::alt_down};
    case Base::Left:
        return {qv::scan::left, qv::scan::left, qv::scan::ctrl_left, qv::scan::alt_left};
    case Base::Right:
        return {qv::scan::right, qv::scan::right, qv::scan::ctrl_right, qv::scan::alt_right};
    case Base::Home:
        return {qv::scan::home, qv::scan::home, qv::scan::ctrl_home, qv::scan::alt_home};
    case Base::End: return {qv::scan::end, qv::scan::end, qv::scan::ctrl_end, qv::scan::alt_end};
    case Base::PgUp:
        return {qv::scan::pgup, qv::scan::pgup, qv::scan::ctrl_pgup, qv::scan::alt_pgup};
    case Base::PgDn:
        return {qv::scan::pgdn, qv::scan::pgdn, qv::scan::ctrl_pgdn, qv::scan::alt_pgdn};
    case Base::Ins: return {qv::scan::ins, qv::scan::ins, qv::scan::ctrl_ins, qv::scan::alt_ins};
    case Base::Del: return {qv::scan::del, qv::scan::del, qv::scan::ctrl_del, qv::scan::alt_del};
    case Base::ShiftTab:
        return {qv::scan::shift_tab, qv::scan::shift_tab, qv::scan::ctrl_tab, qv::scan::alt_tab};
    case Base::F11:
        return {qv::scan::f11, qv::scan::shift_f11, qv::scan::ctrl_f11, qv::scan::alt_f11};
    case Base::F12:
        return {qv::scan::f12, qv::scan::shift_f12, qv::scan::ctrl_f12, qv::scan::alt_f12};
    case Base::None: return {0, 0, 0, 0};
    default: {
        const int n = static_cast<int>(b) - static_cast<int>(Base::F1); // 0 .. 9
        return {static_cast<uint8_t>(qv::scan::f1 + n),
                static_cast<uint8_t>(qv::scan::shift_f1 + n),
                static_cast<uint8_t>(qv::scan::ctrl_f1 + n),
                static_cast<uint8_t>(qv::scan::alt_f1 + n)};
    }
    }
}

Base fkey(int n)
{
    return static_cast<Base>(static_cast<int>(Base::F1) + n - 1);
}

void emit_ext(KeyQueue& keys, uint8_t scan)
{
    keys.push_back(KeyPress::ext(scan));
}

void emit_key(KeyQueue& keys, Base b, unsigned mods)
{
    if (b == Base::None)
        return;
    const Codes c = codes_of(b);
    uint8_t scan = c.plain;
    if (mods & MOD_ALT)
        scan = c.alt;
    else if (mods & MOD_CTRL)
        scan = c.ctrl;
    else if (mods & MOD_SHIFT)
        scan = c.shift;
    emit_ext(keys, scan);
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
unsigned mods_of_param(int p)
{
    if (p < 2 || p > 16)
        return 0;
    const unsigned bits = static_cast<unsigned>(p - 1);
    unsigned m = bits & (MOD_SHIFT | MOD_ALT | MOD_CTRL);
    if (bits & 8)
        m |= MOD_ALT;
    return m;
}

// The scan code of a letter's key (Alt with the letter).
uint8_t letter_scan(char upper)
{
    static const char rows[3][11] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static const uint8_t first[3] = {16, 30, 44};
    for (int r = 0; r < 3; ++r)
        if (const char* p = std::strchr(rows[r], upper))
            return static_cast<uint8_t>(first[r] + (p - rows[r]));
    return 0;
}

// Numbered key of the vt220 "ESC [ n ~" family.
Base tilde_key(int n, TermFamily family, unsigned* mods)
{
    switch (n) {
    case 1:
    case 7: return Base::Home;
    case 2: return Base::Ins;
    case 3: return Base::Del;
    case 4:
    case 8: return Base::End;
    case 5: return Base::PgUp;
    case 6: return Base::PgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return fkey(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return fkey(n - 11);
    case 23:
    case 24: return fkey(n - 12);
    default: break;
    }
    // F13 .. F20 are Shift with function keys. The Linux console counts them
    // from Shift-F1; rxvt, PuTTY and the xterm-likes that send them from
    // Shift-F3 (their Shift-F1 and Shift-F2 coincide with F11 and F12).
    static const int higher[] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 8; ++i) {
        if (higher[i] == n) {
            *mods |= MOD_SHIFT;
            return fkey(family == TermFamily::Linux ? i + 1 : i + 3);
        }
    }
    return Base::None;
}

Base letter_key(uint8_t final_byte)
{
    switch (final_byte) {
    case 'A': return Base::Up;
    case 'B': return Base::Down;
    case 'C': return Base::Right;
    case 'D': return Base::Left;
    case 'H': return Base::Home;
    case 'F': return Base::End;
    case 'P': return Base::F1;
    case 'Q': return Base::F2;
    case 'R': return Base::F3;
    case 'S': return Base::F4;
    case 'Z': return Base::ShiftTab;
    default: return Base::None;
    }
}

// Numeric parameters separated by ';'. Returns false for anything else
// (private markers, sub-parameters, intermediates).
bool parse_params(const std::string& text, std::array<int, 4>* out, int* count)
{
    *count = 0;
    out->fill(-1);
    if (text.empty())
        return true;
    int value = -1;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 100000)
                return false;
        } else if (c == ';') {
            if (*count >= 3)
                return false;
            (*out)[(*count)++] = value;
            value = -1;
        } else {
            return false;
        }
    }
    if (*count >= 4)
        return false;
    (*out)[(*count)++] = value;
    return true;
}

} // namespace

TermFamily term_family(const char* term)
{
    if (!term)
        return TermFamily::Xterm;
    const std::string_view t(term);
    if (t == "linux" || t.starts_with("linux-") || t == "con80x25")
        return TermFamily::Linux;
    if (t.starts_with("rxvt") || t.starts_with("urxvt"))
        return TermFamily::Rxvt;
    if (t.starts_with("putty"))
        return TermFamily::Putty;
    if (t.starts_with("screen") || t.starts_with("tmux"))
        return TermFamily::Screen;
    return TermFamily::Xterm;
}

int esc_delay_from_env(const char* value)
{
    if (!value || !*value)
        return KeyDecoder::DEFAULT_ESC_DELAY_MS;
    char* end = nullptr;
    const long v = std::strtol(value, &end, 10);
    if (*end != '\0' || v < 0 || v > 10000)
        return KeyDecoder::DEFAULT_ESC_DELAY_MS;
    return static_cast<int>(v);
}

KeyDecoder::KeyDecoder(TermFamily family, int esc_delay_ms, bool utf8)
    : family_(family), esc_delay_(std::max(0, esc_delay_ms)),
      seq_timeout_(std::max(esc_delay_, MIN_SEQUENCE_TIMEOUT_MS)), utf8_(utf8)
{
}

void KeyDecoder::reset()
{
    to_ground();
}

void KeyDecoder::to_ground()
{
    state_ = State::Ground;
    alt_ = false;
    seq_.clear();
    params_.clear();
    overflow_ = false;
    need_ = 0;
    cp_ = 0;
}

void KeyDecoder::feed(std::string_view bytes, int64_t now_ms, KeyQueue& keys)
{
    feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now_ms, keys);
}

void KeyDecoder::feed(const uint8_t* bytes, size_t count, int64_t now_ms, KeyQueue& keys)
{
    if (count == 0)
        return;
    // Whatever was pending and ran out before these bytes came is decided
    // first; bytes that came at the same moment as it always belong to it.
    if (state_ != State::Ground && now_ms > last_ms_)
        advance(now_ms, keys);
    now_ms_ = now_ms;
    for (size_t i = 0; i < count; ++i)
        byte(bytes[i], keys);
    last_ms_ = now_ms;
}

int KeyDecoder::wait_ms(int64_t now_ms) const
{
    if (state_ == State::Ground)
        return -1;
    const int limit = state_ == State::Esc ? esc_delay_ : seq_timeout_;
    const int64_t left = last_ms_ + limit - now_ms;
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, limit));
}

void KeyDecoder::advance(int64_t now_ms, KeyQueue& keys)
{
    if (state_ != State::Ground && wait_ms(now_ms) == 0)
        expire(keys);
}

void KeyDecoder::expire(KeyQueue& keys)
{
    switch (state_) {
    case State::Esc:
        // A lone Esc (and the first of ESC ESC, whose second is lone too).
        if (alt_)
            keys.push_back(KeyPress::ch(qv::key::esc));
        keys.push_back(KeyPress::ch(qv::key::esc));
        break;
    case State::Csi:
    case State::Ss3:
        // "ESC [" or "ESC O" with nothing after: Alt with '[' or 'O'. A longer
        // beginning is a sequence cut short and is dropped.
        if (params_.empty() && !overflow_) {
            if (alt_)
                keys.push_back(KeyPress::ch(qv::key::esc));
            alt_char(state_ == State::Csi ? '[' : 'O', keys);
        }
        break;
    default: break; // an unfinished sequence or character is dropped
    }
    to_ground();
}

void KeyDecoder::byte(uint8_t b, KeyQueue& keys)
{
    switch (state_) {
    case State::Ground: ground(b, keys); return;

    case State::Esc:
        if (b == qv::key::esc) {
            if (alt_)
                keys.push_back(KeyPress::ch(qv::key::esc)); // ESC ESC ESC: the first was an Esc
            alt_ = true;
            seq_.assign(1, static_cast<char>(qv::key::esc));
            return;
        }
        if (b == '[' || b == 'O') {
            state_ = b == '[' ? State::Csi : State::Ss3;
            seq_ += static_cast<char>(b);
            return;
        }
        if (alt_) {
            // ESC ESC x: an Esc, then Alt-x.
            keys.push_back(KeyPress::ch(qv::key::esc));
        }
        to_ground();
        if (b >= 0x80)
            ground(b, keys); // no Alt codes for other characters: the character alone
        else
            alt_char(b, keys);
        return;

    case State::Csi:
    case State::Ss3:
        if (state_ == State::Csi && !params_.empty() && params_[0] == '<') {
            sgr_mouse_byte(b, keys);
            return;
        }
        if (seq_.size() < MAX_PARAMS + 8)
            seq_ += static_cast<char>(b);
        else
            overflow_ = true;
        if (b >= 0x20 && b <= 0x3F) {
            // Parameter or intermediate byte. rxvt ends Shift keys with '$'.
            if (b == '$' && state_ == State::Csi && !params_.empty() &&
                params_.find_first_not_of("0123456789") == std::string::npos) {
                finish_csi(b, keys);
                return;
            }
            if (params_.size() < MAX_PARAMS)
                params_ += static_cast<char>(b);
            else
                overflow_ = true;
            return;
        }
        if (b >= 0x40 && b <= 0x7E) {
            if (state_ == State::Csi)
                finish_csi(b, keys);
            else
                finish_ss3(b, keys);
            return;
        }
        // A control or non-ASCII byte cannot be part of the sequence: the
        // sequence so far is dropped and the byte read on its own.
        to_ground();
        ground(b, keys);
        return;

    case State::LinuxF:
        if (b >= 0x40 && b <= 0x7E) {
            seq_ += static_cast<char>(b);
            const bool alt = alt_;
            const bool known = b >= 'A' && b <= 'E';
            if (!custom(keys) && known)
                emit_key(keys, fkey(b - 'A' + 1), alt ? unsigned{MOD_ALT} : 0u);
            to_ground();
            return;
        }
        to_ground();
        ground(b, keys);
        return;

    case State::Mouse:
        // "ESC [ M" and three bytes: the button and the column and row, each
        // plus 32. An Esc cannot be one of them: the report was cut short,
        // and the Esc begins what comes next. A byte below 32 makes the
        // report one that is dropped.
        if (b == qv::key::esc) {
            to_ground();
            ground(b, keys);
            return;
        }
        seq_ += static_cast<char>(b);
        if (--need_ <= 0) {
            const size_t n = seq_.size();
            const int button = static_cast<uint8_t>(seq_[n - 3]) - 32;
            const int x = static_cast<uint8_t>(seq_[n - 2]) - 32;
            const int y = static_cast<uint8_t>(seq_[n - 1]) - 32;
            mouse_report(button, x, y, false, keys);
        }
        return;

    case State::Utf8:
        if (b >= 0x80 && b <= 0xBF) {
            cp_ = (cp_ << 6) | (b & 0x3Fu);
            if (--need_ == 0) {
                const uint32_t cp = cp_;
                to_ground();
                code_point(cp, keys);
            }
            return;
        }
        to_ground();
        ground(b, keys);
        return;
    }
}

void KeyDecoder::ground(uint8_t b, KeyQueue& keys)
{
    if (b == qv::key::esc) {
        state_ = State::Esc;
        alt_ = false;
        seq_.assign(1, static_cast<char>(qv::key::esc));
        params_.clear();
        overflow_ = false;
        return;
    }
    if (b < 0x80) {
        plain(b, keys);
        return;
    }
    if (!utf8_) {
        code_point(b, keys); // Latin-1
        return;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        need_ = 1;
        cp_ = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need_ = 2;
        cp_ = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need_ = 3;
        cp_ = b & 0x07u;
    } else {
        return; // stray continuation byte or invalid lead byte
    }
    state_ = State::Utf8;
}

void KeyDecoder::plain(uint8_t b, KeyQueue& keys)
{
    if (b == 0) {
        emit_ext(keys, qv::scan::ctrl_at);
    } else if (b == 0x7F) {
        keys.push_back(
            KeyPress::ch(qv::key::backspace)); // Backspace, whichever code the terminal sends
    } else {
        keys.push_back(KeyPress::ch(b));
    }
}

void KeyDecoder::code_point(uint32_t cp, KeyQueue& keys)
{
    if (cp < 0x80) {
        plain(static_cast<uint8_t>(cp), keys);
        return;
    }
    const int c = cp437_from_unicode(cp);
    if (c >= 0x80)
        keys.push_back(KeyPress::ch(static_cast<uint8_t>(c)));
}

// Esc at once followed by a character: Alt with it, as the PC's extended codes.
void KeyDecoder::alt_char(uint8_t b, KeyQueue& keys)
{
    if (b >= 'a' && b <= 'z')
        b = static_cast<uint8_t>(b - 'a' + 'A');
    if (b >= 'A' && b <= 'Z') {
        emit_ext(keys, letter_scan(static_cast<char>(b)));
        return;
    }
    if (b >= '1' && b <= '9') {
        emit_ext(keys, static_cast<uint8_t>(qv::scan::alt_1 + (b - '1')));
        return;
    }
    // The other keys of the main block, unshifted and shifted (US layout).
    static const struct {
        const char* chars;
        uint8_t scan;
    } others[] = {
        {"0)", 129},
        {"!", 120},
        {"@", 121},
        {"#", 122},
        {"$", 123},
        {"%", 124},
        {"^", 125},
        {"&", 126},
        {"*", 127},
        {"(", 128},
        {"-_", qv::scan::alt_minus},
        {"=+", qv::scan::alt_equals},
        {"[{", 26},
        {"]}", 27},
        {";:", 39},
        {"'\"", 40},
        {"`~", 41},
        {"\\|", 43},
        {",<", 51},
        {".>", 52},
        {"/?", 53},
    };
    for (const auto& o : others) {
        if (std::strchr(o.chars, b) && b != 0) {
            emit_ext(keys, o.scan);
            return;
        }
    }
    switch (b) {
    case 0x7F:
    case 0x08: emit_ext(keys, qv::scan::alt_backspace); return;
    case 0x0D: emit_ext(keys, qv::scan::alt_enter); return;
    case 0x09: emit_ext(keys, qv::scan::alt_tab); return;
    case ' ': keys.push_back(KeyPress::ch(' ')); return;
    default: return; // Alt with a control character has no code: dropped
    }
}

// A character reported with modifiers: Alt makes it an Alt key, Ctrl turns
// the letters and @ [ \ ] ^ _ into their control codes.
void KeyDecoder::modified_char(uint8_t c, unsigned mods, KeyQueue& keys)
{
    if (mods & MOD_ALT)
        alt_char(c, keys);
    else if ((mods & MOD_CTRL) && ((c >= '@' && c <= '_') || (c >= 'a' && c <= 'z')))
        keys.push_back(KeyPress::ch(static_cast<uint8_t>(c & 0x1F)));
    else
        plain(c, keys);
}

bool KeyDecoder::custom(KeyQueue& keys)
{
    if (custom_.empty())
        return false;
    const auto it = custom_.find(seq_);
    if (it == custom_.end())
        return false;
    emit_ext(keys, it->second);
    return true;
}

void KeyDecoder::finish_csi(uint8_t f, KeyQueue& keys)
{
    // "ESC [ [" starts the Linux console's F1 .. F5; "ESC [ M" with no
    // parameters is a mouse report with three raw bytes after it.
    if (params_.empty() && !overflow_) {
        if (f == '[') {
            state_ = State::LinuxF;
            return;
        }
        if (f == 'M') {
            state_ = State::Mouse;
            need_ = 3;
            return;
        }
    }
    const unsigned alt = alt_ ? MOD_ALT : 0u;
    if (f == 'R' && !overflow_ && cursor_report(keys))
        return;
    if (overflow_ || custom(keys)) {
        to_ground();
        return;
    }
    std::array<int, 4> p{};
    int n = 0;
    if (!parse_params(params_, &p, &n)) {
        to_ground();
        return;
    }
    unsigned mods = alt;
    Base key = Base::None;
    switch (f) {
    case '~':
    case '^': // rxvt: Ctrl
    case '@': // rxvt: Ctrl-Shift
    case '$': // rxvt: Shift
        if (p[0] < 0)
            break;
        if (f == '~' && p[0] == 27 && n == 3 && p[2] > 0 && p[2] < 128) {
            // xterm's "ESC [ 27 ; mod ; char ~" for keys with modifiers.
            const unsigned m = mods_of_param(p[1]) | alt;
            const uint8_t c = static_cast<uint8_t>(p[2]);
            to_ground();
            modified_char(c, m, keys);
            return;
        }
        if (n > 2)
            break;
        key = tilde_key(p[0], family_, &mods);
        if (f == '~' && n == 2)
            mods |= mods_of_param(p[1]);
        else if (n == 2)
            key = Base::None;
        if (f == '^' || f == '@')
            mods |= MOD_CTRL;
        if (f == '$')
            mods |= MOD_SHIFT;
        break;
    case 'u':
        // "ESC [ char ; mod u": a key with modifiers in the CSI-u form.
        if (n >= 1 && n <= 2 && p[0] > 0 && p[0] < 128) {
            const unsigned m = (n == 2 ? mods_of_param(p[1]) : 0u) | alt;
            const uint8_t c = static_cast<uint8_t>(p[0]);
            to_ground();
            modified_char(c, m, keys);
            return;
        }
        break;
    case 'a':
    case 'b':
    case 'c':
    case 'd':
        // rxvt: Shift with the cursor keys.
        if (n == 0)
            key = letter_key(static_cast<uint8_t>(f - 'a' + 'A'));
        break;
    default:
        key = letter_key(f);
        if (key == Base::None)
            break;
        // "ESC [ A" or "ESC [ 1 ; mod A" (and a bare "ESC [ mod A" from some).
        if (n == 2 && (p[0] == 1 || p[0] < 0))
            mods |= mods_of_param(p[1]);
        else if (n == 1 && p[0] >= 0 && p[0] != 1)
            mods |= mods_of_param(p[0]);
        else if (n > 2)
            key = Base::None;
        break;
    }
    emit_key(keys, key, mods);
    to_ground();
}

// "ESC [ row ; col R": the answer to a cursor position request while one is
// awaited (an Esc just before it is a key of its own). While none is, the
// bytes are F3 with a modifier where they can be ("1 ; 2" to "1 ; 16"); any
// other such report is a late answer, dropped. Returns whether the sequence
// was taken (and the decoder is back in its ground state).
bool KeyDecoder::cursor_report(KeyQueue& keys)
{
    std::array<int, 4> p{};
    int n = 0;
    if (!parse_params(params_, &p, &n) || n != 2 || p[0] < 1 || p[1] < 1)
        return false;
    if (reports_awaited_ > 0) {
        --reports_awaited_;
        ++reports_came_;
        if (alt_)
            keys.push_back(KeyPress::ch(qv::key::esc));
    } else if (p[0] == 1 && p[1] >= 2 && p[1] <= 16) {
        return false;
    }
    to_ground();
    return true;
}

void KeyDecoder::finish_ss3(uint8_t f, KeyQueue& keys)
{
    const unsigned alt = alt_ ? MOD_ALT : 0u;
    if (overflow_ || custom(keys)) {
        to_ground();
        return;
    }
    std::array<int, 4> p{};
    int n = 0;
    if (!parse_params(params_, &p, &n) || n > 2) {
        to_ground();
        return;
    }
    // Old xterms send "ESC O 5 P" or "ESC O 1 ; 5 P": the last number is the modifier.
    const unsigned mods = (n > 0 ? mods_of_param(p[n - 1]) : 0u) | alt;
    if (f >= 'a' && f <= 'd' && n == 0) {
        // rxvt: Ctrl with the cursor keys.
        emit_key(keys, letter_key(static_cast<uint8_t>(f - 'a' + 'A')), mods | MOD_CTRL);
        to_ground();
        return;
    }
    const Base key = letter_key(f);
    if (key != Base::None) {
        emit_key(keys, key, mods);
        to_ground();
        return;
    }
    // The numeric keypad in application mode sends what its keys show.
    if (n == 0 && !alt_) {
        static const char pad_finals[] = "jklmnopqrstuvwxyXMI";
        static const char pad_chars[] = "*+,-./0123456789=\r\t";
        if (const char* at = std::strchr(pad_finals, f))
            keys.push_back(KeyPress::ch(static_cast<uint8_t>(pad_chars[at - pad_finals])));
    }
    to_ground();
}

// A byte of an SGR mouse report, after "ESC [ <": digits and semicolons up
// to the final M (a press) or m (a release). Garbage inside it (a control
// byte, any other byte that is no final byte) spoils the report, which is
// still read to its final byte and dropped whole; an Esc cuts it short and
// begins what comes next.
void KeyDecoder::sgr_mouse_byte(uint8_t b, KeyQueue& keys)
{
    if ((b >= '0' && b <= '9') || b == ';') {
        if (params_.size() < MAX_PARAMS)
            params_ += static_cast<char>(b);
        else
            overflow_ = true; // longer than any real report
        return;
    }
    if (b == qv::key::esc) {
        to_ground();
        ground(b, keys);
        return;
    }
    if (b < 0x40 || b > 0x7E) {
        overflow_ = true;
        return;
    }
    if ((b != 'M' && b != 'm') || overflow_) {
        to_ground(); // another final byte ends the sequence, as for any other
        return;
    }
    std::array<int, 4> p{};
    int n = 0;
    if (!parse_params(params_.substr(1), &p, &n) || n != 3 || p[0] < 0 || p[1] < 1 || p[2] < 1) {
        to_ground();
        return;
    }
    mouse_report(p[0], p[1], p[2], b == 'm', keys);
}

// A whole report: button bits as both encodings send them (0 .. 2 the
// buttons, 3 a release in the older form; +4 Shift, +8 Meta, +16 Ctrl,
// +32 motion, +64 the wheel, +128 further buttons) at terminal column x,
// row y (1-based).
void KeyDecoder::mouse_report(int button, int x, int y, bool release, KeyQueue& keys)
{
    const bool alt = alt_;
    to_ground();
    if (button < 0 || x < 1 || y < 1 || x > 10000 || y > 10000)
        return;
    const int low = button & 3;
    if (release || (button & (32 | 128)) != 0)
        return;
    MouseAction action = MouseAction::Click;
    if (button & 64) {
        if (low > 1)
            return; // the wheel tilted sideways
        action = low == 0 ? MouseAction::WheelUp : MouseAction::WheelDown;
    } else if (low != 0) {
        return; // the middle or right button, or a release
    }
    // An Esc that came at once before the report is a key of its own.
    if (alt)
        keys.push_back(KeyPress::ch(qv::key::esc));
    int clicks = 1;
    bool repeat = false;
    if (action == MouseAction::Click) {
        if (!click_was_double_ && x == click_x_ && y == click_y_ &&
            now_ms_ - click_ms_ <= DOUBLE_CLICK_MS && now_ms_ >= click_ms_) {
            clicks = 2;
            // Its first press came earlier, in a read of its own (bytes that
            // come at one moment are one read, however they are split).
            repeat = now_ms_ != click_ms_;
        }
        click_was_double_ = clicks == 2;
        click_ms_ = now_ms_;
        click_x_ = x;
        click_y_ = y;
    }
    keys.push_back(KeyPress::mouse_at(action, x, y, clicks, repeat));
}

bool KeyDecoder::add_sequence(std::string_view bytes, uint8_t scan_code)
{
    if (bytes.size() < 3 || bytes.size() > 16 || bytes[0] != '\x1b' || scan_code == 0)
        return false;
    // It must be one whole sequence that the grammar reads to its end and drops.
    KeyDecoder probe(family_, esc_delay_, utf8_);
    KeyQueue out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && probe.state_ == State::Ground)
            return false; // the sequence ended before its last byte
        probe.byte(static_cast<uint8_t>(bytes[i]), out);
    }
    if (probe.state_ != State::Ground || !out.empty())
        return false;
    custom_.emplace(std::string(bytes), scan_code);
    return true;
}

} // namespace qv
