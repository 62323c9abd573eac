// The text-window toolkit: colour roles, boxes and lines, the screen save stack,
// selection lists, horizontal menus, centred and message boxes, and the cursor
// and window stacks. Every screen of the program is drawn with these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Colour roles -------------------------------------------------------------
void SET_TEXT_COLORS(int16_t foreground, int16_t background);
void SET_TITLE_COLORS(int16_t foreground, int16_t background);
void SET_HIGHLIGHT_COLORS(int16_t foreground, int16_t background);
void SET_BOX_COLORS(int16_t foreground, int16_t background);
void RESTORE_TEXT_COLORS();
void RESTORE_TITLE_COLORS();
void HIGHLIGHT();
void UNHIGHLIGHT();
void RESTORE_BOX_COLORS();
void SAVE_COLORS();
void RESTORE_COLORS();
void TEXT_COLOR_CLRSCR();

// Boxes and lines ------------------------------------------------------------
// The whole screen (columns 1 to 80, rows 1 to 25) as the active window.
void whole_screen_window();
int16_t WINDOW_PARAMETERS_OK(int16_t left, int16_t top, int16_t right, int16_t bottom);
void BOX(int16_t left, int16_t top, int16_t right, int16_t bottom);
void BOX_WINDOW(int16_t left, int16_t top, int16_t right, int16_t bottom);
void CENTER_BOX_W(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset,
                  int16_t window_flag);
void CENTER_BOX(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset);
void CENTER_BOX_WINDOW(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset);
void ERROR_BOX(const char* message, int16_t x_offset, int16_t y_offset);
void LINE_H(int16_t first_column, int16_t row, int16_t last_column);
void FILL_LINE(int16_t left, int16_t right, const char* text);
void FILL_TEXT_WINDOW(int16_t left, int16_t top, int16_t right, int16_t bottom,
                      const char* const* lines, int16_t count);

// Screen save stack --------------------------------------------------------
void SAVE_TEXT(int16_t left, int16_t top, int16_t right, int16_t bottom);
void RESTORE_TEXT();
void SAVE_BOX(int16_t left, int16_t top, int16_t right, int16_t bottom);
void SAVE_BOX_WINDOW(int16_t left, int16_t top, int16_t right, int16_t bottom);
void RESTORE_BOX();

// Vertical selection lists -------------------------------------------------
// What a click on a line does: Take (menus) takes it at once, as its hotkey or
// the bar moved there and Enter would; Move (file lists) moves the bar there,
// and a click on the bar's line or a double click takes it; None (a choice of
// how work is lost) takes keys only, and no click or wheel does anything.
enum class ListClicks { Take, Move, None };
int16_t SELECT_TEXT(int16_t left, int16_t top, int16_t right, int16_t bottom,
                    const char* const* lines, int16_t count, int16_t start,
                    ListClicks clicks = ListClicks::Take);
int16_t SELECT_TEXT_HOTKEY(int16_t left, int16_t top, int16_t right, int16_t bottom,
                           const char* const* lines, int16_t count, int16_t start,
                           const char* hotkeys, ListClicks clicks = ListClicks::Take);
int16_t SELECT_BOX(int16_t left, int16_t top, int16_t right, int16_t bottom,
                   const char* const* lines, int16_t count, int16_t start,
                   ListClicks clicks = ListClicks::Take);
int16_t SELECT_BOX_HOTKEY(int16_t left, int16_t top, int16_t right, int16_t bottom,
                          const char* const* lines, int16_t count, int16_t start,
                          const char* hotkeys);
int16_t TEMP_SELECT_BOX(int16_t left, int16_t top, int16_t right, int16_t bottom,
                        const char* const* lines, int16_t count, int16_t start);
int16_t TEMP_SELECT_BOX_HOTKEY(int16_t left, int16_t top, int16_t right, int16_t bottom,
                               const char* const* lines, int16_t count, int16_t start,
                               const char* hotkeys);
void HIGHLIGHT_LINE(int16_t index, int16_t first, int16_t left, int16_t right,
                    const char* const* lines);
void UNHIGHLIGHT_LINE(int16_t index, int16_t first, int16_t left, int16_t right,
                      const char* const* lines);
void SCROLL_TEXT(int16_t left, int16_t top, int16_t right, int16_t bottom, const char* const* lines,
                 int16_t count, int16_t first);
