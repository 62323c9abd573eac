// The help key of the lists and menus: with a page set, F1 and '?' (unless
// '?' is a hotkey) show it and the list goes on where it was; without one, or
// for '?' as a hotkey, the keys do what they did before. The page leaves the
// toolkit as it found it.
#include <gtest/gtest.h>

#include "support/console_fixture.h"
#include "support/toolkit_state.h"
#include "support/program_state.h"
#include "text_box/text_box.h"
#include "text_box/toolkit_state.h"

using namespace qv;

namespace {

const char* const PAGE_LINES[] = {"   line one", "   line two"};
const HelpPage PAGE = {"Keys", PAGE_LINES, 2, "Press any key..."};
const char* const ENTRIES[] = {"First", "Second", "Third"};

class HelpPages : public ConsoleTest {};

TEST_F(HelpPages, PageOverAListLeavesEverythingAsItWas)
{
    toolkit_test::fill_pattern();
    WINDOW(3, 2, 78, 24);
    GOTOXY(5, 6);
    TEXTATTR(0x1E);
    const ToolkitState before = toolkit_state();
    con.key('z');
    show_help_page(&PAGE);
    EXPECT_EQ(toolkit_state_differences(before, toolkit_state()), "");
}

struct KeyCase {
    const char* name;
    bool page;           // a page set
    const char* hotkeys; // nullptr: a plain list
    ScriptKey key;       // typed on the list; then a key closes the page, Down and Enter
    bool shows_page;
    int16_t result;
};

TEST_F(HelpPages, WhichKeysOpenThePage)
{
    const KeyCase cases[] = {
        {"F1", true, nullptr, ScriptKey::ext(qv::scan::f1), true, 1},
        {"question mark", true, nullptr, ScriptKey::ch('?'), true, 1},
        {"question mark with hotkeys", true, "AB?", ScriptKey::ch('?'), false, 2},
        {"F1 with hotkeys", true, "AB?", ScriptKey::ext(qv::scan::f1), true, 1},
        {"F2", true, nullptr, ScriptKey::ext(qv::scan::f2), false, 1},
        // ';' is the byte of F1's scan code: as a plain key it is no help key.
        {"semicolon", true, nullptr, ScriptKey::ch(';'), false, 1},
        {"F1 without a page", false, nullptr, ScriptKey::ext(qv::scan::f1), false, 1},
        {"question mark without a page", false, nullptr, ScriptKey::ch('?'), false, 1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        console_reset();
        bool page_seen = false;
        con.on_burst(con.bursts_delivered() + 1,
                     [&] { page_seen = con.row_text(3).find("Keys") != std::string::npos; });
        con.burst({c.key});
        if (c.shows_page)
            con.key('x'); // closes the page
        if (c.result != 2) {
            con.ext(qv::scan::down);
            con.key(13);
        }
        int16_t result = -1;
        if (c.page) {
            ListHelp help(PAGE);
            result = SELECT_TEXT_HOTKEY(23, 12, 57, 21, ENTRIES, 3, 0, c.hotkeys);
        } else {
            result = SELECT_TEXT_HOTKEY(23, 12, 57, 21, ENTRIES, 3, 0, c.hotkeys);
        }
        EXPECT_EQ(page_seen, c.shows_page);
        EXPECT_TRUE(con.script_done());
        EXPECT_EQ(result, c.result);
    }
    EXPECT_EQ(set_list_help(nullptr), nullptr) << "the page set is taken back afterwards";
}

TEST_F(HelpPages, MenuOpensThePageOnF1)
{
    bool page_seen = false;
    con.on_burst(1, [&] { page_seen = con.row_text(3).find("Keys") != std::string::npos; });
    con.ext(qv::scan::f1);
    con.key(' ');
    con.ext(qv::scan::right);
    con.key(13);
    ListHelp help(PAGE);
    EXPECT_EQ(HORIZONTAL_SELECT_TEXT(1, 4, 80, ENTRIES, 3, 0), 1);
    EXPECT_TRUE(page_seen);
}

} // namespace
