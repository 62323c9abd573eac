// Beeps: the console bell, and a fixed tone.
#pragma once

void BEEP();
void BEEP2();
