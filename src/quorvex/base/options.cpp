#include "quorvex/base/options.h"

namespace qv {

OptionSet OPTIONS{};

} // namespace qv
