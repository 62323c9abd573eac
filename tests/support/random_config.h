// Random configurations for tests that compare two encoders, or a
// configuration with what a tool makes of it.
#pragma once

#include <cstdint>
#include <iterator>
#include <random>

#include "quorvex/model/configuration.h"

namespace qv {

// Every code drawn from 0..max_code, in table order.
inline Configuration random_config(std::mt19937& rng, int max_code = 7)
{
    std::uniform_int_distribution<int> code(0, max_code);
    Configuration config;
    for (auto& mode : config.table)
        for (auto& table : mode)
            for (auto& line : table.line)
                for (auto& c : line.port)
                    c = static_cast<int16_t>(code(rng));
    return config;
}

// Codes of every kind: mostly 0..7, and the ends and middle of the 16-bit
// range beyond it (a code in five outside 0..7).
inline Configuration random_config_any_codes(std::mt19937& rng)
{
    Configuration config = random_config(rng);
    std::uniform_int_distribution<int> pick(0, 9), wide(-32768, 32767);
    const int16_t edges[] = {-32768, -1, 8, 9, 255, 256, 32767};
    std::uniform_int_distribution<size_t> edge(0, std::size(edges) - 1);
    for (auto& mode : config.table)
        for (auto& table : mode)
            for (auto& line : table.line)
                for (auto& code : line.port) {
                    const int r = pick(rng);
                    if (r == 0)
                        code = edges[edge(rng)];
                    else if (r == 1)
                        code = static_cast<int16_t>(wide(rng));
                }
    return config;
}

} // namespace qv
