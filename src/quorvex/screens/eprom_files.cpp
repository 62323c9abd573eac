// The EPROM programmer files ".PR1" and ".PR2" from the save menu: the shared
// flow writes them (every check made before either file is touched, the pair
// saved so that a failure leaves both as they were), and this turns its result
// into the editor's message boxes.
#include "quorvex/screens/eprom_files.h"

#include <cstdio>

#include "quorvex/base/app_base.h"
#include "quorvex/base/options.h"
#include "quorvex/screens/app.h"
#include "quorvex/usecases/eprom_pair.h"
#include "text_box/text_box.h"

namespace qv {

namespace {

// The messages with a file name, formatted into the shared buffer and shown.
void show_read_only(const std::string& name)
{
    std::snprintf(JUNK_STRING, sizeof JUNK_STRING,
                  "Can not overwrite read-only file %s - file not saved", name.c_str());
    CENTER_TEMP_MESSAGE_BOX(JUNK_STRING, 0, 0);
}

void show_open_error(const std::string& name)
{
    std::snprintf(JUNK_STRING, sizeof JUNK_STRING, "Error opening output file %s - file not saved",
                  name.c_str());
    CENTER_TEMP_MESSAGE_BOX(JUNK_STRING, 0, 0);
}

std::string leaf_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first file could not go back: which file holds what now, and where the
// previous first file is kept, or the user would burn a mixed pair.
void show_not_put_back(const EpromPairResult& result)
{
    const std::string& first = result.names[0];
    const std::string& second = result.names[1];
    std::snprintf(JUNK_STRING, sizeof JUNK_STRING,
                  "%s could not be put back - do not burn these files", first.c_str());
    CENTER_TEMP_MESSAGE_BOX(JUNK_STRING, 0, 0);
    std::snprintf(JUNK_STRING, sizeof JUNK_STRING,
                  "%s holds the new configuration, %s is as it was", first.c_str(), second.c_str());
    CENTER_TEMP_MESSAGE_BOX(JUNK_STRING, 0, 0);
    if (result.lost.kept.empty())
        return;
    std::snprintf(JUNK_STRING, sizeof JUNK_STRING,
                  result.lost.lasting ? "The previous %s is kept as %s"
                                      : "The previous %s is left as %s - copy it now",
                  first.c_str(), leaf_of(result.lost.kept).c_str());
    CENTER_TEMP_MESSAGE_BOX(JUNK_STRING, 0, 0);
}

// The count and the first place of the codes outside 0..7; the message fits
// the message box even at its longest (2048 codes, line 15).
void show_bad_codes(const InvalidCodes& bad)
{
    std::snprintf(JUNK_STRING, sizeof JUNK_STRING,
                  "%d bad code%s (first: mode %d, %s, line %d, port %d) - not written", bad.count,
                  bad.count == 1 ? "" : "s", bad.mode,
                  combination_name(bad.combination, " ").c_str(), bad.line, bad.port);
    CENTER_TEMP_MESSAGE_BOX(JUNK_STRING, 0, 0);
}

} // namespace

void WRITE_EPROM_FILES(const char* config_name, const Configuration& config)
{
    EpromPairTarget target;
    target.config_name = config_name;
    const EpromPairResult result = write_eprom_pair(config, OPTIONS.ptt_active_level, target);
    const std::string& name = result.file == 2 ? result.names[1] : result.names[0];
    switch (result.failure) {
    case EpromFailure::none: return; // no message on success
    case EpromFailure::bad_codes: show_bad_codes(result.bad); return;
    case EpromFailure::read_only: show_read_only(name); return;
    case EpromFailure::unreachable_link:
        show_unreachable_link(name.c_str(), result.link_target);
        return;
    case EpromFailure::is_input: // the editor names no inputs
    case EpromFailure::one_file:
    case EpromFailure::no_folder:
    case EpromFailure::not_openable:
    case EpromFailure::create_failed: show_open_error(name); break;
    case EpromFailure::write_failed:
        CENTER_TEMP_MESSAGE_BOX(result.file == 1 ? "Error in writing to EPROM file #1"
                                                 : "Error in writing to Eprom file #2",
                                0, 0);
        break;
    }
    // Only a rename refused half-way can keep the previous first file from
    // coming back: then the user must know that the pair on disk is mixed.
    if (!result.lost.over.empty())
        show_not_put_back(result);
}

} // namespace qv
