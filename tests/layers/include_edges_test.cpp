// The layers of the source tree: the developers' guide's table of the source
// layout (doc/DEVELOPING.md) says
// which folders each folder builds on, and every #include in src/ must follow
// it. The build enforces the same rule through the libraries' include roots;
// this check names the offending line and also covers what the build cannot
// see (a folder missing from the table, a row that names a layer above it).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct LayerRow {
    int layer = 0;
    std::vector<std::string> folders;   // "src/console", ...
    std::vector<std::string> builds_on; // folders of other rows
    int line = 0;                       // line of the guide
};

struct LayerTable {
    std::vector<LayerRow> rows;
    std::map<std::string, size_t> row_of; // folder -> index in rows
    std::vector<std::set<size_t>> reach;  // rows each row builds on, directly or not
};

std::vector<std::string> backticked(const std::string& cell)
{
    std::vector<std::string> out;
    size_t open = cell.find('`');
    while (open != std::string::npos) {
        const size_t close = cell.find('`', open + 1);
        if (close == std::string::npos)
            break;
        out.push_back(cell.substr(open + 1, close - open - 1));
        open = cell.find('`', close + 1);
    }
    return out;
}

std::vector<std::string> cells(const std::string& line)
{
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    std::getline(in, cell, '|'); // before the first bar
    while (std::getline(in, cell, '|'))
        out.push_back(cell);
    if (!out.empty() && out.back().find_first_not_of(" \t\r") == std::string::npos)
        out.pop_back(); // after the last bar
    return out;
}

// Reads the table "layer | folder | builds on | ..." of the section on the
// source layout.
LayerTable read_table(const fs::path& readme, std::vector<std::string>& problems)
{
    LayerTable table;
    std::ifstream in(readme);
    if (!in) {
        problems.push_back("cannot read " + readme.string());
        return table;
    }
    std::string line;
    int number = 0;
    bool in_section = false;
    bool in_table = false;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("## ", 0) == 0) {
            in_section = line == "## How the source is laid out";
            in_table = false;
            continue;
        }
        if (!in_section)
            continue;
        if (line.rfind("| layer | folder | builds on |", 0) == 0) {
            in_table = true;
            continue;
        }
        if (!in_table)
            continue;
        if (line.empty() || line[0] != '|') {
            in_table = false;
            continue;
        }
        if (line.rfind("|---", 0) == 0)
            continue;
        const std::vector<std::string> c = cells(line);
        const std::string where = readme.filename().string() + ":" + std::to_string(number);
        if (c.size() < 3) {
            problems.push_back(where +
                               ": a row of the layer table needs layer, folder and builds on");
            continue;
        }
        LayerRow row;
        row.line = number;
        char* end = nullptr;
        row.layer = static_cast<int>(std::strtol(c[0].c_str(), &end, 10));
        if (end == c[0].c_str() || row.layer <= 0)
            problems.push_back(where + ": layer \"" + c[0] + "\" is not a number");
        row.folders = backticked(c[1]);
        row.builds_on = backticked(c[2]);
        if (row.folders.empty())
            problems.push_back(where + ": the row names no folder");
        for (const std::string& f : row.folders) {
            if (table.row_of.count(f))
                problems.push_back(where + ": `" + f + "` is listed twice");
            table.row_of[f] = table.rows.size();
        }
        table.rows.push_back(row);
    }
    if (table.rows.empty()) {
        problems.push_back(readme.filename().string() +
                           ": no table \"| layer | folder | builds on |\" in the section "
                           "\"## How the source is laid out\"");
        return table;
    }

    // Every row builds on rows that exist, in its own layer or below.
    for (const LayerRow& row : table.rows) {
        for (const std::string& f : row.builds_on) {
            const std::string where = "doc/DEVELOPING.md:" + std::to_string(row.line);
            auto it = table.row_of.find(f);
            if (it == table.row_of.end())
                problems.push_back(where + ": builds on `" + f +
                                   "`, which the table does not list");
            else if (table.rows[it->second].layer > row.layer)
                problems.push_back(where + ": builds on `" + f + "` of layer " +
                                   std::to_string(table.rows[it->second].layer) +
                                   ", above its own layer " + std::to_string(row.layer));
        }
    }

    // What each row reaches through the rows it builds on.
    table.reach.resize(table.rows.size());
    for (size_t r = 0; r < table.rows.size(); ++r) {
        std::vector<size_t> todo{r};
        while (!todo.empty()) {
            const size_t at = todo.back();
            todo.pop_back();
            for (const std::string& f : table.rows[at].builds_on) {
                auto it = table.row_of.find(f);
                if (it != table.row_of.end() && table.reach[r].insert(it->second).second)
                    todo.push_back(it->second);
            }
        }
        if (table.reach[r].count(r))
            problems.push_back("doc/DEVELOPING.md:" + std::to_string(table.rows[r].line) +
                               ": the row builds on itself through a cycle");
    }
    return table;
}

