// Keyboard input. The console delivers an extended key (function and cursor
// keys, Ins, Del) as two characters, 0 and the scan code; these functions fold
// them into one keystroke.

#include "keyboard/get_kbin.h"

#include "console/console.h"

namespace qv {

int16_t GET_KBIN(unsigned char* key, int16_t* extended)
{
    if (!KBHIT())
        return -1;
    const int first = GETCH();
    *key = static_cast<unsigned char>(first);
    *extended = 0;
    if (first == 0) {
        *extended = 1;
        *key = static_cast<unsigned char>(GETCH());
    }
    return 0;
}

// Waits for a keystroke, then keeps reading while more are waiting, so that
// only the last key typed ahead is delivered.
int16_t GET_LAST_KEY(unsigned char* key, int16_t* extended)
{
    do {
        const int first = GETCH();
        if (first == 0) {
            *extended = 1;
            *key = static_cast<unsigned char>(GETCH());
        } else {
            *key = static_cast<unsigned char>(first);
            *extended = 0;
        }
    } while (KBHIT());
    return 0;
}

namespace {

// Maps the low byte of a scan code: [first, first + 9] to 1 .. 10, and
// eleven / eleven + 1 to 11, 12; anything else passes through unchanged.
int16_t map_fkey(int16_t scan, int first, int eleven)
{
    const int c = scan & 0xFF;
    if (c >= first && c <= first + 9)
        return static_cast<int16_t>(c - first + 1);
    if (c == eleven || c == eleven + 1)
        return static_cast<int16_t>(c - eleven + 11);
    return static_cast<int16_t>(c);
}

} // namespace

int16_t KBIN2FKEY(int16_t scan)
{
    return map_fkey(scan, qv::scan::f1, qv::scan::f11);
}
int16_t KBIN2CTRL_FKEY(int16_t scan)
{
    return map_fkey(scan, qv::scan::ctrl_f1, qv::scan::ctrl_f11);
}
int16_t KBIN2ALT_FKEY(int16_t scan)
{
    return map_fkey(scan, qv::scan::alt_f1, qv::scan::alt_f11);
}

int16_t IS_FKEY(int16_t scan)
{
    const int c = scan & 0xFF;
    return (c >= qv::scan::f1 && c <= qv::scan::f10) || c == qv::scan::f11 || c == qv::scan::f12
               ? 1
               : 0;
}

int get_one_keystroke()
{
    const int first = GETCH();
    if (first == 0) {
        GETCH(); // the scan code: consumed so that nothing of the key is left
        return 0;
    }
    return first;
}

void get_next_key(unsigned char* key, int16_t* extended)
{
    while (GET_KBIN(key, extended) == -1)
        wait_for_key();
}

void get_last_of_burst(unsigned char* key, int16_t* extended)
{
    do
        get_next_key(key, extended);
    while (KBHIT());
}

bool get_last_input_of_burst(unsigned char* key, int16_t* extended, MouseEvent* mouse)
{
    for (;;) {
        while (!input_hit())
            wait_for_key();
        const bool is_mouse = get_mouse(mouse) != 0;
        if (!is_mouse && GET_KBIN(key, extended) == -1)
            continue; // only mouse events were waiting, and GET_KBIN dropped them
        if (!input_hit())
            return is_mouse;
    }
}

int get_any_key_or_click()
{
    for (;;) {
        while (!input_hit())
            wait_for_key();
        MouseEvent event;
        if (!get_mouse(&event))
            return get_one_keystroke();
        if (event.action == MouseAction::Click && !event.repeat) {
            take_rest_of_click(event);
            return 0;
        }
    }
}

void take_rest_of_click(const MouseEvent& click)
{
    // A double click is one gesture: when its second press came in the same
    // read as the first, it is waiting right behind it, and it goes with the
    // first instead of reaching the next screen as a click of its own.
    MouseEvent second;
    if (click.action == MouseAction::Click && click.clicks == 1 && peek_mouse(&second) &&
        second.action == MouseAction::Click && second.clicks == 2 && second.x == click.x &&
        second.y == click.y)
        get_mouse(&second);
}

} // namespace qv
