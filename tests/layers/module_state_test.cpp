// Every module keeps what it remembers in one state object of its own, so
// that a fresh value is the start state and a reset cannot forget a variable.
// This reads the symbol tables of the layer libraries and lists every object
// in writable memory: each must be a module's state object or one of the few
// a signal handler reads, which stay apart as lock-free atomics or as data
// written only while no handler can see it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "symbol_table.h"

namespace {

// Writable objects, by library, as "library name".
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
        found.insert(s.library + " " + name);
    }
    return found;
}

// Each with the reason it is where it is.
const std::map<std::string, std::string> ALLOWED = {
    // One state object per module.
    {"libqv_console.a qv::console_state()::state", "the console"},
    {"libqv_terminal.a qv::(anonymous namespace)::tty", "the tty"},
    {"libqv_platform.a qv::platform_internal::names_state", "the resolution of names"},
    {"libqv_kbd_str_file.a qv::file_io_state", "the file helpers and their streams"},
    {"libqv_kbd_str_file.a qv::file_names_state", "the file-name lists"},
    {"libqv_kbd_str_file.a qv::strings_state", "the string helpers"},
    {"libqv_text_box.a qv::text_box_internal::TEXT_BOX", "the toolkit"},
    {"libqv_app_base.a qv::app_base_state", "the message buffer"},
    {"libqv_setcolor.a qv::setcolor_state", "the colour scheme"},
    {"libqv_app.a qv::startup_state", "the options of the run"},
    // Read by a signal handler.
    {"libqv_cleanup.a qv::(anonymous namespace)::g_chain", "atomics"},
    {"libqv_cleanup.a qv::(anonymous namespace)::g_links", "atomic"},
    {"libqv_cleanup.a qv::(anonymous namespace)::g_installed", "atomic"},
    {"libqv_cleanup.a qv::(anonymous namespace)::g_old_actions", "written before the handlers"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_active", "atomic"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_resized", "atomic"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_stop", "atomic"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_continued", "atomic"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_leave_len", "atomic"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_pipe", "atomics"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_leave", "written while g_active is clear"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_saved_termios", "written before the handlers"},
    {"libqv_platform.a qv::(anonymous namespace)::registry", "the registry the handler rolls back"},
    {"libqv_platform.a qv::(anonymous namespace)::current", "the table of calls the handler uses"},
    // The terminal backend is one object, made when the terminal starts; the
    // terminal description is curses' own, loaded while the screen writer is
    // open and freed when it closes.
    {"libqv_terminal.a qv::(anonymous namespace)::backend()::instance", "the terminal backend"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_loaded", "the loaded terminal description"},
};

TEST(ModuleState, EveryWritableObjectIsAModulesStateOrReadByASignalHandler)
{
    const std::set<std::string> found = writable_objects();
    ASSERT_FALSE(found.empty());
    for (const std::string& object : found)
        EXPECT_TRUE(ALLOWED.count(object)) << "outside its module's state object: " << object;
}

} // namespace
