#include "quorvex/cli/cli_internal.h"
int CLI_REPORT(int, char**)
{
    return CLI_FAILED;
}
