#include "foundation/folders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "korvane_version.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::string envPath(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string homeBased(const char* xdgName, const char* fallback) {
    std::string path = envPath(xdgName);
    if (path.empty()) {
        std::string home = envPath("HOME");
        path = (fs::path(home.empty() ? "/tmp" : home) / fallback).string();
    }
    return path;
}

}  // namespace

std::string programPath() {
    std::error_code ec;
    const fs::path path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string resourceDir() {
    if (const char* value = std::getenv("KORVANE_DATA_DIR"); value != nullptr && value[0] != 0) {
        return value;
    }
    const std::string program = programPath();
    if (!program.empty()) {
        std::error_code ec;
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

}  // namespace korvane
