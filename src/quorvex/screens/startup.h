// Program start-up and the opening screen.
#pragma once

namespace qv {

int MAIN();
void OPENING_SCREEN();
void READ_OPTIONS_FROM_DISK();

} // namespace qv
