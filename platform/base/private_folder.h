#pragma once
// The user's private runtime folder, "$XDG_RUNTIME_DIR/korvane/" (or
// "/tmp/korvane-<uid>/korvane/" when XDG_RUNTIME_DIR is unset or not absolute; when another
// user made "/tmp/korvane-<uid>" first, a folder of the user's own made by mkdtemp, which the
// user's programs find through a record in "$XDG_CACHE_HOME/Korvane 2"): the place of the
// program's local channels and of its lock files, which belong to no settings folder and
// vanish with the user's session. Every folder made here has mode 0700 and must belong to
// the user.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace korvane::platform {

// Why a private folder cannot be used, without words: the folder, the system's error number
// (0 when the system gave none) and, for a folder that another user made, its owner.
struct PrivateFolderProblem {
    std::filesystem::path folder;
    int error = 0;
    std::optional<uid_t> otherOwner;
};

// A private folder could not be made or is not private; the text says what and what to do
// (for the trace), the problem why (for the user's message).
class EPrivateFolderError : public std::runtime_error {
  public:
    EPrivateFolderError(const std::string& text, PrivateFolderProblem problem)
        : std::runtime_error(text), problem_(std::move(problem)) {}
    const PrivateFolderProblem& Problem() const { return problem_; }

  private:
    PrivateFolderProblem problem_;
};

// Makes one folder (mode 0700) unless it exists, then checks that it is a real folder that
// belongs to the user and that no other user may enter (making it so when it can).
void makePrivateFolder(const std::filesystem::path& folder);

// The runtime folder, created when missing.
std::filesystem::path privateRuntimeFolder();

// Takes group and other users' rights away from an existing folder of the user (mode 0700
// from 0755, say). The mode it had when it was changed; nothing when it was private already,
// or is missing, or cannot be changed (then `error` says why).
std::optional<mode_t> makeFolderPrivate(const std::filesystem::path& folder, std::string& error);

// Takes group and other users' rights away from every file and folder below an existing
// folder of the user (0600 from 0666, 0700 from 0755), never following a symbolic link. The
// number of entries changed; `error` names the first that could not be changed.
std::size_t makeContentsPrivate(const std::filesystem::path& folder, std::string& error);

}  // namespace korvane::platform
