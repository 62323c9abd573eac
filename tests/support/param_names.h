// Names for parameterised tests: GoogleTest names may hold only letters,
// digits and underscores, and a name made of the parameter's text is far
// easier to find again than an index.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qv {

// Letters and digits stay; a run of anything else becomes one underscore,
// except bytes beyond ASCII, which show as x and two hex digits ("CAFxC3x89").
inline std::string test_name_of(std::string_view text)
{
    std::string name;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            name += ch;
        } else if (c >= 0x80) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "x%02X", c);
            name += hex;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "empty" : name;
}

} // namespace qv
