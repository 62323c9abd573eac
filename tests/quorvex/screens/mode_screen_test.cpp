// The mode editing screen's layout: header, frames, lines, labels, colour roles
// and the cursor highlight.
#include <algorithm>
#include <array>

#include "quorvex/screens/mode_screen.h"
#include "support/screens_fixture.h"
#include "text_box/text_box.h"

using namespace qv;

namespace {

// Columns of the vertical bars of a grid line; the inner ones are the
// junctions of the top and bottom frames.
constexpr std::array<int, 15> BAR_COLUMNS = {4,  8,  12, 16, 20, 23, 31, 39,
                                             47, 55, 58, 62, 66, 70, 74};
constexpr std::array<int, 4> COR_DIGIT_COLUMNS = {6, 10, 14, 18};
constexpr std::array<int, 4> AUDIO_DIGIT_COLUMNS = {27, 35, 43, 51};
constexpr std::array<int, 4> PTT_DIGIT_COLUMNS = {60, 64, 68, 72};

bool is_bar(int x)
{
    return std::find(BAR_COLUMNS.begin(), BAR_COLUMNS.end(), x) != BAR_COLUMNS.end();
}

int digit_at(int x)
{
    for (int p = 0; p < 4; ++p)
        if (x == COR_DIGIT_COLUMNS[p] || x == AUDIO_DIGIT_COLUMNS[p] || x == PTT_DIGIT_COLUMNS[p])
            return p;
    return -1;
}

ModeTable all_code(int16_t code)
{
    ModeTable t;
    for (auto& l : t.line)
        for (auto& c : l.port)
            c = code;
    return t;
}

class ModeScreenTest : public ScreensTest {};

TEST_F(ModeScreenTest, HeaderRowsForUnnamed)
{
    INIT_SCREEN("UNNAMED.CFG", 2, "Voted", "Chain");

    // Row 1: the title, centred, in the title role.
    const std::string title = "The Tarnwick Quorvex Mode Editor V1.10";
    EXPECT_EQ(probe.row_text(1, 22, 59), title);
    EXPECT_EQ(probe.attr(22, 1), ATTR_TITLE);
    EXPECT_EQ(probe.attr(59, 1), ATTR_TITLE);

    // Rows 2 and 4: rules in columns 1 to 79 in the box role.
    for (int row : {2, 4}) {
        for (int x = 1; x <= 79; ++x) {
            EXPECT_EQ(probe.ch(x, row), 0xC4) << "row " << row << " col " << x;
            EXPECT_EQ(probe.attr(x, row), ATTR_BOX) << "row " << row << " col " << x;
        }
        EXPECT_EQ(probe.ch(80, row), ' ');
    }

    // Row 3: the name fills 11 of its 12 characters; four more blanks before "Mode:".
    EXPECT_EQ(probe.row_text(3),
              "  Configuration: UNNAMED.CFG     Mode: 2      Audio: Voted     Linking: Chain   ");
    EXPECT_EQ(probe.row_text(3, 18, 29), "UNNAMED.CFG ");
    EXPECT_EQ(probe.row_text(3, 30, 38), "    Mode:");
    EXPECT_EQ(probe.attr(18, 3), ATTR_TEXT);

    EXPECT_EQ(probe.row_text(5),
              "   Active COR Inputs      Audio Output Connected To     Active PTT Outputs      ");
    EXPECT_EQ(probe.attr(4, 5), ATTR_TEXT);
}

TEST_F(ModeScreenTest, HubAndTwelveCharacterName)
{
    INIT_SCREEN("ABCDEFGH.CFG", 7, "Mixed", "Hub  ");
    EXPECT_EQ(probe.row_text(3),
              "  Configuration: ABCDEFGH.CFG    Mode: 7      Audio: Mixed     Linking: Hub     ");
}

TEST_F(ModeScreenTest, TopFrameCellByCell)
{
    INIT_SCREEN("UNNAMED.CFG", 0, "Voted", "Hub  ");
    for (int x = 1; x <= 80; ++x) {
        SCOPED_TRACE("column " + std::to_string(x));
        const Cell c = probe.cell(x, 6);
        if (x <= 3 || x >= 75) {
            EXPECT_EQ(c.ch, ' ');
            continue;
        }
        const int digit = digit_at(x);
        if (digit >= 0) {
            EXPECT_EQ(c.ch, '0' + digit);
            EXPECT_EQ(c.attr, ATTR_TEXT);
            continue;
        }
        uint8_t want = 0xC4;
        if (x == 4)
            want = 0xDA;
        else if (x == 74)
            want = 0xBF;
        else if (is_bar(x))
            want = 0xC2;
        EXPECT_EQ(c.ch, want);
        EXPECT_EQ(c.attr, ATTR_BOX);
    }
    EXPECT_EQ(probe.row_text(6, 1, 74),
              "   ┌─0─┬─1─┬─2─┬─3─┬──┬───0───┬───1───┬───2───┬───3───┬──┬─0─┬─1─┬─2─┬─3─┐");
}

TEST_F(ModeScreenTest, BottomFrameCellByCellAndFooter)
{
    const ModeTable t = all_code(7);
    WINDOW(1, 1, 80, 25);
    DISPLAY_SCREEN(&t);
    for (int x = 1; x <= 80; ++x) {
        SCOPED_TRACE("column " + std::to_string(x));
        const Cell c = probe.cell(x, 23);
        if (x <= 3 || x >= 75) {
            EXPECT_EQ(c.ch, ' ');
            continue;
        }
        uint8_t want = 0xC4;
        if (x == 4)
            want = 0xC0;
        else if (x == 74)
            want = 0xD9;
        else if (is_bar(x))
            want = 0xC1;
        EXPECT_EQ(c.ch, want);
        EXPECT_EQ(c.attr, ATTR_BOX);
    }
    const std::string f1 = "Press 'F1' to see description of available commands";
    const std::string esc = "Press <ESC> when through editing this mode";
    const int f1_col = (80 - static_cast<int>(f1.size())) / 2 + 1;
    const int esc_col = (80 - static_cast<int>(esc.size())) / 2 + 1;
    EXPECT_EQ(probe.row_text(24, f1_col, f1_col + static_cast<int>(f1.size()) - 1), f1);
    EXPECT_EQ(probe.row_text(25, esc_col, esc_col + static_cast<int>(esc.size()) - 1), esc);
    EXPECT_EQ(probe.attr(f1_col, 24), ATTR_TEXT);
    // No line carries a cursor after the whole grid is drawn.
    for (int y = 7; y <= 22; ++y)
        for (int x = 1; x <= 80; ++x)
            ASSERT_NE(probe.attr(x, y), ATTR_HIGHLIGHT) << "row " << y << " col " << x;
}

TEST_F(ModeScreenTest, LineNineWithMainMixOffMute)
{
    ModeTable t = all_code(7);
    t.line[9] = {{0, 4, 7, 6}};
    DISPLAY_LINE(9, &t, -1);
    EXPECT_EQ(probe.row_text(16, 1, 74),
              "   │ x │ · │ · │ x │  │ main  │  mix  │   ·   │ mute  │  │ x │ x │ · │ · │");
    EXPECT_EQ(probe.ch(43, 16), 0xFA); // the mark is code page 437's centred dot
    EXPECT_EQ(probe.ch(10, 16), 0xFA);
    for (int x = 75; x <= 80; ++x)
        EXPECT_EQ(probe.ch(x, 16), ' ');

    // Colour roles: bars and columns 1 to 3, 21, 22 in the box role, every cell
    // and columns 56, 57 in the text role.
    for (int x = 1; x <= 74; ++x) {
        SCOPED_TRACE("column " + std::to_string(x));
        const bool box = is_bar(x) || x <= 3 || x == 21 || x == 22;
        EXPECT_EQ(probe.attr(x, 16), box ? ATTR_BOX : ATTR_TEXT);
    }
}

TEST_F(ModeScreenTest, AudioLabelsAndPttMarksOfEveryCode)
{
    struct Case {
        int16_t code;
        const char* label;
        const char* ptt;
    };
    const Case cases[] = {
        {0, "main ", " x "},     {1, "link1", " x "},  {2, "link2", " x "},
        {3, "link3", " x "},     {4, " mix ", " x "},  {5, " ext ", " x "},
        {6, "mute ", " · "},     {7, "  ·  ", " · "},  {8, " err ", " x "},
        {9, " err ", " x "},     {-1, " err ", " x "}, {-32768, " err ", " x "},
        {32767, " err ", " x "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        ModeTable t = all_code(7);
        t.line[4].port[2] = c.code;
        DISPLAY_LINE(4, &t, -1);
        EXPECT_EQ(probe.row_text(11, 41, 45), c.label);
        EXPECT_EQ(probe.row_text(11, 67, 69), c.ptt);
        // The other ports of the line are off.
        EXPECT_EQ(probe.row_text(11, 24, 30), "   ·   ");
        EXPECT_EQ(probe.row_text(11, 71, 73), " · ");
    }
}

TEST_F(ModeScreenTest, CorMarksFollowTheBitsOfTheLineIndex)
{
    const ModeTable t = all_code(7);
    WINDOW(1, 1, 80, 25);
    DISPLAY_SCREEN(&t);
    for (int line = 0; line < 16; ++line)
        for (int p = 0; p < 4; ++p) {
            const bool active = line & (8 >> p);
            EXPECT_EQ(probe.ch(COR_DIGIT_COLUMNS[p], line + 7), active ? 'x' : 0xFA)
                << "line " << line << " port " << p;
        }
    EXPECT_EQ(probe.row_text(7, 1, 20), "   │ · │ · │ · │ · │");
    EXPECT_EQ(probe.row_text(15, 1, 20), "   │ x │ · │ · │ · │"); // line 8: port 0
    EXPECT_EQ(probe.row_text(8, 1, 20), "   │ · │ · │ · │ x │");  // line 1: port 3
    EXPECT_EQ(probe.row_text(22, 1, 20), "   │ x │ x │ x │ x │");
}

TEST_F(ModeScreenTest, CursorHighlightsBothCellsOfItsPortOnly)
{
    ModeTable t = all_code(7);
    t.line[9] = {{0, 4, 7, 6}};
    for (int16_t port = 0; port < 4; ++port) {
        SCOPED_TRACE("port " + std::to_string(port));
        DISPLAY_LINE(9, &t, port);
        const int a1 = 24 + 8 * port, a2 = a1 + 6;
        const int p1 = 59 + 4 * port, p2 = p1 + 2;
        for (int x = 1; x <= 80; ++x) {
            const bool lit = (x >= a1 && x <= a2) || (x >= p1 && x <= p2);
            EXPECT_EQ(probe.attr(x, 16) == ATTR_HIGHLIGHT, lit) << "column " << x;
        }
        // The text does not change with the cursor.
        EXPECT_EQ(probe.row_text(16, 1, 74),
                  "   │ x │ · │ · │ x │  │ main  │  mix  │   ·   │ mute  │  │ x │ x │ · │ · │");
    }
    // Port 3 is columns 48 to 54 and 71 to 73.
    DISPLAY_LINE(9, &t, 3);
    EXPECT_EQ(probe.attr(47, 16), ATTR_BOX);
    EXPECT_EQ(probe.attr(48, 16), ATTR_HIGHLIGHT);
    EXPECT_EQ(probe.attr(54, 16), ATTR_HIGHLIGHT);
    EXPECT_EQ(probe.attr(55, 16), ATTR_BOX);
    EXPECT_EQ(probe.attr(70, 16), ATTR_BOX);
    EXPECT_EQ(probe.attr(71, 16), ATTR_HIGHLIGHT);
    EXPECT_EQ(probe.attr(73, 16), ATTR_HIGHLIGHT);
    EXPECT_EQ(probe.attr(74, 16), ATTR_BOX);

    // Drawn again without a cursor, the line loses its highlight.
    DISPLAY_LINE(9, &t, -1);
    for (int x = 1; x <= 80; ++x)
        EXPECT_NE(probe.attr(x, 16), ATTR_HIGHLIGHT) << "column " << x;
}

TEST_F(ModeScreenTest, DisplayLineTouchesOnlyItsOwnRow)
{
    const ModeTable t = all_code(0);
    scribble();
    DISPLAY_LINE(15, &t, 1);
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            const bool drawn = y == 22 && x <= 74;
            EXPECT_EQ(probe.ch(x, y) != MARKER_CH, drawn) << "col " << x << " row " << y;
        }
}

TEST_F(ModeScreenTest, ColourRolesFollowTheScheme)
{
    // With other colours the pieces take the new attributes: each piece names
    // its role rather than a colour.
    SET_TEXT_COLORS(14, 1);
    SET_BOX_COLORS(10, 4);
    SET_HIGHLIGHT_COLORS(1, 6);
    SET_TITLE_COLORS(12, 2);
    ModeTable t = all_code(3);
    INIT_SCREEN("A.CFG", 1, "Voted", "Hub  ");
    DISPLAY_SCREEN(&t);
    DISPLAY_LINE(0, &t, 0);
    EXPECT_EQ(probe.attr(40, 1), 0x2C); // title
    EXPECT_EQ(probe.attr(1, 2), 0x4A);  // rule
    EXPECT_EQ(probe.attr(5, 3), 0x1E);  // header
    EXPECT_EQ(probe.attr(6, 6), 0x1E);  // port digit
    EXPECT_EQ(probe.attr(5, 6), 0x4A);  // frame
    EXPECT_EQ(probe.attr(24, 7), 0x61); // cursor cell
    EXPECT_EQ(probe.attr(59, 7), 0x61);
    EXPECT_EQ(probe.attr(32, 7), 0x1E); // other cell
    EXPECT_EQ(probe.attr(56, 7), 0x1E); // the two blanks in the text role
    EXPECT_EQ(probe.attr(21, 7), 0x4A); // the two blanks in the box role
    EXPECT_EQ(probe.attr(4, 23), 0x4A); // bottom frame
}

} // namespace
