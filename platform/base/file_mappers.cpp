#include "platform/base/file_mappers.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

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

enum class Mappings { Maps, MapsNone, Unreadable };

// One look at a process's mappings; nullopt when they could not be read.
std::optional<bool> lookAtMappings(const std::string& mapsFile, const std::vector<FileId>& ids) {
    std::ifstream maps(mapsFile);
    if (!maps) {
        return std::nullopt;
    }
    for (std::string line; std::getline(maps, line);) {
        if (mapsOneOf(line, ids)) {
            return true;
        }
    }
    if (maps.bad()) {
        return std::nullopt;
    }
    return false;
}

// Whether the process of `processFolder` maps one of the files. A process that ends meanwhile
// maps nothing. A process that a more privileged parent has just forked holds that parent's
// capabilities until its exec, and the kernel refuses its mappings to us for those few
// milliseconds: a refusal of a process that we may read (our own user's, or any as root) is
// looked at again for a moment before the process counts as unreadable.
Mappings readMappings(const std::string& processFolder, const std::vector<FileId>& ids,
                      const std::function<void()>& pause) {
    constexpr int kLooks = 20;
    constexpr auto kPause = std::chrono::milliseconds(5);
    for (int look = 1;; ++look) {
        if (const std::optional<bool> maps = lookAtMappings(processFolder + "/maps", ids)) {
            return *maps ? Mappings::Maps : Mappings::MapsNone;
        }
        struct stat info {};
        if (::stat(processFolder.c_str(), &info) != 0) {
            return Mappings::MapsNone;
        }
        const bool mayRead = ::geteuid() == 0 || info.st_uid == ::geteuid();
        if (!mayRead || look == kLooks) {
            return Mappings::Unreadable;
        }
        if (pause) {
            pause();
        } else {
            std::this_thread::sleep_for(kPause);
        }
    }
}

// The super options of the proc file system mounted at `proc`, as its mount table lists
// them ("rw,hidepid=invisible,gid=27"); nothing when they cannot be found.
std::optional<std::string> procMountOptions(const std::string& proc) {
    struct stat info {};
    if (::stat(proc.c_str(), &info) != 0) {
        return std::nullopt;
    }
    const std::string device =
        std::to_string(::major(info.st_dev)) + ":" + std::to_string(::minor(info.st_dev));
    std::ifstream table(proc + "/self/mountinfo");
    // "36 25 0:22 / /proc rw,nosuid - proc proc rw,hidepid=invisible"
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, mountDevice;
        if (!(fields >> id >> parent >> mountDevice) || mountDevice != device) {
            continue;
        }
        const auto separator = line.find(" - ");
        if (separator == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(separator + 3));
        std::string type, source, options;
        if (rest >> type >> source >> options && type == "proc") {
            return options;
        }
    }
    return std::nullopt;
}

// Whether this process may look at every process although the mount hides them: with the
// right to trace any process, or as a member of the group the mount lets see them all.
bool seesHiddenProcesses(const std::string& options) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("CapEff:", 0) == 0) {
            constexpr unsigned kCapSysPtrace = 19;
            const unsigned long long effective = std::stoull(line.substr(7), nullptr, 16);
            if ((effective >> kCapSysPtrace) & 1ULL) {
                return true;
            }
        }
    }
    const auto gid = options.find("gid=");
    if (gid != std::string::npos) {
        const gid_t allowed = static_cast<gid_t>(std::stoul(options.substr(gid + 4)));
        if (::getegid() == allowed) {
            return true;
        }
        const int count = ::getgroups(0, nullptr);
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
        if (count > 0 && ::getgroups(count, groups.data()) == count) {
            for (const gid_t group : groups) {
                if (group == allowed) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

bool procHidesProcesses(const std::string& proc) {
    struct statfs fileSystem {};
    if (::statfs(proc.c_str(), &fileSystem) != 0 || fileSystem.f_type != PROC_SUPER_MAGIC) {
        return false;  // no process table of the kernel's (a copy made for a test)
    }
    const std::optional<std::string> options = procMountOptions(proc);
    if (!options) {
        return true;  // how it was mounted is unknown: it may hide processes
    }
    // "hidepid=0" or "hidepid=off" hides nothing; "hidepid=1"/"noaccess" hides what they
    // map, "hidepid=2"/"invisible" and "ptraceable" the processes themselves.
    const auto hidepid = options->find("hidepid=");
    if (hidepid == std::string::npos) {
        return false;
    }
    const std::string value =
        options->substr(hidepid + 8, options->find(',', hidepid) - hidepid - 8);
    if (value == "0" || value == "off") {
        return false;
    }
    return !seesHiddenProcesses(*options);
}

FileMappers processesMapping(const std::vector<std::string>& files, pid_t except,
                             const std::string& proc, const std::function<void()>& pause) {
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
    // Processes that the process table hides from us are no proof that nobody maps the
    // files: such a view cannot say "nobody".
    if (procHidesProcesses(proc)) {
        result.complete = false;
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
        switch (readMappings(proc + "/" + name, ids, pause)) {
            case Mappings::Maps:
                result.processes.push_back(pid);
                break;
            case Mappings::Unreadable:
                result.complete = false;
                break;
            case Mappings::MapsNone:
                break;
        }
    }
    return result;
}

}  // namespace korvane::platform
