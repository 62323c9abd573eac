// The text form of a configuration: every line of every routing table as one
// line of text, for version control and review, read back strictly and
// without loss. Standard library only; pure functions.
//
//     quorvex-config 1
//     # comments and blank lines are ignored
//     mode 2 chain voted line  9 cor x..x  main  link1 mute  off
//
// A table line names its mode (0..7), linking (hub or chain), audio (voted or
// mixed), line (0..15) with its COR pattern (ports 0 to 3, 'x' active, '.'
// idle), and the routes of ports 0 to 3: main, link1, link2, link3, mix, ext,
// mute, off, or err=N for a code N outside 0..7. Every one of the 512 table
// lines appears exactly once, in any order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quorvex/model/configuration.h"

namespace qv {

// The header's words and the one version this program reads and writes.
constexpr const char* CONFIG_TEXT_MAGIC = "quorvex-config";
constexpr int CONFIG_TEXT_VERSION = 1;

// The text of a configuration: the header, a few comment lines, then the
// tables in storage order, a blank line between two tables. Lines end in LF.
// A line holding a code outside 0..7 ends in a warning comment.
std::string config_to_text(const Configuration& config);

// Where reading stopped: 1-based line and column (columns count bytes, a tab
// is one), and what is wrong there.
struct ConfigTextError {
    size_t line = 0;
    size_t column = 0;
    std::string message;
};

// Reads the text form. On success fills config and returns true; otherwise
// returns false with the first fault in error, and config is left unchanged.
bool config_from_text(std::string_view text, Configuration& config, ConfigTextError& error);

// How the content of a file given as a configuration is to be read. A
// configuration file is exactly 4096 bytes, and the text form of even the
// shortest configuration is longer, so that length alone means the file.
// Any other content is the text form when it begins (after comment and blank
// lines) with the header word, or when it is not empty and holds no NUL byte;
// otherwise it is neither (a damaged file, or no configuration at all).
enum class ConfigContent { file, text, neither };
ConfigContent config_content_kind(std::string_view content);

} // namespace qv
