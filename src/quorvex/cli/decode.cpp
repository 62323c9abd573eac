// quorvex decode: the configuration behind an EPROM pair. For codes 0..7 the
// encoding loses nothing once the PTT levels are known: the audio field and
// the PTT bit of a port give back its code.
#include <array>
#include <cstdarg>
#include <cstdio>

#include "platform/dos_files.h"
#include "platform/file_pair.h"
#include "quorvex/cli/cli_internal.h"
#include "quorvex/model/eprom.h"

namespace qv {

namespace {

const char USAGE[] = "decode IMAGE1 IMAGE2 [--options FILE | --levels LHHL]\n"
                     "                      [--out NAME.CFG] [--force]";

const char* level_name(int level)
{
    return level ? "High" : "Low";
}

std::string where(int address)
{
    TableSelect s{0, 0, 0};
    eprom_address_select(address, &s);
    char text[96];
    std::snprintf(text, sizeof text, "address 0x%03X (mode %d, %s, line %d %s)", address, s.mode,
                  combination_name(s.combination, " and ").c_str(), s.line,
                  cli_cor_text(s.line).c_str());
    return text;
}

// What the PTT level of a port must be for this element to come from a code
// 0..7, or -1 when the element does not tell: fields 1..5 come only from
// keyed codes, field 6 only from mute; field 0 is both code 0 and off.
int level_told(uint16_t word, int port)
{
    const int field = word_audio_field(word, port), bit = word_ptt_bit(word, port);
    if (field >= 1 && field <= 5)
        return bit ^ 1;
    if (field == 6)
        return bit;
    return -1;
}

} // namespace

// The code of an element under a PTT level; false when no code 0..7 gives it.
// The code then given keeps the audio field (7 for the field no code has).
bool cli_element_code(uint16_t word, int port, int level, int16_t* code)
{
    const int field = word_audio_field(word, port);
    const bool keyed = (word_ptt_bit(word, port) ^ level) != 0;
    if (field == 7) {
        *code = AUDIO_OFF;
        return false;
    }
    if (field == 0) {
        *code = keyed ? AUDIO_MAIN : AUDIO_OFF;
        return true;
    }
    *code = static_cast<int16_t>(field);
    return keyed == (field != AUDIO_MUTE);
}

namespace {

using ImagePair = std::array<EpromImage, 2>;

// What stands in the way of a configuration. Images of anything else (random
// bytes, another device's EPROM) have a fault at nearly every address: the
// list of addresses stops after LISTED lines and says how many more there are.
class Problems {
public:
    static constexpr int LISTED = 20;
    int count = 0;

