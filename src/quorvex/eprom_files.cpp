// The EPROM programmer files: ".PR1" holds the first image (the low byte of
// each table word), ".PR2" the second (the high byte).
#include "quorvex/eprom_files.h"

#include <cstdio>

#include "file_io/file_io.h"
#include "platform/dos_files.h"
#include "quorvex/app.h"
#include "quorvex/model/eprom.h"
#include "text_box/text_box.h"

namespace {

void show_with_name(const char* format, const std::string& name)
{
    std::snprintf(JUNK_STRING, sizeof JUNK_STRING, format, name.c_str());
    CENTER_TEMP_MESSAGE_BOX(JUNK_STRING, 0, 0);
}

}  // namespace

void WRITE_EPROM_FILES(const char* config_name, const Configuration& config)
{
    const std::string first_name = EPROM_FILE_NAME(config_name, ".PR1");
    if (EXIST_AND_RO(first_name.c_str())) {
        show_with_name("Can not overwrite read-only file %s - file not saved", first_name);
        return;
    }
    FileHandle first(DOS_OPEN_READWRITE_TRUNC(first_name.c_str()));
    if (!first.ok()) {
        show_with_name("Error opening output file %s - file not saved", first_name);
        return;
    }

    const std::string second_name = EPROM_FILE_NAME(config_name, ".PR2");
    if (EXIST_AND_RO(second_name.c_str())) {
        show_with_name("Can not overwrite read-only file %s - file not saved", second_name);
        return;   // the ".PR1" file is closed here and stays, empty
    }
    FileHandle second(DOS_OPEN_READWRITE_TRUNC(second_name.c_str()));
    if (!second.ok()) {
        show_with_name("Error opening output file %s - file not saved", second_name);
        return;
    }

    EpromImage low{};
    EpromImage high{};
    BUILD_EPROM_IMAGES(config, OPTIONS.ptt_active_level, low, high);

    // Byte by byte, first image then second, so that a failure leaves both
    // files written exactly as far as the addresses that went out.
    for (int n = 0; n < EPROM_SIZE; ++n) {
        if (DOS_WRITE(first.get(), &low[n], 1) != 1) {
            first.close();
            second.close();
            CENTER_TEMP_MESSAGE_BOX("Error in writing to EPROM file #1", 0, 0);
            return;
        }
        if (DOS_WRITE(second.get(), &high[n], 1) != 1) {
            first.close();
            second.close();
            CENTER_TEMP_MESSAGE_BOX("Error in writing to Eprom file #2", 0, 0);
            return;
        }
    }
    // A failing close can mean bytes that never reached the disk: reported as
    // a write failure of that file rather than passed over as success.
    const int first_closed = first.close();
    const int second_closed = second.close();
    if (first_closed != 0) {
        CENTER_TEMP_MESSAGE_BOX("Error in writing to EPROM file #1", 0, 0);
    } else if (second_closed != 0) {
        CENTER_TEMP_MESSAGE_BOX("Error in writing to Eprom file #2", 0, 0);
    }
}
