// The console core: the grid, the active window, the cursor and the current
// attribute, and keystrokes taken from the backend.
#include "console/console.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "console/console_backend.h"

namespace qv {

namespace {

ConsoleState& S()
{
    return console_state();
}

Cell& at(int col, int row) // screen coordinates, 1-based
{
    // No range check here: callers keep col in 1..80 and row in 1..25. at(1, 2) is index 80 and
    // at(80, 25) is 1999, the last cell.
    return S().grid[static_cast<size_t>((row - 1) * SCREEN_COLS + (col - 1))];
}

int width()
{
    return S().right - S().left + 1;
}
int height()
{
    return S().bottom - S().top + 1;
}

void blank_row(int row, int from_col, int to_col)
{
    // The state looked up once for the row, not once for each cell: a clear
    // screen is 2000 cells.
    ConsoleState& s = S();
    const Cell blank{' ', s.attr};
    Cell* line = &s.grid[static_cast<size_t>((row - 1) * SCREEN_COLS)];
    for (int c = from_col; c <= to_col; ++c)
        line[c - 1] = blank;
}

// Moves the window's rows from first_row (screen) down to the bottom up by one;
// the bottom row turns blank.
void scroll_up_from(int first_row)
{
    ConsoleState& s = S();
    // Rows are copied from the top down so that each one is read before it is overwritten. When
    // first_row is the bottom row nothing is copied and that row is only blanked.
    for (int r = first_row; r < s.bottom; ++r)
        for (int c = s.left; c <= s.right; ++c)
            at(c, r) = at(c, r + 1);
    blank_row(s.bottom, s.left, s.right);
}

// The column stays as it is, so text needs '\r' as well as '\n' to start at the left edge.
void line_feed()
{
    ConsoleState& s = S();
    if (s.y < height())
        ++s.y;
    else
        scroll_up_from(s.top);
}

void present_now()
{
    ConsoleState& s = S();
    // The cursor is window-relative and the backend wants screen coordinates: with left 10 and x 1
    // it is at column 10.
    if (s.backend)
        s.backend->present(s.grid, s.left + s.x - 1, s.top + s.y - 1);
}

// A key is awaited with no backend installed: it would never come.
[[noreturn]] void no_keyboard()
{
    std::fputs("quorvex: console has no keyboard\n", stderr);
    std::exit(1);
}

} // namespace

void WINDOW(int left, int top, int right, int bottom)
{
    // A refused window leaves the old one and its cursor in force, which keeps the edges inside
    // the grid for the unchecked at().
    if (left < 1 || top < 1 || right > SCREEN_COLS || bottom > SCREEN_ROWS || left > right ||
        top > bottom)
        return;
    ConsoleState& s = S();
    s.left = left;
    s.top = top;
    s.right = right;
    s.bottom = bottom;
    // The old position could lie outside the new window, so the cursor goes home.
    s.x = 1;
    s.y = 1;
}

void GOTOXY(int x, int y)
{
    if (x < 1 || y < 1 || x > width() || y > height())
        return;
    S().x = x;
    S().y = y;
}

int WHEREX()
{
    return S().x;
}
int WHEREY()
{
    return S().y;
}

int PUTCH(int c)
{
    ConsoleState& s = S();
    // Reduces the argument to 0..255, so a negative char value still selects a cell code and is
    // returned as that code.
    const uint8_t ch = static_cast<uint8_t>(c);
    switch (ch) {
    case '\n': line_feed(); break;
    case '\r': s.x = 1; break;
    case 7:
        if (s.backend)
            s.backend->bell();
        break;
    default:
        // Codes without a case above, tab and backspace among them, are stored as characters and
        // do not move the cursor specially.
        at(s.left + s.x - 1, s.top + s.y - 1) = Cell{ch, s.attr};
        // Wrapping happens right after the last column is written, not before the next character,
        // so x stays within the window. Filling the bottom right cell therefore scrolls at once.
        if (++s.x > width()) {
            s.x = 1;
            line_feed();
        }
        break;
    }
    return ch;
}

int CPUTS(const char* text)
{
    int last = 0;
    for (const char* p = text; *p; ++p)
        last = PUTCH(static_cast<unsigned char>(*p));
    return last;
}

int CPRINTF(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char small[256];
    // vsnprintf uses up the list it is given. The first pass works on a copy so that args is still
    // fresh for the second pass.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) {
        va_end(args);
        return n;
    }
    // n leaves out the terminator: 255 characters still fit in small, 256 take the longer path.
    if (static_cast<size_t>(n) < sizeof small) {
        CPUTS(small);
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, args);
        CPUTS(big.c_str());
    }
    va_end(args);
    return n;
}

