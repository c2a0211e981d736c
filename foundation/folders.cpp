/*
 * Builds folder paths from environment variables, the home folder and the user's user-dirs.dirs
 * file, working them out again on each call. The two XDG base folders come from homeBased, and the
 * product folders and special folders are built on top of them. userDir looks for its file below
 * xdgConfigHome, so changing XDG_CONFIG_HOME also changes where the desktop, documents and
 * templates folders are looked up.
 */
#include "foundation/folders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "korvane_version.h"
#include "platform/base/atomic_file.h"
#include "platform/base/home_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// An unset, empty or relative value gives "", which homeBased takes as the sign to use its
// fallback.
std::string envPath(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string homeDir() {
    return platform::homeFolder();
}

std::string homeBased(const char* xdgName, const char* fallback) {
    std::string path = envPath(xdgName);
    if (path.empty()) {
        path = (fs::path(homeDir()) / fallback).string();
    }
    return path;
}

// A folder of user-dirs.dirs (lines such as XDG_DESKTOP_DIR="$HOME/Desktop"), or
// `fallback` below the home folder.
std::string userDir(const std::string& key, const char* fallback) {
    // Read whole and only when it is a regular file: a FIFO in its place cannot hold us up.
    std::string text;
    platform::readWholeFile(fs::path(xdgConfigHome()) / "user-dirs.dirs", 1u << 20, text);
    std::istringstream in(text);
    const std::string prefix = key + "=\"";
    for (std::string line; std::getline(in, line);) {
        // The size test stops the opening quote from passing as the closing one: a line holding
        // just XDG_DESKTOP_DIR=" is as long as the prefix, 17 characters, and is skipped.
        if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1 || line.back() != '"') {
            continue;
        }
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.rfind("$HOME", 0) == 0) {
            value = homeDir() + value.substr(5);
        }
        // An empty or relative value does not end the search; the first absolute one for the key
        // wins.
        if (!value.empty() && value[0] == '/') {
            return value;
        }
    }
    // Joining an empty fallback would leave a trailing slash on the home folder, so it is returned
    // directly.
    return fallback[0] == 0 ? homeDir() : (fs::path(homeDir()) / fallback).string();
}

}  // namespace

std::string programPath() {
    std::error_code ec;
    const fs::path path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string resourceDir() {
    // Unlike the XDG variables, this one is taken as it stands, even when relative or naming no
    // existing folder.
    if (const char* value = std::getenv("KORVANE_DATA_DIR"); value != nullptr && value[0] != 0) {
        return value;
    }
    const std::string program = programPath();
    if (!program.empty()) {
        std::error_code ec;
        // Two steps up from the program: /usr/bin/app gives /usr/share/korvane2.
        const fs::path installed =
            fs::path(program).parent_path().parent_path() / "share" / "korvane2";
        if (fs::is_directory(installed, ec)) {
            return installed.string();
        }
    }
    return KORVANE_SOURCE_DATA_DIR;
}

std::string xdgDataHome() {
    return homeBased("XDG_DATA_HOME", ".local/share");
}

std::string xdgConfigHome() {
    return homeBased("XDG_CONFIG_HOME", ".config");
}

std::string userDataDir() {
    return (fs::path(xdgDataHome()) / kProductFolder).string();
}

std::string userConfigDir() {
    return (fs::path(xdgConfigHome()) / kProductFolder).string();
}

std::string GetSpecialFolderPath(int index) {
    switch (index) {
        case 0:
        case 1:
            return (fs::path(xdgDataHome()) / "applications").string();
        case 3:
        case 9:
            return userDir("XDG_DESKTOP_DIR", "Desktop");
        case 4:
            return userDir("XDG_DOCUMENTS_DIR", "");
        case 5:
        case 6:
            return xdgDataHome();
        case 8:
            return userDir("XDG_TEMPLATES_DIR", "Templates");
        default:
            return {};
    }
}

}  // namespace korvane
