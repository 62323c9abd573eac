// The tools' command line and messages: the parsing of options and operands
// shared by every tool, the messages on standard error (each after one
// "quorvex: "), usage errors, and the labels that messages use.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <getopt.h>

#include "quorvex/cli/cli_internal.h"

namespace qv {

const std::string* CliArgs::value(const char* name) const
{
    const std::string* found = nullptr;
    for (const auto& [option, value] : options)
        if (option == name)
            found = &value;
    return found;
}

namespace {

void vreport(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

void vreport(const char* format, va_list args)
{
    std::fputs("quorvex: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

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

int cli_usage_error(const char* usage, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vreport(format, args);
    va_end(args);
    std::fprintf(stderr, "Usage: quorvex %s\nTry 'quorvex --help' for more information.\n", usage);
    return cli_usage;
}

bool cli_parse(const char* tool, const char* usage, int argc, char** argv, int first,
               const std::vector<CliOptionDef>& defs, size_t positional, CliArgs& out)
{
    // Every tool also knows --help and --version. getopt_long sees the tool
    // name as its argv[0]; it takes "--name VALUE" and "--name=VALUE", stops
    // at "--" and moves operands behind the options, so options may follow
    // the file names.
    // A tool's messages name it ("compile: unknown option"); the program's
    // own (tool "") need no second name after "quorvex: ".
    const std::string who = *tool ? std::string(tool) + ": " : std::string();
    std::vector<CliOptionDef> all = defs;
    all.push_back({"--help", false});
    all.push_back({"--version", false});
    std::vector<option> table;
    table.reserve(all.size() + 1);
    for (const CliOptionDef& d : all)
        table.push_back({d.name + 2, d.takes_value ? required_argument : no_argument, nullptr, 0});
    table.push_back({nullptr, 0, nullptr, 0});

    std::vector<char*> args(argv + first - 1, argv + argc);
    args.push_back(nullptr);
    std::vector<int> seen(all.size(), 0);
    opterr = 0;
    optind = 0; // a fresh scan: the tools may run more than once in a process
    for (;;) {
        int index = -1;
        const int r =
            getopt_long(static_cast<int>(args.size() - 1), args.data(), ":", table.data(), &index);
        if (r == -1)
            break;
        // The argument as typed, without a value given with '='.
        std::string typed = optind >= 1 && optind <= static_cast<int>(args.size() - 1)
                                ? args[static_cast<size_t>(optind - 1)]
                                : "";
        typed = typed.substr(0, typed.find('='));
        if (r == ':') {
            cli_usage_error(usage, "%soption '%s' needs a value", who.c_str(), typed.c_str());
            return false;
        }
        if (r == '?' || index < 0) {
            const CliOptionDef* d = find_option(all, typed);
            if (d && !d->takes_value)
                cli_usage_error(usage, "%soption '%s' takes no value", who.c_str(), typed.c_str());
            else if (optopt != 0)
                cli_usage_error(usage, "%sunknown option '-%c'", who.c_str(), optopt);
            else
                cli_usage_error(usage, "%sunknown option '%s'", who.c_str(), typed.c_str());
            return false;
        }
        const CliOptionDef& d = all[static_cast<size_t>(index)];
        if (seen[static_cast<size_t>(index)]++ > 0) {
            cli_usage_error(usage, "%soption '%s' given more than once", who.c_str(), d.name);
            return false;
        }
        const std::string value = d.takes_value && optarg ? optarg : "";
        if (d.takes_value && value.empty()) {
            cli_usage_error(usage, "%soption '%s' needs a value", who.c_str(), d.name);
            return false;
        }
        out.options.emplace_back(d.name, value);
    }
    for (size_t i = static_cast<size_t>(optind); i + 1 < args.size(); ++i)
        out.positional.push_back(args[i]);
    if (out.has("--help") || out.has("--version")) {
        out.answered = true; // the tool prints the help or the version, nothing else
        return true;
    }
    if (out.positional.size() < positional) {
        cli_usage_error(usage, "%smissing file name", who.c_str());
        return false;
    }
    if (out.positional.size() > positional) {
        cli_usage_error(usage, "%sunexpected argument '%s'", who.c_str(),
                        out.positional[positional].c_str());
        return false;
    }
    return true;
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

} // namespace qv