void CLRSCR()
{
    ConsoleState& s = S();
    for (int r = s.top; r <= s.bottom; ++r)
        blank_row(r, s.left, s.right);
    s.x = 1;
    s.y = 1;
}

void CLREOL()
{
    ConsoleState& s = S();
    blank_row(s.top + s.y - 1, s.left + s.x - 1, s.right);
}

void INSLINE()
{
    ConsoleState& s = S();
    const int row = s.top + s.y - 1;
    // Copies from the bottom up, the reverse of scroll_up_from, because rows move down here. The
    // window's bottom row is lost and the cursor stays.
    for (int r = s.bottom; r > row; --r)
        for (int c = s.left; c <= s.right; ++c)
            at(c, r) = at(c, r - 1);
    blank_row(row, s.left, s.right);
}

void DELLINE()
{
    scroll_up_from(S().top + S().y - 1);
}

void TEXTATTR(int attribute)
{
    S().attr = static_cast<uint8_t>(attribute);
}

void TEXTCOLOR(int color)
{
    // Keeps the background bits and takes foreground and blink from color: attribute 0x17 with
    // color 0x8E becomes 0x9E.
    S().attr = static_cast<uint8_t>((S().attr & 0x70) | (color & 0x8F));
}

void TEXTBACKGROUND(int color)
{
    // Keeps foreground and blink. Only three bits of color count, so 9 acts as 1, and attribute
    // 0x07 becomes 0x17.
    S().attr = static_cast<uint8_t>((S().attr & 0x8F) | ((color & 0x07) << 4));
}

void GETTEXTINFO(TextInfo* record)
{
    const ConsoleState& s = S();
    record->winleft = static_cast<unsigned char>(s.left);
    record->wintop = static_cast<unsigned char>(s.top);
    record->winright = static_cast<unsigned char>(s.right);
    record->winbottom = static_cast<unsigned char>(s.bottom);
    record->attribute = s.attr;
    record->normattr = 7;
    record->currmode = 3;
    record->screenheight = SCREEN_ROWS;
    record->screenwidth = SCREEN_COLS;
    record->curx = static_cast<unsigned char>(s.x);
    record->cury = static_cast<unsigned char>(s.y);
}

namespace {
bool rect_ok(int left, int top, int right, int bottom)
{
    return left >= 1 && top >= 1 && right <= SCREEN_COLS && bottom <= SCREEN_ROWS &&
           left <= right && top <= bottom;
}
} // namespace

int GETTEXT(int left, int top, int right, int bottom, void* destination)
{
    if (!rect_ok(left, top, right, bottom))
        return 0;
    // The rectangle is in screen coordinates and ignores the window. The buffer needs two bytes
    // per cell, character then attribute, row by row: 4000 bytes for the whole screen.
    auto* out = static_cast<uint8_t*>(destination);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            *out++ = at(c, r).ch;
            *out++ = at(c, r).attr;
        }
    return 1;
}

int PUTTEXT(int left, int top, int right, int bottom, const void* source)
{
    if (!rect_ok(left, top, right, bottom))
        return 0;
    const auto* in = static_cast<const uint8_t*>(source);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            at(c, r).ch = *in++;
            at(c, r).attr = *in++;
        }
    return 1;
}

// Mouse events at the front of the queue are not for GETCH and KBHIT: a key
// loop that reads keys only drops them.
namespace {
void drop_mouse_events()
{
    ConsoleState& s = S();
    // Stops at the first key, so mouse events queued behind it stay until they reach the front.
    // Between the two codes of an extended key nothing is dropped.
    while (!s.scan_code_next && !s.keys.empty() && s.keys.front().mouse)
        s.keys.pop_front();
}
} // namespace

