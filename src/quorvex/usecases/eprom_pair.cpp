// The EPROM programmer files: ".PR1" holds the first image (the low byte of
// each table word), ".PR2" the second (the high byte).
//
// Everything that can be checked is checked before either file is touched:
// the configuration (a code outside 0..7 has no encoding, and guessing one
// could key a transmitter nobody asked for), then both names (not an input,
// not read-only, can be opened). The names are resolved once, to the entries
// on disk, and every later step works on those. The two images then go out as
// a pair: after any failure both files on disk are exactly what they were.
#include "quorvex/usecases/eprom_pair.h"

#include <cerrno>

#include "platform/dos_files.h"
#include "platform/file_pair.h"
#include "quorvex/usecases/file_result.h"

namespace qv {

namespace {

std::string without_folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::array<std::string, 2> eprom_pair_names(const EpromPairTarget& target)
{
    std::array<std::string, 2> names;
    const char* const extensions[2] = {".PR1", ".PR2"};
    for (int i = 0; i < 2; ++i) {
        std::string name = target.base ? *target.base + extensions[i]
                                       : eprom_file_name(without_folder(target.config_name).c_str(),
                                                         extensions[i]);
        name += eprom_format_extension(target.format);
        names[static_cast<size_t>(i)] = dos_name_on_disk(name.c_str());
    }
    return names;
}

EpromPairResult write_eprom_pair(const Configuration& config, const int16_t ptt_active_level[PORTS],
                                 const EpromPairTarget& target)
{
    EpromPairResult result;
    result.bad = find_invalid_codes(config);
    if (result.bad.count > 0) {
        result.failure = EpromFailure::bad_codes;
        return result;
    }
    result.names = eprom_pair_names(target);

    for (int i = 0; i < 2; ++i) {
        const std::string& name = result.names[static_cast<size_t>(i)];
        result.file = i + 1;
        for (size_t k = 0; k < target.inputs.size(); ++k)
            if (same_file(name.c_str(), target.inputs[k].c_str())) {
                result.failure = EpromFailure::is_input;
                result.input = static_cast<int>(k);
                return result;
            }
        // Never replaced by a file of its own: its file may come back.
        if (dos_unreachable_link(name.c_str(), &result.link_target)) {
            result.failure = EpromFailure::unreachable_link;
            result.error = errno;
            return result;
        }
        // Read-only only for a file that refuses writing; a missing folder
        // and a call that failed are said as what they are.
        const Target t = dos_target(name.c_str());
        if (t.state == TargetState::read_only) {
            result.failure = EpromFailure::read_only;
            result.error = EACCES;
            return result;
        }
        if (t.state == TargetState::no_folder) {
            result.failure = EpromFailure::no_folder;
            result.folder = t.folder;
            return result;
        }
        if (t.state == TargetState::unknown) {
            result.failure = EpromFailure::not_openable;
            result.error = t.error;
            return result;
        }
        // The two images under one file (one name a link onto the other):
        // the second would take the place of the first.
        if (i == 1 && same_file(result.names[0].c_str(), name.c_str())) {
            result.failure = EpromFailure::one_file;
            return result;
        }
        errno = 0;
        if (!save_target_openable(name.c_str())) {
            result.failure = EpromFailure::not_openable;
            result.error = errno;
            return result;
        }
    }
    result.file = 0;

    EpromImage images[2];
    build_eprom_images(config, ptt_active_level, images[0], images[1]);
    std::string text[2];
    const void* data[2];
    size_t sizes[2];
    for (int i = 0; i < 2; ++i) {
        if (target.format == EpromFormat::bin) {
            data[i] = images[i].data();
            sizes[i] = images[i].size();
            continue;
        }
        text[i] =
            target.format == EpromFormat::ihex
                ? eprom_to_ihex(images[i])
                : eprom_to_srec(images[i], without_folder(result.names[static_cast<size_t>(i)]));
        data[i] = text[i].data();
        sizes[i] = text[i].size();
    }
    const char* const names[2] = {result.names[0].c_str(), result.names[1].c_str()};
    errno = 0;
    const PairSaveResult saved = save_file_pair(names, data, sizes, &result.lost);
    if (saved.failed == 0)
        return result;
    result.error = errno;
    result.file = saved.failed;
    result.failure = saved.how == SaveResult::open_failed ? EpromFailure::create_failed
                                                          : EpromFailure::write_failed;
    result.restored = saved.restored;
    return result;
}

} // namespace qv
