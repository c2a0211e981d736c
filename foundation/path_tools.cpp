/*
 * Builds paths and picks unused file names. GetNumberedFileName and GetFreeFileName differ only in
 * how they spell candidate n; firstFree walks the numbers and createExclusive tries to create each
 * candidate. Creating the file is itself the test for a free name, which leaves no gap between
 * checking and claiming it. The caller therefore receives the name of an existing empty file.
 */
#include "foundation/path_tools.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>

#include "foundation/folders.h"
#include "korvane_version.h"

namespace korvane {
namespace {

constexpr int kLastNumber = 65534;

// Creates `path` exclusively, readable by its owner only (it names a recording or another
// file of the user's data); false when it exists, throws for any other failure.
bool createExclusive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // Only a name already in use moves the search on. Any other failure, such as a missing folder,
    // would repeat for every number, so it ends the search at once.
    if (errno == EEXIST) {
        return false;
    }
    throw FileNameError("cannot create \"" + path + "\": " + std::strerror(errno) +
                        " (check that the folder exists and is writable)");
}

// Searches upwards from `first` and takes the lowest gap: with 1 and 3 present it returns 2.
// `what` serves only the error text.
std::string firstFree(const std::function<std::string(int)>& candidate, int first,
                      const std::string& what) {
    for (int n = first; n <= kLastNumber; ++n) {
        std::string path = candidate(n);
        if (createExclusive(path)) {
            return path;
        }
    }
    throw FileNameError("no free file name for " + what + ": every number up to " +
                        std::to_string(kLastNumber) +
                        " is taken (move or delete old files in that folder)");
}

}  // namespace

std::string AppendPath(std::string_view dir, std::string_view name) {
    if (dir.empty()) {
        return std::string(name);
    }
    if (name.empty()) {
        return std::string(dir);
    }
    std::string out(dir);
    if (out.back() != '/') {
        out += '/';
    }
    out += name;
    return out;
}

std::string GetAppDir() {
    return std::filesystem::path(programPath()).parent_path().string();
}

// Meant for a single name, not a path, as "/" is removed too: "a/b:c" becomes "abc". The result
// can be empty.
std::string RemoveInvalidFileChars(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view("\"*/:<>?\\|").find(c) == std::string_view::npos) {
            out += c;
        }
    }
    return out;
}

std::string GetNumberedFileName(std::string_view dir, std::string_view prefix,
                                std::string_view ext) {
    // The number follows the prefix directly and the extension brings its own period: "/rec",
    // "call" and ".wav" give "/rec/call1.wav".
    const std::string base = AppendPath(dir, prefix);
    return firstFree([&](int n) { return base + std::to_string(n) + std::string(ext); }, 1,
                     "\"" + base + "<n>" + std::string(ext) + "\"");
}

std::string GetFreeFileName(std::string_view dir, std::string_view name, std::string_view ext) {
    const std::string base = AppendPath(dir, name);
    return firstFree(
        [&](int n) {
            // Number 0 stands for the plain name and is tried first, so "fax.tif" is followed by
            // "fax (1).tif".
            return n == 0 ? base + std::string(ext)
                          : base + " (" + std::to_string(n) + ")" + std::string(ext);
        },
        0, "\"" + base + std::string(ext) + "\"");
}

bool IsFileVersionNewer(std::string_view file, int major, int minor, int release, int build) {
    std::error_code ec;
    // Compares the files themselves, so another spelling of the path or a link to the program also
    // matches. A file that does not exist sets the error code and gives false.
    if (!std::filesystem::equivalent(std::filesystem::path(file), programPath(), ec) || ec) {
        return false;
    }
    return std::make_tuple(KORVANE_VERSION_MAJOR, KORVANE_VERSION_MINOR, KORVANE_VERSION_RELEASE,
                           KORVANE_VERSION_BUILD) > std::make_tuple(major, minor, release, build);
}

}  // namespace korvane
