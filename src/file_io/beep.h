// Beeps: the console bell, and a fixed tone.
#pragma once

namespace qv {

void BEEP();
void BEEP2();

} // namespace qv
