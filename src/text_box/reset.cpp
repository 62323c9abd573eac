// The toolkit's state and its reset to the start state: colour roles unset at
// their defaults with no warning shown, all three stacks empty with every
// saved block released, and no help page set.

#include "text_box/text_box.h"
#include "text_box/text_box_internal.h"

namespace qv {

text_box_internal::TextBoxState text_box_internal::TEXT_BOX;

void text_box_reset()
{
    text_box_internal::TEXT_BOX = text_box_internal::TextBoxState{};
}

} // namespace qv
