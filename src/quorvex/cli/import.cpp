// quorvex import: a configuration file from its text form, and the way every
// tool that takes a configuration also takes the text form.
#include <string>
#include <string_view>

#include "quorvex/cli/cli_internal.h"
#include "quorvex/model/config_text.h"
#include "quorvex/model/eprom.h"

namespace {

const char USAGE[] = "import FILE [--out NAME.CFG] [--force]";

// Reads the text form; a fault is reported with its place, as a compiler
// names it: NAME:LINE:COLUMN.
bool read_text(const std::string& name, const std::vector<uint8_t>& bytes, long length,
               Configuration& config)
{
    if (length > static_cast<long>(CLI_TEXT_LIMIT)) {
        CLI_ERROR("%s: %ld bytes - far too long for the text form of a configuration", name.c_str(),
                  length);
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ConfigTextError error;
    if (!CONFIG_FROM_TEXT(text, config, error)) {
        CLI_ERROR("%s:%zu:%zu: %s", name.c_str(), error.line, error.column, error.message.c_str());
        return false;
    }
    return true;
}

} // namespace

bool CLI_CONFIG_TEXT_HOOK(const std::string& name, const std::vector<uint8_t>& bytes, long length,
                          Configuration& config, bool* is_text)
{
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    *is_text = length != static_cast<long>(CONFIG_FILE_SIZE) &&
               CONFIG_CONTENT_KIND(content) == ConfigContent::text;
    return !*is_text || read_text(name, bytes, length, config);
}

int CLI_IMPORT(int argc, char** argv)
{
    CliArgs args;
    if (!CLI_PARSE("import", USAGE, argc, argv, 2, {{"--out", true}, {"--force", false}}, 1, args))
        return CLI_USAGE;
    if (args.answered)
        return CLI_ANSWER(args);
    const std::string& input = args.positional[0];
    const bool force = args.has("--force");
    const std::string* out = args.value("--out");
    const std::string output = out ? *out : EPROM_FILE_NAME(CLI_BASE_NAME(input).c_str(), ".CFG");
    // Not even --force writes over the text being read: it may be the only
    // copy of the configuration.
    if (output == input || CLI_SAME_FILE(output, input)) {
        CLI_ERROR("%s is the file read - choose another --out name", output.c_str());
        return CLI_FAILED;
    }

    std::vector<uint8_t> bytes;
    long length = 0;
    if (!CLI_READ_FILE(input, CLI_TEXT_LIMIT, bytes, length))
        return CLI_FAILED;
    if (length == static_cast<long>(CONFIG_FILE_SIZE)) {
        CLI_ERROR("%s: a configuration file (%zu bytes), not its text form - nothing to import",
                  input.c_str(), CONFIG_FILE_SIZE);
        return CLI_FAILED;
    }
    Configuration config;
    if (!read_text(input, bytes, length, config)) {
        CLI_ERROR("nothing written");
        return CLI_FAILED;
    }
    const int foreign = FIND_INVALID_CODES(config).count;
    if (foreign > 0)
        CLI_NOTE("%s: %d %s outside 0..7 kept as they are (the editor shows them as err, compile "
                 "refuses them)",
                 input.c_str(), foreign, foreign == 1 ? "code" : "codes");
    if (CLI_EXISTS(output) && !force) {
        CLI_ERROR("%s exists - not replaced (--force replaces it, --out names another file)",
                  output.c_str());
        return CLI_FAILED;
    }
    uint8_t file[CONFIG_FILE_SIZE];
    CONFIG_TO_BYTES(config, file);
    if (!CLI_SAVE(output, file, sizeof file))
        return CLI_FAILED;
    CLI_NOTE("wrote %s", output.c_str());
    return CLI_OK;
}
