// The PTT levels a tool works with, never a guess: --levels, --options FILE,
// or the options file beside the configuration or in the current folder; how
// they are checked, read and shown.
#include <string>

#include <sys/stat.h>

#include "platform/dos_files.h"
#include "quorvex/cli/cli_internal.h"

namespace qv {

bool cli_parse_levels(const std::string& text, int16_t levels[PORTS])
{
    if (text.size() != PORTS)
        return false;
    for (int p = 0; p < PORTS; ++p) {
        const char c = text[static_cast<size_t>(p)];
        if (c == 'L' || c == 'l')
            levels[p] = 0;
        else if (c == 'H' || c == 'h')
            levels[p] = 1;
        else
            return false;
    }
    return true;
}

bool cli_level_args_ok(const char* tool, const char* usage, const CliArgs& args)
{
    const std::string* levels = args.value("--levels");
    if (!levels)
        return true;
    if (args.has("--options")) {
        cli_usage_error(usage, "%s: --levels and --options both give the PTT levels - give one",
                        tool);
        return false;
    }
    int16_t ignored[PORTS];
    if (!cli_parse_levels(*levels, ignored)) {
        cli_usage_error(usage,
                        "%s: invalid levels '%s' (one letter L or H per port 0..3, e.g. LHHL)",
                        tool, levels->c_str());
        return false;
    }
    return true;
}

std::string cli_levels_text(const int16_t levels[PORTS])
{
    std::string letters, words;
    for (int p = 0; p < PORTS; ++p) {
        // Any non-zero word is High, as the encoding reads it.
        const bool high = levels[p] != 0;
        letters += high ? 'H' : 'L';
        words += p == 0 ? "" : ", ";
        words += "port " + std::to_string(p) + (high ? " High" : " Low");
    }
    return letters + " (" + words + ")";
}

namespace {

// The folder part of a path as given ("." for a bare name).
std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool same_folder(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool levels_from_file(const std::string& name, const char* where, OptionSet& options,
                      std::string* used)
{
    std::string on_disk;
    if (!cli_load_options(name, options, &on_disk))
        return false;
    cli_note("PTT levels %s from %s%s", cli_levels_text(options.ptt_active_level).c_str(),
             on_disk.c_str(), where);
    if (used)
        *used = on_disk;
    return true;
}

} // namespace

std::string cli_find_options_file(const std::string& config_file, const char** where)
{
    // Beside the configuration first: a site folder keeps its options file
    // with its configurations, and working on it from elsewhere must not
    // miss it.
    const std::string folder = folder_of(config_file);
    std::string beside = dos_name_on_disk(
        ((folder == "." ? std::string() : folder + "/") + OPTIONS_FILE_NAME).c_str());
    if (cli_exists(beside)) {
        *where = " (beside the configuration)";
        return beside;
    }
    std::string here = dos_name_on_disk(OPTIONS_FILE_NAME);
    if (!same_folder(folder, ".") && cli_exists(here)) {
        *where = " (in the current folder)";
        return here;
    }
    return std::string();
}

bool cli_ptt_levels(const CliArgs& args, const std::string& config_file, const char* nothing,
                    OptionSet& options, std::string* used)
{
    options = OptionSet{};
    if (const std::string* levels = args.value("--levels")) {
        // Checked by the tool's argument check; here only taken.
        cli_parse_levels(*levels, options.ptt_active_level);
        cli_note("PTT levels %s from --levels", cli_levels_text(options.ptt_active_level).c_str());
        return true;
    }
    if (const std::string* file = args.value("--options"))
        return levels_from_file(*file, "", options, used);
    const char* where = "";
    const std::string found = cli_find_options_file(config_file, &where);
    if (!found.empty())
        return levels_from_file(found, where, options, used);
    // A guess would be burnt into the controller: every level Low keys the
    // transmitters of a High port the wrong way round.
    if (!same_folder(folder_of(config_file), "."))
        cli_error("no %s beside %s or in the current folder - %s", OPTIONS_FILE_NAME,
                  config_file.c_str(), nothing);
    else
        cli_error("no %s beside %s - %s", OPTIONS_FILE_NAME, config_file.c_str(), nothing);
    cli_error("pass --options FILE, or the PTT levels as --levels followed by one letter L "
              "(Low) or H (High) per port 0..3, e.g. --levels LHHL");
    return false;
}

} // namespace qv
