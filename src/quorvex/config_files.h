// Configuration files (".CFG") and backups (".BAK") on disk.
#pragma once

#include <cstdint>
#include <functional>

#include "quorvex/model/configuration.h"

// selector 1 = backups, other = configuration files. Returns the index of the
// chosen file or -1.
int16_t LOAD_EXISTING_CONFIG(Configuration& config, char* current_name, int16_t selector);
// 0 = written, 1 = failed, -1 = abandoned by the user at a warning.
int16_t SAVE_CONFIG(const Configuration& config, const char* name);
// The same, with before_replacing run once the new content is complete on
// disk and just before it takes the old file's place (not at all when the
// user abandons the save or the write fails): Backup keeps the old file
// under its backup name there, so a failed save leaves both files as they were.
int16_t SAVE_CONFIG(const Configuration& config, const char* name,
                    const std::function<void()>& before_replacing);
