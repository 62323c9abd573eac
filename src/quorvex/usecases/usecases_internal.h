// What the use cases that read a file share.
#pragma once

#include "quorvex/usecases/file_result.h"

namespace qv {

namespace usecases_internal {

// Turns `name` into the entry it means (result->name, as on disk) and opens
// it for reading. Returns the handle, or -1 with result->failure and
// result->error saying why (missing, or there but not openable).
int open_for_reading(const char* name, FileResult* result);

} // namespace usecases_internal

} // namespace qv
