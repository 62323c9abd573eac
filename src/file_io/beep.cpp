// Beeps: the console bell, sounded by the line editor when its field is full,
// and a fixed tone on the speaker.
#include "file_io/beep.h"

#include "console/console.h"

namespace qv {

void BEEP()
{
    // The bell character rings and moves no cursor; nothing visible is written.
    PUTCH(7);
}

void BEEP2()
{
    SOUND(500);
    DELAY(250);
    NOSOUND();
}

} // namespace qv