int GETCH()
{
    ConsoleState& s = S();
    drop_mouse_events();
    if (s.keys.empty()) {
        if (!s.backend)
            no_keyboard();
        present_now();
        // A blocking fetch may return with no key, after a resize or a signal, or with mouse
        // events alone, so the wait repeats until a key is in front.
        while (s.keys.empty()) {
            s.backend->fetch(s.keys, true);
            drop_mouse_events();
        }
    }
    const KeyPress k = s.keys.front();
    // An extended key takes two calls: the first returns 0 and leaves it queued, the second
    // returns its scan code and removes it. KeyPress::ext(72) gives 0, then 72.
    if (k.extended && !s.scan_code_next) {
        s.scan_code_next = true;
        return 0;
    }
    s.scan_code_next = false;
    s.keys.pop_front();
    return k.code;
}

namespace {

// Whether input waits, fetching without waiting when none is queued; mouse
// events count only when asked for.
int input_waits(bool mouse_too)
{
    ConsoleState& s = S();
    if (!mouse_too)
        drop_mouse_events();
    if (s.keys.empty() && s.backend) {
        s.backend->fetch(s.keys, false);
        if (!mouse_too)
            drop_mouse_events();
    }
    // A byte that may still become a key counts as one waiting: a key loop
    // then reads on and acts on that key, the last of its burst.
    if (!s.keys.empty() || (s.backend && s.backend->key_pending()))
        return 1;
    // Reached only when neither a queued event nor a pending byte exists, so the backend hears of
    // it exactly when the caller is told 0.
    if (s.backend)
        s.backend->reported_empty();
    return 0;
}

} // namespace

int KBHIT()
{
    return input_waits(false);
}

int input_hit()
{
    return input_waits(true);
}

int peek_mouse(MouseEvent* event)
{
    ConsoleState& s = S();
    if (s.scan_code_next || s.keys.empty() || !s.keys.front().mouse)
        return 0;
    const KeyPress& k = s.keys.front();
    event->action = static_cast<MouseAction>(k.code);
    event->x = k.x;
    event->y = k.y;
    event->clicks = k.clicks;
    event->repeat = k.repeat;
    return 1;
}

int get_mouse(MouseEvent* event)
{
    if (!peek_mouse(event))
        return 0;
    S().keys.pop_front();
    return 1;
}

void wait_for_key()
{
    ConsoleState& s = S();
    if (!s.backend)
        no_keyboard();
    // Unlike GETCH this fetches once and takes nothing from the queue. It can return without a
    // key, so the caller polls again.
    if (!s.keys.empty() || s.backend->key_pending())
        return;
    present_now();
    s.backend->fetch(s.keys, true);
}

void SOUND(unsigned hz)
{
    if (S().backend)
        S().backend->sound(hz);
}

void NOSOUND()
{
    if (S().backend)
        S().backend->nosound();
}

void DELAY(unsigned milliseconds)
{
    if (S().backend) {
        // Drawing changes only the grid, so it is shown before the pause; otherwise the user would
        // look at the old screen meanwhile.
        present_now();
        S().backend->delay(milliseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

void console_fatal(const char* message, bool ask_for_key)
{
    ConsoleState& s = S();
    if (s.backend) {
        if (ask_for_key) {
            // The report stands on the screen while the program waits for
            // its one key, as it would on a console without a terminal.
            CPUTS(message);
            present_now();
            drop_mouse_events(); // the one key is a key
            if (s.keys.empty())
                s.backend->fatal_wait(s.keys);
        }
        // Must come before the message is printed, so that the text lands on the restored
        // terminal.
        s.backend->shutdown();
    }
    std::fputs(message, stdout);
    const size_t n = std::strlen(message);
    // Testing n first keeps an empty message from reading before its start; it too ends up as one
    // newline.
    if (n == 0 || message[n - 1] != '\n')
        std::fputc('\n', stdout);
    std::fflush(stdout);
    if (s.backend)
        s.backend->fatal_message(message);
    std::exit(1);
}

void console_set_backend(ConsoleBackend* backend)
{
    S().backend = backend;
    S().keys.clear();
    // The flag describes the front of the queue just cleared. Left set, it would make GETCH return
    // the next extended key's scan code without its leading 0.
    S().scan_code_next = false;
}

ConsoleBackend* console_backend()
{
    return S().backend;
}

const Grid& console_grid()
{
    return S().grid;
}

ConsoleState& console_state()
{
    // Built on first use, so it is ready even for code that runs during static initialisation.
    // Grid, window and cursor live here and survive a change of backend.
    static ConsoleState state;
    return state;
}

void console_present()
{
    present_now();
}

} // namespace qv
