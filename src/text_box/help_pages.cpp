// Help pages: a page of a screen's keys in a box over the whole screen, the
// screen put back cell for cell when a key closes it, and the page that the
// lists and menus open on F1 (and on '?' where '?' is not one of their
// hotkeys) while a screen has set one.
#include <cstdint>

#include "console/console.h"
#include "keyboard/get_kbin.h"
#include "strings/str_helpers.h"
#include "text_box/text_box.h"
#include "text_box/text_box_internal.h"

namespace qv {

namespace {

// The page the lists and menus open; nullptr while no screen has set one.
struct HelpPagesState {
    const HelpPage* LIST_HELP = nullptr;
};
HelpPagesState state;

// The rows inside the page's box: the title on the second, the lines from the
// fourth, the closing words on the last but one.
constexpr int16_t TITLE_ROW = 2;
constexpr int16_t CLOSING_ROW = 21;

} // namespace

void text_box_internal::help_pages_reset()
{
    state = HelpPagesState{};
}

void show_help_page(const HelpPage* page)
{
    TextInfo before{};
    GETTEXTINFO(&before);
    SAVE_TEXT(1, 1, SCREEN_COLS, SCREEN_ROWS);
    whole_screen_window();
    TEXT_COLOR_CLRSCR();
    CENTER_BOX_WINDOW(79, 24, 0, 0);

    RESTORE_TITLE_COLORS();
    GOTOXY(1, TITLE_ROW);
    CENTER_STRING(page->title);
    RESTORE_TEXT_COLORS();
    CPUTS("\n\r");
    // Lines that would reach the closing words are left out rather than
    // written over them.
    for (int16_t i = 0; i < page->count && TITLE_ROW + 2 + i < CLOSING_ROW; ++i) {
        CPUTS("\n\r");
        CPUTS(page->lines[i]);
    }
    GOTOXY(1, CLOSING_ROW);
    CENTER_STRING(page->closing);
    get_any_key_or_click(); // a key or a left click closes the page

    RESTORE_TEXT();
    TEXTATTR(before.attribute);
}

const HelpPage* set_list_help(const HelpPage* page)
{
    const HelpPage* previous = state.LIST_HELP;
    state.LIST_HELP = page;
    return previous;
}

bool text_box_internal::list_help(unsigned char key, int16_t extended, const char* hotkeys,
                                  int16_t count)
{
    if (!state.LIST_HELP)
        return false;
    const bool f1 = extended && key == qv::scan::f1;
    const bool question = !extended && key == '?' && find_hotkey(hotkeys, count, key) < 0;
    if (!f1 && !question)
        return false;
    show_help_page(state.LIST_HELP);
    return true;
}

} // namespace qv
