/*
 * Turns the symbol tables of static libraries into LayerSymbol records for the layer tests.
 * layer_symbols splits QV_LAYER_LIBS and gathers what archive_symbols parses out of objdump's text
 * for each library, undefined symbols left out. Nothing is cached, so each call runs objdump
 * again.
 */
#include "symbol_table.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

// A global that clang's optimiser has split or shrunk keeps its mangled name
// with a suffix ("_ZN2qv12_GLOBAL__N_15stateE.0"), which objdump leaves
// mangled: the suffix goes and the rest is demangled.
std::string demangled(const std::string& name)
{
    // Only a purely numeric suffix counts: "_ZN2qv12_GLOBAL__N_15stateE.0" is cut at its last dot
    // and gives "qv::(anonymous namespace)::state", while other names come back unchanged.
    const size_t dot = name.rfind('.');
    if (name.rfind("_Z", 0) != 0 || dot == std::string::npos || dot + 1 == name.size() ||
        name.find_first_not_of("0123456789", dot + 1) != std::string::npos)
        return name;
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, so it must be released with free, not delete.
    const std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name.substr(0, dot).c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && plain ? std::string(plain.get()) : name;
}

} // namespace

std::vector<LayerSymbol> archive_symbols(const std::string& lib, bool with_undefined)
{
    std::vector<LayerSymbol> found;
    const std::string command = "objdump -t -C '" + lib + "'";
    FILE* p = popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr) << command;
    if (!p)
        return found;
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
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
            // Holds for every symbol line until the next member header.
            source = text.substr(0, member_end);
            continue;
        }
        // "<address> <flags, 7 columns> <section>\t<size> <name>"
        if (text.size() < 26 || text.find('\t') == std::string::npos)
            continue;
        // With a 16-digit address and a space, the flags fill columns 17 to 23 and the section
        // starts at 25; the length check above keeps both substr calls in range.
        const std::string flags = text.substr(17, 7);
        std::istringstream rest(text.substr(25));
        LayerSymbol s;
        std::string size;
        rest >> s.section >> size;
        if (s.section == "*ABS*" || (s.section == "*UND*" && !with_undefined))
            continue;
        // Takes the rest of the line, because demangled names contain spaces, as in "GOTOXY(int,
        // int)".
        std::getline(rest >> std::ws, s.name);
        s.name = demangled(s.name);
        s.library = base;
        s.source = source;
        s.function = flags.back() == 'F';
        s.object = flags.back() == 'O';
        found.push_back(s);
    }
    // popen succeeds once the shell starts, so a missing or failing objdump shows only in this
    // exit status.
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
    // .data.rel.ro is excluded because the loader makes it read-only after relocation.
    return section == ".bss" || section == ".data" || section.rfind(".bss.", 0) == 0 ||
           section.rfind(".data.rel.local", 0) == 0 ||
           (section.rfind(".data.", 0) == 0 && section.rfind(".data.rel.ro", 0) != 0);
}
