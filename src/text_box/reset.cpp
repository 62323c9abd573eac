// The whole toolkit back to its start state, one module after the other.

#include "text_box/text_box.h"
#include "text_box/text_box_internal.h"

namespace qv {

void text_box_reset()
{
    text_box_internal::colors_reset();
    text_box_internal::save_stack_reset();
    text_box_internal::window_stack_reset();
    text_box_internal::help_pages_reset();
}

} // namespace qv
