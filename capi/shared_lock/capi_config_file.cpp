/*
 * Picks the CAPI configuration file and takes the remote server from its first usable REMOTE line;
 * an empty path, a failed read and a file without such a line all give no server.
 */
#include "capi/shared_lock/capi_config_file.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/base/atomic_file.h"

namespace korvane {

std::string capiConfigFile() {
    std::error_code ec;
    // An empty HOME is treated like an unset one, as it would otherwise lead to /.capi20rc.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        const std::string user = std::string(home) + "/.capi20rc";
        if (std::filesystem::exists(user, ec)) {
            return user;
        }
    }
    return std::filesystem::exists("/etc/capi20.conf", ec) ? "/etc/capi20.conf" : "";
}

std::optional<CapiRemoteServer> capiRemoteServer(const std::string& file) {
    std::string text;
    if (file.empty() || !platform::readWholeFile(file, 1u << 20, text).ok()) {
        return std::nullopt;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string keyword;
        std::string module;
        CapiRemoteServer server;
        // The keyword must match exactly, and a line without a host is skipped so that a later one
        // can still count.
        if (!(words >> keyword) || keyword != "REMOTE" || !(words >> module >> server.Host)) {
            continue;
        }
        unsigned port = 0;
        // A missing or unreadable port leaves the default in place.
        if (words >> port && port != 0) {
            server.Port = port;
        }
        return server;
    }
    return std::nullopt;
}

}  // namespace korvane
