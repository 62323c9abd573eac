// Colour roles: attribute arithmetic of the two forms, one-time warnings for
// unset roles, the colour slot and blanking in the text role.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/get_kbin.h"
#include "support/console_fixture.h"
#include "support/program_state.h"
#include "text_box/text_box.h"
#include "toolkit_state.h"

using namespace qv;

namespace {

using namespace toolkit_test;
using TbColors = ConsoleTest;

// Checks the colour functions by driving four roles through the toolkit and reading back the
// current attribute, the screen and the stack depths. set_role and apply_role turn a role into its
// pair of toolkit calls, so the arithmetic can be tested from one table. The warning tests start
// from text_box_reset, which leaves the roles unset, and set_all_but then fills in the others so
// that a single warning is due. A warning box waits for a key, so keys are queued before the call
// that raises it; a call expected to be silent gets none.
enum class Role { text, title, highlight, box };

// Text and title take effect in the current attribute as they are set; highlight and box are only
// stored until apply_role.
void set_role(Role role, int16_t fg, int16_t bg)
{
    switch (role) {
    case Role::text: SET_TEXT_COLORS(fg, bg); break;
    case Role::title: SET_TITLE_COLORS(fg, bg); break;
    case Role::highlight: SET_HIGHLIGHT_COLORS(fg, bg); break;
    case Role::box: SET_BOX_COLORS(fg, bg); break;
    }
}

// Makes a role's stored pair the current attribute. Highlight has no RESTORE call of its own here;
// HIGHLIGHT does that job.
void apply_role(Role role)
{
    switch (role) {
    case Role::text: RESTORE_TEXT_COLORS(); break;
    case Role::title: RESTORE_TITLE_COLORS(); break;
    case Role::highlight: HIGHLIGHT(); break;
    case Role::box: RESTORE_BOX_COLORS(); break;
    }
}

TEST_F(TbColors, AttributeOfEachRole)
{
    // Text and title add foreground and background * 16 and keep the low byte: 17 + 1 * 16 = 33 =
    // 0x21, and 0 + 16 * 16 = 256 leaves 0x00. Box and highlight mask the background to 3 bits
    // first, so 9 becomes 1 and gives 0x17. For box, foreground 130 = 0x82 brings its own blink
    // bit: 0x82 + 0x20 = 0xA2.
    struct Case {
        Role role;
        int16_t fg, bg;
        int attribute;
    } cases[] = {
        {Role::text, 14, 1, 0x1E},      {Role::text, 7, 9, 0x97}, // blinking grey on blue
        {Role::title, 7, 9, 0x97},      {Role::title, 15, 0, 0x0F},
        {Role::text, 17, 1, 0x21}, // a foreground above 15 carries into the background
        {Role::text, 0, 16, 0x00}, // shifted out of the byte
        {Role::box, 7, 9, 0x17},   // only the low 3 bits of the background: no blink
        {Role::box, 14, 1, 0x1E},       {Role::box, 3, 0, 0x03},
        {Role::box, 130, 2, 0xA2}, // foreground 128 and up blinks
        {Role::highlight, 0, 15, 0x70}, {Role::highlight, 14, 1, 0x1E},
        {Role::highlight, 23, 8, 0x07}, // bit 4 of the foreground is dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.role) << ": " << c.fg << ", " << c.bg);
        // 0x5A is none of the expected results, so a call that changes nothing cannot pass.
        TEXTATTR(0x5A);
        set_role(c.role, c.fg, c.bg);
        apply_role(c.role);
        EXPECT_EQ(current_attribute(), c.attribute);
    }
}

// The order of calls matters: the box and highlight pairs are set while the title attribute 0x97
// is current, and 0x97 must survive both.
TEST_F(TbColors, SettingTextOrTitleAppliesAtOnceTheOthersDoNot)
{
    TEXTATTR(0x5A);
    SET_TEXT_COLORS(14, 1);
    EXPECT_EQ(current_attribute(), 0x1E);
    SET_TITLE_COLORS(7, 9);
    EXPECT_EQ(current_attribute(), 0x97);
    SET_BOX_COLORS(14, 4);
    SET_HIGHLIGHT_COLORS(0, 15);
    EXPECT_EQ(current_attribute(), 0x97);
    RESTORE_BOX_COLORS();
    EXPECT_EQ(current_attribute(), 0x4E);
    HIGHLIGHT();
    EXPECT_EQ(current_attribute(), 0x70);
    UNHIGHLIGHT();
    // UNHIGHLIGHT goes to the text role, 0x1E, not back to the box attribute 0x4E that was current
    // before HIGHLIGHT.
    EXPECT_EQ(current_attribute(), 0x1E);
}

struct Warning {
    const char* name;
    void (*call)();
    // The role left unset for this call; its value also indexes the defaults table in the test.
    Role unset;
    const char* message;
};

// UNHIGHLIGHT is not in the table because it raises two boxes and needs two keys; it has its own
// test.
const Warning warnings[] = {
    {"RESTORE_TEXT_COLORS", RESTORE_TEXT_COLORS, Role::text,
     "Set_text_colors has not been called - using default colors"},
    {"RESTORE_TITLE_COLORS", RESTORE_TITLE_COLORS, Role::title,
     "Set_title_colors has not been called - using default colors"},
    {"HIGHLIGHT", HIGHLIGHT, Role::highlight,
     "Set_highlight_colors has not been called - using default colors"},
    {"RESTORE_BOX_COLORS", RESTORE_BOX_COLORS, Role::box,
     "Set_box_colors has not been called - using default colors"},
};

// Sets every role but one to the built-in defaults.
void set_all_but(Role unset)
{
    // The box role must be set whenever another role is under test: the warning is drawn in it and
    // would otherwise raise a second box, needing a second key.
    if (unset != Role::text)
        SET_TEXT_COLORS(7, 0);
    if (unset != Role::title)
        SET_TITLE_COLORS(15, 0);
    if (unset != Role::box)
        SET_BOX_COLORS(3, 0);
    if (unset != Role::highlight)
        SET_HIGHLIGHT_COLORS(0, 15);
}

TEST_F(TbColors, UnsetRoleWarnsOnceThenUsesTheDefault)
{
    // Indexed by Role, so the order must follow the enum: text, title, highlight, box. The values
    // match the pairs in set_all_but, for example highlight 0, 15 gives 0x70.
    const int defaults[] = {0x07, 0x0F, 0x70, 0x03};
    for (const Warning& w : warnings) {
        SCOPED_TRACE(w.name);
        // Without the reset, roles set in the previous round would still count as set and no
        // warning would come.
        text_box_reset();
        console_reset();
        set_all_but(w.unset);
        // A window smaller than the screen, to show that the warning leaves the full screen as the
        // window instead of this one.
        WINDOW(10, 5, 70, 20);
        GOTOXY(4, 6);
        con.ext(qv::scan::f1); // an extended key closes the box whole
        // Queued behind F1 as a probe: it must still be unread after the box closes, and is
        // fetched at the end of the round.
        con.key('n');
        w.call();
        EXPECT_EQ(con.bursts_left(), 1u) << "the box waited for one keystroke";
        // The message and the prompt stand inside the box.
        const std::string message = w.message;
        const std::string row12 = con.row_text(12);
        EXPECT_NE(row12.find(message), std::string::npos) << con.dump();
        EXPECT_NE(con.row_text(14).find("Press any key to continue..."), std::string::npos);
        expect_window(1, 1, 80, 25);
        EXPECT_EQ(current_attribute(), defaults[static_cast<int>(w.unset)]);
        EXPECT_EQ(text_stack_depth(), 0);
        EXPECT_EQ(cursor_stack_depth(), 0);
        EXPECT_EQ(window_stack_depth(), 0);
        // The second use is silent (a wait would run the script out).
        console_reset();
        w.call();
        EXPECT_EQ(con.row_text(12), std::string(80, ' '));
        EXPECT_EQ(current_attribute(), defaults[static_cast<int>(w.unset)]);
        unsigned char key = 0;
        int16_t extended = 0;
        // GET_KBIN gives -1 while no key is ready. Had the box taken only the first of F1's two
        // codes, the second would arrive here before the 'n'.
        while (GET_KBIN(&key, &extended) == -1) {
        }
        EXPECT_EQ(key, 'n') << "nothing of the closing key is left";
        EXPECT_EQ(extended, 0);
    }
}

// The interior is the message plus two blanks on either side, 58 + 4 = 62, so the frame is 64
// wide. The 28-character prompt is centred in it: (62 - 28) / 2 = 17 blanks after column 8 puts it
// at column 26.
TEST_F(TbColors, TextWarningBoxCentresItsLines)
{
    text_box_reset();
    set_all_but(Role::text);
    con.key(' ');
    RESTORE_TEXT_COLORS();
    // 58 characters: box (8, 11)-(71, 15), interior 62 wide.
    expect_frame(console_grid(), 8, 11, 71, 15, 0x03);
    EXPECT_EQ(con.row_text(12, 11, 68),
              "Set_text_colors has not been called - using default colors");
    EXPECT_EQ(con.row_text(14, 26, 53), "Press any key to continue...");
    EXPECT_EQ(con.row_text(13, 9, 70), std::string(62, ' '));
}

// Looks for the text within single rows, so a message broken over two rows would not be found.
bool frame_shows(const Grid& g, const std::string& text)
{
    for (int y = 1; y <= 25; ++y)
        if (grid_text(g, y, 1, 80).find(text) != std::string::npos)
            return true;
    return false;
}

TEST_F(TbColors, UnhighlightAndTextRoleBothWarnOnce)
{
    // Every grid shown while the program waits for a key is kept.
    MemoryBackend rec;
    rec.keep_burst_screens();
    // rec takes the place of the fixture's console, so keys and screen checks must go through rec
    // until it is uninstalled.
    rec.install();
    text_box_reset();
    set_all_but(Role::text);
    rec.key(' ');
    rec.key(' ');
    UNHIGHLIGHT();
    EXPECT_TRUE(rec.script_done()) << "two boxes, one key each";
    const std::string unhighlight =
        "Set_text_colors has not been called - using default colors to unhighlight";
    const std::string text = "Set_text_colors has not been called - using default colors";
    int shown_unhighlight = 0, shown_text_only = 0;
    for (const Grid& g : rec.burst_screens()) {
        // The longer message must be tried first: the shorter one is its beginning, so the other
        // order would count the unhighlight box as the text box.
        if (frame_shows(g, unhighlight))
            ++shown_unhighlight;
        else if (frame_shows(g, text))
            ++shown_text_only;
    }
    EXPECT_GE(shown_unhighlight, 1);
    EXPECT_GE(shown_text_only, 1);
    // The unhighlight box (73 characters) is the one left standing.
    expect_frame(console_grid(), 1, 11, 79, 15, 0x03);
    EXPECT_NE(rec.row_text(12).find(unhighlight), std::string::npos);
    EXPECT_EQ(current_attribute(), 0x07);
    expect_window(1, 1, 80, 25);
    // Neither repeats.
    UNHIGHLIGHT();
    // The script is empty by now, so a repeated box would find no key.
    RESTORE_TEXT_COLORS();
    EXPECT_EQ(cursor_stack_depth(), 0);
    rec.uninstall();
}

TEST_F(TbColors, NothingSetFirstTextUseShowsItsBoxesOnce)
{
    // With no role set, the text warning's box itself uses the box role, which
    // warns inside it; each message comes once.
    text_box_reset();
    // One key for the text warning and one for the box warning raised inside it.
    con.key(' ');
    con.key(' ');
    RESTORE_TEXT_COLORS();
    EXPECT_TRUE(con.script_done());
    EXPECT_EQ(current_attribute(), 0x07);
    expect_window(1, 1, 80, 25);
    RESTORE_TEXT_COLORS();
    // Silent although never called directly before: the nested warning has already used up the box
    // role's turn.
    RESTORE_BOX_COLORS();
    EXPECT_EQ(cursor_stack_depth(), 0);
}

TEST_F(TbColors, SaveAndRestoreColors)
{
    TEXTATTR(0x5A);
    SAVE_COLORS();
    TEXTATTR(0x01);
    RESTORE_COLORS();
    EXPECT_EQ(current_attribute(), 0x5A);
}

TEST_F(TbColors, TextColorClrscrBlanksInTheTextRoleKeepsTheCurrentOne)
{
    // The pattern gives the cells around the window something to lose; the two neighbours checked
    // last must not be blank.
    fill_pattern();
    SET_TEXT_COLORS(7, 1);
    SET_BOX_COLORS(14, 4);
    RESTORE_BOX_COLORS();
    WINDOW(5, 5, 10, 6);
    GOTOXY(3, 2);
    TEXT_COLOR_CLRSCR();
    // The blanks carry the text role, 7 + 1 * 16 = 0x17, while the box attribute 14 + 4 * 16 =
    // 0x4E stays current.
    EXPECT_EQ(current_attribute(), 0x4E);
    EXPECT_EQ(WHEREX(), 1);
    EXPECT_EQ(WHEREY(), 1);
    for (int y = 5; y <= 6; ++y)
        for (int x = 5; x <= 10; ++x) {
            EXPECT_EQ(con.ch(x, y), ' ');
            EXPECT_EQ(con.attr(x, y), 0x17);
        }
    EXPECT_NE(con.ch(4, 5), ' ');
    EXPECT_NE(con.ch(11, 6), ' ');
}

} // namespace
