// Hooks between the toolkit's own modules, used to bring the whole toolkit
// back to its start state. Not for use outside src/text_box.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "console/console.h"
#include "text_box/text_box.h"

namespace qv {

namespace text_box_internal {

struct BlockDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
// One saved rectangle of the screen, as the console's GETTEXT fills it.
using Block = std::unique_ptr<uint8_t[], BlockDeleter>;

constexpr int16_t TEXT_SLOTS = 20;  // the screen save stack
constexpr int16_t STACK_SLOTS = 10; // the cursor and the window stacks

constexpr uint8_t DEFAULT_NORMATTR = 7;       // light grey on black
constexpr uint8_t DEFAULT_TITLENORMATTR = 15; // white on black
constexpr int16_t DEFAULT_FOR_HIGHLIGHT = 0;
constexpr int16_t DEFAULT_BACK_HIGHLIGHT = 15;
constexpr int16_t DEFAULT_FOR_BOX = 3; // cyan
constexpr int16_t DEFAULT_BACK_BOX = 0;

// Everything the toolkit remembers between calls. A fresh value is the start
// state: roles unset at their defaults with no warning shown, all three stacks
// empty, no help page set.
struct TextBoxState {
    // The colour roles (colors.cpp).
    uint8_t NORMATTR = DEFAULT_NORMATTR;
    uint16_t TEXT_COLORS_SET = 0;
    uint8_t TITLENORMATTR = DEFAULT_TITLENORMATTR;
    uint16_t TITLE_COLORS_SET = 0;
    int16_t FOR_HIGHLIGHT_COLOR = DEFAULT_FOR_HIGHLIGHT;
    int16_t BACK_HIGHLIGHT_COLOR = DEFAULT_BACK_HIGHLIGHT;
    uint16_t HIGHLIGHT_COLORS_SET = 0;
    int16_t FOR_BOX_COLOR = DEFAULT_FOR_BOX;
    int16_t BACK_BOX_COLOR = DEFAULT_BACK_BOX;
    uint16_t BOX_COLORS_SET = 0;
    uint16_t text_warned = 0;
    uint16_t title_warned = 0;
    uint16_t highlight_warned = 0;
    uint16_t unhighlight_warned = 0;
    uint16_t box_warned = 0;
    TextInfo TEXTINFO{};

    // The screen save stack (save_stack.cpp).
    std::array<Block, TEXT_SLOTS> BUFFERS;
    std::array<int16_t, TEXT_SLOTS> SAVE_L{};
    std::array<int16_t, TEXT_SLOTS> SAVE_T{};
    std::array<int16_t, TEXT_SLOTS> SAVE_R{};
    std::array<int16_t, TEXT_SLOTS> SAVE_B{};
    TextStackWatch stack_watch = nullptr;
    int16_t CURRENT_BUFFER = 0;

    // The cursor and the window stacks (window_stack.cpp).
    std::array<int16_t, STACK_SLOTS> CURSOR_X{};
    std::array<int16_t, STACK_SLOTS> CURSOR_Y{};
    int16_t CURRENT_CURSOR_BUFFER = 0;
    std::array<TextInfo, STACK_SLOTS> WINDOWINFO{};
    int16_t CURRENT_WINDOW_BUFFER = 0;

    // The page the lists and menus open; nullptr while no screen has set one
    // (help_pages.cpp).
    const HelpPage* LIST_HELP = nullptr;
};

// The toolkit's one state; each source names the members it uses.
extern TextBoxState TEXT_BOX;

// A rectangle in screen coordinates.
struct BoxRect {
    int16_t left, top, right, bottom;
};

// Places a span of length cells on a line of limit cells: from cell 1 when
// at_start, ending on the last cell when past_end, otherwise from start; then
// cut to the line.
void place_span(bool at_start, bool past_end, int start, int length, int limit, int& low,
                int& high);

// Where CENTER_BOX_W puts a box for a text of the given width and a box of the
// given full height: kept on the screen, cut to it when larger.
void place_center_box(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset,
                      BoxRect& box);

// The key loop of the lists and the menus: waits for the last input of each
// burst; a mouse event goes to on_mouse (true: it took a choice), the help
// key shows the help page, an extended key goes to on_extended (the moves),
// a hotkey letter goes to on_hotkey with its choice and takes it, Enter takes
// the choice under the highlight and Esc gives up. True when a choice was
// taken, false for Esc; other keys do nothing.
bool choice_loop(int16_t count, const char* hotkeys,
                 const std::function<bool(const MouseEvent&)>& on_mouse,
                 const std::function<void(unsigned char)>& on_extended,
                 const std::function<void(int16_t)>& on_hotkey);

// Index of the first of the first count hotkeys that matches key without
// regard to letter case, or -1. A hotkey string shorter than the list ends
// the search.
int16_t find_hotkey(const char* hotkeys, int16_t count, unsigned char key);

// The lists' and menus' help key: when a page is set and the key is F1, or
// '?' that is none of the first count hotkeys, shows the page and returns
// true; otherwise false and nothing happens.
bool list_help(unsigned char key, int16_t extended, const char* hotkeys, int16_t count);

// The closing line of the message boxes and the error box, "Press any key to
// continue...", and the interior width of such a box for a message: the
// longer of the two, with a column on either side.
extern const char PRESS_ANY_KEY[];
int press_any_key_width(const char* message);
// The closing line centred on the cursor's row, then the wait for a key or a
// click.
void press_any_key();

} // namespace text_box_internal

} // namespace qv
