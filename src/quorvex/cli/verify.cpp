// quorvex verify: an EPROM pair read back from the programmer against the
// images compile makes of a configuration. Every differing table address gets
// one line naming what it selects and, per port that differs, the route the
// configuration asks for against the route the images hold.
#include <cstdio>
#include <string>

#include "platform/dos_files.h"
#include "quorvex/cli/cli_internal.h"
#include "quorvex/model/eprom.h"

namespace qv {

namespace {

const char USAGE[] = "verify NAME.CFG IMAGE1 IMAGE2 [--options FILE | --levels LHHL]";
// verify's status for anything it could not check (1 means "they differ").
constexpr int VERIFY_ERROR = 2;

// A port's route in a word, in the mode screen's words: its label and, when
// no code 0..7 gives that field and PTT bit, the raw field and PTT state.
std::string route(uint16_t word, int port, int level)
{
    int16_t code = AUDIO_OFF;
    if (cli_element_code(word, port, level, &code))
        return std::string("[") + audio_label(code, MarkSet::ascii) + "]";
    const int field = word_audio_field(word, port);
    const bool keyed = (word_ptt_bit(word, port) ^ level) != 0;
    char text[48];
    std::snprintf(text, sizeof text, "[field %d, %s]", field, keyed ? "keyed" : "not keyed");
    return text;
}

} // namespace

int cli_verify(int argc, char** argv)
{
    CliArgs args;
    if (!cli_parse("verify", USAGE, argc, argv, 2, {{"--options", true}, {"--levels", true}}, 3,
                   args))
        return cli_usage;
    if (args.answered)
        return cli_answer(args);
    if (!cli_level_args_ok("verify", USAGE, args))
        return cli_usage;
    // The files as they stand on disk, in every step and every message.
    const std::string names[2] = {dos_name_on_disk(args.positional[1].c_str()),
                                  dos_name_on_disk(args.positional[2].c_str())};

    CliSource source;
    if (!cli_load_source(args.positional[0], args, "nothing verified", source))
        return VERIFY_ERROR;
    const std::string& input = source.config_file;
    const OptionSet& options = source.options;
    EpromImage want[2];
    build_eprom_images(source.config, options.ptt_active_level, want[0], want[1]);
    EpromImage got[2];
    for (int i = 0; i < 2; ++i) {
        long length = 0;
        if (!cli_load_image(names[i], got[i], length))
            return VERIFY_ERROR;
        if (length != EPROM_SIZE) {
            cli_error("%s: %ld bytes, an EPROM image holds exactly %d", names[i].c_str(), length,
                      EPROM_SIZE);
            return VERIFY_ERROR;
        }
    }

    int differing = 0;
    for (int n = 0; n < EPROM_SIZE; ++n) {
        if (got[0][n] == want[0][n] && got[1][n] == want[1][n])
            continue;
        ++differing;
        if (n < EPROM_TABLE_START) {
            std::printf("address 0x%03X: below the table, holds 0x%02X and 0x%02X instead of "
                        "0x00 and 0x00\n",
                        n, got[0][n], got[1][n]);
            continue;
        }
        TableSelect s{0, 0, 0};
        eprom_address_select(n, &s);
        const uint16_t w = image_word(want[0][n], want[1][n]);
        const uint16_t g = image_word(got[0][n], got[1][n]);
        std::string ports;
        for (int p = 0; p < PORTS; ++p) {
            const uint16_t own = word_port_bits(p);
            if ((w & own) == (g & own))
                continue;
            const int level = options.ptt_active_level[p] != 0;
            ports += ports.empty() ? "" : ", ";
            ports += "port " + std::to_string(p) + " " + route(w, p, level) + " -> " +
                     route(g, p, level);
        }
        std::printf("address 0x%03X: mode %d, %s, line %d %s: %s\n", n, s.mode,
                    combination_name(s.combination, " and ").c_str(), s.line,
                    cli_cor_text(s.line).c_str(), ports.c_str());
    }
    if (differing > 0) {
        std::printf("%s and %s differ from %s at %d address%s\n", names[0].c_str(),
                    names[1].c_str(), input.c_str(), differing, differing == 1 ? "" : "es");
        return cli_failed;
    }
    cli_note("%s and %s match %s", names[0].c_str(), names[1].c_str(), input.c_str());
    return cli_ok;
}

} // namespace qv
