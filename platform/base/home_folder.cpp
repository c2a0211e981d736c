/*
 * Finds the home folder by trying sources in order, accepting only absolute paths from the
 * environment and the user database.
 */
#include "platform/base/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/base/private_folder.h"

namespace korvane::platform {

std::string knownHomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with `found` null means the user has no entry. The strings point into
    // `buffer`, so the result is copied out before it goes.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

std::string homeFolder() {
    if (std::string home = knownHomeFolder(); !home.empty()) {
        return home;
    }
    try {
        return privateRuntimeFolder().string();
    } catch (const EPrivateFolderError&) {
        return "/nonexistent";
    }
}

}  // namespace korvane::platform
