// quorvex import: a configuration file from its text form, and the way every
// tool that takes a configuration also takes the text form.
#include <cstdio>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_files.h"
#include "platform/file_pair.h"
#include "quorvex/cli/cli_internal.h"
#include "quorvex/model/config_text.h"
#include "quorvex/model/eprom.h"

namespace qv {

namespace {

const char USAGE[] = "import FILE [--out NAME.CFG] [--force]";

// The name "-" reads the text from standard input, as in a pipe
// (quorvex export A.CFG | sed ... | quorvex import - --out B.CFG); messages
// then name it so.
const char STDIN_NAME[] = "(standard input)";

// Standard input to its end, or to one byte past the limit (enough to know
// that it is too long; `length` is then that much).
bool read_standard_input(std::vector<uint8_t>& bytes, long& length)
{
    bytes.clear();
    uint8_t block[65536];
    while (bytes.size() <= cli_text_limit) {
        const size_t got = std::fread(block, 1, sizeof block, stdin);
        bytes.insert(bytes.end(), block, block + got);
        if (got < sizeof block)
            break;
    }
    if (std::ferror(stdin)) {
        cli_error("%s: can not be read", STDIN_NAME);
        return false;
    }
    length = static_cast<long>(bytes.size());
    if (bytes.size() > cli_text_limit)
        bytes.resize(cli_text_limit);
    return true;
}

// Does the file that standard input reads lie under this name, as the save
// would resolve it (another letter case only for the program's own kinds of
// file)?
bool standard_input_is(const std::string& name)
{
    struct stat in, out;
    return fstat(STDIN_FILENO, &in) == 0 &&
           stat(dos_name_on_disk(name.c_str()).c_str(), &out) == 0 && S_ISREG(in.st_mode) &&
           in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

// Reads the text form; a fault is reported with its place, as a compiler
// names it: NAME:LINE:COLUMN.
bool read_text(const std::string& name, const std::vector<uint8_t>& bytes, long length,
               Configuration& config)
{
    if (length > static_cast<long>(cli_text_limit)) {
        // Placed like every other fault: the first byte past the limit.
        size_t line = 1, column = 1;
        for (const uint8_t c : bytes) {
            column = c == '\n' ? 1 : column + 1;
            line += c == '\n';
        }
        cli_error("%s:%zu:%zu: the text goes on past %zu bytes (1 MiB), far more than the text "
                  "form of any configuration",
                  name.c_str(), line, column, cli_text_limit);
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ConfigTextError error;
    if (!config_from_text(text, config, error)) {
        cli_error("%s:%zu:%zu: %s", name.c_str(), error.line, error.column, error.message.c_str());
        return false;
    }
    return true;
}

} // namespace

bool cli_config_text_hook(const std::string& name, const std::vector<uint8_t>& bytes, long length,
                          Configuration& config, bool* is_text)
{
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    *is_text = length != static_cast<long>(CONFIG_FILE_SIZE) &&
               config_content_kind(content) == ConfigContent::text;
    return !*is_text || read_text(name, bytes, length, config);
}

int cli_import(int argc, char** argv)
{
    CliArgs args;
    if (!cli_parse("import", USAGE, argc, argv, 2, {{"--out", true}, {"--force", false}}, 1, args))
        return cli_usage;
    if (args.answered)
        return cli_answer(args);
    const bool from_stdin = args.positional[0] == "-";
    const std::string input = from_stdin ? STDIN_NAME : args.positional[0];
    const bool force = args.has("--force");
    const std::string* out = args.value("--out");
    if (from_stdin && !out)
        return cli_usage_error(USAGE, "import: standard input has no name to make one from - "
                                      "give --out NAME.CFG");
    const std::string output = out ? *out : eprom_file_name(cli_base_name(input).c_str(), ".CFG");
    // Not even --force writes over the text being read: it may be the only
    // copy of the configuration.
    if (from_stdin ? standard_input_is(output)
                   : output == input || same_file(output.c_str(), input.c_str())) {
        // Standard input has no name of its own to name beside the output.
        cli_error("%s is the file read%s - choose another --out name", output.c_str(),
                  from_stdin ? "" : cli_same_as(output, input).c_str());
        return cli_failed;
    }

    std::vector<uint8_t> bytes;
    long length = 0;
    if (from_stdin ? !read_standard_input(bytes, length)
                   : !cli_read_file(input, cli_text_limit, bytes, length))
        return cli_failed;
    if (length == static_cast<long>(CONFIG_FILE_SIZE)) {
        cli_error("%s: a configuration file (%zu bytes), not its text form - nothing to import",
                  input.c_str(), CONFIG_FILE_SIZE);
        return cli_failed;
    }
    Configuration config;
    if (!read_text(input, bytes, length, config)) {
        cli_error("nothing written");
        return cli_failed;
    }
    const int foreign = find_invalid_codes(config).count;
    if (foreign > 0)
        cli_note("%s: %d %s outside 0..7 kept as they are (the editor shows them as err, compile "
                 "refuses them)",
                 input.c_str(), foreign, foreign == 1 ? "code" : "codes");
    return cli_write_config(output, config, force) ? cli_ok : cli_failed;
}

} // namespace qv
