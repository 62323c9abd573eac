// Names say whose they are: upper case is the system's own interface, the
// names its callers know (the console, keyboard, strings, files, toolkit and
// screens); everything of our own is in snake_case. This reads the symbol
// tables of the layer libraries and checks every function and every variable
// whose name is in upper case against that interface. Constants (read-only
// data) may be in upper case too, and are not checked here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "symbol_table.h"

namespace {

// The system's interface, as far as the libraries define it.
const std::set<std::string> SYSTEM_NAMES = {
    "ACCESS",
    "BEEP",
    "BEEP2",
    "BOX",
    "BOX_HORIZONTAL_SELECT_TEXT",
    "BOX_HORIZONTAL_SELECT_TEXT_HOTKE",
    "BOX_WINDOW",
    "CENTER_BOX",
    "CENTER_BOX_W",
    "CENTER_BOX_WINDOW",
    "CENTER_SAVE_BOX",
    "CENTER_SAVE_BOX_W",
    "CENTER_SAVE_BOX_WINDOW",
    "CENTER_STRING",
    "CENTER_STRINGS_BOX",
    "CENTER_TEMP_MESSAGE_BOX",
    "CHANGE_COLORS",
    "CLOSE_READ_FILE",
    "CLOSE_WRITE_FILE",
    "CLREOL",
    "CLRSCR",
    "COLORSTRUCT",
    "COLOR_MENU",
    "CONFIGURATION_DESCRIPTION_BOX",
    "CONFIGURATION_OPTION_SCREEN",
    "CPRINTF",
    "CPUTS",
    "CURRENT_FILE_BOX",
    "DELAY",
    "DELLINE",
    "DISPLAY_HORIZONTAL_MENU",
    "DISPLAY_LINE",
    "DISPLAY_SCREEN",
    "EDIT_CONFIG",
    "EDIT_SCREEN",
    "EDIT_STRING",
    "EDIT_STRING_SPACE",
    "EDIT_WORD",
    "EDIT_WORD_OR_STRING",
    "ERROR_BOX",
    "EXIST_AND_RO",
    "FILELENGTH",
    "FILL_BOX_WINDOW",
    "FILL_LINE",
    "FILL_TEXT_WINDOW",
    "FINDFIRST",
    "FINDNEXT",
    "GETCH",
    "GETTEXT",
    "GETTEXTINFO",
    "GET_FILENAMES",
    "GET_FILENAMES_SIZE",
    "GET_KBIN",
    "GET_LAST_KEY",
    "GET_STRING",
    "GET_STRING_TOUPPER",
    "GET_WORD",
    "GET_WORD_TOUPPER",
    "GOTOXY",
    "HIGHLIGHT",
    "HIGHLIGHT_LINE",
    "HORIZONTAL_SELECT_TEXT",
    "HORIZONTAL_SELECT_TEXT_HOTKEY",
    "INIT_CONFIG",
    "INIT_SCREEN",
    "INSLINE",
    "IS_FKEY",
    "JUNK_STRING",
    "KBHIT",
    "KBIN2ALT_FKEY",
    "KBIN2CTRL_FKEY",
    "KBIN2FKEY",
    "LINE_H",
    "LOAD_EXISTING_CONFIG",
    "MAIN",
    "MALLOC_STRING",
    "NOSOUND",
    "OPENING_SCREEN",
    "OPTIONS",
    "PUTCH",
    "PUTTEXT",
    "READ_OPTIONS_FROM_DISK",
    "READ_STRING_FROM_FILE",
    "RESTORE_BOX",
    "RESTORE_BOX_COLORS",
    "RESTORE_COLORS",
    "RESTORE_CURSOR_POSITION",
    "RESTORE_CUR_WINDOW",
    "RESTORE_TEXT",
    "RESTORE_TEXT_COLORS",
    "RESTORE_TITLE_COLORS",
    "RESTORE_WINDOW",
    "SAVEMENU",
    "SAVE_BOX",
    "SAVE_BOX_WINDOW",
    "SAVE_COLORS",
    "SAVE_CONFIG",
    "SAVE_CURSOR_POSITION",
    "SAVE_CUR_WINDOW",
    "SAVE_TEXT",
    "SAVE_WINDOW",
    "SCROLL_BOX",
    "SCROLL_TEXT",
    "SELECT_BOX",
    "SELECT_BOX_HOTKEY",
    "SELECT_TEXT",
    "SELECT_TEXT_HOTKEY",
    "SET_BOX_COLORS",
    "SET_COLORS",
    "SET_CONFIG",
    "SET_HIGHLIGHT_COLORS",
    "SET_READ_FILENAME",
    "SET_TEXT_COLORS",
    "SET_TITLE_COLORS",
    "SET_WRITE_FILENAME",
    "SOUND",
    "STRCAT_CHAR",
    "STRING_OF_CHAR",
    "TEMP_SELECT_BOX",
    "TEMP_SELECT_BOX_HOTKEY",
    "TEXTATTR",
    "TEXTBACKGROUND",
    "TEXTCOLOR",
    "TEXT_BOX",
    "TEXT_COLOR_CLRSCR",
    "UNHIGHLIGHT",
    "UNHIGHLIGHT_LINE",
    "WHEREX",
    "WHEREY",
    "WINDOW",
    "WINDOW_PARAMETERS_OK",
    "WRITE_EPROM_FILES",
    "WRITE_TO_FILE2",
    "XOR",
};

// The last part of a demangled name: "qv::text_box_internal::TEXT_BOX" and
// "qv::GOTOXY(int, int)" give TEXT_BOX and GOTOXY; a lambda or a local static
// is named by the function it is in.
std::string own_name(std::string name)
{
    const std::string anonymous = "(anonymous namespace)::";
    for (size_t at; (at = name.find(anonymous)) != std::string::npos;)
        name.erase(at, anonymous.size());
    const size_t paren = name.find('(');
    if (paren != std::string::npos)
        name.resize(paren);
    const size_t angle = name.find('<');
    if (angle != std::string::npos)
        name.resize(angle);
    const size_t colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

bool upper_case(const std::string& name)
{
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'Z')
        return false;
    for (char c : name)
        if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '_')
            return false;
    return true;
}

TEST(Names, EveryUpperCaseFunctionOrVariableIsOfTheSystemsInterface)
{
    size_t seen = 0;
    for (const LayerSymbol& s : layer_symbols()) {
        if (!s.function && !(s.object && writable_section(s.section)))
            continue;
        const std::string name = own_name(s.name);
        if (!upper_case(name))
            continue;
        ++seen;
        EXPECT_TRUE(SYSTEM_NAMES.count(name))
            << s.library << ": " << s.name
            << " is our own: give it a snake_case name (or add it here if the system's interface "
               "names it)";
    }
    // The interface is there to be checked (the tables were read).
    EXPECT_GT(seen, 100u);
}

TEST(Names, OwnNameIsTheLastPartOfADemangledName)
{
    EXPECT_EQ(own_name("qv::GOTOXY(int, int)"), "GOTOXY");
    EXPECT_EQ(own_name("qv::text_box_internal::TEXT_BOX"), "TEXT_BOX");
    EXPECT_EQ(own_name("qv::console_state()::state"), "console_state");
    EXPECT_EQ(own_name("qv::(anonymous namespace)::CHECK_ROLE(int)"), "CHECK_ROLE");
    EXPECT_EQ(own_name("main"), "main");
}

} // namespace
