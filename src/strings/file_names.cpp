// Lists of file names for the selection lists: every file of the current
// directory that matches a pattern, or only those of an exact length (the
// length of a configuration file, so that nothing else is offered). And typed
// names turned into the names on disk.
#include "strings/file_names.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/cp437.h"
#include "platform/dos_files.h"

namespace qv {

namespace {

// What the file-name lists remember: where their messages go (nothing shows
// them while it is null).
struct FileNamesState {
    void (*show_message)(const char*) = nullptr;
};
FileNamesState state;

constexpr size_t SLOT_SIZE = 15; // each listed name gets a buffer of this size
constexpr size_t MESSAGE_SIZE = 80;

void store_name(char** list, int16_t index, const char* name, const char* function)
{
    char* slot = static_cast<char*>(std::malloc(SLOT_SIZE));
    if (!slot) {
        char message[MESSAGE_SIZE];
        std::snprintf(message, sizeof message, "Error in malloc in function %s - out of memory?",
                      function);
        console_fatal(message, false);
    }
    std::snprintf(slot, SLOT_SIZE, "%s", name);
    list[index] = slot;
}

// Runs the search with the stopping rule of both lists: the first entry is
// examined whatever the maximum, every later one only while fewer than
// maximum - 1 names are stored. examine() returns true to store the name.
template <typename Examine>
int16_t collect(const char* pattern, char** list, int16_t maximum, const char* function,
                Examine examine)
{
    // Without a single slot there is nowhere to store even the first name.
    if (maximum <= 0)
        return 0;
    int16_t count = 0;
    FindData found;
    if (FINDFIRST(pattern, &found, 0) != 0)
        return 0;
    do {
        if (examine(found)) {
            store_name(list, count, found.name, function);
            ++count;
        }
    } while (count < maximum - 1 && FINDNEXT(&found) == 0);
    return count;
}

} // namespace

void file_names_reset()
{
    state = FileNamesState{};
}

void set_file_names_message_box(void (*show)(const char* message))
{
    state.show_message = show;
}

int16_t GET_FILENAMES(const char* pattern, char** list, int16_t maximum)
{
    return collect(pattern, list, maximum, "get_filenames", [](const FindData&) { return true; });
}

int16_t GET_FILENAMES_SIZE(const char* pattern, char** list, int16_t maximum,
                           int32_t required_length)
{
    return collect(pattern, list, maximum, "get_filenames_size",
                   [required_length](const FindData& found) {
                       FileHandle file(dos_open_read(found.name));
                       if (!file.ok()) {
                           char message[MESSAGE_SIZE];
                           std::snprintf(message, sizeof message,
                                         "Error opening file %s to determine size", found.name);
                           if (state.show_message)
                               state.show_message(message);
                           return false;
                       }
                       long length = FILELENGTH(file.get());
                       return length >= 0 && length == static_cast<long>(required_length);
                   });
}

std::string typed_name_utf8(const char* typed)
{
    std::string host;
    for (const char* p = typed; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80)
            host += cp437_utf8(c);
        else
            host += static_cast<char>(c);
    }
    return host;
}

int change_to_typed_dir(const char* typed)
{
    if (dos_change_dir(typed) == 0)
        return 0;
    const std::string host = typed_name_utf8(typed);
    if (host == typed)
        return -1; // nothing beyond ASCII: the name as typed was the only try
    return dos_change_dir(host.c_str()) == 0 ? 0 : -1;
}

} // namespace qv
