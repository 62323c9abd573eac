// quorvex export: the text form of a configuration, for version control and
// review (`quorvex import` reads it back byte for byte).
#include <cstdio>
#include <string>

#include "quorvex/cli/cli_internal.h"
#include "quorvex/model/config_text.h"

namespace {

const char USAGE[] = "export NAME.CFG [--out FILE]";

} // namespace

int CLI_EXPORT(int argc, char** argv)
{
    CliArgs args;
    if (!CLI_PARSE("export", USAGE, argc, argv, 2, {{"--out", true}}, 1, args))
        return CLI_USAGE;
    if (args.answered)
        return CLI_ANSWER(args);
    const std::string& input = args.positional[0];
    const std::string* out = args.value("--out");
    if (out && (*out == input || CLI_SAME_FILE(*out, input))) {
        CLI_ERROR("%s is the file read - choose another --out name", out->c_str());
        return CLI_FAILED;
    }
    // Codes outside 0..7 are reported by the loader and kept in the text:
    // the text form holds every file as it is.
    Configuration config;
    if (!CLI_LOAD_CONFIG(input, config, nullptr))
        return CLI_FAILED;
    const std::string text = CONFIG_TO_TEXT(config);
    if (!out) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return CLI_OK;
    }
    if (!CLI_SAVE(*out, text.data(), text.size()))
        return CLI_FAILED;
    CLI_NOTE("wrote %s", out->c_str());
    return CLI_OK;
}
