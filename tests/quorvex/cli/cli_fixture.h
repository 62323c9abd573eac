// Shared by the tool tests: running the tools in-process with their output
// captured, file images of configurations and options, the expected EPROM
// images from the separately written encoder, and a fixture with a fresh
// temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "quorvex/cli/cli.h"
#include "quorvex/model/configuration.h"
#include "quorvex/model/eprom.h"
#include "support/console_fixture.h"
#include "support/random_config.h"
#include "support/reference_eprom.h"
#include "support/fault_calls.h"

using namespace qv;

namespace clitest {

struct CliRun {
    int status;
    std::string out, err;
};

inline CliRun quorvex(std::vector<std::string> args)
{
    args.insert(args.begin(), "quorvex");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = qv::cli_main(static_cast<int>(args.size()), argv.data());
    CliRun r;
    r.status = status;
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

inline std::string config_bytes(const Configuration& config)
{
    std::string bytes(CONFIG_FILE_SIZE, '\0');
    config_to_bytes(config, reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
}

inline std::string options_bytes(const int16_t ptt[PORTS], int16_t linking = 0, int16_t audio = 0)
{
    const OptionSet options{{ptt[0], ptt[1], ptt[2], ptt[3]}, linking, audio};
    std::string bytes(OPTIONS_FILE_SIZE, '\0');
    options_to_bytes(options, reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
}

// The expected images come from the separately written encoder.
inline std::string image(const Configuration& config, const int16_t ptt[PORTS], int which)
{
    const qvref::EpromPair pair = qvref::eprom_images(config_bytes(config), ptt);
    return which == 1 ? pair.first : pair.second;
}

inline std::string whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CliTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        fault_fail_writes_after(-1);
        fault_fail_open_read(nullptr);
    }
    TempDir dir;
};

} // namespace clitest
