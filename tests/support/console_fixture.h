// Test fixtures: the in-memory console with scripted keys, and a fresh
// temporary current directory.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scan_codes.h"
#include "support/memory_backend.h"

namespace qv {

// The screens a fixture kept, one after the other, each followed by a
// "----" line: what a failing test prints to show where it went.
inline std::string join_screens(const std::vector<std::string>& screens)
{
    std::string out;
    for (const std::string& s : screens)
        out += s + "----\n";
    return out;
}

// Each test starts with a reset console (whole-screen window, attribute 7,
// blank grid), the toolkit in its start state and the colour roles set to the
// built-in defaults (so no "has not been called" warning appears unless a test
// resets them again with text_box_reset()).
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Set the four colour roles to the defaults (7/0, 15/0, 3/0, 0/15).
    static void set_default_colors();

    MemoryBackend con;
};

// Creates a fresh empty directory, makes it the current directory, and on
// destruction goes back and removes it with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Helpers for fixtures.
    void write_file(const std::string& name, const std::string& bytes) const;
    void write_file(const std::string& name, size_t size, char fill = 0) const;
    std::string read_file(const std::string& name) const; // whole file
    bool exists(const std::string& name) const;
    // Every entry of the directory: a file's name with its bytes, a folder's
    // with "<folder>".
    std::map<std::string, std::string> snapshot() const;
    // The names of its entries, in byte order.
    std::vector<std::string> names() const;

private:
    std::string path_;
    std::string previous_;
};

// The content of a file of one of the program's own kinds that is found in
// another letter case only when it is 4096 bytes long (a .CFG, .BAK, .PR1 or
// .PR2): the text, padded with dots to 4096 bytes.
inline std::string table_file(const std::string& text)
{
    std::string bytes = text;
    bytes.resize(4096, '.');
    return bytes;
}

// Fixture combining both.
class ConsoleDirTest : public ConsoleTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<TempDir> dir;
};

} // namespace qv
