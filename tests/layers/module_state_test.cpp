// Every module keeps what it remembers in one state object private to its
// source file, so that a fresh value is the start state and its reset cannot
// forget a variable. This reads the symbol tables of the layer libraries and
// lists every object in writable memory, with the source file it comes from:
// each must be a module's state object, one of the shared globals of the
// system's interface, or one of the few a signal handler reads, which stay
// apart as lock-free atomics or as data written only while no handler can see
// it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "symbol_table.h"

namespace {

// Writable objects, as "library source name".
std::set<std::string> writable_objects()
{
    std::set<std::string> found;
    for (const LayerSymbol& s : layer_symbols()) {
        // Names starting with "__" belong to the compiler and its
        // sanitizers (their source locations and counters), never to us.
        const std::string& name = s.name;
        if (!s.object || !writable_section(s.section) ||
            name.find("DW.ref.") != std::string::npos || name.rfind("guard variable", 0) == 0 ||
            name.rfind(".hidden", 0) == 0 || name.rfind("__", 0) == 0 || name.rfind(".L", 0) == 0)
            continue;
        found.insert(s.library + " " + s.source + " " + name);
    }
    return found;
}

// The state objects of the modules and the shared globals, each with what it
// holds: every one of them is there.
const std::map<std::string, std::string> MODULE_STATE = {
    {"libqv_console.a console.cpp qv::console_state()::state", "the console"},
    {"libqv_terminal.a tty.cpp qv::(anonymous namespace)::tty", "the tty"},
    {"libqv_platform.a dos_names.cpp qv::platform_internal::(anonymous namespace)::state",
     "the resolution of names"},
    {"libqv_kbd_str_file.a file_io.cpp qv::(anonymous namespace)::state",
     "the file helpers and their streams"},
    {"libqv_kbd_str_file.a file_names.cpp qv::(anonymous namespace)::state", "the file-name lists"},
    {"libqv_kbd_str_file.a str_helpers.cpp qv::(anonymous namespace)::state", "the string helpers"},
    {"libqv_text_box.a colors.cpp qv::(anonymous namespace)::state", "the colour roles"},
    {"libqv_text_box.a save_stack.cpp qv::(anonymous namespace)::state", "the screen save stack"},
    {"libqv_text_box.a window_stack.cpp qv::(anonymous namespace)::state",
     "the cursor and window stacks"},
    {"libqv_text_box.a help_pages.cpp qv::(anonymous namespace)::state", "the lists' help page"},
    // The globals that the system's interface shares between its screens.
    {"libqv_app_base.a app_base.cpp qv::JUNK_STRING", "the message buffer"},
    {"libqv_app_base.a options.cpp qv::OPTIONS", "the option set in force"},
    {"libqv_setcolor.a setcolor.cpp qv::COLORSTRUCT", "the colour scheme"},
};

// What a signal handler reads, and what the terminal backend and curses own,
// each with the reason it is where it is.
const std::map<std::string, std::string> BESIDE_THE_STATE = {
    {"libqv_cleanup.a cleanup_chain.cpp qv::(anonymous namespace)::g_chain", "atomics"},
    {"libqv_cleanup.a cleanup_chain.cpp qv::(anonymous namespace)::g_links", "atomic"},
    {"libqv_cleanup.a cleanup_chain.cpp qv::(anonymous namespace)::g_installed", "atomic"},
    {"libqv_cleanup.a cleanup_chain.cpp qv::(anonymous namespace)::g_old_actions",
     "written before the handlers"},
    {"libqv_terminal.a tty.cpp qv::(anonymous namespace)::g_active", "atomic"},
    {"libqv_terminal.a tty.cpp qv::(anonymous namespace)::g_resized", "atomic"},
    {"libqv_terminal.a tty.cpp qv::(anonymous namespace)::g_stop", "atomic"},
    {"libqv_terminal.a tty.cpp qv::(anonymous namespace)::g_continued", "atomic"},
    {"libqv_terminal.a tty.cpp qv::(anonymous namespace)::g_leave_len", "atomic"},
    {"libqv_terminal.a tty.cpp qv::(anonymous namespace)::g_pipe", "atomics"},
    {"libqv_terminal.a tty.cpp qv::(anonymous namespace)::g_leave",
     "written while g_active is clear"},
    {"libqv_terminal.a tty.cpp qv::(anonymous namespace)::g_saved_termios",
     "written before the handlers"},
    {"libqv_platform.a durable_save.cpp qv::(anonymous namespace)::registry",
     "the registry the handler rolls back"},
    {"libqv_platform.a system_calls.cpp qv::(anonymous namespace)::current",
     "the table of calls the handler uses"},
    // The terminal backend is one object, made when the terminal starts; the
    // terminal description is curses' own, loaded while the screen writer is
    // open and freed when it closes.
    {"libqv_terminal.a terminal.cpp qv::(anonymous namespace)::backend()::instance",
     "the terminal backend"},
    {"libqv_terminal.a terminal_probe.cpp qv::(anonymous namespace)::g_loaded",
     "the loaded terminal description"},
};

TEST(ModuleState, EveryWritableObjectIsAModulesStateOrReadByASignalHandler)
{
    const std::set<std::string> found = writable_objects();
    ASSERT_FALSE(found.empty());
    for (const std::string& object : found)
        EXPECT_TRUE(MODULE_STATE.count(object) || BESIDE_THE_STATE.count(object))
            << "outside its module's state object: " << object;
    for (const auto& [object, what] : MODULE_STATE)
        EXPECT_TRUE(found.count(object)) << what << " is not where the list says: " << object;
}

// A state object private to its source file is brought back by one reset in
// that file, and reset_program_state (tests/support/program_state.cpp) calls
// every one of them: a module left out would carry one run's state into the
// next.
TEST(ModuleState, EveryPrivateStateHasOneResetThatResetProgramStateCalls)
{
    std::set<std::string> called;
    for (const LayerSymbol& s : archive_symbols(QV_TEST_HOOKS_LIB, true))
        if (s.source == "program_state.cpp" && s.section == "*UND*")
            called.insert(s.name);
    ASSERT_FALSE(called.empty());
    const std::vector<LayerSymbol> defined = layer_symbols();
    const std::string reset_suffix = "_reset()";
    size_t checked = 0;
    for (const auto& [object, what] : MODULE_STATE) {
        if (object.find("(anonymous namespace)::state") == std::string::npos)
            continue;
        ++checked;
        std::vector<std::string> resets;
        for (const LayerSymbol& s : defined)
            // Our own functions only: an unoptimised build also defines the
            // standard library's inline members (std::_Rb_tree_header::_M_reset).
            if (s.function && s.name.rfind("qv::", 0) == 0 &&
                object.rfind(s.library + " " + s.source + " ", 0) == 0 &&
                s.name.size() > reset_suffix.size() &&
                s.name.compare(s.name.size() - reset_suffix.size(), reset_suffix.size(),
                               reset_suffix) == 0)
                resets.push_back(s.name);
        ASSERT_EQ(resets.size(), 1u) << what << " (" << object << ") needs one reset of its own";
        EXPECT_TRUE(called.count(resets[0]))
            << "reset_program_state does not call " << resets[0] << ", the reset of " << what;
    }
    EXPECT_GT(checked, 0u);
}

} // namespace
