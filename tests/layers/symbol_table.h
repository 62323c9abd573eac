// The symbol tables of the layer libraries (objdump -t -C), for the tests that
// check what the libraries define: which objects sit in writable memory, and
// whose names the functions and variables carry.
#pragma once

#include <string>
#include <vector>

struct LayerSymbol {
    std::string library; // file name of the library, "libqv_console.a"
    std::string source;  // the source file it was compiled from, "console.cpp"
    std::string section; // ".text", ".bss", ".data.rel.ro.local", ..., "*UND*" for a reference
    bool function = false;
    bool object = false;
    std::string name; // demangled, "qv::GOTOXY(int, int)"
};

// Every symbol a static library defines, and with with_undefined also those
// it refers to without defining them (section "*UND*").
std::vector<LayerSymbol> archive_symbols(const std::string& lib, bool with_undefined);

// Every symbol the layer libraries define (undefined references left out).
std::vector<LayerSymbol> layer_symbols();

// Objects the program can change: .bss and .data, not the read-only
// relocated data.
bool writable_section(const std::string& section);
