// quorvex compile: the EPROM programmer files of a configuration, the same
// bytes under the same names as the editor writes them, as raw binary images
// or as Intel HEX or S-record files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos_files.h"
#include "platform/file_pair.h"
#include "quorvex/cli/cli_internal.h"
#include "quorvex/model/eprom.h"
#include "quorvex/model/eprom_formats.h"

namespace {

const char USAGE[] =
    "compile NAME.CFG [--options FILE | --levels LHHL] [--out BASE] [--format bin|ihex|srec]";

} // namespace

bool CLI_BUILD_IMAGES(const std::string& input, const CliArgs& args, const char* nothing,
                      EpromImage& first, EpromImage& second, OptionSet* used)
{
    Configuration config;
    int foreign = 0;
    if (!CLI_LOAD_CONFIG(input, config, &foreign))
        return false;
    if (foreign > 0) {
        CLI_ERROR("%s: %d %s outside 0..7 - no EPROM images made", input.c_str(), foreign,
                  foreign == 1 ? "code" : "codes");
        return false;
    }
    OptionSet options{};
    if (!CLI_PTT_LEVELS(args, input, nothing, options))
        return false;
    BUILD_EPROM_IMAGES(config, options.ptt_active_level, first, second);
    if (used)
        *used = options;
    return true;
}

int CLI_COMPILE(int argc, char** argv)
{
    CliArgs args;
    if (!CLI_PARSE("compile", USAGE, argc, argv, 2,
                   {{"--options", true}, {"--levels", true}, {"--out", true}, {"--format", true}},
                   1, args))
        return CLI_USAGE;
    if (args.answered)
        return CLI_ANSWER(args);
    if (!CLI_LEVEL_ARGS_OK("compile", USAGE, args))
        return CLI_USAGE;
    const std::string& input = args.positional[0];

    EpromFormat format = EpromFormat::bin;
    if (const std::string* f = args.value("--format")) {
        if (*f == "bin")
            format = EpromFormat::bin;
        else if (*f == "ihex")
            format = EpromFormat::ihex;
        else if (*f == "srec")
            format = EpromFormat::srec;
        else
            return CLI_USAGE_ERROR(USAGE, "compile: unknown format '%s' (bin, ihex or srec)",
                                   f->c_str());
    }

    EpromImage first, second;
    if (!CLI_BUILD_IMAGES(input, args, "no EPROM files written", first, second))
        return CLI_FAILED;

    std::string names[2];
    if (const std::string* base = args.value("--out")) {
        names[0] = *base + ".PR1";
        names[1] = *base + ".PR2";
    } else {
        const std::string name = CLI_BASE_NAME(input);
        names[0] = EPROM_FILE_NAME(name.c_str(), ".PR1");
        names[1] = EPROM_FILE_NAME(name.c_str(), ".PR2");
    }
    for (std::string& name : names)
        name += EPROM_FORMAT_EXTENSION(format);

    // Both targets are checked before either is touched.
    for (const std::string& name : names) {
        if (CLI_READ_ONLY(name)) {
            CLI_ERROR("can not overwrite read-only file %s - no EPROM files written", name.c_str());
            return CLI_FAILED;
        }
        if (!SAVE_TARGET_OPENABLE(name.c_str())) {
            CLI_ERROR("can not open %s for writing - no EPROM files written", name.c_str());
            return CLI_FAILED;
        }
    }

    std::string text[2];
    const EpromImage* images[2] = {&first, &second};
    const void* data[2];
    size_t sizes[2];
    for (int i = 0; i < 2; ++i) {
        if (format == EpromFormat::bin) {
            data[i] = images[i]->data();
            sizes[i] = images[i]->size();
            continue;
        }
        text[i] = format == EpromFormat::ihex ? EPROM_TO_IHEX(*images[i])
                                              : EPROM_TO_SREC(*images[i], CLI_BASE_NAME(names[i]));
        data[i] = text[i].data();
        sizes[i] = text[i].size();
    }
    const char* const c_names[2] = {names[0].c_str(), names[1].c_str()};
    errno = 0;
    const PairSaveResult result = SAVE_FILE_PAIR(c_names, data, sizes);
    if (result.failed != 0) {
        const int e = errno;
        CLI_ERROR("%s %s - no EPROM files written (%s)",
                  result.how == SaveResult::open_failed ? "can not create" : "error writing",
                  c_names[result.failed - 1], e != 0 ? std::strerror(e) : "unknown error");
        if (result.restored)
            CLI_NOTE("%s and %s left as they were", c_names[0], c_names[1]);
        else
            CLI_ERROR("%s could not be put back: it belongs to the new configuration", c_names[0]);
        return CLI_FAILED;
    }
    CLI_NOTE("wrote %s and %s", c_names[0], c_names[1]);
    return CLI_OK;
}
