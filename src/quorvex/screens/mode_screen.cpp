// The mode editing screen: the fixed top (title, header, column headings and
// the grid's top frame), the sixteen lines of one mode table and the bottom.
// Frames and marks are code page 437 characters; every piece is written in its
// colour role and the text role is current between pieces.
#include "quorvex/screens/mode_screen.h"

#include <cstdio>

#include "console/console.h"
#include "quorvex/screens/app.h"
#include "strings/str_helpers.h"
#include "text_box/text_box.h"

namespace qv {

namespace {

// Code page 437 pieces of the grid.
constexpr const char* BAR = "\xB3";       // vertical bar
constexpr const char* BAR_GAP = "\xB3  "; // bar and the two blank columns 21, 22
constexpr const char* MARK_ON = " x ";
constexpr const char* MARK_OFF = " \xFA "; // centred dot

constexpr int FIRST_GRID_ROW = 7; // line L is on row L + 7
constexpr int RULE_LAST_COLUMN = 79;
// The columns of port 0's audio cell (seven wide) and PTT cell (three wide);
// each port's cells follow one bar further on.
constexpr int FIRST_AUDIO_COLUMN = 24, AUDIO_WIDTH = 7;
constexpr int FIRST_PTT_COLUMN = 59, PTT_WIDTH = 3;

void box_piece(const char* piece)
{
    RESTORE_BOX_COLORS();
    CPUTS(piece);
    RESTORE_TEXT_COLORS();
}

// A cell in the text role, or in the highlight role when it is the cursor's.
void cell(const char* text, bool highlighted)
{
    if (highlighted)
        HIGHLIGHT();
    CPUTS(text);
    if (highlighted)
        UNHIGHLIGHT();
}

} // namespace

void INIT_SCREEN(const char* file_name, int16_t mode, const char* audio_text,
                 const char* linking_text)
{
    whole_screen_window();
    TEXT_COLOR_CLRSCR();
    RESTORE_TEXT_COLORS();

    // Row 1: the title.
    print_title();

    // Rows 2 to 4: rule, header, rule.
    LINE_H(1, static_cast<int16_t>(WHEREY() + 1), RULE_LAST_COLUMN);
    CPRINTF("\r\n  Configuration: %-12s    Mode: %d      Audio: %s     Linking: %s", file_name,
            mode, audio_text, linking_text);
    LINE_H(1, static_cast<int16_t>(WHEREY() + 1), RULE_LAST_COLUMN);

    // Row 5: the column headings.
    CPUTS("\r\n   Active COR Inputs      Audio Output Connected To     Active PTT Outputs ");

    // Row 6: the top frame, the port digits in the text role.
    static const char* const DIGITS[4] = {"0", "1", "2", "3"};
    // Frame pieces before each digit of the three blocks, and after the last.
    static const char* const COR_PIECES[4] = {"\r\n   \xDA\xC4", "\xC4\xC2\xC4", "\xC4\xC2\xC4",
                                              "\xC4\xC2\xC4"};
    static const char* const AUDIO_PIECES[4] = {
        "\xC4\xC2\xC4\xC4\xC2\xC4\xC4\xC4", "\xC4\xC4\xC4\xC2\xC4\xC4\xC4",
        "\xC4\xC4\xC4\xC2\xC4\xC4\xC4", "\xC4\xC4\xC4\xC2\xC4\xC4\xC4"};
    static const char* const PTT_PIECES[4] = {"\xC4\xC4\xC4\xC2\xC4\xC4\xC2\xC4", "\xC4\xC2\xC4",
                                              "\xC4\xC2\xC4", "\xC4\xC2\xC4"};
    for (int p = 0; p < PORTS; ++p) {
        box_piece(COR_PIECES[p]);
        CPUTS(DIGITS[p]);
    }
    for (int p = 0; p < PORTS; ++p) {
        box_piece(AUDIO_PIECES[p]);
        CPUTS(DIGITS[p]);
    }
    for (int p = 0; p < PORTS; ++p) {
        box_piece(PTT_PIECES[p]);
        CPUTS(DIGITS[p]);
    }
    box_piece("\xC4\xBF");
}

void DISPLAY_LINE(int16_t line, const ModeTable* table, int16_t cursor_port)
{
    if (line < 0 || line >= LINES)
        return;
    const ModeLine& codes = table->line[line];

    GOTOXY(1, line + FIRST_GRID_ROW);
    box_piece("\r   \xB3");

    // COR cells: bit 3 of the line index is port 0, bit 0 is port 3.
    for (int p = 0; p < PORTS; ++p) {
        CPUTS((line & (8 >> p)) ? MARK_ON : MARK_OFF);
        box_piece(p == PORTS - 1 ? BAR_GAP : BAR);
    }

    // Audio cells.
    char label[8];
    for (int p = 0; p < PORTS; ++p) {
        box_piece(BAR);
        snprintf(label, sizeof label, " %s ", audio_label(codes.port[p]));
        cell(label, p == cursor_port);
    }

    // The two blank columns 56, 57 in the text role.
    box_piece(BAR);
    CPUTS("  ");

    // PTT cells: keyed for every code but mute and off.
    for (int p = 0; p < PORTS; ++p) {
        box_piece(BAR);
        cell(ptt_keyed(codes.port[p]) ? MARK_ON : MARK_OFF, p == cursor_port);
    }
    box_piece(BAR);
}

void DISPLAY_SCREEN(const ModeTable* table)
{
    for (int16_t line = 0; line < LINES; ++line)
        DISPLAY_LINE(line, table, -1);

    box_piece("\r\n   \xC0\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4"
              "\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4"
              "\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC1\xC4\xC4\xC4\xC1"
              "\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xD9");

    CPUTS("\n");
    CENTER_STRING("Press 'F1' to see description of available commands");
    CPUTS("\n");
    CENTER_STRING("Press <ESC> when through editing this mode");
}

bool mode_cell_at(int x, int y, int16_t* line, int16_t* port)
{
    const int l = y - FIRST_GRID_ROW;
    if (l < 0 || l >= LINES)
        return false;
    for (int p = 0; p < PORTS; ++p) {
        const int audio = FIRST_AUDIO_COLUMN + p * (AUDIO_WIDTH + 1);
        const int ptt = FIRST_PTT_COLUMN + p * (PTT_WIDTH + 1);
        if ((x >= audio && x < audio + AUDIO_WIDTH) || (x >= ptt && x < ptt + PTT_WIDTH)) {
            *line = static_cast<int16_t>(l);
            *port = static_cast<int16_t>(p);
            return true;
        }
    }
    return false;
}

} // namespace qv
