// The command-line tools beside the editor (compile, decode, dump, diff, help,
// version). Used when quorvex is started with arguments.
#pragma once

namespace qv {

// Returns the process exit status.
int cli_main(int argc, char** argv);

} // namespace qv
