// What both fuzz targets share: a fresh sandbox directory per run, the
// in-memory console with an end-of-script that unwinds out of the program,
// the module resets between runs, and the report of a finding.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/memory_backend.h"

using namespace qv;

namespace qvfuzz {

struct SeedFile {
    enum Kind { file, read_only, fifo, symlink };
    std::string name;  // may name a file inside a seeded subdirectory ("SUB/A.CFG")
    std::string bytes; // the content; for a symlink, its target
    Kind kind = file;
};

// The console of the run. Before each burst is handed to the program the
// inspector (if any) sees the screen the user would see at that moment.
MemoryBackend& console();
void set_burst_inspector(std::function<void()> inspector);

// Creates the sandbox (a fresh directory seeded with the files and the
// subdirectories named), makes it the current directory and installs the
// console with module state reset.
void begin_run(const std::vector<SeedFile>& files, const std::vector<std::string>& dirs);
// Runs MAIN until it returns (true) or the key script is used up (false).
bool run_main();
// Resets the modules, goes back to the original directory and removes the
// sandbox.
void end_run();

// The sandbox of the current run (absolute path).
const std::string& sandbox();
// Every regular file below the sandbox, by path relative to it.
struct DiskFile {
    std::string path;
    std::string bytes;
};
std::vector<DiskFile> sandbox_files();
// The content of one regular file below the sandbox; false when there is none.
bool read_sandbox_file(const std::string& path, std::string* bytes);

// Reports a finding and aborts (libFuzzer records the input).
[[noreturn]] void finding(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A 4096-byte image of 2048 little-endian codes.
std::string config_bytes(const std::vector<int16_t>& codes);
int16_t code_at(const std::string& bytes, size_t index);

} // namespace qvfuzz
