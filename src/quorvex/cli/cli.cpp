// quorvex with arguments: the dispatcher, --help and --version.
#include "quorvex/cli/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "quorvex/model/version.h"
#include "quorvex/cli/cli_internal.h"

namespace qv {

namespace {

// The commands and their operands, as --help shows them after "Usage: quorvex"
// and a usage error after a wrong command: lines of at most 80 columns.
const char USAGE[] =
    "compile NAME.CFG [--options FILE | --levels LHHL] [--out BASE]\n"
    "                       [--format bin|ihex|srec]\n"
    "       quorvex verify NAME.CFG IMAGE1 IMAGE2 [--options FILE | --levels LHHL]\n"
    "       quorvex decode IMAGE1 IMAGE2 [--options FILE | --levels LHHL]\n"
    "                      [--out NAME.CFG] [--force]\n"
    "       quorvex dump NAME.CFG [--mode N] [--linking hub|chain]\n"
    "                    [--audio voted|mixed]\n"
    "       quorvex diff A.CFG B.CFG\n"
    "       quorvex export NAME.CFG [--out FILE]\n"
    "       quorvex import FILE [--out NAME.CFG] [--force]\n"
    "       quorvex report NAME.CFG [--options FILE] [--out FILE.html]\n"
    "       quorvex --help | --version";

// The rest of --help, after the usage lines.
const char HELP[] =
    "\n"
    "Without arguments quorvex is the full-screen Mode Editor of the Tarnwick\n"
    "Quorvex, working on the files of the current directory.\n"
    "\n"
    "Tools:\n"
    "  compile   write the EPROM images NAME.PR1 and NAME.PR2 of a configuration,\n"
    "            the same files as the editor's \"Write Eprom Programmer File\"\n"
    "            (in the current directory, or BASE.PR1 and BASE.PR2 with --out);\n"
    "            a configuration with codes outside 0..7 gives no images\n"
    "  verify    check an EPROM pair read back from the programmer against a\n"
    "            configuration: status 0 when both images are exactly what compile\n"
    "            writes, 1 with a line per differing address, 2 on errors\n"
    "  decode    rebuild a configuration from an EPROM pair (default output: the\n"
    "            first image's name with .CFG); an existing file is replaced only\n"
    "            with --force\n"
    "  dump      print the routing tables as text, one per mode and option\n"
    "            combination, in the layout of the mode screen\n"
    "  diff      list the elements in which two configurations differ\n"
    "  export    write a configuration as text, one line per table line, for\n"
    "            version control and review (standard output, or FILE with --out)\n"
    "  import    read that text back into a configuration file (default: the\n"
    "            text file's name with .CFG; FILE - reads standard input, and\n"
    "            --out is then needed); an existing file is replaced only with\n"
    "            --force, the text itself never\n"
    "  report    write a printable HTML report: a first page with the name, the\n"
    "            options and a summary, then every table in the mode screen's\n"
    "            layout (standard output, or FILE.html with --out)\n"
    "\n"
    "Every tool that reads a configuration also reads its text form, told apart\n"
    "by the content.\n"
    "\n"
    "decode and verify read each image as raw binary (4096 bytes), Intel HEX or\n"
    "S-records, told apart by their content, with records of any length and order.\n"
    "\n"
    "The PTT levels of compile and verify are never guessed: they come from\n"
    "--levels or --options, or else from the OPTIONS.DEF beside the configuration,\n"
    "or else from the OPTIONS.DEF in the current directory; a message says which.\n"
    "With none of these, compile writes nothing and verify checks nothing (exit\n"
    "status 1 and 2).\n"
    "\n"
    "Options:\n"
    "  --options FILE   PTT levels from the options file FILE (read as the editor\n"
    "                   reads it: the first 12 bytes, a shorter file padded with\n"
    "                   zeros); decode: instead of reading them off the images;\n"
    "                   report: the linking and audio shown as installed, too\n"
    "  --levels LHHL    the PTT levels themselves, one letter per port 0..3: L for\n"
    "                   Low, H for High (in place of --options)\n"
    "  --out NAME       output name (compile: a base name without extension;\n"
    "                   export and report: - is standard output)\n"
    "  --format F       compile: bin (default) writes BASE.PR1 and BASE.PR2; ihex\n"
    "                   writes BASE.PR1.hex and BASE.PR2.hex; srec writes\n"
    "                   BASE.PR1.s19 and BASE.PR2.s19; every byte is written\n"
    "  --force          decode: write even when the images hold contents no\n"
    "                   configuration gives or the PTT level of a port cannot be\n"
    "                   told (Low is then used), or replace an existing file;\n"
    "                   import: replace an existing file\n"
    "  --mode N         dump: only mode N (0..7)\n"
    "  --linking hub|chain, --audio voted|mixed\n"
    "                   dump: only the tables of that option setting\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Messages go to standard error; standard output carries only data.\n"
    "Exit status: 0 success; 1 failure (diff: the files differ; verify: the images\n"
    "differ); 2 wrong usage (diff and verify: also any error).\n"
    "\n"
    "Report problems with quorvex on the project's issue tracker.\n";

// quorvex with an option instead of a command: only --help and --version,
// each alone.
int top_level(int argc, char** argv)
{
    // cli_parse knows long options only, so -h is answered before it. With anything after it, as
    // in "quorvex -h x", it goes through the parser and is reported as an unknown option.
    if (argc == 2 && std::strcmp(argv[1], "-h") == 0)
        return cli_print_help();
    CliArgs args;
    // Scanning starts at argv[1], with argv[0] in the place where getopt_long expects the program
    // name. The empty tool name keeps a second prefix out of the messages, and the empty
    // definitions leave only --help and --version. cli_parse has already printed the reason when
    // it returns false.
    if (!cli_parse("", USAGE, argc, argv, 1, {}, 0, args))
        return cli_usage;
    // Reached by "quorvex --": the parser accepts it, finding neither an option nor an operand.
    if (!args.answered)
        return cli_usage_error(USAGE, "no command given");
    // Once --help or --version is seen, cli_parse returns before it counts operands, so they are
    // refused here: "quorvex --version compile" is a usage error and prints no version.
    if (!args.positional.empty())
        return cli_usage_error(USAGE, "unexpected argument '%s'", args.positional[0].c_str());
    return cli_answer(args);
}

// The command and its tool; the exit status.
int run(int argc, char** argv)
{
    // Keeps argv[1] from being read when there is no argument.
    if (argc < 2)
        return cli_usage_error(USAGE, "no command given");
    const char* command = argv[1];
    // Names must match exactly, so "comp" is an unknown command. Each tool gets the whole argc and
    // argv and finds its own name at argv[1]. A new command needs a branch here and its lines in
    // USAGE and HELP.
    if (std::strcmp(command, "compile") == 0)
        return cli_compile(argc, argv);
    if (std::strcmp(command, "verify") == 0)
        return cli_verify(argc, argv);
    if (std::strcmp(command, "decode") == 0)
        return cli_decode(argc, argv);
    if (std::strcmp(command, "dump") == 0)
        return cli_dump(argc, argv);
    if (std::strcmp(command, "diff") == 0)
        return cli_diff(argc, argv);
    if (std::strcmp(command, "export") == 0)
        return cli_export(argc, argv);
    if (std::strcmp(command, "import") == 0)
        return cli_import(argc, argv);
    if (std::strcmp(command, "report") == 0)
        return cli_report(argc, argv);
    // A lone "-" is not taken as an option and ends below as an unknown command, while "--" does
    // go to top_level.
    if (command[0] == '-' && command[1] != '\0')
        return top_level(argc, argv);
    return cli_usage_error(USAGE, "unknown command '%s'", command);
}

// What a tool printed must really have reached standard output (a full disk,
// a closed pipe): otherwise the run failed, whatever the tool found.
int finish_output(int status, int error_status)
{
    // Cleared so that an old errno is not reported as the cause: when ferror remembers an earlier
    // failed write but this flush succeeds, the message says "unknown error".
    errno = 0;
    // Short output may still sit in the stdio buffer, so its first real write, and the first
    // chance to fail, can be this fflush. ferror adds the failures of writes made while the tool
    // was running.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    const int e = errno;
    cli_error("error writing to standard output (%s)", e != 0 ? std::strerror(e) : "unknown error");
    // A failed write never leaves a success status and never lowers a worse one. With the statuses
    // given in HELP, a diff that found differences goes from 1 to 2, while a usage error of
    // compile stays 2 although its error_status is 1.
    return status == cli_ok || error_status > status ? error_status : status;
}

} // namespace

// USAGE starts at "compile" because its users put "quorvex " before it, here and in
// cli_usage_error; the first line printed here stands for the editor, started without arguments.
// Write errors are not checked at this point, since finish_output finds them after the run.
int cli_print_help()
{
    std::printf("Usage: quorvex\n       quorvex %s\n", USAGE);
    std::fputs(HELP, stdout);
    return cli_ok;
}

int cli_print_version()
{
    std::printf("quorvex %s\n"
                "Copyright (C) The Quorvex Mode Editor authors\n"
                "License: MIT (see the LICENSE file)\n",
                QUORVEX_VERSION);
    return cli_ok;
}

// Expects arguments for which cli_parse has set answered.
int cli_answer(const CliArgs& args)
{
    // The first of the two given counts, as with most programs.
    for (const auto& [name, value] : args.options) {
        // The parser stores the full name from its table, not the text as typed, so an
        // abbreviation that getopt_long accepts, such as --vers, matches here too.
        if (name == "--help")
            return cli_print_help();
        if (name == "--version")
            return cli_print_version();
    }
    // Not reached after a parse that set answered, since one of the two names is then in the list;
    // it gives other callers a defined result.
    return cli_print_help();
}

// The tool runs first and standard output is checked after it, because only then has everything
// been printed. The status returned is therefore the tool's own unless the output failed.
int cli_main(int argc, char** argv)
{
    const int status = run(argc, argv);
    // diff and verify keep 1 for "they differ": any error there is 2.
    const bool two =
        argc >= 2 && (std::strcmp(argv[1], "diff") == 0 || std::strcmp(argv[1], "verify") == 0);
    // With a full disk behind standard output, a dump that succeeded ends as cli_failed, and a
    // diff that found no difference ends as cli_usage, so that a script cannot take the lost
    // output for a real difference.
    return finish_output(status, two ? cli_usage : cli_failed);
}

} // namespace qv
