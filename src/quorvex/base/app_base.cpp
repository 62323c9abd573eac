#include "quorvex/base/app_base.h"

#include <cstdio>

#include "strings/str_helpers.h"
#include "text_box/text_box.h"

AppBaseState APP_BASE_STATE;
constinit char (&JUNK_STRING)[JUNK_STRING_SIZE] = APP_BASE_STATE.JUNK_STRING;

void PRINT_TITLE()
{
    char title[64];
    std::snprintf(title, sizeof title, TITLE_FORMAT, QUORVEX_VERSION);
    RESTORE_TITLE_COLORS();
    CENTER_STRING(title);
    RESTORE_TEXT_COLORS();
}
