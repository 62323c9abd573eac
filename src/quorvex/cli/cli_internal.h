// Shared pieces of the command-line tools: argument parsing, messages, file
// reading and safe output, labels. Defined by job: the command line and the
// messages in cli_args.cpp, the reading of inputs in cli_load.cpp, the
// writing of outputs in cli_output.cpp, the PTT levels in cli_levels.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvex/model/configuration.h"
#include "quorvex/model/eprom.h"
#include "quorvex/model/eprom_formats.h"

namespace qv {

constexpr int cli_ok = 0;
constexpr int cli_failed = 1;
constexpr int cli_usage = 2;

// ---- arguments -------------------------------------------------------------

struct CliOptionDef {
    const char* name; // e.g. "--out"
    bool takes_value;
};

struct CliArgs {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options; // in order given
    bool answered = false; // --help or --version given: print it and stop
    // The value of the last occurrence of an option, or nullptr.
    const std::string* value(const char* name) const;
    bool has(const char* name) const { return value(name) != nullptr; }
};

// Parses argv[first..] with getopt_long: the options defined in defs (as
// "--name VALUE" or "--name=VALUE", before or after the operands), "--" ends
// the options. Exactly `positional` operands are required; an unknown or a
// repeated option is a usage error too. --help and --version are known to
// every tool (then `answered` is set and the operands are not counted). On a
// usage error prints a message and the tool's usage line on stderr and
// returns false. Messages name the tool ("compile: ..."); tool "" is the
// program itself.
bool cli_parse(const char* tool, const char* usage, int argc, char** argv, int first,
               const std::vector<CliOptionDef>& defs, size_t positional, CliArgs& out);

// "quorvex: " + text on stderr: every message of the tools goes there, so
// that standard output carries only data. cli_note for what went right.
void cli_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void cli_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A usage error: message, the usage line and the hint to --help, on stderr.
int cli_usage_error(const char* usage, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// ---- files ---------------------------------------------------------------

// Reads up to `limit` bytes of a regular file; `length` receives its full
// length. On failure reports it (naming the file) and returns false.
bool cli_read_file(const std::string& name, size_t limit, std::vector<uint8_t>& bytes,
                   long& length);

// Loads a configuration file through the shared flow: exactly 4096 bytes.
// Codes outside 0..7 are reported (naming the file) and counted in *foreign;
// the configuration is still filled. *on_disk receives the file's name as on
// disk. The one configuration loader of the tools.
bool cli_load_config(const std::string& name, Configuration& config, int* foreign,
                     std::string* on_disk = nullptr);

// Loads an options file as the editor does: any length, its first 12 bytes,
// a shorter file padded with zeros. *on_disk: its name as on disk.
bool cli_load_options(const std::string& name, OptionSet& options, std::string* on_disk = nullptr);

// The options of "OPTIONS.DEF" in the current directory; *found tells whether
// it was there (when not, every word is 0, as in the editor).
bool cli_load_default_options(OptionSet& options, bool* found);

// The PTT levels of --levels: four letters L or H (either case), port 0
// first. False when the text is not that.
bool cli_parse_levels(const std::string& text, int16_t levels[PORTS]);
// The tool's check of --levels and --options given together or --levels
// that is not four letters L or H: a usage error (reported, false).
bool cli_level_args_ok(const char* tool, const char* usage, const CliArgs& args);
// "LHHL (port 0 Low, port 1 High, port 2 High, port 3 Low)".
std::string cli_levels_text(const int16_t levels[PORTS]);

// The options file that belongs to a configuration: the one beside it, or
// else the one in the current folder (as on disk; *where then says which,
// " (beside the configuration)" or " (in the current folder)"). Empty when
// there is none.
std::string cli_find_options_file(const std::string& config_file, const char** where);

// The PTT levels the images of a configuration are made with, never a guess:
// --levels, or --options FILE, or the options file beside the configuration,
// or else the one in the current folder. Says on standard error where they
// came from. With none of these it reports (naming what was looked for and
// how to give the levels, `nothing` saying what is then not done) and
// returns false, as on any fault reading the file found. *used receives the
// options file read (as on disk; empty for --levels).
bool cli_ptt_levels(const CliArgs& args, const std::string& config_file, const char* nothing,
                    OptionSet& options, std::string* used = nullptr);

// Loads an EPROM image written as raw binary, Intel HEX or S-records (told
// apart by the content). A binary file of another length than 4096 is not
// refused here: `length` tells it, missing bytes are 0x00. A HEX or S-record
// file with any fault is reported naming the file and line, and refused.
bool cli_load_image(const std::string& name, EpromImage& image, long& length);

bool cli_exists(const std::string& name);

// Writes a whole file so that nothing partly written ever sits under `name`.
// Reports a failure naming the file as on disk, with its real cause (a
// read-only file, no such folder, the system's error). *written receives the
// name of the file written, as on disk.
bool cli_save(const std::string& name, const void* data, size_t n, std::string* written = nullptr);

// A tool's text output: on standard output without --out or with --out -,
// otherwise saved as the file it names ("wrote NAME", as on disk). cli_ok or
// cli_failed.
int cli_write_output(const std::string* out, const std::string& text);

// Saves a configuration as output ("wrote NAME", as on disk); an existing
// output is replaced only with force. Reports what stopped it.
bool cli_write_config(const std::string& output, const Configuration& config, bool force);

// How a message about an output that is an input names both: "" when the
// output is given by the input's own name, otherwise " (the same file as
// INPUT)" (a link onto it, another path to it).
std::string cli_same_as(const std::string& output, const std::string& input);

// The file name without its directory part.
std::string cli_base_name(const std::string& path);

// ---- labels (the audio labels and option names are the model's) ------------

// "(COR 0 3)" or "(no COR)".
std::string cli_cor_text(int line);

// The code of port `port` in a table word under its PTT level (0 Low, 1
// High); false when no code 0..7 gives that field and PTT bit (the code then
// given keeps the audio field, 7 for the field no code has).
bool cli_element_code(uint16_t word, int port, int level, int16_t* code);

// ---- the tools -------------------------------------------------------------

// What compile and verify start from: the configuration (cli_load_config)
// and its PTT levels (cli_ptt_levels). False (reported) on any fault, also
// for codes outside 0..7, which have no encoding. The names of the files read,
// as on disk, go to *config_file and *options_file (empty for --levels).
struct CliSource {
    Configuration config;
    OptionSet options;
    std::string config_file, options_file;
};
bool cli_load_source(const std::string& input, const CliArgs& args, const char* nothing,
                     CliSource& source);

// The help text and the version lines, on standard output; cli_ok.
int cli_print_help();
int cli_print_version();
// A tool's answer to --help or --version (args.answered).
int cli_answer(const CliArgs& args);

int cli_compile(int argc, char** argv);
int cli_verify(int argc, char** argv);
int cli_decode(int argc, char** argv);
int cli_dump(int argc, char** argv);
int cli_diff(int argc, char** argv);

// ---- the text form and the report ------------------------------------------

// The most bytes read of a configuration given as text: far more than the
// text of any configuration (about 30 KB).
constexpr size_t cli_text_limit = 1 << 20;

// The configuration loader's way to the text form: when the content read
// (`length` bytes, of which `bytes` holds at most cli_text_limit) is the text
// form, *is_text is set and config read from it; a fault is reported as
// "NAME:LINE:COLUMN: what" and false returned. Otherwise nothing is done.
bool cli_config_text_hook(const std::string& name, const std::vector<uint8_t>& bytes, long length,
                          Configuration& config, bool* is_text);

int cli_export(int argc, char** argv);
int cli_import(int argc, char** argv);
int cli_report(int argc, char** argv);

} // namespace qv
