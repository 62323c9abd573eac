// quorvex compile: the EPROM programmer files of a configuration, through the
// same flow as the editor's (the same bytes under the same names), as raw
// binary images or as Intel HEX or S-record files.
#include <cerrno>
#include <cstring>

#include "quorvex/cli/cli_internal.h"
#include "quorvex/model/eprom.h"
#include "quorvex/model/eprom_formats.h"
#include "quorvex/usecases/eprom_pair.h"

namespace qv {

namespace {

// The options named here are matched by the table cli_compile passes to cli_parse and by its
// --format comparisons, so a new option or format has to be added in each place.
const char USAGE[] = "compile NAME.CFG [--options FILE | --levels LHHL] [--out BASE]\n"
                     "                       [--format bin|ihex|srec]";

} // namespace

// Fills source in two steps, the configuration first and then the PTT levels, and stops at the
// first that fails. config_file receives the name on disk even when the read fails, because
// cli_load_config sets it before it looks at the result.
bool cli_load_source(const std::string& input, const CliArgs& args, const char* nothing,
                     CliSource& source)
{
    int foreign = 0;
    if (!cli_load_config(input, source.config, &foreign, &source.config_file))
        return false;
    // cli_load_config succeeds even with codes outside 0..7 and only counts them, so the refusal
    // has to be made here. With 25 such codes it lists 20, adds a line for 5 more, and this line
    // then gives the total of 25.
    if (foreign > 0) {
        cli_error("%s: %d %s outside 0..7 - no EPROM images made", source.config_file.c_str(),
                  foreign, foreign == 1 ? "code" : "codes");
        return false;
    }
    return cli_ptt_levels(args, input, nothing, source.options, &source.options_file);
}

namespace {

// The result of the shared flow as compile's lines on standard error.
int report(const EpromPairResult& r, const CliSource& source)
{
    const char* first = r.names[0].c_str();
    const char* second = r.names[1].c_str();
    // Only 2 selects the second image; any other value, also one that points at no particular
    // file, names the first.
    const char* name = r.file == 2 ? second : first;
    const char* error = r.error != 0 ? std::strerror(r.error) : "unknown error";
    switch (r.failure) {
    case EpromFailure::none: cli_note("wrote %s and %s", first, second); return cli_ok;
    case EpromFailure::bad_codes:
        cli_error("%s: %d %s outside 0..7 - no EPROM images made", source.config_file.c_str(),
                  r.bad.count, r.bad.count == 1 ? "code" : "codes");
        return cli_failed;
    // r.input is an index into target.inputs as cli_compile fills it: 0 is the configuration,
    // anything else the options file.
    case EpromFailure::is_input: {
        // Writing an image there would destroy the only copy of that input.
        const std::string& input = r.input == 0 ? source.config_file : source.options_file;
        cli_error("%s is the %s read%s - no EPROM files written (choose another --out BASE)", name,
                  r.input == 0 ? "configuration" : "options file",
                  cli_same_as(name, input).c_str());
        return cli_failed;
    }
    case EpromFailure::one_file:
        cli_error("%s and %s are one file - no EPROM files written (choose another --out BASE)",
                  second, first);
        return cli_failed;
    case EpromFailure::no_folder:
        cli_error("can not create %s - no EPROM files written (no folder %s)", name,
                  r.folder.c_str());
        return cli_failed;
    case EpromFailure::read_only:
        cli_error("can not overwrite read-only file %s - no EPROM files written", name);
        return cli_failed;
    case EpromFailure::not_openable:
        // EACCES and a missing error number add no cause in brackets; any other error is spelled
        // out.
        if (r.error != 0 && r.error != EACCES)
            cli_error("can not open %s for writing - no EPROM files written (%s)", name, error);
        else
            cli_error("can not open %s for writing - no EPROM files written", name);
        return cli_failed;
    case EpromFailure::unreachable_link:
        cli_error("%s is a link to %s, which can not be reached (%s) - no EPROM files written",
                  name, r.link_target.c_str(), error);
        return cli_failed;
    case EpromFailure::create_failed:
        // Only EBUSY is answered here. Any other create failure leaves the switch and shares the
        // closing messages with write_failed.
        if (r.error == EBUSY) {
            cli_error("another program is saving in the folder of %s - no EPROM files written",
                      name);
            return cli_failed;
        }
        break;
    case EpromFailure::write_failed: break;
    }
    cli_error("%s %s - no EPROM files written (%s)",
              r.failure == EpromFailure::create_failed ? "can not create" : "error writing", name,
              error);
    // Only a rename refused half-way can keep the previous first file from
    // coming back (r.restored is also false for a hidden file that stayed,
    // with both files as they were).
    if (r.lost.over.empty()) {
        cli_note("%s and %s left as they were", first, second);
    } else {
        // From here the two files on disk do not match: the first holds the new image and the
        // second still the old one. The three endings tell whether an earlier first file existed
        // and, if so, whether its kept copy lasts.
        cli_error("%s could not be put back: it belongs to the new configuration", first);
        if (r.lost.kept.empty())
            cli_error("%s is as it was; %s did not exist before", second, first);
        else if (r.lost.lasting)
            cli_error("%s is as it was; the previous %s is kept as %s", second, first,
                      r.lost.kept.c_str());
        else
            cli_error("%s is as it was; the previous %s is left as %s - copy it now: the next "
                      "save in its folder removes it",
                      second, first, r.lost.kept.c_str());
    }
    return cli_failed;
}

} // namespace

int cli_compile(int argc, char** argv)
{
    CliArgs args;
    if (!cli_parse("compile", USAGE, argc, argv, 2,
                   {{"--options", true}, {"--levels", true}, {"--out", true}, {"--format", true}},
                   1, args))
        return cli_usage;
    // A parse can succeed with nothing left to compile; this return comes before any file is read.
    if (args.answered)
        return cli_answer(args);
    if (!cli_level_args_ok("compile", USAGE, args))
        return cli_usage;

    EpromPairTarget target;
    // The comparison is exact, so "BIN" is refused as a usage error before any input is read.
    // Without the option target keeps the format it was constructed with.
    if (const std::string* f = args.value("--format")) {
        if (*f == "bin")
            target.format = EpromFormat::bin;
        else if (*f == "ihex")
            target.format = EpromFormat::ihex;
        else if (*f == "srec")
            target.format = EpromFormat::srec;
        else
            return cli_usage_error(USAGE, "compile: unknown format '%s' (bin, ihex or srec)",
                                   f->c_str());
    }

    CliSource source;
    if (!cli_load_source(args.positional[0], args, "no EPROM files written", source))
        return cli_failed;
    target.config_name = source.config_file;
    // Null when --out is not given.
    target.base = args.value("--out");
    // The configuration must stay first, since report takes index 0 for it. An options file is
    // added only when the levels came with a file name.
    target.inputs = {source.config_file};
    if (!source.options_file.empty())
        target.inputs.push_back(source.options_file);
    return report(write_eprom_pair(source.config, source.options.ptt_active_level, target), source);
}

} // namespace qv
