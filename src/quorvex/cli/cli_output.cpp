// Writing the tools' outputs: a whole file or none (a failure said with the
// name on disk and its real cause), a text on standard output or in the --out
// file, a configuration replaced only with --force; and the tests that keep
// an output off the files a tool reads.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "platform/dos_files.h"
#include "quorvex/cli/cli_internal.h"

namespace qv {

bool cli_save(const std::string& name, const void* data, size_t n, std::string* written)
{
    // What is in the way, said with its real cause and the name on disk.
    const Target target = dos_target(name.c_str());
    const char* on_disk = target.name.c_str();
    std::string link_target;
    if (dos_unreachable_link(on_disk, &link_target)) {
        // Never replaced by a file of its own: its file may come back.
        const int e = errno;
        cli_error("%s is a link to %s, which can not be reached (%s) - file not saved", on_disk,
                  link_target.c_str(), std::strerror(e));
        return false;
    }
    switch (target.state) {
    case TargetState::read_only:
        cli_error("can not overwrite read-only file %s - file not saved", on_disk);
        return false;
    case TargetState::not_a_file:
        cli_error("can not overwrite %s - file not saved (not an ordinary file)", on_disk);
        return false;
    case TargetState::no_folder:
        cli_error("can not create %s - file not saved (no folder %s)", on_disk,
                  target.folder.c_str());
        return false;
    case TargetState::unknown:
        cli_error("can not write %s - file not saved (%s)", on_disk, std::strerror(target.error));
        return false;
    case TargetState::missing:
    case TargetState::writable: break;
    }
    errno = 0;
    const SaveResult result = save_whole_file(on_disk, data, n);
    if (result == SaveResult::ok) {
        if (written)
            *written = target.name;
        return true;
    }
    const int e = errno;
    if (result == SaveResult::open_failed && e == EBUSY) {
        cli_error("another program is saving in the folder of %s - file not saved", on_disk);
        return false;
    }
    cli_error("%s %s - file not saved (%s)",
              result == SaveResult::open_failed ? "can not create" : "error writing", on_disk,
              e != 0 ? std::strerror(e) : "unknown error");
    return false;
}

int cli_write_output(const std::string* out, const std::string& text)
{
    if (!out || *out == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return cli_ok;
    }
    std::string written;
    if (!cli_save(*out, text.data(), text.size(), &written))
        return cli_failed;
    cli_note("wrote %s", written.c_str());
    return cli_ok;
}

bool cli_write_config(const std::string& output, const Configuration& config, bool force)
{
    const Target target = dos_target(output.c_str());
    if (target.exists() && !force) {
        cli_error("%s exists - not replaced (--force replaces it, --out names another file)",
                  target.name.c_str());
        return false;
    }
    uint8_t bytes[CONFIG_FILE_SIZE];
    config_to_bytes(config, bytes);
    std::string written;
    if (!cli_save(output, bytes, sizeof bytes, &written))
        return false;
    cli_note("wrote %s", written.c_str());
    return true;
}

std::string cli_same_as(const std::string& output, const std::string& input)
{
    // The same entry by another path ("./G.PR2") is the input itself; a link
    // onto it is another entry that leads there.
    const std::string a = dos_name_on_disk(output.c_str());
    const std::string b = dos_name_on_disk(input.c_str());
    struct stat sa, sb;
    if (a == b || (lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 &&
                   sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino))
        return std::string();
    return " (the same file as " + b + ")";
}

std::string cli_base_name(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace qv
