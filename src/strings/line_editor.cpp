// The one-line text field. The field starts at the cursor of the active window;
// the user types in place, moves with Left and Right, deletes with Backspace
// and Del, accepts with Enter and cancels with Esc. Characters are always
// inserted; there is no overwrite mode.
#include "strings/line_editor.h"

#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "file_io/beep.h"
#include "keyboard/get_kbin.h"
#include "strings/str_helpers.h"

namespace qv {

namespace {

// The longest field the editor accepts: a field never needs more than the
// width of a few screen rows, and the callers' buffers are sized from it.
constexpr int16_t MAX_FIELD = 255;

[[noreturn]] void fatal_in_field(const char* message)
{
    // Shown in the field's window first, then handed on so that it can still
    // be read once the terminal has been given back.
    CPUTS(message);
    console_fatal(message, false);
}

// Prints count blanks at the cursor.
void print_blanks(int16_t count)
{
    if (count > 0)
        CPUTS(STRING_OF_CHAR(' ', count));
}

// The state of one edit: the working copy, its length and the cursor index.
struct Field {
    int x0 = 1; // field start, window-relative
    int y0 = 1;
    int16_t maxlen = 0;
    bool no_spaces = false;
    char* text = nullptr; // working copy, maxlen + 1 bytes, NUL-terminated
    int16_t length = 0;
    int16_t cursor = 0;

    // Moves the screen cursor to the cursor index by printing the text up to
    // it from the field's start again.
    void reposition() const
    {
        GOTOXY(x0, y0);
        char held = text[cursor];
        text[cursor] = '\0';
        CPUTS(text);
        text[cursor] = held;
    }

    void insert(unsigned char c)
    {
        // A full field that ends in a space gives that space up for the new
        // character.
        if (length == maxlen && length > 0 && text[length - 1] == ' ') {
            --length;
            text[length] = '\0';
            if (cursor > length) {
                cursor = length;
                reposition();
            }
        }
        if (length >= maxlen) {
            BEEP();
            return;
        }
        PUTCH(c);
        if (cursor == length) {
            text[length++] = static_cast<char>(c);
            text[length] = '\0';
            ++cursor;
            return;
        }
        std::memmove(text + cursor + 1, text + cursor, static_cast<size_t>(length - cursor) + 1);
        text[cursor] = static_cast<char>(c);
        ++length;
        ++cursor;
        CPUTS(text + cursor);
        reposition();
    }

    void right()
    {
        if (cursor < length) {
            PUTCH(static_cast<unsigned char>(text[cursor]));
            ++cursor;
        } else if (length < maxlen) {
            // At the end of a shorter text Right is a typed space.
            if (!no_spaces)
                insert(qv::key::space);
        } else {
            BEEP();
        }
    }

    void del()
    {
        if (cursor >= length)
            return;
        std::memmove(text + cursor, text + cursor + 1, static_cast<size_t>(length - cursor));
        --length;
        CPUTS(text + cursor);
        PUTCH(' '); // over the old last character
        reposition();
    }

