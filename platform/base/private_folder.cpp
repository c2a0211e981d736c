#include "platform/base/private_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/atomic_file.h"
#include "platform/base/home_folder.h"
#include "platform/base/unique_fd.h"

namespace korvane::platform {
namespace {

// "user mallory (uid 1001)", or "uid 1001" for a user without a name.
std::string userText(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return std::string("user \"") + found->pw_name + "\" (uid " + std::to_string(uid) + ")";
    }
    return "uid " + std::to_string(uid);
}

// What to do about a folder that could not be made, by the cause.
std::string remedyOf(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return " (its disk is full: make room on it)";
        case EACCES:
        case EPERM:
            return " (check the permissions of its parent folder)";
        case EROFS:
            return " (its disk is mounted read-only)";
        default:
            return {};
    }
}

}  // namespace

void makePrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        throw EPrivateFolderError("cannot create the folder \"" + folder.string() +
                                      "\": " + std::strerror(error) + remedyOf(error),
                                  {folder, error, {}});
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        const int error = errno;
        throw EPrivateFolderError(
            "cannot inspect the folder \"" + folder.string() + "\": " + std::strerror(error),
            {folder, error, {}});
    }
    if (!S_ISDIR(info.st_mode)) {
        throw EPrivateFolderError(
            "\"" + folder.string() + "\" is not a folder (remove it so that it can be made again)",
            {folder, ENOTDIR, {}});
    }
    if (info.st_uid != ::geteuid()) {
        // Someone else made it first, maybe to read or fake this user's local channels: it is
        // never used, and the user learns whose it is and how to get round it.
        throw EPrivateFolderError(
            "the folder \"" + folder.string() + "\" belongs to " + userText(info.st_uid) +
                ", not to you (" + userText(::geteuid()) +
                "): another user made it first, and the telephone does not use it. Ask that user "
                "or an administrator to remove it, or set XDG_RUNTIME_DIR to a private folder of "
                "yours (such as /run/user/" +
                std::to_string(::geteuid()) + ") and start again",
            {folder, 0, info.st_uid});
    }
    if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        const int error = errno;
        throw EPrivateFolderError(
            "cannot make the folder \"" + folder.string() + "\" private: " + std::strerror(error),
            {folder, error, {}});
    }
}

std::optional<mode_t> makeFolderPrivate(const std::filesystem::path& folder, std::string& error) {
    error.clear();
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        (info.st_mode & 0077) == 0) {
        return std::nullopt;
    }
    if (::chmod(folder.c_str(), info.st_mode & 07700) != 0) {
        error =
            "cannot make the folder \"" + folder.string() + "\" private: " + std::strerror(errno);
        return std::nullopt;
    }
    return info.st_mode & 07777;
}

namespace {

// Changes the mode of `path` without following a link that stands there now (a link put in
// an entry's place between the look and the change is left as it is, and so is its target).
bool chmodNotFollowing(const std::filesystem::path& path, mode_t mode) {
    if (::fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0) {
        return true;
    }
    if (errno != ENOTSUP && errno != EOPNOTSUPP) {
        return false;
    }
    // A system whose chmod cannot refuse links itself: through a descriptor of the entry.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool changed = ::fchmod(fd, mode) == 0;
    ::close(fd);
    return changed;
}

}  // namespace

std::size_t makeContentsPrivate(const std::filesystem::path& folder, std::string& error) {
    error.clear();
    std::size_t changed = 0;
    std::error_code walking;
    std::filesystem::recursive_directory_iterator it(
        folder, std::filesystem::directory_options::skip_permission_denied, walking);
    for (; !walking && it != std::filesystem::recursive_directory_iterator();
         it.increment(walking)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 ||
            !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) || (info.st_mode & 0077) == 0) {
            continue;
        }
        if (chmodNotFollowing(it->path(), info.st_mode & 07700)) {
            ++changed;
        } else if (error.empty()) {
            error = "cannot make \"" + it->path().string() + "\" private: " + std::strerror(errno);
        }
    }
    return changed;
}

