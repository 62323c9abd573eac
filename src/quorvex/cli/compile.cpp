// quorvex compile: the EPROM programmer files of a configuration, the same
// bytes under the same names as the editor writes them.
#include <cstdio>
#include <vector>

#include "platform/dos_files.h"
#include "quorvex/cli/cli_internal.h"
#include "quorvex/model/eprom.h"

namespace {

const char USAGE[] = "compile NAME.CFG [--options FILE] [--out BASE]";

// Puts the earlier content of a file back after its partner could not be
// written, so that the pair on disk always belongs together.
void restore_previous(const std::string& name, bool existed, const std::vector<uint8_t>& old)
{
    const bool ok = existed ? SAVE_WHOLE_FILE(name.c_str(), old.data(), old.size()) ==
                                  SaveResult::ok
                            : DELETE_FILE(name.c_str()) == 0;
    if (ok)
        CLI_ERROR("%s left as it was", name.c_str());
    else
        CLI_ERROR("%s could not be put back: it belongs to the new configuration", name.c_str());
}

}  // namespace

int CLI_COMPILE(int argc, char** argv)
{
    CliArgs args;
    if (!CLI_PARSE("compile", USAGE, argc, argv, 2, {{"--options", true}, {"--out", true}}, 1,
                   args))
        return CLI_USAGE;
    const std::string& input = args.positional[0];

    Configuration config;
    int foreign = 0;
    if (!CLI_LOAD_CONFIG(input, config, &foreign))
        return CLI_FAILED;
    if (foreign > 0) {
        CLI_ERROR("%s: %d codes outside 0..7 - no EPROM files written", input.c_str(), foreign);
        return CLI_FAILED;
    }

    OptionSet options{};
    if (const std::string* file = args.value("--options")) {
        if (!CLI_LOAD_OPTIONS(*file, options))
            return CLI_FAILED;
    } else {
        bool found = false;
        if (!CLI_LOAD_DEFAULT_OPTIONS(options, &found))
            return CLI_FAILED;
        if (!found)
            CLI_ERROR("no OPTIONS.DEF in the current directory - every PTT level Low");
    }

    std::string first_name, second_name;
    if (const std::string* base = args.value("--out")) {
        first_name = *base + ".PR1";
        second_name = *base + ".PR2";
    } else {
        const std::string name = CLI_BASE_NAME(input);
        first_name = EPROM_FILE_NAME(name.c_str(), ".PR1");
        second_name = EPROM_FILE_NAME(name.c_str(), ".PR2");
    }
    // Both refusals come before anything is written.
    for (const std::string* name : {&first_name, &second_name})
        if (CLI_READ_ONLY(*name)) {
            CLI_ERROR("can not overwrite read-only file %s - no EPROM files written",
                      name->c_str());
            return CLI_FAILED;
        }

    EpromImage first, second;
    BUILD_EPROM_IMAGES(config, options.ptt_active_level, first, second);

    std::vector<uint8_t> old_first;
    long old_length = 0;
    const bool first_existed = CLI_EXISTS(first_name);
    if (first_existed &&
        !CLI_READ_FILE(first_name, static_cast<size_t>(-1), old_first, old_length)) {
        CLI_ERROR("no EPROM files written");
        return CLI_FAILED;
    }
    if (!CLI_SAVE(first_name, first.data(), first.size()))
        return CLI_FAILED;
    if (!CLI_SAVE(second_name, second.data(), second.size())) {
        restore_previous(first_name, first_existed, old_first);
        return CLI_FAILED;
    }
    std::printf("wrote %s and %s\n", first_name.c_str(), second_name.c_str());
    return CLI_OK;
}
