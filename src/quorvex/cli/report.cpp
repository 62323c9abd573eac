// quorvex report: the printable HTML report of a configuration (or of its
// text form), with the installation options of --options, or else of the
// OPTIONS.DEF beside the configuration or in the current directory.
#include <cstdio>
#include <string>

#include "quorvex/cli/cli_internal.h"
#include "quorvex/cli/report_writer.h"

namespace {

const char USAGE[] = "report NAME.CFG [--options FILE] [--out FILE.html]";

} // namespace

int CLI_REPORT(int argc, char** argv)
{
    CliArgs args;
    if (!CLI_PARSE("report", USAGE, argc, argv, 2, {{"--options", true}, {"--out", true}}, 1, args))
        return CLI_USAGE;
    if (args.answered)
        return CLI_ANSWER(args);
    const std::string& input = args.positional[0];
    const std::string* options_file = args.value("--options");
    const std::string* out = args.value("--out");
    // The report never takes the place of a file it is made from.
    if (out) {
        for (const std::string* read : {&input, options_file})
            if (read && (*out == *read || CLI_SAME_FILE(*out, *read))) {
                CLI_ERROR("%s is a file read - choose another --out name", out->c_str());
                return CLI_FAILED;
            }
    }

    ReportInput report;
    report.name = CLI_BASE_NAME(input);
    // Codes outside 0..7 are named by the loader and shown in the report.
    if (!CLI_LOAD_CONFIG(input, report.config, nullptr))
        return CLI_FAILED;
    report.options = OptionSet{};
    if (options_file) {
        if (!CLI_LOAD_OPTIONS(*options_file, report.options))
            return CLI_FAILED;
        report.options_source = *options_file;
    } else {
        const char* where = "";
        const std::string found = CLI_FIND_OPTIONS_FILE(input, &where);
        if (!found.empty()) {
            if (!CLI_LOAD_OPTIONS(found, report.options))
                return CLI_FAILED;
            report.options_source = found;
            CLI_NOTE("options from %s%s", found.c_str(), where);
        } else {
            CLI_NOTE("no %s beside %s or in the current directory - the report shows every PTT "
                     "level Low, Hub and Voted",
                     OPTIONS_FILE_NAME, input.c_str());
        }
    }
    const std::string page = REPORT_HTML(report);
    if (!out) {
        std::fwrite(page.data(), 1, page.size(), stdout);
        return CLI_OK;
    }
    if (!CLI_SAVE(*out, page.data(), page.size()))
        return CLI_FAILED;
    CLI_NOTE("wrote %s", out->c_str());
    return CLI_OK;
}
