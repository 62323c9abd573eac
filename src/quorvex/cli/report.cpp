// quorvex report: the printable HTML report of a configuration (or of its
// text form), with the installation options of --options, or else of the
// OPTIONS.DEF beside the configuration or in the current directory.
#include <string>

#include "platform/file_pair.h"
#include "quorvex/cli/cli_internal.h"
#include "quorvex/cli/report_writer.h"

namespace qv {

namespace {

const char USAGE[] = "report NAME.CFG [--options FILE] [--out FILE.html]";

} // namespace

int cli_report(int argc, char** argv)
{
    CliArgs args;
    if (!cli_parse("report", USAGE, argc, argv, 2, {{"--options", true}, {"--out", true}}, 1, args))
        return cli_usage;
    if (args.answered)
        return cli_answer(args);
    const std::string& input = args.positional[0];
    const std::string* options_file = args.value("--options");
    const std::string* out = args.value("--out");
    // The report never takes the place of a file it is made from.
    if (out && *out != "-") {
        for (const std::string* read : {&input, options_file})
            if (read && (*out == *read || same_file(out->c_str(), read->c_str()))) {
                cli_error("%s is a file read%s - choose another --out name", out->c_str(),
                          cli_same_as(*out, *read).c_str());
                return cli_failed;
            }
    }

    ReportInput report;
    report.name = cli_base_name(input);
    // Codes outside 0..7 are named by the loader and shown in the report.
    if (!cli_load_config(input, report.config, nullptr))
        return cli_failed;
    report.options = OptionSet{};
    if (options_file) {
        if (!cli_load_options(*options_file, report.options))
            return cli_failed;
        report.options_source = *options_file;
    } else {
        const char* where = "";
        const std::string found = cli_find_options_file(input, &where);
        if (!found.empty()) {
            if (!cli_load_options(found, report.options))
                return cli_failed;
            report.options_source = found;
            cli_note("options from %s%s", found.c_str(), where);
        } else {
            cli_note("no %s beside %s or in the current directory - the report shows every PTT "
                     "level Low, Hub and Voted",
                     OPTIONS_FILE_NAME, input.c_str());
        }
    }
    return cli_write_output(out, report_html(report));
}

} // namespace qv
