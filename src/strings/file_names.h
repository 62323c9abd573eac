// Lists of file names of the current directory for the selection lists.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

namespace qv {

// No message box installed, as at the start; test support calls it between
// runs of the program in one process.
void file_names_reset();

// Each filled slot gets a 15-byte heap buffer (std::malloc) owned by the caller.
int16_t GET_FILENAMES(const char* pattern, char** list, int16_t maximum);
int16_t GET_FILENAMES_SIZE(const char* pattern, char** list, int16_t maximum,
                           int32_t required_length);

// How a file that cannot be opened is reported ("Error opening file %s to
// determine size"). The application installs its temporary message box; this
// layer cannot call the toolkit above it.
void set_file_names_message_box(void (*show)(const char* message));

// Names typed on the console are in its character set (code page 437), while
// the names on this system's disks are UTF-8. typed_name_utf8 gives the UTF-8
// spelling of a typed name (ASCII stays as it is).
std::string typed_name_utf8(const char* typed);
// dos_change_dir to a typed directory name: first as typed, and when that fails
// and the name has a character beyond ASCII (an e with an accent, say), under
// its UTF-8 spelling. 0 on success, -1 when neither is a directory.
int change_to_typed_dir(const char* typed);

// Owner of a list of file-name slots: releases every filled slot.
template <int N> struct FileNameList {
    char* slot[N] = {};
    ~FileNameList() { release(); }
    void release()
    {
        for (char*& p : slot) {
            std::free(p);
            p = nullptr;
        }
    }
};

} // namespace qv
