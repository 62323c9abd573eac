// What a use case that reads a file reports back to the front ends (the
// editor's message boxes, the tools' lines on standard error): whether it
// worked, what failed, on which file as it stands on disk, and the system's
// error. The front ends decide the words.
#pragma once

#include <string>

namespace qv {

enum class FileFailure {
    none,
    missing,      // no file of that name, in any letter case
    not_openable, // there, but not a readable ordinary file
    read_failed,  // the read reported an error or ended early
    wrong_size,   // not of the length the file must have
};

struct FileResult {
    FileFailure failure = FileFailure::none;
    std::string name; // the file as on disk (as given when there is none)
    int error = 0;    // errno of the call that failed, 0 if none
    long length = 0;  // the file's length, where it was learnt
    bool ok() const { return failure == FileFailure::none; }
};

} // namespace qv
