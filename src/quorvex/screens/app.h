// Shared pieces of the application's screens: the title and the message
// buffer (shared with the colour setup), and the size of a configuration name.
#pragma once

#include <cstddef>

#include "quorvex/base/app_base.h"

namespace qv {

// The current configuration name: at most 14 characters and a NUL.
constexpr size_t NAME_SIZE = 15;

} // namespace qv
