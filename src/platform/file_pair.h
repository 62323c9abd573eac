// Two files that belong together (the two EPROM images of one configuration),
// saved so that a failure never leaves either of them changed, and the tests
// made before such a save: whether a target can be opened, and whether two
// names lead to one file.
#pragma once

#include <cstddef>

#include "platform/dos_files.h"

namespace qv {

// For the checks made before anything is written: true when nothing of that
// name exists, or it is a regular file this process can open (a directory, a
// FIFO or an unreadable file is refused).
bool save_target_openable(const char* name);

// True when both names, each resolved once as every name of the layer is
// (another letter case for the program's own kinds of file, symbolic links
// followed), lead to one existing file: the same file under two spellings,
// through a link or another path. The one test of the tools and the use cases
// that an output is not an input.
bool same_file(const char* a, const char* b);

struct PairSaveResult {
    int failed;     // 0 = both saved, 1 or 2 = the file that could not be saved
    SaveResult how; // why it failed (open_failed or write_failed)
    bool restored;  // after a failure: both files are exactly as they were
};

// Saves data[0] under names[0] and data[1] under names[1]: both new contents
// complete and flushed beside their targets first, the previous first file
// kept aside (a second link or a copy), then both renamed into place; a
// failure of the second rename puts the first file back. On failure errno
// tells why, and (unless `restored` is false, which only a rename refused in
// the folder can cause) both files are as before and no hidden file is left.
// When the first file could not be put back, *lost (when given) says which
// file holds the new content (over) and where its previous file is kept
// (kept, empty when there was none); both stay empty otherwise.
PairSaveResult save_file_pair(const char* const names[2], const void* const data[2],
                              const size_t sizes[2], NotPutBack* lost = nullptr);

} // namespace qv
