// Text target: any bytes as the text form of a configuration. Checked: the
// reader ends on every input, a fault is placed inside the text (a line of
// the text, or the one after its last line end; a column within that line
// or just after it) and leaves the configuration as it was; what it accepts
// comes back from its own text unchanged, and that text is the writer's
// fixed point. Exactly 4096 bytes are also read as a configuration file,
// whose text must give back the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/model/config_text.h"
#include "quorvex/model/configuration.h"

using namespace qv;

namespace {

[[noreturn]] void finding(const char* what, size_t a = 0, size_t b = 0)
{
    std::fprintf(stderr, "qvfuzz: %s (%zu, %zu)\n", what, a, b);
    std::abort();
}

void check_round_trip(const Configuration& config)
{
    const std::string text = config_to_text(config);
    Configuration back;
    INIT_CONFIG(back);
    ConfigTextError error;
    if (!config_from_text(text, back, error))
        finding("the writer's text is refused", error.line, error.column);
    if (std::memcmp(&back, &config, sizeof config) != 0)
        finding("the text does not give back the configuration");
    if (config_to_text(back) != text)
        finding("the text of what was read differs");
    if (config_content_kind(text) != ConfigContent::text)
        finding("the writer's text is not told as text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The length of every line, without its line end.
    std::vector<size_t> lengths{0};
    for (char c : text) {
        if (c == '\n')
            lengths.push_back(0);
        else
            ++lengths.back();
    }

    Configuration config;
    INIT_CONFIG(config);
    const Configuration before = config;
    ConfigTextError error;
    if (config_from_text(text, config, error)) {
        check_round_trip(config);
    } else {
        if (std::memcmp(&config, &before, sizeof config) != 0)
            finding("a refused text changed the configuration");
        if (error.line < 1 || error.line > lengths.size())
            finding("the error's line lies outside the text", error.line, lengths.size());
        if (error.column < 1 || error.column > lengths[error.line - 1] + 1)
            finding("the error's column lies outside its line", error.column,
                    lengths[error.line - 1]);
        if (error.message.empty())
            finding("an error without a message");
    }

    if (size == CONFIG_FILE_SIZE) {
        if (config_content_kind(text) != ConfigContent::file)
            finding("4096 bytes not told as a configuration file");
        Configuration file;
        config_from_bytes(file, data);
        check_round_trip(file);
    }
    return 0;
}
