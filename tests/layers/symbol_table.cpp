#include "symbol_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

std::vector<LayerSymbol> archive_symbols(const std::string& lib, bool with_undefined)
{
    std::vector<LayerSymbol> found;
    const std::string command = "objdump -t -C '" + lib + "'";
    FILE* p = popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr) << command;
    if (!p)
        return found;
    const std::string base = lib.substr(lib.rfind('/') + 1);
    std::string source;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        // Each member of the archive starts with "<source>.o:     file format ...".
        const size_t member_end = text.find(".o:");
        if (member_end != std::string::npos && text.find("file format") != std::string::npos) {
            source = text.substr(0, member_end);
            continue;
        }
        // "<address> <flags, 7 columns> <section>\t<size> <name>"
        if (text.size() < 26 || text.find('\t') == std::string::npos)
            continue;
        const std::string flags = text.substr(17, 7);
        std::istringstream rest(text.substr(25));
        LayerSymbol s;
        std::string size;
        rest >> s.section >> size;
        if (s.section == "*ABS*" || (s.section == "*UND*" && !with_undefined))
            continue;
        std::getline(rest >> std::ws, s.name);
        s.library = base;
        s.source = source;
        s.function = flags.back() == 'F';
        s.object = flags.back() == 'O';
        found.push_back(s);
    }
    EXPECT_EQ(pclose(p), 0) << command;
    return found;
}

std::vector<LayerSymbol> layer_symbols()
{
    std::vector<LayerSymbol> found;
    std::stringstream libs(QV_LAYER_LIBS);
    std::string lib;
    while (std::getline(libs, lib, ':')) {
        const std::vector<LayerSymbol> in_lib = archive_symbols(lib, false);
        found.insert(found.end(), in_lib.begin(), in_lib.end());
    }
    return found;
}

bool writable_section(const std::string& section)
{
    return section == ".bss" || section == ".data" || section.rfind(".bss.", 0) == 0 ||
           section.rfind(".data.rel.local", 0) == 0 ||
           (section.rfind(".data.", 0) == 0 && section.rfind(".data.rel.ro", 0) != 0);
}
