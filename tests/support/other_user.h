// Running a program as another user of this machine, for tests of what one account may do to
// another's programs. The user is a user id that no account and no process has: nothing is
// created for it, so nothing is left behind. Changing to it needs root (or sudo without a
// password); where neither is at hand, a test says so and is skipped.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_command.h"

namespace korvane::testing {

struct OtherUser {
    uid_t uid = 0;
    // The words to put before a program and its arguments to run it as that user:
    // "/usr/bin/setpriv ... --reuid=...", through "sudo -n" where this process is not root.
    std::vector<std::string> prefix;

    // The prefix as text for a shell's command line (its words need no quoting).
    std::string prefixText() const {
        std::string text;
        for (const std::string& word : prefix) {
            text += word + " ";
        }
        return text;
    }
};

namespace detail {

// A user id with no account and no running process (ids far above those of real accounts),
// the first from `from` on.
inline uid_t unusedUserId(uid_t from = 2147480000) {
    for (uid_t candidate = from;; ++candidate) {
        if (::getpwuid(candidate) != nullptr) {
            continue;
        }
        bool running = false;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            struct stat info {};
            if (::stat(entry.path().c_str(), &info) == 0 && info.st_uid == candidate) {
                running = true;
                break;
            }
        }
        if (!running) {
            return candidate;
        }
    }
}

// The full path of a program on PATH; empty when there is none.
inline std::string programPath(const std::string& name) {
    CommandOutput found = runCommand("command -v " + name);
    while (!found.text.empty() && found.text.back() == '\n') {
        found.text.pop_back();
    }
    return found.status == 0 && found.text.starts_with('/') ? found.text : std::string();
}

}  // namespace detail

// In a process forked from a test that runs as root: becomes user `uid` for good (its group
// too, no supplementary group and no capability left). False when the system refuses.
inline bool becomeUserForGood(uid_t uid) {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 &&
           ::setresuid(uid, uid, uid) == 0;
}

// The other user, or nothing with `why` saying what is missing.
inline std::optional<OtherUser> otherUser(std::string& why) {
    const std::string setpriv = detail::programPath("setpriv");
    if (setpriv.empty()) {
        why = "setpriv (util-linux) is not installed";
        return std::nullopt;
    }
    OtherUser user;
    user.uid = detail::unusedUserId();
    const std::string id = std::to_string(user.uid);
    if (::geteuid() != 0) {
        const std::string sudo = detail::programPath("sudo");
        if (sudo.empty() || std::system("sudo -n true >/dev/null 2>&1") != 0) {
            why = "acting as another user needs root or sudo without a password";
            return std::nullopt;
        }
        user.prefix = {sudo, "-n"};
    }
    for (const std::string& word :
         {setpriv, std::string("--clear-groups"), std::string("--inh-caps=-all")}) {
        user.prefix.push_back(word);
    }
    user.prefix.push_back("--reuid=" + id);
    user.prefix.push_back("--regid=" + id);
    // A user namespace may not map the id: try it once.
    const CommandOutput probe = runCommand(user.prefixText() + "id -u 2>&1");
    if (probe.status != 0 || probe.text != id + "\n") {
        why = "this system does not let the test become user id " + id + ": " + probe.text;
        return std::nullopt;
    }
    return user;
}

}  // namespace korvane::testing