void SCROLL_BOX(int16_t left, int16_t top, int16_t right, int16_t bottom, const char* const* lines,
                int16_t count, int16_t first);

// Horizontal menus -----------------------------------------------------------
constexpr int16_t MAXCHOICES = 15;
void DISPLAY_HORIZONTAL_MENU(const char* const* choices, int16_t n, int16_t gap, int16_t selected);
int16_t HORIZONTAL_SELECT_TEXT(int16_t left, int16_t row, int16_t right, const char* const* choices,
                               int16_t n, int16_t start);
int16_t HORIZONTAL_SELECT_TEXT_HOTKEY(int16_t left, int16_t row, int16_t right,
                                      const char* const* choices, int16_t n, int16_t start,
                                      const char* hotkeys);
int16_t BOX_HORIZONTAL_SELECT_TEXT(int16_t left, int16_t row, int16_t right,
                                   const char* const* choices, int16_t n, int16_t start);
int16_t BOX_HORIZONTAL_SELECT_TEXT_HOTKE(int16_t left, int16_t row, int16_t right,
                                         const char* const* choices, int16_t n, int16_t start,
                                         const char* hotkeys);

// Centred boxes and message boxes ------------------------------------------
void CENTER_SAVE_BOX_W(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset,
                       int16_t window_flag);
void CENTER_SAVE_BOX(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset);
void CENTER_SAVE_BOX_WINDOW(int16_t width, int16_t height, int16_t x_offset, int16_t y_offset);
void FILL_BOX_WINDOW(int16_t left, int16_t top, int16_t right, int16_t bottom,
                     const char* const* lines, int16_t count);
void CENTER_STRINGS_BOX(const char* const* lines, int16_t n, int16_t x_offset, int16_t y_offset);
void CENTER_TEMP_MESSAGE_BOX(const char* message, int16_t x_offset, int16_t y_offset);

// Help pages -----------------------------------------------------------------
// A page of a screen's keys: a title, up to 16 lines of at most 76 characters,
// and the closing words ("Press any key to ...").
struct HelpPage {
    const char* title;
    const char* const* lines;
    int16_t count;
    const char* closing;
};
// A page of the lines of an array, which gives their count.
template <size_t N>
constexpr HelpPage help_page(const char* title, const char* const (&lines)[N], const char* closing)
{
    return HelpPage{title, lines, static_cast<int16_t>(N), closing};
}
// The closing words of the pages that lists and menus open.
constexpr const char* HELP_BACK_TO_MENU = "Press any key to return to the menu...";
constexpr const char* HELP_BACK_TO_LIST = "Press any key to return to the list...";
// Shows the page in a box over the whole screen, waits for one keystroke and
// puts the screen, window, cursor and attribute back as they were.
void show_help_page(const HelpPage* page);
// The page the lists and menus show on F1, and on '?' where '?' is not one of
// their hotkeys; nullptr for none (those keys then do what they did before).
// Returns the page set before.
const HelpPage* set_list_help(const HelpPage* page);
// Sets a page for as long as it lives, then puts the one before back.
class ListHelp {
public:
    explicit ListHelp(const HelpPage& page) : previous_(set_list_help(&page)) {}
    ~ListHelp() { set_list_help(previous_); }
    ListHelp(const ListHelp&) = delete;
    ListHelp& operator=(const ListHelp&) = delete;

private:
    const HelpPage* previous_;
};

// Cursor and window stacks -------------------------------------------------
void SAVE_CURSOR_POSITION();
void RESTORE_CURSOR_POSITION();
void SAVE_WINDOW();
void RESTORE_WINDOW();
void SAVE_CUR_WINDOW();
void RESTORE_CUR_WINDOW();

// Introspection for tests and the fuzz targets: the depths of the three stacks.
int16_t text_stack_depth();
int16_t cursor_stack_depth();
int16_t window_stack_depth();
// Called at the start of every save onto the screen save stack, before
// anything is saved or drawn (saving true, the depth before the save), and at
// the end of every restore, once screen, window and cursor are back (saving
// false, the depth after it): the fuzz targets check there that each box
// leaves everything as it found it. nullptr = none; a reset of the toolkit removes it.
using TextStackWatch = void (*)(bool saving, int16_t depth);
void watch_text_stack(TextStackWatch watch);

} // namespace qv
