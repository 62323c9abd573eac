// Reading the tools' inputs: whole files within a limit, configurations (also
// in their text form), options files and EPROM images in any of their
// formats, each through the flow the editor shares, and a failed read said
// as the tools say it, naming the file as on disk.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "quorvex/cli/cli_internal.h"
#include "quorvex/model/eprom_formats.h"
#include "quorvex/usecases/config_file.h"
#include "quorvex/usecases/file_result.h"
#include "quorvex/usecases/options_file.h"

namespace qv {

bool cli_exists(const std::string& name)
{
    return ACCESS(name.c_str(), 0) == 0;
}

bool cli_read_file(const std::string& name, size_t limit, std::vector<uint8_t>& bytes, long& length)
{
    bytes.clear();
    length = 0;
    if (!cli_exists(name)) {
        cli_error("%s: no such file", name.c_str());
        return false;
    }
    errno = 0;
    FileHandle file(dos_open_read(name.c_str()));
    if (!file.ok()) {
        const int e = errno;
        cli_error("%s: can not be opened for reading (%s)", name.c_str(),
                  e == EACCES ? "not a readable ordinary file" : std::strerror(e));
        return false;
    }
    length = FILELENGTH(file.get());
    if (length < 0) {
        cli_error("%s: can not be read", name.c_str());
        return false;
    }
    const size_t want = static_cast<size_t>(length) < limit ? static_cast<size_t>(length) : limit;
    bytes.resize(want);
    if (want > 0) {
        errno = 0;
        const long got = dos_read(file.get(), bytes.data(), want);
        if (got != static_cast<long>(want)) {
            const int e = errno;
            cli_error("%s: can not be read (%s)", name.c_str(),
                      got < 0 && e != 0 ? std::strerror(e) : "file ended early");
            return false;
        }
    }
    return true;
}

namespace {

// A failed read of a shared flow as the tools say it.
void report_read_failure(const FileResult& r, const char* what)
{
    const char* name = r.name.c_str();
    switch (r.failure) {
    case FileFailure::none: break;
    case FileFailure::missing: cli_error("%s: no such file", name); break;
    case FileFailure::not_openable:
        cli_error("%s: can not be opened for reading (%s)", name,
                  r.error == EACCES || r.error == 0 ? "not a readable ordinary file"
                                                    : std::strerror(r.error));
        break;
    case FileFailure::read_failed:
        cli_error("%s: can not be read (%s)", name,
                  r.error != 0 ? std::strerror(r.error) : "file ended early");
        break;
    case FileFailure::wrong_size:
        cli_error("%s: not %s: %ld bytes, %s holds exactly %zu", name, what, r.length, what,
                  CONFIG_FILE_SIZE);
        break;
    }
}

} // namespace

bool cli_load_config(const std::string& name, Configuration& config, int* foreign,
                     std::string* on_disk)
{
    const FileResult loaded = load_config_file(name.c_str(), config);
    if (on_disk)
        *on_disk = loaded.name;
    if (loaded.failure == FileFailure::wrong_size) {
        // Not 4096 bytes: it may be the text form, told apart by its content.
        std::vector<uint8_t> bytes;
        long length = 0;
        if (!cli_read_file(loaded.name, cli_text_limit, bytes, length))
            return false;
        bool text = false;
        if (!cli_config_text_hook(loaded.name, bytes, length, config, &text))
            return false;
        if (!text) {
            report_read_failure(loaded, "a configuration file");
            return false;
        }
    } else if (!loaded.ok()) {
        report_read_failure(loaded, "a configuration file");
        return false;
    }
    int count = 0;
    constexpr int shown = 20;
    for_each_invalid_code(config, [&](int m, int c, int l, int p, int16_t code) {
        if (++count <= shown)
            cli_error("%s: code %d outside 0..7 at mode %d, %s, line %d %s, "
                      "port %d (byte offset %zu)",
                      loaded.name.c_str(), code, m, combination_name(c, " and ").c_str(), l,
                      cli_cor_text(l).c_str(), p, element_offset(m, c, l, p));
    });
    if (count > shown)
        cli_error("%s: %d more codes outside 0..7", loaded.name.c_str(), count - shown);
    if (foreign)
        *foreign = count;
    return true;
}

bool cli_load_options(const std::string& name, OptionSet& options, std::string* on_disk)
{
    // As the editor reads it: a file of any length gives its first 12 bytes,
    // a shorter one counts as padded with zeros.
    options = OptionSet{};
    const FileResult read = read_options_file(name.c_str(), options);
    if (on_disk)
        *on_disk = read.name;
    if (!read.ok()) {
        options = OptionSet{};
        report_read_failure(read, "an options file");
        return false;
    }
    return true;
}

bool cli_load_image(const std::string& name, EpromImage& image, long& length)
{
    // Far more than the longest HEX or S-record file of 4096 bytes (about
    // 12 KB), so that any real image is read whole.
    constexpr size_t limit = 1 << 20;
    std::vector<uint8_t> bytes;
    if (!cli_read_file(name, limit, bytes, length))
        return false;
    if (length > static_cast<long>(limit)) {
        cli_error("%s: %ld bytes - not an EPROM image in any format", name.c_str(), length);
        return false;
    }
    const std::string content(bytes.begin(), bytes.end());
    const EpromFormat format = eprom_detect_format(content);
    image.fill(0);
    if (format == EpromFormat::bin) {
        for (size_t n = 0; n < image.size() && n < bytes.size(); ++n)
            image[n] = bytes[n];
        return true;
    }
    std::string error;
    if (!eprom_from_text(content, format, image, error)) {
        cli_error("%s: %s", name.c_str(),
                  (std::string(format == EpromFormat::ihex ? "Intel HEX " : "S-record ") + error)
                      .c_str());
        return false;
    }
    length = EPROM_SIZE;
    return true;
}

bool cli_load_default_options(OptionSet& options, bool* found)
{
    options = OptionSet{};
    *found = cli_exists(OPTIONS_FILE_NAME);
    return !*found || cli_load_options(OPTIONS_FILE_NAME, options);
}

} // namespace qv
