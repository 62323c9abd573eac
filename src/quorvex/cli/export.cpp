// quorvex export: the text form of a configuration, for version control and
// review (`quorvex import` reads it back byte for byte).
#include <string>

#include "platform/file_pair.h"
#include "quorvex/cli/cli_internal.h"
#include "quorvex/model/config_text.h"

namespace qv {

namespace {

const char USAGE[] = "export NAME.CFG [--out FILE]";

} // namespace

int cli_export(int argc, char** argv)
{
    CliArgs args;
    if (!cli_parse("export", USAGE, argc, argv, 2, {{"--out", true}}, 1, args))
        return cli_usage;
    if (args.answered)
        return cli_answer(args);
    const std::string& input = args.positional[0];
    const std::string* out = args.value("--out");
    if (out && *out != "-" && (*out == input || same_file(out->c_str(), input.c_str()))) {
        cli_error("%s is the file read%s - choose another --out name", out->c_str(),
                  cli_same_as(*out, input).c_str());
        return cli_failed;
    }
    // Codes outside 0..7 are reported by the loader and kept in the text:
    // the text form holds every file as it is.
    Configuration config;
    if (!cli_load_config(input, config, nullptr))
        return cli_failed;
    return cli_write_output(out, config_to_text(config));
}

} // namespace qv
