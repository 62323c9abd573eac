// quorvex dump and quorvex diff: the routing tables as plain text in the
// layout of the mode screen, and the elements in which two configurations
// differ.
#include <cctype>
#include <cstdio>
#include <string>

#include "quorvex/cli/cli_internal.h"

namespace qv {

namespace {

// The usage texts are handed to both cli_parse and, for dump, cli_usage_error, so an option added
// to a command's parse list also needs its place here.
const char DUMP_USAGE[] = "dump NAME.CFG [--mode N] [--linking hub|chain]\n"
                          "                    [--audio voted|mixed]";
const char DIFF_USAGE[] = "diff A.CFG B.CFG";
// diff's status for a file it could not compare (1 means "they differ").
constexpr int DIFF_ERROR = 2;

std::string lower(std::string s)
{
    // std::tolower is undefined for negative values other than EOF, and a plain char may be
    // negative, hence the detour through unsigned char.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Parses a choice between two words; -1 when the value is neither.
int choice(const std::string& value, const char* zero, const char* one)
{
    // Just the value is lowered, so both candidate words must be passed in lower case: "HUB"
    // against "hub" and "chain" gives 0.
    const std::string v = lower(value);
    return v == zero ? 0 : v == one ? 1 : -1;
}

void print_line(const std::string& text)
{
    // Padding at the end of a row is dropped. A text that is empty or all spaces has no last
    // character to keep (npos) and prints as a bare newline.
    size_t end = text.find_last_not_of(' ');
    std::printf("%s\n", end == std::string::npos ? "" : text.substr(0, end + 1).c_str());
}

const char RULE[] =
    "-------------------------------------------------------------------------------";

void print_table(const std::string& name, int mode, int combination, const ModeTable& table)
{
    // A long configuration name is cut off by snprintf at this size, which then also costs the
    // fields after it; %-12s pads a short name but does not shorten a long one.
    char text[128];
    print_line(RULE);
    std::snprintf(text, sizeof text,
                  "  Configuration: %-12s    Mode: %d      Audio: %s     Linking: %s", name.c_str(),
                  mode, audio_name(combination_audio(combination)),
                  linking_label(combination_linking(combination)));
    print_line(text);
    print_line(RULE);
    print_line("   Active COR Inputs      Audio Output Connected To     Active PTT Outputs");
    print_line("   +-0-+-1-+-2-+-3-+--+---0---+---1---+---2---+---3---+--+-0-+-1-+-2-+-3-+");
    for (int l = 0; l < LINES; ++l) {
        std::string row = "   |";
        for (int p = 0; p < PORTS; ++p)
            row += (l & (8 >> p)) ? " x |" : " . |";
        row += "  |";
        // With a space on each side, a label has to be five characters wide to fill the seven
        // dashes of the heading.
        for (int p = 0; p < PORTS; ++p) {
            row += ' ';
            row += audio_label(table.line[l].port[p], MarkSet::ascii);
            row += " |";
        }
        row += "  |";
        // The PTT columns have no data of their own: they come from the same codes as the audio
        // columns.
        for (int p = 0; p < PORTS; ++p)
            row += ptt_keyed(table.line[l].port[p]) ? " x |" : " . |";
        print_line(row);
    }
    print_line("   +---+---+---+---+--+-------+-------+-------+-------+--+---+---+---+---+");
}

std::string label_of(int16_t code)
{
    std::string text = "[";
    text += audio_label(code, MarkSet::ascii);
    text += "]";
    // The raw number is added for a code outside the range, so that a diff between two such codes,
    // say 9 and 12, still shows what changed.
    if (code < AUDIO_MAIN || code > AUDIO_OFF)
        text += " (code " + std::to_string(code) + ")";
    return text;
}

} // namespace

// Options are checked in full before the file is loaded, so a bad value ends with the usage status
// and no table printed.
int cli_dump(int argc, char** argv)
{
    CliArgs args;
    if (!cli_parse("dump", DUMP_USAGE, argc, argv, 2,
                   {{"--mode", true}, {"--linking", true}, {"--audio", true}}, 1, args))
        return cli_usage;
    if (args.answered)
        return cli_answer(args);
    // -1 stands for "no filter"; without options all 32 tables are printed.
    int only_mode = -1, only_linking = -1, only_audio = -1;
    if (const std::string* v = args.value("--mode")) {
        // The length test comes first, so an empty value is refused before its first character is
        // looked at, and "07" is refused too.
        if (v->size() != 1 || (*v)[0] < '0' || (*v)[0] > '7')
            return cli_usage_error(DUMP_USAGE, "dump: invalid mode '%s' (0..7)", v->c_str());
        only_mode = (*v)[0] - '0';
    }
    if (const std::string* v = args.value("--linking")) {
        // The order of the words matters: the index is compared with combination_linking below, as
        // --audio's is with combination_audio.
        only_linking = choice(*v, "hub", "chain");
        if (only_linking < 0)
            return cli_usage_error(DUMP_USAGE, "dump: invalid linking '%s' (hub or chain)",
                                   v->c_str());
    }
    if (const std::string* v = args.value("--audio")) {
        only_audio = choice(*v, "voted", "mixed");
        if (only_audio < 0)
            return cli_usage_error(DUMP_USAGE, "dump: invalid audio '%s' (voted or mixed)",
                                   v->c_str());
    }

    const std::string& input = args.positional[0];
    Configuration config;
    int foreign = 0;
    if (!cli_load_config(input, config, &foreign))
        return cli_failed;
    const std::string name = cli_base_name(input);
    bool first = true;
    for (int m = 0; m < MODES; ++m)
        for (int c = 0; c < OPTION_COMBINATIONS; ++c) {
            // The filters add up: a table is printed when it passes each one that was given.
            if ((only_mode >= 0 && m != only_mode) ||
                (only_linking >= 0 && combination_linking(c) != only_linking) ||
                (only_audio >= 0 && combination_audio(c) != only_audio))
                continue;
            // The blank line goes before every table but the first, so the output neither starts
            // nor ends with one.
            if (!first)
                std::printf("\n");
            first = false;
            print_table(name, m, c, config.table[m][c]);
        }
    // Codes outside the range do not stop the printing, but they do turn the exit status into a
    // failure.
    return foreign > 0 ? cli_failed : cli_ok;
}

int cli_diff(int argc, char** argv)
{
    CliArgs args;
    if (!cli_parse("diff", DIFF_USAGE, argc, argv, 2, {}, 2, args))
        return cli_usage;
    if (args.answered)
        return cli_answer(args);
    const std::string& a_name = args.positional[0];
    const std::string& b_name = args.positional[1];
    Configuration a, b;
    int foreign_a = 0, foreign_b = 0;
    // The second file is not loaded when the first one fails.
    if (!cli_load_config(a_name, a, &foreign_a) || !cli_load_config(b_name, b, &foreign_b))
        return DIFF_ERROR;
    int differences = 0;
    for (int m = 0; m < MODES; ++m)
        for (int c = 0; c < OPTION_COMBINATIONS; ++c)
            for (int l = 0; l < LINES; ++l)
                for (int p = 0; p < PORTS; ++p) {
                    const int16_t x = a.table[m][c].line[l].port[p];
                    // Raw codes are compared, so two different foreign codes count as a
                    // difference.
                    const int16_t y = b.table[m][c].line[l].port[p];
                    if (x == y)
                        continue;
                    ++differences;
                    std::printf("mode %d, %s, line %d %s, port %d: %s -> %s\n", m,
                                combination_name(c, " and ").c_str(), l, cli_cor_text(l).c_str(), p,
                                label_of(x).c_str(), label_of(y).c_str());
                }
    // Two equal configurations print nothing here; the status alone tells the result.
    if (differences > 0)
        std::printf("%s and %s differ in %d element%s\n", a_name.c_str(), b_name.c_str(),
                    differences, differences == 1 ? "" : "s");
    // This test must stay ahead of the next one: a foreign code in either file outranks the result
    // of the comparison, even when differences have been printed.
    if (foreign_a > 0 || foreign_b > 0)
        return DIFF_ERROR;
    return differences > 0 ? cli_failed : cli_ok;
}

} // namespace qv
