// Brings the whole toolkit back to its start state: colour roles unset at
// their defaults with no warning shown, and all three stacks empty with every
// saved block released, and no help page set.

#include "text_box/text_box.h"
#include "text_box/text_box_internal.h"

void TEXT_BOX_RESET()
{
    text_box_internal::reset_colors();
    text_box_internal::reset_save_stack();
    text_box_internal::reset_window_stacks();
    text_box_internal::reset_list_help();
}