// The name of an #include line and whether it is in quotes; false for any
// other line.
bool include_of(const std::string& line, std::string& name, bool& quoted)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return false;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '"' && line[at] != '<'))
        return false;
    quoted = line[at] == '"';
    const size_t end = line.find(quoted ? '"' : '>', at + 1);
    if (end == std::string::npos)
        return false;
    name = line.substr(at + 1, end - at - 1);
    return true;
}

std::string folder_of(const fs::path& relative_file)
{
    return relative_file.parent_path().generic_string();
}

std::string describe(const LayerTable& table, const std::string& folder)
{
    return "`" + folder + "` (layer " + std::to_string(table.rows[table.row_of.at(folder)].layer) +
           ")";
}

// One include between two folders of src/, and where it stands.
struct FolderEdge {
    std::string from, to, where;
};

// Is folder inside the folder tree of top (top itself or below it)?
bool within(const std::string& folder, const std::string& top)
{
    return folder == top || folder.rfind(top + "/", 0) == 0;
}

// Two folders of src/, neither inside the other, whose trees include from each
// other: the picture of the tree then has an arrow running both ways, even
// where the table allows each include (a folder inside another one's tree is
// placed below it).
std::vector<std::string> folder_cycles(const std::vector<FolderEdge>& edges)
{
    std::set<std::string> folders;
    for (const FolderEdge& e : edges)
        for (std::string f : {e.from, e.to})
            for (; f.find('/') != std::string::npos; f = f.substr(0, f.rfind('/')))
                folders.insert(f);
    const auto first_edge = [&edges](const std::string& from, const std::string& to) {
        for (const FolderEdge& e : edges)
            if (within(e.from, from) && within(e.to, to))
                return e.where;
        return std::string();
    };
    std::vector<std::string> problems;
    for (const std::string& a : folders)
        for (const std::string& b : folders) {
            if (!(a < b) || within(a, b) || within(b, a))
                continue;
            const std::string there = first_edge(a, b), back = first_edge(b, a);
            if (!there.empty() && !back.empty())
                problems.push_back("`" + a + "` and `" + b + "` include from each other: " + there +
                                   " and " + back);
        }
    return problems;
}

// Every problem of the tree below root: its guide's table, the folders of
// src/ missing from it, every include that the table does not allow, and
// folders that include from each other.
std::vector<std::string> check_tree(const fs::path& root)
{
    std::vector<std::string> problems;
    const LayerTable table = read_table(root / "doc/DEVELOPING.md", problems);
    if (table.rows.empty())
        return problems;

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
            files.push_back(fs::relative(entry.path(), root));
    }
    std::sort(files.begin(), files.end());

    std::set<std::string> unlisted;
    std::vector<FolderEdge> edges;
    for (const fs::path& file : files) {
        const std::string folder = folder_of(file);
        auto own = table.row_of.find(folder);
        if (own == table.row_of.end()) {
            if (unlisted.insert(folder).second)
                problems.push_back("`" + folder + "` (" + file.generic_string() +
                                   ") is not in the guide's layer table");
            continue;
        }
        std::ifstream in(root / file);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            const std::string where = file.generic_string() + ":" + std::to_string(number);
            std::string name;
            bool quoted_form = false;
            if (!include_of(line, name, quoted_form))
                continue;
            const bool curses = name == "curses.h" || name == "ncurses.h" ||
                                name.rfind("ncurses", 0) == 0 || name == "term.h";
            if (curses) {
                if (folder != "src/console/terminal" || file.extension() != ".cpp")
                    problems.push_back(where + ": <" + name +
                                       "> belongs only in the terminal backend's sources");
                continue;
            }
            // A quoted name is looked up beside the including file first, then
            // in src/; an angled one names a project file only when src/ has it.
            fs::path target;
            const fs::path beside = (root / file).parent_path() / name;
            const fs::path in_src = root / "src" / name;
            if (quoted_form && fs::is_regular_file(beside))
                target = beside;
            else if (fs::is_regular_file(in_src))
                target = in_src;
            else if (!quoted_form)
                continue; // a system header
            else {
                problems.push_back(where + ": \"" + name + "\" names no file of src/");
                continue;
            }
            const fs::path relative =
                fs::relative(fs::weakly_canonical(target), fs::canonical(root));
            const std::string to_folder = folder_of(relative);
            auto theirs = table.row_of.find(to_folder);
            if (relative.begin() == relative.end() || *relative.begin() != "src" ||
                theirs == table.row_of.end()) {
                problems.push_back(where + ": \"" + name +
                                   "\" is outside the layer table's folders");
                continue;
            }
            if (theirs->second == own->second || table.reach[own->second].count(theirs->second)) {
                // Allowed; a cycle of allowed includes is checked below (one
                // that is not allowed is reported here already).
                if (to_folder != folder)
                    edges.push_back({folder, to_folder, where});
                continue;
            }
            problems.push_back(where + ": includes \"" + name + "\" of " +
                               describe(table, to_folder) + ", which " + describe(table, folder) +
                               " does not build on");
        }
    }
    for (const std::string& cycle : folder_cycles(edges))
        problems.push_back(cycle);
    return problems;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

