// quorvex: with no arguments the full-screen editor in the current directory;
// with arguments the command-line tools.
#include <csignal>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/terminal/terminal.h"
#include "platform/dos_files.h"
#include "quorvex/cli/cli.h"
#include "quorvex/screens/startup.h"

using namespace qv;

int main(int argc, char** argv)
{
    // A file size limit must make a write fail, not end the program: the save
    // then reports its error and keeps the previous file, and no temporary
    // file is left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    // A signal that ends the program during a save rolls the save back (its
    // hidden files removed, an old file kept aside put back), in the editor
    // before the terminal is given back, so that every file is as before or
    // wholly new. The tools have the same handlers, without a terminal.
    console_set_signal_cleanup(remove_pending_temp_file);
    if (argc > 1) {
        terminal_catch_fatal_signals();
        // One run of a tool is one operation on its folder: the names it
        // looks up cost one pass over the folder, however many steps use them.
        NameScope scope;
        return cli_main(argc, argv);
    }
    std::string error;
    if (!terminal_start(&error)) {
        std::fprintf(stderr, "quorvex: %s\n", error.c_str());
        return 1;
    }
    MAIN();
    terminal_stop();
    return 0;
}
