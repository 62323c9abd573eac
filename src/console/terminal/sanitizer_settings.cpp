// Settings for the leak checker of sanitizer builds. The sanitizer looks them
// up by name only, so the backend calls terminal_sanitizer_settings to have
// this file linked in from the library.
#include "console/terminal/terminal_private.h"

namespace qv {

void terminal_sanitizer_settings() {}

} // namespace qv

#if defined(__SANITIZE_ADDRESS__)
#define QV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_LEAK_CHECKED 1
#endif
#endif
#ifdef QV_LEAK_CHECKED
// curses keeps a block of its colour-pair index (a tsearch tree) after
// delscreen(); it is the library's, not ours, so the leak checker is told to
// let it be. Without frame pointers in the C library the stack ends at
// tsearch, hence that name too (nothing of ours uses tsearch).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libncursesw.so\nleak:libtinfo.so\nleak:tsearch\n";
}
// The list of suppressions used would otherwise be printed into the
// terminal at every exit, over the cleared screen.
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
#endif
