// How the cost of one `quorvex compile` grows with the size of its folder:
// the median time of a compile in a folder of 6 configurations against one of
// 10,000 (each with its OPTIONS.DEF), once with the outputs still to be
// created (their names looked up in the folder: one pass over it) and once
// with outputs to be replaced (found at once). Prints the figures and their
// ratio; `compile_folder PATH` measures another build of the program, and
// TMPDIR picks the file system the folders are made on.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One run of the program in dir; its time in milliseconds.
double run_ms(const std::string& program, const std::string& dir, const std::string& config)
{
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("compile"),
                            const_cast<char*>(config.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    fs::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "compile_folder: %s compile %s failed\n", program.c_str(),
                     config.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    double first;
    double again;
};

Figures measure(const std::string& program, const std::string& config_bytes,
                const std::string& options_bytes, int files, int runs)
{
    const fs::path dir = fs::temp_directory_path() / ("qv-compile-folder-" + std::to_string(files) +
                                                      "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "OPTIONS.DEF", std::ios::binary) << options_bytes;
    char name[32];
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, "C%05d.CFG", i);
        std::ofstream(dir / name, std::ios::binary) << config_bytes;
    }
    std::vector<double> first, again;
    for (int r = 0; r < runs; ++r) {
        std::snprintf(name, sizeof name, "C%05d", r % files);
        const std::string base = name;
        fs::remove(dir / (base + ".PR1"));
        fs::remove(dir / (base + ".PR2"));
        first.push_back(run_ms(program, dir.string(), base + ".CFG"));
        again.push_back(run_ms(program, dir.string(), base + ".CFG"));
        // Back to the folder's own size for the next run.
        fs::remove(dir / (base + ".PR1"));
        fs::remove(dir / (base + ".PR2"));
    }
    fs::remove_all(dir);
    return {median(first), median(again)};
}

} // namespace

int main(int argc, char** argv)
{
    const std::string program = argc > 1 ? argv[1] : QV_QUORVEX_BIN;
    const auto example = [](const char* name) {
        std::ifstream in(std::string(QV_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string config = example("REPEATER.CFG");
    const std::string options = example("OPTIONS.DEF");
    const int runs = 101;
    const Figures small = measure(program, config, options, 6, runs);
    const Figures large = measure(program, config, options, 10000, runs);
    std::printf("quorvex compile, median of %d runs (%s, folders in %s)\n\n", runs, program.c_str(),
                fs::temp_directory_path().c_str());
    std::printf("| folder | outputs created | outputs replaced |\n|---|---|---|\n");
    std::printf("| 6 configurations | %.2f ms | %.2f ms |\n", small.first, small.again);
    std::printf("| 10,000 configurations | %.2f ms | %.2f ms |\n", large.first, large.again);
    std::printf("| ratio | %.2f x | %.2f x |\n", large.first / small.first,
                large.again / small.again);
    std::printf("\ntarget: within 1.5 x: %s\n",
                large.first / small.first <= 1.5 && large.again / small.again <= 1.5 ? "met"
                                                                                     : "MISSED");
    return 0;
}
