/*
 * Captures the screen and toolkit state in one value and puts the differences between two such
 * values into words. A caller takes one snapshot before an operation and one after it; the
 * comparison builds its text through add(), and an empty result means that nothing compared has
 * changed.
 */
#include "support/toolkit_state.h"

#include <cstdarg>
#include <cstdio>

#include "text_box/text_box.h"

namespace qv {

namespace {

void add(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void add(std::string& out, const char* format, ...)
{
    // A phrase longer than 159 characters is cut, as vsnprintf keeps room for the closing zero.
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!out.empty())
        out += "; ";
    out += text;
}

} // namespace

ToolkitState toolkit_state()
{
    ToolkitState s{};
    s.grid = console_grid();
    GETTEXTINFO(&s.info);
    s.x = WHEREX();
    s.y = WHEREY();
    s.text_depth = text_stack_depth();
    s.cursor_depth = cursor_stack_depth();
    s.window_depth = window_stack_depth();
    return s;
}

std::string toolkit_state_differences(const ToolkitState& before, const ToolkitState& after,
                                      ToolkitStateParts parts)
{
    std::string out;
    if (parts.cells) {
        int differences = 0;
        // Both grids must have the same size, since the index runs over before alone. Index 85 is
        // reported as cell (6, 2): 85 % 80 + 1 and 85 / 80 + 1.
        for (size_t i = 0; i < before.grid.size(); ++i) {
            if (before.grid[i] == after.grid[i])
                continue;
            // Counting goes on past the fifth cell: with 7 changes, five are named and the total
            // of 7 follows.
            if (++differences <= 5)
                add(out, "cell (%zu, %zu) holds %d/%02X, was %d/%02X", i % 80 + 1, i / 80 + 1,
                    after.grid[i].ch, after.grid[i].attr, before.grid[i].ch, before.grid[i].attr);
        }
        if (differences > 5)
            add(out, "%d cells changed", differences);
    }
    const TextInfo& b = before.info;
    const TextInfo& a = after.info;
    if (a.winleft != b.winleft || a.wintop != b.wintop || a.winright != b.winright ||
        a.winbottom != b.winbottom)
        add(out, "window %d,%d-%d,%d, was %d,%d-%d,%d", a.winleft, a.wintop, a.winright,
            a.winbottom, b.winleft, b.wintop, b.winright, b.winbottom);
    // The cursor inside TextInfo is compared too, but the phrase prints WHEREX and WHEREY.
    if (after.x != before.x || after.y != before.y || a.curx != b.curx || a.cury != b.cury)
        add(out, "cursor %d,%d, was %d,%d", after.x, after.y, before.x, before.y);
    if (parts.attribute && a.attribute != b.attribute)
        add(out, "attribute %02X, was %02X", a.attribute, b.attribute);
    if (parts.depths &&
        (after.text_depth != before.text_depth || after.cursor_depth != before.cursor_depth ||
         after.window_depth != before.window_depth))
        add(out, "stacks text %d, cursor %d, window %d, were %d, %d, %d", after.text_depth,
            after.cursor_depth, after.window_depth, before.text_depth, before.cursor_depth,
            before.window_depth);
    return out;
}

} // namespace qv
