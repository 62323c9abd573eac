// The colour scheme: loaded from "COLOR.DEF" (or the built-in colours), handed
// to the toolkit's colour roles, and changed and saved on the setup screen.

#include "quorvex/setcolor/setcolor.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "console/console.h"
#include "keyboard/get_kbin.h"
#include "platform/dos_files.h"
#include "quorvex/base/app_base.h"
#include "quorvex/model/configuration.h"
#include "strings/str_helpers.h"
#include "text_box/text_box.h"

namespace qv {

ColorSet COLORSTRUCT{};

namespace {

constexpr const char* COLOR_FILE = "COLOR.DEF";
constexpr size_t COLOR_FILE_SIZE = 16;
constexpr int WORDS = 8;

const char* const COLOR_NAMES[16] = {
    "BLACK",    "BLUE",         "GREEN",    "CYAN",      "RED",        "MAGENTA",
    "BROWN",    "LIGHTGRAY",    "DARKGRAY", "LIGHTBLUE", "LIGHTGREEN", "LIGHTCYAN",
    "LIGHTRED", "LIGHTMAGENTA", "YELLOW",   "WHITE",
};

const char* const ITEM_LABELS[WORDS] = {
    "Text foreground color  ",          "Text background color  ",
    "Title foreground color  ",         "Title background color  ",
    "Line/Box foreground color  ",      "Line/Box background color  ",
    "Highlight bar foreground color  ", "Highlight bar background color  ",
};

// The record as eight words in file order.
int16_t* word(int index)
{
    int16_t* const words[WORDS] = {
        &COLORSTRUCT.text_foreground,      &COLORSTRUCT.text_background,
        &COLORSTRUCT.title_foreground,     &COLORSTRUCT.title_background,
        &COLORSTRUCT.box_foreground,       &COLORSTRUCT.box_background,
        &COLORSTRUCT.highlight_foreground, &COLORSTRUCT.highlight_background,
    };
    return words[index];
}

// The file image: eight 16-bit little-endian words.
void to_bytes(uint8_t bytes[COLOR_FILE_SIZE])
{
    for (int i = 0; i < WORDS; ++i)
        put_word_le(bytes + 2 * i, *word(i));
}

void from_bytes(const uint8_t bytes[COLOR_FILE_SIZE])
{
    for (int i = 0; i < WORDS; ++i)
        *word(i) = get_word_le(bytes + 2 * i);
}

void use_defaults()
{
    COLORSTRUCT = ColorSet{7, 0, 15, 0, 3, 0, 0, 15};
}

// Formats a message (about the colour file) into the shared buffer and
// shows it.
__attribute__((format(printf, 1, 2))) void show_file_message(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(JUNK_STRING, sizeof JUNK_STRING, format, args);
    va_end(args);
    CENTER_TEMP_MESSAGE_BOX(JUNK_STRING, 0, 0);
}

void hand_to_toolkit()
{
    SET_TEXT_COLORS(COLORSTRUCT.text_foreground, COLORSTRUCT.text_background);
    SET_TITLE_COLORS(COLORSTRUCT.title_foreground, COLORSTRUCT.title_background);
    SET_BOX_COLORS(COLORSTRUCT.box_foreground, COLORSTRUCT.box_background);
    SET_HIGHLIGHT_COLORS(COLORSTRUCT.highlight_foreground, COLORSTRUCT.highlight_background);
}

// Reads "COLOR.DEF" over the record. A short file replaces only the start of
// the record; of a longer one only the first 16 bytes count. False after a
// message.
bool read_color_file()
{
    FileHandle file(dos_open_read(COLOR_FILE));
    if (!file.ok()) {
        // A directory of that name can be opened but not read: the file layer
        // never opens one, so that it is reported as the read that fails. A
        // FIFO or device is refused without blocking and reported as opening.
        show_file_message(dos_is_directory(COLOR_FILE) ? "Error reading color definition file %s"
                                                       : "Error opening color definition file %s",
                          COLOR_FILE);
        return false;
    }
    uint8_t bytes[COLOR_FILE_SIZE];
    to_bytes(bytes);
    const long got = dos_read(file.get(), bytes, sizeof bytes);
    file.close();
    if (got < 0) {
        show_file_message("Error reading color definition file %s", COLOR_FILE);
        return false;
    }
    from_bytes(bytes);
    return true;
}

void save_color_file()
{
    uint8_t bytes[COLOR_FILE_SIZE];
    to_bytes(bytes);
    // The new file is complete on disk before it replaces the old one, so a
    // failed save leaves the previous scheme in place.
    switch (save_whole_file(COLOR_FILE, bytes, sizeof bytes)) {
    case SaveResult::ok: break;
    case SaveResult::open_failed:
        if (!show_if_unreachable_link(COLOR_FILE))
            show_file_message("Error opening color definition file %s", COLOR_FILE);
        break;
    case SaveResult::write_failed:
        show_file_message("Error writing color definition file %s", COLOR_FILE);
        break;
    }
}

void draw_setup_screen()
{
    whole_screen_window();
    TEXT_COLOR_CLRSCR();
    BOX_WINDOW(2, 1, 79, 25);
    CPRINTF("\n\r");
    RESTORE_TITLE_COLORS();
    CENTER_STRING("Color Selection Menu");
    RESTORE_TEXT_COLORS();
}

const char* const SETUP_HELP_LINES[] = {
    "   Up, Down       move the bar",
    "   Enter          choose a new colour for the setting under the bar",
    "   Esc            finish: you are then asked \"Save Changes to Disk [y]?\"",
    "                  (Enter or Y keeps the colours in COLOR.DEF for later",
    "                  runs, any other key keeps them for this run only)",
    "   F1 or ?        this page",
    "",
    "   Every change shows at once on the redrawn screen.",
};
const HelpPage SETUP_HELP =
    help_page("Keys of the Color Selection Menu", SETUP_HELP_LINES, HELP_BACK_TO_MENU);

const char* const COLOR_LIST_HELP_LINES[] = {
    "   Up, Down       move the bar (the list of 16 foregrounds scrolls)",
    "   Enter          take the colour under the bar",
    "   Esc            back, the colour unchanged",
    "   F1 or ?        this page",
    "",
    "   A background can be one of the first eight colours only.",
};
const HelpPage COLOR_LIST_HELP =
    help_page("Choosing a Colour", COLOR_LIST_HELP_LINES, HELP_BACK_TO_LIST);

} // namespace

void SET_COLORS()
{
    if (ACCESS(COLOR_FILE, 0) != 0 || !read_color_file())
        use_defaults();
    hand_to_toolkit();
}

int16_t COLOR_MENU(int16_t background)
{
    const int16_t count = background == 1 ? 8 : 16;
    ListHelp help(COLOR_LIST_HELP);
    return SELECT_BOX(50, 10, 70, 19, COLOR_NAMES, count, 0);
}

void CHANGE_COLORS()
{
    int16_t selected = 0;
    for (;;) {
        draw_setup_screen();
        int16_t item = -1;
        {
            ListHelp help(SETUP_HELP);
            item = SELECT_BOX(6, 10, 40, 19, ITEM_LABELS, WORDS, selected);
        }
        if (item >= 0 && item < WORDS) {
            selected = item;
            const int16_t color = COLOR_MENU(item % 2 == 1 ? 1 : 0);
            if (color >= 0)
                *word(item) = color;
        }
        hand_to_toolkit();
        if (item < 0)
            break;
    }

    WINDOW(5, 1, 75, 25);
    GOTOXY(1, 23);
    CENTER_STRING("Save Changes to Disk [y]?");
    unsigned char key = 0;
    int16_t extended = 0;
    while (GET_KBIN(&key, &extended) == -1)
        wait_for_key();
    whole_screen_window();
    // Only the character code counts, so the extended keys whose scan codes
    // read as 'Y' or 'y' (Shift-F6, Alt-2) answer yes as well.
    if (key == qv::key::enter || key == 'y' || key == 'Y')
        save_color_file();
}

} // namespace qv
