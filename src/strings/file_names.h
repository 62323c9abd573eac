// Lists of file names of the current directory for the selection lists.
#pragma once

#include <cstdint>
#include <cstdlib>

// Each filled slot gets a 15-byte heap buffer (std::malloc) owned by the caller.
int16_t GET_FILENAMES(const char* pattern, char** list, int16_t maximum);
int16_t GET_FILENAMES_SIZE(const char* pattern, char** list, int16_t maximum,
                           int32_t required_length);

// How a file that cannot be opened is reported ("Error opening file %s to
// determine size"). The application installs its temporary message box; this
// layer cannot call the toolkit above it.
void SET_FILE_NAMES_MESSAGE_BOX(void (*show)(const char* message));

// Owner of a list of file-name slots: releases every filled slot.
template <int N>
struct FileNameList {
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
