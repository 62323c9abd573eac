// Random configurations for tests that compare two encoders, or a
// configuration with what a tool makes of it.
#pragma once

#include <cstdint>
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

} // namespace qv