TEST(IncludeEdges, EveryIncludeOfSrcFollowsTheReadmesLayerTable)
{
    const std::vector<std::string> problems = check_tree(QV_SOURCE_DIR);
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

TEST(IncludeEdges, TheTableListsTheLayersInOrder)
{
    std::vector<std::string> problems;
    const LayerTable table = read_table(fs::path(QV_SOURCE_DIR) / "doc/DEVELOPING.md", problems);
    ASSERT_TRUE(problems.empty()) << joined(problems);
    ASSERT_FALSE(table.rows.empty());
    for (size_t i = 1; i < table.rows.size(); ++i)
        EXPECT_LE(table.rows[i - 1].layer, table.rows[i].layer)
            << "doc/DEVELOPING.md:" << table.rows[i].line;
    // The model needs only the standard library.
    const auto model = table.row_of.find("src/quorvex/model");
    ASSERT_NE(model, table.row_of.end());
    EXPECT_TRUE(table.rows[model->second].builds_on.empty());
}

// The layer libraries of CMakeLists.txt, qv_layer(name DIRS ... DEPS ...),
// as the folders of each and the folders each reaches through what it links.
struct BuildLayers {
    std::map<std::string, std::set<std::string>> folders; // by library
    std::map<std::string, std::set<std::string>> links;   // layer libraries linked
};

BuildLayers read_build_layers(const fs::path& cmake_lists)
{
    BuildLayers build;
    std::ifstream in(cmake_lists);
    std::string line;
    while (std::getline(in, line)) {
        // qv_layer(name DIRS ... DEPS ...) on one line.
        if (line.rfind("qv_layer(", 0) != 0 || line.find(')') == std::string::npos)
            continue;
        std::istringstream words(line.substr(9, line.find(')') - 9));
        std::string name;
        words >> name;
        std::string word;
        std::string section;
        build.folders[name];
        build.links[name];
        while (words >> word) {
            if (word == "DIRS" || word == "DEPS")
                section = word;
            else if (section == "DIRS")
                build.folders[name].insert("src/" + word);
            else if (section == "DEPS" && word.rfind("qv_", 0) == 0)
                build.links[name].insert(word);
        }
    }
    return build;
}

TEST(IncludeEdges, EachRowIsALayerLibraryLinkingWhatTheRowBuildsOn)
{
    std::vector<std::string> problems;
    const LayerTable table = read_table(fs::path(QV_SOURCE_DIR) / "doc/DEVELOPING.md", problems);
    ASSERT_TRUE(problems.empty()) << joined(problems);
    const BuildLayers build = read_build_layers(fs::path(QV_SOURCE_DIR) / "CMakeLists.txt");
    ASSERT_FALSE(build.folders.empty()) << "no qv_layer(...) in CMakeLists.txt";

    // The library of each row, found by its folders.
    std::map<size_t, std::string> library_of;
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const std::set<std::string> folders(table.rows[r].folders.begin(),
                                            table.rows[r].folders.end());
        for (const auto& [name, dirs] : build.folders)
            if (dirs == folders)
                library_of[r] = name;
    }
    std::map<std::string, size_t> row_of_library;
    for (const auto& [row, name] : library_of)
        row_of_library[name] = row;
    for (const auto& [name, dirs] : build.folders)
        EXPECT_TRUE(row_of_library.count(name)) << name << " has no row of its own in the table";

    for (size_t r = 0; r < table.rows.size(); ++r) {
        if (!library_of.count(r)) {
            // Only the program itself (src/main.cpp) is no layer library.
            EXPECT_EQ(table.rows[r].folders, std::vector<std::string>{"src"})
                << "doc/DEVELOPING.md:" << table.rows[r].line
                << ": no qv_layer library has these folders";
            continue;
        }
        // Everything the library reaches through its links, as rows.
        std::set<size_t> reached;
        std::vector<std::string> todo(build.links.at(library_of[r]).begin(),
                                      build.links.at(library_of[r]).end());
        while (!todo.empty()) {
            const std::string lib = todo.back();
            todo.pop_back();
            auto it = row_of_library.find(lib);
            ASSERT_NE(it, row_of_library.end()) << library_of[r] << " links " << lib;
            if (reached.insert(it->second).second)
                todo.insert(todo.end(), build.links.at(lib).begin(), build.links.at(lib).end());
        }
        EXPECT_EQ(reached, table.reach[r])
            << library_of[r] << " (doc/DEVELOPING.md:" << table.rows[r].line
            << ") links other layers than its row builds on";
    }
}

