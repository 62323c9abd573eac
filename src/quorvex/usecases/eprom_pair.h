// Writing the EPROM programmer files of a configuration: the one flow behind
// the editor's "Write Eprom Programmer File" and the tools' compile. It
// checks the codes, forms both names, checks both targets, builds the images
// and saves the pair; the result says what happened, and the front end says
// it in its own words.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "quorvex/model/configuration.h"
#include "quorvex/model/eprom.h"
#include "quorvex/model/eprom_formats.h"

namespace qv {

struct EpromPairTarget {
    // The names: from the configuration's name (its folder dropped, at most
    // 8 characters, cut at the first '.', then ".PR1" and ".PR2") ...
    std::string config_name;
    // ... or, when given, this base with ".PR1" and ".PR2".
    const std::string* base = nullptr;
    // The format's extension follows (".hex", ".s19", none for bin).
    EpromFormat format = EpromFormat::bin;
    // Files the outputs must not be (the files the images are made from):
    // writing over one would destroy the only copy of it.
    std::vector<std::string> inputs;
};

enum class EpromFailure {
    none,
    bad_codes,        // codes outside 0..7: no encoding, nothing touched
    is_input,         // an output is one of the inputs: nothing touched
    one_file,         // both outputs lead to one file (a link): nothing touched
    read_only,        // an output is read-only: nothing touched
    not_openable,     // an output cannot be opened (a folder, unreadable, its state
                      // unknown: error): nothing touched
    no_folder,        // an output's folder does not exist (folder): nothing touched
    unreachable_link, // an output is a link whose file cannot be reached: nothing touched
    create_failed,    // the save could not create a file
    write_failed,     // the save could not write or flush a file
};

struct EpromPairResult {
    EpromFailure failure = EpromFailure::none;
    std::array<std::string, 2> names; // both outputs, as on disk
    int file = 0;                     // 1 or 2: the output concerned (0: none)
    int input = -1;                   // is_input: the index of the input in inputs
    int error = 0;                    // errno of the call that failed, 0 if none
    std::string folder;               // no_folder: the folder that is missing
    bool restored = true;             // after a failed save: both files as they were
    InvalidCodes bad{};               // bad_codes: how many, and the first
    std::string link_target;          // unreachable_link: where the link leads
    NotPutBack lost;                  // !restored: the file left new, and its old copy
    bool ok() const { return failure == EpromFailure::none; }
};

// The two output names of a target, each as it stands on disk (the name
// formed when no file of it exists in any letter case).
std::array<std::string, 2> eprom_pair_names(const EpromPairTarget& target);

// Encodes config with the PTT levels (non-zero is High) and saves both files
// of the target so that after any failure both are exactly what they were.
EpromPairResult write_eprom_pair(const Configuration& config, const int16_t ptt_active_level[PORTS],
                                 const EpromPairTarget& target);

} // namespace qv
