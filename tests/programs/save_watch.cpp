// save_watch: looks at files again and again while other programs save them,
// and counts how often each is missing, empty or shorter than it must be.
//   save_watch LOOKS SIZE NAME...
// Prints one line per name: "NAME looks L missing M empty E short S".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: save_watch LOOKS SIZE NAME...\n");
        return 2;
    }
    const long looks = std::strtol(argv[1], nullptr, 10);
    const long size = std::strtol(argv[2], nullptr, 10);
    struct Count {
        long missing = 0, empty = 0, short_ = 0;
    };
    std::vector<Count> counts(static_cast<size_t>(argc - 3));
    for (long i = 0; i < looks; ++i) {
        for (int n = 3; n < argc; ++n) {
            Count& c = counts[static_cast<size_t>(n - 3)];
            // As a reader sees it: the name opened, then the file's size.
            const int fd = open(argv[n], O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                ++c.missing;
                continue;
            }
            struct stat st {};
            if (fstat(fd, &st) == 0) {
                if (st.st_size == 0)
                    ++c.empty;
                else if (st.st_size < size)
                    ++c.short_;
            }
            close(fd);
        }
    }
    for (int n = 3; n < argc; ++n) {
        const Count& c = counts[static_cast<size_t>(n - 3)];
        std::printf("%s looks %ld missing %ld empty %ld short %ld\n", argv[n], looks, c.missing,
                    c.empty, c.short_);
    }
    return 0;
}
