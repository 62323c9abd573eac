// The program's version, shown in every screen title and by --version.
#pragma once

namespace qv {

constexpr const char* QUORVEX_VERSION = "1.10";

} // namespace qv
