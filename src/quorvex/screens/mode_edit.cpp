// The key loop of the mode editing screen: a cursor over the sixteen lines and
// four ports of one mode table, the codes set straight into the table, a help
// page, an undo of everything since the table was opened, and a one-line cut
// and paste. Every editing command clears the caller's saved flag; nothing else
// touches it.
#include "quorvex/screens/mode_edit.h"

#include "console/console.h"
#include "keyboard/get_kbin.h"
#include "quorvex/screens/mode_screen.h"
#include "strings/str_helpers.h"
#include "text_box/text_box.h"

namespace qv {

namespace {

constexpr ModeLine RESET_LINE = {{AUDIO_OFF, AUDIO_OFF, AUDIO_OFF, AUDIO_OFF}};

struct EditState {
    ModeTable* table;
    int16_t* saved;
    int16_t line = 0;
    int16_t port = 0;
    ModeTable undo_copy{};
    // The line the last Del removed. Until a Del has been typed there is
    // nothing to paste, and Ins changes nothing: a Del and an Ins typed as one
    // burst (only the Ins acts) must not erase the line under the cursor.
    ModeLine remembered = RESET_LINE;
    bool has_remembered = false;
    bool leaving = false;
};

void set_code(EditState& s, int16_t code)
{
    s.table->line[s.line].port[s.port] = code;
    *s.saved = 0;
}

// Before the cursor leaves its line, that line is drawn without the cursor.
void leave_line(EditState& s, int16_t new_line)
{
    DISPLAY_LINE(s.line, s.table, -1);
    s.line = new_line;
}

void undo(EditState& s)
{
    CENTER_SAVE_BOX_WINDOW(40, 5, 0, -2);
    CPUTS("\n\r  Lose all changes to this mode [n]?");
    int answer = get_one_keystroke();
    RESTORE_BOX();
    if (answer == 'Y' || answer == 'y') {
        *s.table = s.undo_copy;
        DISPLAY_SCREEN(s.table);
        DISPLAY_LINE(s.line, s.table, s.port);
    }
}

void help_page()
{
    SAVE_TEXT(1, 1, SCREEN_COLS, SCREEN_ROWS);
    whole_screen_window();
    TEXT_COLOR_CLRSCR();
    CENTER_BOX_WINDOW(79, 24, 0, 0);

    RESTORE_TITLE_COLORS();
    CPUTS("\n\r");
    CENTER_STRING("Description of Available Commands");
    RESTORE_TEXT_COLORS();
    CPUTS("\n\r");
    CPUTS("\n\r   Please Note:  Port 0 is the Main Port\n");
    CPUTS("\n\r   Cursor Control:    <arrow keys> <home> <end> <page up> <page down>");
    PUTCH(10);
    CPUTS("\n\r   Commands Available Anywhere On the Editing Screen:");
    CPUTS("\n\r       <space>        Cycle through available options");
    CPUTS("\n\r       U              Undo All Changes to the Current Mode");
    CPUTS("\n\r       <delete>       Reset Line (turn all audio and PTT options off) ");
    CPUTS("\n\r       <insert>       Copy Last Line Deleted To Current Line");
    CPUTS("\n\r       ");
    CPUTS("\n\r   Commands Affecting Audio Outputs:");
    CPUTS("\n\r       0..3           Select Numbered Port as Audio Source ");
    CPUTS("\n\r       M or 4         Select Mixed Audio Source ");
    CPUTS("\n\r       E, X or 5      Select External Audio Source ");
    CPUTS("\n\r       T or 6         Mute Audio FROM selected link ");
    CPUTS("\n\r       O or 7         Turn Audio and PTT Off ");
    CPUTS("\n\r       ");
    CPUTS("\n\r");
    CENTER_STRING("Press any key to continue editing...");
    get_any_key_or_click();

    RESTORE_TEXT();
}

void ordinary_key(EditState& s, unsigned char key)
{
    switch (key) {
    case qv::key::esc: s.leaving = true; break;
    case qv::key::space: {
        int16_t code = static_cast<int16_t>(s.table->line[s.line].port[s.port] + 1);
        // Anything above off, an out-of-range code from a file included,
        // comes round to the main port again.
        set_code(s, (code > AUDIO_OFF || code < 0) ? int16_t{AUDIO_MAIN} : code);
        break;
    }
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': set_code(s, static_cast<int16_t>(key - '0')); break;
    case 'M':
    case 'm': set_code(s, AUDIO_MIXED); break;
    case 'E':
    case 'e':
    case 'X':
    case 'x': set_code(s, AUDIO_EXTERNAL); break;
    case 'T':
    case 't': set_code(s, AUDIO_MUTE); break;
    case 'O':
    case 'o': set_code(s, AUDIO_OFF); break;
    case 'U':
    case 'u': undo(s); break;
    case '?':
        // Some terminals keep F1 for their own help; '?' always reaches us.
        help_page();
        break;
    default: break;
    }
}

void extended_key(EditState& s, unsigned char scan)
{
    switch (scan) {
    case qv::scan::f1: help_page(); break;
    case qv::scan::home: s.port = 0; break;
    case qv::scan::end: s.port = PORTS - 1; break;
    case qv::scan::left:
        if (s.port > 0)
            --s.port;
        break;
    case qv::scan::right:
        if (s.port < PORTS - 1)
            ++s.port;
        break;
    case qv::scan::up:
        leave_line(s, static_cast<int16_t>(s.line == 0 ? LINES - 1 : s.line - 1));
        break;
    case qv::scan::down:
        leave_line(s, static_cast<int16_t>(s.line == LINES - 1 ? 0 : s.line + 1));
        break;
    case qv::scan::pgup: leave_line(s, 0); break;
    case qv::scan::pgdn: leave_line(s, LINES - 1); break;
    case qv::scan::del:
        s.remembered = s.table->line[s.line];
        s.has_remembered = true;
        s.table->line[s.line] = RESET_LINE;
        *s.saved = 0;
        break;
    case qv::scan::ins:
        if (!s.has_remembered)
            break;
        s.table->line[s.line] = s.remembered;
        *s.saved = 0;
        break;
    default: break;
    }
}

// The mouse moves the cursor only: a click on a port's cell puts it there, a
// notch of the wheel moves it one line (stopping at the first and the last,
// where Up and Down would wrap round). Nothing is set by the mouse.
void mouse_input(EditState& s, const MouseEvent& mouse)
{
    switch (mouse.action) {
    case MouseAction::Click: {
        int16_t line = 0, port = 0;
        // The second press of a double click belongs to its first, which may
        // have opened this screen.
        if (mouse.repeat || !mode_cell_at(mouse.x, mouse.y, &line, &port))
            return;
        if (line != s.line)
            leave_line(s, line);
        s.port = port;
        return;
    }
    case MouseAction::WheelUp:
        if (s.line > 0)
            leave_line(s, static_cast<int16_t>(s.line - 1));
        return;
    case MouseAction::WheelDown:
        if (s.line < LINES - 1)
            leave_line(s, static_cast<int16_t>(s.line + 1));
        return;
    }
}

} // namespace

void EDIT_SCREEN(ModeTable* table, int16_t* saved)
{
    EditState s;
    s.table = table;
    s.saved = saved;
    s.undo_copy = *table;

    DISPLAY_SCREEN(table);
    DISPLAY_LINE(s.line, table, s.port);

    while (!s.leaving) {
        unsigned char key = 0;
        int16_t extended = 0;
        MouseEvent mouse;
        // Of a run of keys typed ahead only the last one acts.
        if (get_last_input_of_burst(&key, &extended, &mouse))
            mouse_input(s, mouse);
        else if (extended)
            extended_key(s, key);
        else
            ordinary_key(s, key);

        DISPLAY_LINE(s.line, table, s.port);
    }
}

} // namespace qv
