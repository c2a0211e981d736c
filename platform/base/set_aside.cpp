/*
 * Both ways of setting a file aside walk the numbers from 0 until a candidate name can be claimed.
 * Moving claims it with a rename that does not replace, copying with an exclusive create, so a
 * taken name normally shows as an error from the claim itself and the loop goes on to the next
 * number. An error that does not mean "taken" ends the search at once.
 */
#include "platform/base/set_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/regular_file.h"

namespace korvane::platform {
namespace {

// More set-aside copies than this of one file end the search with an error.
constexpr unsigned kMostAsideNames = 1000;

// Reached when numbers 0 to 999 are all taken, that is "<name>.bad" up to "<name>.bad.999".
IoResult noFreeName(const std::filesystem::path& path) {
    return {EEXIST, "\"" + path.string() + "\" has " + std::to_string(kMostAsideNames) +
                        " set-aside copies already (remove old \"" + path.filename().string() +
                        ".bad*\" files)"};
}

// Renames without replacing: EEXIST when `to` exists.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // These two errors mean that the flag or the call is not supported here. Others, EEXIST among
    // them, are the real answer and go back to the caller.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without the no-replace rename: a hard link claims the name, then the old
    // name goes (folders cannot be linked; they are renamed after a look).
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) {
        return errno;
    }
    // A plain rename would replace an empty folder at `to` without a word, hence the look first.
    if (S_ISDIR(st.st_mode)) {
        if (::lstat(to.c_str(), &st) == 0) {
            return EEXIST;
        }
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    // link fails with EEXIST when the name is taken, so it claims the name and checks it in one
    // step.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    ::unlink(from.c_str());
    return 0;
}

bool copyAll(int from, int to) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!writeAllTo(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
            return false;
        }
    }
}

}  // namespace

std::filesystem::path setAsideName(const std::filesystem::path& path, unsigned number) {
    std::string name = path.string() + ".bad";
    if (number > 0) {
        name += "." + std::to_string(number);
    }
    return name;
}

IoResult moveAside(const std::filesystem::path& path, std::filesystem::path& aside) {
    for (unsigned number = 0; number < kMostAsideNames; ++number) {
        const std::filesystem::path candidate = setAsideName(path, number);
        const int error = renameNoReplace(path, candidate);
        if (error == 0) {
            aside = candidate;
            return {};
        }
        // A folder renamed onto one with content may report ENOTEMPTY instead of EEXIST; both mean
        // that the name is taken.
        if (error != EEXIST && error != ENOTEMPTY) {
            return ioFailure(error, "cannot set aside", path);
        }
    }
    return noFreeName(path);
}

IoResult moveLinkAside(const std::filesystem::path& path, std::filesystem::path& aside) {
    aside.clear();
    struct stat st {};
    // Nothing at `path`, or something other than a link, counts as success with `aside` empty.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return {};
    }
    return moveAside(path, aside);
}

IoResult copyAside(const std::filesystem::path& path, std::filesystem::path& aside) {
    UniqueFd source;
    if (IoResult opened = openRegularFile(path, source); !opened.ok()) {
        return opened;
    }
    // The source is opened once for all tries: only a failed create leads to another number, so no
    // byte has been read by then.
    for (unsigned number = 0; number < kMostAsideNames; ++number) {
        const std::filesystem::path candidate = setAsideName(path, number);
        UniqueFd copy(
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!copy) {
            if (errno == EEXIST) {
                continue;
            }
            return ioFailure(errno, "cannot create", candidate);
        }
        if (!copyAll(source.get(), copy.get()) || ::fsync(copy.get()) != 0 ||
            ::close(copy.release()) != 0) {
            // The error is captured before unlink, which may change errno. The incomplete copy is
            // removed so that it does not pass for a good one.
            const IoResult failed = ioFailure(errno, "cannot write", candidate);
            ::unlink(candidate.c_str());
            return failed;
        }
        aside = candidate;
        return {};
    }
    return noFreeName(path);
}

}  // namespace korvane::platform
