// quorvex import: a configuration file from its text form, and the way every
// tool that takes a configuration also takes the text form.
#include <string>
#include <string_view>

#include "quorvex/cli/cli_internal.h"
#include "quorvex/model/config_text.h"
#include "quorvex/model/eprom.h"

namespace qv {

namespace {

const char USAGE[] = "import FILE [--out NAME.CFG] [--force]";

// Reads the text form; a fault is reported with its place, as a compiler
// names it: NAME:LINE:COLUMN.
bool read_text(const std::string& name, const std::vector<uint8_t>& bytes, long length,
               Configuration& config)
{
    if (length > static_cast<long>(cli_text_limit)) {
        cli_error("%s: %ld bytes - far too long for the text form of a configuration", name.c_str(),
                  length);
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
    const std::string& input = args.positional[0];
    const bool force = args.has("--force");
    const std::string* out = args.value("--out");
    const std::string output = out ? *out : eprom_file_name(cli_base_name(input).c_str(), ".CFG");
    // Not even --force writes over the text being read: it may be the only
    // copy of the configuration.
    if (output == input || cli_same_file(output, input)) {
        cli_error("%s is the file read%s - choose another --out name", output.c_str(),
                  cli_same_as(output, input).c_str());
        return cli_failed;
    }

    std::vector<uint8_t> bytes;
    long length = 0;
    if (!cli_read_file(input, cli_text_limit, bytes, length))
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
