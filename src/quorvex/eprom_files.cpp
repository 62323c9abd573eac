// The EPROM programmer files: ".PR1" holds the first image (the low byte of
// each table word), ".PR2" the second (the high byte).
//
// Everything that can be checked is checked before either file is touched:
// the configuration (a code outside 0..7 has no encoding, and guessing one
// could key a transmitter nobody asked for), then both names (read-only, can
// be opened). The two images then go out as a pair through the whole-file
// save: after any failure both files on disk are exactly what they were.
#include "quorvex/eprom_files.h"

#include <cstdio>

#include "file_io/file_io.h"
#include "platform/dos_files.h"
#include "platform/file_pair.h"
#include "quorvex/app.h"
#include "quorvex/model/eprom.h"
#include "quorvex/startup.h"
#include "text_box/text_box.h"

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

void show_not_put_back(const std::string& name)
{
    std::snprintf(JUNK_STRING, sizeof JUNK_STRING,
                  "%s could not be put back - do not burn these files", name.c_str());
    CENTER_TEMP_MESSAGE_BOX(JUNK_STRING, 0, 0);
}

// False (and the message shown) when the configuration holds codes outside
// 0..7. The message names the count and the first place, and fits the
// message box even at its longest (2048 codes, line 15).
bool codes_valid(const Configuration& config)
{
    const InvalidCodes bad = FIND_INVALID_CODES(config);
    if (bad.count == 0)
        return true;
    std::snprintf(JUNK_STRING, sizeof JUNK_STRING,
                  "%d bad code%s (first: mode %d, %s, line %d, port %d) - not written", bad.count,
                  bad.count == 1 ? "" : "s", bad.mode,
                  COMBINATION_NAME(bad.combination, " ").c_str(), bad.line, bad.port);
    CENTER_TEMP_MESSAGE_BOX(JUNK_STRING, 0, 0);
    return false;
}

// The read-only and open checks of one target, with the messages of old.
bool target_usable(const std::string& name)
{
    if (EXIST_AND_RO(name.c_str())) {
        show_read_only(name);
        return false;
    }
    if (!SAVE_TARGET_OPENABLE(name.c_str())) {
        show_open_error(name);
        return false;
    }
    return true;
}

} // namespace

void WRITE_EPROM_FILES(const char* config_name, const Configuration& config)
{
    if (!codes_valid(config))
        return;
    const std::string first_name = EPROM_FILE_NAME(config_name, ".PR1");
    const std::string second_name = EPROM_FILE_NAME(config_name, ".PR2");
    if (!target_usable(first_name) || !target_usable(second_name))
        return;

    EpromImage low{};
    EpromImage high{};
    BUILD_EPROM_IMAGES(config, OPTIONS.ptt_active_level, low, high);

    const char* const names[2] = {first_name.c_str(), second_name.c_str()};
    const void* const data[2] = {low.data(), high.data()};
    const size_t sizes[2] = {low.size(), high.size()};
    const PairSaveResult result = SAVE_FILE_PAIR(names, data, sizes);
    if (result.failed == 0)
        return; // no message on success
    const std::string& name = result.failed == 1 ? first_name : second_name;
    if (result.how == SaveResult::open_failed)
        show_open_error(name);
    else if (result.failed == 1)
        CENTER_TEMP_MESSAGE_BOX("Error in writing to EPROM file #1", 0, 0);
    else
        CENTER_TEMP_MESSAGE_BOX("Error in writing to Eprom file #2", 0, 0);
    // Only a rename refused half-way can keep the previous first file from
    // coming back: then the user must know that the pair on disk is mixed.
    if (!result.restored)
        show_not_put_back(first_name);
}
