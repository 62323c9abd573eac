// quorvex: with no arguments the full-screen editor in the current directory;
// with arguments the command-line tools.
#include <cstdio>
#include <string>

#include "console/terminal/terminal.h"
#include "quorvex/cli/cli.h"
#include "quorvex/startup.h"

int main(int argc, char** argv)
{
    if (argc > 1)
        return CLI_MAIN(argc, argv);
    std::string error;
    if (!TERMINAL_START(&error)) {
        std::fprintf(stderr, "quorvex: %s\n", error.c_str());
        return 1;
    }
    MAIN();
    TERMINAL_STOP();
    return 0;
}
