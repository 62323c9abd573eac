// The command-line tools beside the editor (compile, decode, dump, diff, help,
// version). Used when quorvex is started with arguments.
#pragma once

// Returns the process exit status.
int CLI_MAIN(int argc, char** argv);
