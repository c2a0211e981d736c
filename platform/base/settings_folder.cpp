/*
 * Takes the first usable of three places: the caller's variable, whose folder is used as it is
 * with no subfolder added, then an absolute XDG_CONFIG_HOME, then the home folder.
 */
#include "platform/base/settings_folder.h"

#include <cstdlib>

#include "platform/base/home_folder.h"

namespace korvane::platform {

std::filesystem::path settingsFolder(const char* overrideVariable) {
    const char* own = overrideVariable != nullptr ? std::getenv(overrideVariable) : nullptr;
    if (own != nullptr && *own != '\0')
        return own;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::filesystem::path(config) / "Korvane 2";
    const std::filesystem::path home = homeFolder();
    return home / ".config" / "Korvane 2";
}

}  // namespace korvane::platform
