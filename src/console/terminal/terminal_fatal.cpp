#include "console/console.h"
#include "console/terminal/terminal_private.h"

void TERMINAL_FATAL(const char* message)
{
    CONSOLE_FATAL(message, false);
}
