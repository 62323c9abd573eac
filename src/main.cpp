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
    // A signal that ends the program during a save rolls the save back (the
    // file layer puts that on the cleanup chain when a save starts), in the
    // editor before the terminal is given back (the terminal's part of the
    // chain), so that every file is as before or wholly new.
    if (argc > 1) {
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