namespace {

namespace fs = std::filesystem;

// The shared temp folder: $TMPDIR when it names one, else /tmp.
fs::path sharedTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    struct stat info {};
    if (tmp != nullptr && tmp[0] == '/' && ::stat(tmp, &info) == 0 && S_ISDIR(info.st_mode)) {
        return tmp;
    }
    return "/tmp";
}

// A real folder (no link) of the user that no one else may enter.
bool isOwnPrivateFolder(const fs::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

// Where the user's own runtime folder in the temp folder is written down: a place no other
// user can write, the user's cache folder, one record per machine (a home may be shared).
fs::path runtimeRecordFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') {
        return fs::path(cache) / "Korvane 2";
    }
    const std::string home = knownHomeFolder();
    return home.empty() ? fs::path() : fs::path(home) / ".cache" / "Korvane 2";
}

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    std::string text(name);
    for (char& c : text) {
        if (c == '/') {
            c = '_';
        }
    }
    return text;
}

// The user's own folder in the temp folder when "korvane-<uid>" there is another user's: one
// made with a name no one can guess (mkdtemp), found again by every program of the user
// through the record in the cache folder. The record is read and written under a lock, so
// that programs starting at once agree on one folder.
fs::path ownTempRuntimeBase(const fs::path& temp, const EPrivateFolderError& taken) {
    const fs::path records = runtimeRecordFolder();
    // A cause of the system (a full disk) is what the user must mend; without one, the
    // folder that is taken (another user's) is.
    const auto refuse = [&](const std::string& why, int error = 0) {
        return EPrivateFolderError(
            std::string(taken.what()) + "; no folder of your own could be made instead (" + why +
                "). Set XDG_RUNTIME_DIR to a private folder of yours (such as /run/user/" +
                std::to_string(::geteuid()) + ") and start again",
            error != 0 ? PrivateFolderProblem{temp, error, {}} : taken.Problem());
    };
    if (records.empty()) {
        throw refuse("the home folder is not known");
    }
    if (const IoResult made = createFolders(records); !made.ok()) {
        throw refuse(made.detail, made.error);
    }
    const UniqueFd lock(::open(records.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (lock && ::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    if (!lock) {
        const int error = errno;
        throw refuse("cannot open \"" + records.string() + "\": " + std::strerror(error), error);
    }
    const fs::path record = records / ("runtime-folder." + hostName());
    const std::string prefix = "korvane-" + std::to_string(::geteuid()) + "-";
    std::string named;
    if (readWholeFile(record, 4096, named).ok()) {
        const fs::path folder(named);
        if (folder.parent_path() == temp && folder.filename().string().rfind(prefix, 0) == 0 &&
            isOwnPrivateFolder(folder)) {
            return folder;
        }
    }
    std::string pattern = (temp / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        const int error = errno;
        throw refuse("cannot create a folder in \"" + temp.string() +
                         "\": " + std::strerror(error) + remedyOf(error),
                     error);
    }
    if (const IoResult written = writeFileAtomically(record, pattern, 0600); !written.ok()) {
        ::rmdir(pattern.c_str());
        throw refuse(written.detail, written.error);
    }
    return pattern;
}

}  // namespace

std::filesystem::path privateRuntimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        // Without a runtime folder from the session: "korvane-<uid>" in the temp folder. A
        // name anyone can take first; when another user has, the user's programs use a
        // folder of their own instead, and never the other user's.
        const fs::path temp = sharedTempFolder();
        base = temp / ("korvane-" + std::to_string(::geteuid()));
        try {
            makePrivateFolder(base);
            makePrivateFolder(base / "korvane");
        } catch (const EPrivateFolderError& e) {
            base = ownTempRuntimeBase(temp, e);
        }
    }
    const std::filesystem::path folder = base / "korvane";
    makePrivateFolder(folder);
    return folder;
}

}  // namespace korvane::platform
