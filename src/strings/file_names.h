// Lists of file names of the current directory for the selection lists.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

// What the file-name lists remember: where their messages go (nothing shows
// them while it is null).
struct FileNamesState {
    void (*show_message)(const char*) = nullptr;
};
extern FileNamesState FILE_NAMES_STATE;

// Each filled slot gets a 15-byte heap buffer (std::malloc) owned by the caller.
int16_t GET_FILENAMES(const char* pattern, char** list, int16_t maximum);
int16_t GET_FILENAMES_SIZE(const char* pattern, char** list, int16_t maximum,
                           int32_t required_length);

// How a file that cannot be opened is reported ("Error opening file %s to
// determine size"). The application installs its temporary message box; this
// layer cannot call the toolkit above it.
void SET_FILE_NAMES_MESSAGE_BOX(void (*show)(const char* message));

// Names typed on the console are in its character set (code page 437), while
// the names on this system's disks are UTF-8. TYPED_NAME_UTF8 gives the UTF-8
// spelling of a typed name (ASCII stays as it is).
std::string TYPED_NAME_UTF8(const char* typed);
// CHANGE_DIR to a typed directory name: first as typed, and when that fails
// and the name has a character beyond ASCII (an e with an accent, say), under
// its UTF-8 spelling. 0 on success, -1 when neither is a directory.
int CHANGE_TO_TYPED_DIR(const char* typed);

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
