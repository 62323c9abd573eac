// Argument parsing, messages, file access and labels shared by the tools.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/dos_files.h"
#include "quorvex/cli/cli_internal.h"

const std::string* CliArgs::value(const char* name) const
{
    const std::string* found = nullptr;
    for (const auto& [option, value] : options)
        if (option == name)
            found = &value;
    return found;
}

namespace {

void vreport(const char* format, va_list args)
{
    std::fputs("quorvex: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

const CliOptionDef* find_option(const std::vector<CliOptionDef>& defs, const std::string& name)
{
    for (const CliOptionDef& s : defs)
        if (name == s.name)
            return &s;
    return nullptr;
}

}  // namespace

void CLI_ERROR(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vreport(format, args);
    va_end(args);
}

int CLI_USAGE_ERROR(const char* usage, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vreport(format, args);
    va_end(args);
    std::fprintf(stderr, "Usage: quorvex %s\nTry 'quorvex --help' for more information.\n",
                 usage);
    return CLI_USAGE;
}

bool CLI_PARSE(const char* tool, const char* usage, int argc, char** argv, int first,
               const std::vector<CliOptionDef>& defs, size_t positional, CliArgs& out)
{
    bool options_end = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_end && arg == "--") {
            options_end = true;
            continue;
        }
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            out.positional.push_back(arg);
            continue;
        }
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const CliOptionDef* s = find_option(defs, name);
        if (!s) {
            CLI_USAGE_ERROR(usage, "%s: unknown option '%s'", tool, name.c_str());
            return false;
        }
        if (!s->takes_value) {
            if (eq != std::string::npos) {
                CLI_USAGE_ERROR(usage, "%s: option '%s' takes no value", tool, name.c_str());
                return false;
            }
            out.options.emplace_back(name, "");
            continue;
        }
        std::string value;
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            CLI_USAGE_ERROR(usage, "%s: option '%s' needs a value", tool, name.c_str());
            return false;
        }
        if (value.empty()) {
            CLI_USAGE_ERROR(usage, "%s: option '%s' needs a value", tool, name.c_str());
            return false;
        }
        out.options.emplace_back(name, value);
    }
    if (out.positional.size() < positional) {
        CLI_USAGE_ERROR(usage, "%s: missing file name", tool);
        return false;
    }
    if (out.positional.size() > positional) {
        CLI_USAGE_ERROR(usage, "%s: unexpected argument '%s'", tool,
                        out.positional[positional].c_str());
        return false;
    }
    return true;
}

bool CLI_EXISTS(const std::string& name)
{
    return ACCESS(name.c_str(), 0) == 0;
}

bool CLI_READ_ONLY(const std::string& name)
{
    return CLI_EXISTS(name) && ACCESS(name.c_str(), 2) != 0;
}

bool CLI_READ_FILE(const std::string& name, size_t limit, std::vector<uint8_t>& bytes,
                   long& length)
{
    bytes.clear();
    length = 0;
    if (!CLI_EXISTS(name)) {
        CLI_ERROR("%s: no such file", name.c_str());
        return false;
    }
    errno = 0;
    FileHandle file(DOS_OPEN_READ(name.c_str()));
    if (!file.ok()) {
        const int e = errno;
        CLI_ERROR("%s: can not be opened for reading (%s)", name.c_str(),
                  e == EACCES ? "not a readable ordinary file" : std::strerror(e));
        return false;
    }
    length = FILELENGTH(file.get());
    if (length < 0) {
        CLI_ERROR("%s: can not be read", name.c_str());
        return false;
    }
    const size_t want = static_cast<size_t>(length) < limit ? static_cast<size_t>(length) : limit;
    bytes.resize(want);
    if (want > 0) {
        errno = 0;
        const long got = DOS_READ(file.get(), bytes.data(), want);
        if (got != static_cast<long>(want)) {
            const int e = errno;
            CLI_ERROR("%s: can not be read (%s)", name.c_str(),
                      got < 0 && e != 0 ? std::strerror(e) : "file ended early");
            return false;
        }
    }
    return true;
}

