// The tests mirror the sources: the tests of src/<folder>/<module>.cpp are
// found in tests/<folder>/, in <module>_test.cpp or <module>_<aspect>_test.cpp.
// Folders that test the program as a whole (e2e, hostile, layers) and the
// helpers (support, programs) stand beside that tree.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Matched only against folders directly below tests/, so a folder named support deeper in the tree
// is still checked.
const std::set<std::string> WHOLE_PROGRAM = {"e2e", "hostile", "layers", "support", "programs"};

// A test file's problem, or "" when it sits where its module says.
std::string misplaced(const fs::path& tests, const fs::path& src, const fs::path& file)
{
    const fs::path rel = fs::relative(file, tests);
    const std::string stem = file.stem().string();
    const fs::path folder = rel.parent_path();
    // At least six characters means something must stand before "_test". The size test comes first
    // because size() - 5 would wrap around on a shorter stem.
    if (stem.size() < 6 || stem.compare(stem.size() - 5, 5, "_test") != 0)
        return rel.string() + ": a test file's name ends in _test";
    // Must come before the loop, since directory_iterator throws on a folder that does not exist.
    // A file directly in tests/ has an empty folder and is looked up in src/ itself.
    if (!fs::is_directory(src / folder))
        return rel.string() + ": there is no folder src/" + folder.string();
    for (const auto& entry : fs::directory_iterator(src / folder)) {
        if (entry.path().extension() != ".cpp")
            continue;
        const std::string module = entry.path().stem().string();
        // The added underscore makes the module name end at a word boundary: a module "list" does
        // not claim "lists_test", while "line_editor" claims "line_editor_keys_test". The aspect
        // after it is not checked.
        if (stem.compare(0, module.size() + 1, module + "_") == 0)
            return "";
    }
    return rel.string() + ": no module of src/" + folder.string() + " is named by it";
}

std::vector<std::string> misplaced_tests(const fs::path& root)
{
    std::vector<std::string> problems;
    const fs::path tests = root / "tests";
    // The loop holds the iterator itself because depth() and disable_recursion_pending() belong to
    // it, not to the entry.
    for (auto it = fs::recursive_directory_iterator(tests);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = fs::relative(it->path(), tests);
        if (it->is_directory() && it.depth() == 0 && WHOLE_PROGRAM.count(rel.string())) {
            // Takes effect at the next ++it, which then steps past the folder instead of into it.
            it.disable_recursion_pending();
            continue;
        }
        // Other files, such as headers, may have any name and place.
        if (it->is_regular_file() && it->path().extension() == ".cpp") {
            const std::string problem = misplaced(tests, root / "src", it->path());
            if (!problem.empty())
                problems.push_back(problem);
        }
    }
    return problems;
}

TEST(TestsMirrorSources, EveryTestFileIsNamedAfterAModuleOfTheSameFolderOfSrc)
{
    for (const std::string& problem : misplaced_tests(QV_SOURCE_DIR))
        ADD_FAILURE() << problem;
}

// The check on a small tree of its own: it must see a misplaced file.
TEST(TestsMirrorSources, TheCheckNamesAMisplacedFile)
{
    const fs::path root = fs::temp_directory_path() / ("qv_mirror_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "src/strings");
    fs::create_directories(root / "tests/strings");
    fs::create_directories(root / "tests/lists");
    fs::create_directories(root / "tests/e2e");
    // Two well-placed tests, three misplaced files, and e2e/anything.cpp, which would break the
    // name rule if its folder were not skipped.
    for (const char* f : {"src/strings/line_editor.cpp", "tests/strings/line_editor_test.cpp",
                          "tests/strings/line_editor_keys_test.cpp",
                          "tests/strings/helpers_test.cpp", "tests/lists/lists_test.cpp",
                          "tests/e2e/anything.cpp", "tests/strings/line_editor_fixture.cpp"})
        std::ofstream(root / f) << "\n";
    std::vector<std::string> problems = misplaced_tests(root);
    // Directory iteration has no specified order, so both lists are compared sorted.
    std::sort(problems.begin(), problems.end());
    fs::remove_all(root);
    const std::vector<std::string> expected = {
        "lists/lists_test.cpp: there is no folder src/lists",
        "strings/helpers_test.cpp: no module of src/strings is named by it",
        "strings/line_editor_fixture.cpp: a test file's name ends in _test",
    };
    EXPECT_EQ(problems, expected);
}

} // namespace
