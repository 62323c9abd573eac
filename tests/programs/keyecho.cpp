// keyecho: a small program on the console and its terminal backend. It shows
// each key it receives and writes it to a report file, one line per key
// ("key 27", "ext 72"), and each mouse event ("mouse click 10 5", "mouse
// double 10 5", "mouse repeat 10 5" for the second press of a double click
// read apart from its first, "mouse up 3 4", "mouse down 3 4", at the grid's
// cell), so
// that a test driving it through a pseudo-terminal can see what was decoded.
//   q  ends normally        f  ends through the console's fatal exit
//   c  crashes (SIGSEGV)    b  a 250 ms tone (SOUND, DELAY, NOSOUND)
//   w  ends slowly: 300 ms pass between the key and the terminal's restore
// A signal that ends it writes "<cleanup>" to the terminal from the console's
// signal cleanup, which runs before the terminal is given back; with
// KEYECHO_QUIET_CLEANUP set the cleanup writes nothing, as the editor's does
// not (so that only the restore itself writes to the terminal).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cleanup/cleanup_chain.h"
#include "console/console.h"
#include "console/terminal/terminal.h"

using namespace qv;

namespace {

void cleanup_on_signal()
{
    const char text[] = "<cleanup>";
    const ssize_t ignored = write(1, text, sizeof text - 1);
    (void)ignored;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: keyecho REPORT_FILE\n");
        return 2;
    }
    std::string error;
    if (!terminal_start(&error)) {
        std::fprintf(stderr, "keyecho: %s\n", error.c_str());
        return 1;
    }
    if (!std::getenv("KEYECHO_QUIET_CLEANUP"))
        cleanup_chain_add(cleanup_on_signal, CleanupOrder::first);
    std::FILE* report = std::fopen(argv[1], "w");
    if (!report) {
        terminal_stop();
        std::fprintf(stderr, "keyecho: cannot write %s\n", argv[1]);
        return 1;
    }
    TEXTATTR(0x1E);
    CLRSCR();
    CPUTS("\xC9\xCD\xCD\xBB keyecho: press keys, q ends \xB3");
    GOTOXY(1, 2);
    TEXTATTR(0x70);
    CPUTS(" black on grey ");
    TEXTATTR(0x07);
    WINDOW(1, 3, 80, 25);
    std::fputs("ready\n", report);
    std::fflush(report);
    for (;;) {
        // Wait as the program's key loops do: poll, and sleep after each
        // empty poll.
        while (!input_hit())
            wait_for_key();
        MouseEvent mouse;
        if (get_mouse(&mouse)) {
            static const char* const names[] = {"click", "up", "down"};
            const char* name = mouse.clicks != 2 ? names[static_cast<int>(mouse.action)]
                               : mouse.repeat    ? "repeat"
                                                 : "double";
            std::fprintf(report, "mouse %s %d %d\n", name, mouse.x, mouse.y);
            CPRINTF("mouse %s %d %d\r\n", name, mouse.x, mouse.y);
            std::fflush(report);
            continue;
        }
        if (!KBHIT())
            continue; // an Esc that was still deciding, gone
        const int c = GETCH();
        if (c == 0) {
            const int scan = GETCH();
            std::fprintf(report, "ext %d\n", scan);
            CPRINTF("ext %d\r\n", scan);
        } else {
            std::fprintf(report, "key %d\n", c);
            CPRINTF("key %d\r\n", c);
        }
        std::fflush(report);
        if (c == 'q')
            break;
        if (c == 'w') {
            DELAY(300);
            break;
        }
        if (c == 'f')
            console_fatal("keyecho: fatal end", false);
        if (c == 'c')
            std::raise(SIGSEGV);
        if (c == 'b') {
            SOUND(500);
            DELAY(250);
            NOSOUND();
            std::fputs("tone done\n", report);
            std::fflush(report);
        }
    }
    std::fclose(report);
    terminal_stop();
    return 0;
}
