#include "app/lists/message_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "daemon/recording_names.h"
#include "foundation/text.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

bool isRecording(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".wav" || extension == ".mp3";
}

// Whether `path` lies inside `folder` (both made absolute and normal).
bool inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end()) {
            break;  // the folder's trailing separator
        }
        if (p == path.end() || *p != *f) {
            return false;
        }
    }
    return p != path.end();
}

bool hasParentStep(const fs::path& path) {
    return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

}  // namespace

TMessagePath ResolveMessagePath(const std::string& messageFolder, std::string_view name) {
    TMessagePath result;
    if (name.empty()) {
        return result;  // an entry without a message; never the folder itself
    }
    // The bytes of the name as the daemon wrote them, as the recorder named the file.
    const fs::path given{std::string(name)};
    std::error_code error;
    if (given.is_absolute()) {
        result.Path = given.string();
        // The form of a recording's path the program writes: a plain, clean file name.
        const std::string file = given.filename().string();
        if (hasParentStep(given) || !IsPlainFileName(file) || !isRecording(given)) {
            result.Check = TMessageCheck::Refused;
            return result;
        }
    } else {
        const fs::path folder = fs::weakly_canonical(fs::path(messageFolder), error);
        result.Path = (fs::path(messageFolder) / given).string();
        if (error || messageFolder.empty() ||
            !inside(fs::weakly_canonical(folder / given, error), folder) || error) {
            result.Check = TMessageCheck::Refused;
            return result;
        }
    }
    if (!fs::exists(fs::symlink_status(result.Path, error))) {
        // A recording of an older version has a Windows-1252 name; renamed to UTF-8 since
        // (as file managers want it), it is still the entry's recording.
        const fs::path stored(result.Path);
        const std::string name = stored.filename().string();
        const fs::path renamed = stored.parent_path() / cp1252ToUtf8(name);
        if (isValidUtf8(name) || !fs::exists(fs::symlink_status(renamed, error))) {
            result.Check = TMessageCheck::Missing;
            return result;
        }
        result.Path = renamed.string();
    }
    // What is opened is what a link leads to: it must be a recording too, and for a name in
    // the message folder it must stay there.
    const fs::path target = fs::canonical(result.Path, error);
    if (error || !fs::is_regular_file(target, error)) {
        result.Check = error ? TMessageCheck::Missing : TMessageCheck::Refused;
        return result;
    }
    if (!isRecording(target) ||
        (!given.is_absolute() &&
         !inside(target, fs::weakly_canonical(fs::path(messageFolder), error)))) {
        result.Check = TMessageCheck::Refused;
        return result;
    }
    result.Check = TMessageCheck::Playable;
    result.Path = target.string();
    return result;
}

}  // namespace korvane
