/*
 * Sets up and takes down what a console test runs in: the in-memory console, the toolkit's colours
 * and, for ConsoleDirTest, a throwaway current directory. ConsoleDirTest builds on ConsoleTest and
 * takes things down in the reverse order of setting them up. TempDir changes the current directory
 * of the whole process, so two of them may overlap only if they are nested.
 */
#include "support/console_fixture.h"
#include "support/program_state.h"

#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "text_box/text_box.h"

namespace qv {

void ConsoleTest::set_default_colors()
{
    SET_TEXT_COLORS(7, 0);
    SET_TITLE_COLORS(15, 0);
    SET_BOX_COLORS(3, 0);
    SET_HIGHLIGHT_COLORS(0, 15);
    RESTORE_TEXT_COLORS();
}

// The colours are set after text_box_reset(), since that reset puts the roles back to their
// uncalled state.
void ConsoleTest::SetUp()
{
    con.install();
    text_box_reset();
    set_default_colors();
    console_reset();
}

void ConsoleTest::TearDown()
{
    text_box_reset();
    con.uninstall();
}

TempDir::TempDir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "quorvex-test-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
    // buffer.
    char* made = mkdtemp(templ.data());
    if (!made) {
        ADD_FAILURE() << "mkdtemp failed";
        // ADD_FAILURE only records the failure; going on would let the test write into the
        // caller's directory.
        std::abort();
    }
    path_ = made;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Leave the directory before removing it. The error_code forms keep the destructor from
    // throwing.
    std::filesystem::current_path(previous_, ec);
    // Give write permission back so that read-only fixtures can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write_file(const std::string& name, const std::string& bytes) const
{
    std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::write_file(const std::string& name, size_t size, char fill) const
{
    write_file(name, std::string(size, fill));
}

std::string TempDir::read_file(const std::string& name) const
{
    // A file that cannot be opened reads as an empty string, so use exists() to tell the two
    // apart.
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::exists(const std::string& name) const
{
    return std::filesystem::exists(path_ + "/" + name);
}

void ConsoleDirTest::SetUp()
{
    ConsoleTest::SetUp();
    dir = std::make_unique<TempDir>();
}

void ConsoleDirTest::TearDown()
{
    dir.reset();
    ConsoleTest::TearDown();
}

std::map<std::string, std::string> TempDir::snapshot() const
{
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
        const std::string name = e.path().filename().string();
        // Folders are not entered; only their presence shows.
        out[name] = e.is_directory() ? "<folder>" : read_file(name);
    }
    return out;
}

std::vector<std::string> TempDir::names() const
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_))
        out.push_back(e.path().filename().string());
    // The directory iterator gives no fixed order, so sort before a test compares.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace qv
