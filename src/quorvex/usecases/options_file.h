// Reading an options file: the six words of the option set, as the editor
// reads OPTIONS.DEF at start-up.
#pragma once

#include "quorvex/model/configuration.h"
#include "quorvex/usecases/file_result.h"

namespace qv {

// Reads up to the first 12 bytes of `name` over the words of options: a
// shorter file replaces only the words it holds, a longer one gives its first
// 12 bytes. After a failure options is as it was.
FileResult read_options_file(const char* name, OptionSet& options);

} // namespace qv
