// The printable report of a configuration: one self-contained HTML page (no
// scripts, no outside resources) that reads well on screen and prints on A4
// or Letter. The first page names the configuration, its installation
// options and a summary; then come all 32 tables in the mode screen's
// layout, two to a page (the Hub tables of a mode, then its Chain tables),
// page breaks only ever between tables.
#pragma once

#include <string>

#include "quorvex/model/configuration.h"

namespace qv {

struct ReportInput {
    std::string name; // the configuration's name as shown (any bytes)
    Configuration config;
    OptionSet options;
    // Where the options came from ("OPTIONS.DEF", the --options file), or
    // empty when there was no options file (every word 0, as in the editor).
    std::string options_source;
};

// The route of a code as the report shows it: "main", "link1" ... "mute",
// the dot for off, "err=N" for a code outside 0..7.
std::string report_route(int16_t code);

std::string report_html(const ReportInput& input);

} // namespace qv
