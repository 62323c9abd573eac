// The toolkit's state; its fresh value is the start state: colour roles unset
// at their defaults with no warning shown, all three stacks empty, and no help
// page set. Test support resets it (text_box_reset).

#include "text_box/text_box_internal.h"

namespace qv {

text_box_internal::TextBoxState text_box_internal::TEXT_BOX;

} // namespace qv
