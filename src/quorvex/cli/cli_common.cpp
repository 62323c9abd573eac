// Argument parsing, messages, file access and labels shared by the tools.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <getopt.h>
#include <sys/stat.h>

#include "platform/dos_files.h"
#include "platform/file_pair.h"
#include "quorvex/cli/cli_internal.h"
#include "quorvex/model/eprom_formats.h"
#include "quorvex/usecases/config_file.h"
#include "quorvex/usecases/file_result.h"
#include "quorvex/usecases/options_file.h"

namespace qv {

// The loop runs to the end instead of stopping at a match, so the last occurrence wins. The
// pointer leads into options and holds only until that vector is changed or destroyed.
const std::string* CliArgs::value(const char* name) const
{
    const std::string* found = nullptr;
    for (const auto& [option, value] : options)
        if (option == name)
            found = &value;
    return found;
}

namespace {

// The 0 tells the compiler that the arguments come as a va_list, so it checks the format string
// alone.
void vreport(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Adds the program name and the newline, so formats are passed without either. The va_list is used
// up here, and the caller that started it still has to end it.
void vreport(const char* format, va_list args)
{
    std::fputs("quorvex: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

// The result points into defs, so defs must outlive its use; nullptr means the name is not
// defined. Names are compared whole, with their leading dashes.
const CliOptionDef* find_option(const std::vector<CliOptionDef>& defs, const std::string& name)
{
    for (const CliOptionDef& s : defs)
        if (name == s.name)
            return &s;
    return nullptr;
}

} // namespace

void cli_note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vreport(format, args);
    va_end(args);
}

void cli_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vreport(format, args);
    va_end(args);
}

// Returns cli_usage so that a tool can report and leave in one statement; cli_parse ignores the
// value and returns false instead.
int cli_usage_error(const char* usage, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vreport(format, args);
    va_end(args);
    std::fprintf(stderr, "Usage: quorvex %s\nTry 'quorvex --help' for more information.\n", usage);
    return cli_usage;
}

// Works in three steps: build the getopt_long table, scan the options into out.options, then take
// over and count the operands. On false, out may already hold the options read before the faulty
// one.
bool cli_parse(const char* tool, const char* usage, int argc, char** argv, int first,
               const std::vector<CliOptionDef>& defs, size_t positional, CliArgs& out)
{
    // Every tool also knows --help and --version. getopt_long sees the tool
    // name as its argv[0]; it takes "--name VALUE" and "--name=VALUE", stops
    // at "--" and moves operands behind the options, so options may follow
    // the file names.
    std::vector<CliOptionDef> all = defs;
    all.push_back({"--help", false});
    all.push_back({"--version", false});
    std::vector<option> table;
    table.reserve(all.size() + 1);
    // getopt_long wants names without dashes, so name + 2 turns "--out" into "out"; every name in
    // defs must therefore start with two dashes. With a null flag and the value 0 a match returns
    // 0, and index tells which entry it was.
    for (const CliOptionDef& d : all)
        table.push_back({d.name + 2, d.takes_value ? required_argument : no_argument, nullptr, 0});
    table.push_back({nullptr, 0, nullptr, 0});

    // A copy of the pointers, because getopt_long reorders its array and the caller's argv must
    // stay as it is. The copy starts one before first, so first must be at least 1. The null added
    // at its end is why the argument count is args.size() - 1 from here on.
    std::vector<char*> args(argv + first - 1, argv + argc);
    args.push_back(nullptr);
    // One counter per entry of all, in the same order as table, so that index serves all three.
    std::vector<int> seen(all.size(), 0);
    // Keeps getopt_long from printing its own messages; the texts below replace them.
    opterr = 0;
    optind = 0; // a fresh scan: the tools may run more than once in a process
    for (;;) {
        // Set anew for each call, as getopt_long writes it only when a long option matches.
        int index = -1;
        // The leading ':' in the short option string makes a missing value come back as ':'
        // instead of '?', which lets the two faults be told apart. No short options are defined.
        const int r =
            getopt_long(static_cast<int>(args.size() - 1), args.data(), ":", table.data(), &index);
        if (r == -1)
            break;
        // The argument as typed, without a value given with '='.
        std::string typed = optind >= 1 && optind <= static_cast<int>(args.size() - 1)
                                ? args[static_cast<size_t>(optind - 1)]
                                : "";
        // "--out=x.hex" becomes "--out"; without '=' find gives npos and the text stays whole.
        typed = typed.substr(0, typed.find('='));
        if (r == ':') {
            cli_usage_error(usage, "%s: option '%s' needs a value", tool, typed.c_str());
            return false;
        }
        if (r == '?' || index < 0) {
            // A '?' has several causes. A known option that takes no value was given one, as in
            // "--help=x"; otherwise a non-zero optopt holds an unknown short letter, and what is
            // left is an unknown long name.
            const CliOptionDef* d = find_option(all, typed);
            if (d && !d->takes_value)
                cli_usage_error(usage, "%s: option '%s' takes no value", tool, typed.c_str());
            else if (optopt != 0)
                cli_usage_error(usage, "%s: unknown option '-%c'", tool, optopt);
            else
                cli_usage_error(usage, "%s: unknown option '%s'", tool, typed.c_str());
            return false;
        }
        const CliOptionDef& d = all[static_cast<size_t>(index)];
        // The counter belongs to the table entry, not to the text typed, so a shortened name that
        // getopt_long accepts counts as the same option.
        if (seen[static_cast<size_t>(index)]++ > 0) {
            cli_usage_error(usage, "%s: option '%s' given more than once", tool, d.name);
            return false;
        }
        // optarg is null for an option without a value, and a std::string must not be built from a
        // null pointer.
        const std::string value = d.takes_value && optarg ? optarg : "";
        // "--out=" reaches this point with an empty value and is refused like a missing one.
        if (d.takes_value && value.empty()) {
            cli_usage_error(usage, "%s: option '%s' needs a value", tool, d.name);
            return false;
        }
        out.options.emplace_back(d.name, value);
    }
    // After the scan optind is the first operand, as the options have been moved in front. The
    // bound i + 1 leaves out the null at the end.
    for (size_t i = static_cast<size_t>(optind); i + 1 < args.size(); ++i)
        out.positional.push_back(args[i]);
    // Comes before the operands are counted, so "--help" works without file names. Faulty options
    // have already been refused by then.
    if (out.has("--help") || out.has("--version")) {
        out.answered = true; // the tool prints the help or the version, nothing else
        return true;
    }
    if (out.positional.size() < positional) {
        cli_usage_error(usage, "%s: missing file name", tool);
        return false;
    }
    // The first surplus operand has the index positional: with 2 wanted and 3 given, positional[2]
    // is named.
    if (out.positional.size() > positional) {
        cli_usage_error(usage, "%s: unexpected argument '%s'", tool,
                        out.positional[positional].c_str());
        return false;
    }
    return true;
}

bool cli_exists(const std::string& name)
{
    return ACCESS(name.c_str(), 0) == 0;
}

// A name that does not exist is not read-only; without the first test the failing write check
// would report it as such.
bool cli_read_only(const std::string& name)
{
    return cli_exists(name) && ACCESS(name.c_str(), 2) != 0;
}

// Reads at most limit bytes but reports the full length, so a caller can tell a cut file by length
// being greater than bytes.size(). With a limit of 1048576, a file of 2000000 bytes gives 1048576
// bytes and the length 2000000. An empty file succeeds with no bytes.
bool cli_read_file(const std::string& name, size_t limit, std::vector<uint8_t>& bytes, long& length)
{
    bytes.clear();
    length = 0;
    if (!cli_exists(name)) {
        cli_error("%s: no such file", name.c_str());
        return false;
    }
    errno = 0;
    FileHandle file(dos_open_read(name.c_str()));
    if (!file.ok()) {
        // Kept at once, since later library calls may change errno before the message is made.
        const int e = errno;
        cli_error("%s: can not be opened for reading (%s)", name.c_str(),
                  e == EACCES ? "not a readable ordinary file" : std::strerror(e));
        return false;
    }
    length = FILELENGTH(file.get());
    if (length < 0) {
        cli_error("%s: can not be read", name.c_str());
        return false;
    }
    const size_t want = static_cast<size_t>(length) < limit ? static_cast<size_t>(length) : limit;
    bytes.resize(want);
    if (want > 0) {
        // Cleared so that a value found after the read comes from it; a short count, or a failure
        // that leaves errno at 0, is then reported as "file ended early".
        errno = 0;
        const long got = dos_read(file.get(), bytes.data(), want);
        if (got != static_cast<long>(want)) {
            const int e = errno;
            cli_error("%s: can not be read (%s)", name.c_str(),
                      got < 0 && e != 0 ? std::strerror(e) : "file ended early");
            return false;
        }
    }
    return true;
}

namespace {

// A failed read of a shared flow as the tools say it.
void report_read_failure(const FileResult& r, const char* what)
{
    const char* name = r.name.c_str();
    switch (r.failure) {
    case FileFailure::none: break;
    case FileFailure::missing: cli_error("%s: no such file", name); break;
    case FileFailure::not_openable:
        cli_error("%s: can not be opened for reading (%s)", name,
                  r.error == EACCES || r.error == 0 ? "not a readable ordinary file"
                                                    : std::strerror(r.error));
        break;
    case FileFailure::read_failed:
        cli_error("%s: can not be read (%s)", name,
                  r.error != 0 ? std::strerror(r.error) : "file ended early");
        break;
    case FileFailure::wrong_size:
        cli_error("%s: not %s: %ld bytes, %s holds exactly %zu", name, what, r.length, what,
                  CONFIG_FILE_SIZE);
        break;
    }
}

} // namespace

// Tries the binary form first and the text form only when the size is wrong. True does not mean
// that all codes are valid: a caller that needs this must look at *foreign, which is written only
// on success.
bool cli_load_config(const std::string& name, Configuration& config, int* foreign,
                     std::string* on_disk)
{
    const FileResult loaded = load_config_file(name.c_str(), config);
    if (on_disk)
        *on_disk = loaded.name;
    if (loaded.failure == FileFailure::wrong_size) {
        // Not 4096 bytes: it may be the text form, told apart by its content.
        std::vector<uint8_t> bytes;
        long length = 0;
        if (!cli_read_file(loaded.name, cli_text_limit, bytes, length))
            return false;
        bool text = false;
        if (!cli_config_text_hook(loaded.name, bytes, length, config, &text))
            return false;
        // Neither form fits, so the size fault found first is the one reported.
        if (!text) {
            report_read_failure(loaded, "a configuration file");
            return false;
        }
    } else if (!loaded.ok()) {
        report_read_failure(loaded, "a configuration file");
        return false;
    }
    int count = 0;
    constexpr int shown = 20;
    // Every invalid code is counted but only the first 20 are printed: with 23 of them, 20
    // messages are followed by "3 more codes".
    for_each_invalid_code(config, [&](int m, int c, int l, int p, int16_t code) {
        if (++count <= shown)
            cli_error("%s: code %d outside 0..7 at mode %d, %s, line %d %s, "
                      "port %d (byte offset %zu)",
                      loaded.name.c_str(), code, m, combination_name(c, " and ").c_str(), l,
                      cli_cor_text(l).c_str(), p, element_offset(m, c, l, p));
    });
    if (count > shown)
        cli_error("%s: %d more codes outside 0..7", loaded.name.c_str(), count - shown);
    if (foreign)
        *foreign = count;
    return true;
}

bool cli_load_options(const std::string& name, OptionSet& options, std::string* on_disk)
{
    // As the editor reads it: a file of any length gives its first 12 bytes,
    // a shorter one counts as padded with zeros.
    options = OptionSet{};
    const FileResult read = read_options_file(name.c_str(), options);
    if (on_disk)
        *on_disk = read.name;
    if (!read.ok()) {
        // Clears whatever the failed read may have left, so that a caller sees only zero words.
        options = OptionSet{};
        report_read_failure(read, "an options file");
        return false;
    }
    return true;
}

bool cli_load_image(const std::string& name, EpromImage& image, long& length)
{
    // Far more than the longest HEX or S-record file of 4096 bytes (about
    // 12 KB), so that any real image is read whole.
    constexpr size_t limit = 1 << 20;
    std::vector<uint8_t> bytes;
    if (!cli_read_file(name, limit, bytes, length))
        return false;
    // Tests the full length, not the bytes read, which never exceed the limit.
    if (length > static_cast<long>(limit)) {
        cli_error("%s: %ld bytes - not an EPROM image in any format", name.c_str(), length);
        return false;
    }
    const std::string content(bytes.begin(), bytes.end());
    const EpromFormat format = eprom_detect_format(content);
    // Zeroed before either form is read, so that places the file does not cover stay 0x00.
    image.fill(0);
    if (format == EpromFormat::bin) {
        // Stops at the shorter of the two: a file of 100 bytes leaves the rest zero, a longer one
        // is cut. Here length stays the file's own, which lets the caller notice either case.
        for (size_t n = 0; n < image.size() && n < bytes.size(); ++n)
            image[n] = bytes[n];
        return true;
    }
    std::string error;
    if (!eprom_from_text(content, format, image, error)) {
        cli_error("%s: %s", name.c_str(),
                  (std::string(format == EpromFormat::ihex ? "Intel HEX " : "S-record ") + error)
                      .c_str());
        return false;
    }
    // The length of the text says nothing about the image, so it is replaced by the size of the
    // image it describes.
    length = EPROM_SIZE;
    return true;
}

bool cli_same_file(const std::string& a, const std::string& b)
{
    return same_entry(a, b);
}

// A missing file counts as success with *found false and zeroed options; false is returned only
// when the file exists but can not be read.
bool cli_load_default_options(OptionSet& options, bool* found)
{
    options = OptionSet{};
    *found = cli_exists(OPTIONS_FILE_NAME);
    return !*found || cli_load_options(OPTIONS_FILE_NAME, options);
}

// Checks the link first, then the read-only state, and only then writes, so that each cause gets
// its own message and the first two leave the file untouched.
bool cli_save(const std::string& name, const void* data, size_t n)
{
    std::string target;
    if (dos_unreachable_link(name.c_str(), &target)) {
        // Never replaced by a file of its own: its file may come back.
        const int e = errno;
        cli_error("%s is a link to %s, which can not be reached (%s) - file not saved",
                  name.c_str(), target.c_str(), std::strerror(e));
        return false;
    }
    if (cli_read_only(name)) {
        cli_error("can not overwrite read-only file %s - file not saved", name.c_str());
        return false;
    }
    // Cleared so that an error code seen below comes from this save; 0 is then shown as "unknown
    // error".
    errno = 0;
    const SaveResult result = SAVE_WHOLE_FILE(name.c_str(), data, n);
    if (result == SaveResult::ok)
        return true;
    const int e = errno;
    if (result == SaveResult::open_failed && e == EBUSY) {
        cli_error("another program is saving in the folder of %s - file not saved", name.c_str());
        return false;
    }
    cli_error("%s %s - file not saved (%s)",
              result == SaveResult::open_failed ? "can not create" : "error writing", name.c_str(),
              e != 0 ? std::strerror(e) : "unknown error");
    return false;
}

int cli_write_output(const std::string* out, const std::string& text)
{
    // Written by size, not as a C string, so a zero byte would not end it. No note follows here,
    // while the one after a save goes to standard error.
    if (!out) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return cli_ok;
    }
    if (!cli_save(*out, text.data(), text.size()))
        return cli_failed;
    cli_note("wrote %s", out->c_str());
    return cli_ok;
}

bool cli_write_config(const std::string& output, const Configuration& config, bool force)
{
    if (cli_exists(output) && !force) {
        cli_error("%s exists - not replaced (--force replaces it, --out names another file)",
                  output.c_str());
        return false;
    }
    uint8_t bytes[CONFIG_FILE_SIZE];
    config_to_bytes(config, bytes);
    if (!cli_save(output, bytes, sizeof bytes))
        return false;
    cli_note("wrote %s", output.c_str());
    return true;
}

std::string cli_base_name(const std::string& path)
{
    // "site/a.cfg" gives "a.cfg", a name without a slash is returned whole, and one ending in a
    // slash gives an empty string.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string cli_cor_text(int line)
{
    if ((line & 15) == 0)
        return "(no COR)";
    std::string text = "(COR";
    for (int p = 0; p < PORTS; ++p)
        if (line & (8 >> p)) {
            text += ' ';
            text += static_cast<char>('0' + p);
        }
    return text + ")";
}

// Levels are stored as they are read, so after false the array may be partly written: "LHXL" sets
// ports 0 and 1 and then fails.
bool cli_parse_levels(const std::string& text, int16_t levels[PORTS])
{
    if (text.size() != PORTS)
        return false;
    for (int p = 0; p < PORTS; ++p) {
        const char c = text[static_cast<size_t>(p)];
        if (c == 'L' || c == 'l')
            levels[p] = 0;
        else if (c == 'H' || c == 'h')
            levels[p] = 1;
        else
            return false;
    }
    return true;
}

// Has to run before cli_ptt_levels, which takes --levels without looking at the result of parsing
// it. The levels parsed here are thrown away.
bool cli_level_args_ok(const char* tool, const char* usage, const CliArgs& args)
{
    const std::string* levels = args.value("--levels");
    if (!levels)
        return true;
    if (args.has("--options")) {
        cli_usage_error(usage, "%s: --levels and --options both give the PTT levels - give one",
                        tool);
        return false;
    }
    int16_t ignored[PORTS];
    if (!cli_parse_levels(*levels, ignored)) {
        cli_usage_error(usage,
                        "%s: invalid levels '%s' (one letter L or H per port 0..3, e.g. LHHL)",
                        tool, levels->c_str());
        return false;
    }
    return true;
}

std::string cli_levels_text(const int16_t levels[PORTS])
{
    std::string letters, words;
    for (int p = 0; p < PORTS; ++p) {
        // Any non-zero word is High, as the encoding reads it.
        const bool high = levels[p] != 0;
        letters += high ? 'H' : 'L';
        words += p == 0 ? "" : ", ";
        words += "port " + std::to_string(p) + (high ? " High" : " Low");
    }
    return letters + " (" + words + ")";
}

namespace {

// The folder part of a path as given ("." for a bare name).
std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at the start is the root folder itself: "/a.cfg" gives "/", where substr would give
    // an empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Compares device and inode, so different spellings of a path and links to the same folder count
// as equal. If either folder can not be examined the answer is false.
bool same_folder(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool levels_from_file(const std::string& name, const char* where, OptionSet& options,
                      std::string* used)
{
    std::string on_disk;
    if (!cli_load_options(name, options, &on_disk))
        return false;
    cli_note("PTT levels %s from %s%s", cli_levels_text(options.ptt_active_level).c_str(),
             on_disk.c_str(), where);
    if (used)
        *used = on_disk;
    return true;
}

} // namespace

// Writes *where only when a file is found, so the caller sets it beforehand.
std::string cli_find_options_file(const std::string& config_file, const char** where)
{
    // Beside the configuration first: a site folder keeps its options file
    // with its configurations, and working on it from elsewhere must not
    // miss it.
    const std::string folder = folder_of(config_file);
    // For "." the folder is left out, so the message shows the bare file name without "./" in
    // front.
    std::string beside = dos_name_on_disk(
        ((folder == "." ? std::string() : folder + "/") + OPTIONS_FILE_NAME).c_str());
    if (cli_exists(beside)) {
        *where = " (beside the configuration)";
        return beside;
    }
    std::string here = dos_name_on_disk(OPTIONS_FILE_NAME);
    // When both folders are the same the file was already looked for above, and a second look
    // would only label it wrongly.
    if (!same_folder(folder, ".") && cli_exists(here)) {
        *where = " (in the current folder)";
        return here;
    }
    return std::string();
}

// The first source present decides: --levels, then --options, then the file found by
// cli_find_options_file. A fault in the chosen one ends the search with false; no later source is
// tried. With --levels the other option words stay zero and *used is not touched.
bool cli_ptt_levels(const CliArgs& args, const std::string& config_file, const char* nothing,
                    OptionSet& options, std::string* used)
{
    options = OptionSet{};
    if (const std::string* levels = args.value("--levels")) {
        // Checked by the tool's argument check; here only taken.
        cli_parse_levels(*levels, options.ptt_active_level);
        cli_note("PTT levels %s from --levels", cli_levels_text(options.ptt_active_level).c_str());
        return true;
    }
    if (const std::string* file = args.value("--options"))
        return levels_from_file(*file, "", options, used);
    const char* where = "";
    const std::string found = cli_find_options_file(config_file, &where);
    if (!found.empty())
        return levels_from_file(found, where, options, used);
    // A guess would be burnt into the controller: every level Low keys the
    // transmitters of a High port the wrong way round.
    if (!same_folder(folder_of(config_file), "."))
        cli_error("no %s beside %s or in the current folder - %s", OPTIONS_FILE_NAME,
                  config_file.c_str(), nothing);
    else
        cli_error("no %s beside %s - %s", OPTIONS_FILE_NAME, config_file.c_str(), nothing);
    cli_error("pass --options FILE, or the PTT levels as --levels followed by one letter L "
              "(Low) or H (High) per port 0..3, e.g. --levels LHHL");
    return false;
}

} // namespace qv
