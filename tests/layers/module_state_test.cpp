// Every module keeps what it remembers in one state object of its own, so
// that a fresh value is the start state and a reset cannot forget a variable.
// This reads the symbol tables of the layer libraries and lists every object
// in writable memory: each must be a module's state object or one of the few
// a signal handler reads, which stay apart as lock-free atomics or as data
// written only while no handler can see it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// Writable objects, by library, as "library name".
std::set<std::string> writable_objects()
{
    std::set<std::string> found;
    std::stringstream libs(QV_LAYER_LIBS);
    std::string lib;
    while (std::getline(libs, lib, ':')) {
        const std::string command = "objdump -t -C '" + lib + "'";
        FILE* p = popen(command.c_str(), "r");
        EXPECT_NE(p, nullptr) << command;
        if (!p)
            continue;
        const std::string base = lib.substr(lib.rfind('/') + 1);
        char line[4096];
        while (std::fgets(line, sizeof line, p)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            const size_t o = text.find(" O ");
            if (o == std::string::npos)
                continue;
            std::istringstream rest(text.substr(o + 3));
            std::string section, size;
            rest >> section >> size;
            std::string name;
            std::getline(rest >> std::ws, name);
            const bool writable =
                section == ".bss" || section == ".data" || section.rfind(".bss.", 0) == 0 ||
                section.rfind(".data.rel.local", 0) == 0 ||
                (section.rfind(".data.", 0) == 0 && section.rfind(".data.rel.ro", 0) != 0);
            // Names starting with "__" belong to the compiler and its
            // sanitizers (their source locations and counters), never to us.
            if (!writable || name.find("DW.ref.") != std::string::npos ||
                name.rfind("guard variable", 0) == 0 || name.rfind(".hidden", 0) == 0 ||
                name.rfind("__", 0) == 0 || name.rfind(".L", 0) == 0)
                continue;
            found.insert(base + " " + name);
        }
        EXPECT_EQ(pclose(p), 0) << command;
    }
    return found;
}

// Each with the reason it is where it is.
const std::map<std::string, std::string> ALLOWED = {
    // One state object per module.
    {"libqv_console.a CONSOLE_STATE()::state", "the console"},
    {"libqv_terminal.a qv::(anonymous namespace)::TTY", "the tty"},
    {"libqv_platform.a platform_internal::NAMES_STATE", "the resolution of names"},
    {"libqv_kbd_str_file.a FILE_IO_STATE", "the file helpers and their streams"},
    {"libqv_kbd_str_file.a FILE_NAMES_STATE", "the file-name lists"},
    {"libqv_kbd_str_file.a STRINGS_STATE", "the string helpers"},
    {"libqv_text_box.a text_box_internal::TEXT_BOX", "the toolkit"},
    {"libqv_app_base.a APP_BASE_STATE", "the message buffer"},
    {"libqv_setcolor.a SETCOLOR_STATE", "the colour scheme"},
    {"libqv_app.a STARTUP_STATE", "the options of the run"},
    // Read by a signal handler.
    {"libqv_console.a (anonymous namespace)::g_signal_cleanup", "atomic"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_active", "atomic"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_resized", "atomic"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_stop", "atomic"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_continued", "atomic"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_leave_len", "atomic"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_pipe", "atomics"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_leave", "written while g_active is clear"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_saved_termios", "written before the handlers"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_old_actions", "written before the handlers"},
    {"libqv_platform.a (anonymous namespace)::slots", "the registry the handler rolls back"},
    {"libqv_platform.a (anonymous namespace)::used", "the registry the handler rolls back"},
    {"libqv_platform.a (anonymous namespace)::current", "the table of calls the handler uses"},
    // The terminal backend and its capabilities, to be gathered with the
    // screen writer's own rework.
    {"libqv_terminal.a qv::(anonymous namespace)::backend()::instance", "the terminal backend"},
    {"libqv_terminal.a qv::(anonymous namespace)::g_loaded", "the terminal's capabilities"},
};

TEST(ModuleState, EveryWritableObjectIsAModulesStateOrReadByASignalHandler)
{
    const std::set<std::string> found = writable_objects();
    ASSERT_FALSE(found.empty());
    for (const std::string& object : found)
        EXPECT_TRUE(ALLOWED.count(object)) << "outside its module's state object: " << object;
}

} // namespace
