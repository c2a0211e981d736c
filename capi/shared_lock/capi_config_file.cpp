#include "capi/shared_lock/capi_config_file.h"

#include <cstdlib>
#include <filesystem>

namespace korvane {

std::string capiConfigFile() {
    std::error_code ec;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        const std::string user = std::string(home) + "/.capi20rc";
        if (std::filesystem::exists(user, ec)) {
            return user;
        }
    }
    return std::filesystem::exists("/etc/capi20.conf", ec) ? "/etc/capi20.conf" : "";
}

}  // namespace korvane
