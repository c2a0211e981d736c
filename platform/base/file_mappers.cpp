#include "platform/base/file_mappers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

namespace korvane::platform {
namespace {

struct FileId {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long inode = 0;
};

// Whether a line of /proc/PID/maps ("start-end perms offset MM:mm inode path") maps one of
// the files.
bool mapsOneOf(const std::string& line, const std::vector<FileId>& files) {
    std::istringstream in(line);
    std::string range, perms, offset, device;
    unsigned long long inode = 0;
    if (!(in >> range >> perms >> offset >> device >> inode) || inode == 0) {
        return false;
    }
    const auto colon = device.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const unsigned major = static_cast<unsigned>(std::stoul(device.substr(0, colon), nullptr, 16));
    const unsigned minor = static_cast<unsigned>(std::stoul(device.substr(colon + 1), nullptr, 16));
    for (const FileId& file : files) {
        if (file.inode == inode && file.major == major && file.minor == minor) {
            return true;
        }
    }
    return false;
}

}  // namespace

FileMappers processesMapping(const std::vector<std::string>& files, pid_t except,
                             const std::string& proc) {
    FileMappers result;
    std::vector<FileId> ids;
    for (const std::string& file : files) {
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0) {
            ids.push_back({::major(info.st_dev), ::minor(info.st_dev),
                           static_cast<unsigned long long>(info.st_ino)});
        }
    }
    if (ids.empty()) {
        return result;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(proc.c_str()), ::closedir);
    if (!dir) {
        result.complete = false;
        return result;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        // The system's first process starts the others and maps none of their files; in a
        // container even root may not look into it.
        if (pid == except || pid == 1) {
            continue;
        }
        std::ifstream maps(proc + "/" + name + "/maps");
        if (!maps) {
            // A process that ended meanwhile maps nothing; one that cannot be read might.
            struct stat info {};
            if (::stat((proc + "/" + name).c_str(), &info) == 0) {
                result.complete = false;
            }
            continue;
        }
        for (std::string line; std::getline(maps, line);) {
            if (mapsOneOf(line, ids)) {
                result.processes.push_back(pid);
                break;
            }
        }
        if (maps.bad()) {
            result.complete = false;
        }
    }
    return result;
}

}  // namespace korvane::platform
