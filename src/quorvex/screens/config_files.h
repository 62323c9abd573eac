// Configuration files (".CFG") and backups (".BAK") on disk.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_files.h"
#include "quorvex/model/configuration.h"

namespace qv {

// selector 1 = backups, other = configuration files. Returns the index of the
// chosen file or -1.
int16_t LOAD_EXISTING_CONFIG(Configuration& config, char* current_name, int16_t selector);
// 0 = written, 1 = failed, -1 = abandoned by the user at a warning.
int16_t SAVE_CONFIG(const Configuration& config, const char* name);
// The same, keeping the old file under backup_name once the new content is
// complete on disk and just before it takes the old file's place (Backup);
// when the old file cannot be kept there, nothing is saved, *why says why,
// and both files stay as they were.
// *lost (when given) says where the old backup is kept when the failed
// save could not put it back.
int16_t SAVE_CONFIG(const Configuration& config, const char* name, const char* backup_name,
                    BackupFailure* why, NotPutBack* lost = nullptr);

} // namespace qv
