#include "platform/base/settings_folder.h"

#include <cstdlib>

namespace korvane::platform {

std::filesystem::path settingsFolder(const char* overrideVariable) {
    const char* own = overrideVariable != nullptr ? std::getenv(overrideVariable) : nullptr;
    if (own != nullptr && *own != '\0')
        return own;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::filesystem::path(config) / "Korvane 2";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / ".config" / "Korvane 2";
}

}  // namespace korvane::platform
