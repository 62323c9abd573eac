// quorvex with arguments: the dispatcher, --help and --version.
#include "quorvex/cli/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "quorvex/model/version.h"
#include "quorvex/cli/cli_internal.h"

namespace {

const char HELP[] =
    "Usage: quorvex\n"
    "       quorvex compile NAME.CFG [--options FILE] [--out BASE]\n"
    "       quorvex decode NAME.PR1 NAME.PR2 [--options FILE] [--out NAME.CFG] [--force]\n"
    "       quorvex dump NAME.CFG [--mode N] [--linking hub|chain] [--audio voted|mixed]\n"
    "       quorvex diff A.CFG B.CFG\n"
    "       quorvex --help | --version\n"
    "\n"
    "Without arguments quorvex is the full-screen Mode Editor of the Tarnwick\n"
    "Quorvex, working on the files of the current directory.\n"
    "\n"
    "Tools:\n"
    "  compile   write the EPROM images NAME.PR1 and NAME.PR2 of a configuration,\n"
    "            the same files as the editor's \"Write Eprom Programmer File\"\n"
    "            (in the current directory, or BASE.PR1 and BASE.PR2 with --out)\n"
    "  decode    rebuild a configuration from an EPROM pair (default output: the\n"
    "            .PR1 name with .CFG); an existing file is replaced only with --force\n"
    "  dump      print the routing tables as text, one per mode and option\n"
    "            combination, in the layout of the mode screen\n"
    "  diff      list the elements in which two configurations differ\n"
    "\n"
    "Options:\n"
    "  --options FILE   PTT levels from FILE instead of OPTIONS.DEF in the current\n"
    "                   directory (decode: instead of reading them off the images)\n"
    "  --out NAME       output name (compile: a base name without extension)\n"
    "  --force          decode: write even when the images hold contents no\n"
    "                   configuration gives, or replace an existing file\n"
    "  --mode N         dump: only mode N (0..7)\n"
    "  --linking hub|chain, --audio voted|mixed\n"
    "                   dump: only the tables of that option setting\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 success; 1 failure (diff: the files differ); 2 wrong usage\n"
    "(diff: any error).\n";

const char USAGE[] =
    "compile NAME.CFG | decode NAME.PR1 NAME.PR2 | dump NAME.CFG | diff A.CFG B.CFG";

// The command and its tool; the exit status.
int RUN(int argc, char** argv)
{
    if (argc < 2)
        return CLI_USAGE_ERROR(USAGE, "no command given");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(HELP, stdout);
            return CLI_OK;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quorvex %s\n", QUORVEX_VERSION);
            return CLI_OK;
        }
    }
    const char* command = argv[1];
    if (std::strcmp(command, "compile") == 0)
        return CLI_COMPILE(argc, argv);
    if (std::strcmp(command, "decode") == 0)
        return CLI_DECODE(argc, argv);
    if (std::strcmp(command, "dump") == 0)
        return CLI_DUMP(argc, argv);
    if (std::strcmp(command, "diff") == 0)
        return CLI_DIFF(argc, argv);
    if (command[0] == '-')
        return CLI_USAGE_ERROR(USAGE, "unknown option '%s'", command);
    return CLI_USAGE_ERROR(USAGE, "unknown command '%s'", command);
}

// What a tool printed must really have reached standard output (a full disk,
// a closed pipe): otherwise the run failed, whatever the tool found.
int FINISH_OUTPUT(int status, int error_status)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    const int e = errno;
    CLI_ERROR("error writing to standard output (%s)",
              e != 0 ? std::strerror(e) : "unknown error");
    return status == CLI_OK || error_status > status ? error_status : status;
}

}  // namespace

int CLI_MAIN(int argc, char** argv)
{
    const int status = RUN(argc, argv);
    // diff keeps 1 for "the files differ": any error there is 2.
    const bool diff = argc >= 2 && std::strcmp(argv[1], "diff") == 0;
    return FINISH_OUTPUT(status, diff ? CLI_USAGE : CLI_FAILED);
}