    void add() { ++count; }
    void at_address(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        ++count;
        if (++addresses_ > LISTED)
            return;
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        cli_error("%s", text);
    }
    // "N more" once the list is cut.
    void end_of_list(const std::string& pair) const
    {
        if (addresses_ > LISTED)
            cli_error("%s: %d more %s not listed", pair.c_str(), addresses_ - LISTED,
                      addresses_ - LISTED == 1 ? "problem" : "problems");
    }

private:
    int addresses_ = 0;
};

uint16_t word_at(const ImagePair& images, int n)
{
    return image_word(images[0][n], images[1][n]);
}

// Reads both images; false when one cannot be read. An image that is not
// exactly 4096 bytes, and every byte below the tables that is not 0x00, is a
// problem.
bool read_images(const std::string (&names)[2], ImagePair& images, Problems& problems)
{
    for (int i = 0; i < 2; ++i) {
        long length = 0;
        if (!cli_load_image(names[i], images[i], length))
            return false;
        if (length != EPROM_SIZE) {
            cli_error("%s: %ld bytes, an EPROM image holds exactly %d%s", names[i].c_str(), length,
                      EPROM_SIZE, length < EPROM_SIZE ? " (the missing bytes count as 0x00)" : "");
            problems.add();
        }
    }
    for (int n = 0; n < EPROM_TABLE_START; ++n)
        if (images[0][n] != 0 || images[1][n] != 0) {
            problems.at_address("address 0x%03X: %s holds 0x%02X and %s 0x%02X, but below "
                                "0xE00 both images hold 0x00",
                                n, names[0].c_str(), images[0][n], names[1].c_str(), images[1][n]);
        }
    return true;
}

// The PTT levels read off the images, each port's by the elements that tell
// it, reported; false when OPTIONS.DEF is needed and cannot be read.
bool levels_from_images(const ImagePair& images, const std::string& pair, bool force,
                        int (&level)[PORTS], Problems& problems)
{
    int votes[PORTS][2] = {}, first_address[PORTS][2] = {};
    for (int n = EPROM_TABLE_START; n < EPROM_SIZE; ++n)
        for (int p = 0; p < PORTS; ++p) {
            const int told = level_told(word_at(images, n), p);
            if (told >= 0 && votes[p][told]++ == 0)
                first_address[p][told] = n;
        }
    OptionSet fallback{};
    bool fallback_found = false, fallback_read = false;
    std::string inferred, untold;
    for (int p = 0; p < PORTS; ++p) {
        char text[96];
        const bool contradictory = votes[p][0] > 0 && votes[p][1] > 0;
        if (contradictory) {
            cli_error("%s: the PTT bits of port %d contradict each other: %s needs "
                      "level High, %s needs Low",
                      pair.c_str(), p, where(first_address[p][1]).c_str(),
                      where(first_address[p][0]).c_str());
            problems.add();
        }
        // The level most elements tell; as many for High as for Low (none
        // at all, or a tie) decides nothing, and the port is treated as
        // one the images do not tell.
        if (votes[p][0] != votes[p][1]) {
            level[p] = votes[p][1] > votes[p][0];
            if (contradictory)
                std::snprintf(text, sizeof text, "port %d %s (contradictory, the most told)", p,
                              level_name(level[p]));
            else
                std::snprintf(text, sizeof text, "port %d %s (from the images)", p,
                              level_name(level[p]));
        } else {
            if (!fallback_read) {
                fallback_read = true;
                if (!cli_load_default_options(fallback, &fallback_found))
                    return false;
            }
            level[p] = fallback.ptt_active_level[p] != 0;
            std::snprintf(
                text, sizeof text, "port %d %s (%s; %s%s)", p, level_name(level[p]),
                contradictory ? "as many elements tell High as Low" : "the images do not tell",
                fallback_found ? "from " : "Low used", fallback_found ? OPTIONS_FILE_NAME : "");
            if (!fallback_found) {
                untold += untold.empty() ? "" : ", ";
                untold += std::to_string(p);
            }
        }
        inferred += inferred.empty() ? "" : ", ";
        inferred += text;
    }
    cli_note("PTT levels: %s", inferred.c_str());
    // Off and "main, keyed" differ only in the PTT bit: without the level
    // a wrong guess turns one into the other, so it is never made silently.
    if (!untold.empty()) {
        cli_error("%s: the images do not tell the PTT level of port%s %s - pass "
                  "--options FILE%s",
                  pair.c_str(), untold.size() > 1 ? "s" : "", untold.c_str(),
                  force ? " (--force: Low used)" : " (--force uses Low)");
        problems.add();
    }
    OptionSet here{};
    bool here_found = false;
    if (cli_load_default_options(here, &here_found) && here_found) {
        bool same = true;
        for (int p = 0; p < PORTS; ++p)
            same = same && (here.ptt_active_level[p] != 0) == (level[p] != 0);
        if (!same)
            cli_error("%s here holds other PTT levels: compile with --options "
                      "and these levels to get the same images back",
                      OPTIONS_FILE_NAME);
    }
    return true;
}

// The PTT levels: as given, from the options file, or read off the images;
// false when a file they come from cannot be read.
bool tell_levels(const CliArgs& args, const ImagePair& images, const std::string& pair, bool force,
                 int (&level)[PORTS], Problems& problems)
{
    if (const std::string* levels = args.value("--levels")) {
        int16_t given[PORTS];
        cli_parse_levels(*levels, given);
        for (int p = 0; p < PORTS; ++p)
            level[p] = given[p] != 0;
        return true;
    }
    if (const std::string* file = args.value("--options")) {
        OptionSet options{};
        if (!cli_load_options(*file, options))
            return false;
        for (int p = 0; p < PORTS; ++p)
            level[p] = options.ptt_active_level[p] != 0;
        return true;
    }
    return levels_from_images(images, pair, force, level, problems);
}

// The configuration behind the images under these levels; every element that
// no code gives is a problem (its code keeps the audio field where it can).
Configuration rebuild_config(const ImagePair& images, const std::string& pair,
                             const int (&level)[PORTS], Problems& problems)
{
    Configuration config;
    INIT_CONFIG(config);
    for (int n = EPROM_TABLE_START; n < EPROM_SIZE; ++n) {
        TableSelect s;
        eprom_address_select(n, &s);
        const uint16_t word = word_at(images, n);
        for (int p = 0; p < PORTS; ++p) {
            int16_t& code = config.table[s.mode][s.combination].line[s.line].port[p];
            if (cli_element_code(word, p, level[p], &code))
                continue;
            const bool keyed = (word_ptt_bit(word, p) ^ level[p]) != 0;
            if (word_audio_field(word, p) == 7)
                problems.at_address("%s: %s, port %d: audio field 7 - no code gives this field",
                                    pair.c_str(), where(n).c_str(), p);
            else
                problems.at_address("%s: %s, port %d: audio field %d with the port %s - no code "
                                    "gives this",
                                    pair.c_str(), where(n).c_str(), p, word_audio_field(word, p),
                                    keyed ? "keyed" : "not keyed");
        }
    }
    return config;
}

} // namespace

int cli_decode(int argc, char** argv)
{
    CliArgs args;
    if (!cli_parse("decode", USAGE, argc, argv, 2,
                   {{"--options", true}, {"--levels", true}, {"--out", true}, {"--force", false}},
                   2, args))
        return cli_usage;
    if (args.answered)
        return cli_answer(args);
    if (!cli_level_args_ok("decode", USAGE, args))
        return cli_usage;
    // Every file as it stands on disk, once: the checks, the reads, the save
    // and the messages all use these names.
    const std::string names[2] = {dos_name_on_disk(args.positional[0].c_str()),
                                  dos_name_on_disk(args.positional[1].c_str())};
    const bool force = args.has("--force");
    // An element lies in both images: messages about one name the pair.
    const std::string pair = names[0] + " and " + names[1];
    Problems problems;

    // One file given for both images is a slip of the hand, not a pair: it
    // would decode into nonsense, or over the file itself as the output.
    if (names[0] == names[1] || same_file(names[0].c_str(), names[1].c_str())) {
        cli_error("%s and %s are the same file - decode reads the two images of a pair "
                  "(NAME.PR1 and NAME.PR2)",
                  args.positional[0].c_str(), args.positional[1].c_str());
        return cli_failed;
    }

    // Refused before anything is read, --force or not: writing the
    // configuration over one of the files it comes from would destroy the
    // only copy of it. The output is compared with each input as the entry on
    // disk it means (through links; another letter case for the program's
    // own kinds of file).
    const std::string* out = args.value("--out");
    const std::string output = dos_name_on_disk(
        (out ? *out : eprom_file_name(cli_base_name(names[0]).c_str(), ".CFG")).c_str());
    for (const std::string& name : names)
        if (output == name || same_file(output.c_str(), name.c_str())) {
            cli_error("%s is one of the images read%s - choose another --out name", output.c_str(),
                      cli_same_as(output, name).c_str());
            return cli_failed;
        }
    if (const std::string* file = args.value("--options"))
        if (same_file(output.c_str(), file->c_str())) {
            cli_error("%s is the options file read%s - choose another --out name", output.c_str(),
                      cli_same_as(output, *file).c_str());
            return cli_failed;
        }

    ImagePair images;
    if (!read_images(names, images, problems))
        return cli_failed;
    int level[PORTS] = {0, 0, 0, 0};
    if (!tell_levels(args, images, pair, force, level, problems))
        return cli_failed;
    const Configuration config = rebuild_config(images, pair, level, problems);

    problems.end_of_list(pair);
    if (problems.count > 0 && !force) {
        cli_error("%d problem%s found - nothing written (--force writes anyway)", problems.count,
                  problems.count == 1 ? "" : "s");
        return cli_failed;
    }
    if (!cli_write_config(output, config, force))
        return cli_failed;
    return problems.count > 0 ? cli_failed : cli_ok;
}

} // namespace qv