bool CLI_LOAD_CONFIG(const std::string& name, Configuration& config, int* foreign)
{
    std::vector<uint8_t> bytes;
    long length = 0;
    if (!CLI_READ_FILE(name, CONFIG_FILE_SIZE, bytes, length))
        return false;
    if (length != static_cast<long>(CONFIG_FILE_SIZE)) {
        CLI_ERROR("%s: not a configuration file: %ld bytes, a configuration file holds "
                  "exactly %zu",
                  name.c_str(), length, CONFIG_FILE_SIZE);
        return false;
    }
    CONFIG_FROM_BYTES(config, bytes.data());
    int count = 0;
    constexpr int shown = 20;
    for (int m = 0; m < MODES; ++m)
        for (int c = 0; c < OPTION_COMBINATIONS; ++c)
            for (int l = 0; l < LINES; ++l)
                for (int p = 0; p < PORTS; ++p) {
                    const int16_t code = config.table[m][c].line[l].port[p];
                    if (code >= 0 && code <= 7)
                        continue;
                    if (++count <= shown)
                        CLI_ERROR("%s: code %d outside 0..7 at mode %d, %s, line %d %s, "
                                  "port %d (byte offset %d)",
                                  name.c_str(), code, m, CLI_COMBINATION_NAME(c), l,
                                  CLI_COR_TEXT(l).c_str(), p, 512 * m + 128 * c + 8 * l + 2 * p);
                }
    if (count > shown)
        CLI_ERROR("%s: %d more codes outside 0..7", name.c_str(), count - shown);
    if (foreign)
        *foreign = count;
    return true;
}

bool CLI_LOAD_OPTIONS(const std::string& name, OptionSet& options)
{
    std::vector<uint8_t> bytes;
    long length = 0;
    if (!CLI_READ_FILE(name, OPTIONS_FILE_SIZE, bytes, length))
        return false;
    if (length > static_cast<long>(OPTIONS_FILE_SIZE)) {
        CLI_ERROR("%s: not an options file: %ld bytes, an options file holds %zu",
                  name.c_str(), length, OPTIONS_FILE_SIZE);
        return false;
    }
    options = OptionSet{};
    OPTIONS_FROM_BYTES(options, bytes.data(), bytes.size());
    return true;
}

bool CLI_LOAD_DEFAULT_OPTIONS(OptionSet& options, bool* found)
{
    options = OptionSet{};
    *found = CLI_EXISTS("OPTIONS.DEF");
    return !*found || CLI_LOAD_OPTIONS("OPTIONS.DEF", options);
}

bool CLI_SAVE(const std::string& name, const void* data, size_t n)
{
    if (CLI_READ_ONLY(name)) {
        CLI_ERROR("can not overwrite read-only file %s - file not saved", name.c_str());
        return false;
    }
    errno = 0;
    const SaveResult result = SAVE_WHOLE_FILE(name.c_str(), data, n);
    if (result == SaveResult::ok)
        return true;
    const int e = errno;
    CLI_ERROR("%s %s - file not saved (%s)",
              result == SaveResult::open_failed ? "can not create" : "error writing",
              name.c_str(), e != 0 ? std::strerror(e) : "unknown error");
    return false;
}

std::string CLI_BASE_NAME(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* CLI_AUDIO_LABEL(int16_t code)
{
    static const char* const labels[8] = {"main ", "link1", "link2", "link3",
                                          " mix ", " ext ", "mute ", "  .  "};
    return code >= 0 && code <= 7 ? labels[code] : " err ";
}

const char* CLI_COMBINATION_NAME(int combination)
{
    static const char* const names[OPTION_COMBINATIONS] = {
        "Hub and Voted", "Hub and Mixed", "Chain and Voted", "Chain and Mixed"};
    return combination >= 0 && combination < OPTION_COMBINATIONS ? names[combination] : "?";
}

std::string CLI_COR_TEXT(int line)
{
    if ((line & 15) == 0)
        return "(no COR)";
    std::string text = "(COR";
    for (int p = 0; p < PORTS; ++p)
        if (line & (8 >> p)) {
            text += ' ';
            text += static_cast<char>('0' + p);
        }
    return text + ")";
}