    void backspace()
    {
        if (cursor <= 0)
            return;
        std::memmove(text + cursor - 1, text + cursor, static_cast<size_t>(length - cursor) + 1);
        --length;
        --cursor;
        GOTOXY(x0, y0);
        print_blanks(static_cast<int16_t>(length + 1));
        GOTOXY(x0, y0);
        CPUTS(text);
        reposition();
    }
};

} // namespace

int16_t EDIT_STRING_SPACE(char* buffer, int16_t maxlen, int16_t no_spaces, unsigned char first_key,
                          int16_t first_extended)
{
    Field f;
    f.x0 = WHEREX();
    f.y0 = WHEREY();
    // Any text, even an empty one, is longer than a negative maximum.
    size_t initial = std::strlen(buffer);
    if (maxlen < 0 || initial > static_cast<size_t>(maxlen))
        fatal_in_field("\n\rInitial String Longer than Maxlen in function edit_string_space. ");
    if (maxlen > MAX_FIELD)
        fatal_in_field("\n\rMaxlen out of range in function edit_string_space. ");

    HeapString work(static_cast<char*>(std::malloc(static_cast<size_t>(maxlen) + 1)));
    if (!work)
        console_fatal("\nError in malloc in function edit_string_space. \n ", false);
    std::memcpy(work.get(), buffer, initial + 1);
    f.text = work.get();
    f.maxlen = maxlen;
    f.no_spaces = no_spaces != 0;
    f.length = f.cursor = static_cast<int16_t>(initial);
    CPUTS(f.text);

    unsigned char key = first_key;
    int16_t extended = first_extended;
    for (;;) {
        if (extended) {
            switch (key) {
            case qv::scan::left:
                if (f.cursor > 0) {
                    --f.cursor;
                    f.reposition();
                }
                break;
            case qv::scan::right: f.right(); break;
            case qv::scan::del: f.del(); break;
            default: break; // Home, End, Up, Down, Ins, function keys: nothing
            }
        } else {
            switch (key) {
            case qv::key::esc:
                GOTOXY(f.x0, f.y0);
                print_blanks(f.length);
                GOTOXY(f.x0, f.y0);
                return -1;
            case qv::key::enter:
                CPUTS(f.text + f.cursor);
                std::memcpy(buffer, f.text, static_cast<size_t>(f.length) + 1);
                return f.length;
            case qv::key::backspace: f.backspace(); break;
            case 0: break; // no key
            case qv::key::space:
                if (!f.no_spaces)
                    f.insert(key);
                break;
            default:
                f.insert(key); // printable or control characters alike
                break;
            }
        }
        get_next_key(&key, &extended);
    }
}

int16_t GET_WORD(char* buffer, int16_t maxlen)
{
    buffer[0] = '\0';
    return EDIT_STRING_SPACE(buffer, maxlen, 1, 0, 0);
}

int16_t GET_STRING(char* buffer, int16_t maxlen)
{
    buffer[0] = '\0';
    return EDIT_STRING_SPACE(buffer, maxlen, 0, 0, 0);
}

namespace {

// Upper case for the letters a to z only, whatever the locale.
void to_upper(char* buffer, int16_t count)
{
    for (int16_t i = 0; i < count; ++i)
        if (buffer[i] >= 'a' && buffer[i] <= 'z')
            buffer[i] = static_cast<char>(buffer[i] - 'a' + 'A');
}

} // namespace

int16_t GET_WORD_TOUPPER(char* buffer, int16_t maxlen)
{
    int16_t result = GET_WORD(buffer, maxlen);
    to_upper(buffer, result);
    return result;
}

int16_t GET_STRING_TOUPPER(char* buffer, int16_t maxlen)
{
    int16_t result = GET_STRING(buffer, maxlen);
    to_upper(buffer, result);
    return result;
}

int16_t EDIT_WORD_OR_STRING(char* buffer, int16_t maxlen, int16_t no_spaces)
{
    int x0 = WHEREX();
    int y0 = WHEREY();
    size_t length = std::strlen(buffer);
    HeapString kept(static_cast<char*>(std::malloc(length + 1)));
    if (!kept)
        console_fatal("\nError in malloc in function edit_word. \n ", false);
    std::memcpy(kept.get(), buffer, length + 1);

    CPUTS(buffer);
    unsigned char key = 0;
    int16_t extended = 0;
    get_next_key(&key, &extended);
    GOTOXY(x0, y0);
    print_blanks(static_cast<int16_t>(length > 0x7fff ? 0x7fff : length));
    GOTOXY(x0, y0);

    // Moving or accepting keeps the old text for editing; anything else
    // replaces it.
    bool edits = extended
                     ? (key == qv::scan::left || key == qv::scan::right)
                     : (key == qv::key::backspace || key == qv::key::esc || key == qv::key::enter);
    if (!edits)
        buffer[0] = '\0';

    int16_t result = EDIT_STRING_SPACE(buffer, maxlen, no_spaces, key, extended);
    if (result == -1) {
        CPUTS(kept.get());
        std::memcpy(buffer, kept.get(), length + 1);
    }
    return result;
}

int16_t EDIT_WORD(char* buffer, int16_t maxlen)
{
    return EDIT_WORD_OR_STRING(buffer, maxlen, 1);
}

int16_t EDIT_STRING(char* buffer, int16_t maxlen)
{
    return EDIT_WORD_OR_STRING(buffer, maxlen, 0);
}

} // namespace qv