// The check itself, on a small tree of its own: one edge of each kind.
class IncludeCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '_');
        root =
            fs::temp_directory_path() / ("quorvex-layers-" + std::to_string(getpid()) + "-" + test);
        fs::remove_all(root);
        write("doc/DEVELOPING.md",
              "# Tree\n\n## How the source is laid out\n\n"
              "| layer | folder | builds on | what it holds |\n|---|---|---|---|\n"
              "| 1 | `src/low` | | the bottom |\n"
              "| 2 | `src/mid`, `src/side` | `src/low` | the middle |\n"
              "| 3 | `src/top` | `src/mid` | the top |\n"
              "| 3 | `src/beside` | `src/mid` | beside the top |\n\n## Tests\n");
        write("src/low/low.h", "#pragma once\n");
        write("src/mid/mid.h", "#pragma once\n#include \"low/low.h\"\n");
        write("src/side/side.h", "#pragma once\n#include \"mid/mid.h\"\n");
        write("src/top/top.cpp",
              "#include \"top/top.h\"\n#include \"low/low.h\"\n#include <vector>\n");
        write("src/top/top.h", "#pragma once\n");
    }
    void TearDown() override { fs::remove_all(root); }
    void write(const std::string& name, const std::string& text)
    {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name) << text;
    }
    fs::path root;
};

TEST_F(IncludeCheck, AllowsTheOwnRowAndEverythingBelowThroughTheRowsBuiltOn)
{
    EXPECT_EQ(joined(check_tree(root)), "");
}

TEST_F(IncludeCheck, ReportsARowThatBuildsOnALayerAbove)
{
    write("doc/DEVELOPING.md",
          "## How the source is laid out\n\n| layer | folder | builds on | what "
          "|\n|---|---|---|---|\n"
          "| 1 | `src/low` | `src/top` | |\n| 2 | `src/mid`, `src/side` | `src/low` | |\n"
          "| 3 | `src/top` | `src/mid` | |\n");
    const std::string problems = joined(check_tree(root));
    EXPECT_NE(
        problems.find("doc/DEVELOPING.md:5: builds on `src/top` of layer 3, above its own layer 1"),
        std::string::npos)
        << problems;
}

// One file added to the small tree, and the one report it must bring.
struct BadEdge {
    const char* label;
    const char* file;
    const char* text;
    const char* report;
};

void PrintTo(const BadEdge& c, std::ostream* os)
{
    *os << c.label;
}

const BadEdge BAD_EDGES[] = {
    {"upward", "src/low/low.cpp", "#include \"low/low.h\"\n\n#include \"mid/mid.h\"\n",
     "src/low/low.cpp:3: includes \"mid/mid.h\" of `src/mid` (layer 2), which `src/low` (layer 1) "
     "does not build on\n"},
    {"same_layer_not_built_on", "src/beside/beside.cpp",
     "#include \"mid/mid.h\"\n#include \"top/top.h\"\n",
     "src/beside/beside.cpp:2: includes \"top/top.h\" of `src/top` (layer 3), which `src/beside` "
     "(layer 3) does not build on\n"},
    {"relative_upward", "src/low/low.cpp", "#include \"../top/top.h\"\n",
     "src/low/low.cpp:1: includes \"../top/top.h\" of `src/top` (layer 3), which `src/low` "
     "(layer 1) does not build on\n"},
    {"folder_missing_from_the_table", "src/extra/extra.cpp", "#include \"low/low.h\"\n",
     "`src/extra` (src/extra/extra.cpp) is not in the guide's layer table\n"},
    {"curses_outside_the_terminal_backend", "src/mid/mid.cpp", "#include <curses.h>\n",
     "src/mid/mid.cpp:1: <curses.h> belongs only in the terminal backend's sources\n"},
    {"include_of_no_file", "src/top/top.cpp", "#include \"top/gone.h\"\n",
     "src/top/top.cpp:1: \"top/gone.h\" names no file of src/\n"},
    // Allowed by the table (one row), but the two folders include each other.
    {"folders_including_each_other", "src/mid/mid.cpp", "#include \"side/side.h\"\n",
     "`src/mid` and `src/side` include from each other: src/mid/mid.cpp:1 and "
     "src/side/side.h:2\n"},
};

class IncludeCheckReports : public IncludeCheck, public ::testing::WithParamInterface<BadEdge> {};

TEST_P(IncludeCheckReports, TheOneBadEdge)
{
    write(GetParam().file, GetParam().text);
    EXPECT_EQ(joined(check_tree(root)), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(Edges, IncludeCheckReports, ::testing::ValuesIn(BAD_EDGES),
                         [](const ::testing::TestParamInfo<BadEdge>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
