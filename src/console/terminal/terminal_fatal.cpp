/*
 * Routes the terminal backend's fatal messages into console_fatal, its second argument fixed at
 * false.
 */
#include "console/console.h"
#include "console/terminal/terminal_private.h"

namespace qv {

void terminal_fatal(const char* message)
{
    console_fatal(message, false);
}

} // namespace qv
